#pragma once

// Registers the records that cross threads in queued signals under the names the
// signals use. Called once before any controller is contacted; safe to call again.
void RegisterRecordMetaTypes();

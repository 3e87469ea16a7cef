#pragma once

namespace Quillmoor {

// Ids of the message loops. The client registers only ML_WORKER, the loop of
// its worker thread.
enum MESSAGE_LOOP_ID
{
    ML_MAIN = 1,
    ML_HELPER = 2,
    ML_SDK = 3,
    ML_WORKER = 4,
    ML_TEST = 5,
};

// The name a loop id carries in trace lines. The worker loop has no name of its
// own there and shows as "UNKNOWN", like any id outside the table.
const char* GetLoopTraceName(int nLoopId);

}  // namespace Quillmoor

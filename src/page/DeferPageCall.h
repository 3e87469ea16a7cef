#pragma once

#include <functional>

class QObject;

// Runs fn once the page's call has returned, from the event loop, unless
// pContext is gone by then. A page's call of a slot runs inside the web
// engine's own dispatch: a modal window opened there (a message box, the lock)
// would stop the engine from serving any page, that window's own page included,
// until it closed. Bridges hand every operation that may open one over here.
void DeferPageCall(QObject* pContext, std::function<void()> fn);

#pragma once

#include "PageBridge.h"

#include <QPointer>

// The base of a dialog's own bridge: a page's call of a slot is handed to the
// dialog once the call has returned (DeferPageCall), and not at all once the
// dialog is gone, so a slot may open a message box or run a wait.
template <class Dialog>
class DialogBridge : public PageBridge
{
protected:
    explicit DialogBridge(Dialog* pDialog) : PageBridge(pDialog), m_pTarget(pDialog) {}

    template <class Fn>
    void Defer(Fn fn)
    {
        DeferPageCall(this, [this, fn] {
            if (m_pTarget)
                fn(m_pTarget.data());
        });
    }

private:
    QPointer<Dialog> m_pTarget;
};

#pragma once

#include "DeferPageCall.h"

#include <QObject>
#include <QPointer>

// For a dialog's bridge: runs fn(dialog) once the page's call has returned
// (DeferPageCall), unless the bridge or the dialog is gone by then.
template <class Dialog, class Fn>
void DeferToDialog(QObject* pBridge, const QPointer<Dialog>& pDialog, Fn fn)
{
    DeferPageCall(pBridge, [pDialog, fn] {
        if (pDialog)
            fn(pDialog.data());
    });
}

#pragma once

// The names the fault checkers give CDataBase's statement faults in their
// reports.

#include "CDataBase.h"

#include <QString>

inline QString FaultName(CDataBase::StatementFault fault)
{
    using Fault = CDataBase::StatementFault;
    switch (fault) {
    case Fault::Deadlock:
        return "deadlock";
    case Fault::LostConnection:
        return "lost connection";
    case Fault::Refusal:
        return "refusal";
    case Fault::LockWait:
        return "lock wait time-out";
    case Fault::None:
        break;
    }
    return "none";
}

// The four ways a statement is failed, in the order the checkers try them.
inline const QList<CDataBase::StatementFault>& FaultKinds()
{
    using Fault = CDataBase::StatementFault;
    static const QList<Fault> kinds = {Fault::Deadlock, Fault::LostConnection, Fault::Refusal, Fault::LockWait};
    return kinds;
}

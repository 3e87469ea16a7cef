#pragma once

#include "KWMessageControl.h"

#include <QObject>

class QTimer;

namespace Quillmoor {

// Runs the tasks of the ML_MAIN loop on the thread that made the control (the
// GUI thread), one per turn of that thread's event loop, while any are queued.
class CKWMessageControl_Qt : public CKWMessageControl
{
public:
    // Lives on the control's thread; a posted wake event starts the timer there.
    class MsgQObject : public QObject
    {
    public:
        MsgQObject();
        bool event(QEvent* pEvent) override;
        QTimer* Timer() const { return m_pTimer; }

    private:
        QTimer* m_pTimer;
    };

    explicit CKWMessageControl_Qt(std::weak_ptr<CDelegate> pLoop);
    ~CKWMessageControl_Qt() override;

    int Run() override;
    void Notify() override;
    void Stop() override;
    void Wake() override;

private:
    MsgQObject* m_pObject;
};

}  // namespace Quillmoor

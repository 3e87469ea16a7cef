#pragma once

// The harness of the refusal checkers: a dialog's save run once as it would
// run undisturbed, then again from the same start with what it may meet (the
// database failing one of its statements, the controller refusing, another
// edit of the same record meanwhile), and what the second run left compared
// with the first and with the start. A save is all or nothing: it stored
// what the undisturbed run stored (and said nothing), or it stored nothing,
// said why in one message and left its dialog open with the operator's input
// on the page. A save over several targets (persons, doors) is all or nothing
// per target: the targets it names as refused are those a run without them
// leaves alone.
//
// The pieces are independent of any one dialog: the draw of what a save
// meets, the fault on the thread that stores, and the checks of what the
// operator sees; the tables are saved aside and put back between the runs,
// and compared, by TableRows.

#include "CDataBase.h"
#include "CORVOMessageBox.h"
#include "FakePageHost.h"
#include "FakePrompts.h"
#include "FaultNames.h"
#include "Language.h"
#include "TableRows.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace DialogRefusals {

// --- What a save meets -----------------------------------------------------------

enum class Meets
{
    Nothing,            // nothing in the way
    InputRefused,       // the operator's input fails a check of the program
    DatabaseFault,      // one statement of the save fails (FaultKinds)
    ControllerRefuses,  // the controller refuses its call
    OtherEdit,          // another edit of the same record meanwhile
    ServerFails,        // the database server cannot be reached or set up
};

inline QString MeetsName(Meets meets)
{
    switch (meets) {
    case Meets::Nothing:
        return QStringLiteral("nothing in the way");
    case Meets::InputRefused:
        return QStringLiteral("input a check refuses");
    case Meets::DatabaseFault:
        return QStringLiteral("a statement fails");
    case Meets::ControllerRefuses:
        return QStringLiteral("the controller refuses");
    case Meets::OtherEdit:
        return QStringLiteral("another edit meanwhile");
    case Meets::ServerFails:
        return QStringLiteral("the server cannot be reached or set up");
    }
    return QString();
}

struct Draw
{
    Meets meets = Meets::Nothing;
    CDataBase::StatementFault fault = CDataBase::StatementFault::None;
    // Chooses the failing statement among those an undisturbed save runs
    // (StatementOf).
    quint32 nPick = 0;

    QString Text() const
    {
        if (meets == Meets::DatabaseFault)
            return QStringLiteral("%1 (%2, pick %3)").arg(MeetsName(meets), FaultName(fault)).arg(nPick);
        return MeetsName(meets);
    }
};

// One of the kinds a save can meet, a fault among the four ways a statement
// fails.
inline Draw DrawOne(QRandomGenerator& random, const QList<Meets>& kinds)
{
    Draw draw;
    draw.meets = kinds.at(int(random.bounded(quint32(kinds.size()))));
    const QList<CDataBase::StatementFault>& faults = FaultKinds();
    draw.fault = faults.at(int(random.bounded(quint32(faults.size()))));
    draw.nPick = random.generate();
    if (draw.meets != Meets::DatabaseFault)
        draw.fault = CDataBase::StatementFault::None;
    return draw;
}

// The failing statement, 1 to nStatements, of a save that ran nStatements.
inline int StatementOf(const Draw& draw, int nStatements)
{
    return nStatements < 1 ? 1 : 1 + int(draw.nPick % quint32(nStatements));
}

// --- The fault on the thread that stores --------------------------------------------

// Armed for the calling thread's connection, or for every other thread's
// (a save that stores on a thread of its own), from construction to
// destruction; None only counts the statements.
class Fault
{
public:
    Fault(bool bElsewhere, int nStatement, CDataBase::StatementFault fault) : m_bElsewhere(bElsewhere)
    {
        if (m_bElsewhere)
            CDataBase::GetInstance()->ArmStatementFaultElsewhere(nStatement, fault);
        else
            CDataBase::GetInstance()->ArmStatementFault(nStatement, fault);
    }
    ~Fault() { Disarm(); }
    Fault(const Fault&) = delete;
    Fault& operator=(const Fault&) = delete;

    // The statements run since it was armed; disarms it.
    int Disarm()
    {
        if (m_bDisarmed)
            return m_nSeen;
        CDataBase* pDb = CDataBase::GetInstance();
        m_nSeen = m_bElsewhere ? pDb->StatementsSinceArmedElsewhere() : pDb->StatementsSinceArmed();
        if (m_bElsewhere)
            pDb->DisarmStatementFaultElsewhere();
        else
            pDb->DisarmStatementFault();
        m_bDisarmed = true;
        return m_nSeen;
    }

private:
    bool m_bElsewhere;
    bool m_bDisarmed = false;
    int m_nSeen = 0;
};

// --- What the operator sees ------------------------------------------------------------

// The dialog's page and the prompts as they were when the operator pressed
// save.
struct Watch
{
    const FakePageHost* pPage = nullptr;
    int nLoads = 0;
    qsizetype nReceived = 0;
    qsizetype nBoxes = 0;

    static Watch Take(const FakePageHost* pPage, const FakePrompts& prompts)
    {
        return {pPage, pPage ? pPage->loadCount() : 0, pPage ? pPage->received().size() : 0, prompts.boxes.size()};
    }

    // The boxes shown since the press; bQuestions false leaves out the
    // questions the operator answered (a confirmation is no refusal).
    QList<FakePrompts::Box> Boxes(const FakePrompts& prompts, bool bQuestions = true) const
    {
        QList<FakePrompts::Box> boxes;
        for (const FakePrompts::Box& box : prompts.boxes.mid(nBoxes))
            if (bQuestions || box.nType != MESSAGEBOX_QUERY)
                boxes << box;
        return boxes;
    }

    // "" when the page still holds what the operator typed: not loaded again,
    // and nothing sent to it since the press but calls named in allowed.
    QString KeptInput(const QStringList& allowed = {}) const
    {
        if (!pPage)
            return QString();
        if (pPage->loadCount() != nLoads)
            return QStringLiteral("the page was loaded again");
        const QList<PageHost::Message> since = pPage->received().mid(nReceived);
        for (const PageHost::Message& message : since)
            if (!allowed.contains(message.strName))
                return QStringLiteral("the page was sent %1").arg(message.strName);
        return QString();
    }
};

// What a refusal that the database caused may say: the database's own
// reason for each fault, and the word the program puts before one.
inline QStringList DatabaseReasons()
{
    return {QStringLiteral("refused by the fault switch"), QStringLiteral("Deadlock found"),
            QStringLiteral("Lock wait timeout"), QStringLiteral("connection to the database was lost"),
            QStringLiteral("another change held what it needed"), QStringLiteral("Lost connection"),
            QStringLiteral("gone away"), TranslateToQString("DB OPERATOR error:")};
}

// "" when boxes is exactly one message and it says one of reasons (any text
// when reasons is empty).
inline QString OneMessage(const QList<FakePrompts::Box>& boxes, const QStringList& reasons = {})
{
    QStringList texts;
    for (const FakePrompts::Box& box : boxes)
        texts << box.strText;
    if (boxes.size() != 1)
        return QStringLiteral("%1 messages: %2").arg(boxes.size()).arg(texts.join(QStringLiteral(" / ")));
    if (texts[0].trimmed().isEmpty())
        return QStringLiteral("an empty message");
    if (reasons.isEmpty())
        return QString();
    for (const QString& strReason : reasons)
        if (texts[0].contains(strReason, Qt::CaseInsensitive))
            return QString();
    return QStringLiteral("the message \"%1\" says no reason").arg(texts[0]);
}

}  // namespace DialogRefusals

// Seeded sequences of right, card, role and controller operations by two
// clients of one database, through the controller manager's prepared downloads
// and the right writer's thread, so that downloads and commits run while the
// next edits are made. Client A works in this process, client B in a process
// of its own (interleaving_client.cpp) with its own controller manager and
// right writer: the two clients' downloads and commits overlap, and neither
// waits for the other between steps. After each sequence everything is brought
// back and quiet, each client sends and commits what it still has, and one
// more download of changes by either client follows; then every controller
// holds exactly what the database grants, every edit reported saved that no
// other client competed with is in effect, and nothing is left pending or
// marked. A failing seed is reported with its steps, cut down to the fewest
// that still fail (CheckSeeds.h).

#include "CheckSeeds.h"
#include "ControllerGrants.h"
#include "EmulatorDevices.h"
#include "InterleavingClient.h"
#include "PersonLifeSteps.h"
#include "RoleDeleteSteps.h"
#include "RightsFixture.h"
#include "TwoClients.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtTest>

using namespace ControllerGrants;

namespace {

constexpr int kTimeoutMs = InterleavingClient::kTimeoutMs;
constexpr int kStepsPerSequence = 14;
constexpr int kScheduleSlots = InterleavingClient::kScheduleSlots;
const QStringList kPersons = {"P1", "P2", "P3", "P4"};
const QList<int>& kControllers = InterleavingClient::kControllers;
const QList<int>& kDoors = InterleavingClient::kDoors;
const QList<int> kRoles = {7, 8};

// What a sequence of saved edits should leave committed: the last edit of
// each right, unless both clients edited it (then whichever commit came first
// wins, which the checker does not predict) or its role or controller went.
struct Expected
{
    QMap<QString, QString> rights;    // "P1,2" -> "12:0101FFFF", "" for none; "P1" -> "7:3" role
    QMap<QString, QString> editedBy;  // key -> client, "*" when both edited it

    void Saved(const QString& strKey, const QString& strValue, const QString& strClient)
    {
        rights[strKey] = strValue;
        const QString strBy = editedBy.value(strKey);
        editedBy[strKey] = strBy.isEmpty() || strBy == strClient ? strClient : "*";
    }
    void Forget(const std::function<bool(const QString& strKey, const QString& strValue)>& gone)
    {
        for (auto it = rights.begin(); it != rights.end(); ++it) {
            if (gone(it.key(), it.value()))
                editedBy[it.key()] = "*";
        }
    }
};

}  // namespace

class TestRightInterleavings : public QObject
{
    Q_OBJECT

    std::unique_ptr<RightsFixture> m_fx;
    CDataBase* m_pDb = nullptr;
    std::unique_ptr<EmulatorProcess> m_pEmulator;
    QMap<QString, QString> m_clients;  // "A", "B" -> the address naming the client's change tables
    // Client A runs here, client B in its process (interleaving_client.cpp).
    std::unique_ptr<InterleavingClient> m_pA;
    std::unique_ptr<QProcess> m_pB;
    QByteArray m_bOutput;
    QList<QJsonObject> m_bAnswers;
    Expected m_expected;
    QSet<int> m_deleted;   // controllers deleted in this sequence
    QSet<int> m_dropped;   // controllers that do not answer
    QSet<int> m_outOfService;
    QMap<int, QSet<QString>> m_strays;  // controller -> keys of the cards put on it behind the clients
    // Controller back in service or answering again -> its queued removals
    // then (card key -> the reading that stamped it, "" none): a removal
    // whose stamp is still that one has been read by no download since.
    QMap<int, QMap<QString, QString>> m_queuedWhenBack;
    // Controller -> its queued removals after a download's end that could not
    // settle what it wrote (fail-read end-..., refuse-writes): card key -> the
    // reading that stamped it; what that end left waits, strict checks too,
    // until a download reads it.
    QMap<int, QMap<QString, QString>> m_leftByEnds;
    QMap<QString, bool> m_lastCommitFailed;  // client -> its last commit was refused
    QStringList m_failures;  // what the sequence found wrong along the way
    // Sequences with time-group and holiday edits.
    bool m_bSchedules = false;
    // Sequences with downloads whose answers are held back until the client's
    // next step has run.
    bool m_bHeldAnswers = false;
    // Sequences with person lives among them (PersonLifeSteps.h).
    bool m_bPersonLives = false;
    // ... and with deletes that fail on a controller, then edits of the same rights.
    bool m_bFailedDeletes = false;
    // Person lives with the customer's change records among them.
    bool m_bChangeRecords = false;
    // ... and with downloads held between their read and their writes, checks
    // of the cards after the downloads' ends, and client B ended in the
    // middle of a full download and started again.
    bool m_bDownloadsHeld = false;
    // Client B was ended ("B kill") and not started again yet; it was
    // started again in this sequence.
    bool m_bBEnded = false;
    bool m_bRestarted = false;
    // The fixed rows of steps run so far, each shard's share or not.
    int m_nRowsRun = 0;

    QString Fail(const QString& strWhat)
    {
        m_failures << strWhat;
        return strWhat;
    }

    // ---- Client B's process ------------------------------------------------------

    bool StartB()
    {
        StopB();
        m_pB = std::make_unique<QProcess>();
        m_bOutput.clear();
        m_bAnswers.clear();
        m_pB->setProgram(QCoreApplication::applicationDirPath() + "/interleaving-client");
        m_pB->setArguments({m_fx->dbName(), m_clients.value("B")});
        m_pB->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(m_pB.get(), &QProcess::readyReadStandardOutput, this, [this] {
            m_bOutput += m_pB->readAllStandardOutput();
            for (qsizetype nEnd = m_bOutput.indexOf('\n'); nEnd >= 0; nEnd = m_bOutput.indexOf('\n')) {
                const QByteArray line = m_bOutput.left(nEnd);
                m_bOutput.remove(0, nEnd + 1);
                if (line.startsWith("@@ "))
                    m_bAnswers << QJsonDocument::fromJson(line.mid(3)).object();
                else
                    qDebug("B: %s", line.constData());
            }
        });
        m_pB->start();
        return m_pB->waitForStarted(kTimeoutMs) && !SendB(QString()).isEmpty();
    }

    void StopB()
    {
        if (!m_pB)
            return;
        if (m_pB->state() == QProcess::Running) {
            m_pB->write("exit\n");
            m_pB->closeWriteChannel();
            if (!m_pB->waitForFinished(kTimeoutMs)) {
                m_pB->kill();
                m_pB->waitForFinished(kTimeoutMs);
            }
        }
        m_pB.reset();
    }

    // A line to client B, and its answer once it has started it (an empty
    // line asks for its first answer). A client that answers no more is
    // started again at the next sequence.
    QJsonObject SendB(const QString& strLine)
    {
        if (!m_pB || m_pB->state() != QProcess::Running) {
            Fail("client B is not running");
            return {};
        }
        if (!strLine.isEmpty())
            m_pB->write(strLine.toUtf8() + '\n');
        // A step of B waits at most a few of its own bounds (a role delete:
        // a download and a commit).
        if (!QTest::qWaitFor([this] { return !m_bAnswers.isEmpty() || m_pB->state() != QProcess::Running; },
                             6 * kTimeoutMs)
            || m_bAnswers.isEmpty()) {
            Fail("client B did not answer \"" + strLine + "\"");
            StopB();
            return {};
        }
        return m_bAnswers.takeFirst();
    }

    // ---- The site -------------------------------------------------------------

    QString Reset()
    {
        m_bBEnded = false;
        m_bRestarted = false;
        if (m_pB && m_pB->state() == QProcess::Running)
            SendB("reset");
        m_pA->Disconnect();
        m_pA->TakeNotes();
        m_pA->TakeFailures();
        m_pEmulator.reset();
        if (const QString strError = TwoClients::ClearSite(*m_fx, m_pDb, m_clients); !strError.isEmpty())
            return strError;
        if (!m_pDb->UseChangeTablesOf(m_clients.value("A")))
            return "change tables of A";
        // No card of an earlier sequence's persons waits for removal, and no
        // change record of the customer's waits to be taken in.
        for (const char* pTable : {"ACM_CARD_REMOVAL", "ACM_LMTQ_CHANGERECORD", "ACM_LMTQ_CHANGERECORD_HISTORY"}) {
            if (const QString strError = m_fx->AdminExec(QString("DELETE FROM %1").arg(pTable)); !strError.isEmpty())
                return strError;
        }
        QStringList errors;
        for (int i = 0; i < kControllers.size(); ++i)
            errors << m_fx->AddController(kControllers[i], kDoors[i]);
        errors << m_fx->AddPerson("P1", "A1") << m_fx->AddPerson("P2", "B2") << m_fx->AddPerson("P3", "C3")
               << m_fx->AddPerson("P4", "D4,E5");
        errors << m_fx->AddDeviceRight("P1", 1, 8, "01FFFFFF") << m_fx->AddDeviceRight("P2", 2, 4, "FF03FFFF");
        errors << m_fx->AdminExec("INSERT INTO ACM_ACCESS_ROLE (ROLE_CODE, ROLE_NAME) VALUES (7, 'Night'), (8, 'Day')");
        errors << m_fx->AdminExec("INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, Oper_Type) "
                                  "VALUES (2, 1, 7, 0), (0, 2, 7, 0), (1, 3, 8, 0)");
        errors << m_fx->AddRoleRight("P3", 7, "2") << m_fx->AddRoleRight("P4", 8, "3");
        errors.removeAll(QString());
        if (!errors.isEmpty())
            return errors.join("; ");

        m_expected = Expected();
        m_deleted.clear();
        m_dropped.clear();
        m_outOfService.clear();
        m_strays.clear();
        m_queuedWhenBack.clear();
        m_leftByEnds.clear();
        m_lastCommitFailed.clear();
        m_failures.clear();
        m_pEmulator = std::make_unique<EmulatorProcess>(QList<int>(kDoors.begin(), kDoors.end()));
        if (!m_pEmulator->IsReady())
            return "the emulator did not start";
        const QString strBase = m_pEmulator->Address(0);
        const QString strPassword = QString::fromLatin1(m_pEmulator->Password());
        m_pA->Connect(strBase, m_pEmulator->Port(), strPassword);
        if ((!m_pB || m_pB->state() != QProcess::Running) && !StartB())
            return "client B did not start: " + m_failures.join("; ");
        TakeAnswer("B", SendB(QString("connect %1 %2 %3").arg(strBase).arg(m_pEmulator->Port()).arg(strPassword)));
        Step("A person-lives-reset");
        Step("B person-lives-reset");
        // The controllers hold what the database grants.
        Step("A full-download");
        Step("A quiet");
        return m_failures.join("; ");
    }

    // ---- The steps -------------------------------------------------------------
    //
    // "A grant P1 2 12 0101FFFF": client A's step, made here; client B's go to
    // its process. Neither waits for the other: the clients' downloads and
    // commits overlap. The controllers' own steps ("drop 2", "back 2") are
    // made on the emulator, whichever client the step names.

    void Step(const QString& strStep)
    {
        const QStringList words = strStep.split(' ');
        const QString strClient = words.value(0);
        const QString strWhat = words.value(1);
        if (strWhat == "drop" || strWhat == "back") {
            Answer(words.value(2).toInt(), strWhat == "back");
        } else if (strWhat == "slow" || strWhat == "fast") {
            Slow(strWhat == "slow");
        } else if (strWhat == "check-cards") {
            CheckCards(words.value(2), words.value(3).toInt(), words.value(4));
        } else if (strWhat == "stray") {
            PutStray(words.value(2).toInt(), words.value(3), words.value(4).toInt());
        } else if (strWhat == "refuse-writes") {
            RefuseWrites(strClient, words.value(2) == "full" ? words.value(3).toInt() : 0);
        } else if (strWhat == "full-download-refused") {
            FullDownloadRefused(strClient, words.value(2).toInt());
        } else if (strWhat == "fail-read" && words.value(2).startsWith("end-")) {
            if (strClient == "A") {
                m_pA->Step(words.mid(1));
                TakeNotes("A", m_pA->TakeNotes(), m_pA->TakeFailures(), m_pA->LastCommitFailed());
            } else {
                TakeAnswer("B", SendB(words.mid(1).join(' ')));
            }
            NoteLeftByEnds();
        } else if (strWhat == "gone") {
            RemoveBehind(words.value(2));
        } else if (strClient == "B" && strWhat == "kill") {
            KillB();
        } else if (strClient == "B" && strWhat == "start") {
            StartAgainB();
        } else if (strClient == "A") {
            m_pA->Step(words.mid(1));
            TakeNotes("A", m_pA->TakeNotes(), m_pA->TakeFailures(), m_pA->LastCommitFailed());
        } else {
            TakeAnswer("B", SendB(words.mid(1).join(' ')));
        }
    }

    void TakeAnswer(const QString& strClient, const QJsonObject& answer)
    {
        QList<QStringList> notes;
        for (const QJsonValue& note : answer.value("notes").toArray()) {
            QStringList values;
            for (const QJsonValue& value : note.toArray())
                values << value.toString();
            notes << values;
        }
        QStringList failures;
        for (const QJsonValue& failure : answer.value("failures").toArray())
            failures << failure.toString();
        TakeNotes(strClient, notes, failures, answer.value("commitFailed").toBool());
    }

    // What a client's step left: its saved edits go into the model, a
    // controller it put out of service or deleted reaches the other client's
    // manager as that client's window takes the change in.
    void TakeNotes(const QString& strClient, const QList<QStringList>& notes, const QStringList& failures,
                   bool bCommitFailed)
    {
        m_lastCommitFailed[strClient] = bCommitFailed;
        for (const QString& strFailure : failures)
            Fail(strClient + ": " + strFailure);
        const QString strOther = strClient == "A" ? "B" : "A";
        for (const QStringList& note : notes) {
            const QString strKind = note.value(0);
            if (strKind == "saved") {
                // A right on a controller deleted before is refused: stored,
                // it would be reported saved and dropped. (The deletes'
                // Forget marks the rights there were then; this is one
                // saved after.)
                const QString strController = note.value(1).section(',', 1);
                if (!strController.isEmpty() && m_deleted.contains(strController.toInt())) {
                    Fail(QString("%1: a right of %2 reported saved on controller %3, deleted before")
                             .arg(strClient, note.value(1).section(',', 0, 0), strController));
                    continue;
                }
                m_expected.Saved(note.value(1), note.value(2), strClient);
                // A card put on the controller behind the clients is an
                // ordinary card of its holder once that holder is granted
                // something there.
                if (!strController.isEmpty() && !note.value(2).isEmpty() && m_strays.contains(strController.toInt())) {
                    QSet<QString>& strays = m_strays[strController.toInt()];
                    for (const QString& strKey : CardKeysOfPersons(*m_fx).value(note.value(1).section(',', 0, 0)))
                        strays.remove(strKey);
                }
            } else if (strKind == "rights-gone") {
                // A person deleted or added holds nothing on any controller.
                // "*": a revoke, whose removals wait in every client's
                // tables should the person stay; an edit of either client
                // made after it holds, so none competes with it.
                const QString strPerson = note.value(1);
                for (int nCode : kControllers)
                    m_expected.rights.insert(QString("%1,%2").arg(strPerson).arg(nCode), QString());
                m_expected.rights.insert(strPerson, QString());
                for (auto it = m_expected.rights.begin(); it != m_expected.rights.end(); ++it) {
                    if (it.key() == strPerson || it.key().startsWith(strPerson + ",")) {
                        it.value().clear();
                        m_expected.editedBy[it.key()] = note.value(2) == "*" ? QString() : strClient;
                    }
                }
            } else if (strKind == "unpredicted") {
                // An edit whose outcome depends on when another client's
                // commit falls: not checked.
                m_expected.editedBy[note.value(1)] = "*";
            } else if (strKind == "role-deleted") {
                // Its persons, and those saved as switching to it, end with no role.
                for (auto it = m_expected.rights.begin(); it != m_expected.rights.end(); ++it) {
                    if (!it.key().contains(',') && it.value().section(':', 0, 0) == note.value(1))
                        it.value().clear();
                }
            } else if (strKind == "in-service" || strKind == "out-of-service") {
                const int nCode = note.value(1).toInt();
                const bool bInService = strKind == "in-service";
                if (bInService)
                    m_outOfService.remove(nCode);
                else
                    m_outOfService.insert(nCode);
                // Put back in service, the controller got its queue from the
                // client's own download (InterleavingClient::Service, as the
                // window's switch): nothing queued waits for another one.
                NoteBack(nCode, false);
                // A client B that was ended reads the controllers as they are
                // when it starts again (StartAgainB).
                if (strOther == "A")
                    m_pA->ServiceRecord(nCode, bInService);
                else if (!m_bBEnded)
                    TakeAnswer("B", SendB(QString("record %1 %2").arg(nCode).arg(bInService ? 1 : 0)));
            } else if (strKind == "controller-deleted") {
                const int nCode = note.value(1).toInt();
                m_deleted.insert(nCode);
                m_expected.Forget([nCode](const QString& strKey, const QString&) {
                    return strKey.section(',', 1) == QString::number(nCode);
                });
                if (strOther == "A")
                    m_pA->RemoveRecord(nCode);
                else if (!m_bBEnded)
                    TakeAnswer("B", SendB(QString("remove %1").arg(nCode)));
            }
        }
    }

    // Every controller answering after 600 ms (well below the second a
    // schedule write waits), so that an upload still runs while the other
    // client makes its step; or at once again.
    void Slow(bool bSlow)
    {
        for (int i = 0; i < kControllers.size(); ++i)
            if (!m_pEmulator->Command(EmulatorCommand("slow", i, {{"ms", bSlow ? 600 : 0}})).value("ok").toBool())
                Fail("the emulator did not take slow");
    }

    void Answer(int nCode, bool bAnswers)
    {
        if (!m_pEmulator->Command(EmulatorCommand("refuse", kControllers.indexOf(nCode), {{"on", !bAnswers}}))
                 .value("ok")
                 .toBool())
            Fail("the emulator did not take refuse");
        if (bAnswers)
            m_dropped.remove(nCode);
        else
            m_dropped.insert(nCode);
        NoteBack(nCode, bAnswers);
    }

    // The removals queued for a controller as it answers again: until a
    // download reaches it, they wait for that download, strict checks too.
    // Every download reads the queue of every controller it writes, giving
    // its rows its own stamp. (One put back in service downloads its queue
    // at once.)
    void NoteBack(int nCode, bool bBack)
    {
        m_queuedWhenBack.remove(nCode);
        if (!bBack || m_dropped.contains(nCode) || m_outOfService.contains(nCode))
            return;
        QMap<QString, QString>& queued = m_queuedWhenBack[nCode];
        for (const QString& strRow : m_fx->Rows("SELECT CARD_NUMBER, COALESCE(SEND_STAMP, '') FROM ACM_CARD_REMOVAL "
                                                "WHERE DEVICE_CODE = " + QString::number(nCode)))
            queued.insert(CardKey(strRow.section('|', 0, 0)), strRow.section('|', 1));
    }

    // After a download whose end could not settle what it wrote or took
    // (its read of the cards' holders or of the grants refused, the
    // controllers refusing its writes): what it left is queued for removal
    // on each controller, and waits there until a download reads it.
    void NoteLeftByEnds()
    {
        for (int nCode : kControllers) {
            QMap<QString, QString>& left = m_leftByEnds[nCode];
            left.clear();
            for (const QString& strRow :
                 m_fx->Rows("SELECT CARD_NUMBER, COALESCE(SEND_STAMP, '') FROM ACM_CARD_REMOVAL WHERE DEVICE_CODE = "
                            + QString::number(nCode)))
                left.insert(CardKey(strRow.section('|', 0, 0)), strRow.section('|', 1));
        }
    }

    // "A refuse-writes": a download of A's changes while every controller
    // refuses each card record written (its passes' writes and its end's):
    // the persons it could not write stay pending, and what its end could
    // not settle is queued. "A refuse-writes full 2": a full download of
    // controller 2 so; a queued removal it kept for a holder it could not
    // write goes back to the queue.
    void RefuseWrites(const QString& strClient, int nFullController)
    {
        const auto refuse = [this](const QJsonArray& ops) {
            for (int i = 0; i < kControllers.size(); ++i) {
                if (!m_pEmulator->Command(EmulatorCommand("failOps", i, {{"ops", ops}})).value("ok").toBool())
                    Fail("the emulator did not take failOps");
            }
        };
        Step(strClient + " quiet");
        refuse(QJsonArray{"recordUpdate"});
        Step(nFullController > 0 ? QString("%1 full-download %2").arg(strClient).arg(nFullController)
                                 : strClient + " download");
        Step(strClient + " quiet");
        refuse(QJsonArray());
        NoteLeftByEnds();
    }

    // "A full-download-refused 3": a full download of controller 3 while
    // the controller refuses every removal: each card its end could not
    // remove is told, and queued, before the download's end is noted
    // (full-download-noted), and only then does the controller's part of
    // the batch end.
    void FullDownloadRefused(const QString& strClient, int nCode)
    {
        const int nIndex = kControllers.indexOf(nCode);
        const auto refuse = [&](const QJsonArray& ops) {
            if (!m_pEmulator->Command(EmulatorCommand("failOps", nIndex, {{"ops", ops}})).value("ok").toBool())
                Fail("the emulator did not take failOps");
        };
        Step(strClient + " quiet");
        refuse(QJsonArray{"recordRemove"});
        Step(QString("%1 full-download-noted %2").arg(strClient).arg(nCode));
        refuse(QJsonArray());
        NoteLeftByEnds();
    }

    // Both clients quiet: B's process, while A's work goes on here, then A.
    void QuietAll()
    {
        if (!m_bBEnded)
            Step("B quiet");
        Step("A quiet");
    }

    // ---- A client that ends -------------------------------------------------------
    //
    // "B kill" ends client B's process at once, whatever it is doing (a full
    // download held before its end is noted, say), as a kill or a power loss
    // would; "B start" starts it again on the same change tables. Between the
    // two only A's steps run.

    void KillB()
    {
        // The downloads open now: B's end with it, once the server has seen
        // its connections go (and with them the locks they held).
        // A's own notes are not among them: A's download whose end note the
        // database refused stays open while A lives, and is no business of B.
        const QStringList open = m_fx->Rows("SELECT DOWNLOAD_ID FROM ACM_RIGHT_DOWNLOAD WHERE CLIENT_LOCK NOT LIKE "
                                            + SqlQuote::Text("%-" + m_pDb->GetScheduleClient() + "%"));
        if (m_pB) {
            m_pB->kill();
            m_pB->waitForFinished(kTimeoutMs);
            m_pB.reset();
        }
        m_bAnswers.clear();
        m_bBEnded = true;
        if (open.isEmpty())
            return;
        const QString strLive = "SELECT COUNT(*) FROM ACM_RIGHT_DOWNLOAD WHERE DOWNLOAD_ID IN (" + open.join(',')
                                + ") AND IS_USED_LOCK(CLIENT_LOCK) IS NOT NULL";
        if (!QTest::qWaitFor([&] { return m_fx->Rows(strLive).value(0) == "0"; }, kTimeoutMs))
            Fail("client B's downloads were still held after it ended");
    }

    void StartAgainB()
    {
        // Its start commits the change tables named after this machine's
        // address, A's (interleaving_client.cpp): A is quiet first.
        Step("A quiet");
        if (!StartB()) {
            Fail("client B did not start again");
            return;
        }
        m_bBEnded = false;
        m_bRestarted = true;
        TakeAnswer("B", SendB(QString("connect %1 %2 %3")
                                  .arg(m_pEmulator->Address(0))
                                  .arg(m_pEmulator->Port())
                                  .arg(QString::fromLatin1(m_pEmulator->Password()))));
        // Its window reads the controllers as they are now.
        for (int nCode : QList<int>(m_outOfService.begin(), m_outOfService.end()))
            TakeAnswer("B", SendB(QString("record %1 0").arg(nCode)));
        for (int nCode : QList<int>(m_deleted.begin(), m_deleted.end()))
            TakeAnswer("B", SendB(QString("remove %1").arg(nCode)));
        Step("B person-lives-reset");
    }

    // Both clients quiet, every download ended: each card a controller holds
    // that no person holds waits for its removal there (queued by the end of
    // the download that wrote it, or a download that is noted and whose
    // client ended, or dropped by a person whose next download takes it
    // off); "strict": there is none. Each card a person holds carries there
    // the doors and time groups the person is granted there now, unless
    // something of the person is still on its way there (a change pending
    // in a client's tables, a rewrite mark, a door of its role being added
    // or withdrawn), another person who dropped the card still has to take
    // it off, or, not strict, the card waits for its removal there.
    // A controller that does not answer, or is out of service, is left to
    // the sequence's end; so are the cards put on a controller behind the
    // clients, which a full download removes (Run). And no controller's
    // count of full writes is left open without a full download noted for
    // it; "ended": no download of a client that is gone is left (a start or
    // a download of its controller came since). A removal queued while a
    // controller did not answer waits, strict too, until a download reads
    // it after the controller answers again (NoteBack); a controller put
    // back in service has had its queue downloaded by then.
    // "after-full 2": a full download of controller 2 ended just before:
    // strict, and controller 2 holds every granted card too, its strays
    // gone, unless a row of the person there is still pending in a client's
    // tables (a rewrite mark excuses nothing: the full download's end
    // compared every card with the grants).
    // "granted 2 9A000011": strict, and controller 2 holds that card too
    // where its holder is granted there, unless something of the holder is
    // on its way there (a download's removal of a card another client gave
    // and wrote meanwhile took it off).
    void CheckCards(const QString& strMode, int nFullController = 0, const QString& strGrantedCard = QString())
    {
        const bool bAfterFull = strMode == "after-full";
        // Settled: after an operation that says it wrote all it had to (a
        // role's delete) at a step where nothing else is on its way (fixed
        // rows), nothing excuses a card record the grants do not back: not a
        // rewrite mark, nor a row left in a change table.
        const bool bSettled = strMode == "settled";
        const bool bGrantedCard = strMode == "granted";
        const bool bStrict = (strMode == "strict" || bAfterFull || bSettled || bGrantedCard) && !m_bBEnded;
        QuietAll();
        // (A controller out of service or not answering took no full download.)
        if (bAfterFull && !m_dropped.contains(nFullController) && !m_outOfService.contains(nFullController))
            m_strays.remove(nFullController);
        if (strMode == "ended") {
            const QStringList gone =
                m_fx->Rows("SELECT DOWNLOAD_ID FROM ACM_RIGHT_DOWNLOAD WHERE IS_USED_LOCK(CLIENT_LOCK) IS NULL");
            if (!gone.isEmpty())
                Fail("downloads of a client that is gone left open: " + gone.join(' '));
        }
        const auto keys = [this](const QString& strSql) {
            QSet<QString> found;
            for (const QString& strCards : m_fx->Rows(strSql)) {
                for (const QString& strCard : strCards.split(',', Qt::SkipEmptyParts))
                    found.insert(CardKey(strCard));
            }
            return found;
        };
        const QSet<QString> dropped = keys("SELECT OLD_CARD_NUMBER FROM ACM_owner WHERE OLD_CARD_NUMBER IS NOT NULL");
        // What is on its way: "P" (a role change), "P,2" (a right on controller 2).
        QSet<QString> unsettled;
        for (const QString& strClient : m_clients.keys()) {
            m_pDb->UseChangeTablesOf(m_clients.value(strClient));
            for (const QString& strRow :
                 m_fx->Rows("SELECT CONCAT(OWNER_CODE, ',', DEVICE_CODE) FROM `" + m_pDb->GetDeviceRightChangeTable() + "`")
                     + m_fx->Rows("SELECT OWNER_CODE FROM `" + m_pDb->GetRoleRightChangeTable() + "`"))
                unsettled.insert(strRow);
        }
        m_pDb->UseChangeTablesOf(m_clients.value("A"));
        for (const QString& strRow :
             m_fx->Rows("SELECT DISTINCT CONCAT(G.OWNER_CODE, ',', T.DEVICE_CODE) FROM ACM_ACCESS_ROLE_DOOR T "
                        "JOIN ACM_ACCESS_ROLE_RIGHT G ON G.ROLE_CODE = T.ROLE_CODE WHERE T.Oper_Type <> 0"))
            unsettled.insert(strRow);
        // On its way, rewrite marks left out.
        const QSet<QString> pending = unsettled;
        for (const QString& strRow : m_fx->Rows("SELECT CONCAT(OWNER_CODE, ',', DEVICE_CODE) FROM ACM_ACCESS_RIGHT_REWRITE"))
            unsettled.insert(strRow);
        if (bSettled)
            unsettled.clear();
        QMap<QString, QString> holders;  // card key -> person
        const QMap<QString, QStringList> persons = CardKeysOfPersons(*m_fx);
        for (auto it = persons.cbegin(); it != persons.cend(); ++it) {
            for (const QString& strKey : it.value())
                holders.insert(strKey, it.key());
        }
        for (int i = 0; i < kControllers.size(); ++i) {
            const int nCode = kControllers[i];
            if (m_deleted.contains(nCode))
                continue;
            const bool bAnswers = !m_dropped.contains(nCode) && !m_outOfService.contains(nCode);
            const QString strDevice = QString::number(nCode);
            const QSet<QString> waiting =
                keys("SELECT CARD_NUMBER FROM ACM_CARD_REMOVAL WHERE DEVICE_CODE = " + strDevice)
                + keys("SELECT W.CARD_NUMBER FROM ACM_RIGHT_DOWNLOAD_CARD W JOIN ACM_RIGHT_DOWNLOAD D ON D.DOWNLOAD_ID "
                       "= W.DOWNLOAD_ID WHERE D.DEVICE_CODE = " + strDevice)
                + dropped;
            // Strict, a card a person dropped that the person's own next
            // download takes off still waits.
            QSet<QString> droppedOfStored;
            for (const QString& strCards : m_fx->Rows("SELECT OLD_CARD_NUMBER FROM ACM_owner WHERE OLD_CARD_NUMBER IS NOT NULL"))
                for (const QString& strCard : strCards.split(',', Qt::SkipEmptyParts))
                    droppedOfStored.insert(CardKey(strCard));
            const QSet<QString> strays = m_strays.value(nCode);
            // Strict too, a removal queued while the controller was away
            // that no download has read since it is back waits for the next one.
            QSet<QString> unread;
            for (const QMap<int, QMap<QString, QString>>* pWaiting : {&m_queuedWhenBack, &m_leftByEnds}) {
                const auto back = pWaiting->constFind(nCode);
                if (back == pWaiting->cend())
                    continue;
                for (const QString& strRow :
                     m_fx->Rows("SELECT CARD_NUMBER, COALESCE(SEND_STAMP, '') FROM ACM_CARD_REMOVAL WHERE DEVICE_CODE = "
                                + strDevice)) {
                    const QString strKey = CardKey(strRow.section('|', 0, 0));
                    const auto stamp = back->constFind(strKey);
                    if (stamp != back->cend() && stamp.value() == strRow.section('|', 1))
                        unread.insert(strKey);
                }
            }
            QStringList unwaited;
            for (const QString& strCard : CardsOfNobody(*m_fx, *m_pEmulator, i)) {
                const QString strKey = CardKey(strCard);
                if (strays.contains(strKey))
                    continue;
                if (bStrict && bAnswers ? !droppedOfStored.contains(strKey) && !unread.contains(strKey)
                                        : !waiting.contains(strKey))
                    unwaited << strCard;
            }
            if (!unwaited.isEmpty())
                Fail(QString("after the downloads' ends controller %1 holds cards of nobody%2: %3")
                         .arg(nCode)
                         .arg(bStrict && bAnswers ? QString() : QString(" that no removal waits for"))
                         .arg(unwaited.join(' ')));
            if (!bAnswers)
                continue;
            QMap<QString, QString> granted;  // card key -> "doors:schedules"
            for (const QString& strCard : GrantedCards(*m_fx, nCode))
                granted.insert(CardKey(strCard.section(':', 0, 0)), strCard.section(':', 1));
            QStringList wrong;
            for (const QString& strCard : HeldCards(*m_pEmulator, i)) {
                const QString strKey = CardKey(strCard.section(':', 0, 0));
                const QString strPerson = holders.value(strKey);
                if (strPerson.isEmpty() || strays.contains(strKey))
                    continue;
                const QString strHeld = strCard.section(':', 1);
                const QString strGranted = granted.value(strKey);
                // Strict too, a card another person dropped waits for that
                // person's next download, which gives it its holder's grant.
                if (strHeld == strGranted || unsettled.contains(strPerson) || unsettled.contains(strPerson + "," + strDevice)
                    || droppedOfStored.contains(strKey) || unread.contains(strKey) || (!bStrict && waiting.contains(strKey)))
                    continue;
                wrong << QString("%1 of %2 with %3, granted %4")
                             .arg(strCard.section(':', 0, 0), strPerson, strHeld,
                                  strGranted.isEmpty() ? QString("nothing") : strGranted);
            }
            if ((bAfterFull || bGrantedCard) && bStrict && nCode == nFullController && !m_strays.contains(nCode)) {
                QSet<QString> held;
                for (const QString& strCard : HeldCards(*m_pEmulator, i))
                    held.insert(CardKey(strCard.section(':', 0, 0)));
                const QSet<QString>& onItsWay = bAfterFull ? pending : unsettled;
                for (auto it = granted.cbegin(); it != granted.cend(); ++it) {
                    const QString strPerson = holders.value(it.key());
                    if ((bAfterFull || it.key() == CardKey(strGrantedCard)) && !held.contains(it.key())
                        && !onItsWay.contains(strPerson) && !onItsWay.contains(strPerson + "," + strDevice))
                        wrong << QString("%1 of %2 missing, granted %3").arg(it.key(), strPerson, it.value());
                }
            }
            if (!wrong.isEmpty())
                Fail(QString("after the downloads' ends controller %1 holds, with nothing on its way: %2")
                         .arg(nCode)
                         .arg(wrong.join("; ")));
        }
        const QStringList open = m_fx->Rows(
            "SELECT C.DEVICE_CODE FROM acm_dev_control C WHERE MOD(C.RIGHT_FULL_WRITES, 2) = 1 AND NOT EXISTS "
            "(SELECT 1 FROM ACM_RIGHT_DOWNLOAD D WHERE D.DEVICE_CODE = C.DEVICE_CODE AND D.FULL_WRITE = 1)");
        if (!open.isEmpty())
            Fail("controllers whose count of full writes is open with no full download: " + open.join(' '));
    }

    // "A stray 2 5A000001 12": a card record put on controller 2 behind the
    // clients (another program, a restored backup), with the doors of the
    // mask, at any time; the next full download of the controller removes it.
    void PutStray(int nCode, const QString& strCard, int nMask)
    {
        QJsonArray doors, schedules;
        for (int d = 0; d < kDoors.value(kControllers.indexOf(nCode)); ++d) {
            if (nMask & (8 >> d)) {
                doors.append(d);
                schedules.append(255);
            }
        }
        if (!m_pEmulator->Command(EmulatorCommand("putCard", kControllers.indexOf(nCode),
                                                  {{"card", QJsonObject{{"cardNumber", strCard},
                                                                        {"doors", doors},
                                                                        {"schedules", schedules}}}}))
                 .value("ok")
                 .toBool())
            Fail("the emulator did not take putCard");
        m_strays[nCode].insert(CardKey(strCard));
    }

    // "A gone P1": a person removed from the database behind the clients
    // (another program), its rights and every row pending for it with it,
    // and no download: its cards stay on the controllers until a full
    // download of each removes them (a step of fixed rows only).
    void RemoveBehind(const QString& strPerson)
    {
        QStringList tables = {"ACM_owner", "ACM_OWNER_EXIT", "ACM_ACCESS_DEVICE_RIGHT", "ACM_ACCESS_ROLE_RIGHT",
                              "ACM_ACCESS_RIGHT_REWRITE"};
        tables << m_fx->Rows("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                             "TABLE_NAME REGEXP '^[0-9]+_(device|role)_right_change$'");
        for (const QString& strTable : tables) {
            if (const QString strError = m_fx->AdminExec(QString("DELETE FROM `%1` WHERE OWNER_CODE = %2")
                                                             .arg(strTable, SqlQuote::Text(strPerson)));
                !strError.isEmpty())
                Fail("the person was not removed behind the clients: " + strError);
        }
        TakeNotes("A", {{"rights-gone", strPerson, "*"}}, {}, m_lastCommitFailed.value("A"));
    }

    // Every card put behind the clients is gone once a full download of its
    // controller by strClient ended (the controllers all back by now), and
    // the controller holds what the database grants.
    QString RemoveStrays(const QString& strClient)
    {
        QStringList wrong;
        for (auto it = m_strays.cbegin(); it != m_strays.cend(); ++it) {
            if (m_deleted.contains(it.key()) || it.value().isEmpty())
                continue;
            Step(QString("%1 full-download %2").arg(strClient).arg(it.key()));
            Step(strClient + " quiet");
            const int nIndex = kControllers.indexOf(it.key());
            for (const QString& strCard : CardsOfNobody(*m_fx, *m_pEmulator, nIndex)) {
                if (it.value().contains(CardKey(strCard)))
                    wrong << QString("controller %1 kept the card %2 put on it behind the clients after a full download")
                                 .arg(it.key())
                                 .arg(strCard);
            }
        }
        if (!m_failures.isEmpty())
            wrong << m_failures;
        return wrong.join("\n");
    }

    // ---- Time groups and holidays ----------------------------------------------------
    //
    // Slots 1 to 4 of each table are edited as the schedule dialogs do: the
    // database first, then an upload to every controller (now and then left
    // for a later one), whose answers the client hands to the database as
    // they come. An upload waits for the controller operation of its client
    // before it, while the right writers' commits, the other client's work and
    // the next edits run.

    // Every slot free and written, then slots 1 to 3 of the time groups (the
    // rights' schedules) and holiday 1 stored and uploaded.
    QString ResetSchedules()
    {
        for (const char* pTable : {"ACM_TIME_GROUP", "ACM_TIME", "ACM_HOLIDAY", "ACM_SCHEDULE_DEVICE_SYNC"}) {
            const QString strError = m_fx->AdminExec(QString("DELETE FROM %1").arg(pTable));
            if (!strError.isEmpty())
                return strError;
        }
        QStringList groups, holidays;
        for (int nSlot = 1; nSlot <= 128; ++nSlot) {
            groups << QString("(%1, '', 3, '', 0)").arg(nSlot);
            holidays << QString("(%1, '', 0)").arg(nSlot);
        }
        QStringList errors = {
            m_fx->AdminExec("INSERT INTO ACM_TIME_GROUP (GROUP_NUMBNER, GROUP_NAME, REPEAT_TYPE, MEMO, Oper_Type) VALUES "
                            + groups.join(',')),
            m_fx->AdminExec("INSERT INTO ACM_HOLIDAY (HOLIDAY_NUMBNER, HOLIDAY_NAME, Oper_Type) VALUES "
                            + holidays.join(','))};
        errors.removeAll(QString());
        if (!errors.isEmpty())
            return errors.join("; ");
        for (int nSlot = 1; nSlot <= 3; ++nSlot) {
            if (!m_pDb->AddTimeGroup(InterleavingClient::TimeGroup(nSlot, 0)))
                return "time group " + m_pDb->GetLastError();
        }
        if (!m_pDb->AddHoliday(InterleavingClient::Holiday(1, 0)))
            return "holiday " + m_pDb->GetLastError();
        Step("A upload-schedules");
        return m_failures.join("; ");
    }

    // The steps of the seed, with time-group and holiday edits put in at random places.
    static QStringList GenerateWithSchedules(quint64 nSeed)
    {
        QStringList steps = Generate(nSeed);
        QRandomGenerator random(quint32(nSeed) * 2654435761u ^ 0x5c4ed11eu);
        // Drawn apart, so that a seed's edits stay what they were before
        // reconnects were drawn.
        QRandomGenerator reconnects(quint32(nSeed) * 2246822519u ^ 0x7ec0dd1eu);
        const int nEdits = random.bounded(3, 7);
        bool bHoliday = false;
        int nSlot = 0;
        int nAt = 0;
        for (int i = 0; i < nEdits; ++i) {
            const QString strClient = random.bounded(3) == 0 ? "B" : "A";
            // Now and then the same slot again at once, while its upload still runs.
            const bool bAgain = i > 0 && random.bounded(3) == 0;
            if (!bAgain) {
                bHoliday = random.bounded(2) == 1;
                nSlot = random.bounded(1, kScheduleSlots + 1);
                nAt = random.bounded(int(steps.size()) + 1);
            } else {
                ++nAt;
            }
            QString strUpload = random.bounded(4) == 0 ? "-" : "up";
            // Now and then the client's connection is made again while its
            // upload runs: at once, or (with the controllers answering
            // slowly, so that the upload still runs) only after the other
            // client stored and uploaded the slot anew.
            const int nReconnect = strUpload == "up" ? int(reconnects.bounded(6)) : 5;
            if (nReconnect < 2)
                strUpload += " reconnect";
            else if (nReconnect == 2)
                strUpload += " drop-connection";
            QString strStep;
            if (random.bounded(4) == 0)
                strStep = QString("%1-free %2 %3").arg(bHoliday ? "holiday" : "timegroup").arg(nSlot).arg(strUpload);
            else
                strStep = QString("%1 %2 %3 %4")
                              .arg(bHoliday ? "holiday" : "timegroup")
                              .arg(nSlot)
                              .arg(random.bounded(1, 6))
                              .arg(strUpload);
            if (nReconnect != 2) {
                steps.insert(nAt, strClient + " " + strStep);
                continue;
            }
            const QString strOther = strClient == "A" ? "B" : "A";
            const QStringList together = {
                strClient + " slow", strClient + " " + strStep,
                QString("%1 %2 %3 %4 up")
                    .arg(strOther, bHoliday ? "holiday" : "timegroup")
                    .arg(nSlot)
                    .arg(reconnects.bounded(1, 6)),
                strClient + " db-again", strClient + " fast"};
            for (qsizetype k = together.size() - 1; k >= 0; --k)
                steps.insert(nAt, together.at(k));
            // The same slot again comes after them.
            nAt += int(together.size()) - 1;
        }
        return steps;
    }

    // The steps of the seed with one to three downloads whose answers wait
    // for the step after them, mostly a card change of the same client, and
    // now and then a commit right after it.
    static QStringList GenerateWithHeldAnswers(quint64 nSeed)
    {
        QStringList steps = Generate(nSeed);
        QRandomGenerator random(quint32(nSeed) * 2246822519u ^ 0x4e1d0a45u);
        const int nHeld = random.bounded(1, 4);
        int nNewCard = 100;
        for (int i = 0; i < nHeld; ++i) {
            const QString strClient = random.bounded(3) == 0 ? "B" : "A";
            const QString strPerson = kPersons.value(random.bounded(int(kPersons.size())));
            QString strNext;
            switch (random.bounded(6)) {
            case 0:
                strNext = QString("reissue %1 %2 N%3")
                              .arg(strPerson, kPersons.value((kPersons.indexOf(strPerson) + 1) % kPersons.size()))
                              .arg(++nNewCard);
                break;
            case 1:
                strNext = QString("revoke %1 %2").arg(strPerson).arg(kControllers.value(random.bounded(3)));
                break;
            case 2:
                strNext = QString("role %1 %2 %3").arg(strPerson).arg(kRoles.value(random.bounded(2))).arg(random.bounded(1, 4));
                break;
            default:
                strNext = QString("cards %1 N%2").arg(strPerson).arg(++nNewCard);
                break;
            }
            // Now and then the commit at once, before a download could send
            // the rows again.
            const int nAt = random.bounded(int(steps.size()) + 1);
            if (random.bounded(2) == 0)
                steps.insert(nAt, strClient + " commit");
            steps.insert(nAt, strClient + " " + strNext);
            steps.insert(nAt, strClient + " download-held");
        }
        return steps;
    }

    // The person lives of the seed, with one or two downloads held between
    // their read and their writes while the other client's steps run (of
    // the changes mostly, now and then a full one), a check of the cards
    // after the downloads' ends now and then, and in one sequence of four
    // client B ended in the middle of a full download of controller 1 and
    // started again.
    static QStringList GenerateWithDownloadsHeld(quint64 nSeed)
    {
        QStringList steps = PersonLifeSteps::Generate(nSeed, Generate(nSeed));
        QRandomGenerator random(quint32(nSeed) * 3266489917u ^ 0x27d4eb2fu);
        // A step that waits for both clients (or starts one): no download may
        // be held across it.
        const auto waitsForBoth = [](const QString& strStep) {
            const QString strWhat = strStep.section(' ', 1, 1);
            return strWhat == "kill" || strWhat == "start" || strWhat == "check-cards";
        };
        const auto notHeld = [&](const QString& strClient) { return PlacesNotHeld(steps, strClient); };
        // A held download waits for its resumption; the steps between (up to
        // four) are the other client's next ones, and the held client's own
        // steps among them wait until after the resumption.
        const auto hold = [&](const QString& strClient, const QString& strPause, const QString& strResume) {
            const QList<int> places = notHeld(strClient);
            const int nAt = places.value(random.bounded(int(places.size())));
            QStringList others, own;
            int nEnd = nAt;
            for (int nOthers = random.bounded(1, 5); nOthers > 0 && nEnd < steps.size() && !waitsForBoth(steps[nEnd]);
                 ++nEnd) {
                if (steps[nEnd].startsWith(strClient + " ")) {
                    own << steps[nEnd];
                } else {
                    others << steps[nEnd];
                    --nOthers;
                }
            }
            const QStringList held = QStringList{strClient + " " + strPause} + others
                                     + QStringList{strClient + " " + strResume} + own;
            steps = steps.mid(0, nAt) + held + steps.mid(nEnd);
            return nAt + int(others.size()) + 1;
        };
        if (random.bounded(4) == 0) {
            const int nAt = hold("B", "full-download-paused 1", "full-download-resume-ending");
            steps.insert(nAt + 1, "B kill");
            steps.insert(nAt + 2, "B start");
            steps.insert(nAt + 3, "A check-cards ended");
        }
        const int nHeld = random.bounded(1, 3);
        for (int i = 0; i < nHeld; ++i) {
            const QString strClient = random.bounded(3) == 0 ? "B" : "A";
            if (random.bounded(4) == 0)
                hold(strClient, "full-download-paused", "full-download-resume");
            else
                hold(strClient, "download-paused", "download-resume");
        }
        // The checks where no download is held.
        const int nChecks = random.bounded(1, 3);
        for (int i = 0; i < nChecks; ++i) {
            const QList<int> places = notHeld(QString());
            steps.insert(places.value(random.bounded(int(places.size()))), "A check-cards");
        }
        // Drawn apart, so that each seed keeps the steps above: a code given
        // again (the person deleted and added with the same cards), a card
        // reissued to a person granted at once, a card put on a controller
        // behind the clients, the connection of a held download killed, and
        // a strict check of the cards right after a delete's own download.
        QRandomGenerator more(quint32(nSeed) * 2654435761u ^ 0x61c88647u);
        const auto somewhere = [&](const QString& strClient) {
            const QList<int> places = notHeld(strClient);
            return places.value(more.bounded(int(places.size())));
        };
        const auto client = [&] { return more.bounded(3) == 0 ? QString("B") : QString("A"); };
        if (more.bounded(2) == 0) {
            const QString strClient = client();
            steps.insert(somewhere(strClient), QString("%1 person-again %2").arg(strClient, kPersons.value(more.bounded(4))));
        }
        if (more.bounded(2) == 0) {
            const QString strClient = client();
            const QString strFrom = kPersons.value(more.bounded(4));
            const QString strTo = more.bounded(2) == 0 ? QString("P5") : kPersons.value(more.bounded(4));
            const int nController = kControllers.value(more.bounded(3));
            const int nAt = somewhere(strClient);
            if (strFrom != strTo) {
                steps.insert(nAt, QString("%1 grant %2 %3 8 0%4FFFFFF").arg(strClient, strTo).arg(nController).arg(more.bounded(4)));
                steps.insert(nAt, QString("%1 person-reissue %2 %3 F%4 same").arg(strClient, strFrom, strTo).arg(90 + more.bounded(9)));
            }
        }
        if (more.bounded(2) == 0) {
            const int nController = kControllers.value(more.bounded(3));
            const int nMask = (more.bounded(1, 4) << 2) & 0xC;
            steps.insert(more.bounded(int(steps.size()) + 1),
                         QString("A stray %1 5A0000%2 %3").arg(nController).arg(10 + more.bounded(80)).arg(nMask));
        }
        if (more.bounded(3) == 0) {
            QList<int> pauses;
            for (int nAt = 0; nAt < steps.size(); ++nAt) {
                // Not a download resumed to its end and held there until its client is killed.
                if (steps[nAt].section(' ', 1, 1).endsWith("-paused") && steps[nAt].count(' ') == 1)
                    pauses << nAt;
            }
            if (!pauses.isEmpty()) {
                const int nAt = pauses.value(more.bounded(int(pauses.size())));
                steps.insert(nAt + 1, steps[nAt].section(' ', 0, 0) + " download-kill");
            }
        }
        for (int nAt = int(steps.size()) - 1; nAt >= 0; --nAt) {
            const QString strWhat = steps[nAt].section(' ', 1, 1);
            if (strWhat != "person-delete" && strWhat != "persons-delete" && strWhat != "person-again")
                continue;
            if (more.bounded(2) == 0 && notHeld(QString()).contains(nAt + 1))
                steps.insert(nAt + 1, "A check-cards strict");
        }
        // Now and then a held full download goes on to its end's read of the
        // grants and is held there while the other client's step before its
        // resumption runs: a delete there meets the end's writes.
        for (int nAt = 2; nAt < steps.size(); ++nAt) {
            if (!steps[nAt].endsWith(" full-download-resume"))
                continue;
            const QString strClient = steps[nAt].section(' ', 0, 0);
            if (steps[nAt - 1].startsWith(strClient + " ") || steps[nAt - 2].startsWith(strClient + " ")
                || more.bounded(2) != 0)
                continue;
            steps.insert(nAt - 1, strClient + " full-download-resume-at-grants");
            ++nAt;
        }
        // Now and then a full download of every controller followed soon by
        // the other client's delete is held at its end's read of the grants
        // until the delete is over; its client's own steps between wait
        // until after.
        const auto deletes = [](const QString& strStep) {
            const QString strWhat = strStep.section(' ', 1, 1);
            return strWhat == "person-delete" || strWhat == "persons-delete" || strWhat == "person-again";
        };
        for (int nAt = 0; nAt < steps.size(); ++nAt) {
            const QString strClient = steps[nAt].section(' ', 0, 0);
            if (steps[nAt] != strClient + " full-download" || !notHeld(strClient).contains(nAt))
                continue;
            QStringList others, own;
            int nEnd = nAt + 1;
            for (; nEnd < steps.size() && nEnd <= nAt + 4 && !waitsForBoth(steps[nEnd]); ++nEnd) {
                (steps[nEnd].startsWith(strClient + " ") ? own : others) << steps[nEnd];
                if (!steps[nEnd].startsWith(strClient + " ") && deletes(steps[nEnd]))
                    break;
            }
            if (others.isEmpty() || !deletes(others.last()) || nEnd >= steps.size() || more.bounded(2) != 0)
                continue;
            const QStringList held = QStringList{strClient + " full-download-paused",
                                                 strClient + " full-download-resume-at-grants"}
                                     + others + QStringList{strClient + " full-download-resume"} + own;
            steps = steps.mid(0, nAt) + held + steps.mid(nEnd + 1);
            nAt += int(held.size()) - 1;
        }
        // Drawn apart as well: now and then a delete stops once its download
        // is committed, the other client's next steps run (as they may
        // between the window's queued steps), and then the person is deleted
        // and the removals the delete queued are downloaded; a strict check
        // follows now and then.
        QRandomGenerator split(quint32(nSeed) * 2246822519u ^ 0x165667b1u);
        for (int nAt = 0; nAt < steps.size(); ++nAt) {
            const QString strClient = steps[nAt].section(' ', 0, 0);
            if (steps[nAt].section(' ', 1, 1) != "person-delete" || split.bounded(3) != 0)
                continue;
            int nEnd = nAt + 1;
            for (int nOthers = split.bounded(1, 4); nOthers > 0 && nEnd < steps.size() && !waitsForBoth(steps[nEnd])
                                                    && !steps[nEnd].startsWith(strClient + " ");
                 --nOthers)
                ++nEnd;
            if (nEnd == nAt + 1)
                continue;
            const QString strPerson = steps[nAt].section(' ', 2, 2);
            steps[nAt] = strClient + " person-delete-revoked " + strPerson;
            steps.insert(nEnd, strClient + " person-delete-rest " + strPerson);
            if (split.bounded(2) == 0 && notHeld(QString()).contains(nEnd + 1))
                steps.insert(nEnd + 1, "A check-cards strict");
            nAt = nEnd;
        }
        // Drawn apart as well, each now and then: a code or a card given
        // again by one client while the other's download of changes holds
        // its grant of the person; a download whose end cannot settle what
        // it wrote or took (its reads refused, the controllers refusing its
        // writes); a card of a person put on a controller behind the
        // clients, and granted there by one client while the other's full
        // download of that controller is held at its end's read of the
        // grants, or later.
        QRandomGenerator ends(quint32(nSeed) * 374761393u ^ 0x3c6ef372u);
        const auto freePlace = [&] {
            const QList<int> places = FreePlaces(steps);
            return places.value(ends.bounded(int(places.size())));
        };
        const auto otherOf = [](const QString& strClient) { return strClient == "A" ? QString("B") : QString("A"); };
        const auto doorsOf = [](int nController) { return nController == 1 ? 12 : 8; };
        if (ends.bounded(2) == 0) {
            const QString strHolder = ends.bounded(3) == 0 ? "B" : "A";
            const QString strOther = otherOf(strHolder);
            const QString strPerson = kPersons.value(ends.bounded(4));
            const int nController = kControllers.value(ends.bounded(3));
            QStringList block = {QString("%1 grant %2 %3 %4 %5")
                                     .arg(strHolder, strPerson)
                                     .arg(nController)
                                     .arg(doorsOf(nController))
                                     .arg(nController == 1 ? "0102FFFF" : "01FFFFFF"),
                                 strHolder + " download-paused"};
            if (ends.bounded(2) == 0) {
                block << QString("%1 person-again %2").arg(strOther, strPerson);
            } else {
                const QString strTo = ends.bounded(2) == 0 ? QString("P5") : kPersons.value((kPersons.indexOf(strPerson) + 1) % 4);
                block << QString("%1 person-reissue %2 %3 F%4 same").arg(strOther, strPerson, strTo).arg(90 + ends.bounded(9))
                      << QString("%1 grant %2 %3 8 0%4FFFFFF").arg(strOther, strTo).arg(nController).arg(ends.bounded(4))
                      << strOther + " download" << strOther + " commit";
            }
            block << strHolder + " download-resume";
            if (ends.bounded(2) == 0)
                block << "A check-cards strict";
            const int nAt = freePlace();
            steps = steps.mid(0, nAt) + block + steps.mid(nAt);
        }
        if (ends.bounded(2) == 0) {
            static const QStringList kEndFaults = {"fail-read end-holders refusal", "fail-read end-grants refusal",
                                                   "refuse-writes"};
            const QString strClient = ends.bounded(3) == 0 ? "B" : "A";
            const int nAt = freePlace();
            steps.insert(nAt, strClient + " " + kEndFaults.value(ends.bounded(3)));
            if (ends.bounded(2) == 0)
                steps.insert(nAt + 1, ends.bounded(2) == 0 ? "A check-cards" : "A check-cards strict");
        }
        if (ends.bounded(2) == 0) {
            const QString strClient = ends.bounded(3) == 0 ? "B" : "A";
            const QString strOther = otherOf(strClient);
            const int nPerson = ends.bounded(4);
            const QString strPerson = kPersons.value(nPerson);
            const QString strCard = QStringList{"A1", "B2", "C3", "D4"}.value(nPerson);
            const int nController = kControllers.value(ends.bounded(3));
            const QString strGrant = QString("%1 grant %2 %3 8 0%4FFFFFF").arg(strOther, strPerson).arg(nController).arg(ends.bounded(4));
            QStringList block = {QString("%1 stray %2 %3 %4").arg(strClient).arg(nController).arg(strCard).arg(doorsOf(nController))};
            if (ends.bounded(2) == 0) {
                // Granted while the full download's end compares the controller.
                block << strClient + QString(" full-download-paused %1").arg(nController)
                      << strClient + " full-download-resume-at-grants" << strGrant << strOther + " download"
                      << strOther + " quiet" << strClient + " full-download-resume";
                if (ends.bounded(2) == 0)
                    block << strOther + " commit";
                block << QString("A check-cards after-full %1").arg(nController);
            } else {
                block << strGrant;
            }
            const int nAt = freePlace();
            steps = steps.mid(0, nAt) + block + steps.mid(nAt);
        }
        // Now and then, where B is not ended already: B's download of its
        // grant of a person ends with B before its end's read (B killed
        // and started again), after A deleted the person and gave its card
        // to a new person granted on the controller; B's start queues the
        // card's removal there, which A's next download takes up with its
        // end refused.
        if (steps.indexOf("B kill") < 0 && ends.bounded(4) == 0) {
            const int nPerson = ends.bounded(4);
            const QString strPerson = kPersons.value(nPerson);
            const QString strCard = QStringList{"A1", "B2", "C3", "D4"}.value(nPerson);
            const int nController = kControllers.value(ends.bounded(3));
            static const QStringList kEndFaults = {"fail-read end-holders refusal", "fail-read end-grants refusal",
                                                   "refuse-writes"};
            const QStringList block = {
                QString("B grant %1 %2 %3 %4").arg(strPerson).arg(nController).arg(doorsOf(nController))
                    .arg(nController == 1 ? "0101FFFF" : "01FFFFFF"),
                "B download-paused",
                "A person-delete " + strPerson,
                "A person-add P5 " + strCard,
                QString("A grant P5 %1 4 FF01FFFF").arg(nController),
                "A download",
                "A commit",
                "A quiet",
                "B download-resume-at-grants",
                "B kill",
                "B start",
                "A " + kEndFaults.value(ends.bounded(3)),
                "A commit",
                "A check-cards"};
            const int nAt = freePlace();
            steps = steps.mid(0, nAt) + block + steps.mid(nAt);
        }
        steps = WithServiceCycle(nSeed, steps);
        steps = WithCardsGivenMeanwhile(nSeed, steps);
        // Between "B kill" and "B start" only A's steps run: a step of B the
        // draws above put there (a held download, a reissue) goes right
        // after the start, in its order.
        const qsizetype nKill = steps.indexOf("B kill");
        const qsizetype nStart = steps.indexOf("B start");
        if (nKill >= 0 && nStart > nKill) {
            QStringList ownSteps, between;
            for (qsizetype nAt = nKill + 1; nAt < nStart; ++nAt)
                (steps[nAt].startsWith("B ") ? ownSteps : between) << steps[nAt];
            steps = steps.mid(0, nKill + 1) + between + QStringList{"B start"} + ownSteps + steps.mid(nStart + 1);
        }
        return steps;
    }

    // Whether a step holds its client's download until a resumption.
    static bool Holds(const QString& strWhat)
    {
        return strWhat.endsWith("-paused") || strWhat == "download-held-prepared";
    }

    // The places a step may go where no download is held (one held again at
    // its end's read of the grants is held until its resumption), outside
    // B's end.
    static QList<int> FreePlaces(const QStringList& steps)
    {
        QList<int> places;
        QSet<QString> held;
        bool bEnded = false;
        for (int nAt = 0; nAt <= steps.size(); ++nAt) {
            if (held.isEmpty() && !bEnded)
                places << nAt;
            if (nAt == steps.size())
                break;
            const QString strWho = steps[nAt].section(' ', 0, 0);
            const QString strWhat = steps[nAt].section(' ', 1, 1);
            if (Holds(strWhat))
                held.insert(strWho);
            else if (strWhat == "full-download-resume" || strWhat == "download-resume")
                held.remove(strWho);
            else if (strWhat == "kill")
                bEnded = true, held.remove(strWho);
            else if (strWhat == "start")
                bEnded = false;
        }
        return places;
    }

    // The places a step may go where strClient ("" any client) holds no download.
    static QList<int> PlacesNotHeld(const QStringList& steps, const QString& strClient)
    {
        QList<int> places;
        QSet<QString> held;
        for (int nAt = 0; nAt <= steps.size(); ++nAt) {
            if (strClient.isEmpty() ? held.isEmpty() : !held.contains(strClient))
                places << nAt;
            if (nAt == steps.size())
                break;
            // A download resumed to its end is held there until its client
            // is killed; one resumed to its read of the grants is held there.
            const QString strWhat = steps[nAt].section(' ', 1, 1);
            if (Holds(strWhat))
                held.insert(steps[nAt].section(' ', 0, 0));
            else if ((strWhat.contains("-resume") && !strWhat.endsWith("-ending") && !strWhat.endsWith("-at-grants"))
                     || strWhat == "kill")
                held.remove(steps[nAt].section(' ', 0, 0));
        }
        return places;
    }

    // Now and then a controller put out of service, a person whose card it
    // holds deleted meanwhile (by either client: the card waits in the
    // controller's removal queue), and the controller put back in service,
    // which downloads its queue as the window's switch does; mostly a strict
    // check of the cards follows. Drawn apart (after the other draws of the
    // held downloads), so that each seed keeps its other steps; where no
    // client that takes part holds a download.
    static QStringList WithServiceCycle(quint64 nSeed, QStringList steps)
    {
        QRandomGenerator random(quint32(nSeed) * 2246822519u ^ 0x7f4a7c15u);
        if (random.bounded(2) != 0)
            return steps;
        // The persons whose cards the site's controllers hold from the start.
        static const QMap<int, QStringList> kHolders = {{1, {"P1", "P3"}}, {2, {"P2", "P3"}}, {3, {"P4"}}};
        const int nController = kControllers.value(random.bounded(int(kControllers.size())));
        const QString strClient = random.bounded(3) == 0 ? "B" : "A";
        const QString strDeleter = random.bounded(2) == 0 ? strClient : QString(strClient == "A" ? "B" : "A");
        const QStringList holders = kHolders.value(nController);
        const QString strPerson = holders.value(random.bounded(int(holders.size())));
        const bool bCheck = random.bounded(3) != 0;
        const QList<int> deleterFree = PlacesNotHeld(steps, strDeleter);
        QList<int> places;
        for (const int nAt : PlacesNotHeld(steps, strClient)) {
            if (deleterFree.contains(nAt))
                places << nAt;
        }
        if (places.isEmpty())
            return steps;
        const int nAt = places.value(random.bounded(int(places.size())));
        QStringList block = {QString("%1 out-of-service %2").arg(strClient).arg(nController),
                             QString("%1 person-delete %2").arg(strDeleter, strPerson),
                             QString("%1 in-service %2").arg(strClient).arg(nController)};
        if (bCheck && PlacesNotHeld(steps, QString()).contains(nAt))
            block << "A check-cards strict";
        for (int i = 0; i < block.size(); ++i)
            steps.insert(nAt + i, block.at(i));
        return steps;
    }

    // The controllers that answer, in service and not deleted, before the
    // step at nAt.
    static QList<int> ControllersAt(const QStringList& steps, int nAt)
    {
        QSet<int> dropped, outOfService, deleted;
        for (int i = 0; i < nAt && i < steps.size(); ++i) {
            const QStringList words = steps[i].split(' ');
            const QString strWhat = words.value(1);
            const int nCode = words.value(2).toInt();
            if (strWhat == "drop")
                dropped.insert(nCode);
            else if (strWhat == "back")
                dropped.remove(nCode);
            else if (strWhat == "out-of-service")
                outOfService.insert(nCode);
            else if (strWhat == "in-service")
                outOfService.remove(nCode);
            else if (strWhat == "delete-controller")
                deleted.insert(nCode);
        }
        QList<int> answering;
        for (int nCode : kControllers) {
            if (!dropped.contains(nCode) && !outOfService.contains(nCode) && !deleted.contains(nCode))
                answering << nCode;
        }
        return answering;
    }

    // Drawn apart (after every other draw of the held downloads), so that
    // each seed keeps its other steps; each block where no download is held
    // and on a controller that answers and is in service there:
    // - a card given to a new person and written by one client while the
    //   other's download of changes of that controller is held once
    //   prepared (download-held-prepared), having read that nobody holds
    //   the card: a removal of it queued by an earlier failure (the card's
    //   person deleted while the controller was out of service, the
    //   download of the controller put back in service not reaching it),
    //   or the card dropped by its person, whose change that download
    //   writes; now and then a strict check after it, that the card is
    //   there too (check-cards granted);
    // - a full download of a controller while every controller refuses the
    //   card records written (refuse-writes full), a check after it now and
    //   then;
    // - where B is not ended otherwise: B's download of its grant of a
    //   person held, A deleting the person and giving the card to another
    //   granted there, B writing the card with the deleted person's doors
    //   and ended before its end's read of the grants; the removal B's
    //   start queues is taken up by a full download whose writes are
    //   refused, and must wait in the queue after it.
    static QStringList WithCardsGivenMeanwhile(quint64 nSeed, QStringList steps)
    {
        QRandomGenerator random(quint32(nSeed) * 2654435761u ^ 0x2f6b1d3bu);
        const auto otherOf = [](const QString& strClient) { return strClient == "A" ? QString("B") : QString("A"); };
        const auto client = [&] { return random.bounded(3) == 0 ? QString("B") : QString("A"); };
        // A free place with a controller there, or false.
        const auto place = [&](int* pAt, int* pController) {
            const QList<int> places = FreePlaces(steps);
            *pAt = places.value(random.bounded(int(places.size())));
            const QList<int> answering = ControllersAt(steps, *pAt);
            if (answering.isEmpty())
                return false;
            *pController = answering.value(random.bounded(int(answering.size())));
            return true;
        };
        int nAt = 0;
        int nController = 0;
        if (random.bounded(2) == 0 && place(&nAt, &nController)) {
            const QString strHolder = client();
            const QString strGiver = otherOf(strHolder);
            const QString strCard = QString("9A0000%1").arg(10 + random.bounded(80));
            QStringList block = {"A person-add P8 " + strCard, QString("A grant P8 %1 8 01FFFFFF").arg(nController),
                                 "A download", "A quiet", "A commit", "A quiet"};
            if (random.bounded(2) == 0) {
                const QString strSwitch = client();
                block << QString("%1 out-of-service %2").arg(strSwitch).arg(nController)
                      << client() + " person-delete P8" << QString("A drop %1").arg(nController)
                      << QString("%1 in-service %2").arg(strSwitch).arg(nController) << strSwitch + " quiet"
                      << QString("A back %1").arg(nController);
            } else {
                block << QString("%1 person-cards P8 9A0001%2").arg(strHolder).arg(10 + random.bounded(80));
            }
            block << QString("%1 download-held-prepared %2").arg(strHolder).arg(nController)
                  << QString("%1 person-add P9 %2").arg(strGiver, strCard)
                  << QString("%1 grant P9 %2 4 FF0%3FFFF").arg(strGiver).arg(nController).arg(random.bounded(4))
                  << strGiver + " download" << strGiver + " quiet";
            if (random.bounded(2) == 0)
                block << strGiver + " commit";
            block << strHolder + " download-resume";
            if (random.bounded(2) == 0)
                block << QString("A check-cards granted %1 %2").arg(nController).arg(strCard);
            steps = steps.mid(0, nAt) + block + steps.mid(nAt);
        }
        if (random.bounded(3) == 0 && place(&nAt, &nController)) {
            steps.insert(nAt, QString("%1 refuse-writes full %2").arg(client()).arg(nController));
            if (random.bounded(2) == 0)
                steps.insert(nAt + 1, random.bounded(2) == 0 ? "A check-cards" : "A check-cards strict");
        }
        if (steps.indexOf("B kill") < 0 && random.bounded(5) == 0 && place(&nAt, &nController)) {
            const QString strCard = QString("9B0000%1").arg(10 + random.bounded(80));
            const QString strFull = client();
            const QStringList block = {
                "A person-add P10 " + strCard,
                QString("B grant P10 %1 %2").arg(nController).arg(nController == 1 ? "12 0101FFFF" : "8 01FFFFFF"),
                "B download-paused",
                "A person-delete P10",
                "A person-add P11 " + strCard,
                QString("A grant P11 %1 4 FF01FFFF").arg(nController),
                "A download",
                "A commit",
                "A quiet",
                "B download-resume-at-grants",
                "B kill",
                "B start",
                QString("%1 refuse-writes full %2").arg(strFull).arg(nController),
                strFull + " commit",
                "A check-cards",
                "A download",
                "A check-cards strict"};
            steps = steps.mid(0, nAt) + block + steps.mid(nAt);
        }
        return steps;
    }

    // Whether the held downloads of a cut-down list still pair up as drawn: a
    // pause whose resumption was cut, a client's own step between its pause
    // and its resumption, or a step that waits for both clients while a
    // download is held would only wait out the bounds (a download that does
    // not end, a client that does not answer), which is not the failure cut
    // down.
    static bool HoldsPaired(const QStringList& steps)
    {
        // Made on the emulator, whichever client the step names.
        static const QStringList kControllerSteps = {"drop", "back", "slow", "fast", "stray"};
        QSet<QString> held, ending;
        for (const QString& strStep : steps) {
            const QString strClient = strStep.section(' ', 0, 0);
            const QString strWhat = strStep.section(' ', 1, 1);
            if (ending.contains(strClient)) {
                if (strWhat != "kill")
                    return false;
                ending.remove(strClient);
                continue;
            }
            if (Holds(strWhat)) {
                if (held.contains(strClient))
                    return false;
                held.insert(strClient);
            } else if (strWhat.endsWith("-at-grants")) {
                // Held again, at its read of the grants.
                if (!held.contains(strClient))
                    return false;
            } else if (strWhat.contains("-resume")) {
                if (!held.remove(strClient))
                    return false;
                if (strWhat.endsWith("-ending"))
                    ending.insert(strClient);
            } else if (strWhat == "kill" || strWhat == "start" || strWhat == "check-cards") {
                if (!held.isEmpty())
                    return false;
            } else if (held.contains(strClient) && strWhat != "download-kill" && !kControllerSteps.contains(strWhat)) {
                return false;
            }
        }
        return held.isEmpty() && ending.isEmpty();
    }

    // Every controller holds exactly the stored time groups and holidays, and none is pending.
    QString CompareSchedules()
    {
        QStringList wrong;
        const QStringList storedGroups = GrantedSchedules(*m_fx);
        const QStringList storedHolidays = StoredHolidays(*m_fx);
        for (int i = 0; i < kControllers.size(); ++i) {
            if (m_deleted.contains(kControllers[i]))
                continue;
            const QStringList heldGroups = HeldSchedules(*m_pEmulator, i);
            if (heldGroups != storedGroups)
                wrong << QString("controller %1 holds the time groups %2, the database %3")
                             .arg(kControllers[i])
                             .arg(heldGroups.join(' '), storedGroups.join(' '));
            const QStringList heldHolidays = HeldHolidays(*m_pEmulator, i);
            if (heldHolidays != storedHolidays)
                wrong << QString("controller %1 holds the holidays %2, the database %3")
                             .arg(kControllers[i])
                             .arg(heldHolidays.join(' '), storedHolidays.join(' '));
        }
        const QStringList pending =
            m_fx->Rows("SELECT CONCAT('time group ', GROUP_NUMBNER, ':', Oper_Type) FROM ACM_TIME_GROUP WHERE "
                       "Oper_Type <> 0")
            + m_fx->Rows("SELECT CONCAT('holiday ', HOLIDAY_NUMBNER, ':', Oper_Type) FROM ACM_HOLIDAY WHERE "
                         "Oper_Type <> 0");
        if (!pending.isEmpty())
            wrong << "schedules left pending: " + pending.join(' ');
        return wrong.join("\n");
    }

    // ---- The generator -------------------------------------------------------------

    static QString Template(QRandomGenerator& random, int nMask)
    {
        QString strTemplate;
        for (int nDoor = 0; nDoor < 4; ++nDoor)
            strTemplate += (nMask & (8 >> nDoor)) ? QString("%1").arg(random.bounded(4), 2, 10, QChar('0')) : "FF";
        return strTemplate;
    }

    static QStringList Generate(quint64 nSeed)
    {
        QRandomGenerator random(quint32(nSeed) ^ quint32(nSeed >> 32));
        QStringList steps;
        QSet<int> dropped, outOfService, deleted;
        QSet<int> deletedRoles;
        int nNewCard = 0;
        const auto controller = [&]() {
            QList<int> alive;
            for (int nCode : kControllers) {
                if (!deleted.contains(nCode))
                    alive << nCode;
            }
            return alive.value(random.bounded(int(alive.size())));
        };
        // A controller's state switched: "back 2" when it is off, "drop 2" when on.
        const auto toggle = [&](QSet<int>& off, const char* pOn, const char* pOff) {
            const int nController = controller();
            const bool bOff = off.contains(nController);
            if (bOff)
                off.remove(nController);
            else
                off.insert(nController);
            return QString("%1 %2").arg(bOff ? pOn : pOff).arg(nController);
        };
        const auto person = [&]() { return kPersons.value(random.bounded(int(kPersons.size()))); };
        const auto mask = [&](int nController) {
            const int nDoors = kDoors.value(kControllers.indexOf(nController));
            return (random.bounded(1 << nDoors) << (4 - nDoors)) & 0xF;
        };
        while (steps.size() < kStepsPerSequence) {
            const QString strClient = random.bounded(3) == 0 ? "B" : "A";
            const int nKind = random.bounded(100);
            QString strStep;
            if (nKind < 18) {
                const int nController = controller();
                int nMask = mask(nController);
                if (nMask == 0)
                    nMask = 8;
                strStep = QString("grant %1 %2 %3 %4").arg(person()).arg(nController).arg(nMask).arg(Template(random, nMask));
            } else if (nKind < 23) {
                strStep = QString("revoke %1 %2").arg(person()).arg(controller());
            } else if (nKind < 27) {
                const int nController = controller();
                const int nMask = mask(nController) | (nController == 1 ? 1 : 4);
                strStep = QString("%1 P1,P2,P4 %2 %3 %4")
                              .arg(nKind < 25 ? "batch" : "dialog-batch")
                              .arg(nController)
                              .arg(nMask)
                              .arg(Template(random, nMask));
            } else if (nKind < 35) {
                QList<int> roles;
                for (int nRole : kRoles) {
                    if (!deletedRoles.contains(nRole))
                        roles << nRole;
                }
                const int nRole = roles.isEmpty() || random.bounded(5) == 0 ? 0 : roles.value(random.bounded(int(roles.size())));
                strStep = QString("role %1 %2 %3").arg(person()).arg(nRole).arg(random.bounded(1, 4));
            } else if (nKind < 43) {
                const int nRole = kRoles.value(random.bounded(int(kRoles.size())));
                if (deletedRoles.contains(nRole))
                    continue;
                const int nController = controller();
                const int nDoors = kDoors.value(kControllers.indexOf(nController));
                strStep = QString("doors %1 %2%3/%4")
                              .arg(nRole)
                              .arg(random.bounded(2) == 0 ? "+" : "-")
                              .arg(nController)
                              .arg(random.bounded(nDoors));
            } else if (nKind < 45) {
                const int nRole = kRoles.value(random.bounded(int(kRoles.size())));
                if (deletedRoles.contains(nRole))
                    continue;
                deletedRoles.insert(nRole);
                strStep = QString("delete-role %1").arg(nRole);
            } else if (nKind < 49) {
                strStep = QString("cards %1 N%2").arg(person()).arg(++nNewCard);
            } else if (nKind < 51) {
                strStep = "cards P4 D4";
            } else if (nKind < 54) {
                const QString strFrom = person();
                QString strTo = person();
                if (strTo == strFrom)
                    continue;
                strStep = QString("reissue %1 %2 N%3").arg(strFrom, strTo).arg(++nNewCard);
            } else if (nKind < 58) {
                strStep = toggle(outOfService, "in-service", "out-of-service");
            } else if (nKind < 64) {
                strStep = toggle(dropped, "back", "drop");
            } else if (nKind < 65) {
                if (deleted.size() + 1 >= kControllers.size())
                    continue;
                const int nController = controller();
                deleted.insert(nController);
                strStep = QString("delete-controller %1").arg(nController);
            } else if (nKind < 80) {
                strStep = "download";
            } else if (nKind < 84) {
                strStep = QString("download-person %1").arg(person());
            } else if (nKind < 88) {
                strStep = "full-download";
            } else {
                strStep = "commit";
            }
            steps << strClient + " " + strStep;
        }
        return steps;
    }

    // ---- The promise -------------------------------------------------------------

    // Runs the steps from a fresh site; what is wrong at the end, "" when nothing.
    QString Run(const QStringList& steps, const QString& strLast)
    {
        const QString strSite = Reset();
        if (!strSite.isEmpty())
            return "site: " + strSite;
        if (m_bSchedules) {
            if (const QString strSchedules = ResetSchedules(); !strSchedules.isEmpty())
                return "site: " + strSchedules;
        }
        for (const QString& strStep : steps)
            Step(strStep);
        if (m_bBEnded)
            StartAgainB();
        // Everything back and quiet; each client sends and commits what it has.
        QuietAll();
        Slow(false);
        for (int nCode : QList<int>(m_dropped.begin(), m_dropped.end()))
            Answer(nCode, true);
        for (int nCode : QList<int>(m_outOfService.begin(), m_outOfService.end()))
            Step(QString("A in-service %1").arg(nCode));
        for (const QString& strClient : {QString("A"), QString("B"), strLast}) {
            Step(strClient + " download");
            Step(strClient + " quiet");
            // As the next download's commit would, until one is made.
            for (int nTry = 0; nTry < 5 && (nTry == 0 || m_lastCommitFailed.value(strClient)); ++nTry) {
                Step(strClient + " commit");
                Step(strClient + " quiet");
            }
        }
        if (m_bSchedules)
            Step(strLast + " upload-schedules");
        QuietAll();
        if (!m_failures.isEmpty())
            return m_failures.join("; ");
        QStringList wrong = {Compare()};
        if (m_bSchedules)
            wrong << CompareSchedules();
        if (wrong.join(QString()).isEmpty() && !m_strays.isEmpty()) {
            wrong << RemoveStrays(strLast);
            m_strays.clear();
            wrong << Compare();
        }
        wrong.removeAll(QString());
        return wrong.join("\n");
    }

    QString Compare()
    {
        QStringList wrong;
        for (int i = 0; i < kControllers.size(); ++i) {
            if (m_deleted.contains(kControllers[i]))
                continue;
            // The cards put behind the clients wait for the full download after this (RemoveStrays).
            const QSet<QString> strays = m_strays.value(kControllers[i]);
            const auto notStray = [&strays](QStringList cards) {
                cards.removeIf([&strays](const QString& strCard) { return strays.contains(CardKey(strCard.section(':', 0, 0))); });
                return cards;
            };
            if (const QStringList nobody = notStray(CardsOfNobody(*m_fx, *m_pEmulator, i)); !nobody.isEmpty())
                wrong << QString("controller %1 holds cards of nobody: %2").arg(kControllers[i]).arg(nobody.join(' '));
            QStringList granted = GrantedCards(*m_fx, kControllers[i]);
            QStringList held = notStray(HeldCards(*m_pEmulator, i));
            // A card put behind the clients that its holder is granted there
            // is that holder's card like any other: compared, and missing if
            // gone. Held as it was put (the grant came before it and nothing
            // wrote the card since), it waits for the full download too.
            QMap<QString, QString> heldStrays;  // key -> the card as held
            for (const QString& strCard : HeldCards(*m_pEmulator, i)) {
                if (strays.contains(CardKey(strCard.section(':', 0, 0))))
                    heldStrays.insert(CardKey(strCard.section(':', 0, 0)), strCard);
            }
            for (const QString& strCard : QStringList(granted)) {
                const auto stray = heldStrays.constFind(CardKey(strCard.section(':', 0, 0)));
                if (stray == heldStrays.cend())
                    continue;
                if (stray.value() == strCard)
                    held << strCard;
                else
                    granted.removeOne(strCard);
            }
            held.sort();
            // A client's start writes the hexadecimal card numbers of the
            // persons in upper case; a controller keeps the form it was
            // written in ("b2" for "B2", one card) until it writes the card
            // again. After a client started again, the cards are compared in
            // their one form.
            if (m_bRestarted) {
                for (QStringList* pCards : {&granted, &held}) {
                    for (QString& strCard : *pCards)
                        strCard = CardKey(strCard.section(':', 0, 0)) + ':' + strCard.section(':', 1);
                    pCards->sort();
                }
            }
            if (granted != held)
                wrong << QString("controller %1 holds %2, the database grants %3")
                             .arg(kControllers[i])
                             .arg(held.join(' '), granted.join(' '));
        }
        if (const QStringList twice = CardsHeldTwice(*m_fx); !twice.isEmpty())
            wrong << "cards held by two persons: " + twice.join("; ");
        const QStringList direct =
            m_fx->Rows("SELECT CONCAT(OWNER_CODE, ',', DEVICE_CODE), CONCAT(DOOR_CODE, ':', TIME_TEMPLATE_ID) "
                       "FROM ACM_ACCESS_DEVICE_RIGHT");
        const QStringList roles =
            m_fx->Rows("SELECT OWNER_CODE, CONCAT(ROLE_CODE, ':', TIME_TEMPLATE_ID) FROM ACM_ACCESS_ROLE_RIGHT");
        QMap<QString, QString> committed;
        for (const QString& strRow : direct + roles)
            committed.insert(strRow.section('|', 0, 0), strRow.section('|', 1));
        for (auto it = m_expected.rights.cbegin(); it != m_expected.rights.cend(); ++it) {
            if (m_expected.editedBy.value(it.key()) != "*" && committed.value(it.key()) != it.value())
                wrong << QString("%1 saved as \"%2\", committed \"%3\"").arg(it.key(), it.value(), committed.value(it.key()));
        }
        // Both clients are quiet: A's database object reads B's change tables too.
        for (const QString& strClient : m_clients.keys()) {
            m_pDb->UseChangeTablesOf(m_clients.value(strClient));
            const QStringList pending = m_fx->DeviceChanges(m_pDb) + m_fx->RoleChanges(m_pDb);
            if (!pending.isEmpty())
                wrong << strClient + " left pending: " + pending.join(' ');
        }
        m_pDb->UseChangeTablesOf(m_clients.value("A"));
        const QStringList marks = m_fx->RewriteMarks()
                                  + m_fx->Rows("SELECT ROLE_CODE, DEVICE_CODE, DOOR_CODE, Oper_Type FROM "
                                               "ACM_ACCESS_ROLE_DOOR WHERE Oper_Type <> 0");
        if (!marks.isEmpty())
            wrong << "left marked: " + marks.join(' ');
        // A role number given again later must not grant anybody its doors.
        const QStringList orphans = m_fx->Rows("SELECT OWNER_CODE, ROLE_CODE FROM ACM_ACCESS_ROLE_RIGHT G WHERE NOT "
                                               "EXISTS (SELECT 1 FROM ACM_ACCESS_ROLE R WHERE R.ROLE_CODE = G.ROLE_CODE)");
        if (!orphans.isEmpty())
            wrong << "committed roles that are gone: " + orphans.join(' ');
        return wrong.join("\n");
    }

private slots:
    void initTestCase()
    {
        RegisterDeviceMetaTypes();
        QString strError;
        m_pDb = TwoClients::Start("interleave", &m_fx, &m_clients, strError);
        QVERIFY2(m_pDb || strError.isEmpty(), qPrintable(strError));
        if (!m_pDb)
            return;
        m_pA = std::make_unique<InterleavingClient>(m_pDb, *m_fx);
        // The role deletes first: they see a new sequence's reset and pass it on.
        RoleDeleteSteps::Attach(*m_pA);
        PersonLifeSteps::Attach(*m_pA);
        QVERIFY2(StartB(), qPrintable(m_failures.join("; ")));
    }

    void cleanupTestCase()
    {
        StopB();
        m_pA.reset();
        m_pEmulator.reset();
        m_fx.reset();
    }

    void everySequenceEndsAsTheDatabaseGrants_data()
    {
        // 10073, 10550: a card changed while a controller held the person's
        // old card through an answer not yet committed (a role door since
        // gone, a reissue among edits of two clients).
        // 10531: the answer to a row's first sending, still with the right
        // writer when the row went out again, marked the second sending as
        // written on a controller that did not answer it.
        // 12009: a role switch sent, then the person's old role deleted by
        // the other client: the commit took the delete for a competing edit
        // and dropped the switch. 14179: a grant confirmed, then the other
        // client's download wrote the person's committed right over it there
        // before the grant's commit took it as written. 14135: a reissue
        // between two clients' role edits left the old card on a controller
        // (gone with the sending of stamped rows only). 30105: a card kept on
        // a controller for its new holder's pending role stayed there when
        // the role was deleted. 30333: the download after a controller came
        // back ran into the connection it had dropped while idle. 40001: a
        // commit ran while the same client's download was sent; the role row
        // it sent lost its companions and was later found stale, and the
        // controllers that had taken it kept the role's doors. 60151: a
        // companion of client B went out with a person's committed role while
        // A's commit took A's row of the same pair; the commit took B's
        // stamp and its own mark, B's next download dropped the companion
        // unanswered, and the controller kept the role A had replaced.
        CheckSeeds::AddSeedRows({1, 2, 3, 5, 7, 8, 1211, 5009, 5024, 5048, 10073, 10531, 10550, 12009, 14135, 14179,
                                 30105, 30333, 40001, 60151});
    }

    void everySequenceEndsAsTheDatabaseGrants()
    {
        REQUIRE_TEST_DB(m_fx->server);
        QFETCH(quint64, seed);
        if (seed == 0)
            QSKIP("no seed in this shard");
        const QStringList steps =
            m_bSchedules       ? GenerateWithSchedules(seed)
            : m_bHeldAnswers   ? GenerateWithHeldAnswers(seed)
            : m_bFailedDeletes ? PersonLifeSteps::WithFailedDeletes(seed, PersonLifeSteps::Generate(seed, Generate(seed)))
            : m_bDownloadsHeld ? GenerateWithDownloadsHeld(seed)
            : m_bChangeRecords ? PersonLifeSteps::InsertChangeRecords(seed, PersonLifeSteps::Generate(seed, Generate(seed)))
            : m_bPersonLives   ? PersonLifeSteps::Generate(seed, Generate(seed))
                               : Generate(seed);
        const QString strLast = seed % 2 == 0 ? "A" : "B";
        const QString strWrong = Run(steps, strLast);
        if (strWrong.isEmpty())
            return;
        // A run of many seeds reports each failure whole: cutting one down
        // replays it a few dozen times. Replayed alone, it is cut down.
        if (qEnvironmentVariableIsSet("ORVO_CHECK_SEEDS"))
            QFAIL(qPrintable(CheckSeeds::Report(seed, steps, strWrong + "\n(last download by " + strLast + ")")));
        const QStringList shortest = CheckSeeds::Shrink<QString>(
            steps, [&](const QStringList& fewer) { return HoldsPaired(fewer) && !Run(fewer, strLast).isEmpty(); },
            24);
        QFAIL(qPrintable(CheckSeeds::Report(seed, shortest, Run(shortest, strLast) + "\n(last download by " + strLast
                                                                + "; the whole sequence: " + strWrong + ")")));
    }
    // The same sequences with time-group and holiday edits and uploads among
    // them, the database connection of a client now and then made again while
    // its upload runs: the controllers end with exactly the stored slots, none
    // pending, and an upload its client has not ended stays running for the
    // other client.
    void everySequenceEndsWithTheStoredSchedules_data()
    {
        // 2010: a controller deleted before it wrote a pending slot left the
        // slot pending for good; 2013: a slot stored again while its upload ran
        // was settled by the report of the store before. 80151: the two
        // clients' uploads of one slot reached a controller in either order,
        // and the report of the newer store settled a controller that kept
        // the older one. 81369: a grant's answer from before a full download
        // marked the row after a later download had re-based it (as 900714
        // of the person lives).
        CheckSeeds::AddSeedRows({1, 2010, 2013, 80151, 81369});
    }

    void everySequenceEndsWithTheStoredSchedules()
    {
        m_bSchedules = true;
        const auto restore = qScopeGuard([this] { m_bSchedules = false; });
        everySequenceEndsAsTheDatabaseGrants();
    }

    // The same sequences with a step made after a download's writes and
    // before its answers reach the database (a card change, mostly).
    void everySequenceEndsAsTheDatabaseGrantsWithAnswersLate_data()
    {
        // 20015, 20023, 20036: answers to the old card, stored after the
        // card change, had the commit take the rows as written. 21082, 21084:
        // a revoke saved for a deleted controller stayed pending for good.
        // 31004, 31014, 31071, 31094: a switch to a role saved after the role
        // was deleted was committed, a role that is gone. 60142, 60215: a
        // companion of one client written over the other's revoke or role
        // change, then dropped unanswered (as 60151).
        CheckSeeds::AddSeedRows({1, 2, 3, 20015, 20023, 20036, 21082, 21084, 31004, 31014, 31071, 31094, 60142, 60215});
    }

    void everySequenceEndsAsTheDatabaseGrantsWithAnswersLate()
    {
        m_bHeldAnswers = true;
        const auto restore = qScopeGuard([this] { m_bHeldAnswers = false; });
        everySequenceEndsAsTheDatabaseGrants();
    }

    // The same sequences with person lives among them: persons added (new
    // codes and codes given again), deleted alone or ticked together as the
    // window deletes them, cards replaced and reissued in their other forms,
    // "Sync cards", an editor that saves long after it read, and failed reads
    // and writes. Besides the promises above, no controller holds a card of
    // nobody and no two persons hold one card.
    void everySequenceOfPersonLives_data()
    {
        // 302041, 600008: as the rows of personLivesEndAsTheDatabaseGrants
        // named after them. 900343: a card given up as "A10000" and taken by
        // another person as "00A10000" was removed from every controller by
        // its old holder's download, which looked for its holders as text.
        // 900714: a grant's answer
        // from before a full download reached the database after a later
        // download had re-based the row, and the commit took the grant as
        // written. 1000500: a card of a person given a role after a delete
        // missing on a controller, seen once while a mend since taken back was
        // in (kept to catch it should it come back). 1500072: a card a deleted
        // person dropped stayed on controllers, its revoke's download kept
        // from removing it by another person's committed record number.
        // 900635: a download sent a row again while its commit took the row
        // on the earlier answer; the other client revoked and deleted the
        // person, and the late sending wrote the card back with nothing left
        // pending for it (seen about one run in four). 1800097: the other
        // client's card records with a role's doors, written after a revoke
        // of the role, lost their confirmations to its next download, which
        // dropped them as companions not answered: nothing took the doors
        // off.
        CheckSeeds::AddSeedRows({1, 2, 3, 4, 302041, 600008, 900343, 900714, 1000500, 1500072, 900635, 1800097});
    }

    void everySequenceOfPersonLives()
    {
        m_bPersonLives = true;
        const auto restore = qScopeGuard([this] { m_bPersonLives = false; });
        everySequenceEndsAsTheDatabaseGrants();
    }

    // The same person lives with deletes that fail on a controller out of
    // service or refusing, and edits of the persons' rights there once it is
    // back: an edit made after a revoke holds, whichever client made it, and
    // the rights it revoked end removed.
    void everySequenceOfPersonLivesWithFailedDeletes_data()
    {
        // 1006, 1015, 1035, 1038: an edit after a failed delete, taken away
        // by the removal the delete left (seen with the removals made to
        // give way taken out again).
        CheckSeeds::AddSeedRows({1006, 1015, 1035, 1038});
    }

    void everySequenceOfPersonLivesWithFailedDeletes()
    {
        m_bPersonLives = m_bFailedDeletes = true;
        const auto restore = qScopeGuard([this] { m_bPersonLives = m_bFailedDeletes = false; });
        everySequenceEndsAsTheDatabaseGrants();
    }

    // The same person lives with the customer's change records taken in
    // among them (sync type 3), by either client: rows with cards other
    // persons hold or held, set aside and taken again later, the rows that
    // pass stored, written and archived, intakes with a statement failed.
    // Every intake stores each staged row or sets it aside for a card
    // another person holds, besides the promises above.
    void everySequenceOfPersonLivesWithChangeRecords_data()
    {
        // 10257: an intake that stored a person whose card changed beside a
        // person stored again with the card it had cleared the latter's
        // dropped cards, and its old card stayed on a controller that had
        // been off (as the row "change record stored again beside a card
        // change" of personLivesEndAsTheDatabaseGrants).
        // 5: stages cards other persons hold (P2's B2 for P6, P3's C3 for P2).
        CheckSeeds::AddSeedRows({1, 2, 3, 5, 10257});
    }

    void everySequenceOfPersonLivesWithChangeRecords()
    {
        m_bChangeRecords = true;
        const auto restore = qScopeGuard([this] { m_bChangeRecords = false; });
        everySequenceOfPersonLives();
    }

    // The same sequences with downloads held between their read and their
    // writes while the other client's steps run, checks of the cards after
    // the downloads' ends, and client B ended in the middle of a full
    // download and started again: besides the promises above, after every
    // download's end each card of nobody on a controller waits for its
    // removal there, and no controller's count of full writes is left open.
    void everySequenceOfPersonLivesWithDownloadsHeld_data()
    {
        // 1113: a person's card stored as "b2" was written in that form;
        // client B's start then stored it as "B2" (one card), which the
        // checker took for another. 7023: a grant saved for a controller
        // the other client had deleted was reported saved, then dropped
        // (the model then expected it, its delete having marked only the
        // rights there were). 7026: B ended while A's own full download,
        // whose end note the database refused, stayed open: B's end waited
        // for it. 8092: a card reissued by client B, its download still to
        // come, held by its new holder with the old holder's doors at a
        // strict check: the old holder's next download settles it. 9102: a
        // held full download of B was drawn between B's kill and its start,
        // where B takes no step. 8031: A's download wrote a companion of a
        // pair marked after B's card change over B's grant there, and the
        // controller went out of service before the answer was stored; A's
        // next download dropped the companion, so B's commit of the grant
        // cleared the mark and the card stayed off. 9131, 9134, 11073: a
        // person deleted while the other client's full download of the same
        // controller was open; its end had read the person's grant and wrote
        // the card after the delete took it off (a full download followed by
        // the other client's delete is now held at its end's read of the
        // grants until the delete is over). 10035, 11249: a person deleted
        // (and added again with its card) while controller 2 was out of
        // service queued its card's removal there; a strict check after the
        // controller was back, before any download reached it, took the card
        // for one left by a download. 11044: B's held download lost its read
        // of the rights to a deadlock with A's full download and ended before
        // the point where it is held, which the pause took for a download
        // that never came there. 11208: a held full download's connection
        // killed; the check of its lock, made at the first end of any
        // download, met that of another controller's download, which ended
        // before the killed one had made its connection again (each killed
        // download is now checked at its own end). 15024: a full download's
        // end refused was noted by the last download as it began, after its
        // read: the pairs that marked were left marked. 22170, 22174: a
        // check after a full download of a controller out of service took
        // the cards put there behind the clients for cards the download
        // left (a controller it did not reach keeps them). 40456: B's
        // download of P4's grant on controller 1 wrote D4 and found the
        // controller gone before E5 (dropped); A had deleted P4 and given
        // the code again with its cards meanwhile, so P4's rows were gone
        // and P4 held the card: D4 kept the old grant with nothing pending.
        CheckSeeds::AddSeedRows({1, 2, 3, 1113, 7023, 7026, 8031, 8092, 9102, 9131, 9134, 10035, 11044, 11073, 11208,
                                 11249, 15024, 22170, 22174, 40456});
    }

    void everySequenceOfPersonLivesWithDownloadsHeld()
    {
        m_bDownloadsHeld = true;
        const auto restore = qScopeGuard([this] { m_bDownloadsHeld = false; });
        everySequenceEndsAsTheDatabaseGrants();
    }

    // Role deletes beside another client's edit of the same role, each a
    // sequence of its own, checked right after the delete has ended: no
    // controller may hold a door of the role for its persons by then.
    void roleDeletesEndAsTheDatabaseGrants_data()
    {
        QTest::addColumn<QStringList>("steps");
        const QStringList givesDoor = {"B doors 7 +3/0", "B download", "B quiet", "B commit", "B quiet"};
        // A's list was read before B gave role 7 door 0 of controller 3 and
        // wrote it (P3 holds the role): the delete withdrew the doors its
        // list showed, and door 0 of controller 3 kept opening for P3.
        QTest::newRow("role deleted from a list read before another client gave it a door")
            << QStringList{"A role-list"} + givesDoor + QStringList{"A delete-role 7", "A check-cards settled"};
        // B gave the role the door while A's delete wrote the withdrawal.
        QTest::newRow("door given to a role while its delete wrote the withdrawal")
            << QStringList{"A delete-role-withdrawn 7"} + givesDoor
                   + QStringList{"A delete-role-rest 7", "A check-cards settled"};
        // B took door 2 of controller 1 from the role and had not written it
        // yet when A listed and deleted the role.
        QTest::newRow("role deleted while another client's removal of a door waits")
            << QStringList{"A role-list", "B doors 7 -1/2", "A delete-role 7", "A check-cards settled"};
    }

    void roleDeletesEndAsTheDatabaseGrants()
    {
        REQUIRE_TEST_DB(m_fx->server);
        QFETCH(QStringList, steps);
        const QString strWrong = Run(steps, "A");
        QVERIFY2(strWrong.isEmpty(), qPrintable(CheckSeeds::Report(0, steps, strWrong)));
    }

    // Person lives that once went wrong, each a sequence of its own.
    void personLivesEndAsTheDatabaseGrants_data()
    {
        QTest::addColumn<QStringList>("steps");
        // A ticked person deleted while its grant waited for a controller
        // that was off: the delete's download wrote the grant, and the card
        // stayed on the controller of a person gone.
        // B's full download wrote P2's card; A's revoke of P2 took it off
        // again, and the full download's end, reading the grants before A's
        // answer was stored, wrote it back with the old doors. A then deleted
        // P2 and added it again with the card and no right (seed 3 of the
        // held downloads).
        QTest::newRow("full download's end beside another client's revoke")
            << QStringList{"B full-download", "A person-again P2", "A check-cards strict"};
        // P2 deleted and added again with its card while controller 2 was out
        // of service: the card's removal waits in the queue, P2 now holds the
        // card and nothing there. Back in service, the controller gets its
        // queue at once, which settles the card, here taken off, P2 being
        // granted nothing there (seeds 10035 and 11249 of the held downloads
        // checked it before any download, when the switch started none).
        QTest::newRow("queued removal of a card given again, controller back in service")
            << QStringList{"A out-of-service 2", "A person-again P2", "A in-service 2", "A check-cards strict",
                           "B download",         "A check-cards strict"};
        // P1 deleted by the other client while controller 1 was out of
        // service: no download wrote A1 off, its removal waited in the queue,
        // and putting the controller back started nothing; it kept A1 until a
        // download of another kind came there. Back in service, it gets its
        // queue at once. When that download cannot reach it, A1 stays queued
        // for the next download that does.
        QTest::newRow("controller back in service takes the removals of a delete meanwhile")
            << QStringList{"A out-of-service 1", "B person-delete P1", "A in-service 1", "A check-cards strict"};
        QTest::newRow("controller back in service but not answering keeps the removals queued")
            << QStringList{"A out-of-service 1", "A drop 1",     "B person-delete P1", "A in-service 1",
                           "A check-cards strict", "A back 1",   "B download",         "A check-cards strict"};
        QTest::newRow("batch delete of a pending grant")
            << QStringList{"A person-add P5 11111111", "A drop 2",      "A grant P5 2 8 01FFFFFF",
                           "A download",               "A back 2",      "A persons-delete P5,P1"};
        // A person with nothing but a pending row deleted; a new person
        // under the code inherited the row, written and committed for it.
        QTest::newRow("new person under a deleted code")
            << QStringList{"A person-add P5 11111111", "A drop 1",          "A grant P5 1 8 01FFFFFF",
                           "A download",               "A person-delete P5", "A back 1",
                           "A person-add P5 22222222", "A download",         "A commit"};
        // A full download read the rights; the other client revoked the
        // person's rights, committed and deleted it; the full download then
        // wrote its card, and nothing took it off.
        QTest::newRow("person deleted while a full download wrote")
            << QStringList{"A full-download-paused", "B person-delete P1", "A full-download-resume"};
        // A full download of controller 1 read P1's right (door 0); B then
        // granted P1 doors 0 and 1 there and committed. The full download
        // wrote door 0, read A1 back and read P1's grant at its end, and
        // waited; B revoked P1's rights, took A1 off and deleted P1. The end
        // then wrote A1 as granted, and nothing took it off (seeds 9131,
        // 9134 and 11073 of the held downloads, by timing).
        const auto whileAFullDownloadsEndWrote = [](const QString& strMeanwhile) {
            return QStringList{"A full-download-paused 1", "B grant P1 1 12 0101FFFF", "B download",
                               "B commit",                 "B quiet",                  "A full-download-resume-at-grants",
                               strMeanwhile,               "A full-download-resume",   "A check-cards strict"};
        };
        QTest::newRow("person deleted while a full download's end wrote its grant")
            << whileAFullDownloadsEndWrote("B person-delete P1");
        // A card reissued while the other client's download wrote the
        // person's committed right over the batch grant of this client's
        // download, before its commit took the grant as written (found by
        // seed 303021 with client B in a process of its own).
        QTest::newRow("reissue between two clients' downloads")
            << QStringList{"A batch P1,P2,P4 2 12 0103FFFF", "A person-reissue P2 P7 F4 pad", "A fail-read holders lost",
                           "B download",                     "A commit",                      "B download",
                           "A download"};
        // A batch grant confirmed; a full download then wrote the committed
        // right over it, and the database refused the note of its end: the
        // commit took the grant as written, and the controller kept the old
        // schedule (seed 600008).
        QTest::newRow("full download not noted after a confirmed grant")
            << QStringList{"B dialog-batch P1,P2,P4 2 4 FF01FFFF", "B fail-read note refusal", "B commit"};
        // B's commit ran while its download was on its way and dropped a
        // companion of P1 that no controller had answered yet; A revoked P1,
        // and its commit cleared P1's mark on controller 1 before the
        // companion wrote P1's card there again; the delete of P1 then found
        // nothing that linked P1 to controller 1 (seed 302041).
        QTest::newRow("companion dropped on its way, then the person deleted")
            << QStringList{"B person-reissue P2 P1 F1 short", "B doors 8 -1/3", "B download", "B commit",
                           "A persons-delete P5,P1"};
        // A grant sent, then a full download wrote the committed right over
        // it; the grant's answer, still with the right writer, reached the
        // database after the next download (of another person) had read the
        // changes and given the row the full writes of its time: the commit
        // took the grant as written, and the controller kept the old doors
        // with nothing pending (seed 900714; B's steps and the controller out
        // of service only set the timing).
        QTest::newRow("answer from before a full download")
            << QStringList{"A grant P1 1 7 FF030301", "A doors 7 +3/1",       "A download",
                           "A full-download",         "B fault 6 refusal sync-card P7 C1",
                           "A download-person P2",    "A out-of-service 2",   "A commit",
                           "B person-add P6 11111111,22222222"};
        // P1 gave up A1, P2 took it and was written and committed; the
        // download of P1's change then could not read who holds the card
        // and took it for nobody's: it removed A1, which P2 holds, and
        // nothing pending would write it again.
        QTest::newRow("card holders not read for a reissued card")
            << QStringList{"A person-cards P1 F5", "A person-cards P2 A1", "A grant P2 1 8 02FFFFFF",
                           "A download-person P2", "A quiet", "A commit", "A quiet", "A fail-read holders refusal"};
        // One card in two persons' lists, compared as text.
        QTest::newRow("card in another's list")
            << QStringList{"A person-add P5 11111111,22222222", "A person-add P6 22222222"};
        QTest::newRow("card with leading zeros")
            << QStringList{"A person-add P5 00210000,00A10000", "A person-add P6 A10000", "B person-add P7 00A10000"};
        QTest::newRow("customer card short")
            << QStringList{"A person-add P5 000000C1", "A person-add P6 -", "A sync-card P6 c1"};
        // A's grant of P1 waited for controller 1; B's delete of P1 failed
        // there and turned the grant into a removal. B granted P1 there again
        // once it was back; A's next download sent the removal, and its
        // commit took B's grant away.
        QTest::newRow("a grant after a failed delete")
            << QStringList{"A drop 1",   "A grant P1 1 12 0101FFFF", "A download", "B person-delete P1",
                           "A back 1",   "B grant P1 1 4 FF02FFFF",  "B download", "B quiet",
                           "B commit",   "B quiet",                  "A download", "A quiet",
                           "A commit"};
        // "Sync cards" listed P6 without a card; the other client gave P6 one
        // before the run's store: the card given stays.
        QTest::newRow("customer card for a person given a card meanwhile")
            << QStringList{"A person-add P6 -", "B person-cards P6 11111111", "A sync-card P6 C1"};
        // The customer's change records of P6 (a card P5 holds, in another
        // form) and P7: each intake failed on P6's row as a whole, and P7,
        // which conflicts with nothing, was never stored. P6's row waits
        // until P5 gives the card up.
        QTest::newRow("change record with a card another person holds")
            << QStringList{"A person-add P5 000000C1", "A stage P6 C1 1", "A intake P7 C2 2", "B intake",
                           "A intake",                 "A person-cards P5 F1", "B intake"};
        // P4's change record (a new card, no controller of the site) stored
        // while controller 3 was off, and taken in again by the other
        // client's intake beside P2's card change: that store cleared P4's
        // dropped cards, and controller 3 kept them (seed 10257 above).
        QTest::newRow("change record stored again beside a card change")
            << QStringList{"A drop 3", "B intake P4 F2 9", "A grant P1 2 8 01FFFFFF", "B grant P1 3 4 FF03FFFF",
                           "A intake P2 F1 1,3"};
        // A right saved for a person another client deleted after the
        // editor read the person: refused, not left pending for nobody.
        QTest::newRow("right for a person deleted meanwhile")
            << QStringList{"A person-add P5 11111111", "B person-delete P5", "A grant P5 2 8 01FFFFFF",
                           "A batch P5,P1 1 8 01FFFFFF", "A dialog-batch P1,P5 3 4 FF01FFFF", "A role P5 7 1"};
        // A's download of changes read its grant of P1; B revoked and deleted
        // P1 (its download took A1 off controller 1 and queued it there), then
        // deleted P2, whose download took the queue up, found no A1 and
        // cleared it; A's download then wrote A1. Only a full download
        // checked what it wrote, and A1 stayed on controller 1 for good.
        QTest::newRow("download of changes wrote a card after its removal found none")
            << QStringList{"A grant P1 1 12 0101FFFF", "A download-paused",     "B person-delete P1",
                           "B person-delete P2",       "A download-resume",      "A check-cards"};
        // The same with A's download ended before P2's delete: that delete's
        // own download takes A1 off.
        QTest::newRow("card of a deleted person gone after the next delete's download")
            << QStringList{"A grant P1 1 12 0101FFFF", "A download-paused", "B person-delete P1", "A download-resume",
                           "A quiet",                  "B person-delete P2", "A check-cards strict"};
        // B's full download of controller 1 read P1's right; A revoked and
        // deleted P1; B wrote A1 and ended before its end was noted. The
        // count of full writes stayed open for good, and A1 was never
        // checked. B's next start (or the next download of controller 1)
        // closes the count and queues A1.
        QTest::newRow("client ended in a full download, closed by its start")
            << QStringList{"B full-download-paused 1", "A person-delete P1", "B full-download-resume-ending", "B kill",
                           "B start",                  "A check-cards ended"};
        // A's download of changes read its grant of P1 (card A1) on
        // controller 1, doors 0 and 1, and waited; meanwhile B gave the
        // code or the card again. The download's end found A1 held and left
        // it: controller 1 kept doors the database grants nobody, and a
        // full download left them too. Strict: a removal B's delete or
        // reissue queued for A1 does not excuse what A's download wrote.
        QTest::newRow("code given again while a download wrote its grant")
            << QStringList{"A grant P1 1 12 0101FFFF", "A download-paused", "B person-delete P1", "B person-add P1 A1",
                           "A download-resume",        "A check-cards strict", "A full-download",  "A check-cards strict"};
        QTest::newRow("card given to another person while a download wrote its grant")
            << QStringList{"A grant P1 1 12 0101FFFF", "A download-paused", "B person-delete P1",
                           "B person-add P5 A1",       "B grant P5 1 8 01FFFFFF", "B download",
                           "B commit",                 "A download-resume",       "A check-cards strict"};
        QTest::newRow("card reissued while a download wrote its grant")
            << QStringList{"A person-add P5 -",       "A grant P1 1 12 0101FFFF", "A download-paused",
                           "B person-reissue P1 P5 F1 same", "B grant P5 1 8 01FFFFFF", "B download",
                           "B commit",                "A download-resume",        "A check-cards strict"};
        // A full download of a controller the database grants nothing on
        // (a download of no card: one step) while the controller refuses
        // removals: its first failure was reported as the download's last
        // step, which ended the controller's part of the batch before the
        // download's end was noted, and the other failures went untold.
        QTest::newRow("full download of a controller granted nothing, its removals refused")
            << QStringList{"A person-delete P4", "A stray 3 5A000001 8", "A stray 3 5A000002 8",
                           "A full-download-refused 3", "A check-cards"};
        // Cards no grant backs on a controller: one of nobody, one of a
        // person granted nothing there; a full download removes both.
        QTest::newRow("full download leaves no stray card")
            << QStringList{"A stray 1 5A000001 12", "A stray 1 B2 8", "B full-download", "A check-cards after-full 1"};
        // P2's card B2 put on controller 1 behind the clients; B's full
        // download of controller 1 compared it with the grants (none) and
        // waited; A then granted P2 door 0 there and its download wrote B2.
        // B's end removed B2 as a stray, and A's commit after it left P2
        // with nothing pending and no card there.
        QTest::newRow("stray granted while a full download's end compared it")
            << QStringList{"A stray 1 B2 12",           "B full-download-paused 1", "B full-download-resume-at-grants",
                           "A grant P2 1 8 01FFFFFF",   "A download",               "A quiet",
                           "B full-download-resume",    "B quiet",                  "A commit",
                           "A check-cards after-full 1"};
        // A right saved for a controller the other client deleted after the
        // editor listed it (seed 7023 of the held downloads): refused.
        QTest::newRow("right for a controller deleted meanwhile")
            << QStringList{"B delete-controller 2", "A grant P1 2 8 01FFFFFF", "A batch P1,P2 2 8 01FFFFFF"};
        // The connection of a held download killed: the download takes its
        // lock again on the connection made again and ends as its own.
        QTest::newRow("connection killed during a download")
            << QStringList{"A grant P1 2 8 01FFFFFF", "A download-paused", "A download-kill", "B grant P2 2 4 FF01FFFF",
                           "B download",               "A download-resume", "A check-cards strict"};
        // Killed after its note, with no other download between: the
        // download's end finds its note held by its lock again.
        QTest::newRow("connection killed after a download's note")
            << QStringList{"A grant P1 2 8 01FFFFFF", "A download-paused", "A download-kill", "A download-resume",
                           "B download",               "A check-cards strict"};
        // B's download of its grant of P1 read it; A deleted P1, gave A1 to
        // P5 with another door of controller 1, and wrote and committed it;
        // B then wrote A1 with P1's doors and ended before its end's read of
        // the grants. B's start queued A1's removal there; A's next download
        // found A1 held by P5, whose right reaches controller 1 with nothing
        // pending, and must give it P5's door rather than leave P1's.
        QTest::newRow("queued removal of a card its new holder's download wrote before")
            << QStringList{"B grant P1 1 12 0101FFFF",        "B download-paused", "A person-delete P1",
                           "A person-add P5 A1",              "A grant P5 1 4 FF01FFFF", "A download",
                           "A commit",                        "A quiet",           "B download-resume-at-grants",
                           "B kill",                          "B start",           "A download",
                           "A check-cards strict"};
        // The same, with the end of A's download that took the queued
        // removal up unable to settle it (the database refusing its read of
        // the card's holders, the controllers refusing its write): the
        // removal counted as done, and A1 kept P1's doors for good.
        // With a full download whose writes are refused, the removal it kept
        // for P5 went as done, and A1 kept P1's doors until another full download.
        for (const QString& strFault : {QString("fail-read end-holders refusal"), QString("refuse-writes"),
                                        QString("refuse-writes full 1")})
            QTest::newRow(qPrintable("queued removal of a card its new holder's download wrote before, end refused: "
                                     + strFault))
                << QStringList{"B grant P1 1 12 0101FFFF",   "B download-paused", "A person-delete P1",
                               "A person-add P5 A1",         "A grant P5 1 4 FF01FFFF", "A download",
                               "A commit",                   "A quiet",           "B download-resume-at-grants",
                               "B kill",                     "B start",           "A " + strFault,
                               "A commit",                   "A check-cards",     "A download",
                               "A check-cards strict"};
        // P8's card deleted while controller 2 was out of service, and its
        // removal not downloaded as the controller came back (not
        // answering). A's download of controller 2 read that nobody holds
        // the card and was held; B then gave it to P9 with door 1 there,
        // and its download wrote it. A's download took the card off as
        // queued, and P9 was refused at its door with nothing pending.
        QTest::newRow("queued card given and written while a download held once prepared")
            << QStringList{"A person-add P8 9A000011", "A grant P8 2 8 01FFFFFF",    "A download",
                           "A quiet",                  "A commit",                   "A quiet",
                           "A out-of-service 2",       "A person-delete P8",         "A drop 2",
                           "A in-service 2",           "A quiet",                    "A back 2",
                           "A download-held-prepared 2", "B person-add P9 9A000011", "B grant P9 2 4 FF02FFFF",
                           "B download",               "B quiet",                    "B commit",
                           "A download-resume",        "A check-cards granted 2 9A000011"};
        // B's download of P4's grant on controller 1 wrote D4 and failed on
        // E5; meanwhile A had deleted P4 and given the code again with its
        // cards and no right there (seed 40456 of the held downloads). No
        // row of P4 was left pending and P4 held D4, so nothing came back
        // to it: D4 kept the old grant.
        QTest::newRow("card an entry that failed wrote, its person given again")
            << QStringList{"B grant P4 1 12 0102FFFF", "B refuse-writes", "B download-paused", "A person-again P4",
                           "B download-resume",        "A drop 1",        "A check-cards strict"};
        // B's download of its grant of P1 read it; A's delete of P1 took A1
        // off controller 1 and committed; B then wrote A1 back and ended
        // before its end's read of the grants. A's delete then queued A1
        // there: its own download of the removals it queued takes A1 off, as
        // no other download may come there soon.
        QTest::newRow("card written back between a delete's download and the delete")
            << QStringList{"B grant P1 1 12 0101FFFF", "B download-paused",      "A person-delete-revoked P1",
                           "B download-resume-at-grants", "B kill",              "A person-delete-rest P1",
                           "B start",                  "A check-cards strict"};
        // A full download of controller 1 wrote P1's door 0 and found P1
        // granted doors 0 and 1 (B's grant since) at its end; before it
        // wrote that, P1 was removed behind the clients. The end's look
        // again finds A1 of nobody and removes it: the full download leaves
        // exactly the grants.
        QTest::newRow("person removed behind the clients while a full download's end wrote its grant")
            << whileAFullDownloadsEndWrote("A gone P1");
        // A's full download lost its connection as it noted its end; B's
        // commit since moved controller 1's count of commits. The next
        // download of A's that reached controller 1 noted that end as it
        // began, after its read of the rights: the pairs it marked for
        // rewriting waited for yet another download (seed 15024 of the held
        // downloads). Noted before the read, they are among what it writes.
        QTest::newRow("full download's end refused, noted by the last download")
            << QStringList{"A full-download",           "B full-download-paused 1", "A person-add P2 n7,E5",
                           "A grant P2 2 8 00FFFFFF",   "B full-download-resume-ending", "B kill",
                           "B start",                   "B grant P1 2 4 FF00FFFF",  "A check-cards",
                           "B delete-controller 3",     "B grant P1 1 6 FF0303FF",  "B cards P2 N2",
                           "A fail-read note-end lost", "A fault 4 lockwait sync-card P2 C1", "A commit",
                           "A download",                "A sync-card P6 C1",        "B download"};
        QTest::newRow("client ended in a full download, closed by a download")
            << QStringList{"B full-download-paused 1", "A person-delete P1", "B full-download-resume-ending",
                           "B kill",                   "A grant P3 1 8 01FFFFFF", "A download",
                           "A check-cards ended",      "B start"};
    }

    void personLivesEndAsTheDatabaseGrants()
    {
        REQUIRE_TEST_DB(m_fx->server);
        if (!CheckSeeds::RowInShard(m_nRowsRun++))
            QSKIP("another shard's row");
        QFETCH(QStringList, steps);
        m_bPersonLives = true;
        const auto restore = qScopeGuard([this] { m_bPersonLives = false; });
        const QString strWrong = Run(steps, "A");
        QVERIFY2(strWrong.isEmpty(), qPrintable(CheckSeeds::Report(0, steps, strWrong)));
    }
};

QTEST_GUILESS_MAIN(TestRightInterleavings)
#include "tst_right_interleavings.moc"

#pragma once

// Person lives for the interleaving checker: persons added (a new code, or a
// code given again after a delete), deleted one at a time or ticked together
// as the window deletes them (what to revoke read from the database, the
// revoke's download and commit, then the delete), card lists replaced, a
// card reissued to another person in another of its forms ("C1",
// "000000C1", "c1"), a customer's card taken by "Sync cards", an editor that
// read a person long before it saves, and reads and writes failed through
// the statement-fault switch. A step names its client first ("A person-add
// P5 11111111,22222222"); a refusal of the database is an outcome like any
// other: what the sequence promises is checked at its end.
//
// The steps join a client of the checker (InterleavingClient.h) as a step
// handler, in the checker's process for client A and in client B's process:
// each client makes its own persons' steps with its own database object,
// controller manager and right writer, while the other's downloads and
// commits run. What the model must know (a person's rights gone) goes to the
// checker as a note of the client.

#include "InterleavingClient.h"

#include <QMap>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QStringList>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

class PersonLifeSteps
{
public:
    // The steps of a client from now on: asked before the client's own, so
    // that a step of the other sequences naming a person who is not stored
    // is passed over.
    static void Attach(InterleavingClient& client)
    {
        auto pSteps = std::make_shared<PersonLifeSteps>(client);
        client.AddStepHandler([pSteps](InterleavingClient&, const QStringList& words) { return pSteps->Step(words); });
    }

    explicit PersonLifeSteps(InterleavingClient& client) : m_client(client) {}

    // Runs the step if it is one of these ("person-add P5 C1" split in
    // words); false for any other. A step of the other sequences that names
    // a person who is not stored (deleted, not yet added) is passed over:
    // the window offers no editor for a person it does not list.
    bool Step(const QStringList& words)
    {
        const QString strWhat = words.value(0);
        if (strWhat == "person-lives-reset")
            Reset();
        else if (strWhat == "person-add")
            AddPerson(words[1], Cards(words.value(2)));
        else if (strWhat == "person-delete")
            DeletePerson(words[1]);
        else if (strWhat == "person-delete-revoked")
            DeletePerson(words[1], true);
        else if (strWhat == "person-delete-rest")
            FinishDelete(words[1]);
        else if (strWhat == "person-again")
            GiveCodeAgain(words[1]);
        else if (strWhat == "download-kill")
            KillDownloadConnection();
        else if (strWhat == "persons-delete")
            DeletePersons(words[1].split(','));
        else if (strWhat == "person-cards")
            ChangeCards(words[1], Cards(words.value(2)));
        else if (strWhat == "person-reissue")
            Reissue(words[1], words[2], words[3], words.value(4));
        else if (strWhat == "sync-card")
            SyncCard(words[1], words[2]);
        else if (strWhat == "editor-open")
            OpenEditor(words[1]);
        else if (strWhat == "editor-save")
            SaveEditor(words[1], Cards(words.value(2)));
        else if (strWhat == "fail-read")
            FailRead(words[1], Fault(words.value(2)));
        else if (strWhat == "fault")
            FailWrite(words);
        else if (strWhat == "full-download-paused" || strWhat == "download-paused")
            PauseDownload(strWhat == "download-paused" ? 1 : 0, words.value(1).toInt());
        else if (strWhat == "download-held-prepared")
            HoldPrepared(words.value(1).toInt());
        else if (strWhat == "full-download-resume" || strWhat == "download-resume")
            ResumeDownload();
        else if (strWhat == "full-download-resume-ending")
            ResumeToTheEnd();
        else if (strWhat == "full-download-resume-at-grants" || strWhat == "download-resume-at-grants")
            ResumeToTheGrants();
        else if (strWhat == "full-download-noted")
            FullDownloadHeldAtItsNote(words.value(1).toInt());
        else if (strWhat == "stage")
            Stage(words.value(1), words.value(2), words.value(3));
        else if (strWhat == "intake")
            Intake(words.mid(1));
        else
            return PassOver(words);
        return true;
    }

    // The seed's person steps put in among the steps of the other sequences.
    static QStringList Generate(quint64 nSeed, QStringList steps)
    {
        QRandomGenerator random(quint32(nSeed) * 2166136261u ^ 0x9e3779b9u);
        const QStringList persons = {"P1", "P2", "P3", "P4", "P5", "P6", "P7"};
        // Cards that are one card in different forms, and lists that hold them.
        const QStringList cards = {"11111111", "22222222", "11111111,22222222", "00A10000", "A10000",
                                   "00210000,00A10000", "000000C1", "C1", "c1", "000000A1", "c3", "N7", "n7,E5"};
        const QStringList customerCards = {"C1", "c1", "A10000", "22222222", "a1", "N7"};
        const QStringList faults = {"deadlock", "lost", "refusal", "lockwait"};
        int nFresh = 0;
        const auto person = [&] { return persons.value(random.bounded(int(persons.size()))); };
        const auto card = [&] {
            return random.bounded(3) == 0 ? QString("F%1").arg(++nFresh) : cards.value(random.bounded(int(cards.size())));
        };
        // Each draw its own statement: the order of a call's arguments is the
        // compiler's, and a seed must give the same steps with every compiler.
        const int nSteps = random.bounded(6, 12);
        for (int i = 0; i < nSteps; ++i) {
            const QString strClient = random.bounded(3) == 0 ? "B" : "A";
            const int nKind = random.bounded(100);
            QStringList inserted;
            if (nKind < 18) {
                const QString strWho = person();
                const QString strCards = random.bounded(6) == 0 ? "-" : card();
                inserted << QString("person-add %1 %2").arg(strWho, strCards);
                // Now and then a right for it at once, committed or left pending.
                if (random.bounded(2) == 0)
                    inserted << QString("grant %1 %2 8 0%3FFFFFF")
                                    .arg(inserted.first().section(' ', 1, 1))
                                    .arg(random.bounded(1, 4))
                                    .arg(random.bounded(4));
            } else if (nKind < 32) {
                inserted << QString("person-delete %1").arg(person());
            } else if (nKind < 44) {
                QStringList ticked = {person(), person()};
                ticked.removeDuplicates();
                inserted << QString("persons-delete %1").arg(ticked.join(','));
            } else if (nKind < 54) {
                const QString strWho = person();
                inserted << QString("person-cards %1 %2").arg(strWho, card());
            } else if (nKind < 62) {
                static const QStringList forms = {"same", "lower", "pad", "short"};
                const QString strFrom = person();
                const QString strTo = person();
                if (strFrom == strTo)
                    continue;
                inserted << QString("person-reissue %1 %2 F%3 %4")
                                .arg(strFrom, strTo)
                                .arg(++nFresh)
                                .arg(forms.value(random.bounded(int(forms.size()))));
            } else if (nKind < 70) {
                const QString strWho = person();
                inserted << QString("sync-card %1 %2")
                                .arg(strWho, customerCards.value(random.bounded(int(customerCards.size()))));
            } else if (nKind < 80) {
                // The editor reads now and saves a few steps later.
                const QString strWho = person();
                const int nAt = random.bounded(int(steps.size()) + 1);
                const int nSaveAt = std::min(int(steps.size()), nAt + random.bounded(1, 5));
                steps.insert(nSaveAt, strClient + " editor-save " + strWho + " " + card());
                steps.insert(nAt, strClient + " editor-open " + strWho);
                continue;
            } else if (nKind < 88) {
                static const QStringList reads = {"holders", "owners", "note"};
                const QString strRead = reads.value(random.bounded(3));
                const QString strFault = faults.value(random.bounded(4));
                // A full download's note at the end of its card passes for
                // half the faults, with no draw of its own: every seed keeps
                // the steps it had.
                const bool bAtEnd = strRead == "note" && (strFault == "lost" || strFault == "lockwait");
                inserted << QString("fail-read %1 %2").arg(bAtEnd ? "note-end" : strRead, strFault);
            } else {
                static const QStringList writes = {"person-delete %1", "persons-delete %1,P2", "person-add %1 %2",
                                                   "person-cards %1 %2", "sync-card %1 C1"};
                const int nStatement = random.bounded(1, 9);
                const QString strFault = faults.value(random.bounded(4));
                QString strWrite = writes.value(random.bounded(int(writes.size()))).arg(person());
                if (strWrite.contains("%2"))
                    strWrite = strWrite.arg(card());
                inserted << QString("fault %1 %2 %3").arg(nStatement).arg(strFault, strWrite);
            }
            int nAt = random.bounded(int(steps.size()) + 1);
            for (const QString& strStep : inserted)
                steps.insert(nAt++, strClient + " " + strStep);
        }
        // A grant of these steps goes to a controller that is still there.
        QSet<QString> deleted;
        for (QString& strStep : steps) {
            QStringList words = strStep.split(' ');
            if (words.value(1) == "delete-controller")
                deleted.insert(words.value(2));
            if (words.value(1) != "grant" || !deleted.contains(words.value(3)))
                continue;
            for (const char* pOther : {"1", "2", "3"}) {
                if (!deleted.contains(pOther))
                    words[3] = pOther;
            }
            strStep = words.join(' ');
        }
        return steps;
    }

    // The steps with one to three deletes that fail on a controller put out
    // of service or refusing, and an edit of the person's right there once
    // it is back, mostly by the other client; now and then the edit of the
    // client whose grant the delete revoked waits for that controller too.
    // Drawn apart from the person lives, so that each seed keeps them.
    static QStringList WithFailedDeletes(quint64 nSeed, QStringList steps)
    {
        QRandomGenerator random(quint32(nSeed) * 3266489917u ^ 0x2545f491u);
        const QStringList persons = {"P1", "P2", "P3", "P4"};
        const int nBlocks = random.bounded(1, 4);
        for (int i = 0; i < nBlocks; ++i) {
            const QString strPerson = persons.value(random.bounded(int(persons.size())));
            const int nController = random.bounded(1, 4);
            const bool bRefusing = random.bounded(3) != 0;
            const QString strDeleter = random.bounded(2) == 0 ? "A" : "B";
            const QString strOther = strDeleter == "A" ? "B" : "A";
            const int nEditor = random.bounded(6);
            const QString strEditor = nEditor == 0 ? strDeleter : strOther;
            // A grant on door 0 or door 1: every controller of the site has both.
            const auto grant = [&](const QString& strClient) {
                const bool bDoor0 = random.bounded(2) == 0;
                const int nGroup = random.bounded(4);
                return QString("%1 grant %2 %3 %4 %5")
                    .arg(strClient, strPerson)
                    .arg(nController)
                    .arg(bDoor0 ? 8 : 4)
                    .arg(bDoor0 ? QString("0%1FFFFFF").arg(nGroup) : QString("FF0%1FFFF").arg(nGroup));
            };
            QStringList block = {bRefusing ? QString("A drop %1").arg(nController)
                                           : QString("%1 out-of-service %2").arg(strDeleter).arg(nController)};
            if (random.bounded(3) != 0)
                block << grant(strOther) << strOther + " download";
            block << (random.bounded(2) == 0 ? QString("%1 person-delete %2").arg(strDeleter, strPerson)
                                             : QString("%1 persons-delete %2,%3")
                                                   .arg(strDeleter, strPerson,
                                                        persons.value(random.bounded(int(persons.size())))));
            block << (bRefusing ? QString("A back %1").arg(nController)
                                : QString("%1 in-service %2").arg(strDeleter).arg(nController));
            const int nEdit = random.bounded(5);
            if (nEdit == 0)
                block << QString("%1 role %2 %3 %4").arg(strEditor, strPerson).arg(7 + random.bounded(2)).arg(
                    random.bounded(1, 4));
            else
                block << grant(strEditor);
            switch (random.bounded(4)) {
            case 0:
                block << strEditor + " download" << strEditor + " commit";
                break;
            case 1:
                // Written and committed before anything else goes on.
                block << strEditor + " download" << strEditor + " quiet" << strEditor + " commit"
                      << strEditor + " quiet";
                break;
            case 2:
                block << strEditor + " download";
                break;
            default:
                break;
            }
            // The client whose removal the delete left downloads first, now and then.
            if (random.bounded(2) == 0)
                block << (strEditor == "A" ? "B download" : "A download");
            const int nAt = random.bounded(int(steps.size()) + 1);
            for (int j = 0; j < block.size(); ++j)
                steps.insert(nAt + j, block.at(j));
        }
        return steps;
    }

    // The seed's steps with the customer's change records among them (a
    // generator of its own, so that the other steps stay those of the seed):
    // rows staged and taken in, often with a card another person holds or
    // held, the intake again over what waits, and now and then an intake
    // with a statement failed.
    static QStringList InsertChangeRecords(quint64 nSeed, QStringList steps)
    {
        QRandomGenerator random(quint32(nSeed) * 2891336453u ^ 0x1ca7e5edu);
        const QStringList persons = {"P1", "P2", "P3", "P4", "P5", "P6", "P7"};
        // Cards of the site's persons and of the person lives, in the
        // customer's forms, and cards of nobody.
        const QStringList cards = {"C1", "A1", "B2", "D4", "E5", "22222222", "A10000", "C3", "N7", "F1", "F2", "F3"};
        const QStringList faults = {"deadlock", "lost", "refusal", "lockwait"};
        const auto row = [&] {
            const QString strWho = persons.value(random.bounded(int(persons.size())));
            const QString strCard = cards.value(random.bounded(int(cards.size())));
            QStringList controllers;
            for (const char* pCode : {"1", "2", "3"}) {
                if (random.bounded(2) == 0)
                    controllers << pCode;
            }
            // Now and then an address no controller of the site has.
            if (controllers.isEmpty())
                controllers << (random.bounded(2) == 0 ? "9" : "2");
            return QString("%1 %2 %3").arg(strWho, strCard, controllers.join(','));
        };
        const int nIntakes = random.bounded(2, 6);
        for (int i = 0; i < nIntakes; ++i) {
            const QString strClient = random.bounded(3) == 0 ? "B" : "A";
            const int nKind = random.bounded(100);
            QString strStep;
            if (nKind < 45) {
                strStep = "intake " + row();
            } else if (nKind < 70) {
                // Staged now, taken in by a later intake (with others).
                strStep = "stage " + row();
            } else if (nKind < 88) {
                strStep = "intake";
            } else {
                const int nStatement = random.bounded(1, 14);
                const QString strFault = faults.value(random.bounded(int(faults.size())));
                strStep = QString("fault %1 %2 intake %3").arg(nStatement).arg(strFault, row());
            }
            steps.insert(random.bounded(int(steps.size()) + 1), strClient + " " + strStep);
        }
        return steps;
    }

private:
    InterleavingClient& m_client;
    QMap<QString, STAFF> m_editing;  // person -> the person as its editor read it
    // A full download held after its read of the rights, until resumed.
    std::shared_ptr<QSemaphore> m_pResume;
    // The notes of the held download whose connections were killed.
    QStringList m_killed;
    // Persons whose delete stopped after its download ("person-delete-revoked").
    QStringList m_revokedForDelete;
    // A step runs with a statement fault armed (FailWrite).
    bool m_bFaultArmed = false;

    CDataBase* Db() const { return m_client.Db(); }
    RightsFixture& Fx() const { return m_client.Fixture(); }
    // The person holds no right any more, committed or pending: its delete
    // took them, or a new person under the code starts without. bOthersToo:
    // the revoke of a delete, which may stop before the person goes (its
    // download failed); every client's change tables hold its removals, and
    // the person keeps no right but those edited after the revoke, by
    // whichever client.
    void RightsGone(const QString& strPerson, bool bOthersToo)
    {
        m_client.Note({"rights-gone", strPerson, bOthersToo ? "*" : ""});
    }
    // Waits for this client's download, confirmations and commits; false
    // when its last commit was refused.
    bool Settle()
    {
        m_client.Quiet();
        return !m_client.LastCommitFailed();
    }

    // Nothing left from an earlier sequence: no editor open, no hold armed.
    void Reset()
    {
        m_editing.clear();
        m_killed.clear();
        m_revokedForDelete.clear();
        ResumeDownload();
        Db()->SetStatementHoldElsewhere(QString(), {});
    }

    static QString Cards(const QString& strWord) { return strWord == "-" ? QString() : strWord; }

    static CDataBase::StatementFault Fault(const QString& strName)
    {
        using F = CDataBase::StatementFault;
        return strName == "deadlock" ? F::Deadlock
               : strName == "lost"   ? F::LostConnection
               : strName == "refusal" ? F::Refusal
               : strName == "lockwait" ? F::LockWait
                                       : F::None;
    }

    bool Stored(const QString& strCode)
    {
        return !Fx().Rows("SELECT 1 FROM ACM_owner WHERE OWNER_CODE = '" + strCode + "'").isEmpty();
    }

    // A right step for a person who is not stored is made: an editor or a
    // batch opened on a list read before the person went saves it, and the
    // database refuses it (saved, it would be reported saved and never
    // written). A card step is passed over: the person's dialog reads the
    // person it edits.
    bool PassOver(const QStringList& words)
    {
        QStringList named;
        const QString strWhat = words.value(0);
        if (strWhat == "cards")
            named << words.value(1);
        else if (strWhat == "reissue")
            named << words.value(1) << words.value(2);
        for (const QString& strCode : named) {
            if (!Stored(strCode))
                return true;
        }
        return false;
    }

    // The manual person dialog's store of a new person.
    void AddPerson(const QString& strCode, const QString& strCards)
    {
        STAFF staff;
        staff.OWNER_CODE = strCode;
        staff.OWNER_Name = "Name " + strCode;
        staff.CARD_NUMBER = strCards;
        staff.START_DATE = QDate(2026, 1, 1);
        staff.END_DATE = QDate(2030, 12, 31);
        staff.ORVOSTATUS = 1;
        staff.OWNER_ACCESS_RIGHT_STATE = 2;
        if (Db()->AddStaff(staff, QString(), {}, true))
            RightsGone(strCode, false);
    }

    // The watch on a download the window runs for a delete: whether a
    // controller reported an error, as the window's progress handler sees it.
    struct DownloadWatch
    {
        std::shared_ptr<bool> pError = std::make_shared<bool>(false);
        QMetaObject::Connection connection;
        DownloadWatch()
        {
            connection = QObject::connect(DeviceOperManager::Instance(), &DeviceOperManager::DeviceProcessSignal,
                                          [pError = pError](QString, int, int, QString strError) {
                                              if (!strError.isEmpty() && strError != QLatin1String("norun"))
                                                  *pError = true;
                                          });
        }
        ~DownloadWatch() { QObject::disconnect(connection); }
    };

    // The revoke's download of the persons and its commit; false when a
    // controller did not take it or the commit was refused (the window then
    // keeps the persons, their rights marked for removal).
    bool RevokeDownload(const QStringList& codes)
    {
        DownloadWatch watch;
        m_client.Download(1, codes);
        Settle();
        m_client.Commit();
        const bool bCommitted = Settle();
        return bCommitted && !*watch.pError;
    }

    // The window's delete of one person (OnDeleteStaff): with the
    // controllers kept to itself, it reads from the database whether the
    // person holds a right; if so it marks every right for removal, runs the
    // person's download and its commit, and deletes the person only when
    // that went through. A person holding nothing is deleted at once.
    // With bRevokeOnly the delete stops once its download is committed
    // ("person-delete-revoked"): the other client's steps fall between that
    // step and the delete itself ("person-delete-rest"), as they may between
    // the window's queued steps.
    void DeletePerson(const QString& strCode, bool bRevokeOnly = false)
    {
        if (!Stored(strCode))
            return;
        Settle();
        CDataBase* pDb = Db();
        QSet<QString> holders;
        if (!pDb->PersonsHoldingRights({strCode}, &holders))
            return;
        if (holders.contains(strCode)) {
            if (!pDb->DeleteStaffRight(strCode))
                return;
            RightsGone(strCode, true);
            if (!RevokeDownload({strCode}))
                return;
        }
        if (bRevokeOnly)
            m_revokedForDelete << strCode;
        else
            FinishDelete(strCode, true);
    }

    // The rest of a delete: the person deleted, then the download of the
    // removals its transaction queued.
    void FinishDelete(const QString& strCode, bool bGoingOn = false)
    {
        if (!bGoingOn && !m_revokedForDelete.removeOne(strCode))
            return;
        if (Db()->DeleteStaff(strCode)) {
            RightsGone(strCode, false);
            RemovalDownload({strCode});
        }
    }

    // The window's delete ends with a download of the controllers the
    // deleted persons' cards are queued for.
    void RemovalDownload(const QStringList& deleted)
    {
        QList<int> controllers;
        if (deleted.isEmpty() || !Db()->CardRemovalControllers(deleted, &controllers) || controllers.isEmpty())
            return;
        m_client.RemovalDownload(deleted, controllers);
        Settle();
    }

    // The window's delete of the ticked persons (DeletePersons): every
    // right of them marked for removal in one transaction (each alone when
    // the whole is refused), one download of those persons and its commit,
    // then those persons deleted together (each alone when refused).
    void DeletePersons(const QStringList& ticked)
    {
        QStringList codes;
        for (const QString& strCode : ticked) {
            if (Stored(strCode) && !codes.contains(strCode))
                codes << strCode;
        }
        if (codes.isEmpty())
            return;
        Settle();
        CDataBase* pDb = Db();
        QStringList revoked;
        if (pDb->DeleteStaffsRights(codes)) {
            revoked = codes;
        } else {
            for (const QString& strCode : codes) {
                if (pDb->DeleteStaffRight(strCode))
                    revoked << strCode;
            }
        }
        for (const QString& strCode : revoked)
            RightsGone(strCode, true);
        if (revoked.isEmpty() || !RevokeDownload(revoked))
            return;
        QStringList deleted = revoked;
        if (!pDb->DeleteStaffs(revoked)) {
            deleted.clear();
            for (const QString& strCode : revoked) {
                if (pDb->DeleteStaff(strCode))
                    deleted << strCode;
            }
        }
        for (const QString& strCode : deleted)
            RightsGone(strCode, false);
        RemovalDownload(deleted);
    }

    // The person dialog's save of a new card list, read and stored at once.
    void ChangeCards(const QString& strCode, const QString& strCards)
    {
        STAFF staff;
        staff.OWNER_CODE = strCode;
        if (!Db()->GetStaff(&staff))
            return;
        staff.CARD_NUMBER = strCards;
        Db()->ModifyStaff(staff, true, strCode, QString());
    }

    // The first card of strFrom goes to strTo in another of its forms, once
    // strFrom holds strNew instead.
    void Reissue(const QString& strFrom, const QString& strTo, const QString& strNew, const QString& strForm)
    {
        const QString strCard =
            Fx().Rows("SELECT CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = '" + strFrom + "'").value(0).section(
                ',', 0, 0);
        if (strCard.isEmpty())
            return;
        STAFF from;
        from.OWNER_CODE = strFrom;
        if (!Db()->GetStaff(&from))
            return;
        from.CARD_NUMBER = strNew;
        if (!Db()->ModifyStaff(from, true, strFrom, QString()))
            return;
        ChangeCards(strTo, Form(strCard, strForm));
    }

    // A card written another way: in lower case, padded to 8 digits, or
    // without its leading zeros.
    static QString Form(const QString& strCard, const QString& strForm)
    {
        if (strForm == "lower")
            return strCard.toLower();
        if (strForm == "pad" && strCard.size() < 8)
            return QString(8 - strCard.size(), QChar('0')) + strCard;
        if (strForm == "short") {
            QString strShort = strCard;
            while (strShort.size() > 1 && strShort.startsWith('0'))
                strShort.remove(0, 1);
            return strShort;
        }
        return strCard;
    }

    // "Sync cards" for a person the window listed without a card, stored
    // whatever the person holds now (the window's list may be older than a
    // card given meanwhile): the store itself keeps a card the person has,
    // and takes the customer's card only while the person has none.
    void SyncCard(const QString& strCode, const QString& strCustomerCard)
    {
        STAFF staff;
        staff.OWNER_CODE = strCode;
        if (!Db()->GetStaff(&staff))
            return;
        const QString strHeld = staff.CARD_NUMBER;
        staff.CARD_NUMBER.clear();
        QString strError;
        if (!Db()->StoreCustomerCard(&staff, strCustomerCard.trimmed().toUpper(), &strError) || strHeld.isEmpty())
            return;
        const QString strNow = m_client.CardsOf(strCode);
        if (strNow != strHeld)
            m_client.Fail(QString("\"Sync cards\" replaced the card \"%1\" of %2 with \"%3\"").arg(strHeld, strCode, strNow));
    }

    // The customer's change record of a person staged as the reload stages
    // it (a later record of the person replaces the one staged): its card,
    // and the addresses of the controllers ("1,3"; "9" is no controller).
    void Stage(const QString& strUser, const QString& strCard, const QString& strControllers)
    {
        QStringList addresses;
        for (const QString& strCode : strControllers.split(',', Qt::SkipEmptyParts)) {
            const QString strAddress =
                Fx().Rows("SELECT DEVICE_IP FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = " + strCode).value(0);
            addresses << (strAddress.isEmpty() ? "10.9.9." + strCode : strAddress);
        }
        const QString strError = Fx().AdminExec(
            QString("INSERT INTO ACM_LMTQ_CHANGERECORD (PWID, USERID, CARDID, TOVANA_CARDID, USERNAME, START_TIME, "
                    "END_TIME, USER_Type, DEV_IP) SELECT COALESCE(MAX(PWID), 0) + 1, '%1', '%2', '%3', 'Customer %1', "
                    "'2026-01-01', '2030-12-31', 1, '%4' FROM ACM_LMTQ_CHANGERECORD ON DUPLICATE KEY UPDATE "
                    "PWID = VALUES(PWID), CARDID = VALUES(CARDID), TOVANA_CARDID = VALUES(TOVANA_CARDID), "
                    "DEV_IP = VALUES(DEV_IP)")
                .arg(strUser, strCard, strCard.trimmed().toUpper(), addresses.join(',')));
        if (!strError.isEmpty())
            m_client.Fail("not staged: " + strError);
    }

    // One cycle of the change-record jobs as the window chains them: the
    // row given staged, every staged row stored or set aside, the rights of
    // those stored written by a download of changes and committed, and the
    // rows stored archived once the download went through. A row set aside
    // waits for a later intake.
    void Intake(const QStringList& row)
    {
        if (row.size() >= 2)
            Stage(row.value(0), row.value(1), row.value(2));
        Settle();
        QSet<QString> existing;
        for (const QString& strStaged : Fx().Rows("SELECT C.USERID FROM ACM_LMTQ_CHANGERECORD C JOIN ACM_owner O ON "
                                                  "O.OWNER_CODE = C.USERID"))
            existing.insert(strStaged);
        int nResult = -1;
        QString strFailure;
        const QMetaObject::Connection results =
            QObject::connect(Db(), &CDataBase::SendFinshedResult, [&](int nType, int nResult2, QString strText) {
                if (nType == 2) {
                    nResult = nResult2;
                    strFailure = strText;
                }
            });
        Db()->Task_LMTQReadChangePerson();
        QObject::disconnect(results);
        // Every staged row is stored with its card, or set aside for a card
        // another person in service holds; a failure of the whole intake
        // only where a statement was failed on purpose.
        if (!strFailure.isEmpty()) {
            if (!m_bFaultArmed)
                m_client.Fail("the intake failed: " + strFailure);
            return;
        }
        QStringList stored;
        for (const QString& strRow : Fx().Rows(
                 "SELECT C.USERID, C.TOVANA_CARDID, C.DEV_IP, C.REFUSAL IS NOT NULL, O.CARD_NUMBER, "
                 "(SELECT COUNT(*) FROM ACM_OWNER_CARD K WHERE K.CARD_KEY = fCardKey(C.TOVANA_CARDID) AND "
                 "K.OWNER_CODE <> C.USERID) FROM ACM_LMTQ_CHANGERECORD C LEFT JOIN ACM_owner O ON "
                 "O.OWNER_CODE = C.USERID")) {
            const QStringList values = strRow.split('|');
            const QString strUser = values.value(0);
            if (values.value(3) == "1") {
                if (values.value(5) == "0" && !m_bFaultArmed)
                    m_client.Fail("the change record of " + strUser + " was set aside, its card free");
                continue;
            }
            if (values.value(4) != values.value(1)) {
                m_client.Fail(QString("the change record of %1 was neither stored nor set aside (card \"%2\")")
                                  .arg(strUser, values.value(4)));
                continue;
            }
            stored << strUser;
            // A new person starts with nothing; a person stored before
            // keeps its role, and its rights on the controllers not named
            // are queued for removal, which a commit of another client may
            // meet with an edit of its own.
            if (!existing.contains(strUser))
                RightsGone(strUser, false);
            QSet<QString> named;
            for (const QString& strAddress : values.value(2).split(','))
                named.insert(Fx().Rows("SELECT DEVICE_CODE FROM ACM_DEV_CONTROL WHERE DEVICE_IP = '" + strAddress.trimmed() + "'").value(0));
            for (int nCode : InterleavingClient::kControllers) {
                const QString strKey = QString("%1,%2").arg(strUser).arg(nCode);
                if (named.contains(QString::number(nCode)))
                    m_client.Note({"saved", strKey, "15:00000000"});
                else if (existing.contains(strUser))
                    m_client.Note({"unpredicted", strKey});
            }
        }
        if ((nResult == 1) != !stored.isEmpty())
            m_client.Fail(QString("the intake reported %1 with %2 rows stored").arg(nResult).arg(stored.size()));
        if (stored.isEmpty())
            return;
        DownloadWatch watch;
        m_client.Download(1);
        Settle();
        m_client.Commit();
        Settle();
        if (*watch.pError)
            return;
        const QMetaObject::Connection archived =
            QObject::connect(Db(), &CDataBase::SendFinshedResult, [&](int nType, int nResult3, QString strText) {
                if (nType == 3 && nResult3 != 1 && !m_bFaultArmed)
                    m_client.Fail("the archive failed: " + strText);
            });
        Db()->Task_LMTQFinishedChangePerson();
        QObject::disconnect(archived);
    }

    // The person dialog opened: the person as read now.
    void OpenEditor(const QString& strCode)
    {
        STAFF staff;
        staff.OWNER_CODE = strCode;
        if (Db()->GetStaff(&staff))
            m_editing.insert(strCode, staff);
    }

    // Its OK, steps later: the person as read then, with the cards typed.
    // Refused (the person gone, the card another's) or stored.
    void SaveEditor(const QString& strCode, const QString& strCards)
    {
        if (!m_editing.contains(strCode))
            return;
        STAFF staff = m_editing.take(strCode);
        staff.CARD_NUMBER = strCards;
        if (Db()->ModifyStaff(staff, true, strCode, QString())) {
            const QStringList stored =
                Fx().Rows("SELECT CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = '" + strCode + "'");
            if (stored.value(0) != strCards)
                m_client.Fail(QString("%1 saved with the cards \"%2\", stored \"%3\"")
                                .arg(strCode, strCards, stored.value(0)));
        }
    }

    // A download of changes whose read of the holders of the cards it drops
    // ("holders") or of the owners of the card records it would remove
    // ("owners") fails, or a full download whose note before its card
    // passes ("note") or at their end ("note-end") fails, on the thread that
    // runs it. (A download that removes no card reads neither.)
    void FailRead(const QString& strWhich, CDataBase::StatementFault fault)
    {
        const bool bNote = strWhich.startsWith("note");
        Settle();
        // The notes of a full download before its card passes and at their
        // end; a download's end's reads of the cards' holders and of the
        // grants (what it wrote or took is then left to the removal queue).
        const QString strPart = strWhich == "note"          ? "RIGHT_FULL_WRITES = RIGHT_FULL_WRITES + 1"
                                : bNote                     ? "RIGHT_FULL_WRITES = RIGHT_FULL_WRITES + 2"
                                : strWhich == "owners"      ? "AND RecNumber IN ("
                                : strWhich == "end-holders" ? "SELECT K.CARD_KEY, K.OWNER_CODE FROM ACM_OWNER_CARD"
                                : strWhich == "end-grants"
                                    ? "REGEXP '^[0-9]+_(device|role)_right_change$' ORDER BY TABLE_NAME"
                                    : "REPLACE(O.CARD_NUMBER";
        Db()->SetStatementHoldElsewhere(strPart, [fault] { return fault; });
        m_client.Download(bNote ? 0 : 1);
        Settle();
        Db()->SetStatementHoldElsewhere(QString(), {});
    }

    // "fault 3 deadlock person-delete P2": the step's third statement on
    // this thread fails so.
    void FailWrite(const QStringList& words)
    {
        Db()->ArmStatementFault(words.value(1).toInt(), Fault(words.value(2)));
        m_bFaultArmed = true;
        Step(words.mid(3));
        m_bFaultArmed = false;
        Db()->DisarmStatementFault();
    }

    // A download of this client (nFlag 1 of the changes, 0 a full one; of
    // one controller when nController is given) that has read the rights and
    // waits before it writes them (before its read of the removal queue), so
    // that the other client's steps fall between its read and its card pass;
    // and its resumption. Waits for at most a download's bound.
    void PauseDownload(int nFlag, int nController)
    {
        HoldDownload(nFlag, nController, "UPDATE ACM_CARD_REMOVAL SET SEND_STAMP", "its read of the removal queue");
    }

    // "download-held-prepared 2": a download of this client's changes of
    // controller 2 held once it is prepared (the holders of the cards it
    // drops or takes from the removal queue read), as it begins to note
    // itself before its card passes (its first statement there, which
    // locks nothing): the other client's steps fall between that read and
    // its removals. Resumed by "download-resume". (A download with no row
    // there ends without coming to it.)
    void HoldPrepared(int nController)
    {
        HoldDownload(1, nController, "IS_USED_LOCK(CLIENT_LOCK) IS NULL AND DEVICE_CODE =", "its note");
    }

    // The download held at its first statement on another thread whose
    // text holds strStatement (strWhere names it), until resumed.
    void HoldDownload(int nFlag, int nController, const QString& strStatement, const QString& strWhere)
    {
        Settle();
        auto pEntered = std::make_shared<QAtomicInt>(0);
        m_pResume = std::make_shared<QSemaphore>();
        Db()->SetStatementHoldElsewhere(strStatement, [pEntered, pResume = m_pResume] {
            pEntered->storeRelease(1);
            pResume->tryAcquire(1, InterleavingClient::kTimeoutMs);
            return CDataBase::StatementFault::None;
        });
        m_client.Download(nFlag, QString(), nController);
        if (!QTest::qWaitFor([&] { return pEntered->loadAcquire() != 0 || !m_client.Downloading(); },
                             InterleavingClient::kTimeoutMs))
            m_client.Fail("the download did not come to " + strWhere);
        else if (pEntered->loadAcquire() == 0)
            // Ended before it (its read of the rights refused, say, by a
            // deadlock with the other client's download, the tries spent):
            // nothing is held, and the download failed as any can.
            Db()->SetStatementHoldElsewhere(QString(), {});
    }

    void ResumeDownload()
    {
        if (!m_killed.isEmpty() && m_pResume) {
            ResumeKilled();
            return;
        }
        if (m_pResume)
            m_pResume->release();
        m_pResume.reset();
    }

    // "full-download-noted 3": a full download of controller 3 held as it
    // notes its end: by then it has told every failure of its end as a step,
    // and the controller's part of the batch has not ended (the window would
    // take the download for over, and commit, while its end still runs).
    void FullDownloadHeldAtItsNote(int nController)
    {
        Settle();
        auto pEntered = std::make_shared<QAtomicInt>(0);
        auto pResume = std::make_shared<QSemaphore>();
        Db()->SetStatementHoldElsewhere("RIGHT_FULL_WRITES = RIGHT_FULL_WRITES + 2", [pEntered, pResume] {
            pEntered->storeRelease(1);
            pResume->tryAcquire(1, InterleavingClient::kTimeoutMs);
            return CDataBase::StatementFault::None;
        });
        m_client.Download(0, QString(), nController);
        if (!QTest::qWaitFor([&] { return pEntered->loadAcquire() != 0 || !m_client.Downloading(); },
                             InterleavingClient::kTimeoutMs))
            m_client.Fail(QString("a full download of controller %1 neither noted its end nor ended").arg(nController));
        // What the download reported before its note has reached the batch.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // Ended while its note waits here: its end could only come after.
        // (A download that never came to its note, not dispatched or its
        // read refused, ends without one.)
        const bool bEndedBefore = !m_client.Downloading();
        pResume->release();
        Settle();
        Db()->SetStatementHoldElsewhere(QString(), {});
        if (bEndedBefore && pEntered->loadAcquire() != 0)
            m_client.Fail(QString("controller %1's part of a full download ended before the download's end was noted")
                              .arg(nController));
    }

    // The held full download goes on and is held again at its end, once it
    // has read the controller back and read what the database grants, before
    // it writes what differs ("full-download-resume" lets it go on).
    void ResumeToTheGrants()
    {
        auto pEntered = std::make_shared<QAtomicInt>(0);
        auto pOnce = std::make_shared<QAtomicInt>(0);
        auto pResume = std::make_shared<QSemaphore>();
        // The last read of the grants (this client's own role rows).
        Db()->SetStatementHoldElsewhere(" WHERE Oper_Type <> 4", [pEntered, pOnce, pResume] {
            if (!pOnce->testAndSetOrdered(0, 1))
                return CDataBase::StatementFault::None;
            pEntered->storeRelease(1);
            pResume->tryAcquire(1, InterleavingClient::kTimeoutMs);
            return CDataBase::StatementFault::None;
        });
        ResumeDownload();
        m_pResume = pResume;
        // A download that wrote nothing there (its controller did not
        // answer) ends without that read.
        if (!QTest::qWaitFor([&] { return pEntered->loadAcquire() != 0 || !m_client.Downloading(); },
                             InterleavingClient::kTimeoutMs))
            m_client.Fail("the full download did not come to its read of the grants");
    }

    // The code given again: the person deleted as the window deletes it,
    // then added anew with the cards it held.
    void GiveCodeAgain(const QString& strCode)
    {
        if (!Stored(strCode))
            return;
        const QString strCards = m_client.CardsOf(strCode);
        DeletePerson(strCode);
        if (!Stored(strCode))
            AddPerson(strCode, strCards);
    }

    // The server kills the connections of this client's held download (those
    // holding the locks of its notes), as in an outage: the download goes on
    // on a connection made again, which takes its locks again first.
    void KillDownloadConnection()
    {
        if (!m_pResume)
            return;
        const QString strHeld =
            "SELECT DOWNLOAD_ID, IS_USED_LOCK(CLIENT_LOCK) FROM ACM_RIGHT_DOWNLOAD WHERE CLIENT_LOCK LIKE "
            + SqlQuote::Text("orvo-rights-" + Db()->GetScheduleClient() + "%") + " AND IS_USED_LOCK(CLIENT_LOCK) IS NOT NULL";
        if (Fx().Rows(strHeld).isEmpty()) {
            // Held at its read, the download has noted nothing yet: it goes
            // on past its note and card passes to its end's read of the
            // grants, and is held there while its connection is killed.
            auto pEntered = std::make_shared<QAtomicInt>(0);
            auto pResume = std::make_shared<QSemaphore>();
            Db()->SetStatementHoldElsewhere("REGEXP '^[0-9]+_(device|role)_right_change$' ORDER BY TABLE_NAME",
                                            [pEntered, pResume] {
                                                pEntered->storeRelease(1);
                                                pResume->tryAcquire(1, InterleavingClient::kTimeoutMs);
                                                return CDataBase::StatementFault::None;
                                            });
            m_pResume->release();
            m_pResume = pResume;
            if (!QTest::qWaitFor([&] { return pEntered->loadAcquire() != 0 || !m_client.Downloading(); },
                                 InterleavingClient::kTimeoutMs)
                || pEntered->loadAcquire() == 0)
                Db()->SetStatementHoldElsewhere(QString(), {});
        }
        const QStringList rows = Fx().Rows(strHeld);
        QSet<QString> connections;
        for (const QString& strRow : rows) {
            m_killed << strRow.section('|', 0, 0);
            connections.insert(strRow.section('|', 1));
        }
        for (const QString& strId : connections) {
            if (const QString strError = Fx().AdminExec("KILL CONNECTION " + strId); !strError.isEmpty())
                m_client.Fail("the download's connection was not killed: " + strError);
            if (!QTest::qWaitFor(
                    [&] {
                        return Fx().AdminValue("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + strId)
                               == "0";
                    },
                    InterleavingClient::kTimeoutMs))
                m_client.Fail("the download's killed connection stayed");
        }
    }

    // The download whose connection was killed resumed, and each killed
    // download held again at its own end: its note, if still there, is held
    // by its lock again (else another client would take the download for one
    // whose client is gone and end it while it writes), then it goes on.
    // Held at its own end, not at the first end of any download: the
    // downloads of the other controllers run beside it and may end before
    // its connection is made again.
    void ResumeKilled()
    {
        QStringList killed = m_killed;
        m_killed.clear();
        std::sort(killed.begin(), killed.end(), [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
        auto pGo = std::make_shared<QSemaphore>();
        // (Ids count up: no download ending meanwhile has a longer id that
        // begins with a killed one's.)
        const auto arm = [&](const QString& strId, const std::shared_ptr<QAtomicInt>& pEnding) {
            Db()->SetStatementHoldElsewhere("DELETE FROM ACM_RIGHT_DOWNLOAD_CARD WHERE DOWNLOAD_ID = " + strId,
                                            [pEnding, pGo] {
                                                pEnding->storeRelease(1);
                                                pGo->tryAcquire(1, InterleavingClient::kTimeoutMs);
                                                return CDataBase::StatementFault::None;
                                            });
        };
        const auto noted = [&](const QString& strId) {
            return !Fx().Rows("SELECT 1 FROM ACM_RIGHT_DOWNLOAD WHERE DOWNLOAD_ID = " + strId).isEmpty();
        };
        for (int nAt = 0; nAt < killed.size(); ++nAt) {
            const QString& strId = killed[nAt];
            auto pEnding = std::make_shared<QAtomicInt>(0);
            arm(strId, pEnding);
            if (nAt == 0) {
                m_pResume->release();
                m_pResume.reset();
            } else if (!noted(strId)) {
                continue;  // Ended (or closed) while an earlier one was held.
            }
            if (QTest::qWaitFor([&] { return pEnding->loadAcquire() != 0 || !m_client.Downloading(); },
                                InterleavingClient::kTimeoutMs)
                && pEnding->loadAcquire() != 0) {
                const QStringList ownerless = Fx().Rows("SELECT DOWNLOAD_ID FROM ACM_RIGHT_DOWNLOAD WHERE DOWNLOAD_ID = "
                                                        + strId + " AND IS_USED_LOCK(CLIENT_LOCK) IS NULL");
                if (!ownerless.isEmpty())
                    m_client.Fail("downloads going on without their lock after their connection was made again: "
                                  + ownerless.join(' '));
            }
            Db()->SetStatementHoldElsewhere(QString(), {});
            pGo->release(1);
        }
        Db()->SetStatementHoldElsewhere(QString(), {});
        pGo->release(1000);
    }

    // The paused full download resumed and held again once its card passes
    // are over, before its end is noted: the checker ends the client there
    // (as a kill or a power loss would), so the end never comes. (A
    // download that wrote no controller, its controller out of service or
    // deleted, ends without one.)
    void ResumeToTheEnd()
    {
        auto pEnded = std::make_shared<QAtomicInt>(0);
        Db()->SetStatementHoldElsewhere("RIGHT_FULL_WRITES = RIGHT_FULL_WRITES + 2", [pEnded] {
            pEnded->storeRelease(1);
            QSemaphore never;
            never.tryAcquire(1, InterleavingClient::kTimeoutMs);
            return CDataBase::StatementFault::None;
        });
        ResumeDownload();
        if (!QTest::qWaitFor([&] { return pEnded->loadAcquire() != 0 || !m_client.Downloading(); },
                             InterleavingClient::kTimeoutMs))
            m_client.Fail("the full download did not come to its end");
    }
};

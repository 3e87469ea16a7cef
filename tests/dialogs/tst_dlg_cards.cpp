// The card dialogs on fake pages against the test server: the card-check
// settings and their history, the card-password prompt, a new card for a person
// and the check-out of a card on a played desk reader, the batch change of
// persons, and persons made from a card range, the reader and a door.

#include "CAutoAddStaff.h"
#include "CBatchModifyStaff.h"
#include "CReadCardConfig.h"
#include "CReadCardPassWord.h"
#include "CStaffCardLoss.h"
#include "CardReadOper.h"
#include "DeviceOperManager.h"
#include "FakeCardReader.h"
#include "FakeHidAccess.h"
#include "FakeMainWindow.h"
#include "FakePageHost.h"
#include "FakePrompts.h"
#include "FakeSmartCard.h"
#include "IniConfigHelp.h"
#include "Language.h"
#include "ReaderBench.h"
#include "ReaderWait.h"
#include "SharedDbFixture.h"

#include <QtTest>

namespace {

// Upper bound for waits that poll: they return as soon as the condition holds, so a long limit
// costs time only when a test is about to fail.
const int kTryMsec = 20000;
// It contains letters on purpose: tests that store it in lower case need a value that lower-casing
// really changes.
const QString kOldCard = "A1B2C3D4";
const QString kNewCard = "00FF0010";
const QString kPasswordError = "Please set the right password!";
const QString kType1Key = "3A7C1E95B0D2864F";
const QString kType2Key = "1122334455667788";

// Builds a person valid from today for one year, with name and card derived from the arguments.
// Person("P1", kOldCard) gives the name "Name P1", which later checks on page calls and boxes
// spell out literally. Fields not set here keep the defaults of STAFF.
STAFF Person(const QString& strId, const QString& strCard)
{
    STAFF staff;
    staff.OWNER_CODE = strId;
    staff.OWNER_Name = "Name " + strId;
    staff.CARD_NUMBER = strCard;
    staff.START_DATE = QDate::currentDate();
    staff.END_DATE = QDate::currentDate().addYears(1);
    return staff;
}

// Counts the entries that start with strPrefix. The prefix is escaped because callers pass texts
// such as "InsertReadCard(", whose open bracket would otherwise make an invalid pattern.
int CountOf(const QStringList& list, const QString& strPrefix)
{
    return int(list.filter(QRegularExpression("^" + QRegularExpression::escape(strPrefix))).size());
}

}  // namespace

// One database, one set of prompts and one main window serve all the tests. Qt Test calls
// initTestCase once, init before each test function and each data row, and cleanupTestCase at the
// end, so a test may rely on what init resets and has to set up the rest itself.
class TestDlgCards : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    // Set from m_db.Start and usable until m_db.Release. This is the program's own database layer,
    // while Value and AdminExec go past it, so a test can compare what the program did with what
    // the table really holds.
    CDataBase* m_pDb = nullptr;
    FakePrompts m_prompts;
    FakeMainWindow m_main;

    // Reads one value straight from the server. A query that finds no row yields an empty text,
    // which the test of a deleted person uses to tell that case from the others.
    QString Value(const QString& strSql) { return m_db->AdminValue(strSql); }

    // The card-check settings in force: type, password, slot.
    void SetCardCheck(int nType, const QString& strPassword, int nSlot = 0)
    {
        // The table is emptied first, so exactly one row exists afterwards; cardCheckSettings
        // depends on that when it tells "nothing written" (1 row) from "saved" (2 rows). The
        // helper returns void because a failing QVERIFY leaves the function with a plain return.
        QVERIFY(m_db.Clear({"ACM_SYS_CHECKCARD_INFO"}).isEmpty());
        QVERIFY(m_pDb->SetCheckCardInfo({nType, strPassword, nSlot}));
    }

    template <class Dialog>
    FakePageHost* PageOf(Dialog* pDialog)
    {
        // The cast holds because the tests construct their dialogs with a FakePageHost. A page
        // whose load has not begun is waited for and then reported as loaded; once a load has
        // begun the page is returned as it is, so calling this again for the same dialog does not
        // finish the load twice.
        auto* pPage = static_cast<FakePageHost*>(pDialog->host());
        if (pPage->loadCount() == 0 && QTest::qWaitFor([pPage] { return pPage->loadCount() > 0; }, kTryMsec))
            pPage->finishLoad(true);
        return pPage;
    }

    // A card-loss dialog on the played reader, under card-check type nType with
    // strKey as the card password (also the reader's); the person, when there
    // is one, cached and stored.
    std::unique_ptr<CStaffCardLoss> CardLoss(ReaderBench& bench, int nType, const QString& strKey,
                                             const STAFF* pPerson)
    {
        // The settings, the person and the reader's key are all in place before the dialog is
        // constructed. The dialog keeps a pointer to bench.oper, so the bench must outlive it:
        // callers declare the bench first and the dialog after it, and C++ destroys them in
        // reverse.
        SetCardCheck(nType, strKey);
        if (pPerson) {
            // The cache and the table get the same person, so the two agree at the start and a
            // later difference comes from the test itself.
            m_main.persons = {*pPerson};
            m_pDb->AddStaff(*pPerson);
        }
        // Turns the 16 hexadecimal digits into 8 raw bytes, the form the played reader works with.
        bench.reader->setReaderKey(QByteArray::fromHex(strKey.toLatin1()));
        auto pDialog = std::make_unique<CStaffCardLoss>(nullptr, &m_main, &m_prompts, new FakePageHost,
                                                        bench.oper.get());
        return pDialog;
    }

private slots:
    void initTestCase()
    {
        m_pDb = m_db.Start("dlgcards");
        ReaderWait::SetTimeScale(5);
    }
    void cleanupTestCase()
    {
        // The range tests share this single instance, so it is released once, after the last of
        // them, and not per test.
        DeviceOperManager::ReleaseInstance();
        m_db.Release();
    }

    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        // Assigning a fresh object in place empties the queued answers, the recorded boxes and the
        // onExec hook, while pointers to m_prompts held by dialogs stay valid.
        m_prompts = FakePrompts();
        m_main.calls.clear();
        m_main.persons.clear();
        m_main.refusedIds.clear();
        m_main.bRefuseAll = false;
        // The hooks are lambdas that capture local variables of a test by reference. Left in
        // place, they would be called in a later test after those variables are gone.
        m_main.onAddStaff = nullptr;
        m_main.onStaffCheck = nullptr;
        m_main.nStaffRefusals = 0;
        m_main.batchModifyRefusals.clear();
        // Persons do not carry over between tests. The card-check table, m_main.departments and
        // m_main.devices are not reset here, so a test that depends on them fills them itself.
        QVERIFY(m_db.Clear({"ACM_owner", "ACM_OWNER_EXIT"}).isEmpty());
    }

    // --- Card-check settings -----------------------------------------------------

    void cardCheckSettings_data()
    {
        // Every row starts from type 1, password strKey and slot 0, which the test stores before
        // opening the dialog. The type, slot and texts below are what the page sends on OK.
        QTest::addColumn<QStringList>("typed");  // current, new, confirmation
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("slot");
        // 1 accepts the question and 0 declines it. Rows that expect no question still queue an
        // answer, which then goes unused.
        QTest::addColumn<int>("answer");          // to a question
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("stored");      // type/password/slot after, "" when nothing was written
        QTest::addColumn<bool>("open");

        const QString strKey = "3A7C1E95B0D2864F";
        const QString strNew = "0011223344556677";
        const QString strQuestion = "Confirmed change password, all card will be invalidation!";
        // Empty password fields mean "keep the password". With type and slot equal to the stored
        // ones there is nothing to save, so the dialog closes and no row is added.
        QTest::newRow("nothing changed") << QStringList{"", "", ""} << 1 << 0 << 1 << QStringList() << "" << false;
        // The slot sent (2) differs from the stored one (0), so a row is written, but type 1 does
        // not take a slot and the new row still says 0. That is why "stored" is filled although
        // its value equals the starting settings.
        QTest::newRow("the slot of type 1 stays") << QStringList{"", "", ""} << 1 << 2 << 1 << QStringList()
                                                  << "1/" + strKey + "/0" << false;
        QTest::newRow("type 2 with the stored password") << QStringList{"", "", ""} << 2 << 0 << 1 << QStringList()
                                                         << "2/" + strKey + "/0" << false;
        // Typing the stored password as the new one does not change the key, so no question is
        // expected, unlike in the next row.
        QTest::newRow("type 2, the same password again") << QStringList{strKey, strKey, strKey} << 2 << 0 << 1
                                                          << QStringList() << "2/" + strKey + "/0" << false;
        // The confirmation has a space on both sides and still matches, so the comparison is made
        // on trimmed text. The question appears because a changed key under type 2 would make
        // issued cards unusable.
        QTest::newRow("type 2, a new password confirmed")
            << QStringList{strKey, strNew, " " + strNew + " "} << 2 << 0 << 1 << QStringList{strQuestion}
            << "2/" + strNew + "/0" << false;
        // Declining drops the whole change, the type included, yet the dialog closes.
        QTest::newRow("type 2, a new password declined") << QStringList{strKey, strNew, strNew} << 2 << 0 << 0
                                                          << QStringList{strQuestion} << "" << false;
        // Type 3 stores a new password without the question that type 2 asks. Slot 3 is the
        // highest one accepted.
        QTest::newRow("type 3 takes the slot") << QStringList{strKey, strNew, strNew} << 3 << 3 << 1
                                               << QStringList() << "3/" + strNew + "/3" << false;
        QTest::newRow("confirmation differs")
            << QStringList{strKey, strNew, "0011"} << 1 << 0 << 1
            << QStringList{"The Password was not correctly confirmed. Please ensure that the password and "
                           "confirmation match exactly."}
            << "" << true;
        // The current password is required as soon as a new one is given: an empty field counts as
        // wrong and does not mean "unchanged" here.
        QTest::newRow("wrong current password") << QStringList{"", strNew, strNew} << 1 << 0 << 1
                                                << QStringList{"Old password is error."} << "" << true;
        // The card issuer takes 16 hexadecimal digits; the reader has slots 0 to 3.
        QTest::newRow("type 2, a key that is not 16 hexadecimal digits")
            << QStringList{strKey, "0011223344G", "0011223344G"} << 2 << 0 << 1
            << QStringList{"The card password must be 16 hexadecimal digits!"} << "" << true;
        // 4 is the first value past the range. The password fields are empty, so nothing but the
        // slot can be refused.
        QTest::newRow("type 3, slot out of range") << QStringList{"", "", ""} << 3 << 4 << 1
                                                   << QStringList{"PsamCardSlot error!"} << "" << true;
    }

    void cardCheckSettings()
    {
        QFETCH(QStringList, typed);
        QFETCH(int, type);
        QFETCH(int, slot);
        QFETCH(int, answer);
        QFETCH(QStringList, boxes);
        QFETCH(QString, stored);
        QFETCH(bool, open);

        SetCardCheck(1, "3A7C1E95B0D2864F");
        CReadCardConfig dialog(nullptr, &m_prompts, new FakePageHost);
        FakePageHost* pPage = PageOf(&dialog);
        dialog.show();
        dialog.OpenReadCardConfig();
        // The page learns the settings, never the card password.
        QVERIFY(pPage->receivedText().contains("SetCardConfig(1, true, 0)"));
        QVERIFY(pPage->receivedText().filter("3A7C1E95B0D2864F").isEmpty());

        // The answer has to be queued before the page call, because the question is asked and
        // answered inside that call.
        m_prompts.answers = {answer};
        QVERIFY(pPage->playPageCall("OnBtnClickOK", {typed[0], typed[1], typed[2], type, slot}));
        QCOMPARE(m_prompts.texts(), boxes);
        QCOMPARE(dialog.isVisible(), open);
        // A save adds a row and keeps the former one as history, so the count goes from 1 to 2.
        // Comparing values alone would miss the row in which type 1 is written again with the same
        // content.
        const QString strRows = Value("SELECT COUNT(*) FROM ACM_SYS_CHECKCARD_INFO");
        QCOMPARE(strRows, stored.isEmpty() ? QString("1") : QString("2"));
        // The row with CITY_ID '0' is the one in force; superseded rows stay in the table under
        // another value.
        const QString strCurrent = Value("SELECT CONCAT(CHECKCARD_TYPE, '/', CHECKCARD_PASSWORD, '/', PSAMCARD_SLOT) "
                                         "FROM ACM_SYS_CHECKCARD_INFO WHERE CITY_ID = '0'");
        QCOMPARE(strCurrent, stored.isEmpty() ? "1/3A7C1E95B0D2864F/0" : stored);
        // The program's getters must agree with the table after a save, or the dialogs opened next
        // would work with the former settings.
        if (!stored.isEmpty())
            QCOMPARE(QString("%1/%2/%3").arg(m_pDb->GetCheckCardType()).arg(m_pDb->GetCheckCardPassword())
                         .arg(m_pDb->GetPsamCardSlot()),
                     stored);
    }

    // Settings another client stored while the dialog was open are not
    // written over with what the dialog read before (here the other client's
    // card password, under a change of the type alone): the save is refused
    // with a word and the dialog stays open as typed; opened again, it starts
    // from the other client's settings.
    void cardCheckSettingsChangedMeanwhileStay()
    {
        SetCardCheck(1, kType1Key);
        CReadCardConfig dialog(nullptr, &m_prompts, new FakePageHost);
        FakePageHost* pPage = PageOf(&dialog);
        dialog.show();
        dialog.OpenReadCardConfig();
        // Plays the other client's save in two steps. The former row is demoted before the new one
        // is inserted; the other way round, the UPDATE without a condition would demote the new
        // row too and leave none in force.
        for (const char* pSql : {"UPDATE ACM_SYS_CHECKCARD_INFO SET CITY_ID = '1'",
                                 "INSERT INTO ACM_SYS_CHECKCARD_INFO (CITY_ID, COMPANY_ID, CHECKCARD_TYPE, "
                                 "CHECKCARD_PASSWORD, PSAMCARD_SLOT, USER_UPDATETIME, USER_LOGINIP) VALUES "
                                 "('0', '0', 2, '1122334455667788', 0, NOW(), '10.0.0.2')"})
            QCOMPARE(m_db->AdminExec(pSql), QString());
        const QString strCurrent = "SELECT CONCAT(CHECKCARD_TYPE, '/', CHECKCARD_PASSWORD, '/', PSAMCARD_SLOT) "
                                   "FROM ACM_SYS_CHECKCARD_INFO WHERE CITY_ID = '0'";
        // Drops the calls from opening, so the check below proves that a refused save sends
        // nothing to the page and leaves the typed values alone.
        pPage->clearReceived();
        QVERIFY(pPage->playPageCall("OnBtnClickOK", {"", "", "", 3, 1}));
        QCOMPARE(m_prompts.texts(), QStringList{"DB OPERATOR error:The card settings were changed meanwhile; nothing "
                                                "was stored. Open them again."});
        QVERIFY(dialog.isVisible());
        QVERIFY(pPage->receivedText().isEmpty());
        // The refused call must leave the other client's row untouched, and the count below shows
        // that no third row was added.
        QCOMPARE(Value(strCurrent), "2/" + kType2Key + "/0");
        QCOMPARE(Value("SELECT COUNT(*) FROM ACM_SYS_CHECKCARD_INFO"), QString("2"));

        // Opening again reads the current row, so the same page call now succeeds. The password
        // fields are still empty, so the result keeps the other client's key and changes type and
        // slot: "3/1122334455667788/1".
        dialog.OpenReadCardConfig();
        QVERIFY(pPage->playPageCall("OnBtnClickOK", {"", "", "", 3, 1}));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(Value(strCurrent), "3/" + kType2Key + "/1");
    }

    // --- Card-password prompt ----------------------------------------------------

    void passwordPromptShowsTheNewestThousand()
    {
        QVERIFY(m_db.Clear({"ACM_SYS_CHECKCARD_INFO"}).isEmpty());
        // Makes 1500 history rows from MariaDB's sequence table. Row n has the key n in
        // hexadecimal, padded to 16 digits, and a time n minutes after midnight of 2020-01-01, so
        // key, time and order can all be calculated from the row number. Row 1500 alone is in
        // force.
        QVERIFY(m_db->AdminExec("INSERT INTO ACM_SYS_CHECKCARD_INFO (CITY_ID, COMPANY_ID, CHECKCARD_TYPE, "
                                "CHECKCARD_PASSWORD, PSAMCARD_SLOT, USER_UPDATETIME, USER_LOGINIP) "
                                "SELECT IF(seq = 1500, '0', '1'), '0', 2, LPAD(HEX(seq), 16, '0'), 0, "
                                "'2020-01-01' + INTERVAL seq MINUTE, '127.0.0.1' FROM seq_1_to_1500")
                    .isEmpty());
        CReadCardPassWord prompt(nullptr, &m_prompts, new FakePageHost);
        FakePageHost* pPage = PageOf(&prompt);
        pPage->clearReceived();
        QVERIFY(prompt.InitData());
        const QStringList calls = pPage->receivedText();
        QCOMPARE(CountOf(calls, "OnAddPasswordHistory("), 1000);
        // The list is bracketed by two OnShowHistory calls: entry 0 clears, entry 1 shows, entries
        // 2 to 1001 are the thousand rows and the last one shows again.
        QCOMPARE(calls.first(), QString("OnClearHistory()"));
        QCOMPARE(calls.at(1), QString("OnShowHistory()"));
        // Each row's time and number: the card keys stay in the program.
        QCOMPARE(calls.at(2), QString("OnAddPasswordHistory(2020-01-02 01:00:00, 0)"));
        // The thousandth row from the top is row 501: 501 minutes are 8 hours 21 minutes, and its
        // index is 999. Rows 1 to 500 are left out.
        QCOMPARE(calls.at(1001), QString("OnAddPasswordHistory(2020-01-01 08:21:00, 999)"));
        QCOMPARE(calls.last(), QString("OnShowHistory()"));
        // 1500 is 5DC in hexadecimal, so this would find the key of the newest row if it had been
        // sent along with the list.
        QVERIFY(calls.filter("00000000000005DC").isEmpty());

        // One row shown on request, and a row picked ends the prompt with its key.
        pPage->clearReceived();
        // The page names a row by its index and the program looks up the key. Index 1 is row 1499,
        // which is 5DB.
        QVERIFY(pPage->playPageCall("RevealHistoryPassword", {1}));
        QCOMPARE(pPage->receivedText(), QStringList({"ShowHistoryPassword(1, 00000000000005DB)"}));
        // Stands in for the modal loop: AskPassword hands over the dialog, the hook plays the
        // operator, and the returned result decides whether a password was given. Index 2 is row
        // 1498, which is 5DA.
        m_prompts.onExec = [&](QDialog* pDialog) {
            pDialog->show();
            pPage->playPageCall("UseHistoryPassword", {2});
            return pDialog->result();
        };
        QString strAnswer;
        QVERIFY(prompt.AskPassword(&strAnswer));
        QCOMPARE(strAnswer, QString("00000000000005DA"));
    }

    void passwordPromptAnswers()
    {
        CReadCardPassWord prompt(nullptr, &m_prompts, new FakePageHost);
        FakePageHost* pPage = PageOf(&prompt);
        // An empty password is refused and the prompt stays; then one is given.
        m_prompts.onExec = [&](QDialog* pDialog) {
            pDialog->show();
            pPage->playPageCall("SetPassword", {QString()});
            // The second password is sent only if the prompt is still open. Had the empty one been
            // accepted, the answer would stay empty and the comparison below would fail.
            if (pDialog->isVisible())
                pPage->playPageCall("SetPassword", {QString("00AA00AA00AA00AA")});
            return pDialog->result();
        };
        // A value left from before must be replaced by the answer and not merely be left alone.
        QString strAnswer = "stale";
        QVERIFY(prompt.AskPassword(&strAnswer));
        QCOMPARE(strAnswer, QString("00AA00AA00AA00AA"));
        QCOMPARE(m_prompts.texts(), QStringList{"New Password can't null."});

        // The close button and Escape give no password.
        for (const bool bEscape : {false, true}) {
            m_prompts.onExec = [&](QDialog* pDialog) {
                pDialog->show();
                if (bEscape)
                    QTest::keyClick(pDialog, Qt::Key_Escape);
                else
                    pPage->playPageCall("OnBtnClickClose");
                return pDialog->result();
            };
            // strAnswer still holds a password on the first pass, so the check for an empty text
            // proves that a cancelled prompt clears it; a caller cannot go on with an old value by
            // mistake.
            QVERIFY(!prompt.AskPassword(&strAnswer));
            QVERIFY(strAnswer.isEmpty());
        }
    }

    // --- Card loss and check-out -------------------------------------------------

    void newCardForAPersonOfType1()
    {
        const STAFF person = Person("P1", kOldCard);
        ReaderBench bench;
        auto pDialog = CardLoss(bench, 1, kType1Key, &person);
        FakePageHost* pPage = PageOf(pDialog.get());
        pDialog->OpenForPerson(&person);
        pDialog->show();
        QVERIFY(pPage->receivedText().contains("SetStaffNameAndCard(Name P1, " + kOldCard + ")"));

        // The person's own card changes nothing; another becomes the new card.
        bench.lay(kOldCard);
        // Wait until the reader has answered for the old card at least once before it is
        // exchanged. Without this the old card might never be read, and the claim that it changes
        // nothing would be untested.
        QTRY_VERIFY_WITH_TIMEOUT(bench.reader->cardAnswers() > 0, kTryMsec);
        bench.lay(kNewCard);
        QTRY_COMPARE_WITH_TIMEOUT(pDialog->NewCard(), kNewCard, kTryMsec);
        // The reader goes on reading a card that stays on it, so one insertion shows both that the
        // old card was passed over and that repeated reads of the new one are not reported again.
        QCOMPARE(CountOf(pPage->receivedText(), "InsertReadCard("), 1);

        QVERIFY(pPage->playPageCall("OnBtnClickOK", {kNewCard}));
        QVERIFY(!pDialog->isVisible());
        QVERIFY(!bench.oper->IsOpen());
        // Joining the matching calls makes the comparison fail on a second call as well as on a
        // wrong one.
        QCOMPARE(m_main.calls.filter("ModifyStaffRecord").join(";"), "ModifyStaffRecord(P1," + kNewCard + ",)");
        QVERIFY(m_main.calls.contains("StartDownloadStaff(P1)"));
        QCOMPARE(Value("SELECT CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = 'P1'"), kNewCard);
        QVERIFY(m_prompts.boxes.isEmpty());
    }

    void storedCardNumbers_data()
    {
        // Each row is sent as typed text with OK, so no card needs to be on the reader.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");  // "" when nothing changes
        QTest::addColumn<QString>("error");   // "" when the dialog closes
        // Six digits become eight by zeros in front. In the next row ten digits shrink to eight,
        // because the two dropped ones are zeros and the number stays the same.
        QTest::newRow("short number padded") << "1234AB" << "001234AB" << "";
        QTest::newRow("long number of leading zeros") << "0001234567" << "01234567" << "";
        // Never cut into another person's card.
        QTest::newRow("long number refused") << "1234567890" << ""
                                             << "A card number is at most 8 hexadecimal digits: 1234567890";
        // The number the person already has closes the dialog without a message, a store or a
        // download.
        QTest::newRow("the person's own card") << kOldCard << "" << "";
    }

    void storedCardNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, error);
        const STAFF person = Person("P1", kOldCard);
        ReaderBench bench;
        auto pDialog = CardLoss(bench, 1, kType1Key, &person);
        pDialog->OpenForPerson(&person);
        pDialog->show();
        QVERIFY(PageOf(pDialog.get())->playPageCall("OnBtnClickOK", {typed}));
        QCOMPARE(pDialog->isVisible(), !error.isEmpty());
        QCOMPARE(m_prompts.texts(), error.isEmpty() ? QStringList() : QStringList{error});
        // Checked in all rows, so a refused number is also shown to have left the old card in the
        // table.
        QCOMPARE(Value("SELECT CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = 'P1'"),
                 stored.isEmpty() ? kOldCard : stored);
        // The person goes to the controllers exactly when the stored card changed.
        QCOMPARE(m_main.calls.contains("StartDownloadStaff(P1)"), !stored.isEmpty());
    }

    void aRefusedOrFailedStoreKeepsTheOldCard()
    {
        const STAFF person = Person("P1", kOldCard);
        ReaderBench bench;
        auto pDialog = CardLoss(bench, 1, kType1Key, &person);
        FakePageHost* pPage = PageOf(pDialog.get());
        pDialog->OpenForPerson(&person);
        pDialog->show();

        // The main window refuses: nothing stored, the reader reads on.
        m_main.refusedIds = {"P1"};
        QVERIFY(pPage->playPageCall("OnBtnClickOK", {kNewCard}));
        QVERIFY(pDialog->isVisible());
        QVERIFY(bench.oper->IsOpen());
        QCOMPARE(m_prompts.texts(), QStringList({"refused:P1"}));
        QCOMPARE(Value("SELECT CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = 'P1'"), kOldCard);

        // The database fails: the cache gets the old card back.
        m_main.refusedIds.clear();
        // With the table away the store fails while the connection keeps working, so the dialog
        // takes its path for a database error.
        QVERIFY(m_db->AdminExec("RENAME TABLE ACM_owner TO ACM_owner_away").isEmpty());
        // The result is kept and checked only after the table has its name back. A failing QVERIFY
        // returns at once, and the table would then stay renamed for the tests that follow.
        const bool bOk = pPage->playPageCall("OnBtnClickOK", {kNewCard});
        QVERIFY(m_db->AdminExec("RENAME TABLE ACM_owner_away TO ACM_owner").isEmpty());
        QVERIFY(bOk);
        QVERIFY(pDialog->isVisible());
        // One box from the refusal above and one from the failed store.
        QCOMPARE(m_prompts.boxes.size(), 2);
        QVERIFY(m_prompts.boxes[1].strText.startsWith("DB OPERATOR error:"));
        // The cached person must not keep a card number that the table never received, or the
        // window would show a card the person does not have.
        QCOMPARE(m_main.persons.at(0).CARD_NUMBER, kOldCard);
        QVERIFY(!m_main.calls.contains("StartDownloadStaff(P1)"));
        pPage->playPageCall("OnBtnClickClose");
        QVERIFY(!bench.oper->IsOpen());
    }

    // The old card as an older version may have stored it (in lower case) is
    // still the card the reader reads.
    void oldCardLoggedOutFirstWithType2_data()
    {
        // The reader reports upper case, so the second row passes only if the stored and the read
        // number are compared without regard to case.
        QTest::addColumn<QString>("stored");
        QTest::newRow("as the reader reads it") << kOldCard;
        QTest::newRow("stored in lower case") << kOldCard.toLower();
    }
    void oldCardLoggedOutFirstWithType2()
    {
        QFETCH(QString, stored);
        const STAFF person = Person("P1", stored);
        ReaderBench bench;
        auto pDialog = CardLoss(bench, 2, kType2Key, &person);
        FakePageHost* pPage = PageOf(pDialog.get());
        m_prompts.answers = {1};  // yes, the old card is at hand
        pDialog->OpenForPerson(&person);
        pDialog->show();
        QCOMPARE(m_prompts.texts(), QStringList{"Confirmed logout the old card?"});

        // A wrong card, read again and again: one warning.
        bench.lay("CAFE0001");
        // The count includes the question asked at the opening, so the second box is the warning.
        QTRY_COMPARE_WITH_TIMEOUT(m_prompts.boxes.size(), 2, kTryMsec);
        QCOMPARE(m_prompts.boxes.last().strText, QString("old card is not right!"));
        // More than two further reads of the same wrong card have to pass, so that the final count
        // of one warning means it was not repeated and not that the card was read once.
        const int nAnswers = bench.reader->cardAnswers();
        QTRY_VERIFY_WITH_TIMEOUT(bench.reader->cardAnswers() > nAnswers + 2, kTryMsec);

        // The old card is logged out, then the new one taken.
        bench.lay(kOldCard);
        // The new card may be laid only after the old one is handled. Until then the dialog waits
        // for the old card and would take any other for a wrong one.
        QTRY_COMPARE_WITH_TIMEOUT(pDialog->HandledCard(), kOldCard, kTryMsec);
        QVERIFY(bench.reader->commands().contains(kCmdLogoutConfirm));
        bench.lay(kNewCard);
        QTRY_COMPARE_WITH_TIMEOUT(pDialog->NewCard(), kNewCard, kTryMsec);
        QVERIFY(pPage->playPageCall("OnBtnClickOK", {kNewCard}));
        QVERIFY(!pDialog->isVisible());
        QCOMPARE(Value("SELECT CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = 'P1'"), kNewCard);
        QCOMPARE(m_prompts.texts().count("old card is not right!"), 1);
    }

    // A person holding a list of cards: any card of the list is the old card
    // (in person mode and when checked out), the new card takes the place of
    // the card handed in alone, and a card of the list as the new card
    // changes nothing.
    void listHolderReplacesTheCardHandedIn_data()
    {
        QTest::addColumn<bool>("checkOut");
        QTest::addColumn<QString>("cards");   // the person's cards
        QTest::addColumn<QString>("newCard");
        QTest::addColumn<QString>("stored");  // the cards after OK
        // The matching card is in lower case between two others: the match ignores case, and the
        // new card takes the same position in the list.
        QTest::newRow("old card amid the list") << false << "11111111,a1b2c3d4,22222222" << kNewCard
                                                << "11111111," + kNewCard + ",22222222";
        // The space after the comma does not hinder the match and is gone in the stored list.
        QTest::newRow("old card last of the list") << false << "11111111, " + kOldCard << kNewCard
                                                   << "11111111," + kNewCard;
        QTest::newRow("checked out of the list") << true << kOldCard + ",22222222" << kNewCard
                                                 << kNewCard + ",22222222";
        // 11111111 already belongs to the person. Replacing the handed-in card by it would store
        // the same number twice, so the list stays as it was.
        QTest::newRow("a card of the list as the new card") << false << "11111111," + kOldCard << "11111111"
                                                            << "11111111," + kOldCard;
    }
    void listHolderReplacesTheCardHandedIn()
    {
        QFETCH(bool, checkOut);
        QFETCH(QString, cards);
        QFETCH(QString, newCard);
        QFETCH(QString, stored);
        const STAFF person = Person("P1", cards);
        ReaderBench bench;
        auto pDialog = CardLoss(bench, 2, kType2Key, &person);
        FakePageHost* pPage = PageOf(pDialog.get());
        m_prompts.answers = {1};  // yes, log the card out
        // Without a person the dialog runs as a check-out and finds the owner through the card
        // that is laid; the rest of the test is the same for both ways in.
        pDialog->OpenForPerson(checkOut ? nullptr : &person);
        pDialog->show();
        bench.lay(kOldCard);
        QTRY_COMPARE_WITH_TIMEOUT(pDialog->HandledCard(), kOldCard, kTryMsec);
        QVERIFY(bench.reader->commands().contains(kCmdLogoutConfirm));
        QVERIFY(!m_prompts.texts().contains("old card is not right!"));
        bench.lay(newCard);
        QTRY_COMPARE_WITH_TIMEOUT(pDialog->NewCard(), newCard, kTryMsec);
        QVERIFY(pPage->playPageCall("OnBtnClickOK", {newCard}));
        QVERIFY(!pDialog->isVisible());
        QCOMPARE(Value("SELECT CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = 'P1'"), stored);
        // A download is expected exactly when the list changed, so the last row must not cause
        // one.
        QCOMPARE(m_main.calls.contains("StartDownloadStaff(P1)"), stored != cards);
        QVERIFY(!m_prompts.texts().contains("old card is not right!"));
    }

    // The dialog opens from the person as stored now, not as the window's
    // list last read it; a person gone since is told and not opened.
    void thePersonIsReadAsStoredAtTheOpening()
    {
        const STAFF listed = Person("P1", kOldCard);
        ReaderBench bench;
        auto pDialog = CardLoss(bench, 1, kType1Key, &listed);
        FakePageHost* pPage = PageOf(pDialog.get());
        // Changes the table behind the program's back, so the cached person and the copy in
        // "listed" both still carry the former name.
        QVERIFY(m_db->AdminExec("UPDATE ACM_owner SET OWNER_Name = 'Ann B' WHERE OWNER_CODE = 'P1'").isEmpty());
        QVERIFY(pDialog->OpenForPerson(&listed));
        QVERIFY(pPage->receivedText().contains("SetStaffNameAndCard(Ann B, " + kOldCard + ")"));
        // Opening also brings the window's cached person up to date, not just the page.
        QCOMPARE(m_main.persons.at(0).OWNER_Name, QString("Ann B"));
        QVERIFY(pPage->playPageCall("OnBtnClickOK", {kNewCard}));
        // The name is checked with the card because storing the person from the stale copy would
        // write "Name P1" back over the other change.
        QCOMPARE(Value("SELECT CONCAT_WS('|', OWNER_Name, CARD_NUMBER) FROM ACM_owner WHERE OWNER_CODE = 'P1'"),
                 "Ann B|" + kNewCard);

        QVERIFY(m_db->AdminExec("DELETE FROM ACM_owner WHERE OWNER_CODE = 'P1'").isEmpty());
        // Empties the recorded boxes, so the comparison below sees only what this second opening
        // says.
        m_prompts = FakePrompts();
        QVERIFY(!pDialog->OpenForPerson(&listed));
        // The row is gone, so the name in the message comes from the copy passed in, which still
        // says "Name P1".
        QCOMPARE(m_prompts.texts(), QStringList{"Name P1(P1): " + TranslateToQString("person is not exist")});
        QVERIFY(!pDialog->isVisible());
        QVERIFY(!bench.oper->IsOpen());
    }

    // Another client gave the person a card, disabled it or deleted it after
    // the dialog read it: the new card is not stored (a card list made from
    // the person as read would drop the other client's card, and the whole
    // person stored back would enable it again), nothing goes to the
    // controllers, the operator is told once with the other-operator text,
    // the window shows the person as stored now, and the dialog stays open
    // with the reader reading on.
    void aNewCardOverAnotherClientsChangeIsRefused_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("told");
        const char* pChanged = "Another operator changed this person while it was open here.";
        // This change leaves the person's first card in place and adds one. A check that merely
        // looked for the old card would not notice it.
        QTest::newRow("a card given") << "UPDATE ACM_owner SET CARD_NUMBER = '" + kOldCard + ",0000B1B1' WHERE "
                                                                                            "OWNER_CODE = 'P1'"
                                      << pChanged;
        QTest::newRow("disabled") << "UPDATE ACM_owner SET ORVOSTATUS = 0 WHERE OWNER_CODE = 'P1'" << pChanged;
        QTest::newRow("deleted") << "DELETE FROM ACM_owner WHERE OWNER_CODE = 'P1'"
                                 << "Another operator deleted this person while it was open here.";
    }
    void aNewCardOverAnotherClientsChangeIsRefused()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, told);
        STAFF person = Person("P1", kOldCard);
        // Set explicitly, so that the row which stores 0 is a real change against what the dialog
        // read.
        person.ORVOSTATUS = 1;
        ReaderBench bench;
        auto pDialog = CardLoss(bench, 1, kType1Key, &person);
        FakePageHost* pPage = PageOf(pDialog.get());
        QVERIFY(pDialog->OpenForPerson(&person));
        pDialog->show();
        QVERIFY(m_db->AdminExec(meanwhile).isEmpty());
        const QString strStored = "SELECT CONCAT_WS('|', CARD_NUMBER, ORVOSTATUS) FROM ACM_owner WHERE OWNER_CODE = 'P1'";
        // Taken after the other client's change and before OK, as the state that must survive.
        // After a given card it reads "A1B2C3D4,0000B1B1|1"; for the deleted person it is empty.
        const QString strTheirs = Value(strStored);
        // Drops the calls logged while the dialog was opened, so the check for downloads and
        // record changes covers the refused OK alone.
        m_main.calls.clear();

        QVERIFY(pPage->playPageCall("OnBtnClickOK", {kNewCard}));
        QCOMPARE(m_prompts.texts().size(), 1);
        QVERIFY2(m_prompts.texts()[0].startsWith("Name P1(P1): " + TranslateToQString(told.toUtf8().constData())),
                 qPrintable(m_prompts.texts()[0]));
        QCOMPARE(Value(strStored), strTheirs);
        QVERIFY(pDialog->isVisible());
        QVERIFY(bench.oper->IsOpen());
        QVERIFY(m_main.calls.filter(QRegularExpression("^(StartDownload|ModifyStaffRecord)")).isEmpty());
        // A deleted person has to leave the window's list altogether; otherwise the cached card
        // and state must equal what the table holds now.
        if (strTheirs.isEmpty())
            QVERIFY(m_main.persons.empty());
        else
            QCOMPARE(m_main.persons.at(0).CARD_NUMBER + "|" + QString::number(m_main.persons.at(0).ORVOSTATUS),
                     strTheirs);
        pPage->playPageCall("OnBtnClickClose");
    }

    void checkOutOfACardNobodyOwns()
    {
        ReaderBench bench;
        // No person is stored and init has emptied the table, so the lookup of the card's owner
        // finds nobody.
        auto pDialog = CardLoss(bench, 2, kType2Key, nullptr);
        FakePageHost* pPage = PageOf(pDialog.get());
        pDialog->OpenForPerson(nullptr);
        pDialog->show();
        bench.lay(kOldCard);
        QTRY_COMPARE_WITH_TIMEOUT(pDialog->HandledCard(), kOldCard, kTryMsec);
        QCOMPARE(m_prompts.texts(), QStringList{"Confirmed logout the card(" + kOldCard + ") ?"});
        QVERIFY(bench.reader->commands().contains(kCmdLogoutConfirm));
        // The name is empty and the card number is shown, so the operator sees which card was
        // logged out even without an owner.
        QVERIFY(pPage->receivedText().contains("SetStaffNameAndCard(, " + kOldCard + ")"));
        // Nobody owns it: OK closes without storing.
        QVERIFY(pPage->playPageCall("OnBtnClickOK", {kNewCard}));
        QVERIFY(!pDialog->isVisible());
        QVERIFY(!bench.oper->IsOpen());
        // The number sent with OK has no person it could go to, so it must not reach the window's
        // records.
        QVERIFY(m_main.calls.filter("ModifyStaffRecord").isEmpty());
    }

    void logoutWithAnotherPasswordAsksForIt_data()
    {
        // The passwords the prompt hands out in turn; an empty list plays an operator who cancels.
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<bool>("open");
        QTest::newRow("the password given") << QStringList{"AABBCCDDEEFF0011"} << true;
        QTest::newRow("the prompt cancelled") << QStringList() << false;
    }

    void logoutWithAnotherPasswordAsksForIt()
    {
        QFETCH(QStringList, given);
        QFETCH(bool, open);
        const QByteArray otherKey = QByteArray::fromHex("AABBCCDDEEFF0011");
        const STAFF person = Person("P1", kOldCard);
        ReaderBench bench;
        auto pDialog = CardLoss(bench, 2, kType2Key, &person);
        // The old card turns out to carry another password once it was read.
        bool bSwapped = false;
        connect(bench.oper.get(), &CardReadOper::CardReaderOpereMessageSignals, this,
                [&](CARDREADER_OPERATOR_MESSAGE_TYPE, const QString& strCard) {
                    if (strCard == kOldCard && !bSwapped) {
                        bSwapped = true;
                        bench.reader->setCardKey(otherKey);
                    }
                });
        m_prompts.cardPasswords = given;
        m_prompts.answers = {1};
        pDialog->OpenForPerson(&person);
        pDialog->show();
        bench.lay(kOldCard);
        // Wait for the prompt first: in the row where the dialog stays open, the visibility check
        // alone would already hold before anything had happened.
        QTRY_COMPARE_WITH_TIMEOUT(m_prompts.nCardPasswordQuestions, 1, kTryMsec);
        QTRY_COMPARE_WITH_TIMEOUT(pDialog->isVisible(), open, kTryMsec);
        QCOMPARE(m_prompts.texts(), (QStringList{"Confirmed logout the old card?", kPasswordError}));
        if (open) {
            QTRY_COMPARE_WITH_TIMEOUT(pDialog->HandledCard(), kOldCard, kTryMsec);
            QCOMPARE(pDialog->CardPassword(), QString("AABBCCDDEEFF0011"));
            // The typed password must also have reached the reader and not just the dialog, or the
            // logout would have failed again with the old key.
            QCOMPARE(bench.reader->readerKey(), otherKey);
        }
        // Cancelling the prompt closes the dialog and with it the reader; with a password given,
        // the reader goes on for the new card.
        QCOMPARE(bench.oper->IsOpen(), open);
    }

    void newCardIssuedWithTheTypedPassword()
    {
        // The new card was issued with another password: the operator types
        // it, and the next OK issues the card with it.
        const QByteArray otherKey = QByteArray::fromHex("AABBCCDDEEFF0011");
        const STAFF person = Person("P1", kOldCard);
        ReaderBench bench;
        auto pDialog = CardLoss(bench, 2, kType2Key, &person);
        FakePageHost* pPage = PageOf(pDialog.get());
        // Declining the logout skips the wait for the old card, so the first card laid is taken as
        // the new one.
        m_prompts.answers = {0};  // the old card is not at hand
        m_prompts.cardPasswords = {"AABBCCDDEEFF0011"};
        pDialog->OpenForPerson(&person);
        pDialog->show();
        bench.lay(kNewCard);
        QTRY_COMPARE_WITH_TIMEOUT(pDialog->NewCard(), kNewCard, kTryMsec);
        // Changed after the card was taken, so the wrong password shows up when OK issues the card
        // and not while it is read.
        bench.reader->setCardKey(otherKey);
        QVERIFY(pPage->playPageCall("OnBtnClickOK", {kNewCard}));
        QVERIFY(pDialog->isVisible());
        // The first OK spends itself on the question: the dialog stays and the person keeps the
        // old card until the card has been issued.
        QCOMPARE(m_prompts.nCardPasswordQuestions, 1);
        QCOMPARE(Value("SELECT CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = 'P1'"), kOldCard);

        QVERIFY(pPage->playPageCall("OnBtnClickOK", {kNewCard}));
        QVERIFY(!pDialog->isVisible());
        QCOMPARE(bench.reader->readerKey(), otherKey);
        QCOMPARE(Value("SELECT CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = 'P1'"), kNewCard);
    }

    // --- Batch modification --------------------------------------------------------

    void batchModifyAppliesThePageValues_data()
    {
        // Department, start date, end date and two switches, in the order in which the page sends
        // them.
        QTest::addColumn<QVariantList>("items");
        QTest::addColumn<QString>("call");  // "" when refused
        // The page's switches are inverted on the way: 1 becomes 0, while 0 and, in the next row,
        // 7 both become 1. An empty department is passed on empty.
        QTest::newRow("1 switches off")
            << QVariantList{"", "2025-01-02", "2030-12-31", 1, 1}
            << "BatchModifyStaff(2025-01-02 00:00,2030-12-31 00:00,0,0,)";
        QTest::newRow("0 and others switch on")
            << QVariantList{"Head\\Sales", "2025-01-02", "2030-12-31", 0, 7}
            << "BatchModifyStaff(2025-01-02 00:00,2030-12-31 00:00,1,1,Head\\Sales)";
        QTest::newRow("no date") << QVariantList{"", "", "2030-12-31", 0, 0} << "";
        // Both dates are valid here and only their order is wrong, which is refused just as a
        // missing date is.
        QTest::newRow("end before start") << QVariantList{"", "2030-12-31", "2025-01-02", 0, 0} << "";
    }

    void batchModifyAppliesThePageValues()
    {
        QFETCH(QVariantList, items);
        QFETCH(QString, call);
        // The stored path has a doubled backslash and the page receives a single one, as the
        // expected AddInfoToList call shows.
        m_main.departments = {{"1", "Sales", "0", "Head\\\\Sales", ""}};
        CBatchModifyStaff dialog(nullptr, &m_main, &m_prompts, new FakePageHost);
        FakePageHost* pPage = PageOf(&dialog);
        pPage->clearReceived();
        QVERIFY(dialog.OpenBatchModify());
        dialog.show();
        const QDate today = QDate::currentDate();
        // The whole sequence is compared, so the department list is cleared before it is filled
        // and the dates come last. The end date offered is 44 years from today.
        QCOMPARE(pPage->receivedText(),
                 (QStringList{"ClearDeptInfoToList()", "AddInfoToList(1, Head\\Sales, Head\\Sales, 0, 0, 0)",
                              QString("SetBatchData(1, %1, %2, 0)")
                                  .arg(today.toString("yyyy-MM-dd"), today.addYears(44).toString("yyyy-MM-dd"))}));

        // The list is wrapped in one QVariant because the page function takes a single array;
        // unwrapped, its five values would become five arguments.
        QVERIFY(pPage->playPageCall("OnAddCBatchModifyStaff", {QVariant(items)}));
        QCOMPARE(m_main.calls.filter("BatchModifyStaff").join(";"), call);
        QCOMPARE(dialog.isVisible(), call.isEmpty());
        QCOMPARE(m_prompts.boxes.size(), call.isEmpty() ? 1 : 0);
    }

    // The persons the database refused are named in one box and the dialog
    // stays with what was typed for another try; with none refused it closes.
    void batchModifyNamesTheRefusedAndStays()
    {
        m_main.batchModifyRefusals = {"Ann(P1): refused here", "Bob(P2): refused here"};
        CBatchModifyStaff dialog(nullptr, &m_main, &m_prompts, new FakePageHost);
        FakePageHost* pPage = PageOf(&dialog);
        QVERIFY(dialog.OpenBatchModify());
        dialog.show();
        // Cleared after the opening, so an empty log after OK proves that the page was not
        // refilled and the typed values are still there.
        pPage->clearReceived();
        const QVariantList typed{"Head\\Sales", "2025-01-02", "2030-12-31", 0, 0};
        QVERIFY(pPage->playPageCall("OnAddCBatchModifyStaff", {QVariant(typed)}));
        QCOMPARE(m_prompts.texts(), QStringList{"DB OPERATOR error:Ann(P1): refused here\r\nBob(P2): refused here\r\n"});
        QVERIFY(dialog.isVisible());
        QVERIFY(pPage->receivedText().isEmpty());
        // The selection must survive a partly refused run, since the next try works on the same
        // persons.
        QVERIFY(!m_main.calls.contains("ClearOperIDs()"));

        m_main.batchModifyRefusals.clear();
        QVERIFY(pPage->playPageCall("OnAddCBatchModifyStaff", {QVariant(typed)}));
        QCOMPARE(m_main.calls.filter("BatchModifyStaff").size(), 2);
        QVERIFY(!dialog.isVisible());
        // The second try adds no box, so the count stays at the one from the first.
        QCOMPARE(m_prompts.boxes.size(), 1);
    }

    void batchModifyDepartmentsAndClosing()
    {
        CBatchModifyStaff dialog(nullptr, &m_main, &m_prompts, new FakePageHost);
        FakePageHost* pPage = PageOf(&dialog);
        dialog.OpenBatchModify();
        dialog.show();
        // Set after the dialog has filled its list, so the new department can appear on the page
        // only if the list is read again after the department manager was shown.
        m_main.departments = {{"2", "Stock", "0", "Stock", ""}};
        pPage->clearReceived();
        QVERIFY(pPage->playPageCall("OnDepartmentManger"));
        QCOMPARE(m_main.calls, QStringList{"ShowDepartmentManagerDlg()"});
        QCOMPARE(pPage->receivedText().last(), QString("AddInfoToList(1, Stock, Stock, 0, 0, 0)"));

        // Escape empties the selection as the close button does: a later
        // delete must not take persons ticked for this dialog.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(m_main.calls.count("ClearOperIDs()"), 1);
        // The dialog is shown again so that the close button can be tested from an open state; the
        // counter then goes from 1 to 2.
        dialog.show();
        QVERIFY(pPage->playPageCall("OnBtnClickClose"));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(m_main.calls.count("ClearOperIDs()"), 2);
    }

    // --- Persons from card ranges --------------------------------------------------

    void cardRange_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("affix");
        QTest::addColumn<int>("length");
        // The last two numbers depend on the position in the run: the first person has 1,1, those
        // between have 0,2 and the last has 1,3. A single person counts as the last.
        QTest::addColumn<QStringList>("added");  // id/card/refresh/mode of each AddStaffRecord
        QTest::addColumn<QString>("error");

        // The length 5 covers affix and number together: "E" and 7 filled up to four digits give
        // E0007. The lower-case affix and start card are turned into upper case.
        QTest::newRow("numbered ids") << "0000001a" << "0000001C" << 7 << "e" << 5
                                      << QStringList{"E0007,0000001A,1,1,1", "E0008,0000001B,1,0,2",
                                                     "E0009,0000001C,1,1,3"}
                                      << "";
        // A number of -1 makes the card number the id as well; affix and length then have no
        // effect.
        QTest::newRow("ids are the cards") << "0000001A" << "0000001C" << -1 << "E" << 5
                                           << QStringList{"0000001A,0000001A,1,1,1", "0000001B,0000001B,1,0,2",
                                                          "0000001C,0000001C,1,1,3"}
                                           << "";
        // Start and end are equal apart from case, which is a valid range of one. Length 0 means
        // no padding, so the id is plain 1.
        QTest::newRow("one card") << "FF" << "ff" << 1 << "" << 0 << QStringList{"1,000000FF,1,1,3"} << "";
        QTest::newRow("start not hexadecimal") << "1g" << "1" << 0 << "" << 0 << QStringList()
                                               << "A card number is at most 8 hexadecimal digits: 1g";
        QTest::newRow("end beyond 8 digits") << "1" << "100000000" << 0 << "" << 0 << QStringList()
                                             << "A card number is at most 8 hexadecimal digits: 100000000";
        // Nine and ten characters are accepted here because the surplus is leading zeros; the row
        // before has nine digits that all count.
        QTest::newRow("leading zeros beyond 8 digits") << "000000001" << "0000000002" << 1 << "" << 0
                                                       << QStringList{"1,00000001,1,1,1", "2,00000002,1,1,3"} << "";
        // The numbers are compared as hexadecimal values: 10 is 16 and F is 15.
        QTest::newRow("end below start") << "10" << "F" << 1 << "" << 0 << QStringList()
                                         << "Start card number must lager than end card number";
        // A blank counts as no number, so the input is trimmed before it is tested.
        QTest::newRow("no start") << " " << "F" << 1 << "" << 0 << QStringList()
                                  << "Start card number or end card number is not null";
        // An affix of three characters in an id of three leaves no room for a number.
        QTest::newRow("affix as long as the id") << "1" << "2" << 1 << "ABC" << 3 << QStringList()
                                                 << "user number length too short!";
        // 12345 has five digits and the id four; the number is refused and not cut.
        QTest::newRow("number longer than the id") << "1" << "2" << 12345 << "" << 4 << QStringList()
                                                   << "user number length too short!";
        // Hexadecimal 259 is 601, so the range from 1 holds one card more than a run accepts.
        QTest::newRow("601 cards") << "1" << "259" << 1 << "" << 0 << QStringList() << "once add too much!";
    }

    void cardRange()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(int, number);
        QFETCH(QString, affix);
        QFETCH(int, length);
        QFETCH(QStringList, added);
        QFETCH(QString, error);

        ReaderBench bench;
        CAutoAddStaff dialog(nullptr, &m_main, &m_prompts, new FakePageHost, bench.oper.get(),
                             DeviceOperManager::Instance());
        FakePageHost* pPage = PageOf(&dialog);
        dialog.OpenAutoAddStaff();
        dialog.show();
        // The department is chosen before the run starts, because the persons take it over as they
        // are created.
        QVERIFY(pPage->playPageCall("DeptSelected", {QString("Head\\Sales")}));
        QVERIFY(pPage->playPageCall("AddPersons", {start, end, number, affix, length}));
        // A person a turn of the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsCreating(), 20000);

        QStringList calls = m_main.calls.filter("AddStaffRecord(");
        // Strips the call name and the brackets, so the rows of the data table can list the bare
        // arguments.
        calls.replaceInStrings(QRegularExpression("^AddStaffRecord\\((.*)\\)$"), "\\1");
        QCOMPARE(calls, added);
        QCOMPARE(m_prompts.texts(), error.isEmpty() ? QStringList() : QStringList{error});
        QCOMPARE(dialog.isVisible(), !error.isEmpty());
        // Refused input must leave the table empty, and an accepted range must store as many
        // persons as it reported.
        QCOMPARE(Value("SELECT COUNT(*) FROM ACM_owner").toInt(), int(added.size()));
        if (!added.isEmpty()) {
            // One stored person is checked in full: the name is the id, the password is the
            // default card password, and the use count is 255.
            const QString strId = added.first().section(',', 0, 0);
            QCOMPARE(Value("SELECT CONCAT(OWNER_Name, '/', DEPT_FULL_NAME, '/', PASSWORD, '/', USE_NUMBER) "
                           "FROM ACM_owner WHERE OWNER_CODE = '" + strId + "'"),
                     strId + "/Head\\Sales/" + IniConfigHelp::GetDefaultCardPwd() + "/255");
            QCOMPARE(m_prompts.hintTexts, (QStringList{"Operation in progress.", "Finish"}));
        }
    }

    void sixHundredCardsAreOneRange()
    {
        // All 600 are taken as one range; the cache's refusals of all of them
        // come in one box, and nothing is stored.
        m_main.bRefuseAll = true;
        CAutoAddStaff dialog(nullptr, &m_main, &m_prompts, new FakePageHost, nullptr, DeviceOperManager::Instance());
        PageOf(&dialog);
        // Hexadecimal 258 is 600, the largest range a run accepts. The reader may be null because
        // no card is read.
        dialog.AddPersons("1", "258", 1, "", 0);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsCreating(), 20000);
        QCOMPARE(m_prompts.texts().size(), 1);
        QCOMPARE(int(m_prompts.texts().first().count("refused:")), 600);
        QVERIFY(m_main.calls.filter("AddStaffRecord(").isEmpty());
        QCOMPARE(Value("SELECT COUNT(*) FROM ACM_owner"), QString("0"));
    }

    // The persons are created a person a turn of the event loop, the page
    // answering meanwhile: a second run asked for then is refused with a
    // word, and the first one goes on whole.
    void aSecondRunMeanwhileIsRefused()
    {
        CAutoAddStaff dialog(nullptr, &m_main, &m_prompts, new FakePageHost, nullptr, DeviceOperManager::Instance());
        PageOf(&dialog);
        dialog.AddPersons("1", "4", 1, "", 0);
        // AddPersons returns while the run is still going on, so the state can be checked without
        // a wait.
        QVERIFY(dialog.IsCreating());
        dialog.AddPersons("10", "12", 1, "", 0);
        QCOMPARE(m_prompts.texts(), QStringList{"Another operation is still running. Try again when it has finished."});
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsCreating(), 20000);
        // Four persons in the cache and in the table mean that the first range was completed and
        // nothing from 10 to 12 was added.
        QCOMPARE(m_main.persons.size(), size_t(4));
        QCOMPARE(Value("SELECT COUNT(*) FROM ACM_owner"), QString("4"));
    }

    void aCancelStopsTheRunAfterThePersonAtHand()
    {
        CAutoAddStaff dialog(nullptr, &m_main, &m_prompts, new FakePageHost, nullptr, DeviceOperManager::Instance());
        FakePageHost* pPage = PageOf(&dialog);
        int nChecked = 0;
        m_main.onStaffCheck = [&] {
            // The cancel arrives while the second of five persons is being checked. That person is
            // still finished, so two are stored and the other three never begin.
            if (++nChecked == 2)
                pPage->playPageCall("ProcessCancel");
        };
        dialog.AddPersons("1", "5", 1, "", 0);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsCreating(), 20000);
        QCOMPARE(m_main.persons.size(), size_t(2));
        QCOMPARE(Value("SELECT COUNT(*) FROM ACM_owner"), QString("2"));
    }

    // The person cache changes while a range is created: read again (the
    // customer sync's reload, an import's or a drawing's end), taking in the
    // persons stored so far, or another person saved. Every person the run
    // stored stays stored, none is named a repeat, and the cache ends as the
    // database holds them.
    void aCacheChangedMeanwhileLosesNoPerson_data()
    {
        QTest::addColumn<bool>("reload");
        QTest::newRow("the persons read again") << true;
        QTest::newRow("another person saved") << false;
    }
    void aCacheChangedMeanwhileLosesNoPerson()
    {
        QFETCH(bool, reload);
        CAutoAddStaff dialog(nullptr, &m_main, &m_prompts, new FakePageHost, nullptr, DeviceOperManager::Instance());
        PageOf(&dialog);
        int nChecked = 0;
        m_main.onStaffCheck = [&] {
            // The change comes at the fourth of eight persons, so there are persons of the run
            // both before and after it.
            if (++nChecked != 4)
                return;
            if (reload) {
                m_main.ReloadStaffCache();
                return;
            }
            // The id and the card lie outside the range being created, so a refusal could not be
            // blamed on a real repeat.
            const STAFF other = Person("X1", "0000FF01");
            // Stored first and cached only on success, then the generation is raised to mark the
            // list as changed, so cache and table agree again before the run goes on.
            if (m_pDb->AddStaff(other)) {
                m_main.persons.push_back(other);
                ++m_main.nStaffGeneration;
            }
        };
        dialog.AddPersons("1", "8", 1, "", 0);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsCreating(), 20000);
        QCOMPARE(m_prompts.texts(), QStringList());
        QCOMPARE(m_main.nStaffRefusals, 0);
        // X1 is left out of the count, so both data rows expect the same eight persons.
        QCOMPARE(Value("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE <> 'X1'"), QString("8"));
        QStringList cached;
        for (const STAFF& staff : m_main.persons)
            cached << staff.OWNER_CODE;
        cached.sort();
        // Both sides are sorted, because the order in the cache depends on when the reload or the
        // other person came in; only the set of persons matters.
        QCOMPARE(cached, m_db->AdminColumn("SELECT OWNER_CODE FROM ACM_owner ORDER BY OWNER_CODE"));
    }

    void rangeRefusedByTheDatabaseCanBeCreatedAgain()
    {
        // A department path longer than any column takes: the database refuses
        // every person, none is cached, and the same range is created once the
        // department is right.
        for (const QString& strDepartment : {QString(2100, QLatin1Char('D')), QString("Head\\Sales")}) {
            CAutoAddStaff dialog(nullptr, &m_main, &m_prompts, new FakePageHost, nullptr,
                                 DeviceOperManager::Instance());
            FakePageHost* pPage = PageOf(&dialog);
            dialog.OpenAutoAddStaff();
            QVERIFY(pPage->playPageCall("DeptSelected", {strDepartment}));
            QVERIFY(pPage->playPageCall("AddPersons", {QString("1"), QString("3"), 1, QString(), 0}));
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsCreating(), 20000);
        }
        // Counted after both passes: one box naming three failures from the first, and none from
        // the second.
        QCOMPARE(m_prompts.texts().size(), 1);
        QCOMPARE(int(m_prompts.texts().first().count("DB OPERATOR error:")), 3);
        QCOMPARE(m_main.persons.size(), size_t(3));
        // The backslash is escaped once for C++ and once for SQL, so the value compared is
        // Head\Sales.
        QCOMPARE(Value("SELECT COUNT(*) FROM ACM_owner WHERE DEPT_FULL_NAME = 'Head\\\\Sales'"), QString("3"));
    }

    void cardsFromTheReaderAndADoor()
    {
        SetCardCheck(1, "3A7C1E95B0D2864F");
        DEVICE device;
        device.DEVICE_CODE = 7;
        device.DEVICE_IP = "127.0.0.9";
        // Two doors on one device, of which door 0 alone is enabled; door 1 serves later as the
        // source of swipes that must be ignored.
        for (int nDoor = 0; nDoor < 2; ++nDoor) {
            DEVICE_DOOR door;
            door.DEVICE_CODE = 7;
            door.DOOR_CODE = nDoor;
            door.DOOR_NAME = QString("Gate %1").arg(nDoor);
            door.ENABLE = nDoor == 0 ? 1 : 0;
            device.doors.push_back(door);
        }
        // Set before the dialog opens, because the doors are offered to the page during the
        // opening.
        m_main.devices = {device};
        ReaderBench bench;
        DeviceOperManager* pManager = DeviceOperManager::Instance();
        CAutoAddStaff dialog(nullptr, &m_main, &m_prompts, new FakePageHost, bench.oper.get(), pManager);
        FakePageHost* pPage = PageOf(&dialog);
        pPage->clearReceived();
        dialog.OpenAutoAddStaff();
        dialog.show();
        // Only enabled doors are offered.
        QCOMPARE(pPage->receivedText().filter("AddInfoToList(2"), QStringList{"AddInfoToList(2, Gate 0, 0|7, 0, 0, 0)"});
        QVERIFY(pPage->receivedText().contains("InitUIData(1)"));

        // The desk reader.
        QVERIFY(pPage->playPageCall("OnBtnTabChangeClick", {1, false, QString()}));
        QVERIFY(bench.oper->IsOpen());
        bench.lay(kOldCard);
        QTRY_COMPARE_WITH_TIMEOUT(dialog.CardList(), QStringList{kOldCard}, kTryMsec);
        QVERIFY(pPage->receivedText().contains("InsertCard(" + kOldCard + ", 1)"));
        QVERIFY(pPage->playPageCall("OnBtnTabChangeClick", {1, true, QString()}));
        QVERIFY(!bench.oper->IsOpen());

        // The door: swipes of the chosen door only, each card once.
        QVERIFY(pPage->playPageCall("OnBtnTabChangeClick", {2, false, QString()}));
        // Changing to the door tab empties the list, so cards read at the desk do not mix with
        // those from the door.
        QVERIFY(dialog.CardList().isEmpty());
        // The manager is shared by the tests and may already hold tasks, so the new one is found
        // relative to this count.
        const int nTasks = pManager->GetTaskCount();
        QVERIFY(pPage->playPageCall("DoorSelected", {QString("0|7")}));
        QVERIFY(pManager->FindDevice(7));
        QCOMPARE(pManager->GetTaskCount(), nTasks + 1);
        QCOMPARE(pManager->GetTask(nTasks).nTaskType, int(OPER_TASK_START_LISTEN));
        ACCESS_CARDEVENT swipe;
        swipe.DEVICE_CODE = 7;
        // This equals the DOOR_CODE of the chosen door; the copy below differs in channel and card
        // but comes from the same device.
        swipe.CHANNEL_SEQ = 0;
        swipe.CARD_NUMBER = kNewCard;
        ACCESS_CARDEVENT otherDoor = swipe;
        otherDoor.CHANNEL_SEQ = 1;
        otherDoor.CARD_NUMBER = "0BADCAFE";
        // The events are emitted in place of a controller. Three swipes must give one entry: the
        // second comes from another door and the third repeats the first.
        for (const ACCESS_CARDEVENT& ev : {swipe, otherDoor, swipe})
            emit pManager->ListenMessageSignal("127.0.0.9", ev);
        QTRY_COMPARE_WITH_TIMEOUT(dialog.CardList(), QStringList{kNewCard}, kTryMsec);
        QCOMPARE(pPage->receivedText().filter("InsertDoorCard("), QStringList{"InsertDoorCard(" + kNewCard + ", 1)"});

        QVERIFY(pPage->playPageCall("OnBtnClickOK", {2, false}));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsCreating(), 20000);
        QVERIFY(!dialog.isVisible());
        // The id is the card number itself, and a run of one person ends with the numbers of a
        // last person, 1 and 3.
        QCOMPARE(m_main.calls.filter("AddStaffRecord("), QStringList{"AddStaffRecord(" + kNewCard + "," + kNewCard
                                                                     + ",1,1,3)"});
        // Closed: further swipes reach nobody.
        emit pManager->ListenMessageSignal("127.0.0.9", otherDoor);
        // The list still holds the card of the finished run; what counts is that the swipe after
        // closing did not extend it.
        QCOMPARE(dialog.CardList(), QStringList{kNewCard});
        // The device was added to the shared manager when the door was chosen, so it is removed
        // here and does not stay for later tests.
        pManager->RemoveDevice("127.0.0.9", true, false);
    }

    void okWithoutCardsOnlyFinishes()
    {
        CAutoAddStaff dialog(nullptr, &m_main, &m_prompts, new FakePageHost, nullptr, DeviceOperManager::Instance());
        FakePageHost* pPage = PageOf(&dialog);
        dialog.show();
        QVERIFY(pPage->playPageCall("OnBtnClickOK", {0, false}));
        QVERIFY(!dialog.isVisible());
        // Both hint texts are "Finish" because there was nothing to create and no progress to
        // announce.
        QCOMPARE(m_prompts.hintTexts, (QStringList{"Finish", "Finish"}));
        QVERIFY(m_main.calls.filter("AddStaffRecord(").isEmpty());
    }
};

// Provides main with the application object that the dialogs need. The test class is declared in a
// source file, so the moc output included below is what supplies its meta-object code.
QTEST_MAIN(TestDlgCards)
#include "tst_dlg_cards.moc"

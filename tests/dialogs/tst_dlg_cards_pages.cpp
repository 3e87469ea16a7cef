// The card dialogs on their real pages in the web engine: each is filled, used
// with the keyboard or a click as the operator would, and saved as a picture
// under the build's artifacts folder. The card-password prompt is reached
// through the program's prompts, as every dialog reaches it.

#include "CAutoAddStaff.h"
#include "CBatchModifyStaff.h"
#include "CORVOMessageBox.h"
#include "CReadCardConfig.h"
#include "CReadCardPassWord.h"
#include "CStaffCardLoss.h"
#include "CSystemHint.h"
#include "CardReadOper.h"
#include "DeviceOperManager.h"
#include "FakeCardReader.h"
#include "FakeHidAccess.h"
#include "FakeMainWindow.h"
#include "FakePrompts.h"
#include "FakeSmartCard.h"
#include "PageProbe.h"
#include "Prompts.h"
#include "ReaderWait.h"
#include "SharedDbFixture.h"
#include "TestPages.h"

#include <QtTest>

namespace {

// Returns the outcome instead of asserting, because QVERIFY leaves just the function it stands in;
// the caller has to check the result.
bool Save(QWidget* pWindow, const QString& strName)
{
    // The page draws asynchronously, so a picture taken straight after a script could still show
    // the old state.
    LetThePagePaint();
    return SavePicture(pWindow, ORVO_ARTIFACT_DIR, strName);
}

// The expected text ends the wait; callers then compare the returned text with it again, so a page
// that never gets there fails with a comparison.
QString Value(QWidget* pView, const QString& strScript, const QString& strExpected)
{
    return WaitForPageValue(pView, strScript, strExpected);
}

void Run(QWidget* pView, const QString& strScript)
{
    RunInPage(pView, strScript);
}

}  // namespace

// Qt Test runs the private slots in declaration order, with init before each test. The database
// and the fake main window are shared by all tests, so rows and lists left by one are still there
// for the next.
class TestDlgCardsPages : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    CDataBase* m_pDb = nullptr;
    FakePrompts m_prompts;
    FakeMainWindow m_main;

private slots:
    void initTestCase()
    {
        m_pDb = m_db.Start("dlgcardspages");
        if (m_pDb)
            QVERIFY(PutBuiltPages(m_db->appDir));
        ReaderWait::SetTimeScale(5);
    }
    void cleanupTestCase()
    {
        // The singletons are windows and must go while the application object still lives, which
        // is no longer so at static destruction. The database is released last, after everything
        // that may use it.
        CReadCardPassWord::DestroyInstance();
        CORVOMessageBox::DestroyInstances();
        CSystemHint::DestroyInstance();
        DeviceOperManager::ReleaseInstance();
        m_db.Release();
    }
    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        // A fresh object drops the texts recorded by the previous test. In the main window just
        // the call list is emptied; persons, departments and devices stay, so a test assigns the
        // lists it depends on.
        m_prompts = FakePrompts();
        m_main.calls.clear();
    }

    void cardCheckSettings()
    {
        QVERIFY(m_pDb->SetCheckCardInfo({2, "3A7C1E95B0D2864F", 0}));
        CReadCardConfig dialog(nullptr, &m_prompts);
        QVERIFY(dialog.WaitForPage());
        dialog.OpenReadCardConfig();
        dialog.show();
        QWidget* pView = dialog.GetWebView();
        // Waiting for the stored value also proves the page has been filled, so the later fill
        // cannot overwrite what the script types.
        QCOMPARE(Value(pView, "document.getElementById('cardType').value", "2"), QString("2"));
        QCOMPARE(Value(pView, "String(document.getElementById('psamSlot').disabled)", "true"), QString("true"));
        // The current password equals the one stored at the start of the test, and the new one is
        // entered twice alike.
        Run(pView, "document.getElementById('currentPwd').value = '3A7C1E95B0D2864F';"
                   "document.getElementById('newPwd').value = '0011223344556677';"
                   "document.getElementById('confirmPwd').value = '0011223344556677';");
        QVERIFY(Save(&dialog, "card_check_settings"));
        // Enter in a field is OK: the question, then the new settings.
        Run(pView, "document.getElementById('confirmPwd').dispatchEvent("
                   "new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}))");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 20000);
        // Comparing the whole list also fails the test on any additional message, such as a
        // refusal.
        QCOMPARE(m_prompts.texts(), QStringList{"Confirmed change password, all card will be invalidation!"});
        QCOMPARE(m_pDb->GetCheckCardPassword(), QString("0011223344556677"));
    }

    void cardPasswordPromptThroughThePrompts()
    {
        QVERIFY(m_pDb->SetCheckCardInfo({2, "0011223344556677", 0}));
        bool bShot = false;
        // AskCardPassword blocks until the prompt closes, so the operator's steps are queued
        // beforehand and run inside its event loop. Capturing locals by reference works because
        // this function is still on the stack then. An early return leaves the prompt open and
        // bShot false.
        QTimer::singleShot(0, this, [&] {
            CReadCardPassWord* pPrompt = CReadCardPassWord::GetInstance();
            if (!pPrompt->WaitForPage())
                return;
            QWidget* pView = pPrompt->GetWebView();
            if (Value(pView, "String(document.querySelectorAll('#historyRows tr').length >= 2)", "true") != "true")
                return;
            // The newest first, every key masked; picking a row takes its password.
            if (Value(pView, "String(document.getElementById('historyRows').textContent.indexOf('0011223344556677'))",
                      "-1")
                != "-1")
                return;
            Run(pView, "document.querySelector('#historyRows tr').click()");
            bShot = Save(pPrompt, "card_password_prompt");
            Run(pView, "document.getElementById('ok').click()");
        });
        // Ends the blocking call if the steps above gave up; without it the test would hang
        // instead of failing.
        QTimer::singleShot(20000, this, [] { CReadCardPassWord::GetInstance()->reject(); });
        QString strPassword;
        QVERIFY(Prompts::Standard()->AskCardPassword(&strPassword));
        QCOMPARE(strPassword, QString("0011223344556677"));
        QVERIFY(bShot);
    }

    void newCardForAPerson()
    {
        QVERIFY(m_pDb->SetCheckCardInfo({1, "0011223344556677", 0}));
        STAFF person;
        person.OWNER_CODE = "P7";
        person.OWNER_Name = "Ada Lindqvist";
        person.CARD_NUMBER = "A1B2C3D4";
        person.START_DATE = QDate::currentDate();
        person.END_DATE = QDate::currentDate().addYears(1);
        m_main.persons = {person};
        QVERIFY(m_pDb->AddStaff(person));

        auto pHid = std::make_unique<FakeHidAccess>();
        FakeHidAccess::Device device;
        device.product = "Tovana-Tech-HID Card Reader";
        pHid->setDevices({device});
        // The reader takes the raw pointer before the move below, after which pHid is null. The
        // move hands over ownership but leaves the object at its address, so the pointer still
        // reaches the access object that oper now owns.
        FakeCardReader reader(pHid.get());
        CardReadOper oper(std::move(pHid), std::make_unique<FakeSmartCard>());

        // The dialog gets plain pointers to person and oper; both are declared earlier and
        // therefore outlive it.
        CStaffCardLoss dialog(nullptr, &m_main, &m_prompts, nullptr, &oper);
        QVERIFY(dialog.WaitForPage());
        dialog.OpenForPerson(&person);
        dialog.show();
        QWidget* pView = dialog.GetWebView();
        QCOMPARE(Value(pView, "document.getElementById('personName').value", "Ada Lindqvist"),
                 QString("Ada Lindqvist"));
        // The four bytes appear as eight hex digits with the leading zeros kept.
        reader.layCard(QByteArray::fromHex("00FF0010"));
        QCOMPARE(Value(pView, "document.getElementById('newCard').value", "00FF0010"), QString("00FF0010"));
        QVERIFY(Save(&dialog, "card_loss"));
        Run(pView, "document.getElementById('ok').click()");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 20000);
        QVERIFY(m_main.calls.contains("StartDownloadStaff(P7)"));
        // The row was added with A1B2C3D4, so this value proves the replacement reached the
        // database.
        QCOMPARE(m_db->AdminValue("SELECT CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = 'P7'"), QString("00FF0010"));
    }

    void batchModifyOfTheTickedPersons()
    {
        m_main.departments = {{"1", "Head", "0", "Head", ""}, {"2", "Sales", "1", "Head\\Sales", ""}};
        CBatchModifyStaff dialog(nullptr, &m_main, &m_prompts);
        QVERIFY(dialog.WaitForPage());
        dialog.OpenBatchModify();
        dialog.show();
        QWidget* pView = dialog.GetWebView();
        // Two departments give three options, as the page adds one entry of its own.
        QCOMPARE(Value(pView, "String(document.getElementById('department').options.length)", "3"), QString("3"));
        // Four backslashes here become two in the script and one in the value, giving Head\Sales.
        // The end date is left as the page filled it, which is why the expected call ends 44 years
        // from today.
        Run(pView, "document.getElementById('department').value = 'Head\\\\Sales';"
                   "document.getElementById('validFrom').value = '2026-01-01';"
                   "document.getElementById('attendance').checked = true;");
        QVERIFY(Save(&dialog, "batch_modify_persons"));
        Run(pView, "document.getElementById('ok').click()");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 20000);
        // Enabled and counting for attendance: both statuses 0.
        const QString strUntil = QDate::currentDate().addYears(44).toString("yyyy-MM-dd");
        QCOMPARE(m_main.calls.filter("BatchModifyStaff"),
                 QStringList{"BatchModifyStaff(2026-01-01 00:00," + strUntil + " 00:00,0,0,Head\\Sales)"});
    }

    void personsFromACardRange()
    {
        m_main.departments = {{"1", "Head", "0", "Head", ""}};
        DEVICE device;
        device.DEVICE_CODE = 3;
        DEVICE_DOOR door;
        door.DEVICE_CODE = 3;
        door.DOOR_NAME = "Main entrance";
        device.doors.push_back(door);
        m_main.devices = {device};
        CAutoAddStaff dialog(nullptr, &m_main, &m_prompts, nullptr, nullptr, DeviceOperManager::Instance());
        QVERIFY(dialog.WaitForPage());
        dialog.OpenAutoAddStaff();
        dialog.show();
        QWidget* pView = dialog.GetWebView();
        QCOMPARE(Value(pView, "String(document.getElementById('door').options.length)", "2"), QString("2"));
        // Door names repeat across controllers: the door's controller is beside it.
        QCOMPARE(Value(pView, "document.getElementById('door').options[1].textContent", "Main entrance (Controller 3)"),
                 QString("Main entrance (Controller 3)"));
        // Setting a value from script fires no change event, so it is dispatched by hand for the
        // department, and the checkbox is clicked rather than set.
        Run(pView, "document.getElementById('department').value = 'Head';"
                   "document.getElementById('department').dispatchEvent(new Event('change'));"
                   "document.getElementById('startCard').value = '0000001A';"
                   "document.getElementById('endCard').value = '0000001C';"
                   "document.getElementById('numbered').click();"
                   "document.getElementById('startNo').value = '7';"
                   "document.getElementById('affix').value = 'E';"
                   "document.getElementById('idLength').value = '5';");
        QVERIFY(Save(&dialog, "persons_from_cards"));
        Run(pView, "document.getElementById('ok').click()");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 20000);
        // The range is hexadecimal and includes both ends: 1A, 1B and 1C make three persons,
        // numbered 7, 8 and 9. Length 5 counts the affix, so E and 7 give E0007. The outer
        // parentheses keep the macro from splitting the list at its commas.
        QCOMPARE(m_main.calls.filter("AddStaffRecord("),
                 (QStringList{"AddStaffRecord(E0007,0000001A,1,1,1)", "AddStaffRecord(E0008,0000001B,1,0,2)",
                              "AddStaffRecord(E0009,0000001C,1,1,3)"}));
        QCOMPARE(m_db->AdminValue("SELECT DEPT_FULL_NAME FROM ACM_owner WHERE OWNER_CODE = 'E0008'"),
                 QString("Head"));
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestDlgCardsPages)
#include "tst_dlg_cards_pages.moc"

// The person dialog against the test server, on a fake page with a fake main
// window: what each opening sends, the checks and the two roads of a save, the
// desk reader (a played HID reader), fingerprints on the played USB device and
// on a controller's reader, the sample images; and the real page once, filled,
// with a picture.

#include "CDataBase.h"
#include "CManualAddStaff.h"
#include "CardReadOper.h"
#include "DeviceOperManager.h"
#include "FakeCardReader.h"
#include "FakeFingerprintControl.h"
#include "FakeHidAccess.h"
#include "FakeMainWindow.h"
#include "FakePageHost.h"
#include "FakePrompts.h"
#include "FakeSmartCard.h"
#include "FakeSoundPlayer.h"
#include "FingerprintReader.h"
#include "Language.h"
#include "PageProbe.h"
#include "ReaderWait.h"
#include "SharedDbFixture.h"
#include "TestPages.h"

#include <QImage>
#include <QtTest>

namespace {

const QString kFakeLibrary = QStringLiteral(ORVO_FAKE_FINGERPRINT_LIB);
const int kTryMsec = 20000;
const QByteArray kCard = QByteArray::fromHex("A1B2C3D4");
// The same key is used in two forms: as this text in the check-card settings and as eight bytes in
// the played reader. While the two agree, starting the reader asks nothing; readingCards() makes
// them differ on purpose.
const char* const kReaderKey = "1122334455667788";

FakeHidAccess::Device ReaderDevice()
{
    FakeHidAccess::Device device;
    device.product = "Tovana-Tech-HID Card Reader";
    return device;
}

// A controller with a fingerprint in-reader on door 1.
DEVICE FingerController()
{
    DEVICE device;
    device.DEVICE_CODE = 7;
    device.DEVICE_Type = 2;
    // Nobody answers there: the capture task fails at its login.
    device.DEVICE_IP = "127.0.0.1";
    device.DEVICE_PORT = 1;
    // Two doors that differ in the type of their in-reader. Index 1 is named "Door 2", since names
    // count from 1 and codes from 0, so the one reader offered to the page reads "Door 2/In" with
    // a value starting "7/1".
    for (int n = 0; n < 2; ++n) {
        DEVICE_DOOR door;
        door.DEVICE_CODE = 7;
        door.DOOR_CODE = n;
        door.DOOR_NAME = QString("Door %1").arg(n + 1);
        door.IN_READER_NAME = "In";
        door.OUT_READER_NAME = "Out";
        door.IN_READER_TYPE = n == 1 ? 1 : 0;
        device.doors.push_back(door);
    }
    return device;
}

// Builds the form as the page hands it to OnAddStaff(): 37 values known only by position. The
// tests overwrite single places: 0 is the id, 1 the name, 3 the telephone, 19 the valid-until
// date, 24 the card, 26 the card password, 28 the access status, 29 the attendance status, 34 and
// 35 the names of the first two fingerprints.
QVariantList PersonList(const QString& strId, const QString& strName)
{
    QVariantList list;
    // Places not set below stay empty texts, so a plain list means no card, no telephone and no
    // fingerprint names.
    for (int i = 0; i < 37; ++i)
        list << QString();
    list[0] = strId;
    list[1] = strName;
    list[10] = "1990-05-06";
    list[16] = "2020-01-01";
    list[17] = "2060-01-01";
    list[18] = "2024-01-01";
    list[19] = "2030-12-31";
    // One backslash in the text itself, the form in which the department is stored and shown.
    list[22] = "Head\\Sales";
    list[23] = "Head\\Sales";
    list[25] = 0;
    list[26] = "123456";
    list[28] = 0;
    list[29] = 0;
    list[31] = 0;
    list[33] = 255;
    return list;
}

// Three samples, the finger lifted after each of the first two.
const QByteArray kThreeSamples("\0\1\0\1\0", 5);

// The length is passed along because the sequences contain zero bytes; kThreeSamples begins with
// one and would look empty if read as a C string.
void ScriptSamples(const QByteArray& statuses)
{
    fake_fp_script_samples(reinterpret_cast<const unsigned char*>(statuses.constData()), int(statuses.size()));
}

}  // namespace

// Each test gets emptied person tables, fresh fakes and a new dialog from init(). A test calls the
// dialog as the page would and then compares what reached the database, the fake window (persons,
// calls, alerts), the prompts and the page. The dialog works on m_main and m_prompts by address,
// so these two are reset by assignment and never replaced by other objects.
class TestPersonDialog : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    FakePrompts m_prompts;
    FakeMainWindow m_main;
    // Handed to the dialog when it is made and not deleted here; it must not be used once m_dialog
    // has been reset.
    FakePageHost* m_pPage = nullptr;
    std::unique_ptr<CManualAddStaff> m_dialog;
    // Only a view: the object belongs to m_cardOper, and m_reader plays its part through the same
    // pointer.
    FakeHidAccess* m_pHid = nullptr;
    std::unique_ptr<FakeCardReader> m_reader;
    std::unique_ptr<CardReadOper> m_cardOper;
    FakeSoundPlayer* m_pSound = nullptr;

    CDataBase* Db() { return CDataBase::GetInstance(); }

    // Whether an error of the desk reader reaches the dialog (as a box).
    bool ReaderReachesDialog()
    {
        // Boxes are counted right before and after the signal, which works because the dialog's
        // slot runs during the emit. When it does arrive, the probe leaves a box of its own in
        // m_prompts, so compare the prompts before calling this.
        const int nBoxes = int(m_prompts.boxes.size());
        emit m_cardOper->CardReaderOpereMessageSignals(CARDREADER_MSG_ERROR, "probe");
        return m_prompts.boxes.size() > nBoxes;
    }

    QStringList PageCalls(const QString& strName) const
    {
        // Anchored at the start and closed by the bracket, so a name matches whole calls only.
        return m_pPage->receivedText().filter(QRegularExpression("^" + strName + "\\("));
    }
    QVariantMap SentPerson() const
    {
        // Finds the first SetData since the page was made. After a second opening in the same test
        // it would still give the person of the first; without any it gives an empty map, whose
        // values all read as empty or 0.
        for (const PageHost::Message& message : m_pPage->received())
            if (message.strName == "SetData")
                return message.args.value(0).toMap();
        return {};
    }
    QString Stored(const QString& strId, const QString& strColumn)
    {
        // The column goes into the query as written, so an expression such as CONCAT_WS(...) can
        // check several columns at once. A person who is not stored gives an empty text.
        return m_db->AdminValue(QString("SELECT %1 FROM ACM_owner WHERE OWNER_CODE = '%2'").arg(strColumn, strId));
    }
    void SetCheckType(int nType)
    {
        CHECKCARD_INFO info;
        // Read first, so that only the type and the password change and the other settings stay as
        // stored. The tests that need another type call this before they open the dialog.
        Db()->GetCheckCardInfo(&info);
        info.CHECKCARD_TYPE = nType;
        info.CHECKCARD_PASSWORD = kReaderKey;
        QVERIFY(Db()->SetCheckCardInfo(info));
    }
    // A stored and cached person, optionally holding a door right.
    STAFF Keep(const QString& strId, const QString& strCard, bool bRights)
    {
        // Starts from the dialog's own defaults, so a kept person differs from a new one only in
        // the fields set here. The person goes both into the database and into the window's list,
        // since the dialog works with both.
        STAFF staff = CManualAddStaff::DefaultStaff();
        staff.OWNER_CODE = strId;
        staff.OWNER_Name = "Name " + strId;
        staff.CARD_NUMBER = strCard;
        staff.OWNER_ACCESS_RIGHT_STATE = 2;
        if (!Db()->AddStaff(staff))
            qWarning() << Db()->GetLastError();
        // The rights are written to the row that AddStaff() has just made, so this has to come
        // after it. The returned person and the cached one carry the same text as the row.
        if (bRights) {
            staff.DOOR_RIGHT_DOOR = "7:8";
            m_db->AdminExec("UPDATE ACM_OWNER_EXIT SET DOOR_RIGHT_DOOR = '7:8' WHERE OWNER_CODE = '" + strId + "'");
        }
        m_main.persons.push_back(staff);
        return staff;
    }
    // A kept person changed as another dialog stores it: the dialog opens
    // from the person as stored.
    void Store(const STAFF& staff)
    {
        if (!Db()->ModifyStaff(staff, false, QString(), QString()))
            qWarning() << Db()->GetLastError();
        // Brings the window's copy in line with the row. A person who is not in the list is stored
        // but not added here.
        for (STAFF& cached : m_main.persons)
            if (cached.OWNER_CODE == staff.OWNER_CODE)
                cached = staff;
    }

private slots:
    void initTestCase()
    {
        ReaderWait::SetTimeScale(2);
        if (!m_db.Start("persondlg"))
            return;
        QVERIFY(PutBuiltPages(m_db->appDir));
    }
    void cleanupTestCase()
    {
        // The dialog goes first because it uses m_cardOper through a plain pointer. The database
        // goes last, after all that may still use it.
        m_dialog.reset();
        m_cardOper.reset();
        DeviceOperManager::ReleaseInstance();
        m_db.Release();
    }

    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        // The tests count rows and reuse ids such as P1 and N1, so nothing may be left over from
        // the test before. An empty answer means that clearing worked.
        QCOMPARE(m_db.Clear({"ACM_owner", "ACM_OWNER_EXIT", "ACM_OWNER_PIC", "ACM_ACCESS_DEVICE_RIGHT"}), QString());
        SetCheckType(1);
        m_prompts = FakePrompts();
        // The new state is assigned into the same object, so pointers to it stay good.
        m_main = FakeMainWindow();
        // The window holds the path of the second department with two backslashes, while the page
        // must get it with one; newPersonGetsDefaultsDepartmentsAndReaders() checks that change.
        m_main.departments = {{"1", "Head", "", "Head", ""}, {"2", "Sales", "1", "Head\\\\Sales", ""}};
        m_main.devices = {FingerController()};
        // Written again for each test, so a choice made in one test cannot decide where the next
        // one takes its fingerprints.
        m_db->SetConfigValue("Config.ini", "SystemSet/CollectFingerPrintType", "1");
        m_db->SetConfigValue("Config.ini", "SystemSet/FingerPrintReader", "none");

        auto pHid = std::make_unique<FakeHidAccess>();
        // The plain pointer is kept before the object is moved into CardReadOper further down, as
        // the played reader needs it too.
        m_pHid = pHid.get();
        m_pHid->setDevices({ReaderDevice()});
        m_reader = std::make_unique<FakeCardReader>(m_pHid);
        // Equal to the key in the settings, so a test that does not change it gets no question
        // about the reader's key.
        m_reader->setReaderKey(QByteArray::fromHex(kReaderKey));
        m_cardOper = std::make_unique<CardReadOper>(std::move(pHid), std::make_unique<FakeSmartCard>());

        // The fake library keeps its state for the whole process. Without this reset a device or
        // samples set by one test would still be there in the next, and noUsbDeviceEndsAtOnce()
        // would find a device.
        fake_fp_reset();
        auto pSound = std::make_unique<FakeSoundPlayer>();
        m_pSound = pSound.get();
        m_pPage = new FakePageHost;
        m_dialog = std::make_unique<CManualAddStaff>(nullptr, &m_main, &m_prompts, m_pPage);
        // Two separate sound players: the fingerprint reader has one of its own, and m_pSound sees
        // only what the dialog itself plays.
        m_dialog->UseDevices(m_cardOper.get(),
                             std::make_unique<FingerprintReader>(kFakeLibrary, std::make_unique<FakeSoundPlayer>()),
                             std::move(pSound));
        QCoreApplication::processEvents();
        // The page comes up here once, so the tests start on a loaded page and what an opening
        // sends can be read at once.
        m_pPage->finishLoad(true);
    }
    void cleanup()
    {
        // The same order as at the end of the run: the dialog before the card reader it points to.
        m_dialog.reset();
        m_cardOper.reset();
        m_reader.reset();
    }

    // --- Opening -------------------------------------------------------------------

    void newPersonGetsDefaultsDepartmentsAndReaders()
    {
        m_dialog->OpenAddStaff();
        const QVariantMap person = SentPerson();
        QCOMPARE(person.value("strCardPassword").toString(), QString("580247"));
        QCOMPARE(person.value("iUserCount").toInt(), 255);
        // 1 marks a new person; an opening for a stored one sends 2, as
        // existingPersonFingerprintsAndCard() expects.
        QCOMPARE(person.value("m_bModify").toInt(), 1);
        QCOMPARE(person.value("iEducation").toInt(), 1);
        QCOMPARE(person.value("dtStartDate").toString(), QDate::currentDate().addDays(-1).toString("yyyy-MM-dd"));
        QCOMPARE(person.value("iFirstEnter").toString(), QString("0"));
        QCOMPARE(person.value("SystemCheckType").toInt(), 1);
        // Departments with single separators; no choice is sent by an opening.
        QStringList rows;
        // The name shown is the second item of the list that each message carries as its first
        // argument.
        for (const PageHost::Message& message : m_pPage->received())
            if (message.strName == "AddInfoToList")
                rows << message.args.value(0).toList().value(1).toString();
        QCOMPARE(rows, QStringList({"Head", "Head\\Sales"}));
        QVERIFY(PageCalls("SetSelectDept").isEmpty());
        // Only the door whose in-reader reads fingerprints is offered.
        QCOMPARE(PageCalls("InsertFingerPrintReader"), QStringList({"InsertFingerPrintReader(Door 2/In, 7/1/2)"}));
        QCOMPARE(PageCalls("SetFingerPrintCollectType"), QStringList({"SetFingerPrintCollectType(1, none)"}));
        // The card of a new person is still open, so the desk reader is connected and its messages
        // reach the dialog.
        QVERIFY(!m_dialog->IsCardFixed());
        QVERIFY(ReaderReachesDialog());
    }

    void existingPersonFingerprintsAndCard_data()
    {
        QTest::addColumn<QStringList>("templates");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("nextSlot");
        // The next slot follows from the number of templates, not from the gap: with slots 1 and 3
        // filled the count is 2 and the next slot 3. In the row below the count is 3 and the next
        // slot starts again at 1.
        QTest::newRow("slots 1 and 3") << QStringList{"AA", "", "CC"} << "" << QStringList{"Fingerprint1", "", "Fingerprint3"}
                                       << 2 << 3;
        QTest::newRow("all three wrap to 1") << QStringList{"AA", "BB", "CC"} << "0000ABCD"
                                             << QStringList{"Fingerprint1", "Fingerprint2", "Fingerprint3"} << 3 << 1;
    }
    void existingPersonFingerprintsAndCard()
    {
        QFETCH(QStringList, templates);
        QFETCH(QString, card);
        QFETCH(QStringList, names);
        QFETCH(int, count);
        QFETCH(int, nextSlot);
        // Kept first and stored again with the templates, because the dialog reads the person from
        // the database and not from the object passed in.
        STAFF staff = Keep("P1", card, false);
        staff.FingerPrint1Data = templates[0];
        staff.FingerPrint2Data = templates[1];
        staff.FingerPrint3Data = templates[2];
        Store(staff);
        m_dialog->OpenModifyStaff(staff);
        const QVariantMap person = SentPerson();
        QCOMPARE(person.value("m_bModify").toInt(), 2);
        QCOMPARE(person.value("fingerCount").toInt(), count);
        // The page gets names for the filled slots and an empty text for the others, never the
        // template data itself.
        QCOMPARE((QStringList{person.value("FingerPrint1").toString(), person.value("FingerPrint2").toString(),
                              person.value("FingerPrint3").toString()}),
                 names);
        QCOMPARE(m_dialog->NextFingerSlot(), nextSlot);
        // A person with a card keeps it: the reader stays out of this opening.
        QCOMPARE(m_dialog->IsCardFixed(), !card.isEmpty());
        QCOMPARE(ReaderReachesDialog(), card.isEmpty());
    }

    void departmentDialogChoiceIsSelected()
    {
        m_dialog->OpenAddStaff();
        // Stands in for the department dialog: the fake window runs this, and the choice comes
        // back through the reference.
        m_main.onDepartmentDlg = [](QString& strDepartment) { strDepartment = "Head\\Sales"; };
        m_dialog->OnDepartmentManger();
        QCOMPARE(PageCalls("SetSelectDept"), QStringList({"SetSelectDept(Head\\Sales)"}));
    }

    void photoChoice()
    {
        m_dialog->OpenAddStaff();
        // One answer for two calls: it is used up by the first, and the second finds none left,
        // which counts as a cancelled chooser.
        m_prompts.openFileAnswers = {"/tmp/face.png"};
        m_dialog->SelectPersonPic();
        QCOMPARE(m_prompts.openFileFilters, QStringList({"image (*.jpg *.png  *.bmp)"}));
        QCOMPARE(PageCalls("ChangePic"), QStringList({"ChangePic(/tmp/face.png)"}));
        // A cancelled chooser keeps the photo chosen before.
        m_dialog->SelectPersonPic();
        QCOMPARE(m_dialog->PhotoPath(), QString("/tmp/face.png"));
        // Cancelling sends nothing to the page either, so the count stays at the one call made
        // before.
        QCOMPARE(PageCalls("ChangePic").size(), 1);
    }

    void editingAPersonWithAPhoto()
    {
        // The photo shown comes from the photo folder with a suffix that makes
        // the page load it again; saving must not take that for a new photo.
        const QString strFile = m_db->appDir.file("face.png");
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(strFile));
        // The person holds a door right; without one the changed card would not be sent to the
        // controllers and the download checked below would be missing.
        STAFF staff = Keep("P1", "00000011", true);
        QVERIFY(Db()->SaveStaffPicture("P1", strFile, QString()));
        m_dialog->OpenModifyStaff(staff);
        QVERIFY(m_dialog->PhotoPath().contains("?"));
        QVariantList list = PersonList("P1", staff.OWNER_Name);
        // The card is the one intended change, so the save has something to store and to download
        // while the photo stays as it was.
        list[24] = "00000022";
        m_dialog->OnAddStaff(list);
        QCOMPARE(m_prompts.texts(), QStringList());
        QCOMPARE(Stored("P1", "CARD_NUMBER"), QString("00000022"));
        // The changed card goes to the controllers.
        QCOMPARE(m_main.calls.filter("StartDownloadStaff"), QStringList({"StartDownloadStaff(P1)"}));
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_OWNER_PIC WHERE OWNER_CODE = 'P1'"), QString("1"));
    }

    void databaseRefusesThenRetrySucceeds()
    {
        // A name longer than its column: the database refuses, nothing is
        // cached, and the corrected form is saved.
        const QString strTooLong(101, QLatin1Char('n'));
        m_dialog->OpenAddStaff();
        // The form's own checks let the long name pass, so the refusal comes from the database and
        // is shown with its error prefix.
        m_dialog->OnAddStaff(PersonList("N1", strTooLong));
        QCOMPARE(m_prompts.texts().size(), 1);
        QVERIFY(m_prompts.texts().first().startsWith("DB OPERATOR error:"));
        QVERIFY(m_main.persons.empty());
        QVERIFY(m_dialog->HasOpenPerson());
        // Sent to the same opening: the dialog still has its person after the refusal, so the
        // operator need not start again.
        m_dialog->OnAddStaff(PersonList("N1", "Ann"));
        // Still the one message of the first try; the good save says nothing.
        QCOMPARE(m_prompts.texts().size(), 1);
        QCOMPARE(Stored("N1", "OWNER_Name"), QString("Ann"));
        QCOMPARE(m_main.persons.size(), size_t(1));

        // A changed person the database refuses stays as it was in the cache.
        const STAFF staff = Keep("P1", "00000011", false);
        // P1 was kept after N1 was saved, so it is the last in the window's list, which is why
        // back() is read below.
        m_dialog->OpenModifyStaff(staff);
        m_dialog->OnAddStaff(PersonList("P1", strTooLong));
        QCOMPARE(m_prompts.texts().size(), 2);
        QCOMPARE(m_main.persons.back().OWNER_Name, QString("Name P1"));
        // The window is not asked to change its record when the database has refused.
        QVERIFY(m_main.calls.filter("ModifyStaffRecord").isEmpty());
        m_dialog->OnAddStaff(PersonList("P1", "Paul"));
        QCOMPARE(m_prompts.texts().size(), 2);
        QCOMPARE(Stored("P1", "OWNER_Name"), QString("Paul"));
        QCOMPARE(m_main.persons.back().OWNER_Name, QString("Paul"));
    }

    // --- Saving --------------------------------------------------------------------

    void refusalsStoreNothing_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("refusal");
        // Blanks alone count as empty: one space for the id here and two for the name further down
        // are both refused.
        QTest::newRow("empty id") << 0 << QVariant(" ") << "person id is not null";
        QTest::newRow("seven-character password") << 26 << QVariant("1234567") << "CardPassword length is  6";
        QTest::newRow("empty name") << 1 << QVariant("  ") << "Staff Name is not null";
        // A card number is never cut into another card or read as 0.
        QTest::newRow("card longer than 8 digits")
            << 24 << QVariant("AB12CD34EF") << "A card number is at most 8 hexadecimal digits: AB12CD34EF";
        QTest::newRow("card not hexadecimal")
            << 24 << QVariant("12G4") << "A card number is at most 8 hexadecimal digits: 12G4";
    }
    void refusalsStoreNothing()
    {
        QFETCH(int, item);
        QFETCH(QVariant, value);
        QFETCH(QString, refusal);
        m_dialog->OpenAddStaff();
        QVariantList list = PersonList("N1", "Ann");
        // A single value is spoiled in an otherwise good form, so the message can only come from
        // the check of that value.
        list[item] = value;
        m_dialog->OnAddStaff(list);
        QCOMPARE(m_prompts.texts(), QStringList({refusal}));
        QCOMPARE(m_prompts.boxes[0].strTitle, QString("error"));
        QVERIFY(m_main.persons.empty());
        // The table was emptied in init(), so 0 proves that no row was written under any id.
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner"), QString("0"));
        QVERIFY(m_dialog->HasOpenPerson());
    }

    void newPersonIsStored_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("storedCard");
        // Four digits are filled with zeros from the left to eight. The password is eight
        // characters long with its blanks and still passes the check for six, so the blanks are
        // cut off before it is counted.
        QTest::newRow("short card padded") << "12AB" << " 654321 " << "000012AB";
        // Ten digits are accepted because the first two are zeros and eight remain; ten digits
        // without leading zeros are refused in refusalsStoreNothing().
        QTest::newRow("long card, only zeros cut") << "0012CD34EF" << "123456" << "12CD34EF";
        // No card stays an empty text and is not filled up to eight zeros, which would be a card
        // number.
        QTest::newRow("no card") << "" << "123456" << "";
        // One form of a card everywhere: upper-case hexadecimal.
        QTest::newRow("lower case in upper case") << " a1b2c3d4 " << "123456" << "A1B2C3D4";
    }
    void newPersonIsStored()
    {
        QFETCH(QString, card);
        QFETCH(QString, password);
        QFETCH(QString, storedCard);
        m_dialog->OpenAddStaff();
        // Shown first, so that the check for a hidden dialog below proves that the save closed it.
        m_dialog->show();
        QVariantList list = PersonList("N1", "Ann");
        list[24] = card;
        list[26] = password;
        m_dialog->OnAddStaff(list);
        QCOMPARE(m_prompts.texts(), QStringList());
        QCOMPARE(Stored("N1", "CARD_NUMBER"), storedCard);
        QCOMPARE(Stored("N1", "OWNER_Name"), QString("Ann"));
        QCOMPARE(Stored("N1", "DEPT_FULL_NAME"), QString("Head\\Sales"));
        // Only the date part is compared, whatever the column adds for the time.
        QCOMPARE(Stored("N1", "END_DATE").left(10), QString("2030-12-31"));
        QCOMPARE(m_main.persons.size(), size_t(1));
        // The window's copy holds the department's full path in this field and not a number.
        QCOMPARE(m_main.persons[0].DEPT_ID, QString("Head\\Sales"));
        // A new person has no door rights yet, so there is nothing to send to a controller.
        QVERIFY(m_main.calls.filter("StartDownloadStaff").isEmpty());
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(m_db->ConfigValue("Config.ini", "SystemSet/CollectFingerPrintType"), QString("1"));
        // Saved: the next one may follow.
        m_dialog->OnBtnClickContinueOK();
        QCOMPARE(m_main.calls.last(), QString("OnAddManualStaff()"));
    }

    void continueBeforeSavingDoesNothing()
    {
        m_dialog->OpenAddStaff();
        // Nothing has been saved in this opening, so the window must not be asked for a next
        // person. newPersonIsStored() shows the other half: the same call after a save asks for
        // one.
        m_dialog->OnBtnClickContinueOK();
        QVERIFY(m_main.calls.filter("OnAddManualStaff").isEmpty());
    }

    void changedPersonDownloads_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("rights");
        QTest::addColumn<bool>("download");
        // A download needs two things: a changed value that the controllers work with, and a
        // person who holds a door right. Telephone and attendance status fail the first condition,
        // and the last row, with a changed card but no rights, fails the second.
        QTest::newRow("telephone only") << 3 << QVariant("555") << true << false;
        QTest::newRow("attendance status only") << 29 << QVariant(1) << true << false;
        QTest::newRow("card number") << 24 << QVariant("00000099") << true << true;
        QTest::newRow("valid until") << 19 << QVariant("2031-01-01") << true << true;
        QTest::newRow("access status") << 28 << QVariant(1) << true << true;
        QTest::newRow("card number, no rights") << 24 << QVariant("00000099") << false << false;
    }
    void changedPersonDownloads()
    {
        QFETCH(int, item);
        QFETCH(QVariant, value);
        QFETCH(bool, rights);
        QFETCH(bool, download);
        STAFF staff = Keep("P1", "00000011", rights);
        // These values equal those that PersonList() and the lines below it send. If one differed,
        // the save would see a second change and the rows that expect no download could fail.
        staff.OWNER_TEL = "111";
        staff.START_DATE = QDate(2024, 1, 1);
        staff.END_DATE = QDate(2030, 12, 31);
        staff.PASSWORD = "123456";
        staff.USE_NUMBER = 255;
        Store(staff);
        m_dialog->OpenModifyStaff(staff);
        QVariantList list = PersonList("P1", staff.OWNER_Name);
        // PersonList() leaves telephone and card empty, so both are set to what is stored;
        // otherwise every row would change them.
        list[3] = "111";
        list[24] = "00000011";
        // Placed last so that the row's value wins: for the telephone row "555" replaces the "111"
        // set just above.
        list[item] = value;
        m_dialog->OnAddStaff(list);
        QCOMPARE(m_prompts.texts(), QStringList());
        QCOMPARE(m_main.calls.filter("StartDownloadStaff").size(), download ? 1 : 0);
        // The cache keeps the rights it had.
        QCOMPARE(m_main.persons[0].DOOR_RIGHT_DOOR, staff.DOOR_RIGHT_DOOR);
        // Saved in every row, whether or not anything goes to the controllers.
        QCOMPARE(Stored("P1", "OWNER_TEL"), list[3].toString());
    }

    // The card rule is for a card typed or changed in the dialog: a person
    // whose card came from elsewhere stays editable, and only a new card is
    // checked.
    void cardRuleAppliesToATypedCardOnly_data()
    {
        // "held" is the card the person has, "typed" what the form sends back and "stored" what
        // must be in the database afterwards. An empty refusal means that the save goes through.
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("stored");
        // Ten digits pass here because the text is the one already held; the same ten digits typed
        // over another card are refused two rows further down.
        QTest::newRow("customer card kept") << "1234567890" << "1234567890" << "" << "1234567890";
        QTest::newRow("card list kept") << "11111111,22222222" << "11111111,22222222" << "" << "11111111,22222222";
        // A new card is brought into the common form, here with its letters in upper case.
        QTest::newRow("customer card changed to a good one") << "1234567890" << "00c0ffee" << "" << "00C0FFEE";
        QTest::newRow("card changed to a long one")
            << "00000011" << "1234567890" << "A card number is at most 8 hexadecimal digits: 1234567890"
            << "00000011";
        QTest::newRow("card list changed") << "11111111,22222222" << "11111111,33333333"
                                           << "A card number is at most 8 hexadecimal digits: 11111111,33333333"
                                           << "11111111,22222222";
    }
    void cardRuleAppliesToATypedCardOnly()
    {
        QFETCH(QString, held);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        QFETCH(QString, stored);
        const STAFF staff = Keep("P1", held, false);
        // Read before the save, since a refused card must leave the telephone untouched as well;
        // the form is stored as a whole or not at all.
        const QString strTelBefore = Stored("P1", "OWNER_TEL");
        m_dialog->OpenModifyStaff(staff);
        QVariantList list = PersonList("P1", staff.OWNER_Name);
        list[3] = "555";
        list[24] = typed;
        m_dialog->OnAddStaff(list);
        QCOMPARE(m_prompts.texts(), refusal.isEmpty() ? QStringList() : QStringList({refusal}));
        QCOMPARE(Stored("P1", "CARD_NUMBER"), stored);
        QCOMPARE(Stored("P1", "OWNER_TEL"), refusal.isEmpty() ? QString("555") : strTelBefore);
        QCOMPARE(m_main.persons[0].CARD_NUMBER, stored);
    }

    void changedIdToOneInUseIsRefused()
    {
        const STAFF staff = Keep("P1", "", false);
        Keep("P2", "", false);
        m_dialog->OpenModifyStaff(staff);
        m_dialog->OnAddStaff(PersonList("P2", "Other"));
        // This refusal comes as an alert of the main window and not as a prompt, and it names the
        // person who already has the id.
        QCOMPARE(m_main.alerts, QStringList({"person id repeat:Name P2; "}));
        QCOMPARE(Stored("P1", "OWNER_Name"), QString("Name P1"));
        QVERIFY(m_dialog->HasOpenPerson());
    }

    void clearedFingerprintNameDropsTemplate()
    {
        STAFF staff = Keep("P1", "", false);
        staff.FingerPrint1Data = "AA";
        staff.FingerPrint2Data = "BB";
        Store(staff);
        m_dialog->OpenModifyStaff(staff);
        QVariantList list = PersonList("P1", staff.OWNER_Name);
        // The name decides about the template. Slot 1 comes back with another name and keeps its
        // data; slot 2 comes back without one and loses it.
        list[34] = "Thumb";
        list[35] = "";
        m_dialog->OnAddStaff(list);
        QCOMPARE(m_main.persons[0].FingerPrint1Data, QString("AA"));
        QCOMPARE(m_main.persons[0].FingerPrint2Data, QString());
    }

    // The dialog opens from the person as stored now, not as the window's list
    // last read it, and the list takes it so; a person gone since is told and
    // not opened. A save then keeps what the other client stored.
    void theDialogOpensThePersonAsStored()
    {
        const STAFF listed = Keep("P1", "000000A1", false);
        // Changes the row only. The person passed to OpenModifyStaff() and the copy in the
        // window's list still have the old name and card.
        QCOMPARE(m_db->AdminExec("UPDATE ACM_owner SET OWNER_Name = 'Ann B', CARD_NUMBER = '000000B1' WHERE "
                                 "OWNER_CODE = 'P1'"),
                 QString());
        QVERIFY(m_dialog->OpenModifyStaff(listed));
        QCOMPARE(SentPerson().value("strPersonName").toString(), QString("Ann B"));
        QCOMPARE(SentPerson().value("strCard").toString(), QString("000000B1"));
        // Opening has brought the window's copy up to date, before anything is saved.
        QCOMPARE(m_main.persons[0].CARD_NUMBER, QString("000000B1"));
        QVariantList list = PersonList("P1", "Ann B");
        list[3] = "555";
        list[24] = "000000B1";
        m_dialog->OnAddStaff(list);
        QCOMPARE(m_prompts.texts(), QStringList());
        // The name and the card are the other client's, the telephone is the one typed here.
        QCOMPARE(Stored("P1", "CONCAT_WS('|', OWNER_Name, CARD_NUMBER, OWNER_TEL)"), QString("Ann B|000000B1|555"));

        const STAFF gone = Keep("P2", "", false);
        // Gone from the database while the window's list still has the person, so only reading the
        // row at opening can find it out.
        QCOMPARE(m_db->AdminExec("DELETE FROM ACM_owner WHERE OWNER_CODE = 'P2'"), QString());
        QVERIFY(!m_dialog->OpenModifyStaff(gone));
        QCOMPARE(m_prompts.texts(), QStringList{"Name P2(P2): " + TranslateToQString("person is not exist")});
        // The refused opening has also taken the person out of the window's list.
        QVERIFY(!m_main.FindStaff("P2", QString(), QString()));
    }

    // Another client changed or deleted the person after the dialog read it:
    // the save stores nothing (its photo neither) and sends nothing to the
    // controllers, says so once with the other-operator text, the window
    // shows the person as stored now (or drops it), and the dialog stays open
    // with what was typed, photo included. A second OK is refused the same.
    void aSaveOverAnotherClientsChangeIsRefused_data()
    {
        // "meanwhile" is run against the database after the dialog has read the person, "told" is
        // the text the operator must see.
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("told");
        const char* pChanged = "Another operator changed this person while it was open here.";
        QTest::newRow("a card given") << "UPDATE ACM_owner SET CARD_NUMBER = '000000B1' WHERE OWNER_CODE = 'P1'"
                                      << pChanged;
        QTest::newRow("disabled") << "UPDATE ACM_owner SET ORVOSTATUS = 0 WHERE OWNER_CODE = 'P1'" << pChanged;
        QTest::newRow("deleted") << "DELETE FROM ACM_owner WHERE OWNER_CODE = 'P1'"
                                 << "Another operator deleted this person while it was open here.";
    }
    void aSaveOverAnotherClientsChangeIsRefused()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, told);
        // With a door right a save that went through could start a download, so its absence below
        // means something.
        STAFF staff = Keep("P1", "000000A1", true);
        // Starts at 1 so that the row "disabled", which sets it to 0, is a real change.
        staff.ORVOSTATUS = 1;
        Store(staff);
        QVERIFY(m_dialog->OpenModifyStaff(staff));
        const QString strPhoto = m_db->appDir.file("typed.png");
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(strPhoto));
        m_prompts.openFileAnswers = {strPhoto};
        // The photo is chosen before the other client's change and never saved, which shows that a
        // refused save neither stores it nor forgets it.
        m_dialog->SelectPersonPic();
        QCOMPARE(m_db->AdminExec(meanwhile), QString());
        const QString strStored = "CONCAT_WS('|', OWNER_Name, CARD_NUMBER, ORVOSTATUS, OWNER_TEL)";
        // What the other client left behind, taken as the state that must survive. It is empty for
        // a deleted person, and the check of the window's list relies on that.
        const QString strTheirs = Stored("P1", strStored);
        // Counts what the page has received so far: a refusal must not send the form again, as
        // that would overwrite what was typed.
        const qsizetype nSent = m_pPage->received().size();
        m_main.calls.clear();

        QVariantList list = PersonList("P1", "Typed");
        list[3] = "555";
        list[24] = "000000A1";
        list[28] = 1;
        // The second press repeats the first with the same form. It must be refused too, although
        // by then the window already shows the person as stored.
        for (int nPress = 1; nPress <= 2; ++nPress) {
            m_dialog->OnAddStaff(list);
            // Once the window dropped a person gone, the dialog says so itself.
            QCOMPARE(m_prompts.texts().size(), nPress);
            // For a deleted person the second press may give the shorter text, because the window
            // has dropped the entry whose name would stand in front of the message.
            QVERIFY2(m_prompts.texts().last().startsWith("Name P1(P1): " + TranslateToQString(told.toUtf8().constData()))
                         || (nPress == 2 && m_prompts.texts().last() == TranslateToQString("person is not exist")),
                     qPrintable(m_prompts.texts().last()));
            QCOMPARE(Stored("P1", strStored), strTheirs);
            QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_OWNER_PIC"), QString("0"));
            QVERIFY(m_main.calls.filter(QRegularExpression("^(StartDownload|ModifyStaffRecord)")).isEmpty());
            QVERIFY(m_dialog->HasOpenPerson());
            QCOMPARE(m_dialog->PhotoPath(), strPhoto);
            QCOMPARE(m_pPage->received().size(), nSent);
            // Without a row the list must be empty. Otherwise card and status are cut out of the
            // joined text: "Name P1|000000B1|1|..." gives "000000B1|1", which the window's copy
            // has to match.
            if (strTheirs.isEmpty())
                QVERIFY(m_main.persons.empty());
            else
                QCOMPARE(m_main.persons[0].CARD_NUMBER + "|" + QString::number(m_main.persons[0].ORVOSTATUS),
                         strTheirs.section('|', 1, 2));
        }
    }

    // The form owns the person's data, not its right state: the commit sets
    // it, and a save leaves it as stored.
    void aSaveLeavesTheRightStateToTheCommit()
    {
        const STAFF staff = Keep("P1", "000000A1", true);
        QVERIFY(m_dialog->OpenModifyStaff(staff));
        // Written while the dialog is open. Unlike the changes in
        // aSaveOverAnotherClientsChangeIsRefused() it does not stop the save, and the value has to
        // be there afterwards.
        QCOMPARE(m_db->AdminExec("UPDATE ACM_owner SET OWNER_ACCESS_RIGHT_STATE = 2 WHERE OWNER_CODE = 'P1'"),
                 QString());
        QVariantList list = PersonList("P1", "Typed");
        list[24] = "000000A1";
        m_dialog->OnAddStaff(list);
        QCOMPARE(m_prompts.texts(), QStringList());
        QCOMPARE(Stored("P1", "CONCAT_WS('|', OWNER_Name, OWNER_ACCESS_RIGHT_STATE)"), QString("Typed|2"));
    }

    // --- The desk reader -------------------------------------------------------------

    void issuingCheckIssuesTheCardFirst()
    {
        SetCheckType(CardReadOper::kIssuingReader);
        // The card must lie on the reader before the save, because in this mode the save talks to
        // the card before it stores the person.
        m_reader->layCard(kCard);
        // The card was issued with another password: the operator gives the right one.
        m_reader->setCardKey(QByteArray::fromHex("AABBCCDDEEFF0011"));
        // One answer for the whole test: the first question uses it up, and the question of the
        // second save finds none and counts as cancelled.
        m_prompts.cardPasswords = {"AABBCCDDEEFF0011"};
        m_dialog->OpenAddStaff();
        QVariantList list = PersonList("N1", "Ann");
        // The same number as the card on the reader, kCard, written as text.
        list[24] = "A1B2C3D4";
        m_dialog->OnAddStaff(list);
        QCOMPARE(m_main.alerts, QStringList({"Please set the right password!"}));
        QCOMPARE(m_prompts.nCardPasswordQuestions, 1);
        QCOMPARE(Stored("N1", "CARD_NUMBER"), QString("A1B2C3D4"));

        // A cancelled prompt stores nothing.
        m_main = FakeMainWindow();
        // The card gets a key the dialog does not know yet, so the password is asked for again and
        // the total comes to two questions.
        m_reader->setCardKey(QByteArray::fromHex("0102030405060708"));
        m_dialog->OpenAddStaff();
        list[0] = "N2";
        m_dialog->OnAddStaff(list);
        QCOMPARE(m_prompts.nCardPasswordQuestions, 2);
        QVERIFY(m_main.persons.empty());
        QCOMPARE(Stored("N2", "OWNER_CODE"), QString());
    }

    void readingCards()
    {
        SetCheckType(CardReadOper::kIssuingReader);
        // Differs from the key in the settings, so starting the reader has to ask whether it may
        // be changed. The answer below agrees, and the reader then holds the key from the
        // settings.
        m_reader->setReaderKey(QByteArray::fromHex("0000000000000001"));
        m_prompts.answers = {1};
        m_dialog->OpenAddStaff();
        m_dialog->StartReadCard();
        QCOMPARE(m_prompts.boxes.size(), 1);
        QCOMPARE(m_prompts.boxes[0].strTitle, QString("confirm"));
        QCOMPARE(m_reader->readerKey(), QByteArray::fromHex(kReaderKey));
        QVERIFY(m_cardOper->IsOpen());
        // Open already: a second start does nothing.
        m_dialog->StartReadCard();
        // The count is still that of the one question asked at the first start.
        QCOMPARE(m_prompts.boxes.size(), 1);

        m_reader->layCard(kCard);
        // The card is found by the reader's own polling and not during this call, so the test
        // waits for the page to be told.
        QTRY_VERIFY_WITH_TIMEOUT(!PageCalls("InsertCard").isEmpty(), kTryMsec);
        QCOMPARE(PageCalls("InsertCard").first(), QString("InsertCard(A1B2C3D4)"));
        // The reader goes on after the card.
        QVERIFY(m_cardOper->IsOpen());

        // Calls the slot directly with a reader error, which must be shown to the operator
        // unchanged.
        m_dialog->CardReaderOpereMessageSlots(CARDREADER_MSG_ERROR, "HID TimeOut");
        QCOMPARE(m_prompts.texts().last(), QString("HID TimeOut"));
        m_dialog->OnBtnClickClose();
        QVERIFY(!m_cardOper->IsOpen());
    }

    // --- Fingerprints ----------------------------------------------------------------

    void usbEnrolmentFillsSlots()
    {
        fake_fp_set_device_present(1);
        ScriptSamples(kThreeSamples);
        // Only the first three bytes are given, the rest are zero. The template comes back as
        // hexadecimal text, so its first six characters stand for these bytes; upper case is
        // forced because only the value matters.
        const unsigned char templ[16] = {0x12, 0x34, 0x56};
        fake_fp_set_template(templ, 16, 0);
        m_dialog->OpenAddStaff();
        m_dialog->OnFingerPrintLoad();
        QCOMPARE(m_prompts.texts(), QStringList());
        QCOMPARE(m_dialog->FingerprintTemplate(1).left(6).toUpper(), QString("123456"));
        QCOMPARE(m_dialog->FingerprintCount(), 1);
        QCOMPARE(m_dialog->NextFingerSlot(), 2);
        const QStringList infos = PageCalls("AddFingerPrintInfo");
        QCOMPARE(infos.size(), 4);
        QVERIFY(infos.last().endsWith(", 1, 1, 1)"));
        // The page may offer its button again once for the whole enrolment, not once for each
        // sample.
        QCOMPARE(PageCalls("OnShowbtnReLoadFinger").size(), 1);

        // Deleting slot 2 of an empty slot leaves the count; the next enrolment fills it.
        m_dialog->OnDeleteFingerPint(2);
        QCOMPARE(m_dialog->FingerprintCount(), 1);
        QCOMPARE(m_dialog->NextFingerSlot(), 2);
        // The page counts the slots from 0 while FingerprintTemplate() counts from 1: deleting 0
        // empties what is read back as slot 1, and the enrolment that follows fills it again.
        m_dialog->OnDeleteFingerPint(0);
        QCOMPARE(m_dialog->FingerprintCount(), 0);
        // The first enrolment has used up its samples, so they are scripted again.
        ScriptSamples(kThreeSamples);
        m_dialog->OnFingerPrintLoad();
        QCOMPARE(m_dialog->FingerprintTemplate(1).isEmpty(), false);
        QCOMPARE(m_dialog->NextFingerSlot(), 2);
    }

    void usbSampleRetries_data()
    {
        QTest::addColumn<QByteArray>("statuses");
        QTest::addColumn<int>("boxes");
        QTest::addColumn<bool>("enrolled");
        // Each bad sample is shown in a box of its own. After two the enrolment still goes on to a
        // template, while a fourth in a row ends it with none. The length is given because the
        // sequence holds zero bytes.
        QTest::newRow("two failures, then on") << QByteArray("\x91\x91\0\1\0\1\0", 7) << 2 << true;
        QTest::newRow("four failures end it") << QByteArray("\x91\x91\x91\x91", 4) << 4 << false;
    }
    void usbSampleRetries()
    {
        QFETCH(QByteArray, statuses);
        QFETCH(int, boxes);
        QFETCH(bool, enrolled);
        fake_fp_set_device_present(1);
        const unsigned char templ[16] = {0x12, 0x34};
        fake_fp_set_template(templ, 16, 0);
        ScriptSamples(statuses);
        m_dialog->OpenAddStaff();
        m_dialog->OnFingerPrintLoad();
        QCOMPARE(m_prompts.boxes.size(), boxes);
        QCOMPARE(m_prompts.boxes[0].strTitle, QString("deivce error"));
        QCOMPARE(m_prompts.boxes[0].strText, QString("image too up"));
        QCOMPARE(m_dialog->FingerprintCount(), enrolled ? 1 : 0);
        // The button comes back once whether the enrolment succeeded or was given up, so the
        // operator can try again.
        QCOMPARE(PageCalls("OnShowbtnReLoadFinger").size(), 1);
    }

    void noUsbDeviceEndsAtOnce()
    {
        m_dialog->OpenAddStaff();
        // init() has reset the fake library and no device has been set, so the reader finds
        // nothing and the call returns after a single message.
        m_dialog->OnFingerPrintLoad();
        QCOMPARE(m_prompts.texts(), QStringList({"NO FOUND DEVICE"}));
        QCOMPARE(m_dialog->FingerprintCount(), 0);
    }

    void controllerCapture()
    {
        m_dialog->OpenAddStaff();
        m_dialog->OnSetFingerPrintCollectType("0", "7/1/2");
        DeviceOperManager* pManager = DeviceOperManager::Instance();

        // No reader chosen: refused.
        m_dialog->OnSetFingerPrintCollectType("0", "none");
        // Refused before any capture is asked for, as there is no controller to send it to.
        m_dialog->OnFingerPrintLoad();
        QCOMPARE(m_prompts.texts(), QStringList({"please select fingerreader !"}));

        m_dialog->OnSetFingerPrintCollectType("0", "7/1/2");
        m_dialog->OnFingerPrintLoad();
        QVERIFY(m_pSound->played().join(",").contains("fingerprint1.wav"));

        // Only a fingerprint event of door 1 of the chosen controller (7, at
        // 127.0.0.1) fills the next slot.
        ACCESS_CARDEVENT event;
        // The event that fits the choice "7/1/2": door 1 of controller 7. The three copies below
        // each differ in one respect that must keep them out.
        event.ALARM_TYPE = 10;
        event.CHANNEL_SEQ = 1;
        event.DEVICE_CODE = 7;
        event.FINGERPRINT_DATA = "ABCDEF";
        ACCESS_CARDEVENT otherDoor = event;
        otherDoor.CHANNEL_SEQ = 0;
        ACCESS_CARDEVENT otherController = event;
        otherController.DEVICE_CODE = 9;
        ACCESS_CARDEVENT unnumbered = event;
        unnumbered.DEVICE_CODE = -1;
        emit pManager->ListenMessageSignal("127.0.0.1", otherDoor);
        emit pManager->ListenMessageSignal("10.0.0.9", otherController);
        emit pManager->ListenMessageSignal("10.0.0.9", unnumbered);
        QCOMPARE(m_dialog->FingerprintCount(), 0);
        emit pManager->ListenMessageSignal("127.0.0.1", event);
        QCOMPARE(m_dialog->FingerprintTemplate(1), QString("ABCDEF"));
        QCOMPARE(PageCalls("AddFingerPrintInfo"), QStringList({"AddFingerPrintInfo(, 1, 1, 1)"}));
        // Nothing more was asked for: a further capture is not taken.
        emit pManager->ListenMessageSignal("127.0.0.1", event);
        QCOMPARE(m_dialog->FingerprintCount(), 1);

        // A second request right after the first waits until its template comes.
        m_dialog->OnFingerPrintLoad();
        bool bArrived = false;
        // Fires only if the second request below runs an event loop while it waits. If that
        // request returned at once, bArrived would still be false at the check.
        QTimer::singleShot(50, this, [&] {
            bArrived = true;
            emit pManager->ListenMessageSignal("127.0.0.1", unnumbered);
        });
        m_dialog->OnFingerPrintLoad();
        QVERIFY(bArrived);
        // One event came in for two requests, so the count goes from 1 to 2 and not to 3.
        QCOMPARE(m_dialog->FingerprintCount(), 2);

        // Results of other tasks and other controllers are not this capture's.
        const int nBoxes = int(m_prompts.texts().size());
        // The right address but another kind of task; the next signal is the right kind of task
        // from another address. Neither may show a message.
        emit pManager->OpereMessageSignal("127.0.0.1", OPER_MSG_FAILED, "failed", OPER_TASK_DOWNLOAD_PERSON_RIGHT);
        emit pManager->OpereMessageSignal("10.0.0.7", OPER_MSG_FAILED, "SendCollectFingerPrintCmd failed",
                                          OPER_TASK_COLLECT_FINGERPRINT);
        QCOMPARE(int(m_prompts.texts().size()), nBoxes);
        // A failed task is shown and the page may ask again.
        emit pManager->OpereMessageSignal("127.0.0.1", OPER_MSG_FAILED, "SendCollectFingerPrintCmd failed",
                                          OPER_TASK_COLLECT_FINGERPRINT);
        // The operator gets a sentence of the dialog's own in place of the task's raw text.
        QCOMPARE(m_prompts.texts().last(), QString("The controller could not start the fingerprint capture."));
        QCOMPARE(PageCalls("OnShowbtnReLoadFinger").last(), QString("OnShowbtnReLoadFinger()"));

        // Closing lets go of the controller manager.
        m_dialog->OnBtnClickClose();
        // The matching event once more: after closing, the dialog is no longer connected and the
        // count stays as it was.
        emit pManager->ListenMessageSignal("127.0.0.1", event);
        QCOMPARE(m_dialog->FingerprintCount(), 2);
    }

    void sampleImagesFollowThePerson()
    {
        const QString strFolder = CManualAddStaff::FingerImageFolder();
        QDir().mkpath(strFolder);
        auto write = [](const QString& strFile, const QByteArray& content) {
            QFile file(strFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        };
        // The numbers after the id are the slot and the sample. Slot 1 exists both as an old image
        // and as a fresh one, slot 2 only as an old one, so one move covers both cases.
        write(CManualAddStaff::StoredFingerImage(strFolder, "A", 1, 1), "old-1-1");
        write(CManualAddStaff::StoredFingerImage(strFolder, "A", 2, 1), "old-2-1");
        write(m_db->appDir.file("PersonfingPrint_1_1.bmp"), "fresh-1-1");
        // Stands for a save that changes the person's id from A to B.
        m_dialog->MoveFingerImages("A", "B");
        auto read = [&](const QString& strId, int nSlot) {
            QFile file(CManualAddStaff::StoredFingerImage(strFolder, strId, nSlot, 1));
            // A missing file reads as an empty array, which the checks below use to show that
            // nothing is left under the old id.
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // The sample taken in this opening wins over the old id's image.
        QCOMPARE(read("B", 1), QByteArray("fresh-1-1"));
        QCOMPARE(read("B", 2), QByteArray("old-2-1"));
        QCOMPARE(read("A", 1), QByteArray());
        // An id is a name inside the folder, never a way out of it.
        const QString strOutside = CManualAddStaff::StoredFingerImage(strFolder, "../x", 1, 1);
        // The image for the id "../x" must still lie directly in the folder, so the folder of the
        // resulting path is compared and not its name.
        QCOMPARE(QFileInfo(strOutside).absolutePath(), QFileInfo(strFolder).absoluteFilePath());
        QCOMPARE(read("A", 2), QByteArray());
        // The fresh image is moved and not copied; if it stayed, the next person saved could be
        // given it.
        QVERIFY(!QFile::exists(m_db->appDir.file("PersonfingPrint_1_1.bmp")));
    }

    // --- The real page ----------------------------------------------------------------

    void thePage()
    {
        // The fixture's dialog uses the same card reader and window, so it is taken away before
        // the real one is made.
        m_dialog.reset();
        // Without a page passed in, the dialog makes its real one in the web engine.
        CManualAddStaff dialog(nullptr, &m_main, &m_prompts);
        // No fingerprint reader and no sound: this test only looks at the fingerprint tab and
        // enrols nothing.
        dialog.UseDevices(m_cardOper.get(), nullptr, nullptr);
        STAFF staff = Keep("P7", "", false);
        staff.OWNER_Name = "Ann Example";
        staff.DEPT_ID = staff.DEPT_FULL_NAME = "Head\\Sales";
        staff.FingerPrint1Data = "AA";
        staff.OWNER_TEL = "+1 555 0100";
        Store(staff);
        dialog.OpenModifyStaff(staff);
        dialog.show();
        QVERIFY(dialog.WaitForPage());
        // The form is filled by messages to the page after it has loaded, so the name is waited
        // for before other fields are read.
        QCOMPARE(WaitForPageValue(dialog.GetWebView(), "document.getElementById('personName').value", "Ann Example"),
                 QString("Ann Example"));
        QCOMPARE(RunInPage(dialog.GetWebView(), "document.getElementById('dept').value").toString(),
                 QString("Head\\Sales"));
        LetThePagePaint();
        QVERIFY(SavePicture(&dialog, ORVO_ARTIFACT_DIR, "person_dialog"));
        RunInPage(dialog.GetWebView(), "document.querySelector('[data-tab=finger]').click()");
        LetThePagePaint();
        QVERIFY(SavePicture(&dialog, ORVO_ARTIFACT_DIR, "person_dialog_fingerprints"));
        // The form goes back to the dialog as the save expects it.
        RunInPage(dialog.GetWebView(), "document.getElementById('save').click()");
        QTRY_COMPARE_WITH_TIMEOUT(Stored("P7", "OWNER_TEL"), QString("+1 555 0100"), kTryMsec);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), kTryMsec);
        // The page sent back the name of the first fingerprint with the form, so its template
        // survived the round trip.
        QCOMPARE(m_main.persons[0].FingerPrint1Data, QString("AA"));
        QCOMPARE(m_main.persons[0].DEPT_FULL_NAME, QString("Head\\Sales"));
    }
};

QTEST_MAIN(TestPersonDialog)
#include "tst_person_dialog.moc"

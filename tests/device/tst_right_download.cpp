// Right downloads against the controller emulator: a person's direct right
// and role merged into one card record per card, checked in the controller's
// own state (dump); the record-number rules that keep one person's card from
// overwriting or removing another's; refusals reported as failures; the
// progress of the two passes; and the whole road through the database, where
// only what a controller accepted is committed.

#include "EmulatorDevices.h"
#include "Language.h"
#include "RightRows.h"
#include "RightsFixture.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Door role lists of the test controller: role 9 has door 0, role 7 doors 2 and 3.
const char* const kDoorRoles[] = {"9", "", "7", "7"};

// The cards a controller holds, sorted: "<card>:<doors>:<schedules>", then
// ":fp=<templates>" with fingerprints and ":pw=<password>" with a password record.
QStringList Cards(EmulatorProcess& emulator, int nIndex)
{
    const QJsonObject state = emulator.Dump(nIndex);
    QMap<int, QJsonObject> passwords;
    for (const QJsonValue& v : state.value("passwords").toArray())
        passwords.insert(v.toObject().value("recordNumber").toInt(), v.toObject());
    QStringList cards;
    for (const QJsonValue& v : state.value("cards").toArray()) {
        const QJsonObject card = v.toObject();
        QStringList doors, schedules;
        for (int i = 0; i < card.value("doorCount").toInt(); ++i)
            doors << QString::number(card.value("doors").toArray().at(i).toInt());
        for (int i = 0; i < card.value("scheduleCount").toInt(); ++i)
            schedules << QString::number(card.value("schedules").toArray().at(i).toInt());
        QString strCard = card.value("cardNumber").toString() + ":" + doors.join(",") + ":" + schedules.join(",");
        const QString strPrints = card.value("fingerprints").toString();
        if (!strPrints.isEmpty())
            strCard += QString(":fp=%1").arg(strPrints.size() / 512);
        const int nRecord = card.value("recordNumber").toInt();
        if (passwords.contains(nRecord)) {
            strCard += ":pw=" + passwords[nRecord].value("password").toString();
            // A password record opens the same doors as its card.
            if (passwords[nRecord].value("doorCount").toInt() != card.value("doorCount").toInt())
                strCard += "(other doors)";
        }
        cards << strCard;
        passwords.remove(nRecord);
    }
    // Password records left without their card.
    for (auto it = passwords.cbegin(); it != passwords.cend(); ++it)
        cards << QString("pw@%1=%2").arg(it.key()).arg(it.value().value("password").toString());
    cards.sort();
    return cards;
}

struct Download
{
    bool bQueued = false;
    QStringList messages;          // "<type> <text>"
    QList<QVariantList> progress;  // DeviceProcessSignal
};

// Whether the last progress report a spy of DeviceProcessSignal took is a
// batch's end (its step at its total).
bool BatchEnded(const QSignalSpy& progress)
{
    return !progress.isEmpty() && progress.last().at(1).toInt() == progress.last().at(2).toInt();
}

// A download held at a statement of its own: the first statement of another
// thread whose text contains strPart waits until Release (or 20 s), then
// meets fault.
class StatementHold
{
public:
    StatementHold(CDataBase* pDb, const QString& strPart,
                  CDataBase::StatementFault fault = CDataBase::StatementFault::None)
        : m_pDb(pDb)
    {
        pDb->SetStatementHoldElsewhere(strPart, [pEntered = m_pEntered, pResume = m_pResume, fault] {
            pEntered->storeRelease(1);
            pResume->tryAcquire(1, 20000);
            return fault;
        });
    }
    ~StatementHold()
    {
        Release();
        m_pDb->SetStatementHoldElsewhere(QString(), {});
    }
    bool Entered() const { return m_pEntered->loadAcquire() != 0; }
    void Release() { m_pResume->release(); }

private:
    CDataBase* m_pDb;
    std::shared_ptr<QAtomicInt> m_pEntered = std::make_shared<QAtomicInt>(0);
    std::shared_ptr<QSemaphore> m_pResume = std::make_shared<QSemaphore>();
};

}  // namespace

// An edit of a person's right on a controller, saved as the right dialog
// saves it (from the right as it reads); "" or what went wrong.
static QString SaveRightEdit(CDataBase* pDb, const QString& strOwner, int nDevice, int nDoor,
                             const QString& strTemplate, int nOperType)
{
    ACCESSRIGHT right;
    right.OWNER_CODE = strOwner;
    right.DEVICE_CODE = nDevice;
    if (pDb->GetStaffRight(&right, 0, true) != 1)
        return "no right of " + strOwner + " to edit: " + pDb->GetLastError();
    right.DOOR_CODE = nDoor;
    right.TIME_TEMPLATE_ID = strTemplate;
    right.Oper_Type = nOperType;
    return pDb->SaveRightChange(right, 0) ? QString() : "edit not saved: " + pDb->GetLastError();
}

class TestRightDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void cardRecordNumbers_data();
    void cardRecordNumbers();
    void hexToBytes();
    void insertNeverOverwrites();

    void cardsOnTheController_data();
    void cardsOnTheController();
    void roleRowsPickedPerController();
    void progressAroundThePasses();
    void refusedRemovalIsAFailure();
    void downloadAfterTheIdleConnectionWasDropped();
    void cardsWithoutHexNumbersKeepTheirOwnRecords();
    void anotherPersonsCardIsNeverOverwrittenOrRemoved();
    void laterDispatchLeavesAQueuedDownloadAlone();
    void onlyWhatTheControllerAcceptedIsCommitted();
    void cardsTheDatabaseGaveAwayStay();
    void downloadWhoseRowsCannotBeReadFails_data();
    void downloadWhoseRowsCannotBeReadFails();
    void fullDownloadOvertakenByACommitMarksItsPersons_data();
    void fullDownloadOvertakenByACommitMarksItsPersons();
    void aDeletedPersonsCardLeavesTheController_data();
    void aDeletedPersonsCardLeavesTheController();
    void aFailedReadOfCardOwnersFailsTheDownload_data();
    void aFailedReadOfCardOwnersFailsTheDownload();
    void aFailedReadOfTheRoleDoorsWritesNothing_data();
    void aFailedReadOfTheRoleDoorsWritesNothing();
    void aFullDownloadNotNotedFails_data();
    void aFullDownloadNotNotedFails();
    void everyDownloadChecksTheCardsItWrote_data();
    void everyDownloadChecksTheCardsItWrote();
    void aDownloadWhoseClientEndedIsClosed_data();
    void aDownloadWhoseClientEndedIsClosed();
    void aDownloadsEndWritesWhatTheCardsHolderIsGranted_data();
    void aDownloadsEndWritesWhatTheCardsHolderIsGranted();
    void aQueuedRemovalOfACardAnotherHoldsGivesItTheHoldersGrant_data();
    void aQueuedRemovalOfACardAnotherHoldsGivesItTheHoldersGrant();
    void aFullDownloadLeavesExactlyTheGrants_data();
    void aFullDownloadLeavesExactlyTheGrants();
    void aFullDownloadsEndLooksAgainAtWhatItWrote();
    void aQueuedRemovalTheEndCannotSettleStaysQueued_data();
    void aQueuedRemovalTheEndCannotSettleStaysQueued();
    void aCardGivenAfterTheDownloadWasPreparedIsWrittenBack_data();
    void aCardGivenAfterTheDownloadWasPreparedIsWrittenBack();
    void theCardsAnEntryThatFailedWroteAreSettled();
    void aStrayGrantedWhileTheEndRanIsWrittenNotRemoved();
    void aFullDownloadsEndCutShortFails();
    void everyFailureOfAFullDownloadsEndIsTold();

private:
    Download Run(DeviceOper& oper, const QStringList& rights, const QString& strRoleDoors = QString());
    // P1's card 1001, granted on controller 1, written there by a full
    // download with strWhenNoted run by a trigger where its end counts the
    // write; the progress reports and messages it made. The manager stays.
    // bGrantConfirmed: a grant of P1 there (door 8 on "02FFFFFF") pending,
    // sent and confirmed before the download.
    void FullDownloadOfP1(RightsFixture& fx, const QString& strWhenNoted, bool bQueued,
                          QList<QVariantList>* pProgress, QList<QVariantList>* pMessages = nullptr,
                          bool bGrantConfirmed = false);
    QJsonObject Command(const char* szCmd, int nIndex, const QJsonObject& fields = QJsonObject())
    {
        return m_pEmulator->Command(EmulatorCommand(szCmd, nIndex, fields));
    }
    // A card record put on controller nIndex behind every client.
    bool PutCard(int nIndex, const QString& strCard, const QJsonArray& doors, const QJsonArray& schedules)
    {
        return Command("putCard", nIndex,
                       {{"card", QJsonObject{{"cardNumber", strCard}, {"doors", doors}, {"schedules", schedules}}}})
            .value("ok")
            .toBool();
    }

    std::unique_ptr<TempAppDir> m_pAppDir;
    std::unique_ptr<EmulatorProcess> m_pEmulator;
    // Controller 1 (four doors) and controller 2 (two doors), each on an object of the test's own.
    std::unique_ptr<DeviceOper> m_pFour;
    std::unique_ptr<DeviceOper> m_pTwo;
};

void TestRightDownload::initTestCase()
{
    m_pAppDir = std::make_unique<TempAppDir>();
    RegisterDeviceMetaTypes();
    m_pEmulator = std::make_unique<EmulatorProcess>(QList<int>{4, 2});
    QVERIFY(m_pEmulator->IsReady());
    DEVICE four = EmulatedDevice(*m_pEmulator, 0, 1, 4);
    for (int d = 0; d < 4; ++d)
        four.doors[size_t(d)].ROLE_IDS = kDoorRoles[d];
    DEVICE two = EmulatedDevice(*m_pEmulator, 1, 2, 2);
    two.doors[1].ROLE_IDS = "7";
    m_pFour = std::make_unique<DeviceOper>();
    m_pTwo = std::make_unique<DeviceOper>();
    QVERIFY(m_pFour->SetDeviceInfo(&four));
    QVERIFY(m_pTwo->SetDeviceInfo(&two));
    QVERIFY(m_pFour->LoginDevice(false) > 0);
    QVERIFY(m_pTwo->LoginDevice(false) > 0);
}

void TestRightDownload::init()
{
    for (int i = 0; i < 2; ++i)
        Command("failOps", i, {{"ops", QJsonArray()}});
    // A test that ended the manager ended the library's logins with it.
    for (DeviceOper* pOper : {m_pFour.get(), m_pTwo.get()}) {
        if (!pOper->GetAccessCaps(nullptr)) {
            pOper->LogoutDevice();
            QVERIFY(pOper->LoginDevice(false) > 0);
        }
    }
    QCOMPARE(m_pFour->ClearCardRecords(), QString());
    QCOMPARE(m_pTwo->ClearCardRecords(), QString());
}

void TestRightDownload::cleanupTestCase()
{
    m_pFour.reset();
    m_pTwo.reset();
    m_pEmulator.reset();
    m_pAppDir.reset();
}

Download TestRightDownload::Run(DeviceOper& oper, const QStringList& rights, const QString& strRoleDoors)
{
    Download result;
    QSignalSpy messages(&oper, &DeviceOper::OpereMessageSignal);
    QSignalSpy progress(&oper, &DeviceOper::DeviceProcessSignal);
    std::vector<ACCESSRIGHT> rows = RightRows(rights);
    DEVICE_TASK task = MakeTask(OPER_TASK_DOWNLOAD_CHANGED_RIGHT);
    result.bQueued = oper.PrepareRights(&rows, strRoleDoors);
    if (!result.bQueued)
        return result;
    task.pData = oper.TakePreparedData();
    oper.PushTask(task);
    oper.ExecuteTasks();
    for (const QVariantList& args : messages) {
        QString strMessage =
            QString("%1 %2").arg(int(args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>())).arg(args.at(2).toString());
        const int nTask = int(args.at(3).value<DEVICE_OPER_TASK_TYPE>());
        if (nTask != OPER_TASK_DOWNLOAD_CHANGED_RIGHT)
            strMessage += QString(" (task %1)").arg(nTask);
        result.messages << strMessage;
    }
    for (const QVariantList& args : progress)
        result.progress << args;
    return result;
}

// --- Record numbers -------------------------------------------------------------

void TestRightDownload::cardRecordNumbers_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("sameAs");  // a card text that must give the same number, or ""
    QTest::addColumn<qint64>("number");   // -1: made from the text (neither 0 nor 0xFFFFFFFF)

    QTest::newRow("eight hex digits") << "1A2B3C4D" << "1a2b3c4d" << qint64(0x1A2B3C4D);
    QTest::newRow("short hex, leading zeros") << "A" << "0000000A" << qint64(10);
    QTest::newRow("above 2^31") << "F0000001" << "" << qint64(0xF0000001u);
    QTest::newRow("long form of a card") << "0000000010000000" << "10000000" << qint64(0x10000000);
    QTest::newRow("nine digits") << "123456789" << "" << qint64(-1);
    QTest::newRow("not hexadecimal") << "AB-CD-01" << "ab-cd-01" << qint64(-1);
    QTest::newRow("a 0x prefix is text") << "0x1A" << "" << qint64(-1);
    QTest::newRow("blanks are text") << " 1A" << "" << qint64(-1);
    QTest::newRow("empty") << "" << "" << qint64(0);
}

void TestRightDownload::cardRecordNumbers()
{
    QFETCH(QString, card);
    QFETCH(QString, sameAs);
    QFETCH(qint64, number);
    const quint32 nGot = DeviceOper::CardRecordNumber(card);
    if (number >= 0) {
        QCOMPARE(qint64(nGot), number);
    } else {
        QVERIFY(nGot != 0 && nGot != 0xFFFFFFFFu);
        // Not what the hexadecimal reading of any part would give.
        QVERIFY(nGot != DeviceOper::CardRecordNumber("1A"));
    }
    if (!sameAs.isEmpty())
        QCOMPARE(DeviceOper::CardRecordNumber(sameAs), nGot);
    QVERIFY(DeviceOper::CardRecordNumber("AB-CD-01") != DeviceOper::CardRecordNumber("AB-CD-02"));
}

void TestRightDownload::hexToBytes()
{
    const auto pBytes = DeviceOper::HexToBytes("0A1bZZ", 4);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(pBytes.get()), 5), QByteArray("\x0A\x1B\0\0\0", 5));
    // The buffer holds 768 bytes however many are asked for.
    const auto pAll = DeviceOper::HexToBytes(QString("FF").repeated(800), 2000);
    QCOMPARE(int(static_cast<unsigned char>(pAll[767])), 0xFF);
}

// An insert takes the card's own number and is refused where a record is.
void TestRightDownload::insertNeverOverwrites()
{
    controllerlib::CardRecord card{};
    card.size = int32_t(sizeof(card));
    card.recordNumber = -1;
    std::strcpy(card.cardNumber, "ABC");
    QCOMPARE(m_pFour->InsertCardRecord(&card), QString());
    QCOMPARE(card.recordNumber, 0xABC);
    card.recordNumber = -1;
    QCOMPARE(m_pFour->InsertCardRecord(&card), QString("Insert card failed:5"));
    QCOMPARE(Cards(*m_pEmulator, 0), QStringList{"ABC::"});
}

// --- What the controller holds after a download -------------------------------------

void TestRightDownload::cardsOnTheController_data()
{
    QTest::addColumn<QStringList>("before");  // a download run first
    QTest::addColumn<QStringList>("rights");
    QTest::addColumn<QString>("roleDoors");
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QStringList>("messages");

    const QString ok = "3 1/0/0/";
    QTest::newRow("direct right, two doors") << QStringList() << QStringList{"P1 mask=12 tt=0203FFFF card=1A2B3C4D"}
                                             << "" << QStringList{"1A2B3C4D:0,1:1,2"}
                                             << QStringList{"5 1/P1/439041101/ok", ok};
    QTest::newRow("00 any time, FF no right") << QStringList() << QStringList{"P1 mask=15 tt=00FF05FF card=11"} << ""
                                              << QStringList{"11:0,2:255,4"} << QStringList{"5 1/P1/17/ok", ok};
    QTest::newRow("direct deleted, role present")
        << QStringList() << QStringList{"P1 mask=8 tt=01FFFFFF oper=3 role=7 roper=0 rtg=3 card=22"} << ""
        << QStringList{"22:2,3:2,2"} << QStringList{"5 1/P1/34/ok", ok};
    QTest::newRow("direct and role: the direct schedule wins")
        << QStringList() << QStringList{"P1 mask=10 tt=05FF06FF role=7 roper=0 rtg=3 card=22"} << ""
        << QStringList{"22:0,2,3:4,5,2"} << QStringList{"5 1/P1/34/ok", ok};
    QTest::newRow("role time group 0 is any time")
        << QStringList() << QStringList{"P1 dev=-1 role=7 roper=0 rtg=0 card=33"} << ""
        << QStringList{"33:2,3:255,255"} << QStringList{"5 1/P1/51/ok", ok};
    QTest::newRow("an empty role code is no role")
        << QStringList() << QStringList{"P1 mask=8 tt=01FFFFFF role= roper=0 card=AB"} << "" << QStringList{"AB:0:0"}
        << QStringList{"5 1/P1/171/ok", ok};
    QTest::newRow("role-door text 3100: door 0 lost, door 1 gained")
        << QStringList() << QStringList{"P1 dev=-1 role=9 roper=0 rtg=2 card=99"} << "3100" << QStringList{"99:1:1"}
        << QStringList{"5 1/P1/153/ok", ok};
    QTest::newRow("both rights deleted: removed")
        << QStringList{"P1 mask=8 tt=01FFFFFF card=44"}
        << QStringList{"P1 mask=8 tt=01FFFFFF oper=3 roper=3 card=44 rec=68"} << "" << QStringList()
        << QStringList{"6 1/P1/-1/ok", ok};
    QTest::newRow("blank card: the stored record removed")
        << QStringList{"P1 mask=8 tt=01FFFFFF card=55 sp=4321"}
        << QStringList{"P1 mask=8 tt=01FFFFFF card= rec=85 sp=4321"} << "" << QStringList()
        << QStringList{"6 1/P1/-1/ok", ok};
    QTest::newRow("no door with a right: removed")
        << QStringList{"P1 mask=8 tt=01FFFFFF card=66"} << QStringList{"P1 mask=8 tt=FFFFFFFF card=66 rec=102"}
        << "" << QStringList() << QStringList{"6 1/P1/-1/ok", ok};
    QTest::newRow("two cards: both kept, one report")
        << QStringList() << QStringList{"P1 mask=4 tt=FF02FFFF card=11,22"} << ""
        << QStringList{"11:1:1", "22:1:1"} << QStringList{"5 1/P1/17/ok", ok};
    QTest::newRow("second card added to a written one")
        << QStringList{"P1 mask=4 tt=FF02FFFF card=11"} << QStringList{"P1 mask=4 tt=FF02FFFF card=11,22 rec=17"}
        << "" << QStringList{"11:1:1", "22:1:1"} << QStringList{"5 1/P1/17/ok", ok};
    QTest::newRow("a trailing comma is no card")
        << QStringList{"P1 mask=4 tt=FF02FFFF card=11"} << QStringList{"P1 mask=4 tt=FF02FFFF card=11, rec=17"}
        << "" << QStringList{"11:1:1"} << QStringList{"5 1/P1/17/ok", ok};
    QTest::newRow("replaced card: the old record goes")
        << QStringList{"P1 mask=8 tt=01FFFFFF card=77"} << QStringList{"P1 mask=8 tt=01FFFFFF card=88 rec=119"}
        << "" << QStringList{"88:0:0"} << QStringList{"5 1/P1/136/ok", ok};
    QTest::newRow("replaced card with a password: both old records go")
        << QStringList{"P1 mask=8 tt=01FFFFFF card=77 sp=1234"}
        << QStringList{"P1 mask=8 tt=01FFFFFF card=88 rec=119 sp=1234"} << "" << QStringList{"88:0:0:pw=1234"}
        << QStringList{"5 1/P1/136/ok", ok};
    QTest::newRow("fingerprints of 512 and 511 characters")
        << QStringList() << QStringList{"P1 mask=8 tt=01FFFFFF card=F1 fp=512,511,512"} << ""
        << QStringList{"F1:0:0:fp=2"} << QStringList{"5 1/P1/241/ok", ok};
    QTest::newRow("three fingerprints") << QStringList()
                                        << QStringList{"P1 mask=8 tt=01FFFFFF card=F1 fp=512,512,512"} << ""
                                        << QStringList{"F1:0:0:fp=3"} << QStringList{"5 1/P1/241/ok", ok};
    QTest::newRow("card password with the card's doors")
        << QStringList() << QStringList{"P1 mask=3 tt=FFFF0101 card=F2 sp=1234"} << ""
        << QStringList{"F2:2,3:0,0:pw=1234"} << QStringList{"5 1/P1/242/ok", ok};
    QTest::newRow("one record per person: the direct row wins over role rows")
        << QStringList()
        << QStringList{"P1 dev=-1 role=7 roper=0 rtg=3 card=12", "P1 mask=8 tt=01FFFFFF role=7 roper=0 rtg=3 card=12",
                       "P2 dev=-1 role=7 roper=0 rtg=4 card=13"}
        << "" << QStringList{"12:0,2,3:0,2,2", "13:2,3:3,3"}
        << QStringList{"5 1/P1/18/ok", "5 1/P2/19/ok", ok};
    QTest::newRow("card 00000000 is revoked")
        << QStringList{"P1 mask=8 tt=01FFFFFF card=00000000"}
        << QStringList{"P1 mask=8 tt=01FFFFFF oper=3 card=00000000 rec=0"} << "" << QStringList()
        << QStringList{"6 1/P1/-1/ok", ok};
    QTest::newRow("a card dropped from the list stops opening")
        << QStringList{"P1 mask=4 tt=FF02FFFF card=11,22 sp=1234"}
        << QStringList{"P1 mask=4 tt=FF02FFFF card=11 rec=17 oldcard=11,22 sp=1234"} << ""
        << QStringList{"11:1:1:pw=1234"} << QStringList{"5 1/P1/17/ok", ok};
    QTest::newRow("a removed person's dropped card goes too")
        << QStringList{"P1 mask=4 tt=FF02FFFF card=11,22"}
        << QStringList{"P1 mask=4 tt=FF02FFFF oper=3 card=11 rec=17 oldcard=22"} << "" << QStringList()
        << QStringList{"6 1/P1/-1/ok", ok};
    QTest::newRow("a reissued card stays with its new holder")
        << QStringList{"P9 mask=8 tt=01FFFFFF card=1234"}
        << QStringList{"P1 mask=4 tt=FF01FFFF card=1234", "P9 mask=8 tt=01FFFFFF card=5678 rec=4660"} << ""
        << QStringList{"1234:1:0", "5678:0:0"} << QStringList{"5 1/P1/4660/ok", "5 1/P9/22136/ok", ok};
    QTest::newRow("a reissued card stays when its old holder is removed")
        << QStringList{"P9 mask=8 tt=01FFFFFF card=1234"}
        << QStringList{"P1 mask=4 tt=FF01FFFF card=1234", "P9 mask=8 oper=3 card=5678 rec=4660"} << ""
        << QStringList{"1234:1:0"} << QStringList{"6 1/P9/-1/ok", "5 1/P1/4660/ok", ok};
    QTest::newRow("a dropped card given to another person stays with it")
        << QStringList{"P1 mask=4 tt=FF02FFFF card=11,22"}
        << QStringList{"P1 mask=4 tt=FF02FFFF card=11 rec=17 oldcard=11,22", "P0 mask=8 tt=01FFFFFF card=22"} << ""
        << QStringList{"11:1:1", "22:0:0"} << QStringList{"5 1/P0/34/ok", "5 1/P1/17/ok", ok};
}

void TestRightDownload::cardsOnTheController()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, rights);
    QFETCH(QString, roleDoors);
    QFETCH(QStringList, cards);
    QFETCH(QStringList, messages);

    if (!before.isEmpty()) {
        const Download first = Run(*m_pFour, before);
        QVERIFY(first.bQueued);
        QVERIFY2(first.messages.last() == "3 1/0/0/", qPrintable(first.messages.join(" | ")));
    }
    const Download download = Run(*m_pFour, rights, roleDoors);
    QVERIFY(download.bQueued);
    QCOMPARE(download.messages, messages);
    QCOMPARE(Cards(*m_pEmulator, 0), cards);
}

// A controller takes the rows of its own direct rights and the role rows whose
// role (or the role the person leaves) has a door on it; one person's role rows
// are taken once.
void TestRightDownload::roleRowsPickedPerController()
{
    const QStringList rights{"P1 mask=8 tt=01FFFFFF role=7 roper=0 rtg=2 card=21", "P1 dev=-1 role=7 roper=0 rtg=2 card=21",
                             "P2 dev=-1 role=9 roper=0 rtg=2 card=22", "P3 dev=-1 oldrole=7 roper=3 card=23",
                             "P4 dev=5 mask=8 tt=01FFFFFF card=24"};
    std::vector<ACCESSRIGHT> rows = RightRows(rights);
    QVERIFY(m_pTwo->PrepareRights(&rows, QString()));
    std::vector<ACCESSRIGHT> again = RightRows({"P4 dev=5 mask=8 tt=01FFFFFF card=24"});
    QVERIFY(!m_pTwo->PrepareRights(&again, QString()));

    const Download four = Run(*m_pFour, rights);
    const Download two = Run(*m_pTwo, rights);
    // Controller 1 holds P1's direct doors with role 7's, P2's role door; P3
    // left role 7 and is removed. Controller 2 has role 7 on its door 1 only.
    QCOMPARE(Cards(*m_pEmulator, 0), (QStringList{"21:0,2,3:0,1,1", "22:0:1"}));
    QCOMPARE(Cards(*m_pEmulator, 1), (QStringList{"21:1:1"}));
    QCOMPARE(four.messages, (QStringList{"6 1/P3/-1/ok", "5 1/P1/33/ok", "5 1/P2/34/ok", "3 1/0/0/"}));
    QCOMPARE(two.messages, (QStringList{"6 2/P3/-1/ok", "5 2/P1/33/ok", "3 2/0/0/"}));
}

void TestRightDownload::progressAroundThePasses()
{
    QVERIFY(Run(*m_pFour, {"P1 mask=8 tt=01FFFFFF card=31", "P2 mask=8 tt=01FFFFFF card=32"}).bQueued);
    const Download download = Run(*m_pFour, {"P1 mask=8 oper=3 card=31 rec=49", "P2 mask=8 oper=3 card=32 rec=50",
                                             "P3 mask=8 tt=01FFFFFF card=33", "P4 mask=8 tt=01FFFFFF card=34",
                                             "P5 mask=8 tt=01FFFFFF card=35"});
    const QString ip = m_pEmulator->Address(0);
    QCOMPARE(download.progress, (QList<QVariantList>{{ip, 0, 6, QString()},
                                                     {ip, 2, 6, QString()},
                                                     {ip, 5, 6, QString()},
                                                     {ip, 6, 6, QString()},
                                                     {ip, 1, 1, QString()}}));
    QCOMPARE(Cards(*m_pEmulator, 0), (QStringList{"33:0:0", "34:0:0", "35:0:0"}));
}

// While logged in, a removal the controller refuses is a failure: the card
// still opens, so the revocation must not count as done.
void TestRightDownload::refusedRemovalIsAFailure()
{
    QVERIFY(Run(*m_pFour, {"P1 mask=8 tt=01FFFFFF card=44 sp=77"}).bQueued);
    Command("failOps", 0, {{"ops", QJsonArray{"recordRemove"}}, {"error", 5}});
    const Download download = Run(*m_pFour, {"P1 mask=8 oper=3 card=44 rec=68 sp=77"});
    QCOMPARE(download.messages, QStringList{"4 1/1/-1/"});
    const QString ip = m_pEmulator->Address(0);
    QCOMPARE(download.progress.at(1).mid(0, 3), (QVariantList{ip, 1, 2}));
    QVERIFY2(download.progress.at(1).at(3).toString().startsWith("Name P1/44 /Delete failure! Remove card failed:5"),
             qPrintable(download.progress.at(1).at(3).toString()));
    QCOMPARE(Cards(*m_pEmulator, 0), QStringList{"44:0:0:pw=77"});
}

// A controller that dropped its idle connection (a restart, a network break)
// is logged in again by the download's first call: the grant and the revoke
// reach it, and it listens again as it did.
void TestRightDownload::downloadAfterTheIdleConnectionWasDropped()
{
    QVERIFY(Run(*m_pFour, {"P1 mask=8 tt=01FFFFFF card=51"}).bQueued);
    QVERIFY(m_pFour->StartListen(QString()));
    const long lOldHandle = m_pFour->GetLoginHandle();
    QVERIFY(Command("drop", 0).value("ok").toBool());
    const Download download =
        Run(*m_pFour, {"P1 mask=8 oper=3 card=51 rec=81", "P2 mask=8 tt=01FFFFFF card=52"});
    QCOMPARE(download.messages.last(), QString("3 1/0/0/"));
    QCOMPARE(Cards(*m_pEmulator, 0), QStringList{"52:0:0"});
    QVERIFY(m_pFour->IsLogin());
    QVERIFY(m_pFour->GetLoginHandle() != lOldHandle);
    QVERIFY2(download.messages.contains(QString("3  (task %1)").arg(int(OPER_TASK_START_LISTEN))),
             qPrintable(download.messages.join('|')));
    m_pFour->StopListen(QString(), false);
}

void TestRightDownload::cardsWithoutHexNumbersKeepTheirOwnRecords()
{
    const Download download =
        Run(*m_pFour, {"P1 mask=8 tt=01FFFFFF card=AB-CD-01", "P2 mask=4 tt=FF01FFFF card=AB-CD-02"});
    QCOMPARE(download.messages.last(), QString("3 1/0/0/"));
    QCOMPARE(Cards(*m_pEmulator, 0), (QStringList{"AB-CD-01:0:0", "AB-CD-02:1:0"}));
    QCOMPARE(download.messages.first(),
             QString("5 1/P1/%1/ok").arg(DeviceOper::CardRecordNumber("AB-CD-01")));
    // Removed again under the same numbers.
    Run(*m_pFour, {QString("P1 mask=8 oper=3 card=AB-CD-01 rec=%1").arg(DeviceOper::CardRecordNumber("AB-CD-01"))});
    QCOMPARE(Cards(*m_pEmulator, 0), QStringList{"AB-CD-02:1:0"});
}

// A card whose record number another card already holds fails with a text
// that says so; the other card stays, also when the failed one is removed.
void TestRightDownload::anotherPersonsCardIsNeverOverwrittenOrRemoved()
{
    const QString strTaken = QString::number(DeviceOper::CardRecordNumber("XY-9"), 16).toUpper();
    QVERIFY(Run(*m_pFour, {"P1 mask=8 tt=01FFFFFF card=XY-9"}).bQueued);
    const Download download = Run(*m_pFour, {"P2 mask=4 tt=FF01FFFF card=" + strTaken});
    QCOMPARE(download.messages, QStringList{"4 1/1/-1/"});
    const QString strReport = download.progress.at(1).at(3).toString();
    QVERIFY2(strReport.startsWith("Name P2/" + strTaken + " /Update failure! Card " + strTaken + " needs record"),
             qPrintable(strReport));
    QVERIFY2(strReport.endsWith("which holds card XY-9."), qPrintable(strReport));

    const Download removal = Run(*m_pFour, {"P2 mask=4 oper=3 card=" + strTaken});
    QCOMPARE(removal.messages, (QStringList{"6 1/P2/-1/ok", "3 1/0/0/"}));
    QCOMPARE(Cards(*m_pEmulator, 0), QStringList{"XY-9:0:0"});
}

// A second right download queued for the same controller before the first ran
// carries rows of its own: the first still writes what it was given.
void TestRightDownload::laterDispatchLeavesAQueuedDownloadAlone()
{
    // Each download notes in the database what it is about to write.
    RightsFixture fx("rdl_later");
    REQUIRE_TEST_DB(fx.server);
    START_CLEAN(fx, pDb);
    Q_UNUSED(pDb);
    // What they write is granted (a download's end takes off what nobody is granted).
    FIXTURE_OK(fx.AddController(2, 2));
    FIXTURE_OK(fx.AddPerson("P1", "61"));
    FIXTURE_OK(fx.AddPerson("P2", "62"));
    FIXTURE_OK(fx.AddDeviceRight("P1", 2, 8, "01FFFFFF"));
    FIXTURE_OK(fx.AddDeviceRight("P2", 2, 4, "FF01FFFF"));
    DeviceOperManager* pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(*m_pEmulator, 1, 2, 2);
    pManager->AddDevice(&device);
    QSignalSpy messages(pManager, &DeviceOperManager::OpereMessageSignal);
    // The second is dispatched while the first waits for the controller's login.
    pManager->AddTaskDownloadRightVector(RightRows({"P1 dev=2 mask=8 tt=01FFFFFF card=61"}));
    pManager->AddTaskDownloadRightVector(RightRows({"P2 dev=2 mask=4 tt=FF01FFFF card=62"}));
    auto ends = [&] {
        int n = 0;
        for (const QVariantList& args : messages)
            n += args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>() == OPER_MSG_SUCCESS
                 && args.at(3).value<DEVICE_OPER_TASK_TYPE>() == OPER_TASK_DOWNLOAD_CHANGED_RIGHT;
        return n;
    };
    QTRY_COMPARE_WITH_TIMEOUT(ends(), 2, 20000);
    QCOMPARE(Cards(*m_pEmulator, 1), (QStringList{"61:0:0", "62:1:0"}));
    DeviceOperManager::ReleaseInstance();
}

// The road of an edit: change rows in the database, the download reads them,
// each controller's answers mark what was written, and the commit keeps that.
// A deletion the controller refused stays a committed right.
void TestRightDownload::onlyWhatTheControllerAcceptedIsCommitted()
{
    RightsFixture fx("rdl_commit");
    REQUIRE_TEST_DB(fx.server);
    START_CLEAN(fx, pDb);
    FIXTURE_OK(fx.AddPerson("P1", "1001"));
    FIXTURE_OK(fx.AddPerson("P2", "1002"));
    // P1's card password is written, not removed: only P2's removal meets the refusal.
    FIXTURE_OK(fx.AdminExec("UPDATE ACM_owner SET SUPERPASSWORD = '5150' WHERE OWNER_CODE = 'P1'"));
    FIXTURE_OK(fx.AddController(1, 4));
    FIXTURE_OK(fx.AddDeviceRight("P2", 1, 8, "01FFFFFF", 0x1002));

    DeviceOperManager* pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(*m_pEmulator, 0, 1, 4);
    pManager->AddDevice(&device);
    QSignalSpy messages(pManager, &DeviceOperManager::OpereMessageSignal);
    QSignalSpy progress(pManager, &DeviceOperManager::DeviceProcessSignal);
    // What the main window does with the answers.
    auto feedSyncOk = [&] {
        for (const QVariantList& args : messages) {
            const auto type = args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>();
            const QStringList parts = args.at(2).toString().split('/');
            if (type == OPER_MSG_CARD_WRITTEN || type == OPER_MSG_CARD_REMOVED)
                QVERIFY(pDb->SetRightSyncOK(parts[0].toInt(), parts[1], parts[2]));
        }
    };
    auto batchEnded = [&] {
        return !progress.isEmpty() && progress.last().at(1).toInt() == progress.last().at(2).toInt();
    };

    // Everything as committed: P2's card goes onto the controller.
    const int nAll = 0;
    pManager->AddTaskDownloadRight(nAll);
    QTRY_VERIFY_WITH_TIMEOUT(batchEnded(), 20000);
    QCOMPARE(Cards(*m_pEmulator, 0), QStringList{"1002:0:0"});

    // P1 gets door 1, P2 loses the right; the controller refuses removals.
    FIXTURE_OK(SaveRightEdit(pDb, "P1", 1, 4, "FF01FFFF", 1));
    ACCESSRIGHT revoke;
    revoke.OWNER_CODE = "P2";
    revoke.DEVICE_CODE = 1;
    QCOMPARE(pDb->GetStaffRight(&revoke, 0, true), 1);
    revoke.Oper_Type = 3;
    QVERIFY(pDb->SaveRightChange(revoke, 0));
    Command("failOps", 0, {{"ops", QJsonArray{"recordRemove"}}, {"error", 5}});
    messages.clear();
    progress.clear();
    const int nChanged = 1;
    pManager->AddTaskDownloadRight(nChanged);
    QTRY_VERIFY_WITH_TIMEOUT(batchEnded(), 20000);
    feedSyncOk();
    QCOMPARE(pDb->CommitRightChanges(), 1);
    QCOMPARE(fx.DeviceRights(), (QStringList{"P1|1|4|FF01FFFF|0|4097", "P2|1|8|01FFFFFF|0|4098"}));
    QCOMPARE(Cards(*m_pEmulator, 0), (QStringList{"1001:1:0:pw=5150", "1002:0:0"}));

    // The controller takes removals again; the operator revokes once more.
    Command("failOps", 0, {{"ops", QJsonArray()}});
    QCOMPARE(pDb->GetStaffRight(&revoke, 0, true), 1);
    revoke.Oper_Type = 3;
    QVERIFY(pDb->SaveRightChange(revoke, 0));
    messages.clear();
    progress.clear();
    pManager->AddTaskDownloadRight(nChanged);
    QTRY_VERIFY_WITH_TIMEOUT(batchEnded(), 20000);
    feedSyncOk();
    QCOMPARE(pDb->CommitRightChanges(), 1);
    QCOMPARE(fx.DeviceRights(), QStringList{"P1|1|4|FF01FFFF|0|4097"});
    QCOMPARE(Cards(*m_pEmulator, 0), QStringList{"1001:1:0:pw=5150"});
    DeviceOperManager::ReleaseInstance();
}

// Across downloads, through the database: a card dropped from a person's list
// is removed by the next download of the person's changes, and a card that
// went to another person, whose right was written earlier, is never removed
// by its old holder's download, not even when the other person's list names
// it in another form ("00000022" for "22") and beside a first card of its own.
void TestRightDownload::cardsTheDatabaseGaveAwayStay()
{
    RightsFixture fx("rdl_reissue");
    REQUIRE_TEST_DB(fx.server);
    START_CLEAN(fx, pDb);
    FIXTURE_OK(fx.AddPerson("P1", "11,22"));
    FIXTURE_OK(fx.AddPerson("P2", "5678"));
    FIXTURE_OK(fx.AddController(1, 4));
    FIXTURE_OK(fx.AddDeviceRight("P1", 1, 4, "FF02FFFF", 0x11));
    FIXTURE_OK(fx.AddDeviceRight("P2", 1, 8, "01FFFFFF", 0x1234));

    DeviceOperManager* pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(*m_pEmulator, 0, 1, 4);
    pManager->AddDevice(&device);
    QSignalSpy progress(pManager, &DeviceOperManager::DeviceProcessSignal);
    auto batchEnded = [&] {
        return !progress.isEmpty() && progress.last().at(1).toInt() == progress.last().at(2).toInt();
    };
    // P1's two cards, and card 1234 as P2 held it before it went to P3.
    QVERIFY(Run(*m_pFour, {"P2 mask=8 tt=01FFFFFF card=1234"}).bQueued);
    QVERIFY(Run(*m_pFour, {"P1 mask=4 tt=FF02FFFF card=11,22"}).bQueued);
    FIXTURE_OK(fx.AddPerson("P3", "1234"));
    FIXTURE_OK(fx.AddDeviceRight("P3", 1, 1, "FFFFFF01", 0x1234));
    QVERIFY(Run(*m_pFour, {"P3 mask=1 tt=FFFFFF01 card=1234"}).bQueued);

    // P1 keeps card 11 only.
    STAFF staff;
    staff.OWNER_CODE = "P1";
    QVERIFY(pDb->GetStaff(&staff));
    staff.CARD_NUMBER = "11";
    QVERIFY2(pDb->ModifyStaff(staff, true, QString(), QString()), qPrintable(pDb->GetLastError()));
    QCOMPARE(fx.AdminValue("SELECT OLD_CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = 'P1'"), QString("22"));
    // P4 takes card 22 padded, after a card of its own, and is written.
    FIXTURE_OK(fx.AddPerson("P4", "33,00000022"));
    FIXTURE_OK(fx.AddDeviceRight("P4", 1, 2, "FFFF01FF", 0x33));
    QVERIFY(Run(*m_pFour, {"P4 mask=2 tt=FFFF01FF card=33,00000022"}).bQueued);
    // P2's pending change still names the record of the card P3 holds now.
    FIXTURE_OK(fx.AdminExec(QString("INSERT INTO `%1` (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, "
                                    "Oper_Type, RecNumber) VALUES ('P2', 8, 1, '01FFFFFF', 2, %2)")
                                .arg(pDb->GetDeviceRightChangeTable())
                                .arg(0x1234)));

    const int nChanged = 1;
    pManager->AddTaskDownloadRight(nChanged);
    QTRY_VERIFY_WITH_TIMEOUT(batchEnded(), 20000);
    QCOMPARE(Cards(*m_pEmulator, 0), (QStringList{"00000022:2:0", "11:1:1", "1234:3:0", "33:2:0", "5678:0:0"}));
    DeviceOperManager::ReleaseInstance();
}


// A download whose rows cannot be read reaches no controller and ends as
// failed with the database's reason, whichever way it was asked for; the
// change stays pending for the next one.
void TestRightDownload::downloadWhoseRowsCannotBeReadFails_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("changes, prepared off the window's thread") << 0;
    QTest::newRow("one person, prepared off the window's thread") << 1;
    QTest::newRow("changes, read on the calling thread") << 2;
}

void TestRightDownload::downloadWhoseRowsCannotBeReadFails()
{
    QFETCH(int, way);
    RightsFixture fx("rdl_unread");
    REQUIRE_TEST_DB(fx.server);
    START_CLEAN(fx, pDb);
    FIXTURE_OK(fx.AddPerson("P1", "1001"));
    FIXTURE_OK(fx.AddController(1, 4));
    ACCESSRIGHT grant = Right("P1", 1, 8, "01FFFFFF", 1);
    QVERIFY(pDb->SaveRightChange(grant, 0));
    // The role change table gone: the role rows cannot be read.
    const QString strRoleTable = pDb->GetRoleRightChangeTable();
    FIXTURE_OK(fx.AdminExec("RENAME TABLE `" + strRoleTable + "` TO `" + strRoleTable + "_away`"));

    DeviceOperManager* pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(*m_pEmulator, 0, 1, 4);
    pManager->AddDevice(&device);
    QSignalSpy progress(pManager, &DeviceOperManager::DeviceProcessSignal);
    if (way == 0)
        pManager->QueueDownloadRight(1);
    else if (way == 1)
        pManager->QueueDownloadPersonRight("P1");
    else
        pManager->AddTaskDownloadRight(1);
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(1).toInt() == progress.last().at(2).toInt(),
                             20000);
    const QString strEnd = progress.last().at(3).toString();
    QVERIFY2(!strEnd.isEmpty() && strEnd != "norun", qPrintable(strEnd));
    QVERIFY2(strEnd.contains(strRoleTable, Qt::CaseInsensitive), qPrintable(strEnd));
    QCOMPARE(Cards(*m_pEmulator, 0), QStringList());
    FIXTURE_OK(fx.AdminExec("RENAME TABLE `" + strRoleTable + "_away` TO `" + strRoleTable + "`"));
    QCOMPARE(fx.DeviceChanges(pDb), QStringList{"P1|1|8|01FFFFFF|1|-1|0"});
    DeviceOperManager::ReleaseInstance();
}

// A commit that lands between a full download's read and its end may have
// put on the controller what the download then wrote over with the older
// rights: the download's end sees the controller's commit count moved and
// marks every person it wrote, and every person the controller grants, for
// the next download of changes; whichever way the full download was asked
// for (the synchronous one used to carry no count, and marked nobody).
void TestRightDownload::fullDownloadOvertakenByACommitMarksItsPersons_data()
{
    QTest::addColumn<bool>("bQueued");
    QTest::newRow("prepared off the window's thread") << true;
    QTest::newRow("read on the calling thread") << false;
}

void TestRightDownload::FullDownloadOfP1(RightsFixture& fx, const QString& strWhenNoted, bool bQueued,
                                         QList<QVariantList>* pProgress, QList<QVariantList>* pMessages,
                                         bool bGrantConfirmed)
{
    FIXTURE_OK(fx.AddPerson("P1", "1001"));
    FIXTURE_OK(fx.AddController(1, 4));
    FIXTURE_OK(fx.AddDeviceRight("P1", 1, 8, "01FFFFFF", 0x1001));
    if (bGrantConfirmed) {
        FIXTURE_OK(SaveRightEdit(CDataBase::GetInstance(), "P1", 1, 8, "02FFFFFF", 2));
        FIXTURE_OK(fx.Download(CDataBase::GetInstance(), {"1/P1"}));
    }
    FIXTURE_OK(fx.AdminExec("CREATE TRIGGER when_noted BEFORE UPDATE ON ACM_DEV_CONTROL FOR EACH ROW "
                            "IF NEW.RIGHT_FULL_WRITES <> OLD.RIGHT_FULL_WRITES THEN "
                            + strWhenNoted + " END IF"));
    DeviceOperManager* pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(*m_pEmulator, 0, 1, 4);
    pManager->AddDevice(&device);
    QSignalSpy messages(pManager, &DeviceOperManager::OpereMessageSignal);
    QSignalSpy progress(pManager, &DeviceOperManager::DeviceProcessSignal);
    const int nAll = 0;
    if (bQueued)
        pManager->QueueDownloadRight(nAll);
    else
        pManager->AddTaskDownloadRight(nAll);
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(1).toInt() == progress.last().at(2).toInt(),
                             20000);
    FIXTURE_OK(fx.AdminExec("DROP TRIGGER when_noted"));
    *pProgress = progress;
    if (pMessages)
        *pMessages = messages;
}

void TestRightDownload::fullDownloadOvertakenByACommitMarksItsPersons()
{
    QFETCH(bool, bQueued);
    RightsFixture fx("rdl_overtaken");
    REQUIRE_TEST_DB(fx.server);
    START_CLEAN(fx, pDb);
    // The commit comes in just before the download's end counts its write.
    QList<QVariantList> progress;
    // (Counted before it writes as well.)
    FullDownloadOfP1(fx, "IF OLD.RIGHT_FULL_WRITES > 0 THEN SET NEW.RIGHT_COMMITS = OLD.RIGHT_COMMITS + 1; END IF;",
                     bQueued, &progress);
    QCOMPARE(fx.AdminValue("SELECT RIGHT_FULL_WRITES FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = 1"), QString("2"));
    QCOMPARE(fx.RewriteMarks(), QStringList{"P1|1"});
    DeviceOperManager::ReleaseInstance();
}

// A person's card leaves the controller once the person is deleted, also
// where a full download that read the rights before the delete wrote it
// again afterwards: the full download's end takes it off itself; the delete
// queues it, and the next download of changes takes it off; its answer
// clears the queue.
void TestRightDownload::aDeletedPersonsCardLeavesTheController_data()
{
    QTest::addColumn<bool>("bDuringFullDownload");
    QTest::newRow("deleted while a full download wrote the card") << true;
    QTest::newRow("deleted with its right still committed") << false;
}

void TestRightDownload::aDeletedPersonsCardLeavesTheController()
{
    QFETCH(bool, bDuringFullDownload);
    RightsFixture fx("rdl_deleted");
    REQUIRE_TEST_DB(fx.server);
    START_CLEAN(fx, pDb);
    FIXTURE_OK(fx.AddPerson("P1", "1001"));
    FIXTURE_OK(fx.AddPerson("P2", "1002"));
    FIXTURE_OK(fx.AddController(1, 4));
    FIXTURE_OK(fx.AddDeviceRight("P1", 1, 8, "01FFFFFF", 0x1001));
    FIXTURE_OK(fx.AddDeviceRight("P2", 1, 8, "01FFFFFF", 0x1002));
    // Another client revokes, commits and deletes P1 after the full download
    // read the rights and before its end.
    if (bDuringFullDownload)
        FIXTURE_OK(fx.AdminExec("CREATE TRIGGER p1_deleted BEFORE UPDATE ON ACM_DEV_CONTROL FOR EACH ROW "
                                "IF NEW.RIGHT_FULL_WRITES <> OLD.RIGHT_FULL_WRITES THEN "
                                "DELETE FROM ACM_ACCESS_DEVICE_RIGHT WHERE OWNER_CODE = 'P1'; "
                                "DELETE FROM ACM_owner WHERE OWNER_CODE = 'P1'; END IF"));

    DeviceOperManager* pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(*m_pEmulator, 0, 1, 4);
    pManager->AddDevice(&device);
    QSignalSpy messages(pManager, &DeviceOperManager::OpereMessageSignal);
    QSignalSpy progress(pManager, &DeviceOperManager::DeviceProcessSignal);
    auto batchEnded = [&] {
        return !progress.isEmpty() && progress.last().at(1).toInt() == progress.last().at(2).toInt();
    };
    const int nAll = 0;
    pManager->AddTaskDownloadRight(nAll);
    QTRY_VERIFY_WITH_TIMEOUT(batchEnded(), 20000);
    if (bDuringFullDownload) {
        // The download's own end takes the card off: nothing waits for a
        // next download that nothing starts.
        FIXTURE_OK(fx.AdminExec("DROP TRIGGER p1_deleted"));
        QCOMPARE(Cards(*m_pEmulator, 0), QStringList{"1002:0:0"});
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_CARD_REMOVAL"), QString("0"));
        DeviceOperManager::ReleaseInstance();
        return;
    }
    QCOMPARE(Cards(*m_pEmulator, 0), (QStringList{"1001:0:0", "1002:0:0"}));
    QVERIFY2(pDb->DeleteStaff("P1"), qPrintable(pDb->GetLastError()));
    QCOMPARE(fx.AdminColumn("SELECT CONCAT_WS('|', DEVICE_CODE, CARD_NUMBER, OWNER_CODE) FROM ACM_CARD_REMOVAL"),
             QStringList{"1|1001|P1"});

    messages.clear();
    progress.clear();
    const int nChanged = 1;
    pManager->AddTaskDownloadRight(nChanged);
    QTRY_VERIFY_WITH_TIMEOUT(batchEnded(), 20000);
    QCOMPARE(Cards(*m_pEmulator, 0), QStringList{"1002:0:0"});
    // What the main window does with the queue entry's answer.
    for (const QVariantList& args : messages) {
        const QStringList parts = args.at(2).toString().split('/');
        if (args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>() == OPER_MSG_CARD_REMOVED && parts.value(1).isEmpty())
            QVERIFY(pDb->SetRightsSyncOK({{parts[0].toInt(), QString(), -1, parts.value(4).toLongLong()}}));
    }
    QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_CARD_REMOVAL"), QString("0"));
    DeviceOperManager::ReleaseInstance();
}

// Without the owners of the cards a download may remove, a removal could
// take a card another person holds now: a failed read of them fails the
// download, which says why and leaves the controller as it was.
void TestRightDownload::aFailedReadOfCardOwnersFailsTheDownload_data()
{
    QTest::addColumn<QString>("strRead");
    QTest::newRow("record owners") << "SELECT RecNumber, OWNER_CODE FROM ACM_ACCESS_DEVICE_RIGHT";
    QTest::newRow("card holders") << "SELECT O.OWNER_CODE, O.CARD_NUMBER FROM acm_owner O";
}

void TestRightDownload::aFailedReadOfCardOwnersFailsTheDownload()
{
    QFETCH(QString, strRead);
    RightsFixture fx("rdl_owners");
    REQUIRE_TEST_DB(fx.server);
    START_CLEAN(fx, pDb);
    FIXTURE_OK(fx.AddPerson("P1", "11,22"));
    FIXTURE_OK(fx.AddController(1, 4));
    FIXTURE_OK(fx.AddDeviceRight("P1", 1, 8, "01FFFFFF", 0x11));

    DeviceOperManager* pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(*m_pEmulator, 0, 1, 4);
    pManager->AddDevice(&device);
    QSignalSpy progress(pManager, &DeviceOperManager::DeviceProcessSignal);
    auto batchEnded = [&] {
        return !progress.isEmpty() && progress.last().at(1).toInt() == progress.last().at(2).toInt();
    };
    const int nAll = 0;
    pManager->AddTaskDownloadRight(nAll);
    QTRY_VERIFY_WITH_TIMEOUT(batchEnded(), 20000);
    QCOMPARE(Cards(*m_pEmulator, 0), (QStringList{"11:0:0", "22:0:0"}));

    // P1's cards replaced: the download removes 11 and 22 where no one else holds them.
    STAFF staff;
    staff.OWNER_CODE = "P1";
    QVERIFY(pDb->GetStaff(&staff));
    staff.CARD_NUMBER = "33";
    QVERIFY2(pDb->ModifyStaff(staff, true, QString(), QString()), qPrintable(pDb->GetLastError()));
    pDb->SetStatementHoldElsewhere(strRead, [] { return CDataBase::StatementFault::Refusal; });
    progress.clear();
    const int nChanged = 1;
    pManager->QueueDownloadRight(nChanged);
    QTRY_VERIFY_WITH_TIMEOUT(batchEnded(), 20000);
    pDb->SetStatementHoldElsewhere(QString(), {});
    const QString strEnd = progress.last().at(3).toString();
    QVERIFY2(strEnd.startsWith(QString::fromUtf8(TranslateText("The rights to download could not be read:"))),
             qPrintable(strEnd));
    QCOMPARE(Cards(*m_pEmulator, 0), (QStringList{"11:0:0", "22:0:0"}));
    DeviceOperManager::ReleaseInstance();
}

// The doors each role holds are read from the database for every download:
// the controller's own lists (the window's cache) lag behind another
// client's change of a role's doors. A read of them that fails writes
// nothing and says what could not be read, whichever way the download was
// asked for; the person's role waits for the next download.
void TestRightDownload::aFailedReadOfTheRoleDoorsWritesNothing_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("changes, prepared off the window's thread") << 0;
    QTest::newRow("changes, read on the calling thread") << 1;
    QTest::newRow("rows read beforehand") << 2;
    QTest::newRow("one controller") << 3;
    QTest::newRow("rows read beforehand, prepared off the window's thread") << 4;
}

void TestRightDownload::aFailedReadOfTheRoleDoorsWritesNothing()
{
    QFETCH(int, way);
    RightsFixture fx("rdl_roledoors");
    REQUIRE_TEST_DB(fx.server);
    START_CLEAN(fx, pDb);
    FIXTURE_OK(fx.AddPerson("P1", "1001"));
    FIXTURE_OK(fx.AddController(1, 4));
    // Role 5 holds door 2 as stored now; the controller's cached list still
    // gives it door 0.
    FIXTURE_OK(fx.AddRoleDoors("(2, 1, 5, 0)"));
    ACCESSRIGHT role = Right("P1", 5, 0, "1", 1);
    role.RIGHT_SOURCE = 0;
    QVERIFY2(pDb->SaveRightChange(role, 1), qPrintable(pDb->GetLastError()));
    const QStringList pending = fx.RoleChanges(pDb);
    QCOMPARE(pending.size(), 1);

    DeviceOperManager* pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(*m_pEmulator, 0, 1, 4);
    device.doors[0].ROLE_IDS = "5";
    pManager->AddDevice(&device);
    QSignalSpy progress(pManager, &DeviceOperManager::DeviceProcessSignal);
    const QString strRoleDoors = "Oper_Type FROM ACM_ACCESS_ROLE_DOOR ORDER BY";
    const int nChanged = 1;
    std::vector<ACCESSRIGHT> rows;
    if (way == 2 || way == 4)
        QVERIFY(pDb->GetRoleRightList(&rows, QString(), -1, QString(), QString(), -1, QString(), true) == 1);
    if (way == 0 || way == 4) {
        for (const ACCESSRIGHT& row : rows)
            pManager->AddRightToList(row);
        pDb->SetStatementHoldElsewhere(strRoleDoors, [] { return CDataBase::StatementFault::Refusal; });
        if (way == 0)
            pManager->QueueDownloadRight(nChanged);
        else
            pManager->QueueDownloadRightList();
    } else {
        pDb->ArmStatementFault(1, CDataBase::StatementFault::Refusal, 1, strRoleDoors);
        if (way == 1)
            pManager->AddTaskDownloadRight(nChanged);
        else if (way == 2)
            pManager->AddTaskDownloadRightVector(std::move(rows));
        else
            pManager->AddTaskDownloadDeviceRight(nChanged, 1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(BatchEnded(progress), 20000);
    pDb->SetStatementHoldElsewhere(QString(), {});
    pDb->DisarmStatementFault();
    const QString strEnd = progress.last().at(3).toString();
    QVERIFY2(strEnd.contains(QString::fromUtf8(TranslateText("The doors of the roles could not be read:"))),
             qPrintable(strEnd));
    QVERIFY(pManager->IsIdle());
    QCOMPARE(Cards(*m_pEmulator, 0), QStringList());
    QCOMPARE(fx.RoleChanges(pDb), pending);
    DeviceOperManager::ReleaseInstance();
}

// A full download whose note the database refused (its count, the persons
// it wrote over another client's confirmations, the cards of persons deleted
// meanwhile) fails, and says why: it used to be only logged while the
// download reported success. It is noted before it writes and at its end:
// refused before, it writes nothing; refused at its end, the count moved
// before it wrote, and a grant confirmed before it, which it wrote over with
// the committed right, is rewritten after its commit (it used to be taken
// as written, and the controller kept the old right). The end refused is
// noted by the next download of the controller.
void TestRightDownload::aFullDownloadNotNotedFails_data()
{
    QTest::addColumn<bool>("bAtEnd");
    QTest::newRow("refused before it writes") << false;
    QTest::newRow("refused at its end") << true;
}

void TestRightDownload::aFullDownloadNotNotedFails()
{
    QFETCH(bool, bAtEnd);
    RightsFixture fx("rdl_unnoted");
    REQUIRE_TEST_DB(fx.server);
    START_CLEAN(fx, pDb);
    QList<QVariantList> progress, messages;
    const QString strRefuse = "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test';";
    FullDownloadOfP1(fx, bAtEnd ? "IF OLD.RIGHT_FULL_WRITES > 0 THEN " + strRefuse + " END IF;" : strRefuse, false,
                     &progress, &messages, true);
    // Written over by the committed right, the confirmed grant (which the
    // commit takes) is written again by the download's end.
    QCOMPARE(Cards(*m_pEmulator, 0), bAtEnd ? QStringList{"1001:0:1"} : QStringList());
    QCOMPARE(pDb->CommitRightChanges(), 1);
    QCOMPARE(fx.DeviceRights(), QStringList{"P1|1|8|02FFFFFF|0|4097"});
    QCOMPARE(fx.RewriteMarks(), bAtEnd ? QStringList{"P1|1"} : QStringList());
    QStringList reports;
    for (const QVariantList& args : progress)
        reports << args.at(3).toString();
    QVERIFY2(!reports.filter("refused by the test").isEmpty(), qPrintable(reports.join('\n')));
    bool bFailed = false;
    for (const QVariantList& args : messages)
        bFailed = bFailed || args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>() == OPER_MSG_FAILED;
    QVERIFY(bFailed);
    if (bAtEnd) {
        // Until its end is noted, every confirmation of the controller is
        // taken as written over; the next download of the controller notes
        // it before it writes, and the pair written after that settles.
        const QString strCount = "SELECT RIGHT_FULL_WRITES FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = 1";
        QCOMPARE(fx.AdminValue(strCount), QString("1"));
        DeviceOperManager* pManager = DeviceOperManager::Instance();
        QSignalSpy next(pManager, &DeviceOperManager::DeviceProcessSignal);
        const int nChanged = 1;
        pManager->QueueDownloadRight(nChanged);
        QTRY_VERIFY_WITH_TIMEOUT(!next.isEmpty() && next.last().at(1).toInt() == next.last().at(2).toInt(), 20000);
        QCOMPARE(fx.AdminValue(strCount), QString("2"));
        FIXTURE_OK(fx.Download(pDb, {"1/P1"}, "4097"));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QVERIFY(fx.RewriteMarks().isEmpty());
        QCOMPARE(fx.DeviceRights(), QStringList{"P1|1|8|02FFFFFF|0|4097"});
    }
    DeviceOperManager::ReleaseInstance();
}

// A download read a person's right; another client then revoked the person,
// ran its download and commit and deleted it (the delete's queue entry taken
// up by a download that found the card not there yet); the download wrote
// the card after. Whatever its kind, its end checks the cards it wrote
// against the persons of now and takes the card of the person gone off the
// controller itself. (Only a full download used to check, and the card
// stayed on the controller for good; then the check queued it for a next
// download that nothing started.)
void TestRightDownload::everyDownloadChecksTheCardsItWrote_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("download of changes") << 1;
    QTest::newRow("download of one person") << 2;
    QTest::newRow("full download") << 0;
}

void TestRightDownload::everyDownloadChecksTheCardsItWrote()
{
    QFETCH(int, kind);
    RightsFixture fx("rdl_checked");
    REQUIRE_TEST_DB(fx.server);
    START_CLEAN(fx, pDb);
    FIXTURE_OK(fx.AddPerson("P1", "1001"));
    FIXTURE_OK(fx.AddController(1, 4));
    if (kind == 0)
        FIXTURE_OK(fx.AddDeviceRight("P1", 1, 8, "01FFFFFF"));
    else
        FIXTURE_OK(SaveRightEdit(pDb, "P1", 1, 8, "01FFFFFF", 1));

    DeviceOperManager* pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(*m_pEmulator, 0, 1, 4);
    pManager->AddDevice(&device);
    QSignalSpy progress(pManager, &DeviceOperManager::DeviceProcessSignal);
    {
        // Held once its rows are read (before its read of the removal queue).
        StatementHold hold(pDb, "UPDATE ACM_CARD_REMOVAL SET SEND_STAMP");
        if (kind == 2)
            pManager->QueueDownloadPersonRight("P1");
        else
            pManager->QueueDownloadRight(kind);
        QTRY_VERIFY_WITH_TIMEOUT(hold.Entered(), 20000);
        for (const QString& strTable : {QString("ACM_owner"), QString("ACM_OWNER_EXIT"),
                                        QString("ACM_ACCESS_DEVICE_RIGHT"), "`" + pDb->GetDeviceRightChangeTable() + "`"})
            FIXTURE_OK(fx.AdminExec("DELETE FROM " + strTable + " WHERE OWNER_CODE = 'P1'"));
        hold.Release();
        QTRY_VERIFY_WITH_TIMEOUT(BatchEnded(progress), 20000);
    }
    QCOMPARE(Cards(*m_pEmulator, 0), QStringList());
    QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_CARD_REMOVAL"), QString("0"));
    QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_RIGHT_DOWNLOAD"), QString("0"));
    DeviceOperManager::ReleaseInstance();
}

// A client that ended while its full download wrote (killed, power lost)
// never noted the download's end: its controller's count of full writes
// stayed odd, so every later confirmation of the controller was taken as
// written over until some full download of it ended, and the card it wrote
// for a person deleted meanwhile was never checked. What it was about to
// write is in the database before the first card goes out: the next start of
// any client, or the next download of the controller, closes the count and
// queues that card, which the download after takes off.
void TestRightDownload::aDownloadWhoseClientEndedIsClosed_data()
{
    QTest::addColumn<bool>("bByStart");
    QTest::newRow("the next start of a client") << true;
    QTest::newRow("the next download of the controller") << false;
}

void TestRightDownload::aDownloadWhoseClientEndedIsClosed()
{
    QFETCH(bool, bByStart);
    RightsFixture fx("rdl_ended");
    REQUIRE_TEST_DB(fx.server);
    START_CLEAN(fx, pDb);
    FIXTURE_OK(fx.AddPerson("P1", "1001"));
    FIXTURE_OK(fx.AddPerson("P2", "1002"));
    FIXTURE_OK(fx.AddController(1, 4));
    FIXTURE_OK(fx.AddDeviceRight("P1", 1, 8, "01FFFFFF"));
    const QString strCount = "SELECT RIGHT_FULL_WRITES FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = 1";
    DEVICE device = EmulatedDevice(*m_pEmulator, 0, 1, 4);
    {
        DeviceOperManager* pManager = DeviceOperManager::Instance();
        pManager->AddDevice(&device);
        QSignalSpy progress(pManager, &DeviceOperManager::DeviceProcessSignal);
        // The full download has written P1's card; before its end is noted,
        // P1 is deleted, and the client goes (its end refused, then never
        // noted: what it kept to note it goes with it).
        StatementHold hold(pDb, "RIGHT_FULL_WRITES = RIGHT_FULL_WRITES + 2", CDataBase::StatementFault::Refusal);
        const int nAll = 0;
        pManager->QueueDownloadRight(nAll);
        QTRY_VERIFY_WITH_TIMEOUT(hold.Entered(), 20000);
        for (const char* pTable : {"ACM_owner", "ACM_OWNER_EXIT", "ACM_ACCESS_DEVICE_RIGHT"})
            FIXTURE_OK(fx.AdminExec(QString("DELETE FROM %1 WHERE OWNER_CODE = 'P1'").arg(pTable)));
        hold.Release();
        QTRY_VERIFY_WITH_TIMEOUT(BatchEnded(progress), 20000);
        // Its polling threads, and their connections, go.
        DeviceOperManager::ReleaseInstance();
    }
    QCOMPARE(Cards(*m_pEmulator, 0), QStringList{"1001:0:0"});
    QCOMPARE(fx.AdminValue(strCount), QString("1"));
    QTRY_COMPARE_WITH_TIMEOUT(
        fx.AdminValue("SELECT COUNT(*) FROM ACM_RIGHT_DOWNLOAD WHERE IS_USED_LOCK(CLIENT_LOCK) IS NULL"), QString("1"),
        5000);

    if (bByStart) {
        pDb = fx.Start();
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
    }
    DeviceOperManager* pManager = DeviceOperManager::Instance();
    pManager->AddDevice(&device);
    QSignalSpy progress(pManager, &DeviceOperManager::DeviceProcessSignal);
    if (!bByStart) {
        // A download that has something to write there.
        FIXTURE_OK(SaveRightEdit(pDb, "P2", 1, 8, "02FFFFFF", 1));
        const int nChanged = 1;
        pManager->QueueDownloadRight(nChanged);
        QTRY_VERIFY_WITH_TIMEOUT(BatchEnded(progress), 20000);
        QCOMPARE(Cards(*m_pEmulator, 0), (QStringList{"1001:0:0", "1002:0:1"}));
    }
    QCOMPARE(fx.AdminValue(strCount), QString("2"));
    QCOMPARE(fx.AdminColumn("SELECT CONCAT_WS('|', DEVICE_CODE, CARD_NUMBER, OWNER_CODE) FROM ACM_CARD_REMOVAL"),
             QStringList{"1|1001|P1"});
    QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_RIGHT_DOWNLOAD"), QString("0"));

    progress.clear();
    const int nChanged = 1;
    pManager->QueueDownloadRight(nChanged);
    QTRY_VERIFY_WITH_TIMEOUT(BatchEnded(progress), 20000);
    QVERIFY(!Cards(*m_pEmulator, 0).contains("1001:0:0"));
    DeviceOperManager::ReleaseInstance();
}

QTEST_GUILESS_MAIN(TestRightDownload)
// The full download's end read P1's grant (doors 0 and 1, the other
// client's sent change over the committed door 0 its passes wrote) and was
// about to write it; meanwhile the other client revoked P1 and deleted it.
// The card the end wrote is looked at again: nobody holds it, it goes.
void TestRightDownload::aFullDownloadsEndLooksAgainAtWhatItWrote()
{
    RightsFixture fx("rdl_again");
    REQUIRE_TEST_DB(fx.server);
    START_CLEAN(fx, pDb);
    FIXTURE_OK(fx.AddController(1, 4));
    FIXTURE_OK(fx.AddPerson("P1", "1001"));
    FIXTURE_OK(fx.AddDeviceRight("P1", 1, 8, "01FFFFFF", 0x1001));
    const QString strOther = "`99_device_right_change`";
    FIXTURE_OK(fx.AdminExec("CREATE TABLE " + strOther + " LIKE `" + pDb->GetDeviceRightChangeTable() + "`"));
    FIXTURE_OK(fx.AdminExec("INSERT INTO " + strOther + " (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, "
                            "Oper_Type, RecNumber, SyncOK, BASE_RIGHT) VALUES ('P1', 12, 1, '0101FFFF', 2, -1, 0, "
                            "'8:01FFFFFF')"));

    DeviceOperManager* pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(*m_pEmulator, 0, 1, 4);
    pManager->AddDevice(&device);
    QSignalSpy messages(pManager, &DeviceOperManager::OpereMessageSignal);
    QSignalSpy progress(pManager, &DeviceOperManager::DeviceProcessSignal);
    {
        // Held within the end's read of the grants (this client's role rows, its last table).
        StatementHold hold(pDb, " WHERE Oper_Type <> 4");
        const int nAll = 0;
        pManager->AddTaskDownloadRight(nAll);
        QTRY_VERIFY_WITH_TIMEOUT(hold.Entered(), 20000);
        for (const QString& strTable : {QString("ACM_owner"), QString("ACM_OWNER_EXIT"),
                                        QString("ACM_ACCESS_DEVICE_RIGHT"), strOther})
            FIXTURE_OK(fx.AdminExec("DELETE FROM " + strTable + " WHERE OWNER_CODE = 'P1'"));
        hold.Release();
        QTRY_VERIFY_WITH_TIMEOUT(BatchEnded(progress), 20000);
    }
    QCOMPARE(Cards(*m_pEmulator, 0), QStringList());
    QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_CARD_REMOVAL"), QString("0"));
    bool bSucceeded = false;
    for (const QVariantList& args : messages) {
        if (args.at(3).value<DEVICE_OPER_TASK_TYPE>() == OPER_TASK_DOWNLOAD_ALL_RIGHT)
            bSucceeded = args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>() == OPER_MSG_SUCCESS;
    }
    QVERIFY(bSucceeded);
    DeviceOperManager::ReleaseInstance();
}

#include "tst_right_download.moc"

// A download of changes writes what it read; by its end another client may
// have given the code again (deleted and added with the same card) or given
// the card to another person with other doors. Its end compares each card it
// wrote with what the card's holder is granted there now and writes that, or
// removes the card when nobody holding it is granted anything there, before
// it reports: nothing waits for a later download that nothing starts.
void TestRightDownload::aDownloadsEndWritesWhatTheCardsHolderIsGranted_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QStringList>("cards");
    QTest::newRow("P1 deleted and added again with its card and no right") << "again" << QStringList();
    QTest::newRow("P1 deleted, its card given to P5 with door 0") << "deleted" << QStringList{"1001:0:0"};
    QTest::newRow("P1's card reissued to P5 with door 0") << "reissued" << QStringList{"1001:0:0"};
}

void TestRightDownload::aDownloadsEndWritesWhatTheCardsHolderIsGranted()
{
    QFETCH(QString, meanwhile);
    QFETCH(QStringList, cards);
    RightsFixture fx("rdl_holder");
    REQUIRE_TEST_DB(fx.server);
    START_CLEAN(fx, pDb);
    FIXTURE_OK(fx.AddPerson("P1", "1001"));
    FIXTURE_OK(fx.AddController(1, 4));
    // Doors 0 and 1, granted by this client.
    FIXTURE_OK(SaveRightEdit(pDb, "P1", 1, 12, "0101FFFF", 1));

    DeviceOperManager* pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(*m_pEmulator, 0, 1, 4);
    pManager->AddDevice(&device);
    QSignalSpy progress(pManager, &DeviceOperManager::DeviceProcessSignal);
    {
        // Held once its rows are read; another client works meanwhile.
        StatementHold hold(pDb, "UPDATE ACM_CARD_REMOVAL SET SEND_STAMP");
        const int nChanged = 1;
        pManager->QueueDownloadRight(nChanged);
        QTRY_VERIFY_WITH_TIMEOUT(hold.Entered(), 20000);
        if (meanwhile != "reissued") {
            // The delete revokes every client's rows of the person.
            for (const QString& strTable : {QString("ACM_owner"), QString("ACM_OWNER_EXIT"),
                                            QString("ACM_ACCESS_DEVICE_RIGHT"),
                                            "`" + pDb->GetDeviceRightChangeTable() + "`"})
                FIXTURE_OK(fx.AdminExec("DELETE FROM " + strTable + " WHERE OWNER_CODE = 'P1'"));
        } else {
            FIXTURE_OK(fx.AdminExec("UPDATE ACM_owner SET CARD_NUMBER = '2002' WHERE OWNER_CODE = 'P1'"));
        }
        if (meanwhile == "again") {
            FIXTURE_OK(fx.AddPerson("P1", "1001"));
        } else {
            // Granted, downloaded and committed by the other client.
            FIXTURE_OK(fx.AddPerson("P5", "1001"));
            FIXTURE_OK(fx.AddDeviceRight("P5", 1, 8, "01FFFFFF", 0x1001));
        }
        hold.Release();
        QTRY_VERIFY_WITH_TIMEOUT(BatchEnded(progress), 20000);
    }
    QCOMPARE(Cards(*m_pEmulator, 0), cards);
    QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_CARD_REMOVAL"), QString("0"));
    QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_RIGHT_DOWNLOAD"), QString("0"));
    DeviceOperManager::ReleaseInstance();
}

// A queued removal of a card that a stored person holds now is not skipped
// for that person's sake: the card gets that person's grant there, or goes
// when that person is granted nothing there.
void TestRightDownload::aQueuedRemovalOfACardAnotherHoldsGivesItTheHoldersGrant_data()
{
    QTest::addColumn<bool>("bGranted");
    QTest::addColumn<QStringList>("cards");
    QTest::newRow("holder granted nothing there (another client's revoke pending)") << false << QStringList();
    QTest::newRow("holder granted door 0 there") << true << QStringList{"1001:0:0"};
}

void TestRightDownload::aQueuedRemovalOfACardAnotherHoldsGivesItTheHoldersGrant()
{
    QFETCH(bool, bGranted);
    QFETCH(QStringList, cards);
    RightsFixture fx("rdl_queued");
    REQUIRE_TEST_DB(fx.server);
    START_CLEAN(fx, pDb);
    FIXTURE_OK(fx.AddController(1, 4));
    FIXTURE_OK(fx.AddPerson("P5", "1001"));
    if (bGranted) {
        FIXTURE_OK(fx.AddDeviceRight("P5", 1, 8, "01FFFFFF", 0x1001));
    } else {
        // A row that reaches the controller and grants nothing: another
        // client's revoke of a right already gone, not sent yet.
        const QString strOther = "`99_device_right_change`";
        FIXTURE_OK(fx.AdminExec("CREATE TABLE " + strOther + " LIKE `" + pDb->GetDeviceRightChangeTable() + "`"));
        FIXTURE_OK(fx.AdminExec("INSERT INTO " + strOther + " (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, "
                                "Oper_Type, RecNumber) VALUES ('P5', 8, 1, 'FFFFFFFF', 3, -1)"));
    }
    // The card as a deleted person had it (doors 0 and 1), queued for removal.
    QVERIFY(Command("putCard", 0,
                    {{"card", QJsonObject{{"cardNumber", "1001"}, {"doors", QJsonArray{0, 1}},
                                          {"schedules", QJsonArray{0, 0}}}}})
                .value("ok")
                .toBool());
    FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_CARD_REMOVAL (DEVICE_CODE, CARD_NUMBER, OWNER_CODE) "
                            "VALUES (1, '1001', 'P1')"));

    DeviceOperManager* pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(*m_pEmulator, 0, 1, 4);
    pManager->AddDevice(&device);
    QSignalSpy progress(pManager, &DeviceOperManager::DeviceProcessSignal);
    const int nChanged = 1;
    pManager->QueueDownloadRight(nChanged);
    QTRY_VERIFY_WITH_TIMEOUT(BatchEnded(progress), 20000);
    QCOMPARE(Cards(*m_pEmulator, 0), cards);
    DeviceOperManager::ReleaseInstance();
}

// A full download ends with the controller holding exactly what the database
// grants there, card by card, whatever put a record there: a stored person's
// card without a right there, a card another program wrote under a number
// of its own, a granted card also held under another number with other
// doors; also a controller the database grants nothing on. Its end says how
// many records it removed and wrote again.
void TestRightDownload::aFullDownloadLeavesExactlyTheGrants_data()
{
    QTest::addColumn<bool>("bGranted");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QJsonObject>("stray");
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QString>("end");
    const QStringList granted{"1001:0:0"};
    QTest::newRow("stored person without a right there")
        << true << QString() << QJsonObject{{"cardNumber", "1002"}, {"doors", QJsonArray{1}}, {"schedules", QJsonArray{255}}}
        << granted << "1/0/0/1/0";
    QTest::newRow("card written behind the clients under a number of its own")
        << true << QString()
        << QJsonObject{{"cardNumber", "9999"}, {"recordNumber", 77}, {"doors", QJsonArray{0}},
                       {"schedules", QJsonArray{255}}}
        << granted << "1/0/0/1/0";
    QTest::newRow("granted card under another number with other doors")
        << true << QString()
        << QJsonObject{{"cardNumber", "1001"}, {"recordNumber", 55}, {"doors", QJsonArray{0, 1, 2}},
                       {"schedules", QJsonArray{255, 255, 255}}}
        << granted << "1/0/0/1/0";
    QTest::newRow("nothing granted on the controller")
        << false << QString() << QJsonObject{{"cardNumber", "1002"}, {"doors", QJsonArray{1}}, {"schedules", QJsonArray{255}}}
        << QStringList() << "1/0/0/1/0";
    // Another client's revoke of the right, sent and taken by the controller
    // while this download wrote, its answer not stored yet: the right is on
    // its way out, and the card this download wrote goes again.
    QTest::newRow("right another client's download has sent the revoke of")
        << true << QString("revoke") << QJsonObject{{"cardNumber", "1002"}, {"doors", QJsonArray{1}}, {"schedules", QJsonArray{255}}}
        << QStringList() << "1/0/0/2/0";
    // Another client's change of the role's time group, sent (the person
    // confirmed on some controller, its answer not stored yet): its commit
    // takes the role, and the card this download wrote with the committed
    // time group is written again with the sent one; this client's companion
    // of the person, carrying the committed role, does not bring it back.
    QTest::newRow("role another client's download has sent a change of")
        << true << QString("role") << QJsonObject{{"cardNumber", "1002"}, {"doors", QJsonArray{1}}, {"schedules", QJsonArray{255}}}
        << QStringList{"1001:0,1:0,1"} << "1/0/0/1/1";
}

void TestRightDownload::aFullDownloadLeavesExactlyTheGrants()
{
    QFETCH(bool, bGranted);
    QFETCH(QString, sent);
    QFETCH(QJsonObject, stray);
    QFETCH(QStringList, cards);
    QFETCH(QString, end);
    RightsFixture fx("rdl_exact");
    REQUIRE_TEST_DB(fx.server);
    START_CLEAN(fx, pDb);
    FIXTURE_OK(fx.AddController(1, 4));
    FIXTURE_OK(fx.AddPerson("P1", "1001"));
    FIXTURE_OK(fx.AddPerson("P2", "1002"));
    if (bGranted)
        FIXTURE_OK(fx.AddDeviceRight("P1", 1, 8, "01FFFFFF", 0x1001));
    if (sent == "role") {
        // P1 holds role 8 (door 1) with time group 3; the other client's row gives it time group 2.
        FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_ACCESS_ROLE (ROLE_CODE, ROLE_NAME) VALUES (8, 'Day')"));
        FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, Oper_Type) "
                                "VALUES (1, 1, 8, 0)"));
        FIXTURE_OK(fx.AddRoleRight("P1", 8, "3"));
        const QString strOther = "`99_role_right_change`";
        FIXTURE_OK(fx.AdminExec("CREATE TABLE " + strOther + " LIKE `" + pDb->GetRoleRightChangeTable() + "`"));
        FIXTURE_OK(fx.AdminExec("INSERT INTO " + strOther + " (OWNER_CODE, ROLE_CODE, OLD_ROLE_CODE, TIME_TEMPLATE_ID, "
                                "Oper_Type, RecNumber, SyncOK, BASE_RIGHT) VALUES ('P1', 8, '8', '2', 2, -1, 0, '8:3')"));
        // This client's companion of P1, carrying the committed role.
        FIXTURE_OK(fx.AdminExec("INSERT INTO `" + pDb->GetRoleRightChangeTable() + "` (OWNER_CODE, ROLE_CODE, "
                                "TIME_TEMPLATE_ID, Oper_Type, RecNumber, SyncOK, BASE_RIGHT) VALUES ('P1', 8, '3', 4, -1, "
                                "0, '8:3')"));
    }
    if (sent == "revoke") {
        // Sent: the row carries the committed right it went out against.
        const QString strOther = "`99_device_right_change`";
        FIXTURE_OK(fx.AdminExec("CREATE TABLE " + strOther + " LIKE `" + pDb->GetDeviceRightChangeTable() + "`"));
        FIXTURE_OK(fx.AdminExec("INSERT INTO " + strOther + " (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, "
                                "Oper_Type, RecNumber, SyncOK, BASE_RIGHT) VALUES ('P1', 8, 1, '01FFFFFF', 3, -1, 0, "
                                "'8:01FFFFFF')"));
    }
    QVERIFY(Command("putCard", 0, {{"card", stray}}).value("ok").toBool());

    DeviceOperManager* pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(*m_pEmulator, 0, 1, 4);
    pManager->AddDevice(&device);
    QSignalSpy messages(pManager, &DeviceOperManager::OpereMessageSignal);
    QSignalSpy progress(pManager, &DeviceOperManager::DeviceProcessSignal);
    const int nAll = 0;
    pManager->AddTaskDownloadRight(nAll);
    QTRY_VERIFY_WITH_TIMEOUT(BatchEnded(progress), 20000);
    QCOMPARE(Cards(*m_pEmulator, 0), cards);
    QStringList ends;
    for (const QVariantList& args : messages) {
        const auto type = args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>();
        if ((type == OPER_MSG_SUCCESS || type == OPER_MSG_FAILED)
            && args.at(3).value<DEVICE_OPER_TASK_TYPE>() == OPER_TASK_DOWNLOAD_ALL_RIGHT)
            ends << args.at(2).toString();
    }
    QCOMPARE(ends.join(" "), end);
    DeviceOperManager::ReleaseInstance();
}

// The answers of a download as the window stores them: every card written or
// removed, the removal queue's entry (of no person) with the reading it answers.
static std::vector<CDataBase::RightConfirmation> Confirmations(const QSignalSpy& messages)
{
    std::vector<CDataBase::RightConfirmation> confirmations;
    for (const QVariantList& args : messages) {
        const auto type = args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>();
        const QStringList parts = args.at(2).toString().split('/');
        if ((type == OPER_MSG_CARD_WRITTEN || type == OPER_MSG_CARD_REMOVED) && parts.size() >= 3)
            confirmations.push_back({parts[0].toInt(), parts[1], parts[2].toLongLong(),
                                     parts.value(4, "-1").toLongLong()});
    }
    return confirmations;
}

// The end message of a full download: "<type> <text>".
static QStringList FullDownloadEnds(const QSignalSpy& messages)
{
    QStringList ends;
    for (const QVariantList& args : messages) {
        const auto type = args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>();
        if ((type == OPER_MSG_SUCCESS || type == OPER_MSG_FAILED)
            && args.at(3).value<DEVICE_OPER_TASK_TYPE>() == OPER_TASK_DOWNLOAD_ALL_RIGHT)
            ends << QString("%1 %2").arg(int(type)).arg(args.at(2).toString());
    }
    return ends;
}

// A queued removal of a card another person holds now counts as taken once
// the removal pass took it (the controller's answer clears the queue's row);
// settling it is the download's end's. An end that cannot settle it (the
// database refuses its read of the card's holders, the controller refuses the
// holder's grant) queues it again: the answer clears nothing, and the next
// download gives the card its holder's grant. A full download writes the
// holder's card in its write pass; refused there, the card goes back to the
// queue all the same.
void TestRightDownload::aQueuedRemovalTheEndCannotSettleStaysQueued_data()
{
    QTest::addColumn<QString>("refused");
    QTest::addColumn<bool>("bFull");
    QTest::newRow("the end's read of the card's holders refused") << "read" << false;
    QTest::newRow("the holder's grant refused by the controller") << "write" << false;
    QTest::newRow("the holder's grant refused in a full download") << "write" << true;
}

void TestRightDownload::aQueuedRemovalTheEndCannotSettleStaysQueued()
{
    QFETCH(QString, refused);
    QFETCH(bool, bFull);
    RightsFixture fx("rdl_requeue");
    REQUIRE_TEST_DB(fx.server);
    START_CLEAN(fx, pDb);
    FIXTURE_OK(fx.AddController(1, 4));
    FIXTURE_OK(fx.AddPerson("P5", "1001"));
    FIXTURE_OK(fx.AddDeviceRight("P5", 1, 8, "01FFFFFF", 0x1001));
    // The card as deleted P1 had it (doors 0 and 1), queued for removal.
    QVERIFY(PutCard(0, "1001", QJsonArray{0, 1}, QJsonArray{0, 0}));
    FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_CARD_REMOVAL (DEVICE_CODE, CARD_NUMBER, OWNER_CODE) "
                            "VALUES (1, '1001', 'P1')"));

    DeviceOperManager* pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(*m_pEmulator, 0, 1, 4);
    pManager->AddDevice(&device);
    QSignalSpy messages(pManager, &DeviceOperManager::OpereMessageSignal);
    QSignalSpy progress(pManager, &DeviceOperManager::DeviceProcessSignal);
    const int nChanged = 1;
    {
        std::unique_ptr<StatementHold> hold;
        if (refused == "read") {
            hold = std::make_unique<StatementHold>(pDb, "SELECT K.CARD_KEY, K.OWNER_CODE FROM ACM_OWNER_CARD",
                                                   CDataBase::StatementFault::Refusal);
            hold->Release();
        } else {
            Command("failOps", 0, {{"ops", QJsonArray{"recordUpdate"}}});
        }
        const int nAll = 0;
        pManager->QueueDownloadRight(bFull ? nAll : nChanged);
        QTRY_VERIFY_WITH_TIMEOUT(BatchEnded(progress), 20000);
    }
    Command("failOps", 0, {{"ops", QJsonArray()}});
    QVERIFY(pDb->SetRightsSyncOK(Confirmations(messages)));
    QCOMPARE(Cards(*m_pEmulator, 0), QStringList{"1001:0,1:0,0"});
    QCOMPARE(fx.AdminValue("SELECT GROUP_CONCAT(CONCAT(DEVICE_CODE, '|', CARD_NUMBER, '|', OWNER_CODE)) "
                           "FROM ACM_CARD_REMOVAL"),
             QString("1|1001|P1"));

    progress.clear();
    messages.clear();
    pManager->QueueDownloadRight(nChanged);
    QTRY_VERIFY_WITH_TIMEOUT(BatchEnded(progress), 20000);
    QVERIFY(pDb->SetRightsSyncOK(Confirmations(messages)));
    QCOMPARE(Cards(*m_pEmulator, 0), QStringList{"1001:0:0"});
    QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_CARD_REMOVAL"), QString("0"));
    DeviceOperManager::ReleaseInstance();
}

// A download's removal pass takes a queued or dropped card off unless another
// person held it when the download was prepared. Another client may give the
// card and write it after that read: the pass takes it off all the same, and
// the download's end, looking again, writes it back with its new holder's grant.
void TestRightDownload::aCardGivenAfterTheDownloadWasPreparedIsWrittenBack_data()
{
    QTest::addColumn<bool>("bQueued");
    QTest::addColumn<QStringList>("cards");
    QTest::newRow("a queued removal") << true << QStringList{"1001:0:0"};
    QTest::newRow("a card its person dropped") << false << QStringList{"1001:0:0", "1003:1:1"};
}

void TestRightDownload::aCardGivenAfterTheDownloadWasPreparedIsWrittenBack()
{
    QFETCH(bool, bQueued);
    QFETCH(QStringList, cards);
    RightsFixture fx("rdl_given_meanwhile");
    REQUIRE_TEST_DB(fx.server);
    START_CLEAN(fx, pDb);
    FIXTURE_OK(fx.AddController(1, 4));
    if (bQueued) {
        // The card as a deleted person had it (doors 0 and 1), queued for removal.
        QVERIFY(PutCard(0, "1001", QJsonArray{0, 1}, QJsonArray{0, 0}));
        FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_CARD_REMOVAL (DEVICE_CODE, CARD_NUMBER, OWNER_CODE) "
                                "VALUES (1, '1001', 'P1')"));
    } else {
        // P1's card 1001 on door 1, then P1 given 1003 instead.
        FIXTURE_OK(fx.AddPerson("P1", "1001"));
        FIXTURE_OK(fx.AddDeviceRight("P1", 1, 4, "FF02FFFF", 0x1001));
        QVERIFY(PutCard(0, "1001", QJsonArray{1}, QJsonArray{1}));
        STAFF staff;
        staff.OWNER_CODE = "P1";
        QVERIFY(pDb->GetStaff(&staff));
        staff.CARD_NUMBER = "1003";
        QVERIFY2(pDb->ModifyStaff(staff, true, QString(), QString()), qPrintable(pDb->GetLastError()));
    }

    DeviceOperManager* pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(*m_pEmulator, 0, 1, 4);
    pManager->AddDevice(&device);
    QSignalSpy progress(pManager, &DeviceOperManager::DeviceProcessSignal);
    {
        // Held once prepared, as it begins to note itself before its card passes.
        StatementHold hold(pDb, "IS_USED_LOCK(CLIENT_LOCK) IS NULL AND DEVICE_CODE =");
        const int nChanged = 1;
        pManager->QueueDownloadRight(nChanged);
        QTRY_VERIFY_WITH_TIMEOUT(hold.Entered(), 20000);
        // Another client gives 1001 to P5 with door 0, and its download writes it.
        FIXTURE_OK(fx.AddPerson("P5", "1001"));
        FIXTURE_OK(fx.AddDeviceRight("P5", 1, 8, "01FFFFFF", 0x1001));
        QVERIFY(PutCard(0, "1001", QJsonArray{0}, QJsonArray{0}));
        hold.Release();
        QTRY_VERIFY_WITH_TIMEOUT(BatchEnded(progress), 20000);
    }
    QCOMPARE(Cards(*m_pEmulator, 0), cards);
    DeviceOperManager::ReleaseInstance();
}

// A person's entry whose second card the controller did not answer has
// written its first with the grant the download read. Meanwhile another
// client deleted the person and gave the code again, with the same cards and
// no right there: no row of the person is left pending to come back to the
// card, and the person holds it. The download's end settles what the entry
// may have written: granted nothing there, the card goes.
void TestRightDownload::theCardsAnEntryThatFailedWroteAreSettled()
{
    RightsFixture fx("rdl_failed_entry");
    REQUIRE_TEST_DB(fx.server);
    START_CLEAN(fx, pDb);
    FIXTURE_OK(fx.AddController(1, 4));
    FIXTURE_OK(fx.AddPerson("P1", "1001,1002"));
    FIXTURE_OK(SaveRightEdit(pDb, "P1", 1, 8, "01FFFFFF", 1));

    DeviceOperManager* pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(*m_pEmulator, 0, 1, 4);
    pManager->AddDevice(&device);
    QSignalSpy progress(pManager, &DeviceOperManager::DeviceProcessSignal);
    {
        // Held once its rows are read (before its read of the removal queue).
        StatementHold hold(pDb, "UPDATE ACM_CARD_REMOVAL SET SEND_STAMP");
        const int nChanged = 1;
        pManager->QueueDownloadRight(nChanged);
        QTRY_VERIFY_WITH_TIMEOUT(hold.Entered(), 20000);
        for (const QString& strTable : {QString("ACM_owner"), QString("ACM_OWNER_EXIT"),
                                        QString("ACM_ACCESS_DEVICE_RIGHT"), "`" + pDb->GetDeviceRightChangeTable() + "`"})
            FIXTURE_OK(fx.AdminExec("DELETE FROM " + strTable + " WHERE OWNER_CODE = 'P1'"));
        FIXTURE_OK(fx.AddPerson("P1", "1001,1002"));
        // The first card's write is answered, the second's is not.
        Command("failOps", 0, {{"ops", QJsonArray{"recordUpdate"}}, {"error", 2}, {"after", 1}});
        hold.Release();
        QTRY_VERIFY_WITH_TIMEOUT(BatchEnded(progress), 20000);
    }
    Command("failOps", 0, {{"ops", QJsonArray()}});
    QCOMPARE(Cards(*m_pEmulator, 0), QStringList());
    DeviceOperManager::ReleaseInstance();
}

// A full download's end compares the records it read back with one read of
// the grants; a card no grant backs in that read may be granted by another
// client by the time the end comes to it, its download even written it. The
// end reads the strays' holders again before it removes them: a card granted
// meanwhile is written with its grant and counted so, not removed.
void TestRightDownload::aStrayGrantedWhileTheEndRanIsWrittenNotRemoved()
{
    RightsFixture fx("rdl_stray_granted");
    REQUIRE_TEST_DB(fx.server);
    START_CLEAN(fx, pDb);
    FIXTURE_OK(fx.AddController(1, 4));
    FIXTURE_OK(fx.AddPerson("P1", "1001"));
    FIXTURE_OK(fx.AddPerson("P2", "1002"));
    FIXTURE_OK(fx.AddDeviceRight("P1", 1, 8, "01FFFFFF", 0x1001));
    // P2's card, written behind the clients: nothing grants it yet.
    QVERIFY(PutCard(0, "1002", QJsonArray{1}, QJsonArray{255}));

    DeviceOperManager* pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(*m_pEmulator, 0, 1, 4);
    pManager->AddDevice(&device);
    QSignalSpy messages(pManager, &DeviceOperManager::OpereMessageSignal);
    QSignalSpy progress(pManager, &DeviceOperManager::DeviceProcessSignal);
    {
        // Held within the end's read of the grants (this client's role rows, its last table).
        StatementHold hold(pDb, " WHERE Oper_Type <> 4");
        const int nAll = 0;
        pManager->AddTaskDownloadRight(nAll);
        QTRY_VERIFY_WITH_TIMEOUT(hold.Entered(), 20000);
        // Another client grants P2 door 0, downloads (its card written) and commits.
        FIXTURE_OK(fx.AddDeviceRight("P2", 1, 8, "01FFFFFF", 0x1002));
        QVERIFY(PutCard(0, "1002", QJsonArray{0}, QJsonArray{0}));
        hold.Release();
        QTRY_VERIFY_WITH_TIMEOUT(BatchEnded(progress), 20000);
    }
    QCOMPARE(Cards(*m_pEmulator, 0), (QStringList{"1001:0:0", "1002:0:0"}));
    QCOMPARE(FullDownloadEnds(messages), QStringList{"3 1/0/0/0/1"});
    QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_CARD_REMOVAL"), QString("0"));
    DeviceOperManager::ReleaseInstance();
}

// A full download stopped while its end compares the controller with the
// database (a logout asked by an edit of the controller's connection, its
// removal) fails, naming the controller and how many of its records were
// left as they were; it claims no stray removed that it left.
void TestRightDownload::aFullDownloadsEndCutShortFails()
{
    RightsFixture fx("rdl_end_stopped");
    REQUIRE_TEST_DB(fx.server);
    START_CLEAN(fx, pDb);
    FIXTURE_OK(fx.AddController(1, 4));
    FIXTURE_OK(fx.AddPerson("P1", "1001"));
    FIXTURE_OK(fx.AddDeviceRight("P1", 1, 8, "01FFFFFF", 0x1001));
    for (const char* szStray : {"2001", "2002"})
        QVERIFY(PutCard(0, szStray, QJsonArray{1}, QJsonArray{255}));

    DeviceOperManager* pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(*m_pEmulator, 0, 1, 4);
    pManager->AddDevice(&device);
    QSignalSpy messages(pManager, &DeviceOperManager::OpereMessageSignal);
    QSignalSpy progress(pManager, &DeviceOperManager::DeviceProcessSignal);
    {
        StatementHold hold(pDb, " WHERE Oper_Type <> 4");
        const int nAll = 0;
        pManager->AddTaskDownloadRight(nAll);
        QTRY_VERIFY_WITH_TIMEOUT(hold.Entered(), 20000);
        DeviceOper* pOper = pManager->FindDevice(1);
        QVERIFY(pOper);
        pOper->RequestStop(false);
        hold.Release();
        QTRY_VERIFY_WITH_TIMEOUT(BatchEnded(progress), 20000);
    }
    QCOMPARE(Cards(*m_pEmulator, 0), (QStringList{"1001:0:0", "2001:1:255", "2002:1:255"}));
    QCOMPARE(FullDownloadEnds(messages), QStringList{"4 1/1/-1/0/0"});
    QStringList told;
    for (const QVariantList& args : progress)
        told << args.at(3).toString();
    QVERIFY2(told.filter("3 card records of controller 1 were left as they were").size() == 1,
             qPrintable(told.join(" | ")));
    DeviceOperManager::ReleaseInstance();
}

// Every failure of a full download's end is told, also on a controller the
// database grants nothing on (a download of one step), and the controller's
// part of the batch ends only once the download's end is noted.
void TestRightDownload::everyFailureOfAFullDownloadsEndIsTold()
{
    RightsFixture fx("rdl_end_failures");
    REQUIRE_TEST_DB(fx.server);
    START_CLEAN(fx, pDb);
    FIXTURE_OK(fx.AddController(1, 4));
    for (const char* szStray : {"2001", "2002", "2003"})
        QVERIFY(PutCard(0, szStray, QJsonArray{1}, QJsonArray{255}));
    Command("failOps", 0, {{"ops", QJsonArray{"recordRemove"}}});

    DeviceOperManager* pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(*m_pEmulator, 0, 1, 4);
    pManager->AddDevice(&device);
    QSignalSpy messages(pManager, &DeviceOperManager::OpereMessageSignal);
    QSignalSpy progress(pManager, &DeviceOperManager::DeviceProcessSignal);
    const int nAll = 0;
    pManager->AddTaskDownloadRight(nAll);
    QTRY_VERIFY_WITH_TIMEOUT(BatchEnded(progress), 20000);
    QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_RIGHT_DOWNLOAD"), QString("0"));
    QStringList told;
    for (const QVariantList& args : progress) {
        if (!args.at(3).toString().isEmpty())
            told << args.at(3).toString().section(' ', 0, 0);
    }
    told.sort();
    QCOMPARE(told, (QStringList{"2001", "2002", "2003"}));
    QCOMPARE(FullDownloadEnds(messages), QStringList{"4 1/3/-1/0/0"});
    // What the end could not remove waits for the next download there.
    QCOMPARE(fx.AdminValue("SELECT GROUP_CONCAT(CARD_NUMBER ORDER BY CARD_NUMBER) FROM ACM_CARD_REMOVAL "
                           "WHERE DEVICE_CODE = 1"),
             QString("2001,2002,2003"));
    DeviceOperManager::ReleaseInstance();
}

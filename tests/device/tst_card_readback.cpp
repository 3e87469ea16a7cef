// Reading back the card records a controller holds as rights, against the
// emulator: what a right download wrote comes back with the same door mask,
// time template and validity dates. The PC's time zone is pinned west of UTC,
// where a date taken for UTC would come back a day early.

#include "EmulatorDevices.h"
#include "Language.h"
#include "RightRows.h"
#include "TempAppDir.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

#include <ctime>

namespace {

// Collects what one Read() run emitted, in order of emission. Each message is flattened to "type
// text task", so an empty text leaves two spaces, as in "3  36".
struct ReadBack
{
    QList<ACCESSRIGHT> rights;
    QStringList messages;
    QList<QVariantList> progress;
};

// Writes one card record straight through the library, on a login of the test's own.
bool WriteCard(EmulatorProcess& emulator, controllerlib::CardRecord card, const QByteArray& prints = QByteArray())
{
    OwnLogin login(emulator, 0);
    if (login.Handle() <= 0)
        return false;
    // The card came by value, so filling in its size and print fields leaves the caller's record
    // untouched.
    card.size = int32_t(sizeof(card));
    if (!prints.isEmpty()) {
        // The prints arrive as one run of 256-byte packets, so 512 bytes count as two.
        card.fingerprintCount = int32_t(prints.size() / 256);
        card.fingerprintPacketLength = 256;
        // The record borrows the bytes of prints, which has to stay alive until ControlDevice
        // returns.
        card.fingerprintData = reinterpret_cast<const uint8_t*>(prints.constData());
    }
    controllerlib::RecordBlock block{};
    block.size = int32_t(sizeof(block));
    block.type = controllerlib::RECORD_TYPE_CARD;
    block.data = &card;
    block.length = int32_t(sizeof(card));
    return controllerlib::ControlDevice(login.Handle(),
                                        prints.isEmpty() ? controllerlib::CONTROL_RECORD_UPDATE
                                                         : controllerlib::CONTROL_RECORD_UPDATE_WITH_FINGERPRINT,
                                        &block, 500)
           != 0;
}

}  // namespace

// One emulator and one logged-in DeviceOper serve the whole run. Qt Test calls init() before each
// test function and each data row, so a test that ends the login must restore it for the next.
class TestCardReadBack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void emptyController();
    void roundTripOfDoorsSchedulesAndDates();
    void doorsOutsideTheControllerAreSkipped();
    void fingerprintsComeBack();
    void recordAsText();
    void aReadCutShortIsAFailedOne_data();
    void aReadCutShortIsAFailedOne();

private:
    ReadBack Read();
    void Download(const QStringList& rights);

    // Members are destroyed in reverse order, so the operator goes before the emulator it is
    // logged in to. cleanupTestCase() keeps the same order.
    std::unique_ptr<TempAppDir> m_pAppDir;
    std::unique_ptr<EmulatorProcess> m_pEmulator;
    std::unique_ptr<DeviceOper> m_pOper;
};

void TestCardReadBack::initTestCase()
{
    // Five hours west of UTC (with summer time).
    QVERIFY(QDateTime(QDate(2026, 1, 1), QTime(0, 0)).offsetFromUtc() == -5 * 3600);
    m_pAppDir = std::make_unique<TempAppDir>();
    RegisterDeviceMetaTypes();
    m_pEmulator = std::make_unique<EmulatorProcess>(QList<int>{4});
    QVERIFY(m_pEmulator->IsReady());
    // Controller 0 with four doors, known as device code 6. Download() stamps the same code on its
    // rows, and the round trip expects it back.
    DEVICE device = EmulatedDevice(*m_pEmulator, 0, 6, 4);
    m_pOper = std::make_unique<DeviceOper>();
    QVERIFY(m_pOper->SetDeviceInfo(&device));
    QVERIFY(m_pOper->LoginDevice(false) > 0);
}

void TestCardReadBack::init()
{
    // An empty string means success. Clearing here lets the tests compare exact card counts.
    QCOMPARE(m_pOper->ClearCardRecords(), QString());
}

void TestCardReadBack::cleanupTestCase()
{
    m_pOper.reset();
    m_pEmulator.reset();
    m_pAppDir.reset();
}

ReadBack TestCardReadBack::Read()
{
    ReadBack result;
    // The spies must exist before the task runs. No event loop is spun afterwards, so the signals
    // have to be emitted by the time ExecuteTasks() returns.
    QSignalSpy rights(m_pOper.get(), &DeviceOper::GetCardRightSignal);
    QSignalSpy messages(m_pOper.get(), &DeviceOper::OpereMessageSignal);
    QSignalSpy progress(m_pOper.get(), &DeviceOper::DeviceProcessSignal);
    m_pOper->PushTask(MakeTask(OPER_TASK_GET_CARD_RIGHT));
    m_pOper->ExecuteTasks();
    for (const QVariantList& args : rights)
        result.rights << args.at(1).value<ACCESSRIGHT>();
    for (const QVariantList& args : messages)
        result.messages << QString("%1 %2 %3")
                               .arg(int(args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>()))
                               .arg(args.at(2).toString())
                               .arg(int(args.at(3).value<DEVICE_OPER_TASK_TYPE>()));
    for (const QVariantList& args : progress)
        result.progress << args;
    return result;
}

void TestCardReadBack::Download(const QStringList& rights)
{
    std::vector<ACCESSRIGHT> rows = RightRows(rights);
    // The rows are given the code of the device that was logged in, 6.
    for (ACCESSRIGHT& row : rows)
        row.DEVICE_CODE = 6;
    DEVICE_TASK task = MakeTask(OPER_TASK_DOWNLOAD_ALL_RIGHT);
    // Preparing comes first because the task carries the prepared data, fetched by
    // TakePreparedData(), in pData.
    QVERIFY(m_pOper->PrepareRights(&rows, QString()));
    task.pData = m_pOper->TakePreparedData();
    QSignalSpy messages(m_pOper.get(), &DeviceOper::OpereMessageSignal);
    m_pOper->PushTask(task);
    m_pOper->ExecuteTasks();
    // A full download's end adds the records it removed and wrote again
    // (none here: no database to compare with).
    QCOMPARE(messages.last().at(2).toString(), QString("6/0/0/0/0"));
}

void TestCardReadBack::emptyController()
{
    // With no cards stored the read still ends with one message of type 3 and empty text, where a
    // read that was cut reports type 4.
    const ReadBack back = Read();
    QVERIFY(back.rights.isEmpty());
    QCOMPARE(back.messages, QStringList{"3  36"});
    const QString ip = m_pEmulator->Address(0);
    QCOMPARE(back.progress, (QList<QVariantList>{{ip, 2, 1, QString()}, {ip, 1, 1, QString()}}));
}

// Schedules 0 to 127 and 255 on each of the four doors, with validity dates
// that must come back as they went.
void TestCardReadBack::roundTripOfDoorsSchedulesAndDates()
{
    QStringList rights;
    QMap<QString, QString> templates;
    // Makes 33 cards with four consecutive schedules each. For nFirst = 8 the template is
    // "090A0B0C"; for 124 it is "7D7E7F80"; for 128 the four doors fall to schedule 255,
    // "00000000".
    for (int nFirst = 0; nFirst <= 128; nFirst += 4) {
        QString strTemplate;
        for (int d = 0; d < 4; ++d) {
            const int nSchedule = nFirst + d;
            // Time group n is schedule n - 1; "00" is schedule 255.
            strTemplate += nSchedule >= 128 ? QString("00") : QString("%1").arg(nSchedule + 1, 2, 16, QChar('0')).toUpper();
        }
        // Card numbers run from C000 to C080 in upper case, the form they are looked up by when
        // they come back.
        const QString strCard = QString("%1").arg(0xC000 + nFirst, 0, 16).toUpper();
        templates.insert(strCard, strTemplate);
        rights << QString("P%1 mask=15 tt=%2 card=%3").arg(nFirst).arg(strTemplate, strCard);
    }
    // Built from the same strings as the rows Download() makes, to supply the expected dates.
    std::vector<ACCESSRIGHT> rows = RightRows(rights);
    Download(rights);

    const ReadBack back = Read();
    QCOMPARE(back.messages.last(), QString("3  36"));
    QCOMPARE(back.rights.size(), templates.size());
    const ACCESSRIGHT defaults;
    for (const ACCESSRIGHT& right : back.rights) {
        QVERIFY2(templates.contains(right.CARD_NUMBER), qPrintable(right.CARD_NUMBER));
        QCOMPARE(right.TIME_TEMPLATE_ID, templates[right.CARD_NUMBER]);
        QCOMPARE(right.DOOR_CODE, 15);
        QCOMPARE(right.DEVICE_CODE, 6);
        // The record number is the card number read as hex: card C008 has record 49160.
        QCOMPARE(right.RecNumber, qint64(right.CARD_NUMBER.toUInt(nullptr, 16)));
        QCOMPARE(right.RIGHT_SOURCE, 4);
        QCOMPARE(right.START_DATE.date(), rows.front().START_DATE.date());
        QCOMPARE(right.END_DATE.date(), rows.front().END_DATE.date());
        // Validity starts at local midnight. Midnight UTC would show here as 19:00 on the day
        // before.
        QCOMPARE(right.START_DATE.time(), QTime(0, 0));
    }
    // Rows given without dates carry the ACCESSRIGHT defaults, which recordAsText() also relies
    // on.
    QCOMPARE(rows.front().START_DATE.date(), defaults.START_DATE.date());
}

// Doors and schedules are paired by position, so dropping door 5 must drop its schedule 7 too;
// otherwise door 2 would come back with 08 instead of 05.
void TestCardReadBack::doorsOutsideTheControllerAreSkipped()
{
    controllerlib::CardRecord card{};
    card.recordNumber = 0xD1;
    std::strcpy(card.cardNumber, "D1");
    card.nDoorNum = 3;
    card.sznDoors[0] = 0;
    card.sznDoors[1] = 5;
    card.sznDoors[2] = 2;
    card.nTimeSectionNum = 3;
    card.sznTimeSectionNo[0] = 255;
    card.sznTimeSectionNo[1] = 7;
    card.sznTimeSectionNo[2] = 4;
    card.stuValidStartTime = {2026, 2, 3, 0, 0, 0};
    QVERIFY(WriteCard(*m_pEmulator, card));
    const ReadBack back = Read();
    QCOMPARE(back.rights.size(), 1);
    // The first door is the highest of the four bits: door 0 gives 8 and door 2 gives 2, together
    // 10.
    QCOMPARE(back.rights[0].DOOR_CODE, 10);
    // Two hex digits per door: schedule 255 reads "00", schedule 4 reads "05", and doors 1 and 3,
    // without a right, read "FF".
    QCOMPARE(back.rights[0].TIME_TEMPLATE_ID, QString("00FF05FF"));
    QCOMPARE(back.rights[0].START_DATE, QDateTime(QDate(2026, 2, 3), QTime(0, 0)));
}

void TestCardReadBack::fingerprintsComeBack()
{
    controllerlib::CardRecord card{};
    card.recordNumber = 0xE1;
    std::strcpy(card.cardNumber, "E1");
    card.nDoorNum = 1;
    card.nTimeSectionNum = 1;
    card.sznTimeSectionNo[0] = 255;
    // Two prints of 256 bytes. The pattern repeats after 251, so the second starts at 5 where the
    // first starts at 0, and swapped or repeated prints would show.
    QByteArray prints(512, '\0');
    for (int i = 0; i < prints.size(); ++i)
        prints[i] = char(i % 251);
    QVERIFY(WriteCard(*m_pEmulator, card, prints));
    const ReadBack back = Read();
    QCOMPARE(back.rights.size(), 1);
    // A print comes back as upper-case hex, two characters per byte, so 512 characters here.
    QCOMPARE(back.rights[0].FingerPrint1Data, QString::fromLatin1(prints.left(256).toHex().toUpper()));
    QCOMPARE(back.rights[0].FingerPrint2Data, QString::fromLatin1(prints.mid(256).toHex().toUpper()));
    QVERIFY(back.rights[0].FingerPrint3Data.isEmpty());
}

void TestCardReadBack::recordAsText()
{
    // Mask 9 is 8 + 1, doors 0 and 3. Their template pairs 04 and 00 become schedules 3 and 255.
    Download({"P1 mask=9 tt=04FFFF00 card=7F"});
    QString strText;
    // The lower-case "7f" has to find the card downloaded as 7F.
    QCOMPARE(m_pOper->ReadCardRecordText("7f", &strText), QString());
    const ACCESSRIGHT defaults;
    // The arrays are printed whole, without separators: "03" is door 0 then door 3, "3255" is
    // schedule 3 then 255, and 30 unused zeros follow to make 32 entries.
    QCOMPARE(strText, QString("bFirstEnter=0;bIsValid=0;nDoorNum=2;sznDoors=03") + QString("0").repeated(30)
                          + ";nTimeSectionNum=2;sznTimeSectionNo=3255" + QString("0").repeated(30)
                          + ";emType=0;emStatus=0;stuValidEndTime=" + defaults.END_DATE.date().toString("yyyy-MM-dd")
                          + " 00:00:00;stuValidStartTime=" + defaults.START_DATE.date().toString("yyyy-MM-dd")
                          + " 00:00:00;szPsw=;nUserTime=0;");
    // Card 80 was not downloaded, so the call returns an error text instead of the empty string.
    QVERIFY(m_pOper->ReadCardRecordText("80", &strText).startsWith("Insert card failed:6"));
}

// Five cards on the controller; the read meets a card the controller will not
// give, a logout asked for, or the controller's removal. Only the first and
// the last cut it, and a read cut is a failed one that says how far it came.
void TestCardReadBack::aReadCutShortIsAFailedOne_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("nRead");
    QTest::addColumn<QString>("strTold");
    // Filled in two steps: this arg() takes %1, then each row supplies the count for %2 and the
    // closing words for %3. The 5 is the number of cards the test puts on the controller.
    const QString strFailed = QString("4 %1 %2 / 5 %3").arg(QString::fromUtf8(TranslateText("Drawing cards is failure:")));
    const QString strEntries = QString::fromUtf8(TranslateText("entries read."));
    QTest::newRow("the third card refused") << "refuse" << 2 << strFailed.arg(2).arg(strEntries);
    // A logout request waits for the running read, so the five cards arrive and the message is
    // that of an ordinary success.
    QTest::newRow("a logout asked for at the first card") << "logout" << 5 << "3  36";
    QTest::newRow("the controller removed at the first card") << "remove" << 1 << strFailed.arg(1).arg(strEntries);
}

void TestCardReadBack::aReadCutShortIsAFailedOne()
{
    QFETCH(QString, what);
    QFETCH(int, nRead);
    QFETCH(QString, strTold);
    // Adds the controller index to an emulator command and returns whether the emulator accepted
    // it.
    const auto command = [this](QJsonObject fields) {
        fields.insert("controller", 0);
        return m_pEmulator->Command(fields).value("ok").toBool();
    };
    QVERIFY(command({{"cmd", "fill"}, {"kind", "cards"}, {"count", 5}}));
    // Two record reads pass and the third is refused, which gives the row's count of 2.
    if (what == "refuse")
        QVERIFY(command({{"cmd", "failOps"}, {"ops", QJsonArray{"recordRead"}}, {"after", 2}}));
    // The request is made from inside the read, while the first card is being reported. The
    // handler uses the connection by reference, which works because no card is signalled before
    // Read() runs.
    QMetaObject::Connection asked = connect(m_pOper.get(), &DeviceOper::GetCardRightSignal, this, [&] {
        if (what == "logout")
            m_pOper->RequestLogout(false);
        else if (what == "remove")
            m_pOper->RequestStop(false);
        // Dropping the connection at the first card keeps the request from being repeated for
        // later ones.
        disconnect(asked);
    });
    const ReadBack back = Read();
    // Covers a read that reported no card: the handler refers to locals of this function and must
    // not outlive it.
    disconnect(asked);
    QVERIFY(command({{"cmd", "failOps"}, {"ops", QJsonArray()}}));
    // What was asked for is done now; the next case logs in again.
    m_pOper->HandleRequests();
    // The operator is shared between rows, so a login ended by the logout or the removal is
    // renewed here.
    if (!m_pOper->IsLogin())
        QVERIFY(m_pOper->LoginDevice(false) > 0);

    // The comparisons come last because a failing one returns at once, which would otherwise skip
    // the clean-up the next row needs.
    QCOMPARE(back.rights.size(), nRead);
    QCOMPARE(back.messages.size(), 1);
    QVERIFY2(back.messages.first().startsWith(strTold) && back.messages.first().endsWith(" 36"),
             qPrintable(back.messages.first()));
}

// Written out instead of using a QTEST_MAIN macro, because the zone has to be set before the
// application object exists.
int main(int argc, char** argv)
{
    // New York's zone, before anything reads the clock.
    qputenv("TZ", "EST5EDT,M3.2.0,M11.1.0");
    // Makes the C library take up the new TZ value.
    tzset();
    QCoreApplication app(argc, argv);
    TestCardReadBack test;
    // The result becomes the exit code, nonzero when a test failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_card_readback.moc"

// Live messages turned into events by the controller manager, fed to the
// library's message callback as the library builds them: the record of the
// command code (1024 bytes) with, for a fingerprint, the packets after it. The
// process runs in a zone with summer time (set in main) for the time tests.

#include "DeviceTestSupport.h"
#include "TempAppDir.h"

#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

// Central European time with summer time, without the zone database.
const char* const kZone = "CET-1CEST,M3.5.0,M10.5.0/3";

// A message record as the library hands it over.
class Message
{
public:
    explicit Message(int nSize = 1024) : m_bytes(nSize, '\0') {}
    Message& Int(int nOffset, qint32 nValue)
    {
        qToLittleEndian(nValue, m_bytes.data() + nOffset);
        return *this;
    }
    Message& Text(int nOffset, const QByteArray& text)
    {
        std::memcpy(m_bytes.data() + nOffset, text.constData(), size_t(text.size()));
        return *this;
    }
    Message& Time(int nOffset, const QDateTime& utc)
    {
        const QDate d = utc.date();
        const QTime t = utc.time();
        return Int(nOffset, d.year()).Int(nOffset + 4, d.month()).Int(nOffset + 8, d.day())
            .Int(nOffset + 12, t.hour()).Int(nOffset + 16, t.minute()).Int(nOffset + 20, t.second());
    }
    Message& Append(const QByteArray& bytes)
    {
        m_bytes += bytes;
        return *this;
    }
    Message& Resize(int nSize)
    {
        m_bytes.resize(nSize);
        return *this;
    }
    const QByteArray& Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

QDateTime Utc(int nSecond)
{
    return QDateTime(QDate(2024, 1, 15), QTime(8, 0, 0), Qt::UTC).addSecs(nSecond);
}

Message Access(int nDoor, int nSecond, const QByteArray& card, int nReader)
{
    return Message().Int(4, nDoor).Time(136, Utc(nSecond)).Int(164, 1).Int(172, 1).Text(176, card).Text(
        272, QByteArray::number(nReader));
}

}  // namespace

class TestLiveMessages : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void accessMessages_data();
    void accessMessages();
    void repeatsAreDroppedPerController();
    void unregisteredAddressIsDropped();
    void shortMessagesAreDropped_data();
    void shortMessagesAreDropped();
    void fingerprintComesFromTheBytesAfterTheRecord_data();
    void fingerprintComesFromTheBytesAfterTheRecord();
    void completionFromTheDeviceMap();
    void alarmInputAndChassisMessages();
    void eachTimeTakesItsOwnDatesOffset();
    void orderKeptAcrossABatchAndAnOffline();

private:
    // Sends one message from controller nIndex; the events it gave.
    QList<ACCESS_CARDEVENT> Send(int nCode, const Message& message, int nIndex = 0);

    DeviceOperManager* m_pManager = nullptr;
    std::unique_ptr<TempAppDir> m_pAppDir;
};

void TestLiveMessages::init()
{
    m_pAppDir = std::make_unique<TempAppDir>();
    m_pManager = DeviceOperManager::Instance();
    for (int i = 0; i < 2; ++i) {
        DEVICE device = MakeDevice(21 + i, NowhereAddress(i), 4);
        // Door 1's entry reader counts for attendance: flags "00" "10" "00" "00".
        device.doors[1].READERS_ATTENDANCE = "10";
        // Reader 4 (door 1's exit reader) has no name.
        device.doors[1].OUT_READER_NAME.clear();
        m_pManager->AddDevice(&device);
    }
}

void TestLiveMessages::cleanup()
{
    DeviceOperManager::ReleaseInstance();
    m_pManager = nullptr;
    m_pAppDir.reset();
}

QList<ACCESS_CARDEVENT> TestLiveMessages::Send(int nCode, const Message& message, int nIndex)
{
    QSignalSpy spy(m_pManager, &DeviceOperManager::ListenMessageSignal);
    const QByteArray ip = NowhereAddress(nIndex).toLatin1();
    DeviceOperManager::MessageCallback(nCode, 1, message.Bytes().constData(), int(message.Bytes().size()),
                                       ip.constData(), 37777, m_pManager);
    QList<ACCESS_CARDEVENT> events;
    for (const QVariantList& args : spy)
        events << args.at(1).value<ACCESS_CARDEVENT>();
    return events;
}

void TestLiveMessages::accessMessages_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("openResult");
    QTest::addColumn<int>("openType");

    QTest::newRow("refused without reason") << 0 << 0 << 1 << 16 << 1;
    QTest::newRow("opened") << 1 << 0 << 1 << 0 << 1;
    QTest::newRow("refused, outside validity") << 0 << 2 << 1 << 2 << 1;
    QTest::newRow("method 3 is 4") << 1 << 0 << 3 << 0 << 4;
    QTest::newRow("method 10 is 11") << 1 << 0 << 10 << 0 << 11;
    QTest::newRow("method 6 stays") << 1 << 0 << 6 << 0 << 6;
}

void TestLiveMessages::accessMessages()
{
    QFETCH(int, status);
    QFETCH(int, errorCode);
    QFETCH(int, method);
    QFETCH(int, openResult);
    QFETCH(int, openType);

    const QList<ACCESS_CARDEVENT> events =
        Send(12673, Access(2, 0, "00C0FFEE", 3).Int(164, status).Int(624, errorCode).Int(172, method).Int(160, 1));
    QCOMPARE(events.size(), 1);
    const ACCESS_CARDEVENT& e = events.first();
    QCOMPARE(e.ALARM_TYPE, 0);
    QCOMPARE(e.OPEN_RESULT, openResult);
    QCOMPARE(e.OPEN_TYPE, openType);
    QCOMPARE(e.EVENT_STATUS, status);
    QCOMPARE(e.EVENT_SUBTYPE, 1);
    QCOMPARE(e.CARD_NUMBER, QString("00C0FFEE"));
    QCOMPARE(e.CHANNEL_SEQ, 2);
    QCOMPARE(e.UNIT_SEQ, 3);
    QCOMPARE(e.DEVICE_CODE, 21);
    QCOMPARE(e.DEVICE_NAME, NowhereAddress(0));
    QCOMPARE(e.CHANNEL_NAME, QString("D21-2"));
}

// One controller's repeat hides nothing of another's: the key of the last
// event is kept per controller.
void TestLiveMessages::repeatsAreDroppedPerController()
{
    const Message swipe = Access(0, 5, "11", 1);
    QCOMPARE(Send(12673, swipe, 0).size(), 1);
    QCOMPARE(Send(12673, swipe, 0).size(), 0);
    QCOMPARE(Send(12673, swipe, 1).size(), 1);
    QCOMPARE(Send(12673, Access(0, 6, "11", 1), 0).size(), 1);
    QCOMPARE(Send(12673, swipe, 0).size(), 1);
}

void TestLiveMessages::unregisteredAddressIsDropped()
{
    QCOMPARE(Send(12673, Access(0, 7, "22", 1), 5).size(), 0);
    m_pManager->RemoveDevice(NowhereAddress(1), true, false);
    QCOMPARE(Send(12673, Access(0, 8, "22", 1), 1).size(), 0);
    QCOMPARE(Send(12673, Access(0, 8, "22", 1), 0).size(), 1);
}

// Each code's fields must lie within the length the library gave.
void TestLiveMessages::shortMessagesAreDropped_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("needed");

    QTest::newRow("access") << 12673 << 628;
    QTest::newRow("door not closed") << 12663 << 164;
    QTest::newRow("break-in") << 12664 << 160;
    QTest::newRow("duress") << 12672 << 192;
    QTest::newRow("door state") << 12677 << 36;
    QTest::newRow("remote opening") << 12684 << 32;
    QTest::newRow("fingerprint") << 12685 << 1024;
    QTest::newRow("chassis") << 12659 << 68;
    QTest::newRow("8500") << 8500 << 36;
    QTest::newRow("alarm input") << 8565 << 40;
    QTest::newRow("status") << 12288 << 6;
}

void TestLiveMessages::shortMessagesAreDropped()
{
    QFETCH(int, code);
    QFETCH(int, needed);

    Message message;
    message.Int(4, 0).Time(8, Utc(20)).Time(12, Utc(20)).Int(32, 1).Time(136, Utc(20)).Time(168, Utc(20));
    QCOMPARE(Send(code, Message(message).Resize(needed - 1)).size(), 0);
    QCOMPARE(Send(code, Message(message).Resize(needed)).size(), 1);
}

// The record's own pointer field (offset 72) is never followed; the packets are
// the bytes after the record, as far as they came and at most 768.
void TestLiveMessages::fingerprintComesFromTheBytesAfterTheRecord_data()
{
    QTest::addColumn<int>("packetLength");
    QTest::addColumn<int>("packetCount");
    QTest::addColumn<int>("trailing");
    QTest::addColumn<int>("taken");

    QTest::newRow("one packet") << 256 << 1 << 256 << 256;
    QTest::newRow("more announced than came") << 256 << 3 << 256 << 256;
    QTest::newRow("more than three templates") << 256 << 10 << 4000 << 768;
    QTest::newRow("product beyond 32 bits") << 0x7fffffff << 0x7fffffff << 300 << 300;
    QTest::newRow("no packets") << 0 << 3 << 256 << 0;
    QTest::newRow("negative count") << 256 << -1 << 256 << 0;
}

void TestLiveMessages::fingerprintComesFromTheBytesAfterTheRecord()
{
    QFETCH(int, packetLength);
    QFETCH(int, packetCount);
    QFETCH(int, trailing);
    QFETCH(int, taken);

    QByteArray packets(trailing, '\0');
    for (int i = 0; i < trailing; ++i)
        packets[i] = char(i & 0xFF);
    Message message;
    message.Int(4, 1).Time(8, Utc(30)).Text(32, "2").Int(64, packetLength).Int(68, packetCount);
    // Whatever the buffer says the packets' address is, it is not looked at.
    message.Int(72, 0x12345678).Int(76, 0x7f).Append(packets);

    const QList<ACCESS_CARDEVENT> events = Send(12685, message);
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().ALARM_TYPE, 10);
    QCOMPARE(events.first().UNIT_SEQ, 2);
    QCOMPARE(events.first().FINGERPRINT_DATA, QString::fromLatin1(packets.left(taken).toHex().toUpper()));
}

void TestLiveMessages::completionFromTheDeviceMap()
{
    // Reader 3 is door 1's entry reader, an attendance reader.
    ACCESS_CARDEVENT e = Send(12673, Access(1, 40, "33", 3)).value(0);
    QCOMPARE(e.ATTENDANCE_FLAG, 1);
    QCOMPARE(e.READER_NAME, QString("In1"));
    e = Send(12673, Access(1, 41, "33", 5)).value(0);
    QCOMPARE(e.ATTENDANCE_FLAG, 0);
    QCOMPARE(e.READER_NAME, QString("In2"));
    // No card: no attendance, whatever the reader.
    e = Send(12673, Access(1, 42, "", 3)).value(0);
    QCOMPARE(e.ATTENDANCE_FLAG, 0);
    // Reader 4 has an empty name, reader 9 none at all.
    e = Send(12673, Access(1, 43, "33", 4)).value(0);
    QCOMPARE(e.READER_NAME, QString("Reader4"));
    e = Send(12673, Access(1, 44, "33", 9)).value(0);
    QCOMPARE(e.READER_NAME, QString("0000"));
}

void TestLiveMessages::alarmInputAndChassisMessages()
{
    ACCESS_CARDEVENT e = Send(8565, Message().Int(4, 0).Int(8, 1).Time(12, Utc(50)).Int(36, 7)).value(0);
    QCOMPARE(e.ALARM_TYPE, 12);
    QCOMPARE(e.CHANNEL_SEQ, 6);
    QCOMPARE(e.UNIT_SEQ, 6);
    QCOMPARE(e.CHANNEL_NAME, QString("ALM1"));
    QCOMPARE(e.ALARM_STAT, 7);
    QCOMPARE(e.DEVICE_CODE, 21);

    e = Send(12659, Message().Int(4, 0).Time(8, Utc(51)).Int(32, 2)).value(0);
    QCOMPARE(e.ALARM_TYPE, 7);
    QCOMPARE(e.CHANNEL_SEQ, 100);
    QCOMPARE(e.UNIT_SEQ, 0);

    e = Send(12659, Message().Int(4, 1).Time(8, Utc(52)).Int(32, 2).Text(36, "4")).value(0);
    QCOMPARE(e.ALARM_TYPE, 19);
    QCOMPARE(e.CHANNEL_SEQ, 2);
    QCOMPARE(e.UNIT_SEQ, 4);

    // A channel of -1 is no event.
    QCOMPARE(Send(12664, Message().Int(4, -1).Time(136, Utc(53))).size(), 0);
}

// The controller keeps UTC; each time is shown with the offset of its own
// date, whenever the conversion runs.
void TestLiveMessages::eachTimeTakesItsOwnDatesOffset()
{
    QCOMPARE(QString(std::getenv("TZ")), QString(kZone));
    const QDateTime winter = DeviceOperManager::DeviceTimeToLocal(2024, 1, 15, 8, 0, 0);
    const QDateTime summer = DeviceOperManager::DeviceTimeToLocal(2024, 7, 15, 8, 0, 0);
    QCOMPARE(winter.toString("yyyy-MM-dd hh:mm:ss"), QString("2024-01-15 09:00:00"));
    QCOMPARE(summer.toString("yyyy-MM-dd hh:mm:ss"), QString("2024-07-15 10:00:00"));
    QVERIFY(!DeviceOperManager::DeviceTimeToLocal(2024, 2, 30, 8, 0, 0).isValid());

    const ACCESS_CARDEVENT e = Send(12673, Access(0, 3600, "44", 1)).value(0);
    QCOMPARE(e.SWIPE_TIME.toString("yyyy-MM-dd hh:mm:ss"), QString("2024-01-15 10:00:00"));
}

// Messages of two controllers from the library's callback thread wait for the
// GUI thread and go out there a batch at a time, per controller in the order
// they came. A controller logged out meanwhile reports offline behind the
// events it sent before, and those it sends after its next login follow.
void TestLiveMessages::orderKeptAcrossABatchAndAnOffline()
{
    QStringList order;
    QList<QPair<QString, QStringList>> batches;
    const auto name = [](const QString& strIP, const ACCESS_CARDEVENT& event) {
        return (strIP == NowhereAddress(0) ? "A:" : "B:") + (event.ALARM_TYPE == 16 ? "offline" : event.CARD_NUMBER);
    };
    connect(m_pManager, &DeviceOperManager::ListenMessageSignal, this,
            [&](QString strIP, ACCESS_CARDEVENT event) { order << name(strIP, event); });
    connect(m_pManager, &DeviceOperManager::ListenMessagesSignal, this,
            [&](QString strIP, QList<ACCESS_CARDEVENT> events) {
                QStringList names;
                for (const ACCESS_CARDEVENT& event : events)
                    names << name(strIP, event);
                batches.append({strIP, names});
            });
    int nSecond = 0;
    const auto fromCallbackThread = [&](const QList<QPair<int, QByteArray>>& messages) {
        std::thread callbackThread([&] {
            for (const auto& [nIndex, card] : messages) {
                const QByteArray ip = NowhereAddress(nIndex).toLatin1();
                const QByteArray bytes = Access(0, ++nSecond, card, 1).Bytes();
                DeviceOperManager::MessageCallback(12673, 1, bytes.constData(), int(bytes.size()), ip.constData(),
                                                   37777, m_pManager);
            }
        });
        callbackThread.join();
    };

    fromCallbackThread({{0, "A1"}, {1, "B1"}, {0, "A2"}});
    // Nothing goes out while the GUI thread is busy.
    QVERIFY(order.isEmpty());
    m_pManager->RemoveDevice(NowhereAddress(0), false, false);
    QCOMPARE(order, QStringList({"A:A1", "B:B1", "A:A2", "A:offline"}));
    // One batch: controller A's events and its report in one signal, B's in another.
    QCOMPARE(batches.size(), 2);
    QCOMPARE(batches.value(0).second, QStringList({"A:A1", "A:A2", "A:offline"}));
    QCOMPARE(batches.value(1).second, QStringList({"B:B1"}));
    fromCallbackThread({{0, "A3"}, {1, "B2"}, {0, "A4"}});
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 7, 20000);
    QCOMPARE(order.mid(4), QStringList({"A:A3", "B:B2", "A:A4"}));
    QCOMPARE(batches.last().second, QStringList({"B:B2"}));
}

int main(int argc, char** argv)
{
    qputenv("TZ", kZone);
    tzset();
    QCoreApplication app(argc, argv);
    TestLiveMessages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_live_messages.moc"

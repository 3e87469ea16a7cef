// The fingerprint device through a played device library: samples with their
// prompts and images, the finger lifted, the merged template, stopping, and a
// library that is missing.

#include "FakeFingerprintControl.h"
#include "FakeSoundPlayer.h"
#include "FingerprintReader.h"
#include "ReaderNotifier.h"
#include "ReaderWait.h"
#include "TempAppDir.h"

#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <vector>

namespace {

// The fake_fp_ calls in this file and the reader's own calls must reach the same loaded library,
// because the script and the counters live in its global state.
const QString kFakeLibrary = QStringLiteral(ORVO_FAKE_FINGERPRINT_LIB);
const int kTryMsec = 20000;

// A reader over the fake library with a recording player.
struct Bench
{
    explicit Bench(const QString& strLibrary = kFakeLibrary)
    {
        auto pPlayer = std::make_unique<FakeSoundPlayer>();
        // Taken before the move, so the test can still ask which sounds were played after the
        // reader has received the player.
        player = pPlayer.get();
        reader = std::make_unique<FingerprintReader>(strLibrary, std::move(pPlayer));
    }
    // Folder names are cut off, so the tests compare plain names such as "fingerprint1.wav"
    // wherever the sounds are kept.
    QStringList prompts() const
    {
        QStringList names;
        for (const QString& strFile : player->played())
            names.append(QFileInfo(strFile).fileName());
        return names;
    }

    FakeSoundPlayer* player = nullptr;
    std::unique_ptr<FingerprintReader> reader;
};

void ScriptSamples(const std::vector<unsigned char>& statuses)
{
    fake_fp_script_samples(statuses.data(), int(statuses.size()));
}

}  // namespace

class TestFingerprint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void noDevice();
    void sample_data();
    void sample();
    void blankImageIsRefused();
    void unsavedImageFailsTheSample();
    void stopEndsSample();
    void fingerLeaves_data();
    void fingerLeaves();
    void mergedTemplate_data();
    void mergedTemplate();
    void libraryMissing_data();
    void libraryMissing();
    void standInFindsNoDevice();

private:
    std::unique_ptr<TempAppDir> m_appDir;
};

void TestFingerprint::initTestCase()
{
    ReaderWait::SetTimeScale(5);
}

void TestFingerprint::init()
{
    // Drops the old directory first. With the assignment alone the new one would be built while
    // the old one still existed.
    m_appDir.reset();
    m_appDir = std::make_unique<TempAppDir>();
    // The reset also marks the device as absent, so it must come before the line that makes it
    // present.
    fake_fp_reset();
    fake_fp_set_device_present(1);
}

void TestFingerprint::noDevice()
{
    fake_fp_set_device_present(0);
    Bench bench;
    QString strPath;
    // The second argument is the sample counted from 0, the third the first number in the image's
    // file name: 0 and 2 give PersonfingPrint_2_1.bmp.
    QCOMPARE(bench.reader->EnrollWithImages(&strPath, 0, 1), FingerprintReader::kResultNoDevice);
    QVERIFY(!bench.reader->WaitFingerLeave(0));
    QString strTemplate;
    // Each of the three requests must fail by itself when the device is absent, and none may write
    // to the caller's strings.
    QCOMPARE(bench.reader->ReadTemplate(&strTemplate, 3), FingerprintReader::kResultNoDevice);
    QVERIFY(strPath.isEmpty() && strTemplate.isEmpty());
}

void TestFingerprint::sample_data()
{
    QTest::addColumn<int>("sampleNumber");
    QTest::addColumn<std::vector<unsigned char>>("statuses");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("sampleCalls");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("file");
    QTest::newRow("first sample") << 0 << std::vector<unsigned char>{0} << 0 << 1 << "fingerprint1.wav"
                                  << "PersonfingPrint_2_1.bmp";
    // Statuses 1, 1, 0 take three calls, and the sample succeeds on the third. Sample number 2
    // gives the ending _3 and the prompt for a repeated finger.
    QTest::newRow("two failures, then a finger") << 2 << std::vector<unsigned char>{1, 1, 0} << 0 << 3
                                                 << "fingerprintAgain.wav" << "PersonfingPrint_2_3.bmp";
    // Status 147 ends the sample at once. The 0 behind it would succeed if a second attempt were
    // made, so the single call proves there was none.
    QTest::newRow("device failure ends the attempts") << 1 << std::vector<unsigned char>{147, 0} << 147 << 1
                                                      << "fingerprintAgain.wav" << QString();
    // Eight failures are scripted but only seven may be used. The spare one matters: an empty
    // script returns 0, which would turn an eighth attempt into a success.
    QTest::newRow("seven attempts without a finger") << 0 << std::vector<unsigned char>(8, 9) << 9 << 7
                                                     << "fingerprint1.wav" << QString();
}

void TestFingerprint::sample()
{
    QFETCH(int, sampleNumber);
    QFETCH(std::vector<unsigned char>, statuses);
    QFETCH(int, result);
    QFETCH(int, sampleCalls);
    QFETCH(QString, prompt);
    QFETCH(QString, file);
    std::vector<unsigned char> image(FP_IMAGE_BYTES);
    // Neighbouring pixels get different values, so an image shifted sideways would change the
    // pixel compared at the end.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<unsigned char>(i % 251);
    fake_fp_set_image(image.data());
    ScriptSamples(statuses);

    Bench bench;
    QString strPath;
    QCOMPARE(bench.reader->EnrollWithImages(&strPath, sampleNumber, 2), result);
    QCOMPARE(fake_fp_sample_calls(), sampleCalls);
    QVERIFY(!bench.prompts().isEmpty());
    // All prompts played must be the one the row names; the filter keeps only matching names, so
    // equal sizes mean no other sound was heard.
    QCOMPARE(bench.prompts().filter(prompt).size(), bench.prompts().size());
    if (file.isEmpty()) {
        QVERIFY(strPath.isEmpty());
        // A failed sample must not leave an image behind, not even an incomplete one.
        QCOMPARE(QDir(m_appDir->path()).entryList(QDir::Files), QStringList());
        return;
    }
    QCOMPARE(strPath, m_appDir->file(file));
    // A 24-bit bitmap of the device's grey image.
    const QByteArray bmp = m_appDir->read(file);
    QCOMPARE(bmp.left(2), QByteArray("BM"));
    // Byte 28 of a bitmap file is the low byte of its bits per pixel.
    QCOMPARE(int(uint8_t(bmp.at(28))), 24);
    const QImage saved(strPath);
    QCOMPARE(saved.size(), QSize(FP_IMAGE_WIDTH, FP_IMAGE_HEIGHT));
    // Row 3 counted from the top must equal row 3 of the device's buffer, so the picture is not
    // upside down although bitmaps usually store their rows from the bottom.
    QCOMPARE(saved.pixel(10, 3), qRgb(image[3 * FP_IMAGE_WIDTH + 10], image[3 * FP_IMAGE_WIDTH + 10],
                                      image[3 * FP_IMAGE_WIDTH + 10]));
}

void TestFingerprint::blankImageIsRefused()
{
    std::vector<unsigned char> image(FP_IMAGE_BYTES, 0x35);
    // The refused pattern is 0xD0 at offset 37700 and from 37960 to the end. The rest stays 0x35,
    // so an image need not be uniform to count as blank.
    image[37700] = 0xD0;
    for (int i = 37960; i < FP_IMAGE_BYTES; ++i)
        image[size_t(i)] = 0xD0;
    fake_fp_set_image(image.data());
    Bench bench;
    QString strPath;
    QCOMPARE(bench.reader->EnrollWithImages(&strPath, 0, 1), FingerprintReader::kResultUnusable);
    QVERIFY(strPath.isEmpty());
    QCOMPARE(QDir(m_appDir->path()).entryList(QDir::Files), QStringList());

    // One grey value off in the blank area: a real image.
    image[40000] = 0x35;
    fake_fp_set_image(image.data());
    QCOMPARE(bench.reader->EnrollWithImages(&strPath, 0, 1), FingerprintReader::kResultOk);
    QVERIFY(QFileInfo::exists(strPath));
}

void TestFingerprint::unsavedImageFailsTheSample()
{
    // A folder stands where the image must go.
    QVERIFY(QDir(m_appDir->path()).mkdir("PersonfingPrint_1_1.bmp"));
    Bench bench;
    QString strPath;
    QCOMPARE(bench.reader->EnrollWithImages(&strPath, 0, 1), FingerprintReader::kResultNotSaved);
    QVERIFY(strPath.isEmpty());
}

void TestFingerprint::stopEndsSample()
{
    Bench bench;
    // The sound does not end by itself, so the reader is still busy with the prompt when the timer
    // fires.
    bench.player->keepPlaying(true);
    // The dialog's stop button, pressed while the prompt plays.
    QTimer::singleShot(0, [&] { bench.reader->stopRequested = true; });
    QString strPath;
    bench.reader->EnrollWithImages(&strPath, 0, 1);
    QVERIFY(bench.reader->stopRequested);
    // The script is empty, so the one sample reports a finger. The stop still wins: no image is
    // fetched and no path is set.
    QCOMPARE(fake_fp_sample_calls(), 1);
    QCOMPARE(fake_fp_fetch_calls(), 0);
    QVERIFY(strPath.isEmpty());
}

void TestFingerprint::fingerLeaves_data()
{
    QTest::addColumn<std::vector<unsigned char>>("statuses");
    QTest::addColumn<bool>("left");
    QTest::addColumn<int>("sampleCalls");
    // Status 0 means the finger is still there, so the wait goes on; the 1 at the third call ends
    // it.
    QTest::newRow("lifted at the third look") << std::vector<unsigned char>{0, 0, 1} << true << 3;
    // 146 and 150 must not be taken for a lifted finger, or a device fault would end the wait; the
    // 2 that follows does end it.
    QTest::newRow("device failures count as a finger") << std::vector<unsigned char>{146, 150, 2} << true << 3;
    // The wait gives up after fifteen looks. The script would go on returning 0, so it is the call
    // count that shows the limit.
    QTest::newRow("the finger stays") << std::vector<unsigned char>(15, 0) << false << 15;
}

void TestFingerprint::fingerLeaves()
{
    QFETCH(std::vector<unsigned char>, statuses);
    QFETCH(bool, left);
    QFETCH(int, sampleCalls);
    ScriptSamples(statuses);
    Bench bench;
    QCOMPARE(bench.reader->WaitFingerLeave(1), left);
    QCOMPARE(fake_fp_sample_calls(), sampleCalls);
    QCOMPARE(bench.prompts().first(), QString("fingerprintLeave.wav"));
}

void TestFingerprint::mergedTemplate_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("result");
    // Together with the next row this fixes the limit: length 10 is refused, 11 accepted.
    QTest::newRow("length 10 is too short") << 10 << 0 << int(FingerprintReader::kResultUnusable);
    QTest::newRow("length 11") << 11 << 0 << 0;
    // Length 200 would be long enough, so the failure can only come from the device's status,
    // which is handed through unchanged.
    QTest::newRow("device error") << 200 << 3 << 3;
}

void TestFingerprint::mergedTemplate()
{
    QFETCH(int, length);
    QFETCH(int, status);
    QFETCH(int, result);
    unsigned char templ[FP_TEMPLATE_BUFFER_BYTES];
    // The bytes count 00, 01 up to FF and then start over, so the position of every digit in the
    // result can be predicted.
    for (int i = 0; i < FP_TEMPLATE_BUFFER_BYTES; ++i)
        templ[i] = static_cast<unsigned char>(i);
    fake_fp_set_template(templ, length, status);

    Bench bench;
    QString strTemplate = "untouched";
    QCOMPARE(bench.reader->ReadTemplate(&strTemplate, 3), result);
    // Holds for the failing rows too: ReadTemplate must close the device on each way out.
    QCOMPARE(fake_fp_open_devices(), 0);
    if (result != 0) {
        QCOMPARE(strTemplate, QString("untouched"));
        return;
    }
    // The first 256 bytes, two upper-case digits each.
    QCOMPARE(strTemplate.size(), 512);
    // Length 11 still yields 512 digits: the reported length decides whether the template is
    // usable, not how much of it is converted.
    QVERIFY(strTemplate.startsWith("000102030405"));
    QVERIFY(strTemplate.endsWith("FCFDFEFF"));
}

void TestFingerprint::libraryMissing_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("no such file") << "/nonexistent/libfingerprint.so";
    // The file exists, but a bare name without its folder must be refused just like a missing
    // file.
    QTest::newRow("relative name") << QFileInfo(kFakeLibrary).fileName();
}

void TestFingerprint::libraryMissing()
{
    QFETCH(QString, path);
    // The spy has to exist before the reader, since the message box is raised while the reader is
    // being constructed.
    QSignalSpy boxes(ReaderNotifier::instance(), &ReaderNotifier::informationBox);
    Bench bench(path);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().at(0).toString(), QString("NO"));
    QCOMPARE(boxes.first().at(1).toString(), QString("DLL is not loaded!"));
    QString strPath;
    // A reader without its library stays usable as an object and answers like one without a
    // device.
    QCOMPARE(bench.reader->EnrollWithImages(&strPath, 0, 1), FingerprintReader::kResultNoDevice);
    QCOMPARE(fake_fp_sample_calls(), 0);
}

void TestFingerprint::standInFindsNoDevice()
{
    // The library installed beside the client where no device library is.
    QSignalSpy boxes(ReaderNotifier::instance(), &ReaderNotifier::informationBox);
    // This library does load, so no box appears, and the requests below report a missing device
    // instead of a missing library.
    Bench bench(QCoreApplication::applicationDirPath() + "/" + FingerprintReader::kDefaultLibrary);
    QCOMPARE(boxes.size(), 0);
    QString strPath;
    QCOMPARE(bench.reader->EnrollWithImages(&strPath, 0, 1), FingerprintReader::kResultNoDevice);
    QString strTemplate;
    QCOMPARE(bench.reader->ReadTemplate(&strTemplate, 3), FingerprintReader::kResultNoDevice);
}

QTEST_MAIN(TestFingerprint)
#include "tst_fingerprint.moc"

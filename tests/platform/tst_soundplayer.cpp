// The prompt player: whatever the machine's audio, a sound ends, and a file
// that is not there plays nothing.

#include "EffectSoundPlayer.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// A short mono 16-bit PCM WAV file of nSamples samples at 8 kHz.
QByteArray ShortWav(int nSamples)
{
    const int nRate = 8000;
    const int nData = 2 * nSamples;
    auto u32 = [](quint32 n) { QByteArray b(4, '\0'); qToLittleEndian(n, b.data()); return b; };
    auto u16 = [](quint16 n) { QByteArray b(2, '\0'); qToLittleEndian(n, b.data()); return b; };
    QByteArray wav = "RIFF" + u32(36 + nData) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(nRate) + u32(2 * nRate)
                     + u16(2) + u16(16) + "data" + u32(nData);
    for (int i = 0; i < nSamples; ++i)
        wav += u16((i / 8) % 2 ? 3000 : quint16(-3000));
    return wav;
}

}  // namespace

class TestSoundPlayer : public QObject
{
    Q_OBJECT

private slots:
    void soundEnds();
    void missingFilePlaysNothing();
};

void TestSoundPlayer::soundEnds()
{
    QTemporaryDir dir;
    QFile file(dir.filePath("prompt.wav"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ShortWav(800));
    file.close();
    EffectSoundPlayer player;
    player.play(file.fileName());
    QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 20000);
}

void TestSoundPlayer::missingFilePlaysNothing()
{
    EffectSoundPlayer player;
    player.play("/nonexistent/prompt.wav");
    QVERIFY(!player.isPlaying());
}

QTEST_GUILESS_MAIN(TestSoundPlayer)
#include "tst_soundplayer.moc"

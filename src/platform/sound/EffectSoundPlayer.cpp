#include "EffectSoundPlayer.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

EffectSoundPlayer::EffectSoundPlayer() = default;

EffectSoundPlayer::~EffectSoundPlayer() = default;

void EffectSoundPlayer::play(const QString& strFile)
{
    // Without an audio output a sound effect never finishes: nothing is played.
    if (!QFileInfo::exists(strFile) || QMediaDevices::defaultAudioOutput().isNull()) {
        if (m_pEffect)
            m_pEffect->stop();
        return;
    }
    // Made on first use: a player that never plays needs no audio at all.
    if (!m_pEffect)
        m_pEffect = std::make_unique<QSoundEffect>();
    m_pEffect->stop();
    m_pEffect->setSource(QUrl::fromLocalFile(strFile));
    m_pEffect->play();
}

bool EffectSoundPlayer::isPlaying() const
{
    return m_pEffect && m_pEffect->isPlaying() && m_pEffect->status() != QSoundEffect::Error;
}

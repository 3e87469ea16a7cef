#pragma once

#include "SoundPlayer.h"

#include <memory>

class QSoundEffect;

// Plays uncompressed WAV files through Qt Multimedia.
class EffectSoundPlayer : public SoundPlayer
{
public:
    EffectSoundPlayer();
    ~EffectSoundPlayer() override;

    void play(const QString& strFile) override;
    bool isPlaying() const override;

private:
    std::unique_ptr<QSoundEffect> m_pEffect;
};

#pragma once

#include "SoundPlayer.h"

#include <QStringList>

// Records what it is asked to play. A test decides how long a sound plays: it is
// "playing" until the test says it stopped (or never, with keepPlaying).
class FakeSoundPlayer : public SoundPlayer
{
public:
    void play(const QString& strFile) override { m_played.append(strFile); m_bPlaying = m_bKeepPlaying; }
    bool isPlaying() const override { return m_bPlaying; }

    void keepPlaying(bool bKeep) { m_bKeepPlaying = bKeep; }
    void stop() { m_bPlaying = false; }
    QStringList played() const { return m_played; }

private:
    QStringList m_played;
    bool m_bKeepPlaying = false;
    bool m_bPlaying = false;
};

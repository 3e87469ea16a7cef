#pragma once

#include <QString>

// Plays a sound file and says whether it is still playing. Where there is no
// audio device, or no such file, nothing plays and isPlaying() is false at once.
class SoundPlayer
{
public:
    virtual ~SoundPlayer();

    // Starts the file from the beginning, stopping what played before.
    virtual void play(const QString& strFile) = 0;
    virtual bool isPlaying() const = 0;
};

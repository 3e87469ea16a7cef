/*
 * Defines the abstract player's virtual destructor, the class's one non-inline member.
 */
#include "SoundPlayer.h"

SoundPlayer::~SoundPlayer() = default;

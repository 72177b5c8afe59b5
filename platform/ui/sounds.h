// The application's own sounds, the system beep and the tick delay.
//
// Sounds 128 to 137 are the files "snd128.aiff" ... "snd137.aiff" of the resources' "snd"
// folder. Each is loaded once, on first use, into a table of ten entries kept for the life of
// the process; a file that is missing leaves its entry 0, plays nothing and is tried again on
// the next call. Playing goes through the sound player that the application registers; without
// one (headless runs, tests) loading only checks that the file is there and nothing is heard.
// The program uses 128 and 129 when an inspection ends, 130 for notices and 131 when a picture
// is taken.
#pragma once

#include <filesystem>

#include "platform/base/mac_types.h"

namespace q7n::ui {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Loads a sound file; a non-zero id, or 0 when it cannot be loaded.
    virtual UInt32 load(const std::filesystem::path& file) = 0;
    virtual void play(UInt32 sound) = 0;
};

// Registers the player (null returns to the silent one). The table of loaded sounds is emptied,
// since its ids belong to the player that made them.
void setSoundPlayer(SoundPlayer* player);

// The file of a sound number.
std::filesystem::path soundFile(short number);

} // namespace q7n::ui

// Plays sound number 128 to 137; 0 for another number or when the application has no
// resources, else 1.
short doSound(short number);
// The system beep.
void sysbeep();
// Beeps and returns the value, so that a failing check can beep and return its result at once.
UInt8 errorBeepRet(UInt8 value);
// Waits the ticks (1/60 s) without handling events; 0 returns at once.
void delay(long ticks);

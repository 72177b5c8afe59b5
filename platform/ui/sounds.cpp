/*
 * Turns a sound number into an id of the current player and plays it, beside small helpers that
 * beep and wait. A request passes the range and folder checks, fills its table entry if that is 0,
 * and plays a non-zero id. Table and player are shared state without locking.
 */
#include "platform/ui/sounds.h"

#include <array>
#include <string>
#include <system_error>

#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/toolbox/sound.h"

namespace q7n::ui {
namespace {

// Loads by finding the file; plays nothing.
class SilentPlayer final : public SoundPlayer {
public:
    UInt32 load(const std::filesystem::path& file) override {
        std::error_code ec;
        // The error_code overload makes an unreadable path count as missing instead of throwing.
        return std::filesystem::is_regular_file(file, ec) ? ++last_ : 0;
    }
    void play(UInt32) override {}

private:
    UInt32 last_ = 0;
};

constexpr short kFirstSound = 128, kLastSound = 137;

SilentPlayer gSilent;
SoundPlayer* gPlayer = nullptr;
std::array<UInt32, kLastSound - kFirstSound + 1> gSndList{};

SoundPlayer& player() {
    return gPlayer ? *gPlayer : gSilent;
}

} // namespace

void setSoundPlayer(SoundPlayer* p) {
    // The player is borrowed, not owned, so it must live until another one is registered.
    gPlayer = p;
    gSndList.fill(0);
}

std::filesystem::path soundFile(short number) {
    return res::folder() / "snd" / ("snd" + std::to_string(number) + ".aiff");
}

} // namespace q7n::ui

short doSound(short number) {
    using namespace q7n::ui;
    if (number < kFirstSound || number > kLastSound) return 0;
    std::error_code ec;
    if (!std::filesystem::is_directory(q7n::res::folder(), ec)) return 0;
    // Sound 130, for example, uses entry 2.
    UInt32& entry = gSndList[std::size_t(number - kFirstSound)];
    if (entry == 0) entry = player().load(soundFile(number));
    if (entry != 0) player().play(entry);
    return 1;
}

void sysbeep() {
    SysBeep(0);
}

UInt8 errorBeepRet(UInt8 value) {
    sysbeep();
    return value;
}

void delay(long ticks) {
    if (ticks > 0) q7n::time::sleepTicks(ticks);
}

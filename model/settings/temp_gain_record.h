// The camera and lighting set record TempGain: the standard set in the preference record and the
// eight user sets of the configuration table (myConfig), each a TempGain with its name.
//
// A TempGain is 32 bytes in host order: index, gain, sharpness (camera register 0x808),
// saturation (0x814), side lamp (0 off, 1 lamp one, 2 lamp two), the flag word, the 16-bit
// mygain and mylightness and a reserved word. A user set is 160 bytes: the TempGain, then its
// zero-terminated name in 128 bytes. User set n (1 to 8) starts at
// kConfigCustomSets + (n - 1) * kConfigCustomSetSize.
//
// The standard set is kPrefTempGain of the preference record, followed there by the side-lamp
// level (kPrefSideLampLevel), the side-lamp colour (kPrefSideLedIsBlue: 0 red, 1 blue) and a spare
// word (kPrefTempGainSpare).
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/settings/sys_config.h"

// Byte offsets inside a TempGain (and so inside a user set).
inline constexpr std::size_t kTempGainIndex = 0;
inline constexpr std::size_t kTempGainGain = 4;
inline constexpr std::size_t kTempGainSharp = 8;
inline constexpr std::size_t kTempGainSatu = 12;
inline constexpr std::size_t kTempGainSideLamp = 16;
inline constexpr std::size_t kTempGainFlag = 20;
inline constexpr std::size_t kTempGainMyGain = 24;
inline constexpr std::size_t kTempGainMyLightness = 26;
inline constexpr std::size_t kTempGainReserved = 28;
inline constexpr std::size_t kTempGainSize = 32;
static_assert(std::size_t(kTempGainSize) == std::size_t(kConfigCustomNameOffset));

// The number of user sets, 1 to kUserTempGainCount.
inline constexpr int kUserTempGainCount = 8;

// Bits of the flag word.
enum : std::uint32_t {
    kTempGainOwnValues = 0x0001,   // clear: applying the set first fills it from the standard set
    kTempGainStored = 0x0002,      // stored by an editor
    kTempGainScaleKind3 = 0x0008,  // gain, sharpness and saturation in the kind-3 camera scale
    kTempGainScaleKind4 = 0x0010,  // and in the kind-4 scale
    kTempGainLowGain = 0x0040,     // lower the main lighting: the lowered row shutter
    kTempGainLowGainMate = 0x0080, // carried with kTempGainLowGain
    kTempGainLowGainBits = kTempGainLowGain | kTempGainLowGainMate,
    kTempGainRed = 0x0100,   // RGB lighting board: red channel on
    kTempGainGreen = 0x0200, //  green channel on
    kTempGainBlue = 0x0400,  //  blue channel on
    kTempGainDOAL = 0x0800,  // RGB board with the second DOAL unit: DOAL on
    kTempGainChannelBits = kTempGainRed | kTempGainGreen | kTempGainBlue,
    kTempGainWhiteOff = 0x1000, // main white light off while the set applies
    kTempGainLoaderMark = 0x80000000u,
};

// Byte offset of user set n (1 to 8) in myConfig.
constexpr std::size_t userTempGainOffset(int n) {
    return kConfigCustomSets + std::size_t(n - 1) * kConfigCustomSetSize;
}

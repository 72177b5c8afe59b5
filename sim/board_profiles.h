// The controller boards the simulator can pretend to be: what each answers to "VER", whether it
// knows "EVER", the parameter lists it keeps per axis and, on the old SDX board, its macro listing.
//
// The identification reads the board kind from marks in the VER answer (upper-cased first):
// "MODELQ7N" the SDX board, "Q7NINLINE-" the SDX board of the in-line machine, "MMCB-4" or "MMCB-T"
// the MMCB board. MMCB boards carry their variant in three configuration words, parameters 19, 20
// and 23 of the fourth axis (the loader-width axis): bit 0x0100 of the first marks the MMCB-198
// board, 0x0200 its RGB side lighting, bit 0x01 of the second the THT machine. Parameter 0 of an
// axis is printed in hexadecimal with the suffix H, every other parameter as the text stored
// (decimal numbers).
//
// Besides identification a board answers its digital inputs ("I6" -> "I6=0"), the status queries
// of its safety circuit and outputs ("/@08=5" emergency stop, "/@08=6" safety stop, "/@08=7"
// safety area sensor, "/@18=4" ready output; the answer holds "(1)" when on, "(0)" when off), the
// door commands ("mc11" opens, "mc10" closes, input 6 follows) and the output commands ("O4",
// "O-4").
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace q7n::sim {

inline constexpr int kBoardAxes = 4;
inline constexpr int kBoardParameters = 32; // per axis; the system reads up to parameter 26

struct BoardProfile {
    std::string name;           // the profile's name in tests and on the demo's command line
    std::string verReply;       // the line answered to "VER"
    std::string everReply;      // the line answered to "EVER"; empty: the board only sends the prompt
    bool hasParameters = false; // answers the "/@" parameter commands (MMCB boards)
    // Parameter texts of axes 1 to 4 (index 0 to 3), each kBoardParameters long.
    std::array<std::vector<std::string>, kBoardAxes> parameters{};
    // Lines answered to the macro listing "MR32" (SDX board); empty: prompt only.
    std::vector<std::string> macroListing;
    // The line answered to the marking pen's stroke macro query "/@mcd4"; empty: the macro is
    // missing and the board sends the prompt alone.
    std::string penUpMacroReply;
    // A board that never answers anything (no controller on the line).
    bool silent = false;
};

// The table of profiles: "SDX", "SDX-INLINE", "MMCB", "MMCB-198", "198-RGB", the demo machines
// "198-DEMO" and "198-DOAL" (the same with DOAL lighting, side lamp and RGB LEDs), and the MMCB firmware
// generations and variants "mmcb-t3-v1.05" (answers VER in lower case), "MMCB-T3_T1" (version
// 0.20), "MMCB-T3_T2" (version 0.40), "MMCB-T5", "MMCB-THT" (word 21 = 0x11), "MMCB-INLINE"
// (word 20 = 0x0823), and "SILENT" (no board answers).
const std::vector<BoardProfile>& boardProfiles();

// The profile of that name, or nullptr.
const BoardProfile* findBoardProfile(std::string_view name);

// An MMCB board's parameters with the configuration words (parameters 19, 20 and 23 of the fourth
// axis) and the board resolution (parameter 1 of the first axis) given.
std::array<std::vector<std::string>, kBoardAxes> mmcbParameters(std::uint32_t word20, std::uint32_t word21,
                                                                std::string_view resolution,
                                                                std::uint32_t word24 = 0);

// An MMCB board profile answering VER with `ver` and EVER with "WG322".
BoardProfile mmcbProfile(std::string name, std::string ver, std::uint32_t word20, std::uint32_t word21,
                         std::uint32_t word24 = 0);

// Parameter `number` as the board prints it: parameter 0 in hexadecimal with the suffix H (at
// least two digits), every other one as stored.
std::string parameterField(int number, std::string_view stored);

// Whether the board drives its side lamp's brightness in 16 steps, the four bits of the level on
// outputs 13 (lowest) to 16, rather than in 255 steps by the lamp field of its PWM commands: an
// MMCB board of a generation before "MMCB-T" without the RGB side lighting (word 20 bit 0x0200).
// Every other board takes the 255 steps.
bool sideLampIn16Steps(const BoardProfile& profile);

// Whether the board carries the RGB side lighting (word 20 bit 0x0200): the green and blue LEDs
// and the three-colour lamp whose low ring is blue.
bool hasRgbLeds(const BoardProfile& profile);

// The board's answer to the list command of axis 1 to 4 ("/@19=" ... "/@49="): the echoed command
// and every parameter, separated by single spaces. Empty for an axis outside 1 to 4.
std::string parameterListText(const BoardProfile& profile, int axis);

} // namespace q7n::sim

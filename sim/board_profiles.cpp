#include "sim/board_profiles.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace q7n::sim {

namespace {

std::vector<std::string> axisDefaults(std::string_view plusLimit) {
    std::vector<std::string> p(kBoardParameters, "0");
    p[0] = "8";        // configuration flags
    p[1] = "100";      // board resolution
    p[4] = "200000";   // maximum speed, pulses per second
    p[7] = "500";      // acceleration
    p[10] = plusLimit; // plus travel limit
    p[11] = "500";     // minus travel limit (used negated)
    p[12] = "1";       // 0 only on the head-fixed machine
    p[13] = "20000";   // origin speed
    return p;
}

// Twenty complete macro lines: the SDX macro repair finds nothing to mend.
std::vector<std::string> sdxMacros() {
    std::vector<std::string> lines;
    for (int i = 0; i < 20; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "M%02d=MACRO%02d", i, i);
        lines.emplace_back(text);
    }
    return lines;
}

std::vector<BoardProfile> makeProfiles() {
    std::vector<BoardProfile> table;
    table.push_back({"SDX", "MODELQ7N SDX VER3.10", "", false, {}, sdxMacros(), {}, false});
    table.push_back({"SDX-INLINE", "Q7NINLINE-2/1 VER3.10", "", false, {}, {}, {}, false});
    table.push_back({"MMCB", "MMCB-4AS VER2.02I", "", true, mmcbParameters(0, 0, "10.30"), {}, {}, false});
    table.push_back(
        {"MMCB-198", "MMCB-T3-V1.05", "WG322", true, mmcbParameters(0x0100, 0, "198"), {}, {}, false});
    table.push_back(
        {"198-RGB", "MMCB-T3-V1.05", "WG322", true, mmcbParameters(0x0300, 0, "198"), {}, {}, false});
    // The demo's desktop machine: the 198 board whose stage Y counts from the far side (word 20
    // bit 4), so that the camera's rows run against stage Y as its columns run against stage X.
    // It keeps its pen stroke macro, so that identifying it writes nothing and asks no one.
    table.push_back({"198-DEMO",
                     "MMCB-T3-V1.05",
                     "WG322",
                     true,
                     mmcbParameters(0x0110, 0, "198"),
                     {},
                     "mcd4 stored",
                     false});
    // The demo's desktop machine with DOAL lighting: the same board with the second DOAL unit
    // (word 20 bit 7: DOAL and DOAL2), its side lamp (bit 3) and the RGB LED outputs (bit 9), an
    // RGB DOAL2 machine. Its camera fills both frames of the flip-flop from the board's scene
    // (light_sim.h): the DOAL-lit one (the coaxial DOAL light, the side lamp and the blue LED of
    // the low ring, which follow the flip-flop with output 23: flat tin bright, fillets red where
    // they slope gently and blue where they climb steeply), of which the system makes its raw, grey
    // and side-colour DOAL worlds, and the white-lit one (the white ring), its main world. In
    // white lighting the green and blue LEDs and the steady side lamp show each slope in the colour
    // of the ring it mirrors.
    table.push_back({"198-DOAL",
                     "MMCB-T3-V1.05",
                     "WG322",
                     true,
                     mmcbParameters(0x0398, 0, "198"),
                     {},
                     "mcd4 stored",
                     false});
    table.push_back(mmcbProfile("mmcb-t3-v1.05", "mmcb-t3-v1.05", 0, 0));
    table.push_back(mmcbProfile("MMCB-T3_T1", "MMCB-T3_T1-V0.20", 0, 0));
    table.push_back(mmcbProfile("MMCB-T3_T2", "MMCB-T3_T2-V0.40", 0, 0));
    table.push_back(mmcbProfile("MMCB-T5", "MMCB-T5-V2.00", 0, 0));
    table.push_back(mmcbProfile("MMCB-THT", "MMCB-T3-V1.05", 0, 0x11));
    table.push_back(mmcbProfile("MMCB-INLINE", "MMCB-T3-V1.05", 0x0823, 0));
    BoardProfile silent;
    silent.name = "SILENT";
    silent.silent = true;
    table.push_back(std::move(silent));
    return table;
}

} // namespace

const std::vector<BoardProfile>& boardProfiles() {
    static const std::vector<BoardProfile> table = makeProfiles();
    return table;
}

const BoardProfile* findBoardProfile(std::string_view name) {
    for (const BoardProfile& p : boardProfiles())
        if (p.name == name) return &p;
    return nullptr;
}

std::array<std::vector<std::string>, kBoardAxes> mmcbParameters(std::uint32_t word20, std::uint32_t word21,
                                                                std::string_view resolution,
                                                                std::uint32_t word24) {
    std::array<std::vector<std::string>, kBoardAxes> axes{axisDefaults("45000"), axisDefaults("40000"),
                                                          axisDefaults("10000"), axisDefaults("30000")};
    axes[0][1] = resolution;
    axes[3][19] = std::to_string(word20);
    axes[3][20] = std::to_string(word21);
    axes[3][23] = std::to_string(word24);
    return axes;
}

BoardProfile mmcbProfile(std::string name, std::string ver, std::uint32_t word20, std::uint32_t word21,
                         std::uint32_t word24) {
    BoardProfile p;
    p.name = std::move(name);
    p.verReply = std::move(ver);
    p.everReply = "WG322";
    p.hasParameters = true;
    p.parameters = mmcbParameters(word20, word21, "100.90", word24);
    return p;
}

bool sideLampIn16Steps(const BoardProfile& profile) {
    if (!profile.hasParameters) return false;
    std::string ver = profile.verReply;
    for (char& c : ver) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (ver.find("MMCB-T") != std::string::npos) return false;
    return !hasRgbLeds(profile);
}

bool hasRgbLeds(const BoardProfile& profile) {
    if (!profile.hasParameters) return false;
    const std::string& word20 = profile.parameters[3].size() > 19 ? profile.parameters[3][19] : std::string();
    return (std::strtoul(word20.c_str(), nullptr, 10) & 0x0200) != 0;
}

std::string parameterListText(const BoardProfile& profile, int axis) {
    if (axis < 1 || axis > kBoardAxes) return {};
    std::string out = "/@" + std::to_string(axis) + "9=";
    const std::vector<std::string>& p = profile.parameters[static_cast<std::size_t>(axis - 1)];
    for (std::size_t i = 0; i < p.size(); ++i) {
        out += ' ';
        out += parameterField(static_cast<int>(i), p[i]);
    }
    return out;
}

std::string parameterField(int number, std::string_view stored) {
    if (number != 0) return std::string(stored);
    char hex[24];
    std::snprintf(hex, sizeof hex, "%02lXH", std::strtoul(std::string(stored).c_str(), nullptr, 10));
    return hex;
}

} // namespace q7n::sim

/*
 * Turns the lamp commands and output bits of a simulated controller board into brightness factors
 * for the three colour channels of a frame. Command handlers parse the level lines into a shared,
 * mutex-guarded set of levels; `state` joins those levels with the board's output bits into one
 * `LightState`. From there the free functions work without shared state: `steadyLights` or
 * `frameLights` decides which lamps burn and how strongly, and `diffuseFactors` or
 * `surfaceFactors` turns that into channel factors, the latter also weighing a surface's finish
 * and slope.
 */
#include "sim/light_sim.h"

#include "sim/board_profiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace q7n::sim {

// Shared by the lights object and the board's command handlers, so the mutex must be held for each
// access. The side level is stored without its swing, which is added only when the state is read.
struct SimLights::Levels {
    std::mutex mutex;
    int doal = 0;
    int white = 255;
    int green = 0;
    int blue = 0;
    int side = 0;
    bool sideBlue = false;
    // A swinging lamp: each new level overshoots by `swing`, alternately above and below it.
    int swing = 0;
    int swingSign = 1;
};

namespace {

// The comma-separated fields after the command word; blanks around a field are dropped.
std::vector<std::string> levelFields(std::string_view line, std::size_t word) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : line.substr(word)) {
        if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else if (c != ' ' && c != '\r' && c != '\n') {
            field.push_back(c);
        }
    }
    // The last field has no comma after it, so it is added here. A bare command word thus yields
    // one empty field, which changes no level.
    fields.push_back(field);
    return fields;
}

// Field i as a level 0..255; a missing, empty or garbled field leaves `level` as it was.
void takeLevel(const std::vector<std::string>& fields, std::size_t i, int& level) {
    if (i >= fields.size() || fields[i].empty()) return;
    char* end = nullptr;
    const long v = std::strtol(fields[i].c_str(), &end, 10);
    // Text left after the digits rejects the whole field: "12x" and "-5" keep the old level, while
    // "300" is cut to 255.
    if (*end != 0 || v < 0) return;
    level = v > 255 ? 255 : int(v);
}

} // namespace

FrameLights steadyLights(const LightState& l) {
    FrameLights f;
    f.white = l.whiteOn ? l.white / 255.0 : 0.0;
    f.doal = l.doalOn ? l.doal / 255.0 : 0.0;
    f.green = l.greenOn ? l.green / 255.0 : 0.0;
    f.blue = l.blueOn ? l.blue / 255.0 : 0.0;
    f.side = l.sideOn ? l.side / 255.0 : 0.0;
    f.sideBlue = l.sideBlue;
    f.sideLow = l.sideLow;
    return f;
}

// With flip-flop on, frames alternate between the DOAL and the white lamp, whose own on bits are
// then not consulted. The side lamp joins the DOAL frame through its own flip-flop bit, or when it
// is on together with the second flip-flop, which also takes it out of the white frame. With
// `sideOn` and `sideFlipFlop` but no second flip-flop, it burns in both.
FrameLights frameLights(const LightState& l, bool doalLit) {
    if (!l.flipFlop) return steadyLights(l);
    const bool sideWithDoal = l.sideFlipFlop || (l.sideOn && l.secondFlipFlop);
    FrameLights f;
    f.sideBlue = l.sideBlue;
    f.sideLow = l.sideLow;
    if (doalLit) {
        f.doal = l.doal / 255.0;
        if (sideWithDoal) f.side = l.side / 255.0;
        if (l.secondFlipFlop) f.blue = l.blue / 255.0;
        return f;
    }
    f.white = l.white / 255.0;
    if (l.greenOn) f.green = l.green / 255.0;
    if (l.blueOn) f.blue = l.blue / 255.0;
    if (l.sideOn && !l.secondFlipFlop) f.side = l.side / 255.0;
    return f;
}

double mirrorWeight(double elevation, double slope) {
    // A mirror tilted by `slope` turns the view from straight above by twice that angle: flat
    // looks at 90 degrees, a slope of 20 at 50.
    const double seen = 90.0 - 2.0 * slope;
    // Below the low ring nothing lights the board: the ring is the light nearest what such a
    // mirror looks at.
    if (elevation <= kLowRingElevation && seen <= elevation) return 1.0;
    return std::max(0.0, 1.0 - std::abs(seen - elevation) / kMirrorSpread);
}

std::array<double, 3> diffuseFactors(const FrameLights& lit) {
    // The sums in this order: a flat picture is seen with the very factors it always was.
    const double base = lit.white + lit.doal;
    std::array<double, 3> f{base, base + lit.green, base + lit.blue};
    // White 0.5, DOAL 0.2 and side 0.3 give {1.0, 0.7, 0.7}, or {0.7, 0.7, 1.0} with a blue side
    // lamp. Sums are not capped at 1 here.
    f[lit.sideBlue ? 2 : 0] += lit.side;
    return f;
}

std::array<double, 3> surfaceFactors(const FrameLights& lit, Finish finish, double slope) {
    const std::array<double, 3> d = diffuseFactors(lit);
    if (finish == Finish::Matte) return d;
    const double base =
        mirrorWeight(kWhiteElevation, slope) * lit.white + mirrorWeight(kDoalElevation, slope) * lit.doal;
    // Without the RGB LEDs the side lamp takes the low ring; the blue ring it leaves is never lit
    // on such a board.
    const double sideElevation = lit.sideLow ? kLowRingElevation : kSideLampElevation;
    const double blueElevation = lit.sideLow ? kSideLampElevation : kBlueElevation;
    std::array<double, 3> m{base, base + mirrorWeight(kGreenElevation, slope) * lit.green,
                            base + mirrorWeight(blueElevation, slope) * lit.blue};
    m[lit.sideBlue ? 2 : 0] += mirrorWeight(sideElevation, slope) * lit.side;
    std::array<double, 3> f{};
    const double share = finish == Finish::Satin ? kSatinDiffuse : kSpecularDiffuse;
    // Blends the slope-independent diffuse part with the mirror part; the two shares add up to 1.
    for (std::size_t c = 0; c < 3; ++c) f[c] = share * d[c] + (1.0 - share) * m[c];
    return f;
}

std::array<double, 3> lightFactors(const LightState& l) {
    return diffuseFactors(steadyLights(l));
}

std::array<double, 3> frameLightFactors(const LightState& l, bool doalLit) {
    return diffuseFactors(frameLights(l, doalLit));
}

// The side lamp's level field, which also swings a swinging lamp the other way.
static void takeSideLevel(const std::vector<std::string>& fields, SimLights::Levels& levels) {
    // An empty side field, as in "PWM ,,128", keeps the level and the swing's direction.
    if (fields.empty() || fields[0].empty()) return;
    takeLevel(fields, 0, levels.side);
    levels.swingSign = -levels.swingSign;
}

SimLights::SimLights(MachineSimulator& board) : board_(&board), levels_(std::make_shared<Levels>()) {
    // Matches the initial white level of 255, so the board is lit before any command arrives.
    board.setOutput(kWhiteOutput, true);
    // The handlers hold the levels, not the lights object, which may go first.
    auto levels = levels_;
    board.addCommand("PWM", [levels](std::string_view line) {
        const auto f = levelFields(line, 3);
        std::lock_guard lock(levels->mutex);
        takeSideLevel(f, *levels);
        takeLevel(f, 1, levels->doal);
        takeLevel(f, 2, levels->white);
        return Answer{};
    });
    board.addCommand("WPWM", [levels](std::string_view line) {
        const auto f = levelFields(line, 4);
        std::lock_guard lock(levels->mutex);
        takeSideLevel(f, *levels);
        takeLevel(f, 1, levels->doal);
        takeLevel(f, 2, levels->white);
        takeLevel(f, 3, levels->green);
        takeLevel(f, 4, levels->blue);
        return Answer{};
    });
    // Carries no side level, so it leaves the swing's direction alone.
    board.addCommand("2PWM", [levels](std::string_view line) {
        const auto f = levelFields(line, 4);
        std::lock_guard lock(levels->mutex);
        takeLevel(f, 0, levels->green);
        takeLevel(f, 1, levels->blue);
        return Answer{};
    });
}

LightState SimLights::state() const {
    LightState s;
    s.doalOn = board_->output(kDoalOutput);
    s.whiteOn = board_->output(kWhiteOutput);
    s.greenOn = board_->output(kGreenOutput);
    s.blueOn = board_->output(kBlueOutput);
    s.sideOn = board_->output(kSideLampOutput);
    s.sideFlipFlop = board_->output(kSideLampFlipFlopOutput);
    s.flipFlop = board_->output(kDoalFlipFlopOutput);
    s.secondFlipFlop = board_->output(kSecondFlipFlopOutput);
    int fourBits = 0;
    for (int bit = 0; bit < 4; ++bit)
        if (board_->output(kSideLampLevelOutput + bit)) fourBits |= 1 << bit;
    const bool sixteenSteps = sideLampIn16Steps(board_->profile());
    std::lock_guard lock(levels_->mutex);
    s.doal = levels_->doal;
    s.white = levels_->white;
    s.green = levels_->green;
    s.blue = levels_->blue;
    // Four bits span the full range in steps of 17: bits 1 and 3 make 10, hence 170.
    s.side = sixteenSteps ? fourBits * 255 / 15 : levels_->side;
    // With side 250 and swing 10, successive reads after new side levels of 250 give 240, then 255
    // instead of 260.
    if (levels_->swing != 0) s.side = std::clamp(s.side + levels_->swingSign * levels_->swing, 0, 255);
    s.sideBlue = levels_->sideBlue;
    s.sideLow = !hasRgbLeds(board_->profile());
    return s;
}

// Levels are stored unclamped, unlike those from commands, so callers must keep them within 0 to
// 255.
void SimLights::setLevels(int white, int doal, int green, int blue) {
    std::lock_guard lock(levels_->mutex);
    levels_->white = white;
    levels_->doal = doal;
    levels_->green = green;
    levels_->blue = blue;
}

// Does not reverse the swing, and has no effect on a board whose side lamp is set in 16 steps by
// output bits.
void SimLights::setSideLevel(int level) {
    std::lock_guard lock(levels_->mutex);
    levels_->side = level;
}

void SimLights::setSideLampBlue(bool blue) {
    std::lock_guard lock(levels_->mutex);
    levels_->sideBlue = blue;
}

} // namespace q7n::sim

namespace q7n::sim {

// Applies from the next `state` call, even to a level already set; 0 stops the swing.
void SimLights::setSideSwing(int amplitude) {
    std::lock_guard lock(levels_->mutex);
    levels_->swing = amplitude;
}

} // namespace q7n::sim

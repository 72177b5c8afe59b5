// Teaching the third board's program: per camera field the nominal scene rendered in the main
// world and held in the live frame world (the board world reduced from it as after a capture), each
// object framed there and taught by its family's own teaching step. Chips are taught as the DOAL
// machine's chip editor sees them: the field's flip-flop pair sorted into the DOAL worlds.
#include "sim/demo/third_program.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "camera/camera_worlds.h"
#include "camera/doal_flags.h"
#include "camera/doal_worlds.h"
#include "checks/chip/chip_teach.h"
#include "checks/chip/lead_gap_settings.h"
#include "checks/chip/lead_teach.h"
#include "checks/learndiff/ep_teach.h"
#include "checks/learndiff/hist_teach.h"
#include "checks/matching/barcode_gray_editor.h"
#include "checks/matching/ocr_teach.h"
#include "editor/params/fillet_teach.h"
#include "editor/params/solder_ball_teach.h"
#include "editor/params/solder_bridge_teach.h"
#include "editor/params/through_hole_teach.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/tasks/world_copies.h"
#include "machine/controller_identity.h"
#include "machine/lighting_state.h"
#include "model/model.h"
#include "model/settings/sys_config.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "sim/camera_sim.h"
#include "sim/light_sim.h"

namespace q7n::sim::demo {

namespace {

// The DOAL colour item of a red side lamp.
constexpr UInt8 kDoalColourRed = 1;

// The DOAL world an IC object is taught and judged in: its leads' flat feet mirror the coaxial
// light back and stand bright on the dark laminate between them, as the lead finder reads a row
// of leads (in the main world the rings leave the feet darker than the board).
constexpr UInt8 kICLeadsWorld = 3;

// The lighting image a lead-gap object is judged in, as the operator picks it in the lead-gap
// panel: the DOAL composite, where the feet stand white on the dark laminate between them and a
// bridge of tin stands out of the gap. Not the main world (the rings leave the feet darker than
// the board, so the row binarises to one dark run) and not the processed DOAL world, which the
// check inverts for machines whose DOAL picture shows the leads dark.
constexpr UInt8 kLeadGapWorld = 2;
// The panel's gap level slider left at its middle: the preview shows the feet white and the
// laminate between them black.
constexpr short kLeadGapLevel = 0;

// The frame into the frame world, and from there into the board world, as the grab does.
void holdFrame(const cv::Mat& frame) {
    putBgrPixels(gVDWorld, frame);
    VDWorld2World();
}

// The configuration words of the DOAL machine the third board runs on (side lamp, second DOAL,
// 198 board with RGB lamps).
constexpr std::uint32_t kDOALMachineWords = 0x398;
// The same without the RGB lamps.
constexpr std::uint32_t kSideFlipFlopMachineWords = 0x198;

// The field's flip-flop pair as a capture step sorts it: the main frame in the frame world and
// world 1, the DOAL frame processed into the other worlds in place of the DOAL slot.
void holdDOALPair(const cv::Mat& main, const cv::Mat& doal) {
    putBgrPixels(gVDWorld, main);
    PrepareDOALWorld(gVDWorld);
    putBgrPixels(gDOAL_Worlds[1], main);
    putBgrPixels(gDOAL_Worlds[3], doal);
    SeparateDOALWorld(gVDWorld, gDOAL_Worlds[3], 100, 100, 0, 1);
    VDWorld2World();
}

// The DOAL machine's configuration while chips, ICs and solder bridges are taught; the other
// families keep the desktop machine's, as their programs were taught.
struct DOALMachine {
    DOALMachine() { machine::applyMMCBConfigurationWords(kDOALMachineWords, 0); }
    ~DOALMachine() {
        machine::applyMMCBConfigurationWords(0, 0);
        camera::disposeDOALWorlds();
    }
};

// The live worlds of the demo's optics: the board world over the TV rectangle, the frame world
// around it at the camera frame's size.
bool makeDemoWorlds(const DemoOptics& o) {
    const Rect view{SInt16(o.viewTop), SInt16(o.viewLeft), SInt16(o.viewTop + o.viewHeight),
                    SInt16(o.viewLeft + o.viewWidth)};
    const int padH = (o.frameWidth - o.viewWidth) / 2, padV = (o.frameHeight - o.viewHeight) / 2;
    const Rect frame{SInt16(view.top - padV), SInt16(view.left - padH), SInt16(view.bottom + padV),
                     SInt16(view.right + padH)};
    return camera::makeLiveWorlds(view, frame);
}

// A point of a part's own axes (µm) in view coordinates of its field, on the nominal board.
Point viewPoint(const ThirdBoard& board, const ThirdPart& part, cv::Point2d local) {
    const cv::Point2d pixel = thirdBoardPixel(board, part, BoardForm::Nominal, local);
    const cv::Point2d machine = board.optics.machineOfBoardPixel(pixel);
    const cv::Point2d v = board.optics.viewOfMachine(part.cell, machine);
    return Point{SInt16(std::lround(v.y)), SInt16(std::lround(v.x))};
}

// The operator's colour pick of solder for the gap of a close pair: a short drag along the tin of
// the chip's -x pad, just inside its edge towards the mate (where the frame reaches over it).
params::SolderBridgePick solderPick(const ThirdBoard& board, const ThirdPart& part) {
    const ChipShape c = chipShape(part.package);
    const double x = -(c.padIn + c.padOut) / 2.0, y = c.padWidth / 2.0 - 30;
    return {viewPoint(board, part, {x - 60, y}), viewPoint(board, part, {x + 60, y})};
}

// The body's outline as the operator draws a trap round it in the lead editor's picture (the
// object's frame): the rectangle through the body's corners.
Rect bodyOutline(const ThirdBoard& board, const ThirdPart& part, const Rect& frame) {
    Rect r{SInt16(32000), SInt16(32000), SInt16(-32000), SInt16(-32000)};
    for (const double x : {-part.length / 2.0, part.length / 2.0})
        for (const double y : {-part.width / 2.0, part.width / 2.0}) {
            const Point v = viewPoint(board, part, {x, y});
            r.top = std::min<SInt16>(r.top, SInt16(v.v - frame.top));
            r.left = std::min<SInt16>(r.left, SInt16(v.h - frame.left));
            r.bottom = std::max<SInt16>(r.bottom, SInt16(v.v - frame.top));
            r.right = std::max<SInt16>(r.right, SInt16(v.h - frame.left));
        }
    return r;
}

OBJ** framedObject(const ThirdObject& t, const ThirdPart& part, long number) {
    OBJ** o = newObj();
    if (!o) return nullptr;
    (**o).kind = kKindRECT;
    (**o).rect = t.frame;
    (**o).moveX = SInt32(t.cell.x);
    (**o).moveY = SInt32(t.cell.y);
    clearInfo(o);
    setObjNumber(o, number);
    setObjName(o, part.name.c_str());
    PicHandle pic = getWorldPicture(gWorld, (**o).rect);
    if (!pic || !addPic(o, pic)) return nullptr;
    return o;
}

// What the operator types into a through-hole object's panel for the flip-flop's main frame, the
// white ring alone: there the fillet's slopes above the ring's mirror angle send nothing back and
// show only the matte share of their tin (about 30 of 255), a void or an open hole about 10, and
// the lead's cut copper about 190 on red. The dark-hole item goes below the fillet and above a void
// (20), and the bright-hole item above the lead (200), which the lead search cannot single out of
// the grey solder round it. The open hole round the lead of a joint without solder is a gap of a
// few pixels: after the check's median and blur its darkest is 11 to 16, so the confirmation
// passes look only 2 darker each (18, 16), still well below the fillet.
params::ThroughHoleEdits throughHoleEdits() {
    params::ThroughHoleEdits e;
    e.darkHoleThreshold = 20;
    e.darkHoleStep = 2;
    e.brightHoleThreshold = 200;
    return e;
}

// What the operator sets in a solder-ball object's panel: the largest ball looked for above the
// largest a reflowed board of these chips leaves (0.45 mm), and the field's placed objects masked,
// so that their tin is not taken for balls.
params::SolderBallEdits solderBallEdits() {
    params::SolderBallEdits e;
    e.diameterMM = 0.5;
    e.maskPlaced = true;
    return e;
}

// The object taught by its family's step; null when that failed.
OBJ** teach(const ThirdBoard& board, const ThirdObject& t, long number) {
    const ThirdPart& part = board.parts[std::size_t(t.part)];
    OBJ** o = framedObject(t, part, number);
    if (!o) return nullptr;
    switch (t.family) {
    case ObjectFamily::Chip:
        // A chip the learn does not find stays NG 115, as the editor leaves it.
        chip::teachChipObj(o);
        break;
    case ObjectFamily::IcLeads:
        (**o).kind = kKindICType;
        (**o).worldNo = kICLeadsWorld;
        chip::teachICLeads(o, {}, bodyOutline(board, part, t.frame));
        break;
    case ObjectFamily::LeadGap: {
        // Made a lead-gap object by the type step (the newest version of the check), then its
        // panel: the lighting image and the gap level set, accepted.
        (**o).kind = kKindICGAP;
        upDateNewGapLeadStamp(o);
        (**o).worldNo = kLeadGapWorld;
        chip::LeadGapSettings s = chip::leadGapSettingsOf(o);
        s.gapLevel = kLeadGapLevel;
        chip::acceptLeadGapSettings(o, s, false);
        break;
    }
    case ObjectFamily::SolderBridge: {
        const params::SolderBridgePick picks[] = {solderPick(board, part)};
        params::teachSolderBridgeObj(o, picks);
        break;
    }
    case ObjectFamily::Ocr:
        if (!matching::teachOCRObj(o, t.text)) return nullptr;
        break;
    case ObjectFamily::Code:
        matching::teachCodeObj(o, kKindBCDM, t.frame);
        break;
    case ObjectFamily::Fillet:
        // The fillet switch asks for a new picture, which OK takes from the field as it stands.
        params::teachFilletObj(o);
        break;
    case ObjectFamily::Histogram: {
        // The frame as drawn over the object's picture, in the object's own coordinates.
        const Rect in{SInt16(t.inner.top - t.frame.top), SInt16(t.inner.left - t.frame.left),
                      SInt16(t.inner.bottom - t.frame.top), SInt16(t.inner.right - t.frame.left)};
        if (!learndiff::teachHistObj(o, in)) return nullptr;
        break;
    }
    case ObjectFamily::LearnedDiff:
        // Learned on the good boards once the field's objects are framed.
        (**o).kind = kKindEP;
        if (!learndiff::startExtraPartTeaching(o, kLearnedBoards)) return nullptr;
        break;
    case ObjectFamily::ThroughHole:
        // As its panel's OK stores a new object, its lighting the main one.
        params::teachThroughHoleObj(o, throughHoleEdits());
        break;
    case ObjectFamily::SolderBall:
        params::teachSolderBallObj(o, solderBallEdits());
        break;
    }
    return o;
}

// One good board's field as the camera shows it where the markers' aid puts it, with the sensor
// noise of the noisiest machine the demo runs. Each good board lies a little differently in the
// machine, and the aid brings the camera back to the same place only within about a view pixel
// (the turn it measures between the markers is good to a few stage units over a field's
// distance): the camera stands off by up to a view pixel each way, drawn per board, so that the
// learning sees the edges of the parts as the run's frames show them, at every phase of the view's
// pixels.
cv::Mat goodBoardFrame(const ThirdBoard& board, const BoardScene& good, const StagePos& cell, int k) {
    const DemoOptics& o = board.optics;
    const cv::Point2d p =
        board.placement.place(cv::Point2d(double(cell.x), double(cell.y)), board.markers[0].centre);
    std::mt19937 random(board.seed * 31u + std::uint32_t(k) + 1u);
    const long viewPixel = std::lround(1000.0 / o.resolution);
    const auto off = [&] { return long(random() % std::uint32_t(2 * viewPixel + 1)) - viewPixel; };
    const long dx = off(), dy = off();
    const StagePos s = o.stageOf(StagePos{std::lround(p.x) + dx, std::lround(p.y) + dy});
    cv::Mat frame = litSceneFrame(good, StagePoint{s.x, s.y}, o.resolution, o.frameWidth, o.frameHeight,
                                  thirdMainWorldLights());
    std::normal_distribution<double> noise(0.0, kLearnedNoise);
    for (int y = 0; y < frame.rows; ++y)
        for (int x = 0; x < frame.cols; ++x) {
            cv::Vec3b& v = frame.at<cv::Vec3b>(y, x);
            for (int c = 0; c < 3; ++c)
                v[c] = cv::saturate_cast<std::uint8_t>(std::nearbyint(v[c] + noise(random)));
        }
    return frame;
}

} // namespace

FrameLights thirdMainWorldLights() {
    FrameLights l;
    l.side = 1;
    l.green = 1;
    l.blue = 1;
    return l;
}

LightState thirdFlipFlopLights() {
    LightState l;
    l.flipFlop = true;
    l.whiteOn = true;
    l.doalOn = true;
    l.doal = 255;
    l.sideOn = true;
    l.secondFlipFlop = true;
    l.side = 255;
    l.blue = 255;
    return l;
}

LightState sideFlipFlopLights() {
    LightState l;
    l.flipFlop = true;
    l.whiteOn = true;
    l.doalOn = true;
    l.doal = 255;
    l.sideFlipFlop = true;
    l.side = 255;
    l.sideLow = true;
    return l;
}

FrameLights thirdDOALWorldLights() {
    FrameLights l;
    l.doal = 1;
    return l;
}

void chooseDOALNewLeaveSide() {
    camera::DOALMenuItem item{7};
    DOAL_setUpMenuItem(&item);
    if (!item.checked) DOAL_ActionMenuItem(&item);
}

bool buildThirdProgram(const ThirdBoard& board, const BoardScene& nominal, ProgramOptions options,
                       const BoardScene* good) {
    beginDemoProgram(options.highSpeed);
    // The DOAL machine's configuration: the desktop machine's, with the DOAL colour item its side
    // lamp's red.
    config::set<UInt8>(kConfigDoalColourItem, kDoalColourRed);
    // A marker is a tinned pad in a clearance of bare laminate twice its size. In the main world,
    // lit by rings alone, the flat tin mirrors no light to the camera: what shows is a dark disc of
    // the clearance's size on the bright mask, and that is the mark the operator teaches.
    std::array<DemoMarker, 2> seen = board.markers;
    for (DemoMarker& m : seen) m.diameter *= 2;
    if (!teachDemoMarkers(board.optics, seen, options.hideMarkers, true)) return false;
    const DemoOptics& o = board.optics;
    if (!makeDemoWorlds(o)) return false;

    struct Worlds {
        ~Worlds() { camera::disposeLiveWorlds(); }
    } worlds;
    SideScope scope(kSideA);
    const std::vector<ThirdObject> objects = thirdObjects(board);
    // Before solder-ball objects are taught the operator ticks the DOAL menu's new leave-side
    // item, without which their check cannot run; the program keeps it.
    if (std::any_of(objects.begin(), objects.end(),
                    [](const ThirdObject& t) { return t.family == ObjectFamily::SolderBall; }))
        chooseDOALNewLeaveSide();
    for (const StagePos& cell : board.cells) {
        const StagePos s = o.stageOf(cell);
        const StagePoint at{s.x, s.y};
        const auto render = [&](const FrameLights& lights) {
            return litSceneFrame(nominal, at, o.resolution, o.frameWidth, o.frameHeight, lights);
        };
        const cv::Mat mainFrame = render(thirdMainWorldLights());
        cv::Mat doalMain, doalLit;
        // What the live worlds hold: the steady main frame or the field's DOAL pair.
        enum class Held { Main, ChipPair } held = Held::Main;
        // The DOAL machine's configuration while the field's objects are taught on its pair, held
        // across a run of them: the pair's worlds are made once for them.
        std::optional<DOALMachine> doal;
        holdFrame(mainFrame);
        std::vector<OBJ**> learned;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const ThirdObject& t = objects[i];
            if (!(t.cell == cell)) continue;
            OBJ** taught = nullptr;
            if (t.family == ObjectFamily::Chip || t.family == ObjectFamily::IcLeads ||
                t.family == ObjectFamily::SolderBridge || t.family == ObjectFamily::ThroughHole) {
                // A chip, an IC or a solder-bridge object is taught on its field's DOAL flip-flop
                // pair, as the DOAL machine captures it: each in the DOAL worlds the run judges it
                // on (the solder bridge's colours picked on the pair's main frame, its candidates
                // in the side lamp's world). So is a through-hole joint, whose lighting world (the
                // main one) makes the run capture its field in the flip-flop too.
                if (held != Held::ChipPair) {
                    if (doalMain.empty()) {
                        doalMain = render(frameLights(thirdFlipFlopLights(), false));
                        doalLit = render(frameLights(thirdFlipFlopLights(), true));
                    }
                    doal.emplace();
                    holdDOALPair(doalMain, doalLit);
                    held = Held::ChipPair;
                }
                taught = teach(board, t, long(i + 1));
            } else {
                if (held == Held::ChipPair) doal.reset();
                if (held != Held::Main) holdFrame(mainFrame);
                held = Held::Main;
                taught = teach(board, t, long(i + 1));
            }
            if (!taught) return false;
            if (t.family == ObjectFamily::LearnedDiff) learned.push_back(taught);
        }
        doal.reset();
        if (learned.empty()) continue;
        if (!good) return false;
        for (int k = 0; k < kLearnedBoards; ++k) {
            holdFrame(goodBoardFrame(board, *good, cell, k));
            for (OBJ** e : learned)
                if (!learndiff::learnExtraPartBoard(e, gWorld)) return false;
        }
    }
    endDemoProgram();
    return true;
}

ThirdChipCamera::ThirdChipCamera(const ThirdBoard& board, DOALLamps lamps) : board_(board), lamps_(lamps) {
    machine::applyMMCBConfigurationWords(
        lamps == DOALLamps::rgb ? kDOALMachineWords : kSideFlipFlopMachineWords, 0);
    ready_ = makeDemoWorlds(board.optics);
}

ThirdChipCamera::~ThirdChipCamera() {
    machine::applyMMCBConfigurationWords(0, 0);
    camera::disposeDOALWorlds();
    camera::disposeLiveWorlds();
}

bool ThirdChipCamera::holdPair(const cv::Mat& main, const cv::Mat& doalLit) {
    if (!ready_) return false;
    holdDOALPair(main, doalLit);
    return true;
}

bool ThirdChipCamera::hold(const BoardScene& scene, StagePoint at) {
    if (!ready_) return false;
    const DemoOptics& o = board_.optics;
    const auto render = [&](bool doalLit) {
        return litSceneFrame(
            scene, at, o.resolution, o.frameWidth, o.frameHeight,
            frameLights(lamps_ == DOALLamps::rgb ? thirdFlipFlopLights() : sideFlipFlopLights(), doalLit));
    };
    holdDOALPair(render(false), render(true));
    return true;
}

} // namespace q7n::sim::demo

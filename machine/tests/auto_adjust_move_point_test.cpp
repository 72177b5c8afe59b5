// The automatic move-point adjustment on the simulated machine: a program taught on a nominal board,
// a real board lying shifted by a known offset, the stage driven over the controller line to every
// field, and a finder standing in for the picture and marker searches that reads where the stage
// truly stands and where the shifted board puts each object in the view. Then the window's logic:
// START/STOP, Cancel, the close box, the correction switch and the NC re-registration, with a
// stand-in for the window.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/variation_menu.h"
#include "machine/auto_adjust_move_point.h"
#include "machine/marker_services.h"
#include "machine/plate_map.h"
#include "machine/run_port.h"
#include "machine/stage_moves.h"
#include "machine/tests/board_safety_fixture.h"
#include "model/markers/marker_record.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/objects/universal_handle.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/stamps.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/input_state.h"
#include "sim/stage_sim.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace auto_adjust_test {
namespace {

// The machine's optics: 200 view pixels per 1,000 stage units, so one view pixel is 5 stage units,
// and the view axes run against the machine's (a board lying further along +x shows further left).
constexpr SInt32 kAdjustResolution = 200;
constexpr long kAdjustUnitsPerPixel = 1000 / kAdjustResolution;
constexpr long kAdjustTravelX = 45000;
constexpr long kAdjustTravelY = 40000;
const Rect kAdjustTv{20, 20, 500, 660}; // top, left, bottom, right: centre (h 340, v 260)
constexpr double kAdjustTvH = 340.0;
constexpr double kAdjustTvV = 260.0;

struct TaughtObject {
    OBJ** obj = nullptr;
    LongPoint field{}; // the move point it was taught at
    double boardX = 0; // its centre on the nominal board, stage units
    double boardY = 0;
    double extraX = 0; // where the real board has this one part besides the board's shift
    double extraY = 0;
    bool missing = false; // not on the real board: never found
};

// A part's frame, view pixels, centred (dh, dv) from the view's centre.
Rect adjustPartFrame(int dh, int dv, int half = 12) {
    const int h = int(kAdjustTvH) + dh, v = int(kAdjustTvV) + dv;
    return Rect{SInt16(v - half), SInt16(h - half), SInt16(v + half), SInt16(h + half)};
}

// Stand-in for the window: runs the script given for each modal run and records what it showed.
class ScriptedAdjustWindow : public machine::AutoAdjustMovePointView {
public:
    void changed() override {
        const auto& c = machine::sharedAutoAdjustMovePoint();
        titles.push_back(c.startTitle());
        if (!c.message().empty()) messages.push_back(c.message());
    }
    int runModal() override {
        code = 0;
        ++runs;
        if (script) script();
        return code;
    }
    void endModal(int c) override { code = c; }
    void orderOut() override { ++orderedOut; }
    void reset() {
        script = nullptr;
        titles.clear();
        messages.clear();
        code = runs = orderedOut = 0;
    }

    std::function<void()> script;
    std::vector<std::string> titles;
    std::vector<std::string> messages;
    int code = 0;
    int runs = 0;
    int orderedOut = 0;
};

class AutoAdjustTest : public BoardSafetyTest {
protected:
    void SetUp() override {
        BoardSafetyTest::SetUp();
        model::resetProgramState();
        std::memset(myConfig, 0, sizeof myConfig);
        realPos = {0, 0};
        gContType = 2;
        prefs::write<SInt32>(kPrefResolution, kAdjustResolution);
        prefs::write<SInt32>(kPrefStageTravelX, SInt32(kAdjustTravelX));
        prefs::write<SInt32>(kPrefStageTravelY, SInt32(kAdjustTravelY));
        stage = std::make_unique<sim::SimStage>(sim, sim::StagePoint{kAdjustTravelX, 0});
        ::tvRect = kAdjustTv;
        auto& adjust = machine::autoAdjustHooks();
        adjust.moveAndCaptre = [this](LongPoint p) {
            const bool moved = Aptp(p.h, p.v);
            ++captures;
            return moved;
        };
        adjust.ClearOffsets = [this] { ++offsetsCleared; };
        boardDisplay.onUpdateMap = [this] { ++mapsDrawn; };
        adjust.window = [this]() -> machine::AutoAdjustMovePointView* { return &window; };
        auto& finder = machine::markerServices();
        finder.FindChipPicture = [this](GWorldPtr, OBJ** o, long* score) { return findPicture(o, score); };
        finder.markerSeek = [this](GWorldPtr, MarkerRec* record, Rect* area, Point* found) {
            return seekMarker(record, area, found);
        };
        finder.real2NC_Resist_all = [this] { ++ncRegistrations; };
        autoAdjustMovePointBreak = 0;
    }
    void TearDown() override {
        input::inputState().setPump({});
        model::resetProgramState();
        stage.reset();
        realPos = {0, 0};
        gContType = 0;
        gStdPaletteEnable = 1;
        BoardSafetyTest::TearDown();
    }

    // Where the camera truly stands, in machine coordinates (the board counts X from the far end).
    LongPoint cameraAt() const {
        const sim::StagePoint p = stage->position();
        return LongPoint{SInt32(kAdjustTravelX - p.x), SInt32(p.y)};
    }
    // The view pixel where a point of the real board shows with the camera where it stands.
    std::pair<double, double> viewOf(double x, double y) const {
        const LongPoint c = cameraAt();
        return {kAdjustTvH - (x - c.h) / double(kAdjustUnitsPerPixel),
                kAdjustTvV - (y - c.v) / double(kAdjustUnitsPerPixel)};
    }
    const TaughtObject* taughtOf(OBJ** o) const {
        for (const TaughtObject& t : taught)
            if (t.obj == o) return &t;
        return nullptr;
    }

    // The picture search: the whole-pixel offset of the part from where its frame was taught.
    long findPicture(OBJ** o, long* score) {
        searched.push_back(o);
        marginsSeen.push_back((**o).searchMargins);
        chipFlagSeen.push_back(gFrom_chipPartsTest);
        OffsetRect(&(**o).rect, 3, 3); // a search may leave the frame moved
        const TaughtObject* t = taughtOf(o);
        if (!t || t->missing || (**o).kind < 0) {
            *score = 0;
            return 0;
        }
        const auto [h, v] = viewOf(t->boardX + shiftX + t->extraX, t->boardY + shiftY + t->extraY);
        const Rect r = (**o).rect;
        const long dh = std::lround(h - (r.left + r.right - 6) / 2.0);
        const long dv = std::lround(v - (r.top + r.bottom - 6) / 2.0);
        *score = 80;
        return long((UInt32(UInt16(SInt16(dh))) << 16) | UInt16(SInt16(dv)));
    }
    // The marker search: the marker's centre in the view.
    short seekMarker(MarkerRec* record, Rect*, Point* found) {
        markerBitSeen.push_back((myConfig[kConfigMarkerSearchFlags] & kConfigAutoAdjustMarkerBit) != 0);
        for (const TaughtObject& t : taught) {
            if ((**t.obj).kind >= 0 || t.missing) continue;
            auto* bm = reinterpret_cast<BlockMarker*>(*obj::blockMarker(t.obj));
            if (bm->marker.x != record->x || bm->marker.y != record->y) continue;
            const auto [h, v] = viewOf(t.boardX + shiftX, t.boardY + shiftY);
            *found = Point{SInt16(std::lround(v)), SInt16(std::lround(h))};
            return 0;
        }
        return -1;
    }

    // A part taught at a field: its frame (dh, dv) from the view's centre.
    TaughtObject& part(LongPoint field, int dh, int dv) {
        OBJ** o = newObj();
        EXPECT_NE(o, nullptr);
        (**o).kind = kKindRECT;
        (**o).rect = adjustPartFrame(dh, dv);
        (**o).moveX = field.h;
        (**o).moveY = field.v;
        (**o).searchMargin = 4;
        (**o).searchMargins = UInt16(4 | 4 << 8);
        (**o).score = 100;
        clearInfo(o);
        setObjNumber(o, long(taught.size() + 1));
        TaughtObject t;
        t.obj = o;
        t.field = field;
        t.boardX = field.h - dh * double(kAdjustUnitsPerPixel);
        t.boardY = field.v - dv * double(kAdjustUnitsPerPixel);
        taught.push_back(t);
        return taught.back();
    }
    // A fiducial marker taught in the middle of its own field, with its marker record.
    TaughtObject& markerObject(short kind, LongPoint at) {
        OBJ** o = newObj();
        EXPECT_NE(o, nullptr);
        (**o).kind = kind;
        (**o).moveX = at.h;
        (**o).moveY = at.v;
        (**o).rect = adjustPartFrame(0, 0, 40);
        (**o).kindRect = (**o).rect;
        Handle bm = NewHandleClear(long(kBlockMarkerSize));
        auto* rec = reinterpret_cast<BlockMarker*>(*bm);
        rec->marker.type = 1;
        rec->marker.x = at.h;
        rec->marker.y = at.v;
        (**o).blockMarker = HandleToId(bm);
        clearInfo(o);
        setObjName(o, kind == kKindMarker1 ? "FM1" : "FM2");
        TaughtObject t;
        t.obj = o;
        t.field = at;
        t.boardX = at.h;
        t.boardY = at.v;
        taught.push_back(t);
        return taught.back();
    }
    // A pack of two stamps taught at a field, its frame (dh, dv) from the view's centre, with its
    // instances made as the pack makes them.
    TaughtObject& packPart(LongPoint field, int dh, int dv) {
        const char* names[] = {"PA", "PB"};
        std::vector<OBJ**> stamps;
        for (const char* name : names) {
            SideScope side(kSideStamp);
            OBJ** s = newObj();
            (**s).kind = kKindRECT;
            (**s).rect = Rect{0, 0, 10, 10};
            (**s).flags = kObjFlagZoomed;
            (**s).stampNo = SInt16(countObj(kSideStamp));
            // A stamp's data handle holds its name.
            Handle text = NewHandleClear(long(std::strlen(name) + 1));
            std::memcpy(*text, name, std::strlen(name));
            (**s).dataHandle = HandleToId(text);
            stamps.push_back(s);
        }
        TaughtObject& t = part(field, dh, dv);
        OBJ** pack = t.obj;
        (**pack).kind = kKindPACK;
        (**pack).flags = kObjFlagZoomed;
        (**pack).rect = adjustPartFrame(dh, dv, 20);
        auto* rec = reinterpret_cast<SymbolObjUni**>(NewHandleClear(pack::recordSize(2)));
        (**rec).head.type = SymbolObjTypeUniversal;
        (**rec).head.version = 1;
        pack::setCount(rec, 2);
        pack::setPackRect(rec, (**pack).rect);
        for (long i = 0; i < 2; ++i) {
            OBJ** stamp = stamps[std::size_t(i)];
            pack::setEntryFlags(rec, i, uni::kPackEntryMade);
            pack::setOffset(rec, i, i == 0 ? -8.0 : 8.0, 0.0);
            pack::setStampNumber(rec, i, (**stamp).stampNo);
            pack::setStampName(rec, i, names[i]);
        }
        addUniversalHandleTypes(pack, reinterpret_cast<UniObj**>(rec));
        EXPECT_EQ(SymObject(pack, kSymMake, nullptr), 1);
        return t;
    }
    // The program: the two markers first, then three parts in each of four fields.
    void teachProgram() {
        markerObject(kKindMarker1, {8000, 6000});
        markerObject(kKindMarker2, {30000, 26000});
        for (const LongPoint f : fields)
            for (const auto& [dh, dv] : {std::pair{-90, -60}, std::pair{40, 20}, std::pair{120, 100}})
                part(f, dh, dv);
        updatePrevious();
    }
    // Every taught object moved by the board's shift (and its own), within a pixel's stage distance.
    void expectFollowed(const TaughtObject& t, double dx, double dy, const char* what) {
        EXPECT_LE(std::fabs((**t.obj).moveX - (t.field.h + dx)), double(kAdjustUnitsPerPixel))
            << what << " x " << long((**t.obj).moveX) << " from " << t.field.h;
        EXPECT_LE(std::fabs((**t.obj).moveY - (t.field.v + dy)), double(kAdjustUnitsPerPixel))
            << what << " y " << long((**t.obj).moveY) << " from " << t.field.v;
    }
    std::vector<TaughtObject*> inField(LongPoint f) {
        std::vector<TaughtObject*> out;
        for (TaughtObject& t : taught)
            if (t.field.h == f.h && t.field.v == f.v) out.push_back(&t);
        return out;
    }

    std::unique_ptr<sim::SimStage> stage;
    hooks::Hooks<machine::AutoAdjustHooks>::Scoped adjustHooks;
    hooks::Hooks<files::VariationShellHooks>::Scoped shellHooks;
    hooks::Hooks<machine::MarkerServices>::Scoped finderHooks;
    hooks::Hooks<machine::RunPort>::Scoped runHooks;
    q7n::test::ScopedValue<Rect> controlHooks{::tvRect, ::tvRect};
    ScriptedAdjustWindow window;
    const std::vector<LongPoint> fields{{12000, 8000}, {22000, 8000}, {12000, 18000}, {22000, 18000}};
    std::deque<TaughtObject> taught; // references stay valid as parts are added
    double shiftX = -123;            // the real board against the nominal one, stage units
    double shiftY = 87;
    int captures = 0;
    int offsetsCleared = 0;
    int mapsDrawn = 0;
    int ncRegistrations = 0;
    std::vector<OBJ**> searched;
    std::vector<UInt16> marginsSeen;
    std::vector<SInt16> chipFlagSeen;
    std::vector<bool> markerBitSeen;
    q7n::test::BoardDisplayRecorder boardDisplay;
};

// Every field follows the shifted board: parts and markers by the shift within one pixel's stage
// distance, the marker records with their objects; each search ran with the margins 12336 and the
// chip flag, and put the frame and margins back; the marker bit is up only during marker searches.
TEST_F(AutoAdjustTest, EveryFieldFollowsTheShiftedBoard) {
    teachProgram();
    TaughtObject& packed = packPart(fields[3], -150, 120);
    updatePrevious();
    ASSERT_EQ(pack::packEntries(pack::record(packed.obj)), 2);
    std::vector<Rect> frames;
    for (const TaughtObject& t : taught) frames.push_back((**t.obj).rect);
    machine::autoAdjustMovePoint();

    for (std::size_t i = 0; i < taught.size(); ++i) {
        const TaughtObject& t = taught[i];
        expectFollowed(t, shiftX, shiftY, (**t.obj).kind < 0 ? "marker" : "part");
        EXPECT_TRUE(EqualRect(&(**t.obj).rect, &frames[i])) << "frame put back";
        EXPECT_EQ(long((**t.obj).searchMargins), (**t.obj).kind < 0 ? 0 : UInt16(4 | 4 << 8));
        EXPECT_EQ(long((**t.obj).refCon), 0) << "no work mark left";
        EXPECT_EQ((**t.obj).flags & kObjFlagNG, 0u);
        if ((**t.obj).kind < 0) {
            const auto* bm = reinterpret_cast<BlockMarker*>(*obj::blockMarker(t.obj));
            EXPECT_EQ(long(bm->marker.x), long((**t.obj).moveX));
            EXPECT_EQ(long(bm->marker.y), long((**t.obj).moveY));
        }
    }
    // The pack's instances take the pack's new move point.
    for (long i = 0; i < 2; ++i) {
        OBJ** instance = pack::instance(pack::record(packed.obj), i);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(long((**instance).moveX), long((**packed.obj).moveX));
        EXPECT_EQ(long((**instance).moveY), long((**packed.obj).moveY));
    }
    EXPECT_EQ(searched.size(), taught.size());
    for (UInt16 m : marginsSeen) EXPECT_EQ(m, machine::kAutoAdjustSearchMargins);
    for (SInt16 f : chipFlagSeen) EXPECT_EQ(f, 1);
    EXPECT_EQ(gFrom_chipPartsTest, 0);
    EXPECT_EQ(markerBitSeen, (std::vector<bool>{true, true}));
    EXPECT_EQ(myConfig[kConfigMarkerSearchFlags] & kConfigAutoAdjustMarkerBit, 0);
    EXPECT_EQ(captures, 6) << "one move per field";
    EXPECT_EQ(offsetsCleared, 1);
    EXPECT_EQ(mapsDrawn, 1);
    const auto& shown = machine::sharedAutoAdjustMovePoint();
    EXPECT_EQ(shown.progressMax(), long(taught.size()));
    EXPECT_EQ(shown.progressValue(), long(taught.size()));
    // The last field's offset in millimetres: the board lies -1.23 mm, +0.87 mm away, so the field
    // moves by that and the offset shown is its opposite (to the pixel).
    char expected[64];
    const long pixelsX = std::lround(-shiftX / kAdjustUnitsPerPixel),
               pixelsY = std::lround(-shiftY / kAdjustUnitsPerPixel);
    std::snprintf(expected, sizeof expected, "X=%0.3f\tY=%0.3f",
                  double(pixelsX * kAdjustUnitsPerPixel) / 100.0,
                  double(pixelsY * kAdjustUnitsPerPixel) / 100.0);
    EXPECT_EQ(shown.message(), expected);
}

// Not found, hidden, unlit and unreachable: a field with one of three parts missing moves by the
// median of the two found and the not-found mark (index 1: a found value, not the average); a field
// with nothing found keeps its move point and its parts are NG; a hidden part in a field is never
// searched, moved or counted; a lit part switches the lighting to world 1; a field the stage cannot
// reach is left alone and the walk still ends.
TEST_F(AutoAdjustTest, MedianNotFoundHiddenAndUnreachableFields) {
    teachProgram();
    // Field 0: the third part is missing, the second lies 40 units further back on both axes.
    std::vector<TaughtObject*> median = inField(fields[0]);
    median[1]->extraX = -40;
    median[1]->extraY = -40;
    median[2]->missing = true;
    // Field 1: nothing is found.
    for (TaughtObject* t : inField(fields[1])) t->missing = true;
    // Field 2: a hidden part beside the others, and a part lit by world 2.
    TaughtObject& hidden = part(fields[2], 0, -100);
    (**hidden.obj).flags |= kObjFlagHidden;
    (**inField(fields[2])[0]->obj).worldNo = 2;
    // A field beyond the stage's travel.
    TaughtObject& far = part(LongPoint{46000, 8000}, 0, 0);
    updatePrevious();

    machine::autoAdjustMovePoint();

    // Sorted by X: the unshifted part, the part lying 40 units back (whose field offset is the
    // larger), the mark: index 1 is the shifted part's; the average of the two would lie 20 off.
    for (TaughtObject* t : inField(fields[0])) expectFollowed(*t, shiftX - 40, shiftY - 40, "median field");
    for (TaughtObject* t : inField(fields[1])) {
        EXPECT_EQ(long((**t->obj).moveX), t->field.h);
        EXPECT_EQ(long((**t->obj).moveY), t->field.v);
        EXPECT_EQ((**t->obj).inspected, 1);
        EXPECT_NE((**t->obj).flags & kObjFlagNG, 0u);
    }
    for (TaughtObject* t : inField(fields[2]))
        if (t != &hidden) expectFollowed(*t, shiftX, shiftY, "lit field");
    EXPECT_EQ(long((**hidden.obj).moveX), hidden.field.h) << "hidden objects never move";
    EXPECT_EQ(long((**hidden.obj).moveY), hidden.field.v);
    EXPECT_EQ(std::count(searched.begin(), searched.end(), hidden.obj), 0);
    EXPECT_EQ(long((**far.obj).moveX), 46000);
    EXPECT_EQ(std::count(searched.begin(), searched.end(), far.obj), 0);
    EXPECT_NE(std::find(up.calls.begin(), up.calls.end(), "SwitchWorld 1"), up.calls.end());
    EXPECT_EQ(machine::sharedAutoAdjustMovePoint().progressMax(), long(taught.size() - 1));
    for (const TaughtObject& t : taught) EXPECT_EQ(long((**t.obj).refCon), 0);
}

// A side without objects (or with hidden ones only) ends at once: nothing moved, nothing cleared.
TEST_F(AutoAdjustTest, EmptyOrHiddenSideEndsAtOnce) {
    machine::autoAdjustMovePoint();
    EXPECT_EQ(captures, 0);
    EXPECT_EQ(offsetsCleared, 0);
    EXPECT_EQ(mapsDrawn, 0);

    TaughtObject& only = part(fields[0], 0, 0);
    (**only.obj).flags |= kObjFlagHidden;
    updatePrevious();
    machine::autoAdjustMovePoint();
    EXPECT_EQ(captures, 0);
    EXPECT_EQ(long((**only.obj).moveX), fields[0].h);
    EXPECT_EQ(machine::sharedAutoAdjustMovePoint().progressMax(), 0);
}

// The sorted pick of a group's axis: index n / 2 of the truncating order, the average when that is
// the not-found mark.
TEST(AutoAdjustMedian, PicksIndexHalfOfTheTruncatingOrder) {
    const float nf = machine::kAutoAdjustNotFound;
    struct Case {
        std::vector<float> values;
        float average;
        float expected;
    } cases[] = {
        {{40.0f, -20.0f, nf}, 10.0f, 40.0f},          // one of three missing: the larger found value
        {{nf, 15.0f}, 15.0f, 15.0f},                  // index 1 is the mark: the average
        {{nf, nf, 3.0f}, 3.0f, 3.0f},                 // the mark in the middle: the average
        {{5.0f, 1.0f, 3.0f, 2.0f, 4.0f}, 3.0f, 3.0f}, // odd count: the middle
        {{0.2f, 0.9f, 0.5f}, 0.5f, 0.9f},             // under a unit apart count as equal: order kept
        {{-7.5f}, -7.5f, -7.5f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(machine::autoAdjustMedian(c.values.data(), int(c.values.size()), c.average),
                        c.expected)
            << c.values.size();
}

// START runs the adjustment with the button titled STOP; a STOP click during the run (delivered by
// the event pump the mouse poll runs) stops it before the next object: the fields after stay as
// they were, no work mark is left, and the title is START again. Cancel during a run stops it too
// and does not end the window; the close box is refused while running.
TEST_F(AutoAdjustTest, StopAndCancelDuringARunStopIt) {
    for (const bool byCancel : {false, true}) {
        model::resetProgramState();
        taught.clear();
        searched.clear();
        captures = 0;
        window.reset();
        teachProgram();
        auto& c = machine::sharedAutoAdjustMovePoint();
        bool closeRefused = false;
        bool clicked = false;
        input::inputState().setPump([&] {
            // Once the markers' fields and the first part field are done, the operator clicks.
            if (clicked || captures < 3) return;
            clicked = true;
            closeRefused = !c.windowShouldClose();
            if (byCancel)
                c.mCancel();
            else
                c.mOK();
        });
        window.script = [&] {
            c.mOK();
            if (window.code == 0) window.endModal(machine::kAutoAdjustCancelCode);
        };
        EXPECT_EQ(Open_AutoAdjustMovePoint_Win(), machine::kAutoAdjustCancelCode) << byCancel;
        input::inputState().setPump({});
        EXPECT_TRUE(closeRefused);
        EXPECT_EQ(window.runs, 1) << "Cancel during the run only stopped it";
        EXPECT_EQ(window.orderedOut, 1);
        ASSERT_FALSE(window.titles.empty());
        EXPECT_NE(std::find(window.titles.begin(), window.titles.end(), "STOP"), window.titles.end());
        EXPECT_EQ(c.startTitle(), "START");
        EXPECT_FALSE(c.running());
        // The markers and the first part field were adjusted; the rest were never visited.
        for (TaughtObject* t : inField(fields[0])) expectFollowed(*t, shiftX, shiftY, "before the stop");
        for (const LongPoint f : {fields[1], fields[2], fields[3]})
            for (TaughtObject* t : inField(f)) {
                EXPECT_EQ(long((**t->obj).moveX), f.h) << byCancel;
                EXPECT_EQ(std::count(searched.begin(), searched.end(), t->obj), 0);
            }
        for (const TaughtObject& t : taught) EXPECT_EQ(long((**t.obj).refCon), 0);
    }
}

// The window's other controls: tag 200 switches the plate correction; tag 101 hands everything to
// the NC re-registration and ends the run with 2; Cancel and the close box end it with 2 when idle;
// without a window nothing opens (0). The check box is offered only while a plate map exists.
TEST_F(AutoAdjustTest, WindowControls) {
    auto& c = machine::sharedAutoAdjustMovePoint();
    machine::clearStdPalette();
    gStdPaletteEnable = 1;
    window.script = [&] {
        EXPECT_TRUE(c.stdPaletteChecked());
        EXPECT_FALSE(c.stdPaletteEnabled());
        EXPECT_TRUE(c.posUpdateEnabled());
        EXPECT_EQ(c.progressValue(), 0);
        c.myAction(machine::kAutoAdjustStdPaletteTag, 0);
        EXPECT_EQ(gStdPaletteEnable, 0);
        EXPECT_EQ(window.code, 0) << "the switch leaves the window open";
        c.myAction(machine::kAutoAdjustPosUpdateTag);
    };
    EXPECT_EQ(Open_AutoAdjustMovePoint_Win(), 2);
    EXPECT_EQ(ncRegistrations, 1);
    EXPECT_EQ(window.orderedOut, 1);

    for (const bool byClose : {false, true}) {
        window.script = [&] {
            if (byClose)
                EXPECT_TRUE(c.windowShouldClose());
            else
                c.mCancel();
        };
        EXPECT_EQ(Open_AutoAdjustMovePoint_Win(), 2) << byClose;
    }
    EXPECT_EQ(ncRegistrations, 1);

    machine::autoAdjustHooks().window = []() -> machine::AutoAdjustMovePointView* { return nullptr; };
    EXPECT_EQ(Open_AutoAdjustMovePoint_Win(), 0);
    gStdPaletteEnable = 1;
}

} // namespace
} // namespace auto_adjust_test
} // namespace q7n::test

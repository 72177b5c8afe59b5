// The fillet judgement's analysis drawing, its result drawing, rotated shapes and objects at an
// angle, pictures borrowed from the stamp, the found-shift word and the object's no-rejection bit,
// on generated red fields.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "imaging/tasks/mp_tasks.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/fillet/fillet_hooks.h"
#include "inspection/fillet/fillet_judge.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/store_hooks.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/turns/turn_geometry.h"
#include "platform/qd/pictures.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/services/board_view_services.h"
#include "ui/services/inspection_run_services.h"

namespace q7n::test {
namespace {

using inspection::fillet::filletHooks;

// The red of a 32-bit world over the task's rectangle (8-bit scale).
SInt32 redOfWorld(MPTaskRec* r) {
    PixMapHandle pm = GetGWorldPixMap(r->world1);
    const Rect b = (**pm).bounds;
    long sum = 0;
    for (short v = r->rect1.top; v < r->rect1.bottom; ++v)
        for (short h = r->rect1.left; h < r->rect1.right; ++h)
            sum += reinterpret_cast<const UInt8*>((**pm).baseAddr +
                                                  (v - b.top) * (**pm).rowBytes)[(h - b.left) * 4 + 1];
    r->param1 = SInt32(sum);
    return 0;
}

class FilletCheckMoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        model::resetProgramState();
        gPreH = NewHandleClear(kPrefersSize);
        if (!gDCellPtr) iniDiffCell();
        tasks::setJobKernel(kMPJobFilletRedCount, redOfWorld);
        savedSSE = gHasSSE;
        gHasSSE = 0;
        myConfig[0] = 80;
        prefs::write<SInt32>(8, 1);
        prefs::write<SInt32>(28, 5);
        prefs::write<SInt32>(kPrefFindLevelSize, 6);
        prefs::write<SInt32>(kPrefFindAreaScale, 2);
        const Rect bounds{0, 0, 120, 120};
        ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
        field(255);
        obj = newObj();
        (**obj).rect = rect;
        (**obj).flags = 1u << 9;
        teach();
    }
    void TearDown() override {
        tasks::setJobKernel(kMPJobFilletRedCount, nullptr);
        gHasSSE = savedSSE;
        myConfig[kConfigHiSpeed] = 0;
        DisposeGWorld(world);
        model::resetProgramState();
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    // A dark board with a fillet inside the object's rectangle moved by (dh, dv): red slopes along
    // two opposite sides (left and right, or top and bottom when turned) and a textured pad
    // between them.
    void field(int red, int dh = 0, int dv = 0, bool turned = false) {
        for (int v = 0; v < 120; ++v)
            for (int h = 0; h < 120; ++h) {
                int x = h - rect.left - dh, y = v - rect.top - dv;
                if (turned) std::swap(x, y);
                const bool inside = x >= 0 && x < 32 && y >= 0 && y < 32;
                const bool slope = inside && (x < 8 || x >= 24);
                const bool pad = inside && !slope && ((x / 2 + y / 3) % 2 == 0);
                const UInt8 grey = pad ? 90 : 20;
                paint(h, v, UInt8(slope ? red * (x < 8 ? x + 1 : 32 - x) / 8 : grey), grey);
            }
    }
    void paint(int h, int v, UInt8 r, UInt8 grey) {
        PixMapHandle pm = GetGWorldPixMap(world);
        auto* p = reinterpret_cast<UInt8*>((**pm).baseAddr + v * (**pm).rowBytes) + h * 4;
        p[0] = 0;
        p[1] = r;
        p[2] = grey;
        p[3] = grey;
    }
    // The object's picture taught anew on the present field.
    void teach() {
        if (PicHandle old = obj::picSlot(obj, 0)) DisposeHandle(reinterpret_cast<Handle>(old));
        obj::setPicSlot(obj, 0, GWorld2PicHandle(world, &rect));
        (**obj).picNum = 1;
    }
    // Red, green and blue of every pixel (the spare byte aside).
    std::vector<UInt8> colours() const {
        PixMapHandle pm = GetGWorldPixMap(world);
        std::vector<UInt8> out;
        for (int v = 0; v < 120; ++v) {
            const auto* row = reinterpret_cast<const UInt8*>((**pm).baseAddr + v * (**pm).rowBytes);
            for (int h = 0; h < 120; ++h) out.insert(out.end(), row + h * 4 + 1, row + h * 4 + 4);
        }
        return out;
    }
    bool ng() const { return ((**obj).flags & kObjFlagNG) != 0; }
    bool judge() {
        (**obj).flags &= ~UInt32(kObjFlagNG);
        (**obj).ngCode = 0;
        return checkObjOneFillet(nullptr, world, obj);
    }

    GWorldPtr world = nullptr;
    OBJ** obj = nullptr;
    UInt8 savedSSE = 0;
    const Rect rect{40, 40, 72, 72};
    hooks::Hooks<inspection::fillet::FilletHooks>::Scoped scope;
    hooks::Hooks<services::BoardViewServices>::Scoped view;
};

// In analysis mode the overlay is placed, the found place framed, every trial shown and the
// direction of the best position pointed at; no trial is re-used and a taught NG sample found
// by the search does not decide before the trials. The operator's click ends the check with false.
TEST_F(FilletCheckMoreTest, AnalysisShowsTheWork) {
    struct Case {
        const char* what;
        bool analysis;
        long breakAt; // the shown trial at which the operator clicks, -1 never
        bool ngSample;
        Boolean result;
        long shown;
        SInt16 code;
    };
    const Case cases[] = {
        {"outside analysis nothing is shown", false, -1, false, true, 0, 17},
        {"every trial shown", true, -1, false, true, 9, 17},
        {"a click at the third trial", true, 2, false, false, 3, 19},
        {"an NG sample is tried, not taken from the search", true, -1, true, true, 1, 20},
    };
    PicHandle pic = obj::picSlot(obj, 0);
    for (const Case& c : cases) {
        auto& v = services::boardViewServices();
        long placed = 0, frames = 0, shown = 0;
        std::vector<short> cursors;
        v.placeAnalysisOverlay = [&] { ++placed; };
        v.showFoundFrame = [&](Rect found, short, unsigned long ticks) {
            ++frames;
            EXPECT_EQ(ticks, 30u);
            EXPECT_EQ(found.left, rect.left) << c.what;
        };
        v.showTrial = [&](OBJ**, GWorldPtr, GWorldPtr, Rect, DiffCell*, long pass, unsigned long ticks) {
            EXPECT_EQ(pass, 80);
            EXPECT_EQ(ticks, 12u);
            return shown++ == c.breakAt;
        };
        v.showTrialCursor = [&](short id) { cursors.push_back(id); };
        filletHooks().analysisMode = [&] { return c.analysis; };
        if (c.ngSample) (*reinterpret_cast<Handle>(pic))[39] |= 1; // the header's last reserved byte
        obj::set<SInt16>(obj, 74, 5);                              // red-level range
        field(c.ngSample ? 255 : 0);
        EXPECT_EQ(judge(), c.result) << c.what;
        EXPECT_EQ(SInt16((**obj).ngCode), c.code) << c.what;
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(placed, c.analysis ? 1 : 0) << c.what;
        EXPECT_EQ(frames, c.analysis ? 1 : 0) << c.what;
        // one cursor after the positions of the picture, when they all ran
        EXPECT_EQ(cursors.size(), c.analysis && c.result && !c.ngSample ? 1u : 0u) << c.what;
    }
}

// The result as drawn: an NG object gets its score text and a red frame, in high-speed mode only
// the red frame of high-speed mode; a good object is framed; a rotated shape is not framed
// outside the stamp debugger. Every judgement adds its time to the run's total once.
TEST_F(FilletCheckMoreTest, ResultDrawing) {
    struct Case {
        const char* what;
        int red;
        bool highSpeed;
        bool rotated;
        long texts, frames, highSpeedFrames;
    };
    const Case cases[] = {
        {"NG", 0, false, false, 1, 1, 0},
        {"NG in high-speed mode", 0, true, false, 0, 0, 1},
        {"good", 255, false, false, 0, 1, 0},
        {"good rotated shape", 255, false, true, 0, 0, 0},
    };
    Handle outline = NewHandleClear(30);
    rectPoly(reinterpret_cast<PolyHandle>(outline), &rect);
    for (const Case& c : cases) {
        auto& v = services::boardViewServices();
        long texts = 0, frames = 0, highSpeedFrames = 0, timed = 0;
        v.drawScoreText = [&](OBJ**, const char*) { ++texts; };
        v.frameResult = [&](OBJ**, Boolean) { ++frames; };
        v.frameHighSpeedNG = [&](OBJ**) { ++highSpeedFrames; };
        UInt32 total = 0;
        filletHooks().addInspectTime = [&](UInt32 micros) {
            ++timed;
            total += micros;
        };
        myConfig[kConfigHiSpeed] = c.highSpeed ? 1 : 0;
        (**obj).rollRectFlag = c.rotated ? 1 : 0;
        (**obj).rollAngle = c.rotated ? 90 : 0;
        (**obj).poly = c.rotated ? obj::toId(reinterpret_cast<PolyHandle>(outline)) : 0;
        (**obj).rect2 = Rect{0, 0, 32, 32};
        obj::set<SInt16>(obj, 74, 5);
        field(c.red);
        EXPECT_TRUE(judge()) << c.what;
        EXPECT_EQ(ng(), c.red == 0) << c.what;
        EXPECT_EQ(texts, c.texts) << c.what;
        EXPECT_EQ(frames, c.frames) << c.what;
        EXPECT_EQ(highSpeedFrames, c.highSpeedFrames) << c.what;
        EXPECT_EQ(timed, 1) << c.what;
        EXPECT_EQ(total, UInt32((**obj).inspectTime)) << c.what;
    }
    (**obj).poly = 0;
    (**obj).rollRectFlag = 0;
    (**obj).rollAngle = 0;
    DisposeHandle(outline);
}

// A rotated shape is judged upright: its area of the field and its picture, taught in the board's
// orientation, are both turned by its angle, and the field is put back afterwards. An object
// placed at an angle is judged on an upright copy that never goes back into the field.
TEST_F(FilletCheckMoreTest, TurnedObjectsLeaveTheFieldAsItWas) {
    Handle outline = NewHandleClear(30);
    rectPoly(reinterpret_cast<PolyHandle>(outline), &rect);
    struct Case {
        const char* what;
        bool rotatedShape;
        SInt16 angle;
        int taughtRed, judgedRed;
        bool expectNG;
    };
    const Case cases[] = {
        {"rotated shape, fillet as taught", true, 90, 255, 255, false},
        {"rotated shape, fillet missing", true, 270, 255, 0, true},
        {"object at an angle, fillet missing", false, 90, 255, 0, true},
    };
    for (const Case& c : cases) {
        (**obj).rollRectFlag = c.rotatedShape ? 1 : 0;
        (**obj).poly = c.rotatedShape ? obj::toId(reinterpret_cast<PolyHandle>(outline)) : 0;
        (**obj).rect2 = Rect{0, 0, 32, 32}; // laid on the outline's bounds
        (**obj).rollAngle = c.angle;
        obj::set<SInt16>(obj, 74, 5);
        field(c.taughtRed, 0, 0, true);
        teach();
        field(c.judgedRed, 0, 0, true);
        const std::vector<UInt8> before = colours();
        EXPECT_TRUE(judge()) << c.what;
        EXPECT_EQ(ng(), c.expectNG) << c.what << " score " << long((**obj).score);
        EXPECT_EQ(colours(), before) << c.what << ": the field is as it was";
    }
    (**obj).poly = 0;
    (**obj).rollRectFlag = 0;
    (**obj).rollAngle = 0;
    DisposeHandle(outline);
}

// A picture the object does not hold is borrowed from its stamp; one that cannot be had is
// skipped (no picture at all: NG).
TEST_F(FilletCheckMoreTest, PicturesBorrowedFromTheStamp) {
    hooks::Hooks<model::ObjectStoreHooks>::Scoped store;
    PicHandle own = obj::picSlot(obj, 0);
    obj::setPicSlot(obj, 0, nullptr);
    for (const bool lent : {true, false}) {
        long asked = 0;
        hooks::Hooks<model::ObjectStoreHooks>::get().getCopyObjPic = [&](OBJ**, short index) {
            ++asked;
            EXPECT_EQ(index, 0);
            return lent ? own : nullptr;
        };
        EXPECT_TRUE(judge()) << lent;
        EXPECT_EQ(ng(), !lent) << lent;
        EXPECT_GE(asked, 1) << lent;
        EXPECT_EQ(obj::picSlot(obj, 0), nullptr) << "a borrowed picture stays the stamp's";
    }
    obj::setPicSlot(obj, 0, own);
}

// The found-shift word holds where the best picture was found: vertical in the high byte,
// horizontal in the low byte, each a signed byte.
TEST_F(FilletCheckMoreTest, FoundShiftWord) {
    prefs::write<SInt32>(8, 4); // the search reaches 4 pixels each way
    struct Case {
        int dh, dv;
        UInt16 expected;
    };
    for (const Case& c : {Case{0, 0, 0x0000}, Case{2, -1, 0xFF02}, Case{-3, 2, 0x02FD}}) {
        field(255, c.dh, c.dv);
        obj::set<UInt16>(obj, 202, 0x7777);
        EXPECT_TRUE(judge()) << c.dh << "," << c.dv;
        EXPECT_FALSE(ng()) << c.dh << "," << c.dv;
        EXPECT_EQ(obj::get<UInt16>(obj, 202), c.expected) << c.dh << "," << c.dv;
    }
}

// In spectrum mode the pictures are placed by their red spectra: the found-shift word holds where
// the fillet's rows and columns fit the capture best.
TEST_F(FilletCheckMoreTest, SpectrumSearchPlacesThePicture) {
    prefs::write<SInt32>(8, 4); // the search reaches 4 pixels each way
    filletHooks().filletSpectrumCheck = [](OBJ**, GWorldPtr, GWorldPtr, Rect, long) {
        return std::pair<long, long>{90, 0};
    };
    struct Case {
        int dh, dv;
        UInt16 expected;
    };
    for (const Case& c : {Case{0, 0, 0x0000}, Case{2, -1, 0xFF02}, Case{-3, 2, 0x02FD}}) {
        (**obj).flags = 1u << 9 | 1u << 30;
        field(255, c.dh, c.dv);
        obj::set<UInt16>(obj, 202, 0x7777);
        EXPECT_TRUE(judge()) << c.dh << "," << c.dv;
        EXPECT_FALSE(ng()) << c.dh << "," << c.dv;
        EXPECT_EQ(obj::get<UInt16>(obj, 202), c.expected) << c.dh << "," << c.dv;
    }
}

// Red rejection against the plain field is asked for each capture unless the object's check
// bits switch it off (bit 1 of byte 205), or the machine's switch is off.
TEST_F(FilletCheckMoreTest, NoRejectionBit) {
    GWorldPtr plain = nullptr;
    const Rect bounds{0, 0, 120, 120};
    ASSERT_EQ(NewGWorld(&plain, 32, &bounds, nullptr, nullptr, 0), noErr);
    filletHooks().plainWorld = [&](bool) { return plain; };
    static long rejections = 0;
    tasks::setJobKernel(kMPJobRejectRed, [](MPTaskRec*) {
        ++rejections;
        return SInt32(0);
    });
    struct Case {
        SInt32 machineSwitch;
        UInt8 checkBits;
        bool asked;
    };
    for (const Case& c :
         {Case{1, 0x0, true}, Case{1, 0x2, false}, Case{1, 0xFD, true}, Case{0, 0x0, false}}) {
        rejections = 0;
        prefs::write<SInt32>(1618, c.machineSwitch);
        obj::set<UInt8>(obj, 205, c.checkBits);
        EXPECT_TRUE(judge()) << int(c.checkBits);
        EXPECT_FALSE(ng()) << int(c.checkBits);
        EXPECT_EQ(rejections > 0, c.asked) << c.machineSwitch << " " << int(c.checkBits);
    }
    tasks::setJobKernel(kMPJobRejectRed, nullptr);
    DisposeGWorld(plain);
}

} // namespace
} // namespace q7n::test

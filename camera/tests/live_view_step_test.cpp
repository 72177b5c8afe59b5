// The live view's step and the grab of one object's picture: the mixed red world and the fillet
// editor's red rejection on the simulated DOAL machine; the object's flags and DOAL world around
// its calibration, and the settling grabs by camera kind; the pass banner and the customer display
// on the way to the main window; the scaled copy into the main window; the morphing overlay; the
// blend level's mouse tracking.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/live_view_step.h"
#include "camera/tests/doal_sim_fixture.h"
#include "camera/tests/pixels16.h"
#include "camera/tests/scripted_digitiser.h"
#include "files/barcode_change.h"
#include "files/recent_files.h"
#include "imaging/tasks/mp_tasks.h"
#include "machine/loader_channel.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_record.h"
#include "model/objects/undo.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/window_toolkit.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

// Same bounds, depth and pixel rows.
bool lvsSameWorld(GWorldPtr a, GWorldPtr b) {
    if (a == nullptr || b == nullptr) return false;
    PixMapHandle pa = GetGWorldPixMap(a), pb = GetGWorldPixMap(b);
    const Rect ra = camera::worldBounds(a), rb = camera::worldBounds(b);
    if (!EqualRect(&ra, &rb) || GetPixDepth(pa) != GetPixDepth(pb)) return false;
    const std::size_t row = std::size_t(ra.right - ra.left) * std::size_t(GetPixDepth(pa) / 8);
    for (int y = 0; y < ra.bottom - ra.top; ++y)
        if (std::memcmp(reinterpret_cast<const char*>(GetPixBaseAddr(pa)) + y * GetPixRowBytes(pa),
                        reinterpret_cast<const char*>(GetPixBaseAddr(pb)) + y * GetPixRowBytes(pb), row) != 0)
            return false;
    return true;
}

// --- The mixed red world and the red rejection on the simulated DOAL machine -------------------

// The red rejection as a recording stand-in: it marks the rectangle it was given in magenta, so
// that a picture taken after it shows whether it ran last.
GWorldPtr gLvsRejectedWorld = nullptr;
SInt32 lvsRejectKernel(MPTaskRec* r) {
    gLvsRejectedWorld = r->world1;
    PixMapHandle pm = GetGWorldPixMap(r->world1);
    auto* base = reinterpret_cast<unsigned char*>(GetPixBaseAddr(pm));
    const Rect b = camera::worldBounds(r->world1);
    for (int y = r->rect1.top; y < r->rect1.bottom; ++y)
        for (int x = r->rect1.left; x < r->rect1.right; ++x) {
            base[(y - b.top) * GetPixRowBytes(pm) + 2 * (x - b.left)] = 0xFC;
            base[(y - b.top) * GetPixRowBytes(pm) + 2 * (x - b.left) + 1] = 0x1F;
        }
    return 0;
}

// The red world of the DOAL pair belongs to the pattern-matching layer; here it is the white-lit
// frame of the pair, so that the mixed red world is a real picture.
SInt32 lvsRedWorldKernel(MPTaskRec* r) {
    Rect band = r->rect1;
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(r->world1)),
             reinterpret_cast<const BitMap*>(*GetGWorldPixMap(r->world3)), &band, &band, srcCopy, nullptr);
    return 0;
}

class LiveStepOnDOAL : public DOALSimulatorTest {
protected:
    void SetUp() override {
        DOALSimulatorTest::SetUp();
        // The 1280 x 960 camera: its frame at half scale covers the whole board view.
        openCamera({}, 2);
        gHasDOAL = 1;
        gHasSideLamp = 1;
        set_MAIN_PWM(150);
        set_DOAL_PWM(60);
        q7n::machine::setSideLampLevel255(200); // the lamp's level in 255 steps
        tasks::setJobKernel(kMPJobRejectRed, lvsRejectKernel);
        tasks::setJobKernel(kMPJobVecMakeRedWorldByDOAL, lvsRedWorldKernel);
        gLvsRejectedWorld = nullptr;
    }
    void TearDown() override {
        tasks::setJobKernel(kMPJobRejectRed, nullptr);
        tasks::setJobKernel(kMPJobVecMakeRedWorldByDOAL, nullptr);
        resetDOAL_USE_MIX_RED();
        DOALSimulatorTest::TearDown();
    }
};

// With the fillet system editor open the board world's red is rejected; in mixed-red mode with
// world 8 wanted the mixed red world is put back after it, so the board world is DOAL world 8.
TEST_F(LiveStepOnDOAL, MixedRedWorldReplacesTheRejectedBoard) {
    ASSERT_EQ(SetupDOALCaptureCount(), 1);
    ASSERT_EQ(SwitchWorld(8), 1);
    ScopedValue<bool> filletEditor(gFilletSysEditOpened, true);
    WindowRef window = reinterpret_cast<WindowRef>(this);

    resetDOAL_USE_MIX_RED();
    doSGIdle(window, 1);
    EXPECT_EQ(gLvsRejectedWorld, gWorld) << "the board world's red is rejected";
    EXPECT_EQ(pixel16(gWorld, 5, 5), 0xFC1F) << "without mixed red the rejection stays";

    setDOAL_USE_MIX_RED();
    gLvsRejectedWorld = nullptr;
    doSGIdle(window, 1);
    EXPECT_EQ(gLvsRejectedWorld, gWorld);
    GWorldPtr mixed = GetTargetWorld(8, 0);
    ASSERT_NE(mixed, nullptr);
    EXPECT_TRUE(lvsSameWorld(gWorld, mixed)) << "the board world is DOAL world 8";
    EXPECT_TRUE(lvsSameWorld(gVDWorld, GetTargetWorld(8, 1))) << "the frame world too";
    EXPECT_NE(pixel16(gWorld, 5, 5), 0xFC1F);

    // The editor closed: nothing is rejected.
    filletEditor.set(false);
    gLvsRejectedWorld = nullptr;
    doSGIdle(window, 1);
    EXPECT_EQ(gLvsRejectedWorld, nullptr);
    EXPECT_TRUE(lvsSameWorld(gWorld, GetTargetWorld(8, 0))) << "without the editor too, the board is world 8";
}

// --- One object's picture on the scripted camera ----------------------------------------------

class LiveStepCamera : public ::testing::Test {
protected:
    TempRoot root;
    FakeClock clock;
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    q7n::test::ScopedValue<Rect> liveScopeTvRect2{tvRect2, tvRect2};
    q7n::test::ScopedValue<Rect> tvScope{::tvRect, ::tvRect};
    hooks::Hooks<camera::PictureGrabHooks>::Scoped grabScope;
    ScriptedDigitiser* dig = nullptr;
    Handle object = nullptr;

    void SetUp() override {
        gPreH = NewHandleClear(long(kPrefersSize));
        auto owned = std::make_unique<ScriptedDigitiser>();
        dig = owned.get();
        camera::installDigitiser(std::move(owned));
        ::tvRect = Rect{20, 20, 492, 652};
        tvRect2 = Rect{20, 20, 492, 652};
        doSetUpRecode(nullptr, 0);
        ASSERT_TRUE(cameraPathOpen());
        object = NewHandleClear(long(sizeof(OBJ)));
    }
    void TearDown() override {
        DisposeHandle(object);
        resetDOAL_USE_MIX_RED();
        gHasDOAL = 0;
        doCloseRecode();
        camera::installDigitiser(nullptr);
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    OBJ** obj() { return reinterpret_cast<OBJ**>(object); }
};

// The object as its calibration sees it: the mixed-red mark off, a DOAL world chosen for it, a
// pack's world kept only when the caller asks, a doughnut's never; all restored afterwards except
// the mixed red world given to an object that had none.
TEST_F(LiveStepCamera, ObjectFlagsAndWorldAroundTheCalibration) {
    struct Case {
        bool mixedRed;
        SInt16 kind;
        UInt32 flags;
        UInt8 world;
        short flag;
        UInt32 calibFlags;
        UInt8 calibWorld, worldAfter;
    } cases[] = {
        {true, kKindCHIP, 0x201, 0, 0, 0x001, 8, 8},   {true, kKindCHIP, 0x201, 3, 0, 0x001, 3, 3},
        {false, kKindCHIP, 0x201, 0, 0, 0x201, 0, 0},  {true, kKindCHIP, 0x001, 0, 0, 0x001, 0, 0},
        {false, kKindPACK, 0x001, 3, 1, 0x001, 3, 3},  {false, kKindPACK, 0x001, 3, 0, 0x001, 0, 3},
        {false, kKindDONUT, 0x001, 5, 1, 0x001, 0, 5},
    };
    UInt32 seenFlags = 0;
    UInt8 seenWorld = 0;
    hooks::Hooks<camera::PictureGrabHooks>::get().SetTempCalibrateForObj = [&](OBJ** o) {
        seenFlags = (**o).flags;
        seenWorld = (**o).worldNo;
        return false;
    };
    gHasDOAL = 1;
    for (const Case& c : cases) {
        if (c.mixedRed)
            setDOAL_USE_MIX_RED();
        else
            resetDOAL_USE_MIX_RED();
        (**obj()).kind = c.kind;
        (**obj()).flags = c.flags;
        (**obj()).worldNo = c.world;
        EXPECT_EQ(preparPicGet2(obj(), c.flag), 1);
        EXPECT_EQ(seenFlags, c.calibFlags) << c.kind << " " << c.flags;
        EXPECT_EQ(seenWorld, c.calibWorld) << c.kind << " " << int(c.world) << " flag " << c.flag;
        const UInt32 flagsAfter = (**obj()).flags;
        const UInt8 worldAfter = (**obj()).worldNo;
        EXPECT_EQ(flagsAfter, c.flags) << "flags restored";
        EXPECT_EQ(worldAfter, c.worldAfter);
    }
}

// A calibration that changed anything is followed by two settling grabs, four on the capture
// boards of kinds 8 and 16 and on USB 3 cameras.
TEST_F(LiveStepCamera, SettlingGrabsByKind) {
    struct Case {
        SInt32 pci, usb3;
        int settling;
    } cases[] = {{0, 0, 2}, {8, 0, 4}, {16, 0, 4}, {4, 0, 2}, {0, 8, 4}, {0, 18, 4}};
    bool changed = false;
    hooks::Hooks<camera::PictureGrabHooks>::get().SetTempCalibrateForObj = [&](OBJ**) { return changed; };
    (**obj()).kind = kKindCHIP;
    for (const Case& c : cases) {
        ScopedValue<SInt32> pci(isPCIVideo, c.pci), usb3(isUSB3Video, c.usb3);
        auto grabsOf = [&](bool change) {
            changed = change;
            const int before = dig->grabs;
            EXPECT_EQ(preparPicGet2(obj(), 0), 1);
            return dig->grabs - before;
        };
        EXPECT_EQ(grabsOf(true) - grabsOf(false), c.settling) << c.pci << " " << c.usb3;
    }
}

// The frame goes to the cell-aid debugger only with the debug switch on, over a cell-aid object
// marked for debugging, with Command held, and never for job 6.
TEST_F(LiveStepCamera, CellAidDebugHandOff) {
    struct Case {
        bool debugSwitch;
        SInt16 kind;
        UInt32 flags;
        bool command;
        short job;
        bool handed;
    } cases[] = {
        {true, kKindCELLA, 0x200000, true, 1, true},   {false, kKindCELLA, 0x200000, true, 1, false},
        {true, kKindCHIP, 0x200000, true, 1, false},   {true, kKindCELLA, 0x000001, true, 1, false},
        {true, kKindCELLA, 0x200000, false, 1, false}, {true, kKindCELLA, 0x200000, true, 6, false},
    };
    auto& live = hooks::Hooks<camera::LiveViewHooks>::get();
    ScopedValue<UInt8> debugSwitch(gDebugCellAid2, UInt8(0));
    std::vector<std::pair<OBJ**, GWorldPtr>> handed;
    live.DebugCellAid2 = [&](OBJ** o, GWorldPtr w) { handed.emplace_back(o, w); };
    ScopedValue<OBJ**> hit(gHitObj, obj());
    auto& input = input::inputState();
    for (const Case& c : cases) {
        handed.clear();
        debugSwitch.set(c.debugSwitch ? 1 : 0);
        (**obj()).kind = c.kind;
        (**obj()).flags = c.flags;
        input.reset();
        if (c.command) input.keyPressed(0x37);
        doSGIdle(reinterpret_cast<WindowRef>(this), c.job);
        ASSERT_EQ(handed.size(), c.handed ? 1u : 0u) << c.kind << " " << c.flags << " job " << c.job;
        if (c.handed) {
            EXPECT_EQ(handed[0], std::make_pair(obj(), gVDWorld));
        }
    }
    input.reset();
}

// --- The way to the main window ----------------------------------------------------------------

class LiveStepWindow : public ::testing::Test {
protected:
    TempRoot root;
    FakeClock clock;
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    q7n::test::ScopedValue<Rect> liveScopeTvRect2{tvRect2, tvRect2};
    q7n::test::ScopedValue<Rect> tvScope{::tvRect, ::tvRect};
    hooks::Hooks<qd::MainWindowHooks>::Scoped windowScope;
    q7n::test::ScopedValue<q7n::qd::MainWindowPort> windowScopePort{q7n::qd::gMainWindowPort,
                                                                    q7n::qd::gMainWindowPort};
    GWorldPtr port = nullptr;
    WindowRef window = reinterpret_cast<WindowRef>(this);
    ScopedValue<WindowRef> mainWin{gMainWin, reinterpret_cast<WindowRef>(this)};

    void SetUp() override {
        gPreH = NewHandleClear(long(kPrefersSize));
        ::tvRect = Rect{20, 20, 260, 340};
        tvRect2 = Rect{0, 0, 240, 320};
        ASSERT_TRUE(camera::makeLiveWorlds(Rect{0, 0, 240, 320}, Rect{0, 0, 240, 320}));
        Rect content{0, 0, 400, 500};
        ASSERT_EQ(NewGWorld(&port, 16, &content, nullptr, nullptr, 0), noErr);
        qd::gMainWindowPort = qd::MainWindowPort{window, port};
        fill16(port, 0x1111);
        fill16(gWorld, 0x4210);
    }
    void TearDown() override {
        clearBlendPicture();
        if (testBlendMask) DisposeGWorld(testBlendMask);
        testBlendMask = nullptr;
        camera::disposeLiveWorlds();
        DisposeGWorld(port);
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    int greenPixels(GWorldPtr w) {
        const Rect b = camera::worldBounds(w);
        int n = 0;
        for (int y = 0; y < b.bottom - b.top; ++y)
            for (int x = 0; x < b.right - b.left; ++x) n += (pixel16(w, x, y) & 0x7FFF) == 0x03E0;
        return n;
    }
};

// "Pass" is drawn over the board only on an in-line machine in pass mode at the put position.
TEST_F(LiveStepWindow, PassBannerOnlyInPassModeAtThePutPosition) {
    struct Case {
        SInt32 inlineType, passMode;
        SInt16 position;
        bool drawn;
    } cases[] = {{1, 1, 4, true}, {0, 1, 4, false}, {1, 0, 4, false}, {1, 1, 3, false}};
    for (const Case& c : cases) {
        fill16(gWorld, 0x4210);
        ScopedValue<SInt32> inlineType(gVelkoraInlineType, c.inlineType);
        ScopedValue<SInt16> position(gMyPosition, c.position);
        prefs::write<SInt32>(kPrefInlinePassMode, c.passMode);
        gWorld2gMainWin(nullptr);
        EXPECT_EQ(greenPixels(gWorld) > 0, c.drawn) << c.inlineType << " " << c.passMode << " " << c.position;
        EXPECT_EQ(pixel16(port, 30, 30), pixel16(gWorld, 10, 10)) << "shown either way";
    }
}

// While the customer display shows the program's note (preference bit 0) the board world is not
// copied into the main window; once it ends it is.
TEST_F(LiveStepWindow, CustomerDisplayKeepsTheBoardOut) {
    hooks::Hooks<WindowToolkitHooks>::Scoped toolkitScope;
    hooks::Hooks<files::CustomerDisplayHooks>::Scoped displayScope;
    prefs::write<SInt32>(kPrefCustomerDisplay, 0x1);
    DisposeRecentListClass();
    RecentParamStruct r{};
    std::strcpy(r.fullPath, "/p/Board");
    std::strcpy(r.note, "Use the blue fixture");
    AddRecentList(&r);
    hooks::Hooks<WindowToolkitHooks>::get().windowTitle = [](WindowRef) { return std::string("Board"); };
    hooks::Hooks<files::CustomerDisplayHooks>::get().draw = [](WindowRef, const std::string&, bool) {};
    hooks::Hooks<files::CustomerDisplayHooks>::get().buttonPressed = [](WindowRef) { return false; };
    ASSERT_EQ(GetFerrodineDisplayMessage(window), 1);
    gWorld2gMainWin(nullptr);
    EXPECT_EQ(pixel16(port, 30, 30), 0x1111) << "nothing copied";
    ResetFerrodineDisplay();
    gWorld2gMainWin(nullptr);
    EXPECT_EQ(pixel16(port, 30, 30), 0x4210);
    DisposeRecentListClass();
}

// A pixel map's rectangle lands at the destination mapped from tvRect2 to tvRect.
TEST_F(LiveStepWindow, PixelMapCopyMapsItsDestination) {
    GWorldPtr source = nullptr;
    const Rect from{0, 0, 40, 80};
    ASSERT_EQ(NewGWorld(&source, 16, &from, nullptr, nullptr, 0), noErr);
    fill16(source, 0x7C00);
    const Rect to{100, 100, 140, 180};
    ScopedValue<double> scale(tvRect2Scale, 0.5);
    copyPix2gMainRect(GetGWorldPixMap(source), &from, &to);
    // Half size about the mapped centre: (20, 20) + ((140, 120) - (0, 0)) / 2 = (90, 80).
    EXPECT_EQ(pixel16(port, 70, 70), 0x7C00);
    EXPECT_EQ(pixel16(port, 109, 89), 0x7C00);
    EXPECT_EQ(pixel16(port, 110, 89), 0x1111);
    EXPECT_EQ(pixel16(port, 150, 120), 0x1111) << "not at the unmapped place";
    tvRect2Scale = 1.0;
    copyPix2gMainRect(GetGWorldPixMap(source), &from, &to);
    EXPECT_EQ(pixel16(port, 150, 120), 0x7C00) << "no scale: the place as given";
    DisposeGWorld(source);
}

// The morphing overlay: the whole board world's size, painted over, the objects drawn into it,
// blended.
TEST_F(LiveStepWindow, MorphingOverlayHoldsTheObjects) {
    GWorldPtr drawnInto = nullptr;
    hooks::Hooks<camera::LiveViewHooks>::get().drawObjToWorld = [&](GWorldPtr w) {
        drawnInto = w;
        Rect frame{10, 10, 30, 40};
        const q7n::qd::SavedGWorld saved;
        SetGWorld(w, nullptr);
        const RGBColor green{0, 0xFFFF, 0};
        RGBForeColor(&green);
        FrameRect(&frame);
    };
    setBlendPictureForMorphing();
    ASSERT_NE(testPic, nullptr);
    EXPECT_EQ(drawnInto, testPic);
    EXPECT_EQ(camera::worldBounds(testPic), camera::worldBounds(gWorld));
    EXPECT_EQ(getSynthesizeStat(), 2);
    EXPECT_NE(pixel16(testPic, 100, 100), 0x4210) << "the board picture is painted over";
    EXPECT_GT(greenPixels(testPic), 0);
    clearBlendPicture();
    EXPECT_EQ(getSynthesizeStat(), 0);
}

// --- The blend level's mouse tracking ----------------------------------------------------------

TEST(LiveStepBlendLevel, FollowsTheMouseUntilRelease) {
    camera::BlendLevelTrack track;
    track.move(Point{5, 5});
    EXPECT_FALSE(track.following());
    EXPECT_EQ(track.position().h, 0) << "no press, no following";
    track.press(Point{10, 20});
    track.move(Point{12, 25});
    EXPECT_TRUE(track.following());
    EXPECT_EQ(track.position().v, 12);
    EXPECT_EQ(track.position().h, 25);
    track.release();
    track.move(Point{1, 1});
    EXPECT_FALSE(track.following());
    EXPECT_EQ(track.position().v, 12);

    FakeClock clock;
    auto& input = input::inputState();
    input.reset();
    input.buttonPressed(Point{10, 10});
    int polls = 0;
    input.setPump([&] {
        ++polls;
        if (polls == 3) input.mouseMoved(Point{14, 30});
        if (polls == 6) input.buttonReleased(Point{14, 30});
    });
    editBrightnessBlendLevel();
    EXPECT_GE(polls, 6);
    EXPECT_FALSE(input.button());
    input.reset();
    getBrightnessShade();
}

} // namespace
} // namespace q7n::test

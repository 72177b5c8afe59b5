// The bump panel, headless and driven by its controls: a colour pick with the pipette (a scripted
// circular drag over a gold bump of the board view) writes the colour, the range and the standard
// size into the object at once, and Cancel then gives back every byte; OK keeps a minimum size
// above the standard one as the standard one and stores millimetres rounded to the nearest unit;
// the trial judges with the panel's values and leaves the object its own; the panel counts as
// open only while it runs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QLabel>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "camera/doal_worlds.h"
#include "camera/tests/lighting_worlds_keep.h"
#include "camera/z_axis_panel.h"
#include "checks/stampkinds/bump_area.h"
#include "checks/stampkinds/bump_check.h"
#include "checks/stampkinds/panels/bump_panel.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "inspection/board_view_port.h"
#include "machine/controller_flags.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace bump_panel_test {

using namespace q7n;
using stampkinds::C4Bump;

constexpr Rect kBoard{0, 0, 200, 300};
constexpr Rect kBumpRect{40, 60, 160, 240}; // the object, on the board view as on the board

class BumpPanelTest : public test::PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        test::ensureApplication();
        gHasDOAL = 1;
        // The board: green, with gold bumps of radius 10 every 40 pixels inside the object.
        ASSERT_EQ(NewGWorld(&board_, 32, &kBoard, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(board_);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x) {
                UInt8* p = pixelAddress(pm, x, y);
                const int cx = 80 + (x - 60) / 40 * 40, cy = 60 + (y - 40) / 40 * 40;
                const bool gold = x >= 60 && y >= 40 && x < 240 && y < 160 &&
                                  (x - cx) * (x - cx) + (y - cy) * (y - cy) <= 100;
                p[0] = 255, p[1] = UInt8(gold ? 205 : 40), p[2] = UInt8(gold ? 170 : 95),
                p[3] = UInt8(gold ? 90 : 60);
            }
        gDOAL_Worlds10[1] = board_;
        savedWorld_ = gWorld;
        gWorld = board_;
        ASSERT_EQ(NewGWorld(&window_, 32, &kBoard, nullptr, nullptr, 0), noErr);
        saved_.emplace(window_);
        ::tvRect = kBoard;
        camera::zAxisPanelHooks().PtInMainWin = [](Point) { return true; };
        inspection::boardViewPort().extenButton = [this](OBJ** o, short command) {
            trials_.push_back(
                {command, obj::get<SInt16>(o, kObjBumpDiameter), obj::get<SInt16>(o, kObjBumpColourRange)});
            (**o).flags |= kObjFlagNG;
        };
    }
    void TearDown() override {
        C4Bump::release();
        gWorld = savedWorld_;
        saved_.reset();
        DisposeGWorld(window_);
        DisposeGWorld(board_);
        PackTest::TearDown();
    }

    static OBJ** bump() {
        SideScope scope(kSideA);
        OBJ** o = newObj();
        (**o).kind = kKindCCCC;
        (**o).rect = kBumpRect;
        (**o).viewRect = kBumpRect;
        obj::set<UInt8>(o, kObjBumpMode, stampkinds::kBumpItemSimple);
        obj::set<SInt16>(o, kObjBumpDiameter, 400);
        obj::set<SInt16>(o, kObjBumpMinDiameter, 300);
        obj::set<SInt16>(o, kObjBumpRed, 190);
        obj::set<SInt16>(o, kObjBumpGreen, 160);
        obj::set<SInt16>(o, kObjBumpBlue, 100);
        obj::set<SInt16>(o, kObjBumpColourRange, 20);
        obj::set<UInt8>(o, kObjWorldNo, 1);
        return o;
    }
    static int runOn(OBJ** o, std::function<void(C4Bump&)> act) {
        QObject owner;
        test::whenReady(&owner, [act = std::move(act)] {
            C4Bump* p = C4Bump::shared();
            if (!p || !p->window() || !p->window()->isVisible()) return false;
            act(*p);
            return true;
        });
        return Open_C4Bump_Win(o);
    }
    static void press(C4Bump& p, SInt32 tag) {
        auto* b = test::byTag<QAbstractButton>(p.window(), tag);
        ASSERT_NE(b, nullptr) << tag;
        b->click();
    }
    static void type(C4Bump& p, SInt32 tag, double v) {
        auto* box = test::byTag<QDoubleSpinBox>(p.window(), tag);
        ASSERT_NE(box, nullptr) << tag;
        box->setValue(v);
    }
    static std::vector<UInt8> record(OBJ** o) {
        std::vector<UInt8> bytes(sizeof(OBJ));
        std::memcpy(bytes.data(), *o, sizeof(OBJ));
        return bytes;
    }
    // A circular pick on the bump at (120, 60): press on it, drag 12 pixels, release.
    static void pickOnBump(C4Bump& p) {
        test::ScriptedInput script;
        script.at(1, [](input::InputFeed& f) { f.mouseMoved(Point{60, 120}); });
        script.at(3, [](input::InputFeed& f) { f.buttonPressed(Point{60, 120}); });
        script.at(5, [](input::InputFeed& f) { f.mouseMoved(Point{60, 126}); });
        script.at(7, [](input::InputFeed& f) { f.mouseMoved(Point{60, 132}); });
        script.at(9, [](input::InputFeed& f) { f.buttonReleased(Point{60, 132}); });
        press(p, stampkinds::kC4BumpTagPick);
        input::inputState().flushButtonEvents();
    }

    struct Trial {
        short command;
        SInt16 standard, range;
    };
    std::vector<Trial> trials_;
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardView_;
    q7n::test::ScopedValue<Rect> small_{::tvRect, ::tvRect};
    hooks::Hooks<camera::ZAxisPanelHooks>::Scoped zAxis_;
    test::LightingWorldsKeep lighting_;
    GWorldPtr board_ = nullptr, window_ = nullptr, savedWorld_ = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved_;
};

// The pick writes into the object at once; Cancel gives back the colour (384-391), the standard
// size (72) and every other byte as they were at the opening.
TEST_F(BumpPanelTest, CancelAfterAPickGivesBackTheWholeObject) {
    OBJ** o = bump();
    const std::vector<UInt8> before = record(o);
    const short changes = upeddata;
    SInt16 pickedRed = 0, pickedStd = 0, pickedRange = 0;
    bool openInside = false;
    const int result = runOn(o, [&](C4Bump& p) {
        openInside = stampkinds::Opened_C4Bump();
        pickOnBump(p);
        pickedRed = obj::get<SInt16>(o, kObjBumpRed);
        pickedStd = obj::get<SInt16>(o, kObjBumpDiameter);
        pickedRange = obj::get<SInt16>(o, kObjBumpColourRange);
        press(p, stampkinds::kC4BumpTagCancel);
    });
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(openInside);
    EXPECT_FALSE(stampkinds::Opened_C4Bump());
    EXPECT_NEAR(pickedRed, 205, 1) << "the bump's colour picked";
    EXPECT_GE(pickedRange, 32) << "a picked range is at least 32";
    EXPECT_NE(pickedStd, 400) << "the standard size follows the picked bumps";
    EXPECT_EQ(record(o), before);
    EXPECT_EQ(upeddata, changes);
}

// OK: a minimum above the standard size is stored as the standard size; millimetres are stored
// rounded to the nearest unit (0.29 mm is 29, not 28).
TEST_F(BumpPanelTest, OKStoresTheSizesRoundedAndInOrder) {
    struct Case {
        const char* name;
        double standardMm, minimumMm;
        SInt16 standard, minimum;
    };
    const Case cases[] = {
        {"minimum above standard", 0.5, 0.8, 50, 50},
        {"0.29 and 0.57 mm", 0.29, 0.57, 29, 29},
        {"in order", 0.57, 0.29, 57, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ** o = bump();
        const short changes = upeddata;
        const int result = runOn(o, [&](C4Bump& p) {
            type(p, 10, c.standardMm);
            type(p, 11, c.minimumMm);
            press(p, stampkinds::kC4BumpTagOK);
        });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(obj::get<SInt16>(o, kObjBumpDiameter), c.standard);
        EXPECT_EQ(obj::get<SInt16>(o, kObjBumpMinDiameter), c.minimum);
        EXPECT_EQ(upeddata, changes + 1);
        EXPECT_NE((**o).changeBits & 0x2, 0);
    }
}

// The trial judges with the panel's values (the object's check through the board view's object
// command) and leaves the object its own sizes afterwards.
TEST_F(BumpPanelTest, TheTrialJudgesWithThePanelsValues) {
    OBJ** o = bump();
    runOn(o, [&](C4Bump& p) {
        type(p, 10, 1.5);
        press(p, stampkinds::kC4BumpTagTry);
        EXPECT_EQ(obj::get<SInt16>(o, kObjBumpDiameter), 400) << "the object keeps its own size";
        press(p, stampkinds::kC4BumpTagCancel);
    });
    ASSERT_EQ(trials_.size(), 1u);
    EXPECT_EQ(trials_[0].command, stampkinds::kC4BumpTryCommand);
    EXPECT_EQ(trials_[0].standard, 150);
}

} // namespace bump_panel_test

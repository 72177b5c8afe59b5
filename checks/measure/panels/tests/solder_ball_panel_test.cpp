// The solder-ball panel, headless and driven by its controls: what opening shows (a stamp's values,
// or the object's own when it has none), trials that the check sees with their temporary values
// and that leave every record as it was, the minimum following a smaller diameter, placing and
// thinning solder-ball objects over the side's fields, Cancel that writes nothing and OK that
// hands the values to the stamp's objects and the machine's preferences.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "camera/doal_flags.h"
#include "checks/measure/panels/solder_ball_panel.h"
#include "checks/measure/panels/tests/solder_ball_panel_run.h"
#include "checks/measure/solder_ball_check.h"
#include "checks/measure/solder_ball_stamp.h"
#include "checks/stampkinds/panels/mask_edit.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/lighting_state.h"
#include "model/settings/prefers.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace solder_ball_panel_test {

using namespace q7n;
using measure::EditSloderBall;

// What the check had in its fields record when it showed its image.
struct Seen {
    SInt16 diameter, minDiameter;
    SInt8 red;
    SInt8 prefRed;
};

class SolderBallPanelTest : public test::PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        test::ensureApplication();
        qd::registerPortContexts();
        // A DOAL machine whose live frame is black: the check runs, finds nothing and shows its
        // image, where the test reads what it was given.
        const Rect bounds{0, 0, 60, 80};
        ASSERT_EQ(NewGWorld(&frame_, 32, &bounds, nullptr, nullptr, 0), noErr);
        savedVD_ = gVDWorld;
        gVDWorld = frame_;
        savedDOAL_ = gHasDOAL;
        gHasDOAL = 1;
        setDOALFlags(kDOALNewLeaveSide);
        measure::solderBallHooks().showInMainWindow = [this](const vImage_Buffer&, bool) {
            OBJ** f = measure::slblFieldsOf(edited_);
            seen_.push_back({obj::get<SInt16>(f, kObjBallDiameter), obj::get<SInt16>(f, kObjBallMinDiameter),
                             obj::get<SInt8>(f, kObjBallRedSense), prefs::read<SInt8>(kPrefBallRedSense)});
        };
    }
    void TearDown() override {
        EditSloderBall::release();
        gVDWorld = savedVD_;
        gHasDOAL = savedDOAL_;
        DisposeGWorld(frame_);
        PackTest::TearDown();
    }

    // A solder-ball object of side A in the field (x, y).
    static OBJ** ball(SInt32 x, SInt32 y, SInt16 stampNo = 0, bool init = true) {
        SideScope scope(kSideA);
        OBJ** o = newObj();
        (**o).rect = Rect{100, 100, 160, 160};
        if (init) initSloderBallStamp(o);
        (**o).kind = kKindSLBL;
        (**o).stampNo = stampNo;
        (**o).moveX = x;
        (**o).moveY = y;
        return o;
    }
    static OBJ** plain(SInt32 x, SInt32 y) {
        SideScope scope(kSideA);
        OBJ** o = newObj();
        (**o).kind = kKindRECT;
        (**o).rect = Rect{10, 10, 30, 30};
        (**o).moveX = x;
        (**o).moveY = y;
        (**o).blockNo = 7;
        (**o).blockFlags = 8;
        (**o).zMovePoint = 1234;
        return o;
    }
    // Opens the panel on the object; act runs inside its modal run and ends it.
    int runOn(OBJ** o, std::function<void(EditSloderBall&)> act) {
        edited_ = o;
        return test::runSolderBallPanel(o, std::move(act));
    }
    static void press(EditSloderBall& p, SInt32 tag) {
        auto* b = test::byTag<QAbstractButton>(p.window(), tag);
        ASSERT_NE(b, nullptr) << tag;
        b->click();
    }
    static void type(EditSloderBall& p, SInt32 tag, double v) {
        auto* box = test::byTag<QDoubleSpinBox>(p.window(), tag);
        ASSERT_NE(box, nullptr) << tag;
        box->setValue(v);
    }
    static double shown(EditSloderBall& p, SInt32 tag) {
        auto* box = test::byTag<QDoubleSpinBox>(p.window(), tag);
        return box ? box->value() : -1;
    }
    static std::string label(EditSloderBall& p, const char* key) {
        auto* l = p.window()->findChild<QLabel*>(QString::fromLatin1(key));
        return l ? l->text().toStdString() : std::string("?");
    }
    // The record's bytes up to its picture slots: a restored copy holds copies of the pictures,
    // whose handle ids differ.
    static std::vector<UInt8> record(OBJ** o) {
        std::vector<UInt8> bytes(kObjPicSlots);
        std::memcpy(bytes.data(), *o, bytes.size());
        return bytes;
    }

    GWorldPtr frame_ = nullptr;
    GWorldPtr savedVD_ = nullptr;
    SInt32 savedDOAL_ = 0;
    OBJ** edited_ = nullptr;
    std::vector<Seen> seen_;
    hooks::Hooks<measure::SolderBallHooks>::Scoped ballHooks_;
};

// What opening shows: without a stamp the object's own fields, whose zeros read as 0.40, 0.10
// and 0.30, and no empty field to fill; with a stamp the stamp's values and the fields without a
// solder-ball object.
TEST_F(SolderBallPanelTest, OpeningShowsTheFieldsTheCheckReads) {
    plain(5000, 0); // a field without a solder-ball object
    OBJ** stamp = makeStamp("BALLS", {0, 0, 59, 59}, kKindSLBL);
    obj::set<SInt16>(stamp, kObjBallDiameter, 55);
    obj::set<SInt16>(stamp, kObjBallMinDiameter, 0);
    obj::set<SInt16>(stamp, kObjBallChipSide, 20);
    struct Case {
        const char* name;
        OBJ** obj;
        double diameter, min, chipSide;
        const char* toCell;
        const char* stampLine;
    };
    OBJ** fresh = ball(0, 0);
    OBJ** zeros = ball(0, 0, 0, false);
    OBJ** own = ball(0, 0);
    obj::set<SInt16>(own, kObjBallDiameter, 25);
    OBJ** stamped = ball(0, 0, (**stamp).stampNo);
    const Case cases[] = {
        {"new object", fresh, 0.40, 0.10, 0.30, "0", "\"stamp\""},
        {"fields of 0", zeros, 0.40, 0.10, 0.30, "0", "\"stamp\""},
        {"its own diameter", own, 0.25, 0.10, 0.30, "0", "\"stamp\""},
        {"with a stamp", stamped, 0.55, 0.10, 0.20, "1", "\"BALLS\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double d = -1, m = -1, w = -1;
        std::string toCell, line;
        runOn(c.obj, [&](EditSloderBall& p) {
            d = shown(p, measure::kSlblTagDiameter);
            m = shown(p, measure::kSlblTagDiameterMin);
            w = shown(p, measure::kSlblTagChipSideWidth);
            toCell = label(p, measure::kSlblToCellKey);
            line = label(p, measure::kSlblStampNameKey);
            press(p, measure::kSlblTagCancel);
        });
        EXPECT_DOUBLE_EQ(d, c.diameter);
        EXPECT_DOUBLE_EQ(m, c.min);
        EXPECT_DOUBLE_EQ(w, c.chipSide);
        EXPECT_EQ(toCell, c.toCell);
        EXPECT_NE(line.find(c.stampLine), std::string::npos) << line;
    }
    EXPECT_EQ(obj::get<SInt16>(stamp, kObjBallMinDiameter), 10) << "opening gave the stamp its default";
}

// A trial writes the values where the check reads them, the check sees them, and everything is put
// back after it: a diameter below the minimum takes the minimum down with it, a sensitivity of
// 0.04 is 0; Cancel then leaves the object, the stamp and the preferences as opening left them.
TEST_F(SolderBallPanelTest, TrialsAreSeenByTheCheckAndUndoneAfterIt) {
    prefs::write<SInt8>(kPrefBallRedSense, 3);
    OBJ** stamp = makeStamp("BALLS", {0, 0, 59, 59}, kKindSLBL);
    initSloderBallStamp(stamp);
    OBJ** o = ball(0, 0, (**stamp).stampNo);
    std::vector<UInt8> objectAfterOpening, stampAfterOpening;
    double minShown = -1, redShown = -1;
    const int result = runOn(o, [&](EditSloderBall& p) {
        objectAfterOpening = record(o);
        stampAfterOpening = record(stamp);
        type(p, measure::kSlblTagDiameterMin, 0.3);
        type(p, measure::kSlblTagDiameter, 0.2);
        minShown = shown(p, measure::kSlblTagDiameterMin);
        type(p, measure::kSlblTagRedSense, 0.04);
        redShown = shown(p, measure::kSlblTagRedSense);
        EXPECT_EQ(obj::get<SInt16>(stamp, kObjBallDiameter), 40) << "put back after the trial";
        EXPECT_EQ(prefs::read<SInt8>(kPrefBallRedSense), 3);
        press(p, measure::kSlblTagCancel);
    });
    EXPECT_EQ(result, 2);
    ASSERT_EQ(seen_.size(), 3u);
    EXPECT_EQ(seen_[0].minDiameter, 30);
    EXPECT_EQ(seen_[1].diameter, 20);
    EXPECT_EQ(seen_[1].minDiameter, 20) << "the minimum follows the smaller diameter";
    EXPECT_EQ(seen_[1].red, 3);
    EXPECT_EQ(seen_[2].red, 0);
    EXPECT_EQ(seen_[2].prefRed, 0) << "the machine's value for the trial";
    EXPECT_DOUBLE_EQ(minShown, 0.2);
    EXPECT_DOUBLE_EQ(redShown, 0.0);
    EXPECT_EQ(record(o), objectAfterOpening);
    EXPECT_EQ(record(stamp), stampAfterOpening);
    EXPECT_EQ(obj::get<SInt8>(stamp, kObjBallRedSense), 3) << "opening copied the machine's value";
    EXPECT_EQ(prefs::read<SInt8>(kPrefBallRedSense), 3);
}

// OK writes the values, rounded to whole units, into the object, its stamp and the stamp's other
// objects, and the machine's sensitivities take the object's.
TEST_F(SolderBallPanelTest, OKHandsTheValuesToTheStampAndTheMachine) {
    OBJ** stamp = makeStamp("BALLS", {0, 0, 59, 59}, kKindSLBL);
    initSloderBallStamp(stamp);
    OBJ** o = ball(0, 0, (**stamp).stampNo);
    OBJ** sibling = ball(9000, 0, (**stamp).stampNo);
    OBJ** stranger = ball(9000, 0);
    const short changes = upeddata;
    const int result = runOn(o, [&](EditSloderBall& p) {
        type(p, measure::kSlblTagDiameter, 0.57);
        type(p, measure::kSlblTagDiameterMin, 0.29);
        type(p, measure::kSlblTagBlueSense, -0.7);
        test::byTag<QCheckBox>(p.window(), measure::kSlblTagObjDeMask)->click();
        press(p, measure::kSlblTagOK);
    });
    EXPECT_EQ(result, 1);
    for (OBJ** x : {o, stamp, sibling}) {
        EXPECT_EQ(obj::get<SInt16>(x, kObjBallDiameter), 57);
        EXPECT_EQ(obj::get<SInt16>(x, kObjBallMinDiameter), 29);
        EXPECT_EQ(obj::get<SInt8>(x, kObjBallBlueSense), -7);
        EXPECT_EQ(obj::get<UInt8>(x, kObjBallMaskPlaced), 1);
    }
    EXPECT_EQ(obj::get<SInt16>(stranger, kObjBallDiameter), 40);
    EXPECT_EQ(prefs::read<SInt8>(kPrefBallBlueSense), -7);
    EXPECT_EQ(upeddata, changes + 1);
}

// Placing puts a copy of the edited object into every field without one, with that field's block;
// thinning hides, in list order, all but one solder-ball object of a crowded field. A copy of an
// edited object that the thinning hid is shown: every field ends with one visible object.
TEST_F(SolderBallPanelTest, PlacingAndThinningOverTheFields) {
    OBJ** stamp = makeStamp("BALLS", {0, 0, 59, 59}, kKindSLBL);
    initSloderBallStamp(stamp);
    OBJ** first = ball(0, 0, (**stamp).stampNo);
    OBJ** second = ball(0, 0, (**stamp).stampNo);
    OBJ** third = ball(0, 0, (**stamp).stampNo);
    OBJ** alone = ball(3000, 0, (**stamp).stampNo);
    plain(6000, 500);
    (**first).flags |= kObjFlagNG;
    std::string cutBefore, cutAfter, toCellAfter;
    runOn(first, [&](EditSloderBall& p) {
        cutBefore = label(p, measure::kSlblCutKey);
        press(p, measure::kSlblTagThin);
        cutAfter = label(p, measure::kSlblCutKey);
        press(p, measure::kSlblTagPlace);
        toCellAfter = label(p, measure::kSlblToCellKey);
        press(p, measure::kSlblTagOK);
    });
    EXPECT_EQ(cutBefore, "1");
    EXPECT_EQ(cutAfter, "0");
    EXPECT_EQ(toCellAfter, "0");
    EXPECT_TRUE((**first).flags & kObjFlagHidden);
    EXPECT_TRUE((**second).flags & kObjFlagHidden);
    EXPECT_FALSE((**third).flags & kObjFlagHidden);
    EXPECT_FALSE((**alone).flags & kObjFlagHidden);
    int placed = 0;
    for (OBJ** x = getHeadObjSide(kSideA); x; x = obj::next(x)) {
        if ((**x).kind != kKindSLBL || (**x).moveX != 6000) continue;
        ++placed;
        EXPECT_EQ((**x).moveY, 500);
        EXPECT_EQ((**x).blockNo, 7);
        EXPECT_EQ((**x).blockFlags, 8);
        EXPECT_EQ((**x).zMovePoint, 1234);
        EXPECT_FALSE((**x).flags & (kObjFlagNG | kObjFlagHidden));
        EXPECT_EQ((**x).stampNo, (**stamp).stampNo);
    }
    EXPECT_EQ(placed, 1);
    for (const auto& c : measure::sloderBall_included_in_all_cells())
        EXPECT_EQ(c.sloderTypeCount, 1) << (c.mp >> 32) << "," << (c.mp & 0xFFFFFFFF);
}

// With Command held and the digital zoom off, "check" tries and then opens the mask editor over the
// whole live frame; the editor's OK keeps the mask it made, while the object's kind, rectangle and
// pictures, which it borrowed or changed, come back and the mask editor's change mark is cleared.
TEST_F(SolderBallPanelTest, CommandCheckEditsTheMaskOverTheLiveFrame) {
    constexpr int kCommandKeyCode = 55;
    OBJ** o = ball(0, 0);
    const Rect rect = (**o).rect;
    const UInt32 picture = obj::picSlotId(o, 0);
    Rect inEditor{};
    int editorPictures = 0;
    bool editorShown = false, panelHidden = false;
    QObject editorOwner;
    runOn(o, [&](EditSloderBall& p) {
        test::whenReady(&editorOwner, [&] {
            auto* e = stampkinds::MaskEdit::shared();
            if (!e || !e->window() || !e->window()->isVisible()) return false;
            editorShown = true;
            panelHidden = !p.isWindowVisible();
            inEditor = (**o).rect;
            editorPictures = (**o).picNum;
            auto* ok = test::byTag<QAbstractButton>(e->window(), stampkinds::kMaskEditOK);
            if (ok) ok->click();
            return true;
        });
        input::inputState().keyPressed(kCommandKeyCode);
        press(p, measure::kSlblTagCheck);
        input::inputState().keyReleased(kCommandKeyCode);
        press(p, measure::kSlblTagOK);
    });
    stampkinds::MaskEdit::release();
    EXPECT_TRUE(editorShown);
    EXPECT_TRUE(panelHidden) << "the panel steps aside for the editor";
    EXPECT_EQ(seen_.size(), 1u) << "the trial ran first";
    EXPECT_EQ(inEditor.right - inEditor.left, 80) << "the editor works on the live frame";
    EXPECT_EQ(inEditor.bottom - inEditor.top, 60);
    EXPECT_EQ(editorPictures, 1);
    EXPECT_EQ((**o).kind, kKindSLBL);
    EXPECT_EQ((**o).rect.left, rect.left);
    EXPECT_EQ((**o).rect.bottom, rect.bottom);
    EXPECT_EQ((**o).picNum, 1);
    EXPECT_EQ(obj::picSlotId(o, 0), picture);
    EXPECT_EQ(obj::get<UInt8>(o, kObjChangeBits) & 0x4, 0);
}

// A new object: the defaults, a 59 × 59 square about its centre in zoomed coordinates, one grey
// picture, the stamp picture in use and the main light.
TEST_F(SolderBallPanelTest, NewObjectDefaults) {
    SideScope scope(kSideA);
    OBJ** o = newObj();
    (**o).rect = Rect{100, 200, 140, 260};
    (**o).flags = kObjFlagZoomed;
    (**o).worldNo = 5;
    obj::set<SInt16>(o, kObjBallDetectLevel, 2);
    initSloderBallStamp(o);
    EXPECT_EQ(obj::get<SInt16>(o, kObjBallDiameter), 40);
    EXPECT_EQ(obj::get<SInt16>(o, kObjBallMinDiameter), 10);
    EXPECT_EQ(obj::get<SInt16>(o, kObjBallChipSide), 30);
    EXPECT_EQ(obj::get<SInt16>(o, kObjBallDetectLevel), 0);
    EXPECT_EQ((**o).worldNo, 1);
    const Rect r = (**o).rect;
    EXPECT_EQ(r.right - r.left, 59);
    EXPECT_EQ(r.bottom - r.top, 59);
    EXPECT_EQ((r.left + r.right) / 2, 230);
    EXPECT_EQ((r.top + r.bottom) / 2, 120);
    EXPECT_EQ((**o).picNum, 1);
    EXPECT_TRUE((**o).flags & kObjFlagStampPicLocked);
}

} // namespace solder_ball_panel_test

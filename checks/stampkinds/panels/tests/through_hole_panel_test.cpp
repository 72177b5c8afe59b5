// The through-hole panel, headless and driven by its controls: the limit of fifty items and its
// sheet, tag 10 copying the dark items' lower-level rule, the preview that leaving a settings box
// takes off the board view, Cancel giving back the whole object (pictures, attachment, hole list),
// and OK handing the parameters to the objects of the stamp.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGroupBox>
#include <QSpinBox>
#include <QTableWidget>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "camera/doal_lighting.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "checks/stampkinds/panels/stampkinds_panels_registration.h"
#include "checks/stampkinds/panels/through_hole_panel.h"
#include "checks/stampkinds/through_hole_check.h"
#include "checks/stampkinds/through_hole_params.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_handle.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/view_ports.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/dialog_items.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using plist::Dict;
using stampkinds::ThroughHole;

std::vector<std::uint8_t> payloadOf(OBJ** o) {
    return getUniversalPayload(o, kThroughHoleTypeUniversal).value_or(std::vector<std::uint8_t>{});
}

int itemNumber(const plist::Value& v) {
    return int(v.find(stampkinds::kTHItem)->number().value_or(-1));
}

std::int64_t intOf(const plist::Value& v, const char* key) {
    const plist::Value* m = v.find(key);
    return m && m->number() ? std::int64_t(*m->number()) : -1;
}

class ThroughHolePanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        model::resetProgramState();
        gPreH = NewHandleClear(long(kPrefersSize));
        stampkinds::registerStampKindPanels();
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts_.push_back(panel.informative.empty() ? panel.message : panel.informative);
            return panel.buttons.empty() ? 0 : panel.buttons.front().code;
        };
        // The board view's object test runs the object's check.
        inspection::boardViewPort().extenButton = [this](OBJ** o, short code) {
            tests_.push_back(code);
            ::ThroughHole_Check(nullptr, nullptr, o, code == stampkinds::kTHAnalysisTestCode ? 1 : 0);
            (**o).inspected = 1;
        };
    }
    void TearDown() override {
        ThroughHole::release();
        model::resetProgramState();
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }

    static OBJ** throughHole(long side, SInt16 stampNo, Rect r = Rect{100, 100, 160, 160}) {
        SideScope scope(side);
        OBJ** o = newObj();
        (**o).rect = r;
        ThroughHole_Initialize(o);
        (**o).stampNo = stampNo;
        return o;
    }
    // Opens the panel on the object; act runs inside its modal run and ends it.
    static int runOn(OBJ** obj, std::function<void(ThroughHole&)> act) {
        QObject owner;
        whenReady(&owner, [act = std::move(act)] {
            ThroughHole* p = ThroughHole::shared();
            if (!p || !p->isWindowVisible()) return false;
            act(*p);
            return true;
        });
        return ThroughHole_OpenEditor(obj, 0);
    }
    static void press(ThroughHole& p, SInt32 tag) {
        auto* b = qobject_cast<QAbstractButton*>(p.searchTagID(p.window(), tag));
        ASSERT_NE(b, nullptr) << tag;
        b->click();
    }
    template <class Box> static Box* control(ThroughHole& p, const char* name) {
        return p.window()->findChild<Box*>(QString::fromLatin1(name));
    }
    static void selectRow(ThroughHole& p, int row) {
        p.itemTableView()->clearSelection();
        p.itemTableView()->selectRow(row);
    }

    hooks::Hooks<inspection::BoardViewPort>::Scoped board_;
    hooks::Hooks<ui::AlertHooks>::Scoped alertHooks_;
    hooks::Hooks<stampkinds::ThroughHoleHooks>::Scoped holeHooks_;
    std::vector<std::string> alerts_;
    std::vector<short> tests_;
};

// A new object opens with its three items named by kind; the panel tells the layers below it is
// visible while it runs, and only then.
TEST_F(ThroughHolePanelTest, ANewObjectShowsItsThreeItemsByName) {
    OBJ** o = throughHole(0, 0);
    std::vector<std::string> names;
    bool visibleInside = false;
    EXPECT_EQ(runOn(o,
                    [&](ThroughHole& p) {
                        visibleInside = stampkinds::throughHoleHooks().ThroughHole_isWindowVisible();
                        for (int row = 0; row < p.itemTableView()->rowCount(); ++row)
                            names.push_back(p.itemTableView()->item(row, 1)->text().toStdString());
                        press(p, stampkinds::kTHTagOK);
                    }),
              1);
    EXPECT_TRUE(visibleInside);
    EXPECT_FALSE(stampkinds::throughHoleHooks().ThroughHole_isWindowVisible());
    EXPECT_EQ(names, (std::vector<std::string>{"Dark hole", "Bright hole", "Red hole"}));
    EXPECT_EQ(stampkinds::Throughhole_ItemNameTransformer::transformedValue(3), "");
}

// From three items, forty-seven more make fifty; the fifty-first is refused with the sheet's text
// and the list keeps fifty. Cancel leaves the stored three.
TEST_F(ThroughHolePanelTest, TheFiftiethItemIsAddedTheFiftyFirstRefused) {
    OBJ** o = throughHole(0, 0);
    const std::vector<std::uint8_t> stored = payloadOf(o);
    std::size_t atFifty = 0, after = 0;
    int lastKind = -1;
    std::vector<std::string> alertsAtFifty;
    EXPECT_EQ(runOn(o,
                    [&](ThroughHole& p) {
                        for (int i = 0; i < 47; ++i)
                            press(p, i % 3 == 0   ? stampkinds::kTHTagAddDark
                                     : i % 3 == 1 ? stampkinds::kTHTagAddBright
                                                  : stampkinds::kTHTagAddRed);
                        atFifty = p.items().size();
                        lastKind = itemNumber(p.items().back());
                        alertsAtFifty = alerts_;
                        press(p, stampkinds::kTHTagAddRed);
                        after = p.items().size();
                        press(p, stampkinds::kTHTagCancel);
                    }),
              2);
    EXPECT_EQ(atFifty, 50u);
    EXPECT_EQ(lastKind, stampkinds::kBrightHole);
    EXPECT_TRUE(alertsAtFifty.empty());
    EXPECT_EQ(after, 50u);
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0], "Not permitted to add more than 50 type");
    EXPECT_EQ(payloadOf(o), stored);
    EXPECT_TRUE(tests_.empty()) << "adding items runs no test";
}

// Parameters of another version open as none, with the alert; the panel adds no item to them and
// OK keeps the stored bytes, which it could not read.
TEST_F(ThroughHolePanelTest, ParametersOfAnotherVersionSurviveOK) {
    OBJ** o = throughHole(0, 0);
    (**getUniversalHandle(o, kThroughHoleTypeUniversal)).version = 1;
    const std::vector<std::uint8_t> stored = payloadOf(o);
    bool hadContent = true;
    std::size_t items = 99;
    EXPECT_EQ(runOn(o,
                    [&](ThroughHole& p) {
                        hadContent = p.content().has_value();
                        press(p, stampkinds::kTHTagAddDark);
                        items = p.items().size();
                        press(p, stampkinds::kTHTagOK);
                    }),
              1);
    EXPECT_FALSE(hadContent);
    EXPECT_EQ(items, 0u);
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0], "this version is not readable.");
    EXPECT_EQ(payloadOf(o), stored);
    EXPECT_EQ((**getUniversalHandle(o, kThroughHoleTypeUniversal)).version, 1);
}

// Tag 10 with a bright item selected changes nothing; with a dark item selected its lower-level
// rule goes into every other dark item, and the others keep theirs.
TEST_F(ThroughHolePanelTest, TagTenCopiesTheLowerLevelRuleOnlyFromADarkItem) {
    OBJ** o = throughHole(0, 0);
    plist::Array before, afterBright, afterDark;
    runOn(o, [&](ThroughHole& p) {
        press(p, stampkinds::kTHTagAddDark); // items: dark, bright, red, dark
        // The first dark item gets its own rule through the settings box.
        selectRow(p, 0);
        control<QSpinBox>(p, stampkinds::kTHDarkLevel)->setValue(70);
        control<QSpinBox>(p, stampkinds::kTHDarkRate)->setValue(25);
        control<QCheckBox>(p, stampkinds::kTHDarkLowerLevel)->setChecked(false);
        before = p.items();
        selectRow(p, 1);
        press(p, stampkinds::kTHTagCopyDarkLevel);
        afterBright = p.items();
        selectRow(p, 0);
        press(p, stampkinds::kTHTagCopyDarkLevel);
        afterDark = p.items();
        press(p, stampkinds::kTHTagCancel);
    });
    ASSERT_EQ(before.size(), 4u);
    EXPECT_EQ(intOf(before[0], stampkinds::kTHDarkLevel), 70);
    EXPECT_EQ(intOf(before[3], stampkinds::kTHDarkLevel), 55) << "a new dark item has the default";
    EXPECT_EQ(afterBright, before);
    ASSERT_EQ(afterDark.size(), 4u);
    for (const char* key : {stampkinds::kTHDarkLevel, stampkinds::kTHDarkRate, stampkinds::kTHDarkLowerLevel})
        EXPECT_EQ(intOf(afterDark[3], key), intOf(before[0], key)) << key;
    EXPECT_EQ(afterDark[1], before[1]);
    EXPECT_EQ(afterDark[2], before[2]);
}

// Cancel after a changed threshold, a test and a new picture gives the object back as it was at opening: its
// pictures, its type-23 attachment, its verdict and its NG hole list.
TEST_F(ThroughHolePanelTest, CancelRestoresPicturesAttachmentAndHoleList) {
    OBJ** o = throughHole(0, 0);
    Handle pic = NewHandle(20);
    ASSERT_NE(pic, nullptr);
    for (int i = 0; i < 20; ++i) (*pic)[i] = char(i + 1);
    ASSERT_TRUE(addPic(o, reinterpret_cast<PicHandle>(pic)));
    const Rect hole{110, 110, 120, 120};
    Handle holes = NewHandle(sizeof hole);
    std::memcpy(*holes, &hole, sizeof hole);
    obj::setField(o, kObjPointMem, holes);
    (**o).flags |= kObjFlagNG;
    (**o).inspected = 1;
    (**o).ngCode = stampkinds::kBlowholeNGCode;
    const std::vector<std::uint8_t> stored = payloadOf(o);
    const SInt16 pictures = (**o).picNum;
    std::vector<std::uint8_t> storedInside;
    SInt16 picturesInside = 0;
    EXPECT_EQ(runOn(o,
                    [&](ThroughHole& p) {
                        control<QDoubleSpinBox>(p, stampkinds::kTHBlowholeMinimumSize)->setValue(0.55);
                        // A threshold changed runs the plain test at once.
                        selectRow(p, 0);
                        control<QSpinBox>(p, stampkinds::kTHThreshold)->setValue(90);
                        press(p, stampkinds::kTHTagAnalysisTest);
                        Handle more = NewHandle(12);
                        std::memset(*more, 0x5A, 12);
                        addPic(o, reinterpret_cast<PicHandle>(more));
                        storedInside = payloadOf(o);
                        picturesInside = (**o).picNum;
                        press(p, stampkinds::kTHTagCancel);
                    }),
              2);
    EXPECT_EQ(tests_, (std::vector<short>{stampkinds::kTHPlainTestCode, stampkinds::kTHAnalysisTestCode}));
    EXPECT_NE(storedInside, stored) << "the test stored the edited parameters";
    EXPECT_EQ(picturesInside, pictures + 1);
    EXPECT_EQ(payloadOf(o), stored);
    ASSERT_EQ((**o).picNum, pictures);
    PicHandle back = GetCurrentPicture(o, 0);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(GetHandleSize(reinterpret_cast<Handle>(back)), 20);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(reinterpret_cast<char*>(*back)[i], char(i + 1));
    EXPECT_NE((**o).flags & kObjFlagNG, 0u);
    EXPECT_EQ((**o).inspected, 1);
    EXPECT_EQ((**o).ngCode, stampkinds::kBlowholeNGCode);
    Handle list = obj::pointMem(o);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(GetHandleSize(list), long(sizeof hole));
    Rect kept{};
    std::memcpy(&kept, *list, sizeof kept);
    EXPECT_TRUE(EqualRect(&kept, &hole));
}

// OK on an object of stamp 5 (shown with its judged size) stores the edited parameters, clears its verdict
// and gives every object of stamp 5 (sides A and B, the stamp list) the same attachment; stamp 6 keeps its
// own.
TEST_F(ThroughHolePanelTest, OKHandsTheParametersToEveryObjectOfTheStamp) {
    OBJ** stamp = throughHole(kSideStamp, 5);
    OBJ** edited = throughHole(0, 5);
    OBJ** sideA = throughHole(0, 5);
    OBJ** sideB = throughHole(1, 5);
    OBJ** other = throughHole(1, 6);
    (**edited).inspected = 1;
    (**edited).flags |= kObjFlagNG;
    obj::set<SInt16>(edited, kObjSizeParam, 45);
    const std::vector<std::uint8_t> otherPayload = payloadOf(other);
    const short changes = upeddata;
    double shownResult = 0;
    EXPECT_EQ(runOn(edited,
                    [&](ThroughHole& p) {
                        shownResult = p.content()->at(stampkinds::kTHResultSize).number().value_or(0);
                        control<QDoubleSpinBox>(p, stampkinds::kTHBlowholeMinimumSize)->setValue(0.45);
                        press(p, stampkinds::kTHTagOK);
                    }),
              1);
    EXPECT_DOUBLE_EQ(shownResult, 0.45) << "the judged size shows in millimetres";
    const auto param = ThroughHole_paramFromObj(edited, kThroughHoleTypeUniversal);
    ASSERT_TRUE(param);
    EXPECT_DOUBLE_EQ(param->at(stampkinds::kTHBlowholeMinimumSize).number().value_or(0), 0.45);
    const auto colour = param->find(stampkinds::kTHResultColor);
    ASSERT_TRUE(colour != param->end() && colour->second.color())
        << "the NG verdict's colour is stored along";
    EXPECT_EQ(*colour->second.color(), (plist::Color{1, 0, 0, 1}));
    EXPECT_EQ((**edited).flags & kObjFlagNG, 0u);
    EXPECT_EQ((**edited).inspected, 0);
    const std::vector<std::uint8_t> payload = payloadOf(edited);
    for (OBJ** x : {sideA, sideB}) {
        EXPECT_EQ(payloadOf(x), payload);
        EXPECT_EQ((**x).changeBits, 0);
    }
    EXPECT_EQ(payloadOf(stamp), payload);
    EXPECT_EQ(payloadOf(other), otherPayload);
    EXPECT_EQ(upeddata, short(changes + 1));
}

// The previews on a main window whose port is a 32-bit world and whose live view shows the board
// world, refreshed from the test picture as the live step does without a camera.
class ThroughHolePreviewTest : public ThroughHolePanelTest {
protected:
    static constexpr Rect kBoard{0, 0, 300, 400};
    static constexpr Rect kTv{20, 20, 260, 340};
    // A dark greenish field: every pixel below the lower level with G above B.
    static constexpr UInt8 kField[4] = {255, 20, 40, 10};

    void SetUp() override {
        ThroughHolePanelTest::SetUp();
        ASSERT_EQ(NewGWorld(&mainPort_, 32, &kBoard, nullptr, nullptr, 0), noErr);
        ASSERT_EQ(NewGWorld(&board_, 32, &kBoard, nullptr, nullptr, 0), noErr);
        ASSERT_EQ(NewGWorld(&picture_, 32, &kBoard, nullptr, nullptr, 0), noErr);
        fill(picture_, kField);
        const UInt8 black[4] = {255, 0, 0, 0};
        fill(mainPort_, black);
        gMainWin = ui::newWindow(Rect{100, 100, 400, 500});
        qd::gMainWindowPort = qd::MainWindowPort{gMainWin, mainPort_};
        ::tvRect = kTv;
        tvRect2 = kTv;
        gWorld = gVDWorld = board_;
        testPic = picture_;
        doSGIdle(); // the live view shows the field
    }
    void TearDown() override {
        testPic = nullptr;
        gWorld = gVDWorld = nullptr;
        ui::disposeWindow(gMainWin);
        gMainWin = nullptr;
        DisposeGWorld(mainPort_);
        DisposeGWorld(board_);
        DisposeGWorld(picture_);
        ThroughHolePanelTest::TearDown();
    }
    static void fill(GWorldPtr w, const UInt8 argb[4]) {
        PixMapHandle pm = GetGWorldPixMap(w);
        auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
        for (int v = 0; v < kBoard.bottom; ++v)
            for (int h = 0; h < kBoard.right; ++h)
                std::memcpy(base + std::size_t(v) * std::size_t(GetPixRowBytes(pm)) + 4 * std::size_t(h),
                            argb, 4);
    }
    std::vector<UInt8> mainPixel(int h, int v) const {
        PixMapHandle pm = GetGWorldPixMap(mainPort_);
        const auto* p = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) +
                        std::size_t(v) * std::size_t(GetPixRowBytes(pm)) + 4 * std::size_t(h);
        return {p[1], p[2], p[3]};
    }

    GWorldPtr mainPort_ = nullptr;
    GWorldPtr board_ = nullptr;
    GWorldPtr picture_ = nullptr;
    ScopedValue<WindowRef> savedMain_{gMainWin, nullptr};
    ScopedValue<GWorldPtr> savedWorld_{gWorld, nullptr};
    ScopedValue<GWorldPtr> savedFrame_{gVDWorld, nullptr};
    ScopedValue<GWorldPtr> savedTestPic_{testPic, nullptr};
    ScopedValue<Rect> savedTvRect2_{tvRect2, tvRect2};
    hooks::Hooks<qd::MainWindowHooks>::Scoped savedWindowHooks_;
    q7n::test::ScopedValue<q7n::qd::MainWindowPort> savedWindowHooksPort_{q7n::qd::gMainWindowPort,
                                                                          q7n::qd::gMainWindowPort};
    q7n::test::ScopedValue<Rect> savedControls_{::tvRect, ::tvRect};
};

// The dark item's lower-level map paints the field's dark greenish pixels white over the object's
// place; the mouse leaving the settings box switches back to the object's lighting image, and the
// live view shows the field there again. Entering a box does nothing.
TEST_F(ThroughHolePreviewTest, LeavingASettingsBoxRemovesThePreview) {
    OBJ** o = throughHole(0, 0);
    const std::vector<UInt8> field{kField[1], kField[2], kField[3]}, white{255, 255, 255};
    ASSERT_EQ(mainPixel(130, 130), field) << "the live view shows the field";
    std::vector<UInt8> previewed, afterEnter, afterLeave, outside;
    runOn(o, [&](ThroughHole& p) {
        selectRow(p, 0);
        control<QSpinBox>(p, stampkinds::kTHDarkLevel)->setValue(60);
        previewed = mainPixel(130, 130);
        outside = mainPixel(90, 90);
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(p.detailSettingsBox(), &enter);
        afterEnter = mainPixel(130, 130);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(p.detailSettingsBox(), &leave);
        afterLeave = mainPixel(130, 130);
        press(p, stampkinds::kTHTagCancel);
    });
    EXPECT_EQ(previewed, white);
    EXPECT_EQ(outside, field) << "the preview covers the object's place only";
    EXPECT_EQ(afterEnter, white);
    EXPECT_EQ(afterLeave, field);
}

// A lead setting changed previews the lead map over the object's place: the bright lead in the
// joint's middle white, the bluish solder round it black, and no excluded zone in the corners.
TEST_F(ThroughHolePreviewTest, ALeadSettingChangedPreviewsTheLeadMap) {
    const UInt8 bluish[4] = {255, 40, 60, 120};
    fill(picture_, bluish);
    PixMapHandle pm = GetGWorldPixMap(picture_);
    auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    const UInt8 lead[4] = {255, 200, 200, 200};
    for (int v = 120; v < 141; ++v)
        for (int h = 120; h < 141; ++h)
            if ((h - 130) * (h - 130) + (v - 130) * (v - 130) <= 64)
                std::memcpy(base + std::size_t(v) * std::size_t(GetPixRowBytes(pm)) + 4 * std::size_t(h),
                            lead, 4);
    doSGIdle();
    OBJ** o = throughHole(0, 0);
    const std::vector<UInt8> black{0, 0, 0}, white{255, 255, 255};
    std::vector<UInt8> centre, solder, corner;
    runOn(o, [&](ThroughHole& p) {
        control<QSpinBox>(p, stampkinds::kTHLeadSensitivity)->setValue(150);
        centre = mainPixel(130, 130);
        solder = mainPixel(145, 130);
        corner = mainPixel(101, 101);
        press(p, stampkinds::kTHTagCancel);
    });
    EXPECT_EQ(centre, white);
    EXPECT_EQ(solder, black);
    EXPECT_EQ(corner, black);
}

} // namespace
} // namespace q7n::test

// The area-measure editor driven through its controls offscreen on area objects made by the
// editor's own conversion: typed limits wait for the set button, sliders and colour-up values go
// into the defaults while no area object is current, the colour choices, the steppers' clamps, the
// record under edit handed to the check, and a stored record of an unknown format.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <cstring>
#include <vector>

#include "checks/measure/area_record.h"
#include "checks/measure/area_rendering.h"
#include "editor/params/area_editor_model.h"
#include "editor/params/panels/area_vuzo.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "model/settings/tests/cleared_preferences.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::params;

// Drives the area-measure panel through its own widgets and then reads back the object's
// SolPasteParam, the preference record or the panel's getters. The fixture draws into a small
// offscreen world of its own, and each test makes an object with areaObject, opens the panel with
// openOn and types or clicks by tag. With an object current, a change ends up in that object's
// record. With none current, it ends up in the stored defaults. The panel is a shared instance, so
// it has to be closed after each test, while its worlds still exist.
class AreaVuzoPanel : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ensureApplication();
        InitSolPasteParam();
        const Rect bounds{0, 0, 480, 640};
        ASSERT_EQ(NewGWorld(&frame, 32, &bounds, nullptr, nullptr, 0), noErr);
        // Both globals point at the one world, so it is freed once, through frame. The former
        // values were saved when the fixture was constructed.
        gWorld = gVDWorld = frame;
        panel = AreaVuzo::shared();
        ASSERT_NE(panel, nullptr);
        gSide = kSideA;
    }
    void TearDown() override {
        // The panel is closed while gWorld and gVDWorld still point at frame. The globals go back
        // before frame is disposed, so neither is left pointing at a freed world.
        Close_AreaVuzo();
        DisposeAreaMeasureWorlds();
        gWorld = savedWorld;
        gVDWorld = savedVDWorld;
        // frame stays null when NewGWorld fails, and TearDown still runs after a failed SetUp.
        if (frame) DisposeGWorld(frame);
        StoreTest::TearDown();
    }

    // An area object as the operator makes one: a rectangle drawn, selected, converted.
    static OBJ** areaObject(Rect r) {
        OBJ** o = newObj();
        (**o).kind = kKindRECT;
        (**o).rect = r;
        (**o).flags |= kObjFlagSelected;
        // The conversion takes no object argument. It works on what is marked selected, hence the
        // flag just above.
        EXPECT_TRUE(ToRgnMeasureTypeObj(0x4210, -1));
        SolPasteParam* p = measure::solPasteParam(o);
        EXPECT_NE(p, nullptr);
        // Non-zero learned values, so that a test can see the set button put them back to 0.
        p->set.dots = 700;
        p->set.large = 90;
        p->set.small = -60;
        return o;
    }
    // The panel open and following the object, as after its first idle step.
    void openOn(OBJ** o) {
        // The selection is set first and one Idle step follows, because the panel does not show
        // the object straight after opening. Passing null opens the panel with no area object
        // current.
        gSelObj = o;
        ASSERT_TRUE(Open_AreaVuzo(o));
        panel->Idle();
        ASSERT_EQ(panel->myObj(), o);
    }
    void type(int tag, const QString& text) {
        auto* field = byTag<QLineEdit>(panel->_window(), tag);
        ASSERT_NE(field, nullptr);
        field->setText(text);
        // QLineEdit::setText does not emit textEdited, which stands for typing by the user, so the
        // signal is sent by hand.
        emit field->textEdited(text);
    }
    QPushButton* button(int tag) { return byTag<QPushButton>(panel->_window(), tag); }

    ClearedPreferenceRecord prefs;
    AreaVuzo* panel = nullptr;
    GWorldPtr frame = nullptr;
    // Read while the fixture is constructed, before SetUp replaces the global.
    GWorldPtr savedWorld = gWorld;
    GWorldPtr savedVDWorld = gVDWorld;
    ScopedValue<OBJ**> selected{gSelObj, nullptr};
};

// Compares the whole record after each typed field, so a write to any byte before the set button
// is clicked fails the test. The click then stores all five limits together.
TEST_F(AreaVuzoPanel, ATypedLimitWaitsForTheSetButton) {
    InitSolPasteParam();
    OBJ** o = areaObject({20, 20, 60, 80});
    openOn(o);
    const SolPasteParam before = *measure::solPasteParam(o);
    EXPECT_EQ(button(kAreaAutoButton)->text(), QStringLiteral("Re-fit area objects"));

    // The first four texts are stored in hundredths: 3.00 becomes 300 and 0.40 becomes 40. The
    // inside limit also changes sign, 1.50 to -150, while the shape limit 65 is stored as typed.
    struct Typed {
        int tag;
        const char* text;
    } const typed[] = {{17, "3.00"}, {18, "1.50"}, {19, "0.40"}, {20, "0.30"}, {21, "65"}};
    for (const Typed& t : typed) {
        type(t.tag, QString::fromLatin1(t.text));
        EXPECT_EQ(std::memcmp(measure::solPasteParam(o), &before, sizeof before), 0) << t.tag;
        EXPECT_TRUE(button(kAreaSetButton)->isEnabled());
    }
    button(kAreaSetButton)->click();
    const SolPasteParam& p = *measure::solPasteParam(o);
    EXPECT_EQ(p.outside, 300);
    EXPECT_EQ(p.inside, -150);
    EXPECT_EQ(p.set.posDiffX, 40);
    EXPECT_EQ(p.set.posDiffY, 30);
    EXPECT_EQ(p.set.shapeDiff, 65);
    // areaObject left 700 dots and a large value of 90 here, so the zeros come from the set
    // button.
    EXPECT_EQ(p.set.dots, 0) << "the check learns again";
    EXPECT_EQ(p.set.large, 0);
    EXPECT_NE((**o).changeBits & 0x200, 0) << "marked for the stamp";
    EXPECT_FALSE(button(kAreaSetButton)->isEnabled());
}

// An area object exists but is not current. Its record must stay byte for byte the same while the
// sliders, the colour-up drag and the limits change the preferences.
TEST_F(AreaVuzoPanel, WithoutAnAreaObjectTheControlsWriteOnlyTheDefaults) {
    OBJ** area = areaObject({20, 20, 60, 80});
    const SolPasteParam before = *measure::solPasteParam(area);
    openOn(nullptr);
    EXPECT_EQ(button(kAreaAutoButton)->text(), QStringLiteral("Make area objects"));
    // A copy of the whole preference record, so that a stray write anywhere in it shows up.
    std::vector<UInt8> record(reinterpret_cast<UInt8*>(*gPreH),
                              reinterpret_cast<UInt8*>(*gPreH) + kPrefersSize);

    byTag<QSlider>(panel->_window(), kAreaSenseSlider)->setValue(-3);
    byTag<QSlider>(panel->_window(), kAreaLevelShiftSlider)->setValue(9);
    EXPECT_EQ(prefs::read<SInt32>(kPrefAreaSense), -3);
    EXPECT_EQ(prefs::read<SInt32>(kPrefAreaLevelShift), 9);
    std::vector<UInt8> after(reinterpret_cast<UInt8*>(*gPreH),
                             reinterpret_cast<UInt8*>(*gPreH) + kPrefersSize);
    // Nothing but the two longs changed.
    std::memcpy(record.data() + kPrefAreaSense, after.data() + kPrefAreaSense, 8);
    // The eight bytes from kPrefAreaSense were just copied from the new record into the old one.
    // This works because the two longs lie next to each other, and any other difference still
    // fails.
    EXPECT_EQ(after, record);

    // A colour-up drag changes the default long alone.
    QPushButton* red = button(kAreaRedUp);
    ASSERT_NE(red, nullptr);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 30), QPointF(5, 30), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(red, &press);
    // The pointer goes up 9 pixels, from y 30 to y 21, and the button then reads 3. As in a real
    // move event, no button is named as the cause while the left one is held.
    QMouseEvent drag(QEvent::MouseMove, QPointF(5, 21), QPointF(5, 21), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(red, &drag);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 21), QPointF(5, 21), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(red, &release);
    EXPECT_EQ(red->text(), QStringLiteral("3"));
    EXPECT_EQ(prefs::read<SInt32>(kPrefConfigWord2074), 0x00030200);
    EXPECT_EQ(std::memcmp(measure::solPasteParam(area), &before, sizeof before), 0);

    // Typed limits: the set button is on only while they differ from the defaults.
    type(17, QStringLiteral("2.50"));
    EXPECT_TRUE(button(kAreaSetButton)->isEnabled());
    // 2.00 is the default outside limit, stored as 200, so the text matches again and the button
    // goes off.
    type(17, QStringLiteral("2.00"));
    EXPECT_FALSE(button(kAreaSetButton)->isEnabled());
    type(21, QStringLiteral("80"));
    button(kAreaSetButton)->click();
    EXPECT_EQ(prefs::read<SInt32>(kPrefAreaShapeDiff), 80);
}

TEST_F(AreaVuzoPanel, StepperStopsAtTheirLimits) {
    OBJ** o = areaObject({20, 20, 60, 80});
    openOn(o);
    auto* level = byTag<QSpinBox>(panel->_window(), kAreaLevelShiftStepper);
    auto* sense = byTag<QSpinBox>(panel->_window(), kAreaSenseStepper);
    // QSpinBox signals only a changed value, so a repeated setValue(1) counts as another step only
    // if the panel puts the box back in between. Twenty steps are more than enough to run into the
    // limits 12 and -4.
    for (int i = 0; i < 20; ++i) level->setValue(1), sense->setValue(-1);
    EXPECT_EQ(panel->levelShift(), 12);
    EXPECT_EQ(panel->sense(), -4);
    EXPECT_EQ(measure::solPasteParam(o)->levelShift, 12);
    EXPECT_EQ(measure::solPasteParam(o)->sense, -4);
    EXPECT_EQ(byTag<QSlider>(panel->_window(), kAreaLevelShiftSlider)->value(), 12);
}

// The colours are 5-5-5 words. Item 6 of the pop-up stores blue as 31, 0x001F, while the same pure
// blue through changeColor becomes 30, 0x001E. Yellow becomes red 31 and green 30: 0x7C00 + 0x03C0
// = 0x7FC0.
TEST_F(AreaVuzoPanel, ColourChoicesAgainstThePopUpsPureBlue) {
    OBJ** o = areaObject({20, 20, 60, 80});
    openOn(o);
    panel->chooseTargetColor(6);
    EXPECT_EQ(measure::solPasteParam(o)->baseColor16, 0x001F);
    panel->changeColor(QColor(0, 0, 255));
    EXPECT_EQ(measure::solPasteParam(o)->baseColor16, 0x001E);
    panel->changeColor(QColor(255, 255, 0));
    EXPECT_EQ(measure::solPasteParam(o)->baseColor16, 0x7FC0);
    EXPECT_EQ(panel->color(), 0x7FC0);
    panel->chooseTargetColor(7);
    EXPECT_NE(panel->colorPane(), nullptr);
    panel->chooseTargetColor(7); // again: closed
    EXPECT_EQ(panel->colorPane(), nullptr);
}

// The typed 77 has not been set yet. The check must still receive it in its own copy, while the
// panel's working record keeps every byte.
TEST_F(AreaVuzoPanel, TheCheckGetsTheTypedValuesAndTheWorkingRecordStays) {
    OBJ** o = areaObject({20, 20, 60, 80});
    openOn(o);
    type(21, QStringLiteral("77"));
    const SolPasteParam working = panel->param();
    SolPasteParam out{};
    GetTempSolderParmVuzo(&out);
    EXPECT_EQ(out.set.shapeDiff, 77);
    EXPECT_EQ(std::memcmp(&panel->param(), &working, sizeof working), 0);
}

TEST_F(AreaVuzoPanel, AStoredRecordOfAnUnknownFormatIsRefused) {
    OBJ** o = areaObject({20, 20, 60, 80});
    SolPasteParam* stored = measure::solPasteParam(o);
    stored->version = 0x0207; // a format this system never wrote
    // Differs from the default 200, so the panel would show 9.99 instead of 2.00 if it took the
    // refused record.
    stored->outside = 999;
    const SolPasteParam before = *stored;
    openOn(o);
    // The number logged is the low byte of the version word 0x0207.
    EXPECT_TRUE(logged("unknown format 7"));
    EXPECT_EQ(panel->param().outside, 200) << "the defaults are shown";
    EXPECT_EQ(byTag<QLineEdit>(panel->_window(), 17)->text().toDouble(), 2.0);
    EXPECT_EQ(std::memcmp(measure::solPasteParam(o), &before, sizeof before), 0);
}

TEST_F(AreaVuzoPanel, OpeningShowsTheNoObjectTitleUntilTheIdleStep) {
    OBJ** o = areaObject({20, 20, 60, 80});
    gSelObj = o;
    ASSERT_TRUE(Open_AreaVuzo(o));
    EXPECT_TRUE(is_AreaVuzo());
    EXPECT_EQ(button(kAreaAutoButton)->text(), QStringLiteral("Make area objects"));
    panel->Idle();
    EXPECT_EQ(button(kAreaAutoButton)->text(), QStringLiteral("Re-fit area objects"));
    // Close_AreaVuzo returns true only when it had an open panel to close, so the second call
    // below gives false.
    EXPECT_TRUE(Close_AreaVuzo());
    EXPECT_FALSE(is_AreaVuzo());
    EXPECT_FALSE(Close_AreaVuzo());
}

TEST_F(AreaVuzoPanel, TheSheetStoresTheRenderingSettings) {
    openOn(nullptr);
    QObject owner;
    // Registered before the sheet is opened, because openSheetWindow returns only after the sheet
    // has ended. The callback is tried again until it returns true.
    whenReady(&owner, [&] {
        if (!panel->sheetOpen()) return false;
        auto* minArea = byTag<QLineEdit>(panel->_sheetWin(), 26);
        EXPECT_EQ(minArea->text(), QStringLiteral("25"));
        minArea->setText(QStringLiteral("40"));
        byTag<QCheckBox>(panel->_sheetWin(), kAreaSheetNoJoining)->setChecked(true);
        byTag<QPushButton>(panel->_sheetWin(), kAreaSheetOK)->click();
        return true;
    });
    panel->openSheetWindow();
    EXPECT_EQ(prefs::read<SInt32>(kPrefBlockMinArea), 40);
    EXPECT_EQ(config::get<UInt8>(kConfigSecondBlockFinder), 1);
    // Put back by hand so that the ticked box does not carry over into other tests.
    config::set<UInt8>(kConfigSecondBlockFinder, 0);
}

} // namespace
} // namespace q7n::test

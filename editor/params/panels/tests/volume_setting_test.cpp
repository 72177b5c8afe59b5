// The volume settings panel, offscreen, opened by the filter editor's volume button on an object
// of the store over a grey live frame: the bytes each way out changes, the band a new and a taught
// object open on, the emphasis range the Control-key item stores, and the live emphasis the panel's
// timer draws while it is open.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <array>
#include <functional>

#include "editor/params/panels/edit_filter.h"
#include "editor/params/panels/volume_setting.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/input_state.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/custom_sliders.h"
#include "ui/panels/input_panels.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::params {
namespace {

constexpr int kVolumeButton = 10; // the filter editor's volume button
// The key code that the panel's emphasis range item looks for, as kVolumeControlKey in
// volume_setting.cpp; the two must agree, or the item opens no number box.
constexpr int kControlKeyCode = 0x3B;
// A Rect runs top, left, bottom, right, so the frame is 240 high and 320 wide, and the object's
// {60, 80, 120, 160} covers an area 80 wide and 60 high inside it.
constexpr Rect kFrame{0, 0, 240, 320};

using Bytes = std::array<int, 6>; // bytes 102, 103, 206, 207, 208 (signed), 209 (signed)

// Opens the panel through EditFilter::myAction on one new object. Measuring reads gVDWorld and the
// timer draws into gWorld; here both are the same grey frame_.
class VolumePanel : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        test::ensureApplication();
        gPreH = NewHandleClear(long(kPrefersSize));
        // Needs gPreH in place. 100 lies within 30 to 300 and differs from the first value the
        // range test stores.
        prefs::write<SInt32>(kPrefColourEmphasisLevel, 100);
        ASSERT_EQ(NewGWorld(&frame_, 32, &kFrame, nullptr, nullptr, 0), noErr);
        fill(128);
        gVDWorld = gWorld = frame_;
        obj = newObj();
        (**obj).rect = Rect{60, 80, 120, 160};
        (**obj).flags |= kObjFlagZoomed; // already in the frame's coordinates
        editor.myoh = obj;
        editor.mButton9 = &button9;
        editor.mButton10 = &button10;
    }
    void TearDown() override {
        // A test that stopped between press and release would otherwise leave Control down. The
        // panel goes next, while the world and the settings its timer uses still exist.
        input::inputState().reset();
        VolumeSetting::release();
        // The globals are cleared before frame_ is disposed, so that nothing reaches a freed world
        // through them.
        gVDWorld = gWorld = nullptr;
        DisposeGWorld(frame_);
        DisposeHandle(gPreH);
        StoreTest::TearDown();
    }
    void fill(int level) {
        PixMapHandle pm = GetGWorldPixMap(frame_);
        for (int v = kFrame.top; v < kFrame.bottom; ++v)
            for (int h = kFrame.left; h < kFrame.right; ++h) {
                UInt8* p = pixelAddress(pm, h, v);
                // A 32-bit pixel lies in memory as alpha, red, green, blue; three equal colour
                // bytes make a grey.
                p[0] = 255;
                p[1] = p[2] = p[3] = UInt8(level);
            }
    }
    // The two limits are read signed, so that a lower limit of -5 compares as -5 and not as 251.
    Bytes bytes() const {
        return {obj::get<UInt8>(obj, kObjEmphasisBits), obj::get<UInt8>(obj, kObjEmphasisLevel),
                obj::get<UInt8>(obj, kObjVolumeBits),   obj::get<UInt8>(obj, kObjVolumeStandard),
                obj::get<SInt8>(obj, kObjVolumeUpper),  obj::get<SInt8>(obj, kObjVolumeLower)};
    }
    // Presses the volume button and, once the panel is up, runs the steps in it.
    void openWith(const std::function<void(VolumeSetting&, QWidget*)>& inside) {
        bool ran = false;
        // Armed before the button is pressed, because myAction returns only when the modal run is
        // over. Until the panel is visible the step answers false and does not run inside.
        test::whenReady(nullptr, [&] {
            VolumeSetting* panel = VolumeSetting::shared();
            if (!panel || !panel->window() || !panel->window()->isVisible()) return false;
            EXPECT_EQ(full_block_timer_idle, blockedBefore + 1) << "the main window's idle step waits";
            inside(*panel, panel->window());
            ran = true;
            return true;
        });
        editor.myAction(kVolumeButton);
        EXPECT_TRUE(ran);
        // The run takes back the one it added to the count, drops its object and stops the timer,
        // but the shared panel stays for the next opening.
        EXPECT_EQ(full_block_timer_idle, blockedBefore);
        ASSERT_NE(VolumeSetting::shared(), nullptr);
        EXPECT_EQ(VolumeSetting::shared()->targetobj(), nullptr);
        EXPECT_FALSE(VolumeSetting::shared()->timerRunning());
    }
    static void click(QWidget* w, int tag) {
        auto* b = test::byTag<QAbstractButton>(w, tag);
        // A failed ASSERT leaves just this function; the caller's steps go on.
        ASSERT_NE(b, nullptr) << tag;
        b->click();
    }

    // The widgets below need the application first.
    const bool application_ = (test::ensureApplication(), true);
    test::ScopedValue<Handle> prefs_{gPreH, gPreH};
    test::ScopedValue<GWorldPtr> world_{gWorld, nullptr};
    test::ScopedValue<GWorldPtr> frameWorld_{gVDWorld, nullptr};
    test::ScopedValue<SInt32> blocked_{full_block_timer_idle, 0};
    SInt32 blockedBefore = 0;
    GWorldPtr frame_ = nullptr;
    OBJ** obj = nullptr;
    QPushButton button9, button10;
    EditFilter editor;
};

// One row per way out: what is done in the panel, and the bytes it leaves.
TEST_F(VolumePanel, EachWayOutChangesOnlyItsBytes) {
    struct Case {
        const char* name;
        Bytes before;
        std::function<void(VolumeSetting&, QWidget*)> steps;
        Bytes after;
    } cases[] = {
        {"OK on a new object: measured standard, 10 and -5",
         {0, 0, 0x04, 0, 0, 0},
         [](VolumeSetting& p, QWidget* w) {
             // 128 of 255 is 50.2 percent. Bit 0x04 of byte 206 is no check time and has to
             // survive, so choosing the end, 0x02, gives 0x06. 10 and -5 are the band a new object
             // opens on.
             EXPECT_EQ(p.stdLevel(), 50) << "grey 128 is 50 %";
             click(w, kVolTagCheckAtEnd);
             click(w, kVolTagOK);
         },
         {0, 0, 0x06, 50, 10, -5}},
        {"OK after moving the knobs writes them truncated",
         {0, 0, 0, 0, 0, 0},
         [](VolumeSetting& p, QWidget* w) {
             // Truncation goes towards zero on both sides: 23.8 becomes 23 and -17.6 becomes -17,
             // where rounding down would give -18.
             p.slider()->setKnobValue2(23.8);
             p.slider()->setKnobValue1(-17.6);
             click(w, kVolTagCheckEarly);
             click(w, kVolTagOK);
         },
         {0, 0, 0x01, 50, 23, -17}},
        {"a taught object keeps its standard though the level is measured again",
         {0, 0, 0x01, 70, 12, -20},
         [](VolumeSetting& p, QWidget* w) {
             // Opening measures the grey frame as 50 and writes that to the object, then puts the
             // stored 70 back.
             EXPECT_EQ(p.stdLevel(), 70);
             EXPECT_EQ(p.slider()->mid(), 70);
             click(w, kVolTagOK);
         },
         {0, 0, 0x01, 70, 12, -20}},
        {"the close box keeps what was written at once: emphasis, check time, measured standard",
         {0, 0, 0x01, 70, 12, -20},
         [](VolumeSetting&, QWidget* w) {
             // Bits 1 and 3 give 0x02 + 0x08 = 0x0A. Measure replaces 70 by 50, while 12 and -20
             // stay because the limits are written by OK alone.
             click(w, kVolTagEmphasisBit0 + 1);
             click(w, kVolTagEmphasisBit0 + 3);
             click(w, kVolTagLevel0 + 2);
             click(w, kVolTagCheckOff);
             click(w, kVolTagMeasure);
             w->close();
         },
         {0x0A, 2, 0x00, 50, 12, -20}},
        {"none clears the emphasis bits",
         {0x05, 1, 0, 0, 0, 0},
         [](VolumeSetting&, QWidget* w) {
             EXPECT_TRUE(test::byTag<QAbstractButton>(w, kVolTagEmphasisBit0)->isChecked());
             EXPECT_FALSE(test::byTag<QAbstractButton>(w, kVolTagNoEmphasis)->isChecked());
             // Level 1 survives, since None clears just the bits. The 50 comes from the opening
             // itself: an object without volume settings gets the measured standard even when the
             // panel is closed without OK.
             click(w, kVolTagNoEmphasis);
             EXPECT_TRUE(test::byTag<QAbstractButton>(w, kVolTagNoEmphasis)->isChecked());
             w->close();
         },
         {0, 1, 0, 50, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The six bytes are set again because the rows share one object, which the previous row
        // has changed.
        obj::set<UInt8>(obj, kObjEmphasisBits, UInt8(c.before[0]));
        obj::set<UInt8>(obj, kObjEmphasisLevel, UInt8(c.before[1]));
        obj::set<UInt8>(obj, kObjVolumeBits, UInt8(c.before[2]));
        obj::set<UInt8>(obj, kObjVolumeStandard, UInt8(c.before[3]));
        obj::set<SInt8>(obj, kObjVolumeUpper, SInt8(c.before[4]));
        obj::set<SInt8>(obj, kObjVolumeLower, SInt8(c.before[5]));
        openWith(c.steps);
        EXPECT_EQ(bytes(), c.after);
    }
}

TEST_F(VolumePanel, ControlItemKeepsTheEmphasisRangeWithin30And300) {
    // Each stored value differs from the one before it (100, then 30, 150, 300, 30), so a write
    // that did not happen would show. 12 and 301 lie outside the range, 30 on its edge.
    const std::pair<const char*, SInt32> cases[] = {{"12", 30}, {"150", 150}, {"301", 300}, {"30", 30}};
    for (auto [typed, stored] : cases) {
        // The init capture copies typed, because a lambda cannot capture a structured binding
        // directly before C++20.
        openWith([typed = typed](VolumeSetting&, QWidget* w) {
            click(w, kVolTagEmphasisRange); // without the Control key: nothing opens
            EXPECT_EQ(ui::InPutNumberVuzo::current(), nullptr);
            input::inputState().keyPressed(kControlKeyCode);
            // Armed before the click, which does not return until the number box has been
            // answered.
            test::whenReady(nullptr, [typed] {
                ui::InPutNumberVuzo* box = ui::InPutNumberVuzo::current();
                if (!box) return false;
                box->textField()->setText(QString::fromLatin1(typed));
                QTest::keyClick(box->textField(), Qt::Key_Return);
                return true;
            });
            click(w, kVolTagEmphasisRange);
            // Released so that the first click of the next round finds the key up again.
            input::inputState().keyReleased(kControlKeyCode);
            click(w, kVolTagOK);
        });
        EXPECT_EQ(prefs::read<SInt32>(kPrefColourEmphasisLevel), stored) << typed;
    }
}

// The timer emphasises the board world while the object has emphasis bits, and stops a tick or
// two after they are cleared.
TEST_F(VolumePanel, TheLiveViewIsEmphasisedWhileTheObjectHasEmphasisBits) {
    openWith([this](VolumeSetting& p, QWidget* w) {
        click(w, kVolTagEmphasisBit0); // red
        // qWaitFor runs the event loop, which lets the 100 ms timer tick inside this step. The
        // counter starts at 0 on opening, has to reach 2 with a bit set and to return to 0 once
        // the bits are gone.
        EXPECT_TRUE(QTest::qWaitFor([&] { return p.emphasisDemoCounter() == 2; }, 5000));
        click(w, kVolTagNoEmphasis);
        EXPECT_TRUE(QTest::qWaitFor([&] { return p.emphasisDemoCounter() == 0; }, 5000));
        EXPECT_EQ(obj::get<UInt8>(obj, kObjEmphasisBits), 0);
        click(w, kVolTagOK);
    });
}

} // namespace
} // namespace q7n::params

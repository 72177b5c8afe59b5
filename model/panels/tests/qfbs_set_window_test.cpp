// The NG-count settings window driven through its controls while its modal loop runs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>

#include "camera/tests/painted_camera.h"
#include "model/panels/qfbs_set_window.h"
#include "model/stamps/qfbs_rules.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

// Each test hands whenReady a step that returns false until the window is visible, then works the
// controls and ends the window. The step has to be registered before open_QFBS_Set_Win, because
// that call returns only once the window has been ended. Its answer, 1 or 2, names the button that
// ended it, and the effects are then read from the preferences and the placed stamp.
class QfbsSetWindowTest : public StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        ensureApplication();
    }
    static void click(QWidget* w, int tag) {
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (ui::tagOf(b) == tag) b->click();
    }
};

TEST_F(QfbsSetWindowTest, AcceptedSettingsReachThePreferencesAndTheStamp) {
    stamp(1, "R1");
    OBJ** a = placed(kSideA, 1);
    // The stored value for never is shown as 0 in the count field, which shownNgs checks below.
    prefs::write<SInt32>(kPrefQFBSNGs, kQFBSNever);
    panels::QFBS_Set w;
    QString shownName;
    int shownNgs = -1;
    whenReady(&w, [&] {
        if (!w.isVisible()) return false;
        shownName = w.stampName()->text();
        shownNgs = w.ngs()->value();
        w.onOff()->setChecked(true);
        w.ngs()->setValue(3);
        w.continuousNGEN()->setChecked(true);
        // 300 is more than the object's ngLimit is expected to hold: after OK it reads 255.
        w.continuousNGNum()->setValue(300);
        click(&w, 1);
        return true;
    });
    EXPECT_EQ(w.open_QFBS_Set_Win(a), 1);
    EXPECT_EQ(shownName, "stamp: R1");
    EXPECT_EQ(shownNgs, 0);
    EXPECT_EQ(prefs::read<SInt32>(kPrefQFBSOnOff), 1);
    EXPECT_EQ(prefs::read<SInt32>(kPrefQFBSNGs), 3);
    // The step sets no total, so this limit has to end as never.
    EXPECT_EQ(prefs::read<SInt32>(kPrefQFBSNGsTTL), kQFBSNever);
    EXPECT_EQ(int((**a).ngLimit), 255);
}

TEST_F(QfbsSetWindowTest, ClosingCancelsAndKeepsTheSettings) {
    panels::QFBS_Set w;
    whenReady(&w, [&] {
        if (!w.isVisible()) return false;
        w.onOff()->setChecked(true);
        // Closing the window without a button gives the same answer as button 2.
        w.close();
        return true;
    });
    EXPECT_EQ(w.open_QFBS_Set_Win(nullptr), 2);
    EXPECT_EQ(prefs::read<SInt32>(kPrefQFBSOnOff), 0);
}

// Switching continuous NG while the window is shown redraws the live view once with the rule as
// switched; the stored setting is back afterwards, and a cancel keeps it.
TEST_F(QfbsSetWindowTest, SwitchingContinuousNGPreviewsItOnceAndRestoresTheSetting) {
    PaintedCameraMachine machine;
    std::vector<SInt32> seen; // the rule as each frame of the live view saw it
    // One entry is recorded per grabbed frame, so the length of seen also counts the redraws.
    machine.camera->beforeGrab = [&] { seen.push_back(prefs::read<SInt32>(kPrefContinuousNGShown)); };
    prefs::write<SInt32>(kPrefContinuousNGShown, 0);
    panels::QFBS_Set w;
    std::vector<SInt32> storedBetween;
    whenReady(&w, [&] {
        if (!w.isVisible()) return false;
        w.continuousNGEN()->setChecked(true);
        // Read straight after the switch: the previewed rule must already be gone from the
        // preference here, not only once the window closes.
        storedBetween.push_back(prefs::read<SInt32>(kPrefContinuousNGShown));
        w.continuousNGEN()->setChecked(false);
        storedBetween.push_back(prefs::read<SInt32>(kPrefContinuousNGShown));
        w.continuousNGEN()->setChecked(true);
        click(&w, 2);
        return true;
    });
    EXPECT_EQ(w.open_QFBS_Set_Win(nullptr), 2);
    // On, off, on gives 1, 0, 1. A second redraw for one switch would add an entry.
    EXPECT_EQ(seen, (std::vector<SInt32>{1, 0, 1}));
    EXPECT_EQ(storedBetween, (std::vector<SInt32>{0, 0}));
    EXPECT_EQ(prefs::read<SInt32>(kPrefContinuousNGShown), 0);
}

} // namespace
} // namespace q7n::test

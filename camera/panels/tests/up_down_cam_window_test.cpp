// The block information window offscreen, driven through its controls by tag while its modal run
// is open, over a side whose objects carry block numbers and heights.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "camera/panels/up_down_cam_window.h"
#include "camera/panels/z_windows.h"
#include "camera/up_down_button.h"
#include "camera/up_down_cam.h"
#include "editor/boardview/view_hooks.h"
#include "model/objects/obj_lists.h"
#include "platform/system/alert_hook.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

// The separator is \r. The first test below expects the label to show \n in its place. The text is
// the open call's one argument, and Apply then marks block 7 and not block 8.
constexpr const char* kUpDownCamWinText = "Information Block No.7\rMarkers 1\rObjects 2";
// The closing line about a special block makes box 4 open checked. With the plain text above it
// opens unchecked.
constexpr const char* kUpDownCamWinSpecialText =
    "Information Block No.7\rMarkers 1\rObjects 2\ris a special block.";

// Each test queues a script, opens the window and compares afterwards, because the open call does
// not return until the script has ended the modal run. Alerts never wait for a click: a recorder
// stores their message and answers at once.
class UpDownCamWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        clearObj();
        gSide = kSideA;
        camera::resetUpDownCamForTest();
        // A nonzero camera setting is a precondition for most cases here: with 0, both the special
        // box and Apply open disabled, as the first test shows.
        setHasUpDownCam(3);
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            return panel.buttons.empty() ? 1 : panel.buttons.front().code;
        };
    }
    void TearDown() override {
        clearObj();
        camera::resetUpDownCamForTest();
    }

    static camera::UpDownCam& window() { return *camera::UpDownCam::getSharedController(); }
    static QWidget* control(int tag) {
        // A widget without the property reads as tag 0, so this lookup suits nonzero tags. The
        // first match wins, and null means no child carries the tag.
        for (auto* w : window().findChildren<QWidget*>())
            if (w->property("tag").toInt() == tag) return w;
        return nullptr;
    }
    static QCheckBox* box(int tag) { return qobject_cast<QCheckBox*>(control(tag)); }
    static void click(int tag) {
        auto* b = qobject_cast<QAbstractButton*>(control(tag));
        // A failed assertion leaves this helper alone, not the calling script, so the tag is added
        // to the message to show which control was absent.
        ASSERT_NE(b, nullptr) << tag;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Opens the window over the text and runs script inside its modal run; the script must end it.
    static short openAndRun(const char* text, std::function<void()> script) {
        // The script has to be queued before the window opens, since the open call blocks.
        // Returning false means "not up yet, ask again", and true means the script has run.
        whenReady(&window(), [script = std::move(script)] {
            if (!window().isVisible()) return false;
            script();
            return true;
        });
        return camera::Open_UpDownCam_Win(text);
    }
    static OBJ** blockObj(SInt16 block, long height) {
        OBJ** o = newObj();
        (**o).blockNo = block;
        (**o).zMovePoint = SInt32(height);
        return o;
    }
    static bool special(OBJ** o) { return ((**o).blockFlags & kObjBlockSpecial) != 0; }

    // Declared before alertScope, so it is destroyed after it. The alert hook set in SetUp
    // captures this and writes here.
    std::vector<std::string> alerts;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    hooks::Hooks<boardview::BoardViewHooks>::Scoped viewScope;
    hooks::Hooks<camera::UpDownButtonHooks>::Scoped buttonScope;
};

TEST_F(UpDownCamWindowTest, ShowsTheBlockAndItsSpecialMark) {
    bool checked = false, enabled = false, okEnabled = false, manual = true;
    QString shown;
    // Capturing locals by reference works because the call returns after the script has finished.
    // The states are copied out inside it, while the window is still up.
    const short reply = openAndRun(kUpDownCamWinSpecialText, [&] {
        checked = box(4)->isChecked();
        enabled = box(4)->isEnabled();
        okEnabled = control(3)->isEnabled();
        manual = box(5)->isChecked();
        shown = qobject_cast<QLabel*>(control(6))->text();
        // Tag 1 ends the run with reply 1. Without a closing click the open call would not come
        // back.
        click(1);
    });
    EXPECT_EQ(reply, 1);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(okEnabled);
    EXPECT_FALSE(manual);
    EXPECT_EQ(shown, QStringLiteral("Information Block No.7\nMarkers 1\nObjects 2\nis a special block."));
    EXPECT_FALSE(window().isVisible());

    // A z-focus stamp in the program fixes the box; without an up-down camera Apply is off too.
    OBJ** stamp = newObj();
    (**stamp).kind = kKindZFocus;
    // The stamp stays in the object list for the remaining two openings, so the last one combines
    // a stamp with no camera.
    openAndRun(kUpDownCamWinText, [&] {
        checked = box(4)->isChecked();
        enabled = box(4)->isEnabled();
        click(1);
    });
    EXPECT_FALSE(checked);
    EXPECT_FALSE(enabled);
    // With the camera setting at 0 the Apply button, tag 3, is disabled as well as the box.
    setHasUpDownCam(0);
    openAndRun(kUpDownCamWinText, [&] {
        enabled = box(4)->isEnabled();
        okEnabled = control(3)->isEnabled();
        click(1);
    });
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(okEnabled);
}

TEST_F(UpDownCamWindowTest, ApplySetsTheSpecialBlockAndChecksItsHeights) {
    // Two objects of block 7 share the height 350, so the height check has nothing to ask. The
    // block 8 object has another height and must neither be marked nor count as a mixture.
    OBJ** a = blockObj(7, 350);
    OBJ** b = blockObj(7, 350);
    OBJ** other = blockObj(8, 0);
    EXPECT_EQ(openAndRun(kUpDownCamWinText,
                         [] {
                             // The box has to be ticked before Apply, because the plain text opens
                             // it unchecked.
                             box(4)->setChecked(true);
                             click(3);
                         }),
              3);
    EXPECT_TRUE(special(a) && special(b));
    EXPECT_FALSE(special(other));
    EXPECT_TRUE(alerts.empty());

    // Mixed heights: the check asks, and "OK" takes the mark away again.
    (**b).zMovePoint = 0;
    // The special text opens the box already checked, so Apply alone sets the mark and runs the
    // check. Heights 350 and 0 raise the alert, the recorder answers with its first button, and
    // both objects lose the mark. The reply is still 3.
    EXPECT_EQ(openAndRun(kUpDownCamWinSpecialText, [] { click(3); }), 3);
    EXPECT_EQ(alerts, std::vector<std::string>{"Height data are mixed"});
    EXPECT_FALSE(special(a) || special(b));

    // Box off: the mark is cleared without a check.
    (**a).blockFlags = (**b).blockFlags = SInt16(kObjBlockSpecial);
    // The earlier message must go, or the empty check at the end would see it.
    alerts.clear();
    EXPECT_EQ(openAndRun(kUpDownCamWinSpecialText,
                         [] {
                             // The heights are still 350 and 0 here, so an empty alert list shows
                             // that clearing skips the check rather than passing it.
                             box(4)->setChecked(false);
                             click(3);
                         }),
              3);
    EXPECT_FALSE(special(a) || special(b));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(UpDownCamWindowTest, OptimiseRepliesAndTheCloseBox) {
    OBJ** a = blockObj(7, 350);
    // The same button gives two replies: 2 with box 5 off, and 4 with it ticked.
    EXPECT_EQ(openAndRun(kUpDownCamWinText, [] { click(2); }), 2);
    EXPECT_EQ(openAndRun(kUpDownCamWinText,
                         [] {
                             box(5)->setChecked(true);
                             click(2);
                         }),
              4);
    // The close box counts as the plain closing button and gives its reply, 1.
    EXPECT_EQ(openAndRun(kUpDownCamWinText, [] { window().close(); }), 1);
    // A box ticked without Apply changes nothing.
    EXPECT_EQ(openAndRun(kUpDownCamWinText,
                         [] {
                             box(4)->setChecked(true);
                             click(1);
                         }),
              1);
    EXPECT_FALSE(special(a));
}

TEST_F(UpDownCamWindowTest, FrameIsRememberedWhenClosedAndTheBoardViewOpensIt) {
    QRect frame;
    // Registration puts the opening function into the board view's hooks, so it must come before
    // the call through viewHooks() below.
    camera::registerUpDownCamWindow();
    // This repeats the waiting part of openAndRun by hand, because the window has to be opened
    // through the hook and not by the direct call.
    whenReady(&window(), [&] {
        if (!window().isVisible()) return false;
        window().move(40, 60);
        // Taken after the move and before the click, so it is the frame the window has at the
        // moment it closes.
        frame = window().frameGeometry();
        click(1);
        return true;
    });
    EXPECT_EQ(boardview::viewHooks().Open_UpDownCam_Win(kUpDownCamWinText), 1);
    const Rect kept = camera::upDownCamWinFrame();
    EXPECT_EQ(kept.left, frame.left());
    EXPECT_EQ(kept.top, frame.top());
    // Widths are compared instead of right edges: QRect::right() is left + width - 1, while the
    // kept Rect's right is left + width.
    EXPECT_EQ(kept.right - kept.left, frame.width());
    EXPECT_EQ(kept.bottom - kept.top, frame.height());
    // Guards against two empty frames agreeing with each other.
    EXPECT_GT(kept.right - kept.left, 0);
}

} // namespace
} // namespace q7n::test

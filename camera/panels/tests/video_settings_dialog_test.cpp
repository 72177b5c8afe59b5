// The video settings dialog offscreen over a recording digitiser that has some of the picture
// controls: sliders move the controls while the dialog is up, OK keeps them, Cancel and the close
// box put them back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QSlider>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

#include "camera/live_hooks.h"
#include "camera/panels/video_settings_dialog.h"
#include "camera/tests/fake_digitiser.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using camera::PictureControl;

// The first button with the tag is clicked and the function returns at once, so the list of
// buttons is not touched again after a click that may have ended the dialog. Reaching the end of
// the loop is a test failure.
void videoSettingsClick(int tag) {
    QWidget* w = camera::videoSettingsWindow();
    ASSERT_NE(w, nullptr);
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->property("tag").toInt() == tag) return b->click();
    FAIL() << "no button " << tag;
}

// The dialog is driven from inside its own run, and the fake's control map is then compared with
// the starting values. Three controls are present and the others absent, which lets the tests
// check both enabled and disabled sliders.
class VideoSettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        auto owned = std::make_unique<FakeDigitiser>();
        // The plain pointer is taken before ownership moves to the camera code. It is for looking
        // at the controls and is valid while this digitiser stays installed.
        fake = owned.get();
        fake->controls = {
            {PictureControl::hue, 100}, {PictureControl::brightness, 200}, {PictureControl::contrast, 300}};
        camera::installDigitiser(std::move(owned));
    }
    void TearDown() override { camera::installDigitiser(nullptr); }

    // Runs the dialog through the live view's slot; act runs inside it once it is up.
    OSErr run(std::function<void()> act) {
        QObject owner;
        // Queued before the slot is called, since that call returns after the dialog has ended.
        // act must therefore end the dialog itself.
        whenReady(&owner, [act = std::move(act)] {
            // The window pointer is null while no dialog is running, so it is tested before its
            // visibility.
            if (!camera::videoSettingsWindow() || !camera::videoSettingsWindow()->isVisible()) return false;
            act();
            return true;
        });
        // The slot is filled by registerVideoSettingsDialog(), which a test must call before
        // run().
        return hooks::Hooks<camera::LiveViewHooks>::get().videoSettingsDialog();
    }

    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    FakeDigitiser* fake = nullptr;
    // Has to match the controls given in SetUp: the tests use it both as the expected result and
    // to reset the fake.
    const std::map<PictureControl, UInt16> original{
        {PictureControl::hue, 100}, {PictureControl::brightness, 200}, {PictureControl::contrast, 300}};
};

TEST_F(VideoSettingsDialogTest, ShowsTheControlsTheDigitiserHas) {
    camera::registerVideoSettingsDialog();
    bool ran = false;
    const OSErr reply = run([&] {
        // Proves that the checks inside the callback were reached. If it never ran, they would be
        // skipped without a failure.
        ran = true;
        // Walks the control numbers from 0 up to and including whiteLevel, so controls the fake
        // lacks are visited too.
        for (int c = 0; c <= int(PictureControl::whiteLevel); ++c) {
            const auto control = PictureControl(c);
            QSlider* s = camera::videoSettingsSlider(control);
            ASSERT_NE(s, nullptr) << c;
            const bool has = original.contains(control);
            EXPECT_EQ(s->isEnabled(), has) << c;
            // A slider without a control behind it exists but is disabled and rests at 0, while
            // hue, for example, shows 100.
            EXPECT_EQ(s->value(), has ? original.at(control) : 0) << c;
        }
        videoSettingsClick(camera::kVideoSettingsOK);
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(reply, 0);
    EXPECT_EQ(fake->controls, original) << "nothing moved, nothing changed";
    EXPECT_EQ(camera::videoSettingsWindow(), nullptr);
}

// Each way of ending the dialog after the same moves: the controls it leaves, its reply.
TEST_F(VideoSettingsDialogTest, OkKeepsTheMovedValuesCancelAndCloseBoxPutThemBack) {
    struct Ending {
        const char* name;
        std::function<void()> end;
        OSErr reply;
        bool kept;
    };
    // The close box must behave as Cancel does: the same -128 reply and the old values restored.
    const Ending endings[] = {
        {"OK", [] { videoSettingsClick(camera::kVideoSettingsOK); }, 0, true},
        {"Cancel", [] { videoSettingsClick(camera::kVideoSettingsCancel); }, -128, false},
        {"close box", [] { camera::videoSettingsWindow()->close(); }, -128, false},
    };
    camera::registerVideoSettingsDialog();
    for (const Ending& e : endings) {
        // The OK pass leaves 40000 and 0 behind, so each pass starts again from the original
        // values.
        fake->controls = original;
        std::map<PictureControl, UInt16> during;
        const OSErr reply = run([&] {
            // 40000 lies above 32767, so this also shows that the value keeps the full unsigned
            // 16-bit range.
            camera::videoSettingsSlider(PictureControl::hue)->setValue(40000);
            camera::videoSettingsSlider(PictureControl::contrast)->setValue(0);
            // Copied before the dialog ends, because Cancel and the close box write the old values
            // back over the fake's controls.
            during = fake->controls;
            e.end();
        });
        EXPECT_EQ(reply, e.reply) << e.name;
        EXPECT_EQ(during.at(PictureControl::hue), 40000) << e.name << ": applied while the dialog is up";
        EXPECT_EQ(during.at(PictureControl::contrast), 0) << e.name;
        // Comparing whole maps also checks that brightness stays at 200 and that no new key has
        // appeared.
        std::map<PictureControl, UInt16> expected = original;
        // The comma operator puts both assignments under the if, so neither happens for the
        // endings that restore.
        if (e.kept) expected[PictureControl::hue] = 40000, expected[PictureControl::contrast] = 0;
        EXPECT_EQ(fake->controls, expected) << e.name << ": no control the digitiser lacks is written";
    }
}

TEST_F(VideoSettingsDialogTest, WithoutADigitiserTheDialogCannotRun) {
    camera::installDigitiser(nullptr);
    // The test lets go of its pointer together with the digitiser it pointed to.
    fake = nullptr;
    // Called directly and with no script queued, so it has to return by itself without opening a
    // window.
    const OSErr reply = camera::SGSettingDialog();
    EXPECT_NE(reply, 0);
    EXPECT_NE(reply, camera::kVideoSettingsCancelled) << "a failure, not a cancel";
    EXPECT_EQ(camera::videoSettingsWindow(), nullptr);
}

} // namespace
} // namespace q7n::test

/*
 * Checks how the big error window lays itself out, grows, draws and runs, how numbered sounds are
 * found, loaded once and played, and how beeps and delays behave. Fakes take the place of text
 * measuring, painting, alerts, sound playing and the clock, and record what reaches them. Several
 * are installed as global pointers to objects owned by a test or fixture, so they must be cleared
 * before those objects go away.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/cocoa/tests/recording_painter.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/sound.h"
#include "platform/ui/big_error_window.h"
#include "platform/ui/sounds.h"
#include "platform/ui/tests/scripted_presenter.h"
#include "tests/support/test_support.h"

namespace {

// Text that needs one line of 58 points per 20 characters.
class FakeTextLayout : public q7n::cocoa::TextLayout {
public:
    NSSize sizeForString(std::string_view text, const q7n::cocoa::TextStyle& style, float width) override {
        EXPECT_EQ(style.fontSize, 48);
        EXPECT_TRUE(style.bold);
        // Rounds up to whole lines: (50 + 19) / 20 is 3 and (5 + 19) / 20 is 1.
        float lines = float((text.size() + 19) / 20);
        return NSSize{std::min(width, 500.0f), lines * 58};
    }
};

TEST(MyErrorWindow, LayoutAndGrowth) {
    q7n::ui::MyErrorWindow w;
    NSRect frame = w.window();
    EXPECT_FLOAT_EQ(frame.size.width, 560);
    EXPECT_FLOAT_EQ(frame.size.height, 60);
    EXPECT_FLOAT_EQ(frame.origin.x, (1920 - 560) / 2.0f); // centred on the headless screen
    NSRect v = w.view().frame();
    EXPECT_FLOAT_EQ(v.origin.x, 10);
    EXPECT_FLOAT_EQ(v.origin.y, 40);
    EXPECT_FLOAT_EQ(v.size.width, 540);
    EXPECT_FLOAT_EQ(v.size.height, 20);
    NSRect ok = w.okButtonFrame();
    EXPECT_FLOAT_EQ(ok.origin.x, 240);
    EXPECT_FLOAT_EQ(ok.origin.y, 10);
    EXPECT_EQ(w.okButtonTitle(), "OK");
    EXPECT_TRUE(w.title().empty());

    w.open("short"); // without a text layout nothing is measured: no growth
    EXPECT_FLOAT_EQ(w.window().size.height, 60);

    FakeTextLayout layout;
    q7n::cocoa::setTextLayout(&layout);
    // 3 * 58 = 174, less the view's 20 gives 154, which is added to the window's 60.
    w.open(std::string(50, 'x')); // three lines: 174 high, 154 more than the view
    NSRect grown = w.window();
    EXPECT_FLOAT_EQ(grown.size.height, 60 + 154);
    // Downward only: the top edge stays.
    EXPECT_FLOAT_EQ(grown.origin.y + grown.size.height, frame.origin.y + frame.size.height);
    EXPECT_FLOAT_EQ(w.view().frame().size.height, 174);
    EXPECT_FLOAT_EQ(w.view().frame().origin.y, 40);
    w.open("tiny"); // never shrinks
    EXPECT_FLOAT_EQ(w.window().size.height, 60 + 154);
    EXPECT_EQ(w.view().message(), "tiny");
    // The layout is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    q7n::cocoa::setTextLayout(nullptr);
}

TEST(MyErrorWindow, DrawsInRedAndRunsUntilOK) {
    q7n::ui::MyErrorWindowView view(NSMakeRect(10, 40, 540, 20));
    auto painter = std::make_shared<q7n::test::RecordingPainter>();
    q7n::cocoa::setCurrentPainter(painter);
    view.drawRect(view.frame()); // no message: nothing
    EXPECT_TRUE(painter->ops.empty());
    view.setMessage("Air pressure low");
    view.drawRect(view.frame());
    ASSERT_EQ(painter->ops.size(), 1u);
    EXPECT_EQ(painter->ops[0].text, "Air pressure low");
    EXPECT_EQ(painter->ops[0].style.color, (q7n::cocoa::Color{0.8f, 0, 0, 1}));
    EXPECT_EQ(painter->ops[0].style.shadowOffset.width, 2);
    EXPECT_EQ(painter->ops[0].style.shadowOffset.height, -2);
    q7n::cocoa::setCurrentPainter(nullptr);

    q7n::test::FakeClock clock;
    q7n::test::ScriptedAlertPresenter presenter(clock);
    VuzoBigErrorOut("Stage stopped");
    q7n::ui::MyErrorWindow w;
    EXPECT_EQ(w.loop(), 1);
    // One message comes from the call with text and one from the loop of the empty window.
    ASSERT_EQ(presenter.errorWindowMessages.size(), 2u);
    EXPECT_EQ(presenter.errorWindowMessages[0], "Stage stopped");
}

// Counts loads and plays.
class CountingPlayer : public q7n::ui::SoundPlayer {
public:
    std::vector<std::filesystem::path> loads;
    std::vector<UInt32> plays;
    // Records the path even if the file is missing, so failed attempts count as loads. The id is
    // the number of loads so far, with 0 for failure.
    UInt32 load(const std::filesystem::path& file) override {
        loads.push_back(file);
        return std::filesystem::exists(file) ? UInt32(loads.size()) : 0;
    }
    void play(UInt32 id) override { plays.push_back(id); }
};

class Sounds : public ::testing::Test {
protected:
    Sounds() {
        std::filesystem::create_directories(root.path() / "res" / "snd");
        q7n::res::setFolder(root.path() / "res");
        q7n::ui::setSoundPlayer(&player);
    }
    ~Sounds() override {
        // The player is a member and dies after this body, so it is unregistered first.
        q7n::ui::setSoundPlayer(nullptr);
        q7n::res::setFolder({});
    }
    void addSound(int n) {
        // The content is not real audio; the fake player asks only whether the file exists. The
        // temporary stream is closed at the end of the statement.
        std::ofstream(root.path() / "res" / "snd" / ("snd" + std::to_string(n) + ".aiff")) << "x";
    }
    q7n::test::TempRoot root;
    CountingPlayer player;
};

TEST_F(Sounds, NumbersLoadingAndPlaying) {
    addSound(130);
    // Just outside the range of 128 to 137 on either side: refused with 0 before the player is
    // asked.
    EXPECT_EQ(doSound(127), 0);
    EXPECT_EQ(doSound(138), 0);
    EXPECT_TRUE(player.loads.empty());
    EXPECT_EQ(doSound(130), 1);
    EXPECT_EQ(doSound(130), 1); // loaded once
    EXPECT_EQ(player.loads.size(), 1u);
    EXPECT_EQ(player.loads[0].filename(), "snd130.aiff");
    EXPECT_EQ(player.plays.size(), 2u);

    // The result is 1 even though nothing plays, so it does not tell whether a sound was heard.
    // Two failed tries bring the loads from 1 to 3.
    EXPECT_EQ(doSound(131), 1); // missing: nothing played, tried again next time
    EXPECT_EQ(doSound(131), 1);
    EXPECT_EQ(player.loads.size(), 3u);
    EXPECT_EQ(player.plays.size(), 2u);
    addSound(131);
    EXPECT_EQ(doSound(131), 1);
    EXPECT_EQ(player.plays.size(), 3u);

    q7n::res::setFolder(root.path() / "no resources");
    // Sound 130 was loaded earlier, yet without its folder the call is refused.
    EXPECT_EQ(doSound(130), 0);
}

TEST_F(Sounds, TheApplicationsOwnSoundsAreThere) {
    // Undoes the fixture's folder, so the lookup goes to the application's own resources.
    q7n::res::setFolder({});
    for (int n = 128; n <= 137; ++n)
        EXPECT_TRUE(std::filesystem::is_regular_file(q7n::ui::soundFile(short(n)))) << n;
}

class CountingBeeps {
public:
    CountingBeeps() {
        // The hook captures this object, so it must be gone when the object is. The scope member
        // is constructed before this body runs.
        q7n::hooks::Hooks<q7n::SoundHooks>::get().playAlertSound = [this] { ++beeps; };
    }
    int beeps = 0;

private:
    q7n::hooks::Hooks<q7n::SoundHooks>::Scoped restore_;
};

TEST(Beep, ErrorBeepReturnsItsValueAndDelayWaitsTicks) {
    {
        CountingBeeps hooks;
        EXPECT_EQ(errorBeepRet(0), 0);
        EXPECT_EQ(errorBeepRet(7), 7);
        sysbeep();
        // Two from errorBeepRet, which beeps for 0 as well, and one from sysbeep.
        EXPECT_EQ(hooks.beeps, 3);
    }

    q7n::test::FakeClock clock;
    auto t0 = q7n::time::ticks();
    delay(0);
    EXPECT_EQ(q7n::time::ticks(), t0);
    // Time is read from the fake clock, so exactly 30 ticks must pass, with no tolerance.
    delay(30);
    EXPECT_EQ(q7n::time::ticks() - t0, 30u);
}

} // namespace

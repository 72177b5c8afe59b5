// The board barcode wait on a fake clock: which barcode it takes without waiting, the running
// clock of the message line, the operator's stop and the review server's note.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/tests/loader_fixture.h"
#include "model/shell_state.h"
#include "platform/log/message_strings.h"
#include "platform/toolbox/input_state.h"
#include "platform/ui/alert_services.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

// Runs WaitBarCodeReader against the fake clock and checks how each wait ends: with a barcode in
// blockBarcode, with a plain 0 at the time-out, or with a letter such as 'C'. SetUp moves the
// clock on by ten seconds and then notes startMicros, from which shownAt and the stop test
// measure. The tests write preference 1530 before they wait, since its value decides whether there
// is a wait: 3 waits, 1 does not. Times are passed in ticks, 60 to the second, so 600 means ten
// seconds.
class BarcodeWaitTest : public LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        clock.advanceSeconds(10);
        startMicros = clock.monotonicMicros();
    }
    std::string list158(short n) { return getCStrings(158, n); }
    // The message shown for second s of the wait (the last one shown before s + 1).
    const Message* shownAt(long s) const {
        const Message* found = nullptr;
        // Messages are in the order shown, so the last match wins. The extra 20 ms lets in a text
        // put up just after the full second: for s = 12 it takes all up to 12.02 s. Empty texts,
        // which clear the line, are passed over. The result is null when nothing was shown yet,
        // and it points into messages, so it must not be kept once that list changes.
        for (const Message& m : messages)
            if (m.at - startMicros <= s * 1'000'000 + 20'000 && !m.text.empty()) found = &m;
        return found;
    }
    FakeClock clock;
    std::int64_t startMicros = 0;
};

struct TakeCase {
    const char* name;
    SInt32 bits;       // preference 1530
    long side;         // gSide
    std::string block; // block -1's barcode before
    std::string loaderBarcode;
    // Goes into gSideB_Barcode, with keptFile in gFileName. Side B takes the pair only when the
    // file is the loaded program: SIDE-A kept with BOARD-A is used, kept with BOARD-Z it is not,
    // and the wait runs out.
    std::string keptSideB;
    std::string keptFile;
    std::string expectBlock;
    bool waited;
};

TEST_F(BarcodeWaitTest, BarcodeTakenWithoutWaiting) {
    const TakeCase cases[] = {
        {"already there", 3, 0, "HAVE", "", "", "", "HAVE", false},
        {"from the loader", 3, 0, "", "LDR", "", "", "LDR", false},
        {"side B of the same program", 3, 1, "", "", "SIDE-A", "BOARD-A", "SIDE-A", false},
        {"side B of another program", 3, 1, "", "", "SIDE-A", "BOARD-Z", "", true},
        {"no wait asked", 1, 0, "", "", "", "", "", false},
    };
    for (const TakeCase& c : cases) {
        resetLoaderState();
        messages.clear();
        prefs::write<SInt32>(1530, c.bits);
        gSide = c.side;
        blockBarcode = c.block;
        std::strcpy(gInLineBarcodeStr, c.loaderBarcode.c_str());
        gBR_CommandCount = c.loaderBarcode.empty() ? 0 : 1;
        std::strcpy(gSideB_Barcode, c.keptSideB.c_str());
        std::strcpy(gFileName, c.keptFile.c_str());
        const std::int64_t before = clock.monotonicMicros();
        // The result is 0 both when a barcode is taken and at the time-out, so only the block and
        // the clock tell the two apart: a full wait of 300 ticks moves the clock by 5,000,000
        // microseconds.
        EXPECT_EQ(WaitBarCodeReader(300), 0) << c.name;
        EXPECT_EQ(blockBarcode, c.expectBlock) << c.name;
        EXPECT_EQ(clock.monotonicMicros() - before >= 5'000'000, c.waited) << c.name;
        EXPECT_TRUE(messages.empty()) << c.name << ": a short wait shows no message";
        EXPECT_STREQ(gInLineBarcodeStr, "") << c.name;
        // A barcode found on side 0 must also be kept for side B, which would otherwise have
        // nothing to take over. Rows that expect no barcode have nothing to compare.
        if (c.side == 0 && !c.expectBlock.empty()) {
            EXPECT_EQ(std::string(gSideB_Barcode), c.expectBlock) << c.name;
        }
    }
}

TEST_F(BarcodeWaitTest, MessageLineRunsAClock) {
    prefs::write<SInt32>(1530, 3);
    // The sign only chooses the colour; the time is 4560 ticks, or 76 seconds, just enough to
    // reach the last row below at second 75.
    EXPECT_EQ(WaitBarCodeReader(-76 * 60), 0) << "time-out: go on without barcode";
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front().text, list158(8));
    EXPECT_TRUE(messages.front().blue) << "a negative time shows the message in blue";
    struct Shown {
        long second;
        std::string text;
        short blink;
    };
    const std::string waiting = list158(8);
    // The rows pick seconds at which the line differs: string 11 follows the clock at 13 and 73
    // but not at 12, 33 or 75, and at 31 and 32 string 10 stands alone with a quicker blink value
    // of 10. Second 73 is written as 01:13.
    const Shown expected[] = {
        {12, waiting + " 00:12", 30}, {13, waiting + " 00:13" + list158(11), 30},
        {31, list158(10), 10},        {32, list158(10), 10},
        {33, waiting + " 00:33", 30}, {73, waiting + " 01:13" + list158(11), 30},
        {75, waiting + " 01:15", 30},
    };
    for (const Shown& e : expected) {
        const Message* m = shownAt(e.second);
        ASSERT_NE(m, nullptr) << e.second;
        EXPECT_EQ(m->text, e.text) << e.second;
        EXPECT_EQ(m->blink, e.blink) << e.second;
    }
    EXPECT_TRUE(messages.back().text.empty()) << "the message goes with the wait";
    EXPECT_TRUE(alerts.empty());
}

TEST_F(BarcodeWaitTest, StopClickCancelsTheWait) {
    prefs::write<SInt32>(1530, 3);
    setNeedDelayInspection(true);
    hooks::Hooks<ui::AlertServices>::get().idling = [this](short) {
        return clock.monotonicMicros() - startMicros > 2'000'000 ? short(3) : short(0);
    };
    // An idle result of 3 cancels only together with this flag; without it the same 3 lets the
    // wait run out, as the next test shows.
    stopPressed = true;
    // 216000 ticks are an hour, so the 'C' can only come from the click after two seconds.
    EXPECT_EQ(WaitBarCodeReader(216000), 'C');
    EXPECT_EQ(alerts, std::vector<std::string>{list158(9)});
    EXPECT_FALSE(isDelayInspection()) << "a pending start is dropped";
    EXPECT_FALSE(isWaitBarcodeReadingNow());
}

TEST_F(BarcodeWaitTest, IdleResultsEndTheWait) {
    prefs::write<SInt32>(1530, 3);
    // 67 and 80 are the character codes of C and P. A result other than 0 comes with exactly one
    // alert, a time-out with none.
    const std::pair<short, char> cases[] = {{1, 'C'}, {67, 'C'}, {80, 'P'}, {-3, 'E'}, {3, 0}, {27, 0}};
    for (const auto& [idle, result] : cases) {
        alerts.clear();
        short answer = idle;
        hooks::Hooks<ui::AlertServices>::get().idling = [&answer](short) { return answer; };
        // A click or key away from the Stop button reads nothing: the wait runs to its time-out.
        EXPECT_EQ(WaitBarCodeReader(600), result) << idle;
        EXPECT_EQ(alerts.size(), result ? 1u : 0u) << idle;
    }
}

TEST_F(BarcodeWaitTest, LongWaitIsToldToTheReviewServerOnce) {
    prefs::write<SInt32>(1530, 3);
    prefs::write<SInt32>(1498, 1);
    std::vector<std::string> sent;
    ScopedValue<SInt32> link(gConnected, 1);
    auto& up = machine::loaderHooks();
    up.SendErrorStrings = [&](std::string_view t) { sent.emplace_back(t); };
    // 3700 ticks are about 61.7 seconds, just over the minute; the 3500 further down are about
    // 58.3 and stay under it.
    EXPECT_EQ(WaitBarCodeReader(3700), 0);
    // The first text names the wait and the program, and the empty one follows when the wait is
    // over, so the note does not stay up.
    EXPECT_EQ(sent, (std::vector<std::string>{list158(8) + " BOARD-A", ""}));
    sent.clear();
    EXPECT_EQ(WaitBarCodeReader(3500), 0);
    EXPECT_TRUE(sent.empty()) << "a wait of less than a minute is not told";
}

TEST_F(BarcodeWaitTest, KeyboardBarcodeEndsTheWait) {
    prefs::write<SInt32>(1530, 3);
    // The keyboard panel, where the operator types the code.
    hooks::Hooks<files::BarcodeInputHooks>::get().openKeyboardPanel = [this] {
        printoutBarcode = "TYPED";
        return 1;
    };
    // The space bar held for a third of a second opens the keyboard panel.
    constexpr int kSpaceKey = 49;
    auto& input = input::inputState();
    input.keyPressed(kSpaceKey);
    const std::int64_t pressedAt = clock.monotonicMicros();
    // WaitBarCodeReader does not return while it waits, so the key can only be let go from the
    // pump that runs inside it.
    input.setPump([&] {
        if (clock.monotonicMicros() - pressedAt > 333'000) input.keyReleased(kSpaceKey);
    });
    const std::int64_t before = clock.monotonicMicros();
    EXPECT_EQ(WaitBarCodeReader(600), 0);
    EXPECT_LT(clock.monotonicMicros() - before, 1'000'000) << "ended by the typed code, not the time-out";
    input.reset();
    EXPECT_EQ(blockBarcode, "TYPED");
}

} // namespace
} // namespace q7n::test

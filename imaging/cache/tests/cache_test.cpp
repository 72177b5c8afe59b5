// The image cache's turning of cached pixels and the sleep notice on an injected source.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/cache/cache.h"
#include "platform/toolbox/idle_wrappers.h"
#include "platform/toolbox/memory.h"
#include "tests/support/command_buttons_stand_in.h"

namespace {

// A 2 x 2 block (a, b / c, d) of pixBytes-byte pixels with two spare bytes at each row's end,
// turned by 180 degrees, gives (d, c / b, a); rows move whole, spare bytes with them.
TEST(CacheWorldPixels, HalfTurnOfTwoByTwoAtBothDepths) {
    for (short pixBytes : {short(2), short(4)}) {
        SCOPED_TRACE(pixBytes);
        const short rowBytes = short(2 * pixBytes + 2);
        Handle block = NewHandleClear(rowBytes * 2);
        auto put = [&](int x, int y, char v) {
            for (int i = 0; i < pixBytes; ++i) (*block)[y * rowBytes + x * pixBytes + i] = char(v + i);
        };
        put(0, 0, 'a');
        put(1, 0, 'b');
        put(0, 1, 'c');
        put(1, 1, 'd');
        (*block)[rowBytes - 1] = 'x';
        (*block)[2 * rowBytes - 1] = 'y';
        Reverse180CacheWorldPix(block, 2, 2, rowBytes, pixBytes);
        auto first = [&](int x, int y) { return (*block)[y * rowBytes + x * pixBytes]; };
        auto last = [&](int x, int y) { return (*block)[y * rowBytes + x * pixBytes + pixBytes - 1]; };
        EXPECT_EQ(std::string({first(0, 0), first(1, 0), first(0, 1), first(1, 1)}), "dcba");
        // Pixels move whole: their bytes keep their order.
        EXPECT_EQ(last(0, 0), char('d' + pixBytes - 1));
        EXPECT_EQ((*block)[2 * rowBytes - 1], 'x');
        EXPECT_EQ((*block)[rowBytes - 1], 'y');
        DisposeHandle(block);
    }
}

// Odd sizes keep the middle row and column in place; a block too small for its rows is refused.
TEST(CacheWorldPixels, OddSizesAndShortBlocks) {
    Handle block = NewHandleClear(9);
    for (int i = 0; i < 9; ++i) (*block)[i] = char('1' + i);
    Reverse180CacheWorldPix(block, 3, 3, 3, 1);
    EXPECT_EQ(std::string(*block, 9), "987654321");
    Reverse180CacheWorldPix(block, 3, 4, 3, 1); // four rows of three bytes do not fit in nine
    EXPECT_EQ(std::string(*block, 9), "987654321");
    DisposeHandle(block);
}

// A source that records what it was asked and lets the test deliver notices.
class ScriptedSleepSource final : public q7n::cache::SleepSource {
public:
    explicit ScriptedSleepSource(std::vector<std::string>* log) : log_(log) {}
    bool install(Deliver deliver) override {
        log_->push_back("install");
        deliver_ = std::move(deliver);
        return true;
    }
    void remove() override {
        log_->push_back("remove");
        deliver_ = nullptr;
    }
    static inline Deliver deliver_;

private:
    std::vector<std::string>* log_;
};

class SleepNotice : public ::testing::Test {
protected:
    void SetUp() override {
        auto& h = q7n::hooks::Hooks<q7n::cache::SleepHooks>::get();
        h.stopCameraStreaming = [this] { calls.push_back("camera off"); };
        h.closeHeatUp = [this] { calls.push_back("heat run closed"); };
        commandRow.onStop = [this] { calls.push_back("stop button"); };
        h.setHotUnPlugFW = [this] { calls.push_back("hot unplug"); };
        gSleepWakeUp = false;
    }
    void TearDown() override {
        q7n::cache::setSleepSource(nullptr);
        gSleepWakeUp = false;
    }
    std::vector<std::string> calls;
    std::vector<std::string> sourceLog;
    q7n::hooks::Hooks<q7n::cache::SleepHooks>::Scoped restore;
    q7n::test::CommandButtonsStandIn commandRow;
};

TEST_F(SleepNotice, WithoutASourceNothingIsInstalled) {
    q7n::cache::setSleepSource(nullptr);
    SetSleepQ();
    EXPECT_FALSE(isSleepQInstalled());
    RemoveSleepQ();
    EXPECT_FALSE(isSleepQInstalled());
}

TEST_F(SleepNotice, InstalledOnceAndRemovedOnce) {
    q7n::cache::setSleepSource(std::make_unique<ScriptedSleepSource>(&sourceLog));
    SetSleepQ();
    SetSleepQ();
    EXPECT_TRUE(isSleepQInstalled());
    RemoveSleepQ();
    RemoveSleepQ();
    EXPECT_FALSE(isSleepQInstalled());
    EXPECT_EQ(sourceLog, (std::vector<std::string>{"install", "remove"}));
}

// Sleep request and demand stop the machine's work and hold the idle off; the wake notes itself
// and lets the idle run again; other messages do nothing. Sleep is never refused.
TEST_F(SleepNotice, MessagesActAsTheirNumbersSay) {
    q7n::cache::setSleepSource(std::make_unique<ScriptedSleepSource>(&sourceLog));
    SetSleepQ();
    const std::vector<std::string> stop = {"camera off", "heat run closed", "stop button", "hot unplug"};
    struct Case {
        long message;
        std::vector<std::string> calls;
        int idleChange;
        bool wake;
    } cases[] = {
        {kSleepRequest, stop, +1, false},
        {kSleepDemand, stop, +1, false},
        {kSleepWakeUp, {}, -1, true},
        {0, {}, 0, false},
        {4, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        calls.clear();
        gSleepWakeUp = false;
        // Start from one disable so that a wake has something to undo.
        xDisableIdle();
        const int before = q7n::idleSleepDisableCount();
        ScriptedSleepSource::deliver_(c.message);
        EXPECT_EQ(MySleepProc(99), 0);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(q7n::idleSleepDisableCount() - before, c.idleChange);
        EXPECT_EQ(bool(gSleepWakeUp), c.wake);
        while (q7n::idleSleepDisableCount() > 0) xEnableIdle();
    }
}

} // namespace

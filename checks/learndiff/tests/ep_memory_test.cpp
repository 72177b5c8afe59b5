// The memory guard with an injected memory probe: the check's test after each calculation warns
// and stops the run at most three times in a row, always keeping the calculation's result, and
// the loader's guard tells the in-line loader on the simulated board before and after its alert
// and abandons the program load.
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checks/learndiff/ep_check.h"
#include "checks/learndiff/ep_memory.h"
#include "checks/learndiff/tests/ep_board_images.h"
#include "files/file_hooks.h"
#include "files/program_load.h"
#include "machine/controller_events.h"
#include "machine/tests/loader_fixture.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "platform/system/folders.h"
#include "platform/system/memory_budget.h"
#include "tests/support/command_buttons_stand_in.h"

namespace q7n::test {
namespace {

constexpr std::uint64_t kMiB = 1ULL << 20;
constexpr char kAlertText[] = "It approaches a limit of the memory that use is possible.";

class EPMemoryTest : public LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        learndiff::checkEPMem = learndiff::kEPMemWarnings;
        learndiff::setEPMemoryLimits({});
        memory::setMemorySource([this] { return std::optional<memory::ProcessMemory>(sizes); });
    }
    void TearDown() override {
        memory::setMemorySource({});
        learndiff::setEPMemoryLimits({});
        learndiff::checkEPMem = learndiff::kEPMemWarnings;
        LoaderTest::TearDown();
    }

    std::string logText() const {
        std::ifstream in(folders::path(folders::Folder::Logs) / kLogFileName);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    long stops() const { return std::count(calls.begin(), calls.end(), std::string("Stop on")); }

    memory::ProcessMemory sizes{100 * kMiB, 8000 * kMiB}; // the virtual size alone never counts
    learndiff::ULearnDiff node;
};

// One check after another: what the memory test gives back, whether it stopped the run and warned,
// and the warnings left afterwards.
TEST_F(EPMemoryTest, FailingChecksWarnThreeTimesKeepTheirResultAndAPassRestoresTheBudget) {
    struct Step {
        std::uint64_t residentMiB;
        SInt16 calcError;
        short result;
        bool warns;
        SInt32 left;
    };
    const Step steps[] = {
        {1901, 0, 1, true, 2},   // over the limit: the NG stays NG
        {1901, 0, 0, true, 1},   // a good result stays good
        {100, -108, 1, true, 0}, // a calculation error fails the test like short memory
        {1901, 0, 1, false, 0},  // the fourth failure is silent and judged by the calculation
        {1901, 0, -1, false, 0}, // so is a node still learning
        {1900, 0, 1, false, 3},  // exactly at the limit passes and restores the warnings
        {2000, 0, 1, true, 2},
    };
    long stopsBefore = 0;
    std::size_t alertsBefore = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << "resident " << s.residentMiB << " MiB, error " << s.calcError);
        sizes.resident = s.residentMiB * kMiB;
        node.calcError = s.calcError;
        EXPECT_EQ(learndiff::EPMemoryTest(&node, s.result), s.result);
        EXPECT_EQ(stops() - stopsBefore, s.warns ? 1 : 0);
        EXPECT_EQ(alerts.size() - alertsBefore, s.warns ? 1u : 0u);
        if (s.warns && !alerts.empty()) {
            EXPECT_EQ(alerts.back(), kAlertText);
        }
        EXPECT_EQ(learndiff::checkEPMem, s.left);
        stopsBefore = stops();
        alertsBefore = alerts.size();
    }
}

TEST_F(EPMemoryTest, LimitsAreSettingsAndAnUnreadableProbeNeverReadsAsShort) {
    learndiff::setEPMemoryLimits({.checkResidentMiB = 50, .loadResidentBytes = 50 * kMiB});
    EXPECT_EQ(learndiff::EPMemoryTest(&node, 1), 1);
    EXPECT_EQ(learndiff::checkEPMem, 2);
    EXPECT_TRUE(learndiff::will_crash());

    memory::setMemorySource([] { return std::optional<memory::ProcessMemory>(); });
    alerts.clear();
    EXPECT_EQ(learndiff::EPMemoryTest(&node, 1), 1);
    EXPECT_EQ(learndiff::checkEPMem, 3);
    EXPECT_FALSE(learndiff::will_crash());
    EXPECT_TRUE(alerts.empty());
}

TEST_F(EPMemoryTest, WillCrashJudgesTheResidentSizeOnly) {
    struct Case {
        std::uint64_t resident, virtualSize;
        bool shortOfMemory;
    };
    const Case cases[] = {
        {1ULL << 30, 64ULL << 30, false}, // at the limit, with a huge virtual size
        {(1ULL << 30) + 1, 0, true},
    };
    for (const Case& c : cases) {
        sizes = {c.resident, c.virtualSize};
        alerts.clear();
        EXPECT_EQ(learndiff::will_crash() != 0, c.shortOfMemory) << c.resident;
        EXPECT_EQ(alerts.size(), c.shortOfMemory ? 1u : 0u);
    }
}

// On the simulated board with its loader: "NG2" before the alert, the log line, the alert, then
// "NG-2" no sooner than the loader's gap after "NG2"; the program load is abandoned.
TEST_F(EPMemoryTest, WillCrashTellsTheInlineLoaderAndAbandonsTheLoad) {
    start();
    gVelkoraInlineType = 1;
    sizes = {std::uint64_t(1.5 * double(1ULL << 30)), 3ULL << 30};
    std::uint64_t gateAtAlert = 0;
    hooks::Hooks<ui::AlertHooks>::get().runModal = [&](const ui::AlertPanel& panel, ui::ModalSession&) {
        alerts.push_back(panel.message);
        gateAtAlert = ch2microsec;
        return 1;
    };
    hooks::Hooks<files::KeptProgramsFileHooks>::Scoped kept;
    hooks::Hooks<files::KeptProgramsFileHooks>::get().willCrash = [] { return learndiff::will_crash() != 0; };
    prefs::write<SInt32>(kPrefProgramsInMemory, 1);

    FSSpec spec{};
    EXPECT_EQ(doLoad(nullptr, &spec), 2);

    EXPECT_EQ(alerts, std::vector<std::string>{kAlertText});
    EXPECT_NE(gateAtAlert, 0u) << "NG2 was not sent before the alert";
    EXPECT_GE(ch2microsec, gateAtAlert + kLoaderFrameGapMicros);
    EXPECT_NE(logText().find("Free memory shortage warning :physical 1.50G virtual 3.00G"),
              std::string::npos);
    auto words = [this] {
        std::vector<std::string> ng;
        for (const std::string& w : loader->words())
            if (w.rfind("NG", 0) == 0) ng.push_back(w);
        return ng;
    };
    ASSERT_TRUE(pump([&] { return words().size() >= 2; })) << "the loader never saw both words";
    EXPECT_EQ(words(), (std::vector<std::string>{"NG2", "NG-2"}));
}

TEST_F(EPMemoryTest, WithoutAnInlineLoaderNothingIsSent) {
    start();
    sizes.resident = 2ULL << 30;
    EXPECT_TRUE(learndiff::will_crash());
    EXPECT_EQ(ch2microsec, 0u);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(loader->words().empty());
}

// The check itself on a machine short of memory: an EP object that learned a clean board meets a
// board with a blob; three checks in a row stop the run and warn yet stay NG, the fourth is
// silent, and a check with memory enough gives the warnings back.
class EPCheckMemoryTest : public StoreTest {
protected:
    q7n::test::CommandButtonsStandIn commandRow;
    void SetUp() override {
        StoreTest::SetUp();
        memory::setBudget(std::int64_t(1) << 42);
        memory::setMemorySource([this] { return std::optional<memory::ProcessMemory>(sizes); });
        gPreH = NewHandleClear(kPrefersSize);
        learndiff::checkEPMem = learndiff::kEPMemWarnings;
        commandRow.onStop = [this] { ++stops; };
    }
    void TearDown() override {
        learndiff::disposeExtraPartList();
        learndiff::checkEPMem = learndiff::kEPMemWarnings;
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }
    memory::ProcessMemory sizes{100 * kMiB, 100 * kMiB};
    int stops = 0;
    hooks::Hooks<cache::SleepHooks>::Scoped sleepHooks;
};

TEST_F(EPCheckMemoryTest, ChecksShortOfMemoryWarnThreeTimesAndKeepTheirJudgement) {
    OBJ** o = newObj();
    (**o).kind = kKindEP;
    (**o).rect = Rect{0, 0, 120, 160};
    learndiff::ULearnDiff* node = learndiff::newExtraPartNode(o);
    ASSERT_NE(node, nullptr);
    node->SetLearnStartCount(8);
    for (unsigned i = 0; i < 9; ++i) {
        GWorldPtr clean = boardImage(160, 120, 100 + i, {}, short(i % 3) - 1, short((i / 3) % 3) - 1);
        EXPECT_EQ(learndiff::EPNoise(o, clean, 0), -1);
        DisposeGWorld(clean);
    }
    GWorldPtr defect = boardImage(160, 120, 200, {{70, 40, 14}});
    struct Step {
        std::uint64_t residentMiB;
        int stops;
        SInt32 left;
    };
    const Step steps[] = {{2000, 1, 2}, {2000, 2, 1}, {2000, 3, 0}, {2000, 3, 0}, {100, 3, 3}, {2000, 4, 2}};
    for (const Step& s : steps) {
        sizes.resident = s.residentMiB * kMiB;
        EXPECT_EQ(learndiff::EPNoise(o, defect, 1), 1) << "the blob is never judged good";
        EXPECT_EQ(stops, s.stops);
        EXPECT_EQ(alerts(kAlertText), s.stops);
        EXPECT_EQ(learndiff::checkEPMem, s.left);
    }
    DisposeGWorld(defect);
}

} // namespace
} // namespace q7n::test

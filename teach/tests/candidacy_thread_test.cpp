// The candidate search on its thread: the ranked list handed to the main run loop, the entries left
// out, the target picture that gave the best score, the foreground list, and a search stopped in
// the middle of thousands of stamps.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/objects/obj_lists.h"
#include "platform/cocoa/progress_window.h"
#include "platform/system/run_loop.h"
#include "platform/toolbox/memory.h"
#include "teach/candidacy_scores.h"
#include "teach/candidacy_search.h"
#include "teach/stamp_array.h"
#include "teach/tests/candidacy_fixture.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;
using Clock = std::chrono::steady_clock;

// The threads of the process as the kernel counts them.
int threadCount() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

class CandidacyThreadTest : public CandidacyTest {
protected:
    // Runs the main run loop's posted work until the search handed its list over.
    std::optional<std::vector<StampCandidate>> waitForList(CandidacySearch& search) {
        std::optional<std::vector<StampCandidate>> got;
        search.finished = [&](std::vector<StampCandidate>&& list) { got = std::move(list); };
        const auto until = Clock::now() + std::chrono::seconds(120);
        while (!got && Clock::now() < until) {
            runloop::RunLoop::main().runPosted();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        search.finished = nullptr;
        return got;
    }
    static const StampCandidate* named(const std::vector<StampCandidate>& list, const std::string& name) {
        for (const StampCandidate& c : list)
            if (c.stampName == name) return &c;
        return nullptr;
    }
};

TEST_F(CandidacyThreadTest, TheRankedListReachesTheMainThread) {
    paintedStamp(1, "LIB/blue", 50, 25, plainBlue, 1);
    paintedStamp(2, "LIB/upright", 25, 50, padAndBarTurned, 2);
    paintedStamp(3, "LIB/same", 50, 25, padAndBar, 3);
    paintedStamp(4, "LIB/pack", 50, 25, padAndBar, 4, kKindPACK);
    paintedStamp(5, "LIB/cell aid", 50, 25, padAndBar, 5, kKindCELLA);
    stamp(6, "LIB/no picture");
    // The target's colours with the pixels shuffled: no turn correlates.
    OBJ** shuffledStamp = paintedStamp(7, "LIB/shuffled", 50, 25, padAndBar, 6);
    ASSERT_TRUE(setStampPicParam(shuffledStamp, shuffled(block(100, 50, padAndBar, 9), 5)));
    // A stamp whose cached block is of another size gets a new one.
    OBJ** stale = paintedStamp(8, "LIB/stale", 50, 25, padAndBar, 7);
    ASSERT_TRUE(setStampPicParam(stale, block(10, 10, plainBlue, 1)));
    (**stale).candidacySize = 100;

    const PicAnalysisBlock target = block(100, 50, padAndBar, 8);
    CandidacySearch search;
    EXPECT_EQ(search.stopCandidaryThread(), 1) << "nothing to stop";
    search.getCandidacy({target}, 100, 50);
    EXPECT_TRUE(search.running());
    const std::optional<std::vector<StampCandidate>> list = waitForList(search);
    ASSERT_TRUE(list);
    EXPECT_FALSE(search.running());

    std::vector<std::string> names;
    for (const StampCandidate& c : *list) names.push_back(c.stampName);
    ASSERT_GE(list->size(), 3u) << testing::PrintToString(names);
    for (std::size_t i = 1; i < list->size(); ++i) EXPECT_LE((*list)[i - 1].match, (*list)[i].match);
    for (const char* absent : {"LIB/blue", "LIB/cell aid", "LIB/no picture", "LIB/shuffled"})
        EXPECT_EQ(named(*list, absent), nullptr) << absent;
    const StampCandidate* same = named(*list, "LIB/same");
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->z, 3);
    EXPECT_EQ(same->angle, 0);
    EXPECT_LT(same->match, 0.5f);
    EXPECT_EQ(same->obj, getShapeObj2(3));
    EXPECT_FALSE(same->isPack);
    ASSERT_TRUE(same->image);
    const StampCandidate* upright = named(*list, "LIB/upright");
    ASSERT_NE(upright, nullptr);
    EXPECT_EQ(upright->angle, 90);
    ASSERT_TRUE(upright->image);
    const StampCandidate* pack = named(*list, "LIB/pack");
    ASSERT_NE(pack, nullptr);
    EXPECT_TRUE(pack->isPack);
    ASSERT_NE(named(*list, "LIB/stale"), nullptr);
    EXPECT_EQ((**stale).candidacySize, kPicAnalysisBytes);
    // Every candidate stamp with a picture now caches its block.
    EXPECT_TRUE(stampPicParam(getShapeObj2(1)));
    EXPECT_FALSE(stampPicParam(getShapeObj2(5))) << "not a candidate kind";
}

TEST_F(CandidacyThreadTest, TheFirstOfEquallyGoodTargetsGivesTheLight) {
    paintedStamp(1, "LIB/same", 50, 25, padAndBar, 3);
    const PicAnalysisBlock target = block(100, 50, padAndBar, 8), blue = block(100, 50, plainBlue, 2);
    struct Case {
        std::vector<PicAnalysisBlock> targets;
        SInt32 light;
    };
    const Case cases[] = {{{target, target}, 0}, {{blue, target, target}, 1}, {{blue, target}, 1}};
    for (const Case& c : cases) {
        CandidacySearch search;
        search.getCandidacy(c.targets, 100, 50);
        const std::optional<std::vector<StampCandidate>> list = waitForList(search);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->size(), 1u);
        EXPECT_EQ(list->front().light, c.light);
    }
    // No target pictures: nothing is a candidate.
    CandidacySearch search;
    search.getCandidacy({}, 100, 50);
    const std::optional<std::vector<StampCandidate>> list = waitForList(search);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->empty());
}

TEST_F(CandidacyThreadTest, TheForegroundListKeepsStampsWithoutABlock) {
    paintedStamp(1, "LIB/same", 50, 25, padAndBar, 3);
    stamp(2, "LIB/no picture");
    stamp(3, "LIB/cell aid", kKindCELLA);
    const std::vector<StampEntry> all = makeStampArray();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].stampName, "LIB/same");
    EXPECT_EQ(all[1].z, 2);
    std::atomic<bool> interrupt{false};
    EXPECT_EQ(makeStampArrayForThread(interrupt).size(), 1u);
    interrupt = true;
    EXPECT_TRUE(makeStampArrayForThread(interrupt).empty());
}

// With more than 100 blocks to make and a slow start, the foreground list shows its progress.
TEST_F(CandidacyThreadTest, ManyBlocksToMakeShowTheProgressWindow) {
    hooks::Hooks<cocoa::ProgressWindowHooks>::Scoped keep;
    std::vector<std::string> titles;
    double maximum = 0, value = 0;
    int released = 0;
    hooks::Hooks<cocoa::ProgressWindowHooks>::get().changed = [&](MyProgressWindow* w) {
        titles.push_back(w->title());
        maximum = w->indicator().maximum;
        value = w->indicator().value;
    };
    hooks::Hooks<cocoa::ProgressWindowHooks>::get().released = [&](MyProgressWindow*) { ++released; };
    PicHandle picture = painted(20, 10, padAndBar, 1);
    auto addStamps = [&](int first, int count) {
        SideScope side(kSideStamp);
        for (int i = first; i < first + count; ++i) {
            OBJ** s = newObj();
            (**s).stampNo = short(i);
            Handle copy = reinterpret_cast<Handle>(picture);
            ASSERT_EQ(HandToHand(&copy), noErr);
            ASSERT_TRUE(addPic(s, reinterpret_cast<PicHandle>(copy)));
        }
    };
    FakeClock clock;
    clock.advanceOnRead(500'000); // every look at the clock finds half a second gone
    addStamps(1, 100);
    EXPECT_EQ(makeStampArray().size(), 100u);
    EXPECT_TRUE(titles.empty()) << "100 blocks to make are not many";

    model::resetProgramState();
    addStamps(1, 120);
    EXPECT_EQ(makeStampArray().size(), 120u);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back(), "Analyze a stamp picture");
    EXPECT_EQ(maximum, 120);
    EXPECT_EQ(value, 120);
    EXPECT_EQ(released, 1);
    KillPicture(picture);
}

// Thousands of stamps without cached blocks keep the search busy; a stop in the middle returns at
// once, shows nothing, and leaves no thread behind.
TEST_F(CandidacyThreadTest, StoppingMidSearchReturnsAtOnceAndLeavesNoThread) {
    constexpr int kStamps = 5000;
    std::vector<PicHandle> pictures;
    for (unsigned i = 0; i < 4; ++i) pictures.push_back(painted(60, 40, i % 2 ? padAndBar : plainBlue, i));
    {
        SideScope side(kSideStamp);
        for (int i = 0; i < kStamps; ++i) {
            OBJ** s = newObj();
            (**s).stampNo = short(i + 1);
            (**s).rect = Rect{0, 0, 20, 30};
            Handle copy = reinterpret_cast<Handle>(pictures[std::size_t(i % 4)]);
            ASSERT_EQ(HandToHand(&copy), noErr);
            ASSERT_TRUE(addPic(s, reinterpret_cast<PicHandle>(copy)));
        }
    }
    for (PicHandle p : pictures) KillPicture(p);
    const PicAnalysisBlock target = block(60, 40, padAndBar, 8); // also opens the worker pool
    const int threadsBefore = threadCount();

    CandidacySearch search;
    bool shown = false;
    search.finished = [&](std::vector<StampCandidate>&&) { shown = true; };
    // On a loaded machine the thread may not have made its first block by the first stop; a stop
    // before any block is a clean start for the next try, which waits longer.
    int cached = 0;
    for (int waitMillis : {30, 100, 300, 1000}) {
        search.getCandidacy({target}, 60, 40);
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMillis));
        const auto start = Clock::now();
        EXPECT_EQ(search.stopCandidaryThread(), 0);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        // The stop waits for the one stamp in hand, never for the thousands behind it (seconds of
        // work); a loaded machine running sanitized code may take a tenth of a second for that one.
        EXPECT_LT(took.count(), 500);
        EXPECT_FALSE(search.running());
        EXPECT_FALSE(search.isInterrupt.load()) << "a stopped search leaves the flag clear for the next";
        EXPECT_EQ(threadCount(), threadsBefore);
        // Whatever it handed over before it stopped is not shown.
        for (int i = 0; i < 20; ++i) runloop::RunLoop::main().runPosted();
        EXPECT_FALSE(shown);
        cached = 0;
        for (OBJ** s = getHeadObjSide(kSideStamp); s; s = q7n::obj::next(s))
            cached += stampPicParam(s) ? 1 : 0;
        if (cached > 0) break;
    }
    // It stopped in the middle: some blocks are made, not all.
    EXPECT_GT(cached, 0);
    EXPECT_LT(cached, kStamps);
    EXPECT_EQ(search.stopCandidaryThread(), 1);

    // A search that is not stopped still ends and is shown; one destroyed while it runs is gone
    // quietly.
    {
        CandidacySearch dropped;
        dropped.getCandidacy({target}, 60, 40);
    }
    for (int i = 0; i < 20; ++i) runloop::RunLoop::main().runPosted();
    EXPECT_EQ(threadCount(), threadsBefore);
}

} // namespace
} // namespace q7n::test

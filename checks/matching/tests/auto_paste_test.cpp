// The automatic paste entries with a recording double of the NC teaching's paste service: the cell
// paste leaves the board world as it found it, the board paste pastes a marked copy and sets undo
// up again, and the paste of several stamps skips a stamp with nothing to paste, stops at a failure
// and hands its notifications to the main run loop in order from its own thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "checks/matching/auto_paste.h"
#include "checks/matching/boardview_port.h"
#include "files/variation_menu.h"
#include "imaging/labelling/draw_tools.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/undo.h"
#include "model/stamps/pack_hooks.h"
#include "platform/system/run_loop.h"
#include "platform/toolbox/tests/qd_test_world.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

std::vector<std::uint8_t> pixelsOf(GWorldPtr w) {
    const PixMap& pm = **GetGWorldPixMap(w);
    const auto* base = reinterpret_cast<const std::uint8_t*>(pm.baseAddr);
    return std::vector<std::uint8_t>(base, base + std::size_t(pm.rowBytes) *
                                                      std::size_t(pm.bounds.bottom - pm.bounds.top));
}

class AutoPasteTest : public StoreTest {
protected:
    hooks::Hooks<matching::BoardViewPort>::Scoped viewScope;
    hooks::Hooks<matching::AutoPasteHooks>::Scoped pasteScope;
    hooks::Hooks<files::VariationShellHooks>::Scoped shellScope;
    hooks::Hooks<labelling::DrawToolHooks>::Scoped drawToolScope;
    hooks::Hooks<model::PackHooks>::Scoped packScope;
    ScopedValue<GWorldPtr> board{gWorld, nullptr};
    ScopedValue<GWorldPtr> live{gVDWorld, nullptr};
    ScopedValue<SInt16> zoom{gNowDZoom2, 0};
    ScopedValue<long> job{undoJob, 0};
    std::vector<std::string> calls;
    q7n::test::BoardDisplayRecorder boardDisplay;
};

TEST_F(AutoPasteTest, ACellPasteSeesTheLiveFrameUnzoomedAndLeavesTheBoardWorldAsBefore) {
    TestWorld boardWorld(32, Rect{0, 0, 24, 32});
    TestWorld liveWorld(32, Rect{0, 0, 48, 64});
    ASSERT_TRUE(boardWorld.ok() && liveWorld.ok());
    boardWorld.forEach(
        [&](int h, int v) { boardWorld.setPx(h, v, 0xFF000000u | std::uint32_t(h * 7 + v * 311)); });
    liveWorld.forEach([&](int h, int v) { liveWorld.setPx(h, v, 0xFF00FF00u); });
    gWorld = boardWorld.world();
    OBJ** stamp = newObj();
    const std::vector<std::uint8_t> before = pixelsOf(gWorld);

    auto& view = matching::boardViewPort();
    labelling::drawToolHooks().getNowDZoom2 = [] { return short(1); };
    hooks::Hooks<model::PackHooks>::get().DZoom2 = [&](unsigned char level) {
        calls.push_back("DZoom2 " + std::to_string(level));
    };
    view.drawObj = [&](CGrafPtr port) {
        calls.push_back(port == gWorld ? "drawObj board" : "drawObj elsewhere");
        return true;
    };
    matching::autoPasteHooks().doAutomaticPasteObjToCell = [&](OBJ** obj, GWorldPtr world) {
        calls.push_back(obj == stamp && world == gWorld ? "paste" : "paste wrong");
        // The paste sees the live frame in the board world, and draws its hits there.
        EXPECT_EQ(boardWorld.px(5, 5), 0xFF00FF00u);
        boardWorld.forEach([&](int h, int v) { boardWorld.setPx(h, v, 0xFFFF0000u); });
        return 7L;
    };

    // Without a live frame there is nothing to paste into.
    EXPECT_EQ(AutomaticPasteObjCell(stamp), 0);
    EXPECT_TRUE(calls.empty());

    gVDWorld = liveWorld.world();
    EXPECT_EQ(AutomaticPasteObjCell(stamp), 7);
    EXPECT_EQ(calls, (std::vector<std::string>{"DZoom2 0", "drawObj board", "paste", "DZoom2 1"}));
    EXPECT_TRUE(pixelsOf(gWorld) == before) << "the board world is not restored";
}

TEST_F(AutoPasteTest, ABoardPastePastesAMarkedCopyAndSetsUndoUpAgain) {
    OBJ** stamp = newObj();
    (**stamp).kind = 4;
    const long objects = countObj(0);
    OBJ** pasted = nullptr;
    matching::autoPasteHooks().AutomaticPasteObj_ByGV = [&](OBJ** copy) {
        pasted = copy;
        EXPECT_NE(copy, stamp);
        EXPECT_EQ((**copy).kind, 4);
        EXPECT_TRUE((**copy).flags & kObjFlagStampPicLocked);
        calls.push_back("paste");
        return 2L;
    };
    matching::autoPasteHooks().autoDeal = [&] {
        calls.push_back("autoDeal");
        return true;
    };
    boardDisplay.onUpdateMap = [&] { calls.push_back("updateMap"); };
    EXPECT_EQ(AutomaticPasteObjAll(stamp), 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"paste", "autoDeal", "updateMap"}));
    EXPECT_EQ(undoJob, matching::kUndoJobAutoPaste);
    EXPECT_FALSE((**stamp).flags & kObjFlagStampPicLocked);
    EXPECT_EQ(countObj(0), objects); // the copy is gone again
    ASSERT_NE(pasted, nullptr);
}

// Runs the paste of several stamps on a thread of its own, as the automatic-paste window does,
// while this thread runs the main loop; records what reaches the main thread.
TEST_F(AutoPasteTest, SeveralStampsOnAWorkerThreadSkipNothingToPasteStopAtAFailureAndPostInOrder) {
    struct Case {
        std::vector<long> answers; // the service's answer per stamp
        long returned;
        int pasted; // stamps handed to the service
    };
    const Case cases[] = {
        {{0, 3, 0}, 0, 3},
        {{-1, 4}, 0, 2},     // nothing to paste in the first: the next is pasted
        {{0, -2, 0}, -2, 2}, // a failure stops the rest and is returned
        {{-1, -1}, 0, 2},
    };
    const std::thread::id mainThread = std::this_thread::get_id();
    for (const Case& c : cases) {
        std::vector<OBJ**> stamps;
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            OBJ** s = newObj();
            (**s).kind = SInt16(i);
            stamps.push_back(s);
        }
        auto name = [&](OBJ** s) {
            return std::to_string(std::find(stamps.begin(), stamps.end(), s) - stamps.begin());
        };
        std::vector<std::string> mainCalls;
        bool allOnMain = true;
        auto onMain = [&](std::string text) {
            allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
            mainCalls.push_back(std::move(text));
        };
        auto& nc = matching::autoPasteHooks();
        nc.automatic_paste_progress = [&](double f) { onMain("progress " + std::to_string(int(f * 100))); };
        nc.automatic_paste_will_start = [&](OBJ** s) { onMain("start " + name(s)); };
        nc.automatic_paste_finished = [&](OBJ** s, bool ok) {
            onMain("finished " + name(s) + (ok ? " ok" : " not"));
        };
        matching::autoPasteHooks().autoDeal = [&] {
            onMain("autoDeal");
            return true;
        };
        boardDisplay.onUpdateMap = [&] { onMain("updateMap"); };
        // The service runs on the worker: it sees copies, answered by the kind they carry.
        std::vector<int> served;
        nc.AutomaticPasteObj_ByGV = [&](OBJ** copy) {
            served.push_back((**copy).kind);
            return c.answers[std::size_t((**copy).kind)];
        };
        undoJob = 0;

        std::vector<long> results(c.answers.size(), 99);
        std::atomic<bool> done{false};
        long returned = 1;
        std::thread worker([&] {
            returned = AutomaticPasteMultiObjToGV(stamps.data(), results.data(), long(stamps.size()));
            done = true;
        });
        while (!done) runloop::RunLoop::main().runPosted();
        worker.join();
        runloop::RunLoop::main().runPosted();

        EXPECT_EQ(returned, c.returned);
        ASSERT_EQ(int(served.size()), c.pasted);
        std::vector<std::string> expected;
        for (int i = 0; i < c.pasted; ++i) {
            EXPECT_EQ(served[std::size_t(i)], i);
            EXPECT_EQ(results[std::size_t(i)], c.answers[std::size_t(i)]);
            expected.push_back("progress 0");
            expected.push_back("start " + std::to_string(i));
            expected.push_back("finished " + std::to_string(i) +
                               (c.answers[std::size_t(i)] >= 0 ? " ok" : " not"));
        }
        for (std::size_t i = std::size_t(c.pasted); i < results.size(); ++i) EXPECT_EQ(results[i], 99);
        expected.push_back("autoDeal");
        expected.push_back("updateMap");
        EXPECT_EQ(mainCalls, expected);
        EXPECT_TRUE(allOnMain);
        EXPECT_EQ(undoJob, matching::kUndoJobAutoPaste);
        for (OBJ** s : stamps) disposeObj(s);
    }
}

} // namespace
} // namespace q7n::test

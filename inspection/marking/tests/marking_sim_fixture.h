// The bad-marking sequence against the simulated controller board: a program in memory whose NG
// places are centred in their fields (so a place is its field's move point), a marking unit, the
// stage travel 45,000 x 40,000, and the board's lines read back as stage moves and machine events.
// The review editor is a script of commands, answered one per place under review.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "inspection/marker_kernels.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/marking/marking_prefs.h"
#include "inspection/tests/scoped_live_view.h"
#include "machine/run_port.h"
#include "machine/tests/board_safety_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"

namespace q7n::test {

// The marking's settings by name.
using namespace q7n::marking;

// The system clock with the marking's fixed pauses taken out: a sleep of 100 ms or more (the half
// second before each stroke) moves this clock on at once instead of blocking; shorter sleeps (the
// controller line's polling, at most a few ticks) block for real, so the simulated board's answers
// still arrive on their own time. Nothing on the simulated board runs on a timer in these cases,
// so a pause only delays what follows it and never changes the order of the board's lines.
class PausesSkippedClock final : public time::Clock {
public:
    static constexpr std::int64_t kShortestSkipped = 100'000;

    std::int64_t wallMicros() override { return time::systemClock().wallMicros() + skipped_.load(); }
    std::int64_t monotonicMicros() override {
        return time::systemClock().monotonicMicros() + skipped_.load();
    }
    std::int32_t utcOffsetSeconds(std::int64_t unixSeconds) override {
        return time::systemClock().utcOffsetSeconds(unixSeconds);
    }
    void sleepMicros(std::int64_t micros) override {
        if (micros >= kShortestSkipped)
            skipped_ += micros;
        else
            time::systemClock().sleepMicros(micros);
    }

private:
    std::atomic<std::int64_t> skipped_{0};
};

// Answers the next command once per place under review (a new review position), 0 otherwise.
struct ScriptedEditor {
    std::vector<UInt16> commands;
    std::size_t next = 0;
    SInt32 answeredAt = 0;
    std::vector<SInt32> positions; // the review positions that got a command

    UInt16 operator()(badNGList* list) {
        if (list->position == 0 || list->position == answeredAt || next >= commands.size()) return 0;
        answeredAt = list->position;
        positions.push_back(list->position);
        return commands[next++];
    }
};

class MarkingSimTest : public BoardSafetyTest {
protected:
    explicit MarkingSimTest(const char* profile = "MMCB") : BoardSafetyTest(profile) {}

    void SetUp() override {
        BoardSafetyTest::SetUp();
        // Outlives every test: a reader that took the clock just before it is put back still finds it.
        static PausesSkippedClock pauses;
        time::setClock(&pauses);
        model::resetProgramState();
        std::memset(myConfig, 0, sizeof myConfig);
        prefs::write<SInt32>(kPrefResolution, 100);
        prefs::write<SInt32>(kPrefStageTravelX, 45000);
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        realPos = gRealRobotPos = {0, 0};
        gHasMarkingUnit = 1;
        g4ConerMaked = 0;
        gOverMarking = 0;
        screenButton = 0;
        *get_threadEnd() = 0;
        myConfig[kConfigMarkingMode] = 1;
        viewScope.set(Rect{0, 0, 480, 640});
        viewScope.setZoom(0, Rect{120, 160, 360, 480});
        auto& m = marking::markingHooks();
        m.options = [this] { return options; };
        m.reviewCommand = [this](badNGList* list) { return editor(list); };
        m.openReviewEditor = [this](badNGList*) { ++editorOpened; };
        m.setScreenButtonIsStop = [this](SInt16 stop) { stopFlag = stop; };
        // The cursors the window toolkit is asked to show.
        input::InputHooks shown;
        shown.showCursor = [this](short number) { cursors.push_back(number); };
        input::inputState().setHooks(std::move(shown));
        m.CommandOperationStopRunEject = [this](short operation, short cmd) {
            runCommands.push_back(std::to_string(operation) + " " + std::to_string(cmd));
            return cmd;
        };
    }
    void TearDown() override {
        input::inputState().reset();
        model::resetProgramState();
        std::memset(myConfig, 0, sizeof myConfig);
        gHasMarkingUnit = 0;
        gOverMarking = 0;
        screenButton = 0;
        realPos = gRealRobotPos = {0, 0};
        time::setClock(nullptr);
        BoardSafetyTest::TearDown();
    }

    // An NG object centred in the field at (x, y).
    static OBJ** ngPlace(SInt32 x, SInt32 y, SInt16 kind = kKindRECT) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).moveX = x;
        (**o).moveY = y;
        (**o).rect = Rect{230, 310, 250, 330};
        (**o).flags |= kObjFlagNG;
        return o;
    }

    // A new script of the review editor's commands.
    void script(std::vector<UInt16> commands) {
        editor = ScriptedEditor{};
        editor.commands = std::move(commands);
    }

    // The board's lines since the last clearRecord(): moves as "move x,y" in stage units of the
    // system, the marking events by number ("11" stroke, "22" short stroke, "13" / "15" the cap).
    std::vector<std::string> actions() {
        sim.waitSent(std::chrono::seconds(2));
        std::vector<std::string> out;
        for (const std::string& raw : commands()) {
            std::string c = raw;
            c.erase(0, std::min(c.find_first_not_of('>'), c.size()));
            if (c.empty()) continue;
            if (c[0] == 'J') {
                long a = 0, b = 0;
                if (std::sscanf(c.c_str() + 1, "%ld,%ld", &a, &b) != 2) continue;
                // SDX in-line boards count y from the far end, the MMCB board x.
                if (gContType == 3) b = 40000 - b;
                if (gContType == 2) a = 45000 - a;
                out.push_back("move " + std::to_string(a) + "," + std::to_string(b));
            } else if (c == "G-651" || c == "mc3") {
                out.push_back("11");
            } else if (c == "mc4") {
                out.push_back("22");
            } else if (c == "mc2") {
                out.push_back("15");
            } else if (c == "G-653") {
                out.push_back("cap");
            } else {
                out.push_back(c);
            }
        }
        return out;
    }
    std::vector<std::string> strokes() {
        std::vector<std::string> out;
        for (const std::string& a : actions())
            if (a == "11" || a == "22") out.push_back(a);
        return out;
    }
    // The stage moves of the marking strokes: the last move before each stroke.
    std::vector<std::string> marks() {
        std::vector<std::string> out;
        std::string lastMove;
        for (const std::string& a : actions()) {
            if (a.starts_with("move ")) lastMove = a.substr(5);
            if (a == "11") out.push_back(lastMove);
        }
        return out;
    }

    marking::MarkingOptions options;
    ScriptedEditor editor;
    int editorOpened = 0;
    SInt16 stopFlag = -1;
    std::vector<short> cursors;
    std::vector<std::string> runCommands;
    q7n::test::ScopedLiveView viewScope;
    hooks::Hooks<marking::MarkingHooks>::Scoped markingScope;
    hooks::Hooks<machine::RunPort>::Scoped runScope;
};

} // namespace q7n::test

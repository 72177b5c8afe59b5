// The alert object and its text builders, answered by a scripted operator on a fake clock: what
// each function shows and returns, the controller line, remote keys and the remote receiver
// answering an open alert, and a critical alert pausing the machine for exactly as long as it is up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/folders.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/alert_panels.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/alerts.h"
#include "platform/ui/tests/scripted_presenter.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/line_peers_stand_in.h"
#include "tests/support/test_support.h"

namespace {

using q7n::ui::AlertServices;

// Builds a Pascal string, a length byte followed by the text, so the text may have at most 255
// bytes. The pointer from operator* is valid while the object lives; a temporary in a call's
// arguments lasts until that call returns.
struct PanelText {
    explicit PanelText(const std::string& s) : bytes(1, static_cast<unsigned char>(s.size())) {
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    const unsigned char* operator*() const { return bytes.data(); }
    std::vector<unsigned char> bytes;
};

// The controller line, the machine and the peers on the line (a remote-control receiver, a line
// controller, a result server) as the alert sees them, recording what it switches.
struct FakeMachine {
    std::deque<std::string> lines;
    bool boardWaiting = false;
    bool customSensor = false;
    short detectAnswer = 0;
    short remoteKey = 0;
    short remoteButton = 0;
    long inlineLoader = 0;
    short commandJob = 0;
    // One list for all the hooks, so that the order of calls across different services can be
    // compared, not just their presence.
    std::vector<std::string> events;

    q7n::test::LinePeersStandIn peers;
    q7n::test::CommandButtonsStandIn commandRow;

    // The hooks capture this object and read its fields at each call, so a test can change an
    // answer after installing them. The object must stay in place for as long as the hooks can be
    // called.
    void install() {
        peers.onSerialButton = [this] { return remoteButton; };
        peers.onClearSerialButton = [this] {
            events.push_back("clear-button");
            // The press is used up here, as on a real receiver; otherwise the next poll would
            // report the same button again.
            remoteButton = 0;
        };
        peers.onLineEvent = [this](unsigned long e) { events.push_back("line " + std::to_string(e)); };
        peers.onResultServer = [this](short a) { events.push_back("result " + std::to_string(a)); };
        auto& s = q7n::hooks::Hooks<AlertServices>::get();
        // Asking for the length leaves the line queued; GetModemLine is what takes it off.
        s.GetModemLen = [this] { return lines.empty() ? 0L : long(lines.front().size()); };
        s.GetModemLine = [this](char* line) {
            if (lines.empty()) return false;
            // Writes at most 256 characters and the closing zero, so the caller's buffer has to
            // hold 257 bytes.
            std::snprintf(line, 257, "%s", lines.front().c_str());
            lines.pop_front();
            return true;
        };
        // The machine's reader: the letter after 0x14, after the unit digit when there is one.
        s.eventCode = [](std::string_view line) {
            const auto at = line.find('\x14');
            if (at == std::string_view::npos || at + 1 >= line.size()) return char(0);
            char c = line[at + 1];
            // A unit digit is skipped when something follows it: 0x14 then "2C" gives 'C', while
            // 0x14 then "!12" gives '!' because the digits come after the code. A line without
            // 0x14 has already given 0.
            if ((c == '1' || c == '2') && at + 2 < line.size()) c = line[at + 2];
            return c;
        };
        s.clearModemBuffer = [this] { events.push_back("clear"); };
        s.PCBSensor_IsCustom_Brell = [this] { return customSensor; };
        s.PCBSensor_IsWaitingInspection = [this] { return boardWaiting; };
        s.PCBSensor_ChangeToRemovePCBState = [this] { events.push_back("remove-state"); };
        s.DetectPCB = [this](short code) {
            events.push_back("detect " + std::string(1, char(code)));
            return detectAnswer;
        };
        s.remoteKey = [this] { return remoteKey; };
        s.RemoteControl_doAction = [this](int a) { events.push_back("remote " + std::to_string(a)); };
        commandRow.onCommandJob = [this] { return commandJob; };
        commandRow.onPause = [this] { events.push_back("pause"); };
        s.unpauseVideo = [this] { events.push_back("video"); };
        s.GetVelkoraInlineType = [this] { return inlineLoader; };
        s.sendLoaderFrame = [this](const char* frame) {
            // The first character of the frame is left out and the next three are recorded, so a
            // frame appears in the list as "frame RRB".
            events.push_back("frame " + std::string(frame + 1, 3));
            return true;
        };
        s.MMCBErrorSignal = [this](bool on) {
            events.push_back(on ? "error on" : "error off");
            return true;
        };
        s.PatrolLightBuzzerOFF = [this] { events.push_back("buzzer off"); };
    }
};

class AlertPanels : public ::testing::Test {
protected:
    // The log, the folders and the services are reached through free functions and outlast a
    // fixture, so they are set up anew before each test instead of being inherited from the one
    // before.
    AlertPanels() : presenter(clock) {
        Debug_Close();
        q7n::folders::reset();
        machine.install();
    }
    ~AlertPanels() override {
        // The filter is a global; resetting it here also covers a test that ends early while its
        // own filter is still set.
        setModalFilterProcPtr_vuzo(nullptr);
        Debug_Close();
        q7n::res::setFolder({});
        q7n::res::flush();
    }

    // Needs at least one alert to have been shown, since back() on an empty list is undefined.
    const q7n::ui::AlertPanel& last() { return presenter.shown.back(); }
    std::vector<std::string> titles() {
        std::vector<std::string> t;
        for (const auto& b : last().buttons) t.push_back(b.title);
        return t;
    }

    q7n::test::TempRoot root;
    // Declared before the presenter, which receives it in the constructor; members are built in
    // the order of their declaration.
    q7n::test::FakeClock clock;
    q7n::hooks::Hooks<AlertServices>::Scoped servicesScope;
    FakeMachine machine;
    q7n::test::ScriptedAlertPresenter presenter;
};

// Handles no event. The tests use its address, to see whether a filter is set and which one.
Boolean someFilter(DialogRef, EventRecord*, short*) {
    return false;
}

// The operator's button is an index from 0, and functions turn the same index into different
// results: index 1 gives 2 from doCaution_vuzo but 0 from doCaution3Item_vuzo and Caution, and
// index 2 gives 3, 2 or -1. Callers depend on these numbers, so each mapping is pinned separately.
TEST_F(AlertPanels, EachFunctionMapsItsButtonsAsItsCallersExpect) {
    const PanelText message("Replace the board?"), none("");
    struct Case {
        const char* name;
        std::function<int()> call;
        int button;
        int expected;
    };
    // The entries that use the Pascal texts capture them by reference, which holds because the
    // calls run inside this test.
    const Case cases[] = {
        {"doCaution_vuzo first", [] { return doCaution_vuzo(128, 1); }, 0, 1},
        {"doCaution_vuzo second", [] { return doCaution_vuzo(128, 1); }, 1, 2},
        {"doCaution3Item_vuzo first", [] { return doCaution3Item_vuzo(128, 61, 31999, 2); }, 0, 1},
        {"doCaution3Item_vuzo second", [] { return doCaution3Item_vuzo(128, 61, 31999, 2); }, 1, 0},
        {"doCaution3Item_vuzo third", [] { return doCaution3Item_vuzo(128, 61, 31999, 2); }, 2, 2},
        {"doCaution2_vuzo second", [&] { return doCaution2_vuzo(*message, nullptr, nullptr, nullptr); }, 1,
         2},
        {"doCaution5_vuzo third", [] { return doCaution5_vuzo("m", "a", "b", "c"); }, 2, 3},
        {"saveOr_Caution third", [] { return saveOr_Caution(3); }, 2, 3},
        {"Caution alternate", [] { return Caution("m", "a", "b", "c", nullptr); }, 1, 0},
        {"Caution other", [] { return Caution("m", "a", "b", "c", nullptr); }, 2, -1},
        {"CautionX second", [&] { return CautionX(*message); }, 1, 2},
        {"CautionXonlyOK second", [&] { return CautionXonlyOK(*message); }, 1, 2},
        {"NoteX always 1", [&] { return NoteX(*message); }, 0, 1},
        {"PlainAlertX third", [&] { return PlainAlertX(*message, *none, *none, *PanelText("Later")); }, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter.answer(c.button);
        EXPECT_EQ(c.call(), c.expected);
    }
}

TEST_F(AlertPanels, TextsComeFromTheTableTheListOrTheKey) {
    // The empty caution takes the table's "Caution"; an empty panel title too.
    Caution("", nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(last().message, "Caution");
    _Q7N_NSRunAlertPanel("", "details", "OK", nullptr, nullptr);
    EXPECT_EQ(last().message, "Caution");
    EXPECT_EQ(last().informative, "details");

    // The numbered text: not in the table, so the numbered list; neither, so the key.
    ASSERT_TRUE(q7n::res::indString(128, 61).has_value());
    EXPECT_EQ(getSTR_ByID_ITEM(128, 61), q7n::res::indString(128, 61).value());
    // Neither source has this text, so the key itself comes back, built from the list number and
    // the item: 31999 and 7 give "STR31999_7".
    EXPECT_EQ(getSTR_ByID_ITEM(31999, 7), "STR31999_7");

    doError_vuzo(31999, 7);
    EXPECT_EQ(last().message, "STR31999_7");
    EXPECT_EQ(titles(), (std::vector<std::string>{"OK"}));
    // With a single button, escape is not tied to the last button; the three-button caution below
    // does tie it.
    EXPECT_FALSE(last().escapeOnLastButton);

    presenter.answer(0);
    // The first pair of numbers selects the message and the second pair the third button's
    // caption, so the missing text 31999, 8 shows up as the key on that button.
    doCaution3Item_vuzo(128, 61, 31999, 8);
    EXPECT_EQ(titles(), (std::vector<std::string>{"OK", "Cancel", "STR31999_8"}));
    EXPECT_TRUE(last().escapeOnLastButton);

    // Pascal captions: empty ones take the table's defaults where the function says so.
    const PanelText empty(""), first("Yes"), third("Later");
    presenter.answer(0);
    doCaution3_vuzo(*PanelText("Go?"), *empty, *empty, *empty);
    // The first two empty captions fall back to "OK" and "Cancel"; an empty third one leaves the
    // button out.
    EXPECT_EQ(titles(), (std::vector<std::string>{"OK", "Cancel"}));
    presenter.answer(0);
    doCaution4_vuzo(*PanelText("Go?"), *empty, *empty, *third);
    // Unlike doCaution3_vuzo, this function has no default for the second caption: the empty one
    // drops out and "Later" moves up to second place.
    EXPECT_EQ(titles(), (std::vector<std::string>{"OK", "Later"}));
    presenter.answer(0);
    // The first two texts are joined into the message and the last two are captions, where a null
    // caption takes the default just as an empty one does.
    doCaution2_vuzo(*PanelText("Board "), *PanelText("missing"), *first, nullptr);
    EXPECT_EQ(last().message, "Board missing");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Yes", "Cancel"}));
    presenter.answer(0);
    searchRecentFile("job.prg");
    EXPECT_EQ(last().message, "job.prg " + getSTR_ByID_ITEM(128, 61));
    EXPECT_EQ(titles().size(), 3u);
}

TEST_F(AlertPanels, EachAlertIsLoggedWithItsAnswer) {
    presenter.answer(1);
    // The second button is the alternate one and returns 0, the number that the log then shows in
    // brackets.
    EXPECT_EQ(Alert("Axis %d lost", "Retry", "Stop", nullptr, "check the cable"), 0);
    std::ifstream in(q7n::folders::path(q7n::folders::Folder::Logs) / kLogFileName);
    std::stringstream log;
    log << in.rdbuf();
    // The message is logged as text, never used as a format.
    EXPECT_NE(log.str().find(">> Axis %d lost /check the cable"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("<< [0]"), std::string::npos) << log.str();
}

TEST_F(AlertPanels, LongPascalTextsAreCutAtAWholeCharacterNotDropped) {
    // 255 bytes: shown, cut to 253.
    doError2_vuzo(*PanelText(std::string(255, 'x')));
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(last().message, std::string(253, 'x'));
    EXPECT_EQ(last().style, q7n::ui::AlertStyle::Critical);

    // A two-byte character across the cut goes whole.
    doNote2_vuzo(*PanelText(std::string(252, 'y') + "\xC3\xA9" + "z"));
    ASSERT_EQ(presenter.shown.size(), 2u);
    EXPECT_EQ(last().message, std::string(252, 'y'));

    // An empty text shows nothing.
    doError2_vuzo(*PanelText(""));
    doNote2_vuzo(nullptr);
    // Still two, the number before both calls, so neither the empty nor the null text opened an
    // alert.
    EXPECT_EQ(presenter.shown.size(), 2u);
}

// A line reaches the open alert through the length, line and event code hooks. Code 'C' ends it
// unless a board waits; other codes go to DetectPCB, whose non-zero answer ends it and whose 0
// empties the line and leaves it open. An error report with both a waiting board and the custom
// sensor switches to the remove state instead.
TEST_F(AlertPanels, TheControllerLineAnswersAnOpenAlert) {
    struct Case {
        const char* name;
        std::string line;
        bool boardWaiting;
        bool customSensor;
        short detect;
        int expected; // 1: the operator's default button, the line did not end it
        std::vector<std::string> seen;
    };
    // The literals are split after \x14 because a hex escape takes in every hex digit that
    // follows, and 'A', 'B', 'C' and '2' are hex digits. The '!' is not one, so those lines need
    // no split.
    const Case cases[] = {
        {"return key",
         "\x14"
         "C\r",
         false,
         false,
         0,
         0,
         {}},
        {"return key on unit 2",
         "\x14"
         "2C\r",
         false,
         false,
         0,
         0,
         {}},
        {"return key while a board waits",
         "\x14"
         "C\r",
         true,
         false,
         0,
         1,
         {}},
        {"sensor accepted",
         "\x14"
         "A\r",
         false,
         false,
         3,
         0,
         {"detect A"}},
        {"sensor refused",
         "\x14"
         "B\r",
         false,
         false,
         0,
         1,
         {"detect B", "clear"}},
        {"plain reply", "OK\r", false, false, 0, 1, {}},
        {"customer error with a waiting board", "\x14!12\r", true, true, 0, 0, {"remove-state"}},
        {"error report outside the customer mode", "\x14!12\r", false, false, 0, 1, {"detect !", "clear"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning replaces the whole queue, so a line left unread by one case cannot answer the
        // next.
        machine.lines = {c.line};
        machine.boardWaiting = c.boardWaiting;
        machine.customSensor = c.customSensor;
        machine.detectAnswer = c.detect;
        // The operator would press the first button, for which Note returns 1; a result of 0
        // therefore shows that the line ended the alert.
        presenter.answer(0, 3);
        const int result = Note("waiting", "OK", "Stop", nullptr, nullptr);
        EXPECT_EQ(result, c.expected);
        // What the tick did, between the opening and the closing steps.
        std::vector<std::string> middle;
        for (const auto& e : machine.events)
            if (e.rfind("detect", 0) == 0 || e == "remove-state" || e == "clear") middle.push_back(e);
        // The alert empties the line once on opening and once on closing.
        ASSERT_GE(middle.size(), 2u);
        // For the refused sensor the filtered list is clear, detect B, clear, clear; without its
        // first and last entries, detect B and clear remain. The size check above has to come
        // first, because erasing from an empty vector is undefined.
        middle.erase(middle.begin());
        middle.pop_back();
        EXPECT_EQ(middle, c.seen);
        machine.events.clear();
    }
}

// The keys 27 and 13 are escape and return, and they count while a modal filter is set. The
// receiver's button needs no filter. An expected -1 means that nothing remote answered and the
// operator's third button was used.
TEST_F(AlertPanels, RemoteKeysNeedTheFilterAndTheReceiverAlwaysAnswers) {
    struct Case {
        const char* name;
        bool filter;
        short key;
        short button;
        int expected;
    };
    const Case cases[] = {
        {"escape with filter", true, 27, 0, 0},      {"return with filter", true, 13, 0, 1},
        {"escape without filter", false, 27, 0, -1}, {"receiver button", false, 0, 'G', 0},
        {"receiver stop key", false, 0, 67, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setModalFilterProcPtr_vuzo(c.filter ? someFilter : nullptr);
        machine.remoteKey = c.key;
        machine.remoteButton = c.button;
        presenter.answer(2, 3); // the operator would press "other"
        EXPECT_EQ(Caution("m", "a", "b", "c", nullptr), c.expected);
        const bool cleared =
            std::find(machine.events.begin(), machine.events.end(), "clear-button") != machine.events.end();
        // 67 is the letter 'C'. Its press is cleared by the alert, while 'G' ends the alert with
        // the same result but leaves the press standing.
        EXPECT_EQ(cleared, c.button == 67);
        machine.events.clear();
    }
}

TEST_F(AlertPanels, ACriticalAlertPausesTheMachineOnlyWhileItIsUp) {
    machine.inlineLoader = 1;
    machine.commandJob = 6;
    std::vector<std::string> whileOpen;
    // The copy is taken at the moment the panel is shown, which separates the steps that open the
    // alert from those that close it.
    presenter.onShow = [&](const q7n::ui::AlertPanel&) { whileOpen = machine.events; };
    doError_vuzo(128, 1);
    const std::vector<std::string> opening{"clear", "result 0",  "line 9",   "pause",
                                           "video", "frame RRB", "remote 2", "error on"};
    EXPECT_EQ(whileOpen, opening);
    std::vector<std::string> closing(machine.events.begin() + std::ptrdiff_t(opening.size()),
                                     machine.events.end());
    // Most closing steps undo an opening one: frame RR0 answers RRB, remote 3 answers 2, error off
    // answers on, and the line and result events change from 9 to 10 and from 0 to 1.
    EXPECT_EQ(closing, (std::vector<std::string>{"frame RR0", "remote 3", "buzzer off", "error off", "clear",
                                                 "line 10", "result 1"}));

    // A note pauses nothing; without the in-line loader no frame goes out.
    machine.events.clear();
    machine.inlineLoader = 0;
    doNote_vuzo(128, 1);
    // What remains for a note is the part shared with a critical alert: emptying the line, and the
    // line and result events around it.
    EXPECT_EQ(machine.events,
              (std::vector<std::string>{"clear", "result 0", "line 9", "clear", "line 10", "result 1"}));
    machine.events.clear();
    doError_vuzo(128, 1);
    // Just the frames are counted here; the other steps of a critical alert were compared in full
    // above.
    EXPECT_EQ(std::count_if(machine.events.begin(), machine.events.end(),
                            [](const std::string& e) { return e.rfind("frame", 0) == 0; }),
              0);
}

TEST_F(AlertPanels, TheFilterOfACautionIsSetOnlyWhileItIsUp) {
    std::vector<std::string> remote;
    auto& s = q7n::hooks::Hooks<AlertServices>::get();
    // Both hooks write to a local list through a reference, so alerts that use them have to finish
    // before the test body ends. The message is a Pascal string: m[0] is its length and the text
    // starts at m + 1.
    s.send2MyServer = [&](void*, ConstStr255Param m) {
        remote.push_back("open " + std::string(reinterpret_cast<const char*>(m + 1), m[0]));
    };
    s.closeCommand2MyServer = [&](void*) { remote.push_back("close"); };
    bool filterWhileOpen = false;
    presenter.onShow = [&](const q7n::ui::AlertPanel&) {
        // Read while the panel is up, since the filter is already null again by the time CautionX
        // returns.
        filterWhileOpen = gModalFilterProcPtr == someFilter;
    };
    presenter.answer(1);
    EXPECT_EQ(CautionX(*PanelText("Stop?"), someFilter), 2);
    EXPECT_TRUE(filterWhileOpen);
    EXPECT_EQ(gModalFilterProcPtr, nullptr);
    EXPECT_EQ(remote, (std::vector<std::string>{"open Stop?", "close"}));

    remote.clear();
    ErrorX(*PanelText("Jam"), someFilter);
    EXPECT_TRUE(filterWhileOpen);
    EXPECT_EQ(gModalFilterProcPtr, nullptr);
    // ErrorX sets and resets the filter as CautionX does, but sends neither an open nor a close
    // message to the server.
    EXPECT_TRUE(remote.empty());
}

} // namespace

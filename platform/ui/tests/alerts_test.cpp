/*
 * Calls the alert functions against a scripted presenter, which supplies the operator's button and
 * records the panels in presenter.shown, and checks what comes back. Where the choice of button
 * matters, a test queues it with presenter.answer first, then makes the call, then compares the
 * result, the recorded panel or the log. Service hooks let a test count idle passes, buffer
 * clearing and emergency calls while panels open and close. Hooks, the log, the resource folder
 * and the idle switch are process-wide, so they have to be put back between tests. The last test
 * runs without the presenter.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/folders.h"
#include "platform/system/run_loop.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/alerts.h"
#include "platform/ui/tests/scripted_presenter.h"
#include "tests/support/test_support.h"

namespace {

using q7n::test::ScriptedAlertPresenter;

// Pascal strings for the text alerts.
struct PStr {
    // The first byte is the length, so "Message" becomes 7 followed by seven characters. The cast
    // keeps the low eight bits: a text of 256 bytes would get length 0, so callers stay at 255 or
    // below.
    explicit PStr(const std::string& s) : bytes(1, static_cast<unsigned char>(s.size())) {
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    // The pointer belongs to the vector, so the PStr must outlive the alert call that reads it.
    const unsigned char* operator*() const { return bytes.data(); }
    std::vector<unsigned char> bytes;
};

class Alerts : public ::testing::Test {
protected:
    Alerts() : presenter(clock) {
        Debug_Close(); // the log opens again in this test's own folder
        q7n::folders::reset();
    }
    // The hooks are lambdas that capture a test's locals by reference. Those locals are gone when
    // this destructor runs, so the hooks must be removed before another test shows an alert. This
    // body also runs before the members are destroyed, so the log is closed while root still
    // exists.
    ~Alerts() override {
        q7n::hooks::Hooks<q7n::ui::AlertServices>::set({});
        Debug_Close();
        q7n::res::setFolder({});
        q7n::res::flush();
    }

    // Reads the file from disk, so it finds only what has already been written out. If the file
    // can't be opened, the result is an empty string.
    std::string logText() {
        std::ifstream in(q7n::folders::path(q7n::folders::Folder::Logs) / kLogFileName);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The order of these members matters. root exists before the constructor body resets the
    // folders, and clock is built before the presenter that receives it and destroyed after it.
    q7n::test::TempRoot root;
    q7n::test::FakeClock clock;
    ScriptedAlertPresenter presenter;
};

struct AlertMappingCase {
    const char* family;
    std::function<int()> call;
    // Counted from 0 over the buttons actually on the panel, so leaving out an empty title shifts
    // the ones after it.
    int button;   // the button the operator presses
    int expected; // what the call returns
};

// The doCaution calls return the button's place counted from 1, while myAlert returns 1, 0 or -1
// for default, alternate and other. The result follows the button's role, not its position: with
// an empty second title, doCaution4 shows two buttons and pressing index 1 still gives 3, just as
// myAlert without an alternate gives -1.
TEST_F(Alerts, EachFamilyMapsItsButtons) {
    const PStr empty(""), msg("Message"), second(" more"), yes("Yes"), no("No"), later("Later");
    const AlertMappingCase cases[] = {
        {"doCaution default", [] { return doCaution(128, 71); }, 0, 1},
        {"doCaution second", [] { return doCaution(128, 71); }, 1, 2},
        {"doCautionNoIdle", [] { return doCautionNoIdle(128, 71); }, 1, 2},
        {"doCautionMousePos", [] { return doCautionMousePos(128, 71); }, 0, 1},
        {"doCaution2", [&] { return doCaution2(*msg, *second); }, 1, 2},
        {"doCaution22", [&] { return doCaution22(*msg, *second, *yes, *no); }, 1, 2},
        {"doCaution4 third", [&] { return doCaution4(*msg, *yes, *no, *later); }, 2, 3},
        {"doCaution4 no second", [&] { return doCaution4(*msg, *yes, *empty, *later); }, 1, 3},
        {"doCaution5 third", [] { return doCaution5("Message", "Yes", "No", "Later"); }, 2, 3},
        {"myAlert default", [] { return myAlert("m", "Go", "Back", "Other"); }, 0, 1},
        {"myAlert alternate", [] { return myAlert("m", "Go", "Back", "Other"); }, 1, 0},
        {"myAlert other", [] { return myAlert("m", "Go", "Back", "Other"); }, 2, -1},
        {"myAlert other without alternate", [] { return myAlert("m", "Go", "", "Other"); }, 1, -1},
        {"myAlertWithNoEvent OK", [] { return myAlertWithNoEvent("m"); }, 0, 1},
        {"myAlertWithNoEvent Exit", [] { return myAlertWithNoEvent("m"); }, 1, 0},
        {"myAlertWithNoEvent titled", [] { return myAlertWithNoEvent("m", "A", "B"); }, 1, 0},
        {"myAlertWithNoEventOKOnly", [] { return myAlertWithNoEventOKOnly("m"); }, 0, 1},
        {"myCautiontWithLocalized", [] { return myCautiontWithLocalized("k", "d", "a"); }, 1, 0},
    };
    for (const auto& c : cases) {
        presenter.answer(c.button);
        EXPECT_EQ(c.call(), c.expected) << c.family;
    }
}

TEST_F(Alerts, PanelsSayWhatTheFamilyGives) {
    const PStr empty(""), msg("Joined"), second(" text");
    presenter.answer(0);
    doCaution22(*msg, *second, *empty, *empty);
    presenter.answer(0);
    myAlert("three empty", "", "", "");
    presenter.answer(0);
    myAlertWithNSString("styled", 3);
    presenter.answer(0);
    myCautiontWithLocalized("No such key", "OK", "");
    doError(128, 72);
    // Stops the test here if a panel is missing, because the checks below index up to shown[4].
    ASSERT_EQ(presenter.shown.size(), 5u);

    const auto& caution = presenter.shown[0];
    EXPECT_EQ(caution.message, "Joined text");
    ASSERT_EQ(caution.buttons.size(), 2u); // empty titles take the table's titles
    EXPECT_EQ(caution.buttons[0].title, "OK");
    EXPECT_EQ(caution.buttons[1].title, "Cancel");
    EXPECT_TRUE(caution.keepsSerialEvents);

    const auto& plain = presenter.shown[1];
    ASSERT_EQ(plain.buttons.size(), 1u); // three empty titles: one "OK"
    EXPECT_EQ(plain.buttons[0].title, "OK");
    EXPECT_EQ(plain.icon, "stopIcon.png");
    EXPECT_TRUE(plain.informative.empty());

    EXPECT_EQ(presenter.shown[2].style, q7n::ui::AlertStyle::Critical);
    EXPECT_TRUE(presenter.shown[2].icon.empty());
    EXPECT_EQ(presenter.shown[3].message, "No such key"); // a key without text shows itself
    // The expected text is read from the same list the alert uses, so rewording the resource
    // doesn't break the test.
    EXPECT_EQ(presenter.shown[4].message, q7n::res::indString(128, 72).value());
}

// Kind 3 asks with text 3 of the list; kinds 0, 1 and 2 ask with text 17. The answer is the button
// index plus one whatever the kind, so {0, 2, 17, 3} presses Cancel and expects 3.
TEST_F(Alerts, SaveQuestionNamesShuttingDownOnlyForItsOwnKind) {
    struct Case {
        short kind;
        int button;
        short text;     // of list 129
        short expected; // answer
    };
    const Case cases[] = {
        {3, 0, 3, 1}, {3, 1, 3, 2}, {3, 2, 3, 3}, {2, 0, 17, 1}, {1, 1, 17, 2}, {0, 2, 17, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        presenter.answer(c.button);
        EXPECT_EQ(saveOr_Caution(c.kind), c.expected);
        ASSERT_FALSE(presenter.shown.empty());
        const auto& panel = presenter.shown.back();
        EXPECT_EQ(panel.message, q7n::res::indString(129, c.text).value());
        ASSERT_EQ(panel.buttons.size(), 3u);
        EXPECT_EQ(panel.buttons[0].title, "Save");
        EXPECT_EQ(panel.buttons[1].title, "Don't Save");
        EXPECT_EQ(panel.buttons[2].title, "Cancel");
    }
    // If the two texts were equal, the message checks above could not tell the kinds apart.
    EXPECT_NE(q7n::res::indString(129, 3).value(), q7n::res::indString(129, 17).value());
}

// STR900_1 is in both places and the table wins. Entry 2 has no table key, so it comes from the
// list, and entry 3 is in neither. The button title comes from the table's DITL128_1.
TEST_F(Alerts, NumberedTextsPreferTheAlertTable) {
    auto dir = root.path() / "res";
    std::filesystem::create_directories(dir / "strings");
    std::filesystem::create_directories(dir / "STR#");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the folder is switched.
    std::ofstream(dir / "strings" / "AlertStr.json")
        << R"({"STR900_1": "from the table", "DITL128_1": "Fine"})";
    std::ofstream(dir / "STR#" / "900.json") << R"(["from the list", "second of the list"])";
    q7n::res::setFolder(dir);
    q7n::res::flush();
    doNote(900, 1);
    doNote(900, 2);
    doNote(900, 3); // missing: an empty message
    ASSERT_EQ(presenter.shown.size(), 3u);
    EXPECT_EQ(presenter.shown[0].message, "from the table");
    EXPECT_EQ(presenter.shown[1].message, "second of the list");
    EXPECT_EQ(presenter.shown[1].buttons[0].title, "Fine");
    EXPECT_EQ(presenter.shown[2].message, "");
}

TEST_F(Alerts, IdleStepKeepsRunningWhileThePanelIsOpen) {
    std::vector<short> modes;
    q7n::hooks::Hooks<q7n::ui::AlertServices>::set({.idling = [&](short mode) -> short {
        modes.push_back(mode);
        return 0;
    }});
    std::size_t timersBefore = q7n::runloop::RunLoop::main().timerCount();
    presenter.onShow = [&](const q7n::ui::AlertPanel&) {
        EXPECT_EQ(q7n::runloop::RunLoop::main().timerCount(), timersBefore + 1);
    };
    presenter.answer(0, 10); // the operator answers after one second
    EXPECT_EQ(myAlert("m", "OK", "", ""), 1);
    // At once, then every 0.1 s: eleven passes of the idle step in mode 1.
    EXPECT_EQ(modes, std::vector<short>(11, 1));
    EXPECT_EQ(q7n::runloop::RunLoop::main().timerCount(), timersBefore); // the timer went with the panel
    // The callback expects one extra timer, which would fail for the panels below that run without
    // one.
    presenter.onShow = nullptr;

    modes.clear();
    presenter.answer(0, 5);
    myAlertWithNSString("m", 0);
    // One pass at once plus five steps of 0.1 s.
    EXPECT_EQ(modes.size(), 6u);

    // The panels without the idle step and the toolkit's alerts run no idle timer.
    modes.clear();
    // Five steps of waiting give an idle timer time to fire, so an empty list really means that
    // none ran.
    presenter.answer(0, 5);
    myAlertWithNoEvent("m");
    presenter.answer(0, 5);
    doCaution(128, 71);
    EXPECT_TRUE(modes.empty());
}

TEST_F(Alerts, ControllerCommandCClosesThePanel) {
    int calls = 0;
    q7n::hooks::Hooks<q7n::ui::AlertServices>::set(
        {.idling = [&](short) -> short { return ++calls == 3 ? 67 : 0; }});
    // The answer is due after 50 steps, but the third idle pass comes after two, so it is the
    // hook's 67 that ends the panel. The result 1000 differs from every button result, and the
    // count staying at 3 shows that the idle step stops with the panel.
    presenter.answer(0, 50);
    EXPECT_EQ(myAlert("m", "OK", "Cancel", ""), 1000);
    EXPECT_EQ(calls, 3);
    calls = 0;
    presenter.answer(0, 50);
    myAlert("one text"); // no result, but closed the same way
    EXPECT_EQ(calls, 3);
}

TEST_F(Alerts, PanelsWithoutIdleStepEmptyTheControllerBuffer) {
    int cleared = 0;
    q7n::hooks::Hooks<q7n::ui::AlertServices>::set({.clearModemBuffer = [&] { ++cleared; }});
    // The buffer is emptied after each panel closes, not before it opens.
    presenter.onShow = [&](const q7n::ui::AlertPanel&) {
        // The panel being opened is already in shown, so size minus one is the number of panels
        // closed so far: 0 for the first, 1 for the second.
        EXPECT_EQ(cleared, int(presenter.shown.size()) - 1);
    };
    presenter.answer(0);
    myAlertWithNoEvent("m");
    presenter.answer(0);
    myAlertWithNoEventOKOnly("m");
    presenter.answer(0);
    myCautiontWithLocalized("m", "", "");
    EXPECT_EQ(cleared, 3);
    presenter.answer(0);
    myAlert("m");
    EXPECT_EQ(cleared, 3);
}

// The switch is set to 1 so that a change shows. The four NoIdle calls must read 0 while their
// panel is open, doNote2 reads 1 as the comparison, and the value must be 1 again afterwards.
TEST_F(Alerts, NoIdleVariantsClearTheSwitchWhileOpen) {
    IdleAlertEnable = 1;
    std::vector<SInt32> seen;
    presenter.onShow = [&](const q7n::ui::AlertPanel&) { seen.push_back(IdleAlertEnable); };
    int emergencies = 0;
    q7n::hooks::Hooks<q7n::ui::AlertServices>::set({.hsEmergency = [&](int v) {
        EXPECT_EQ(v, 0);
        EXPECT_TRUE(seen.empty() || seen.size() == 4); // before its own panel
        ++emergencies;
        return 0;
    }});
    const PStr msg("m");
    doNoteNoIdle(128, 71);
    doCautionNoIdle(128, 71);
    doErrorOut2NoIdle(*msg);
    doNote2(*msg);
    doCaution2NoIdle(*msg, *msg);
    EXPECT_EQ(seen, (std::vector<SInt32>{0, 0, 0, 1, 0}));
    EXPECT_EQ(IdleAlertEnable, 1);
    EXPECT_EQ(emergencies, 1);
    // The fixture doesn't restore this global, so the test does.
    IdleAlertEnable = 0;
}

// Of the five calls, two show a panel and count as logged: "Disk full" and the text of 253 bytes.
// An empty text, one of 254 bytes and a null pointer show nothing.
TEST_F(Alerts, ErrorTextsAreLoggedAndLengthRulesHold) {
    const PStr logged("Disk full"), empty(""), tooLong(std::string(254, 'x')), longest(std::string(253, 'y'));
    // The counter is global and keeps what earlier tests added, so only the difference is
    // compared.
    SInt32 before = gWrite2LogCount;
    doErrorOut2(*logged);
    doErrorOut2(*empty);
    doStopAlert2(*tooLong);
    doNote2(*longest);
    doStopAlert2(nullptr);
    EXPECT_EQ(gWrite2LogCount - before, 2);
    ASSERT_EQ(presenter.shown.size(), 2u);
    EXPECT_EQ(presenter.shown[0].message, "Disk full");
    EXPECT_EQ(presenter.shown[1].message.size(), 253u);
    EXPECT_NE(logText().find("Disk full"), std::string::npos);

    presenter.answer(0);
    // The percent signs are there to catch the text being used as a format string, which would
    // read arguments that were not passed.
    doCaution5("Asked %s and %d", "", "", "");
    EXPECT_NE(logText().find("Asked %s and %d"), std::string::npos); // logged as it is
    EXPECT_EQ(presenter.shown.back().message, "Asked %s and %d");
    EXPECT_EQ(presenter.shown.back().buttons[0].title, "OK");
}

// Uses no fixture, so no scripted presenter exists and nothing queues an answer. The calls must
// still return, with the default button's 1.
TEST(HeadlessAlerts, AnswerTheDefaultButtonAndLog) {
    q7n::test::TempRoot root;
    Debug_Close();
    q7n::folders::reset();
    EXPECT_EQ(myAlert("nobody here", "Go", "Back", ""), 1);
    EXPECT_EQ(doCaution(128, 71), 1);
    std::ifstream in(q7n::folders::path(q7n::folders::Folder::Logs) / kLogFileName);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_NE(s.str().find("[alert] nobody here"), std::string::npos);
    // Closes the log while root, which holds its folder, is still in scope.
    Debug_Close();
}

} // namespace

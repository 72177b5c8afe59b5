// Quitting with a real program under a fresh folder: the questions of the termination request,
// the save before quitting, the order in which the companion links, the lights and the end of the
// application are dealt with, and what the end of the application leaves closed and freed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "app/quit.h"
#include "app/start_up.h"
#include "app/unbuilt_port.h"
#include "checks/color/replace_colour_edit.h"
#include "checks/learndiff/hist_board.h"
#include "checks/learndiff/hist_sample_pool.h"
#include "checks/measure/angle_link.h"
#include "checks/measure/area_editor_bag.h"
#include "checks/measure/area_rendering.h"
#include "checks/measure/tests/scripted_angle_program.h"
#include "editor/globalview/global_view_port.h"
#include "editor/globalview/hd_image.h"
#include "editor/globalview/vr_screen.h"
#include "editor/tools/edit/palette_window_hooks.h"
#include "editor/tools/edit/stamp_palette_list.h"
#include "files/tests/program_fixture.h"
#include "imaging/cache/sleep_queue.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/run/line_port.h"
#include "machine/controller_tools.h"
#include "machine/lighting_state.h"
#include "machine/line_links.h"
#include "machine/roll_printer.h"
#include "machine/serial_ports.h"
#include "machine/tests/controller_line_fixture.h"
#include "machine/tests/open_serial_monitor.h"
#include "model/settings/prefers.h"
#include "model/settings/settings_hooks.h"
#include "model/shell_state.h"
#include "platform/log/model_access.h"
#include "platform/resources/resources.h"
#include "platform/system/message_port_client.h"
#include "platform/system/port_names.h"
#include "platform/toolbox/events.h"
#include "review/message_port.h"
#include "sim/machine_sim.h"
#include "tests/support/scoped_value.h"
#include "ui/main_window.h"

namespace q7n::test {
namespace {

using app::TerminateReply;
using Calls = std::vector<std::string>;

// The quit tests' program: two objects on side A, unsaved, named "board" in the test's folder;
// the slots of the links and windows not built yet record their calls.
// An open replace-colour editor (without a window) that tells when it is destroyed, and whether
// the main window was still there then.
class RecordedReplaceColorEditor final : public color::CReplaceColorEdit {
public:
    // The reference is kept, not a copy, so the closing lands in the same list as the service
    // calls and its place among them can be checked. The list must outlive the editor.
    explicit RecordedReplaceColorEditor(std::vector<std::string>& calls) : calls_(calls) {}
    ~RecordedReplaceColorEditor() override {
        // The global is read at the moment of destruction. ExitApplDisposesSavesAndRestoresInOrder
        // expects the plain text, so the main window has to be gone before this editor is
        // destroyed.
        calls_.push_back(gMainWindowClass ? "CloseReplaceColorEditClass with the main window"
                                          : "CloseReplaceColorEditClass");
    }

private:
    std::vector<std::string>& calls_;
};

// Fixture for both halves of quitting: the termination request, answered through the delegate, and
// the teardown done by QuitProgram and exitAppl. Replaced services append a line to calls, so a
// test compares one list to check which services ran and in what order.
class QuitTest : public ProgramTest {
protected:
    // Members are constructed before this runs, so the zeroed globals and hook scopes are already
    // in place when the handlers below are installed.
    void SetUp() override {
        ProgramTest::SetUp();
        gPreH = NewHandleClear(kPrefersSize);
        {
            SideScope side(kSideA);
            makeList(2);
        }
        // The file does not exist yet: its FSSpec names it all the same.
        ASSERT_EQ(q7n::fm::makeSpec(dir() / "board", &gFs), fnfErr);
        // Every test starts with unsaved changes. A test that needs an unchanged program has to
        // set upeddata to 0 itself, or the save question comes up.
        upeddata = 1;
        upedconfig = 0;
        // This points into the fixture, so TearDown sets it back to null before the fixture is
        // destroyed.
        cocoaMainMain = &delegate;
        // The copy has to be taken before the next line replaces cleanSharedMemory; TearDown puts
        // the whole structure back from it, including an endEventLoop that a test replaced.
        savedSystem = app::shellSystem();
        app::shellSystem().cleanSharedMemory = [this] { calls.push_back("ShareMem_CleanAll"); };
        // The idle block as the open question sees it.
        auto& alerts = hooks::Hooks<ui::AlertHooks>::get();
        // The handler already installed is copied and captured by value. The replacement passes
        // the question on to it; calling alerts.runModal from inside the replacement would call
        // itself without end.
        auto answer = alerts.runModal;
        alerts.runModal = [this, answer](const ui::AlertPanel& panel, ui::ModalSession& session) {
            idleBlockDuringQuestion.push_back(full_block_timer_idle);
            return answer(panel, session);
        };
        recordServices();
    }
    // Runs while the hook scopes are still alive, since they are members. What the test made is
    // released first, and the base fixture is taken down last.
    void TearDown() override {
        DeleteStampPalette();
        app::shellSystem() = savedSystem;
        // Needed after a test that really terminated: with the mark still set, a later
        // terminateApplication would do nothing, as the second call in
        // TerminationBlocksTheIdleForGoodAndEndsOnce shows.
        app::resetApplicationTerminated();
        cocoaMainMain = nullptr;
        clearProgram();
        DisposeHandle(gPreH);
        gPreH = nullptr;
        upeddata = 0;
        upedconfig = 0;
        ProgramTest::TearDown();
    }

    void record(const char* name) { calls.push_back(name); }

    // Fills the service slots with handlers that note a call and do nothing else. The text noted
    // is not always the name of the slot: orderPaletteOut gives disposeStampPallet_, and
    // CloseNGListViewVuzo gives closeGlobalDp. Expected lists must use the noted text.
    void recordServices() {
        auto& tools = app::serviceToolsPort();
        tools.Quit_Robot = [this] { record("Quit_Robot"); };
        tools.closeSupervisorWindow = [this] { record("closeSupervisorWindow"); };
        tools.disposeBlockBarCodeNumber = [this] { record("disposeBlockBarCodeNumber"); };
        tools.DisposeHourMeterWindow = [this] { record("DisposeHourMeterWindow"); };
        globalview::globalViewPort().CloseOverLayWinQ7N = [this] { record("CloseOverLayWinQ7N"); };
        auto& line = app::linePort();
        line.BTQ_terminateBTQServer = [this] { record("BTQ_terminateBTQServer"); };
        line.NeximInterface_closeInterface = [this] { record("NeximInterface::closeInterface"); };
        // The program's objects are cleared between the LAN link and the printer port.
        inspection::linePort().RemoveLAN = [this] {
            // The text depends on whether side A still has objects at the time of the call, which
            // turns the order of the two steps into something a list comparison can see.
            record(count(kSideA) != 0 ? "RemoveLAN" : "RemoveLAN, no objects");
        };
        // The arguments become part of the entry, so a wrong value fails the comparison as well as
        // a missing call. Type 65535, value 4, a null pointer and length 0 give
        // "RemoteControl_SendPacketNoWait 65535 4 nodata 0".
        line.RemoteControl_SendPacketNoWait = [this](UInt16 type, SInt32 value, const void* data,
                                                     SInt32 length) {
            calls.push_back("RemoteControl_SendPacketNoWait " + std::to_string(type) + " " +
                            std::to_string(value) + (data ? " data" : " nodata") + " " +
                            std::to_string(length));
            return OSErr(0);
        };
        measure::areaEditorHooks().DisposeAreaMeasureClass = [this] { record("DisposeAreaMeasureClass"); };
        // A stamp palette shown (each test makes it): leaving hides it and destroys it.
        edit::paletteWindow().paletteVisible = [] { return true; };
        edit::paletteWindow().orderPaletteOut = [this] { record("disposeStampPallet_"); };
        // An NG list view stands open: leaving closes the result views with it.
        globalview::globalViewPort().isNGListView = [] { return true; };
        globalview::globalViewPort().CloseNGListViewVuzo = [this] { record("closeGlobalDp"); };
        // The histogram sample pool tells its list that it was emptied.
        learndiff::histSamplePool().reactions().changed = [this] { record("clear_HistDeAnalyze"); };
        // Only the 'shut' event leaves an entry. Other events are answered with success and stay
        // out of the list.
        machine::controllerToolHooks().SendAppleEventToSystemProcess = [this](OSType id) {
            if (id == FOUR_CHAR_CODE("shut")) record("doShutDown");
            return OSErr(0);
        };
        hooks::Hooks<model::SettingsHooks>::get().saveRecentFiles = [this] { record("doSavePrefer"); };
    }

    std::filesystem::path programFile() const { return dir() / "board"; }

    // Members are destroyed in reverse order, so the hook scopes declared further down go before
    // the delegate and the lists that the handlers write to. Keep new scopes below them.
    app::MainWinQ7NAppDelegate delegate;
    app::ShellSystem savedSystem;
    Calls calls;
    // This list and the next grow together, one entry in each for every text the monitor receives,
    // so the same index in both belongs to the same command.
    std::vector<std::string> lightCommands;
    std::vector<SInt16> quitCodeAtLights;
    std::vector<SInt32> idleBlockDuringQuestion;

    hooks::Hooks<globalview::GlobalViewPort>::Scoped viewScope;
    ScopedValue<SInt16> quit{gQuit, 0};
    ScopedValue<SInt32> fullBlock{full_block_timer_idle, 0};
    ScopedValue<SInt32> block{block_timer_idle, 0};
    ScopedValue<SInt16> editMode{gEditMode, 0};
    ScopedValue<SInt32> doubleSide{gIsDoubleSideModel, 0};
    ScopedValue<SInt32> hasDOAL{gHasDOAL, 0};
    ScopedValue<SInt32> hasSideLamp{gHasSideLamp, 0};
    ScopedValue<SInt32> ledSleep{gNowLEDSleep, 0};
    ScopedValue<SInt32> sleepLevel{gWLED_Sleep_PWM, 0};
    ScopedValue<SInt32> mainLevel{gWLED_PWM, 0};
    ScopedValue<SInt32> mainSent{gWLED_PWM0, 0};
    ScopedValue<SInt32> fullField{gDOAL_FF_Stat, 0};
    hooks::Hooks<app::ServiceToolsPort>::Scoped toolsScope;
    hooks::Hooks<app::ReviewPort>::Scoped reviewScope;
    hooks::Hooks<app::LinePort>::Scoped lineScope;
    hooks::Hooks<inspection::LinePort>::Scoped runLineScope;
    hooks::Hooks<measure::AreaEditorHooks>::Scoped areaEditorScope;
    hooks::Hooks<edit::StampPaletteWindowHooks>::Scoped paletteWindowScope;
    hooks::Hooks<app::StampEditorPort>::Scoped stampEditorScope;
    hooks::Hooks<app::BoardMapPort>::Scoped mapScope;
    hooks::Hooks<learndiff::HistBoardHooks>::Scoped histBoardScope;
    // The reactions start out empty; recordServices then sets the changed reaction on top of that.
    ScopedValue<learndiff::HistPoolReactions> poolReactions{learndiff::histSamplePool().reactions(), {}};
    hooks::Hooks<app::MachinePort>::Scoped machinePortScope;
    hooks::Hooks<machine::ControllerToolHooks>::Scoped controllerToolScope;
    hooks::Hooks<model::SettingsHooks>::Scoped settingsScope;
    hooks::Hooks<files::BoardViewFileHooks>::Scoped boardViewScope;
    files::ScopedSaveWriteFault writeFault;
};

// Gives the text by its index in string list 129, so the tests follow the wording of the resource.
// The termination table uses 3 for unsaved work on quitting, 17 for unsaved work on shutting down
// and 18 for an unchanged shut-down.
std::string text129(short index) {
    return res::indString(129, index).value();
}

// Runs one request per row and checks four results together: the reply, the questions asked, the
// file on disk and the flags left behind. Code 1 is a quit and code 2 a shut-down.
TEST_F(QuitTest, TerminationRequestAsksWhatTheQuitCodeNeeds) {
    struct Case {
        const char* name;
        SInt16 code;
        bool unsaved;
        bool partnerShutDown;
        bool saveFails;
        // With unsaved work, 1 saves, 2 discards and 3 cancels; in the unchanged shut-down
        // question, 1 agrees and 2 refuses. Rows without a question carry 2 or 3, so a question
        // asked by mistake would not pass for consent.
        int answer;                         // the button code the operator presses
        std::vector<std::string> questions; // what is asked, in order
        TerminateReply reply;
        bool saved; // the program file was written
    };
    // The partner rows show that a shut-down coming from the other machine asks nothing: unsaved
    // work is written at once and the reply is Now, even though the prepared answer is 3.
    const Case cases[] = {
        {"unsaved, cancel", 1, true, false, false, 3, {text129(3)}, TerminateReply::Cancel, false},
        {"unsaved, discard", 1, true, false, false, 2, {text129(3)}, TerminateReply::Now, false},
        {"unsaved, save", 1, true, false, false, 1, {text129(3)}, TerminateReply::Now, true},
        {"unsaved, save fails",
         1,
         true,
         false,
         true,
         1,
         {text129(3), "I/O error"},
         TerminateReply::Cancel,
         false},
        {"unsaved shut-down, save", 2, true, false, false, 1, {text129(17)}, TerminateReply::Now, true},
        {"unchanged shut-down, yes", 2, false, false, false, 1, {text129(18)}, TerminateReply::Now, false},
        {"unchanged shut-down, no", 2, false, false, false, 2, {text129(18)}, TerminateReply::Cancel, false},
        {"unchanged quit", 1, false, false, false, 3, {}, TerminateReply::Now, false},
        {"partner shut-down, unsaved", 2, true, true, false, 3, {}, TerminateReply::Now, true},
        {"partner shut-down, unchanged", 2, false, true, false, 2, {}, TerminateReply::Now, false},
    };
    // If the two texts were equal, the rows could not tell the quit question from the shut-down
    // question.
    ASSERT_NE(text129(3), text129(17));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file written by an earlier row would otherwise satisfy or spoil the existence check.
        // The row "unsaved, save" leaves one, and the failing save right after it expects none.
        std::filesystem::remove(programFile());
        upeddata = c.unsaved ? 1 : 0;
        upedconfig = 0;
        // The previous row may have ended with Now, which leaves this at 1; the checks below need
        // it to start from 0.
        full_block_timer_idle = 0;
        gQuit = c.code;
        presenter.messages.clear();
        presenter.answer = c.answer;
        idleBlockDuringQuestion.clear();
        app::linePort().RemoteControlReceiver_Shutdown = [&c] { return Boolean(c.partnerShutDown); };
        // The fault handler decides the result of a write: ioErr makes the save fail, and noErr
        // lets it through.
        writeFault.set(
            [&c](std::uint64_t, std::size_t) { return c.saveFails ? OSErr(ioErr) : OSErr(noErr); });

        EXPECT_EQ(delegate.applicationShouldTerminate(), c.reply);

        // The sizes must agree before the loop indexes both lists. A failing save counts as two
        // messages, the question and then the error.
        ASSERT_EQ(presenter.messages.size(), c.questions.size());
        for (std::size_t i = 0; i < c.questions.size(); ++i)
            EXPECT_NE(presenter.messages[i].find(c.questions[i]), std::string::npos) << presenter.messages[i];
        // The idle block must already be on while the question is open. Rows that ask nothing have
        // an empty list here.
        for (SInt32 blocked : idleBlockDuringQuestion) EXPECT_EQ(blocked, 1);
        // A cancelled, discarded or failed save must leave no file under the program's name.
        EXPECT_EQ(std::filesystem::exists(programFile()), c.saved);
        if (c.reply == TerminateReply::Now) {
            // The code has to survive an accepted request, because exitAppl later reads it to tell
            // a quit from a shut-down.
            EXPECT_EQ(gQuit, c.code);
            EXPECT_EQ(full_block_timer_idle, 1); // stays blocked until the end
            // Saving and discarding both end with the change flag cleared.
            if (c.unsaved) {
                EXPECT_EQ(upeddata, 0);
            }
        } else {
            // A refused request drops the code and lifts the idle block, so the shell goes on
            // working and a later quit starts afresh.
            EXPECT_EQ(gQuit, 0);
            EXPECT_EQ(full_block_timer_idle, 0);
            // After a cancel or a failed save the work still counts as unsaved, so the next quit
            // asks again.
            if (c.unsaved) {
                EXPECT_NE(upeddata, 0);
            }
        }
    }
}

TEST_F(QuitTest, DiscardClearsBothChangeFlags) {
    // Values above 1 show that the flags are set to 0 and not merely counted down.
    upeddata = 4;
    upedconfig = 2;
    gQuit = 1;
    presenter.answer = 2;
    EXPECT_EQ(delegate.applicationShouldTerminate(), TerminateReply::Now);
    EXPECT_EQ(upeddata, 0);
    EXPECT_EQ(upedconfig, 0);
    EXPECT_FALSE(std::filesystem::exists(programFile()));
}

// With upeddata at 0 there is no save question to ask, so the single message can only be the
// refusal.
TEST_F(QuitTest, OneStampViewDoesNotQuitWithoutTheStampList) {
    gEditMode = 1;
    upeddata = 0;
    gQuit = 1;
    EXPECT_EQ(delegate.applicationShouldTerminate(), TerminateReply::Cancel);
    ASSERT_EQ(presenter.messages.size(), 1u);
    EXPECT_EQ(presenter.messages[0], "Cannot be quiting in the current situation");
    EXPECT_EQ(gQuit, 0);
}

// SetUp left unsaved changes, yet with the window-close mark set the request is granted without a
// question and without writing the file.
TEST_F(QuitTest, CloseBoxQuitAsksNothingMore) {
    delegate.setQuitFromWindowClose(true);
    gQuit = 1;
    EXPECT_EQ(delegate.applicationShouldTerminate(), TerminateReply::Now);
    EXPECT_TRUE(presenter.messages.empty());
    EXPECT_FALSE(std::filesystem::exists(programFile()));
}

// Runs QuitProgram once per code with a partner, a measurement program and a controller board
// attached, and checks the order of the calls and that the lights come after the code is stored.
TEST_F(QuitTest, QuitProgramClosesTheLinksInOrderThenPutsTheLightsToSleep) {
    // The lights' commands go to a simulated controller board; the line's monitor shows them with
    // the quit code stored at that moment.
    sim::MachineSimulator board(*sim::findBoardProfile("MMCB"));
    hooks::Hooks<machine::SerialMonitorHooks>::Scoped monitorScope;
    auto& monitor = hooks::Hooks<machine::SerialMonitorHooks>::get();
    monitor.serialMonitorExists = [] { return true; };
    OpenSerialMonitor shown([this](std::string written) {
        lightCommands.push_back(std::move(written));
        // The code is copied when the command is written. Reading gQuit after QuitProgram returned
        // could not show which of the two came first.
        quitCodeAtLights.push_back(gQuit);
    });
    // Old line and driver state is cleared first, then the port name is tied to the simulator's
    // terminal, and only then is the line opened.
    resetControllerLineState();
    machine::resetSerialDriverForTest();
    configureControllerPort("usbserial-FXLINEUP", board.slavePath());
    ASSERT_EQ(newModemPort(kModemBufferSize, 0), 0);
    gIsUSBSerial = 0;
    gSerialMonitorEnable = 1;
    // A local guard, so the line is also closed when an assertion further down returns early.
    // Being declared after the board and the monitor, it is destroyed before them.
    struct CloseLine {
        ~CloseLine() {
            CloseModemPort();
            machine::resetSerialDriverForTest();
            resetControllerLineState();
        }
    } closeLine;
    gIsDoubleSideModel = 1;
    // The partner packet needs this connection as well as the double-side model;
    // NoPartnerPacketWithoutAConnectedClient sets only the model and sees no packet.
    ScopedValue<bool> partnerConnected{machine::lineLinks().remoteControlConnected, true};
    gHasDOAL = 1;
    // The angle-measurement program runs: it is told to quit.
    test::ScriptedAngleProgram angleProgram;
    // Declared after angleProgram, so the state is back to 0 before the scripted program is
    // destroyed.
    struct ForgetProgram {
        ~ForgetProgram() { measure::setMeasurementq7nState(0); }
    } forgetProgram;
    for (SInt16 code : {SInt16(1), SInt16(2)}) {
        SCOPED_TRACE(code);
        calls.clear();
        lightCommands.clear();
        quitCodeAtLights.clear();
        angleProgram.clear();
        measure::setMeasurementq7nState(1);
        // Cleared in each pass, so a code seen with a light command can only have been stored by
        // this QuitProgram call.
        gQuit = 0;
        gHasDOAL = 1;
        app::QuitProgram(code);
        // Exactly one message of eight bytes is expected: the four characters with the low byte
        // first, 0x45 for E up to 0x61 for a, then four zero bytes.
        EXPECT_EQ(angleProgram.waitForMessages(1),
                  (std::vector<std::vector<std::uint8_t>>{{0x45, 0x67, 0x6E, 0x61, 0, 0, 0, 0}})); // "angE"
        // The partner is told first. The value sent differs from the quit code: code 1 sends 2,
        // and code 2 sends 4.
        const Calls expected = {
            "RemoteControl_SendPacketNoWait 65535 " + std::to_string(code == 2 ? 4 : 2) + " nodata 0",
            "closeSupervisorWindow",
            "BTQ_terminateBTQServer",
            "NeximInterface::closeInterface",
            "CloseOverLayWinQ7N",
        };
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(gQuit, code);
        // The lights go to sleep last, after the code is stored.
        ASSERT_FALSE(lightCommands.empty());
        // The assertion before this matters, since with no commands the loop would pass without
        // checking anything.
        for (SInt16 at : quitCodeAtLights) EXPECT_EQ(at, code);
        EXPECT_EQ(gNowLEDSleep, 1);
    }
}

TEST_F(QuitTest, NoPartnerPacketWithoutAConnectedClient) {
    gIsDoubleSideModel = 1;
    app::QuitProgram(1);
    // The list must not be empty before front is read. closeSupervisorWindow comes right after the
    // packet in the connected case, so finding it first means that no packet went out.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "closeSupervisorWindow");
}

TEST_F(QuitTest, QuitProgramTakesTheSystemsOwnPortDown) {
    review::initMessagePort(msgport::kSystemPort);
    ASSERT_TRUE(review::messagePortOpen());
    // The path is taken while the port is open, and the socket is seen to exist, so its absence
    // afterwards is the work of QuitProgram.
    const std::filesystem::path socket = msgport::portPath(msgport::kSystemPort);
    ASSERT_TRUE(std::filesystem::is_socket(socket));
    app::QuitProgram(1);
    EXPECT_FALSE(review::messagePortOpen());
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_EQ(MessageSend_Command(0x73686F77 /* 'show' */, msgport::kSystemPort), msgport::kNoSuchPort);
}

// Builds one of each thing that leaving has to release, calls exitAppl, and checks the call list
// and the globals. This is done for a quit and for a shut-down.
TEST_F(QuitTest, ExitApplDisposesSavesAndRestoresInOrder) {
    // The controller line on a pseudo-terminal, so that closing it can be seen.
    BoardEnd controller;
    resetControllerLineState();
    machine::resetSerialDriverForTest();
    configureControllerPort("usbserial-FXLINEUP", controller.path());
    // The filter editor's closing shows in the operation log.
    hooks::Hooks<log::ModelAccess>::Scoped logAccess;
    // The log must be switched on, because the checks at the end of each pass look for lines in
    // it.
    log::modelAccess().operationLogOn = [] { return true; };
    for (SInt16 code : {SInt16(1), SInt16(2)}) {
        SCOPED_TRACE(code);
        calls.clear();
        gQuit = code;
        // The setup is inside the loop because exitAppl takes it all down; the second pass needs
        // everything made again.
        NewCSpList_();
        // The test does not delete this object. exitAppl has to, and must leave the pointer null.
        gMainWindowClass = new ui::CMainWindow;
        SetSleepQ();
        {
            // Side A needs at least one object in both passes, or RemoveLAN would be noted with
            // "no objects". The first pass has cleared the list by the time the second starts.
            SideScope side(kSideA);
            makeList(1);
        }
        ASSERT_NE(iniDiffCell(), nullptr);
        ASSERT_EQ(newModemPort(kModemBufferSize, 0), 0);
        // The printer's second port is held open (its device is not reached here).
        gfNum2 = 0x7777;
        gAlreadyPrinterOpen = 1;
        // Sending works only while the line is open. The same call is expected to fail after
        // exitAppl, which shows that the line was closed.
        ASSERT_TRUE(PutModemPort("?"));
        // Handed over to exitAppl, whose destruction of the editor writes the entry in calls.
        color::gReplaceColorEditClass = new RecordedReplaceColorEditor(calls);
        // The paste-area scratch worlds, made over a board picture, are freed on the way out.
        GWorldPtr board = nullptr;
        const Rect boardBounds{0, 0, 48, 64};
        ASSERT_EQ(NewGWorld(&board, 32, &boardBounds, nullptr, nullptr, 0), noErr);
        {
            // The board stands in for both worlds only while the scratch worlds are made. The old
            // pointers go back before exitAppl runs, since the test keeps the board and disposes
            // of it itself.
            const GWorldPtr savedWorld = gWorld, savedFrame = gVDWorld;
            gWorld = gVDWorld = board;
            OpenAreaMeasureWorlds();
            gWorld = savedWorld;
            gVDWorld = savedFrame;
        }
        ASSERT_NE(gAreaMeasureWorld9, nullptr);
        // A side's full-size global view image and a current whole-board map, which leaving
        // forgets.
        gBigRect[1] = LongRect{0, 0, 960, 1280};
        // In a Pascal string the first byte is the length: 5 here for "board", and 0 after
        // leaving, which is the empty name.
        q7n::toPascal("board", gWindowName);
        // The pointer refers to the map's own screen member, so forgetting it means setting it to
        // null, with nothing to free.
        globalview::currentMap().vrscreenptr = &globalview::currentMap().vrscreen;
        app::exitAppl();
        EXPECT_EQ(gBigRect[1].bottom, 0);
        EXPECT_EQ(gBigRect[1].right, 0);
        EXPECT_EQ(gWindowName[0], 0);
        EXPECT_EQ(GetVRScreenPtr(), nullptr);
        for (GWorldPtr w : {gAreaMeasureWorld0, gAreaMeasureWorld1, gAreaMeasureWorld2, gAreaMeasureWorld9})
            EXPECT_EQ(w, nullptr);
        DisposeGWorld(board);
        EXPECT_EQ(color::gReplaceColorEditClass, nullptr);
        // Two entries also carry a condition: the editor closes without a main window, and
        // RemoveLAN still finds objects on side A.
        Calls expected = {
            "disposeStampPallet_",    "CloseReplaceColorEditClass",
            "CloseOverLayWinQ7N",     "closeGlobalDp",
            "clear_HistDeAnalyze",    "disposeBlockBarCodeNumber",
            "DisposeHourMeterWindow", "DisposeAreaMeasureClass",
            "doSavePrefer",           "RemoveLAN",
            "ShareMem_CleanAll",
        };
        // Only code 2 asks the system to shut down, and it does so last, after the shared memory
        // is cleaned.
        if (code == 2) expected.push_back("doShutDown");
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(gfNum2, 0) << "the printer port is closed";
        EXPECT_EQ(gAlreadyPrinterOpen, 0);
        EXPECT_EQ(gMainWindowClass, nullptr);
        EXPECT_FALSE(isSleepQInstalled());
        // RemoveLAN was noted with objects present and the side is empty now, so the objects were
        // cleared after the link was removed.
        EXPECT_EQ(count(kSideA), 0);
        // The controller line is closed and the run's difference cells freed.
        EXPECT_FALSE(PutModemPort("?"));
        EXPECT_EQ(gDCellPtr, nullptr);
        EXPECT_TRUE(logged("exitAppl(" + std::to_string(code) + ")"));
        EXPECT_TRUE(logged("-----> EditFilter_Close(0)"));
        EXPECT_TRUE(logged("<----- EditFilter_Close(0)"));
    }
    machine::resetSerialDriverForTest();
    resetControllerLineState();
}

// With nothing unsaved and code 1 no question comes up, so the request goes straight through to
// exitAppl and the end of the event loop.
TEST_F(QuitTest, TerminationBlocksTheIdleForGoodAndEndsOnce) {
    int loopEnds = 0;
    app::shellSystem().endEventLoop = [&loopEnds] { ++loopEnds; };
    upeddata = 0;
    gQuit = 1;
    app::terminateApplication();
    EXPECT_TRUE(app::applicationTerminated());
    EXPECT_EQ(block_timer_idle, 1);
    EXPECT_EQ(loopEnds, 1);
    EXPECT_TRUE(logged("exitAppl(1)"));
    // The second call must return without ending the loop again, so the counter stays at 1.
    app::terminateApplication();
    EXPECT_EQ(loopEnds, 1);
}

// The unsaved changes from SetUp bring up the question and answer 3 cancels it. Neither the loop
// nor the idle timer may be touched, and the code returns to 0.
TEST_F(QuitTest, RefusedTerminationKeepsRunning) {
    int loopEnds = 0;
    app::shellSystem().endEventLoop = [&loopEnds] { ++loopEnds; };
    gQuit = 1;
    presenter.answer = 3;
    app::terminateApplication();
    EXPECT_FALSE(app::applicationTerminated());
    EXPECT_EQ(loopEnds, 0);
    EXPECT_EQ(block_timer_idle, 0);
    EXPECT_EQ(gQuit, 0);
}

} // namespace
} // namespace q7n::test

// The program change by the board barcode on a controller line of its own: the loader's replies
// and the ready signal are read off the line as the board would see them, with the time each
// frame was written on the fake clock. The barcode finds a real program file through its recent
// record, or none, and the operator's answer to the unknown code is scripted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/command_row.h"
#include "app/program_commands.h"
#include "app/tests/command_row_fixture.h"
#include "app/unbuilt_port.h"
#include "files/barcode_change.h"
#include "files/file_hooks.h"
#include "files/program_state.h"
#include "files/recent_files.h"
#include "files/tests/program_fixture.h"
#include "inspection/run/service_tools_port.h"
#include "machine/barcode_reader.h"
#include "machine/controller_flags.h"
#include "machine/loader_panel.h"
#include "machine/stage_moves.h"
#include "machine/tests/controller_line_fixture.h"
#include "machine/tests/open_serial_monitor.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/message_strings.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/control_utilities.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

struct Frame {
    std::string text;
    std::int64_t micros;
};

// What the barcode finds: its program (not loaded, or the one shown), or no program with the
// operator declining to choose one, or choosing and then cancelling the open dialog.
enum class Found { Program, ProgramShown, NoneDeclined, NoneCancelled };

constexpr const char* kReady = "O4\r\n";
constexpr const char* kNotReady = "O-4\r\n";

class BarcodeChangeTest : public ControllerLineTest {
protected:
    void SetUp() override {
        ControllerLineTest::SetUp();
        files::resetProgramState();
        DisposeRecentListClass();
        gVelkoraInlineType = 1;
        // The serial monitor is the recording end: every write reaches it with its time.
        gSerialMonitorEnable = 1;
        auto& m = hooks::Hooks<machine::SerialMonitorHooks>::get();
        m.serialMonitorExists = [] { return true; };
        serialMonitor.emplace([this](std::string written) {
            frames.push_back({std::move(written), std::int64_t(time::microseconds())});
        });
        q7n::machine::barcodeReaderHooks().GetRollPrinterBarCodeNumber = [this] { return held; };
        q7n::machine::barcodeReaderHooks().SetRollPrinterBarCodeNumber = [this](const char* t) { held = t; };
        auto& toolkit = hooks::Hooks<WindowToolkitHooks>::get();
        toolkit.windowTitle = [this](WindowRef) { return title; };
        toolkit.setWindowTitle = [this](WindowRef, std::string_view t) { title = t; };
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            messages.push_back(panel.message);
            return panel.buttons.size() > alertButton ? panel.buttons[alertButton].code : 0;
        };
        // The operator cancels the platform's open dialog.
        hooks::Hooks<ui::UtilityHooks>::get().chooseFile =
            [](const std::function<bool(const std::filesystem::path&)>&) {
                return std::optional<std::filesystem::path>();
            };
        std::filesystem::create_directories(root.path() / "programs");
        board_ = program("Board");
        AddRecentList(&board_);
        files::setRecentNumber(FindRecentFNameNode("Board"), "PCB-*");
    }
    void TearDown() override {
        machine::disposeLoaderPanel();
        if (railPrefs_) {
            DisposeHandle(railPrefs_);
            gPreH = nullptr;
            railPrefs_ = nullptr;
        }
        gSerialMonitorEnable = 0;
        DisposeRecentListClass();
        files::resetProgramState();
        model::resetProgramState();
        ControllerLineTest::TearDown();
    }
    FSSpec program(const std::string& name) {
        const auto path = root.path() / "programs" / name;
        const std::vector<std::uint8_t> bytes = oneObjectProgram();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        FSSpec spec{};
        EXPECT_EQ(q7n::fm::makeSpec(path, &spec), noErr);
        return spec;
    }
    // Sets up what the next board's barcode finds; the result the change answers for it.
    short arrange(Found found) {
        frames.clear();
        messages.clear();
        gFs = FSSpec{};
        title = found == Found::ProgramShown ? "Board" : "current";
        held = found == Found::Program || found == Found::ProgramShown ? "PCB-0042" : "XYZ-1";
        alertButton = found == Found::NoneDeclined ? 1 : 0;
        switch (found) {
        case Found::Program:
            return 1;
        case Found::NoneDeclined:
            return 2;
        default:
            return 0;
        }
    }
    // The loader's frames (STX first), or the ready signal's commands.
    std::vector<std::string> texts(bool readySignals = false) const {
        std::vector<std::string> v;
        for (const Frame& f : frames) {
            const bool ready = f.text == kReady || f.text == kNotReady;
            if (readySignals ? ready : !f.text.empty() && f.text[0] == '\x02') v.push_back(f.text);
        }
        return v;
    }
    // The loader panel sets the rails to a program's width (at the put position, with the rails
    // setting's bit 1; the panel asks the loader for a board first) or leaves them (the bit clear).
    void railsMove(bool move) {
        machine::createLoaderPanel(0);
        // The line's board has no conveyor width axis: the board release of the width change is
        // left to the machine without a controller type.
        gContType = 0;
        if (!gPreH) gPreH = railPrefs_ = NewHandleClear(kPrefersSize);
        SInt32 bits = prefs::read<SInt32>(kPrefInlineLoaderBits);
        prefs::write<SInt32>(kPrefInlineLoaderBits, move ? (bits | 2) : (bits & ~2));
        prefs::write<SInt32>(kPrefConfigWord43, 15000);
    }
    Handle railPrefs_ = nullptr;
    bool asked() const {
        return std::find(messages.begin(), messages.end(), getCStrings(129, 74)) != messages.end();
    }

    hooks::Hooks<inspection::ServiceToolsPort>::Scoped toolsScope;
    hooks::Hooks<machine::BarcodeReaderHooks>::Scoped barcodeReaderScope;
    hooks::Hooks<app::LinePort>::Scoped lineScope;
    hooks::Hooks<app::MachinePort>::Scoped machineScope;
    hooks::Hooks<WindowToolkitHooks>::Scoped toolkitScope;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    hooks::Hooks<ui::UtilityHooks>::Scoped dialogScope;
    hooks::Hooks<machine::SerialMonitorHooks>::Scoped monitorScope;
    FSSpec board_{};
    std::string held;
    std::string title;
    std::size_t alertButton = 0;
    std::vector<std::string> messages;
    std::vector<Frame> frames;
    std::optional<OpenSerialMonitor> serialMonitor;
};

TEST_F(BarcodeChangeTest, StopStoresSevenOnlyThroughAPointerAndRepliesNotChanged) {
    arrange(Found::NoneDeclined);
    short command = 6;
    EXPECT_EQ(app::doOpenFileFromBarcode(&command), 2);
    EXPECT_EQ(command, 7);
    EXPECT_EQ(texts(), std::vector<std::string>{"\x02NK\r\n"});
    EXPECT_NE(board.received().find("\x02NK\r\n"), std::string::npos);
    EXPECT_TRUE(asked());
    EXPECT_EQ(held, "");
    // Without a pointer nothing is stored.
    arrange(Found::NoneDeclined);
    EXPECT_EQ(app::doOpenFileFromBarcode(nullptr), 2);
    EXPECT_EQ(held, "");
}

TEST_F(BarcodeChangeTest, AChangeWithTheAutomaticSetUpSendsWidthThenChangedAtTheLoaderSpacing) {
    ScopedValue<SInt16> position{gMyPosition, 4};
    arrange(Found::Program);
    railsMove(true);
    app::linePort().WVD_isAutomaticSetupMode = [] { return true; };
    EXPECT_EQ(app::doOpenFileFromBarcodeWithPcbWidth(nullptr, 12345), 1);
    EXPECT_EQ(q7n::fromPascal(gFs.name), "Board");
    // The panel asks the loader for a board before it moves the rails.
    ASSERT_EQ(texts(), (std::vector<std::string>{"\x02LI=\r\n", "\x02WK\r\n", "\x02K\r\n"}));
    EXPECT_GE(frames.back().micros - frames[frames.size() - 2].micros, 28'000);
    EXPECT_EQ(myConfig[kConfigPrefCopy43], 12345);
    EXPECT_EQ(prefs::read<SInt32>(kPrefConfigWord43), 12345);
    EXPECT_EQ(gNowLoaderWidth, 0);
}

TEST_F(BarcodeChangeTest, RepliesByWhatTheBarcodeFoundAndByWidth) {
    struct Case {
        Found found;
        long width;
        bool widthSet;
        bool automatic;
        std::vector<std::string> frames;
        short answer;
    };
    const Case cases[] = {
        {Found::Program, 0, true, false, {"\x02K\r\n"}, 1},
        {Found::Program, 0, false, true, {"\x02K\r\n"}, 1},
        {Found::NoneCancelled, 0, true, true, {"\x02NK\r\n"}, 0},
        {Found::NoneCancelled, 500, true, false, {"\x02LI=\r\n", "\x02WK\r\n"}, 0},
        {Found::NoneCancelled, 500, false, false, {"\x02NK\r\n"}, 0},
        {Found::ProgramShown, 0, true, false, {"\x02NK\r\n"}, 0},
    };
    ScopedValue<SInt16> position{gMyPosition, 4};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.found) << " " << c.width);
        arrange(c.found);
        railsMove(c.widthSet);
        app::linePort().WVD_isAutomaticSetupMode = [&c] { return c.automatic; };
        EXPECT_EQ(app::doOpenFileFromBarcodeWithPcbWidth(nullptr, c.width), c.answer);
        EXPECT_EQ(texts(), c.frames);
    }
    // Without the maker's loader nothing goes on the line.
    gVelkoraInlineType = 0;
    arrange(Found::NoneDeclined);
    app::doOpenFileFromBarcode(nullptr);
    EXPECT_TRUE(frames.empty());
}

TEST_F(BarcodeChangeTest, SignalModeGivesTheReadySignalAfterATenthOfASecond) {
    // The controller asks for the ready signal around barcode program changes.
    ScopedValue<SInt32> signalMode{gBarcodeReceivedSignal, 1};
    // The ready signal is the controller's output 4 on the machine position that has it.
    ScopedValue<SInt16> position{gMyPosition, 4};
    struct Case {
        Found found;
        short answer;
        bool readyOn;
    };
    for (Case c : {Case{Found::ProgramShown, 0, true}, Case{Found::Program, 1, true},
                   Case{Found::NoneCancelled, 0, false}, Case{Found::NoneDeclined, 2, false}}) {
        SCOPED_TRACE(int(c.found));
        arrange(c.found);
        EXPECT_EQ(app::doOpenFileFromBarcode(nullptr), c.answer);
        const std::vector<std::string> ready = texts(true);
        ASSERT_EQ(ready.size(), c.readyOn ? 2u : 1u);
        EXPECT_EQ(ready[0], kNotReady);
        if (c.readyOn) {
            EXPECT_EQ(ready[1], kReady);
            std::int64_t off = 0;
            std::int64_t on = 0;
            for (const Frame& f : frames) {
                if (f.text == kNotReady) off = f.micros;
                if (f.text == kReady) on = f.micros;
            }
            EXPECT_GE(on - off, 100'000);
        }
    }
}

TEST_F(BarcodeChangeTest, TheWildMatchBarcodeIsKeptOnlyWhenThePreferenceAsks) {
    std::vector<std::string> wild;
    hooks::Hooks<app::ServiceToolsPort>::Scoped wildScope;
    app::serviceToolsPort().SetBarCodeNumber_wildMatch = [&](const char* t) { wild.emplace_back(t); };
    gPreH = NewHandleClear(kPrefersSize);
    for (UInt8 bits : {UInt8(0), UInt8(1), UInt8(3)}) {
        wild.clear();
        arrange(Found::Program);
        prefs::write<UInt8>(kPrefBarcodeFlags, bits);
        app::doOpenFileFromBarcode(nullptr);
        const std::vector<std::string> expected =
            bits == 3 ? std::vector<std::string>{"", "PCB-0042"} : std::vector<std::string>{""};
        EXPECT_EQ(wild, expected) << int(bits);
    }
    // A stop keeps none.
    wild.clear();
    arrange(Found::NoneDeclined);
    app::doOpenFileFromBarcode(nullptr);
    EXPECT_EQ(wild, std::vector<std::string>{""});
    DisposeHandle(gPreH);
    gPreH = nullptr;
}

// The stop of a barcode change on the main window: the stop button is the one lit.
class BarcodeStopOnTheRowTest : public CommandRowFixture {
protected:
    hooks::Hooks<machine::BarcodeReaderHooks>::Scoped barcodeReaderScopeOnTheRow;
};

TEST_F(BarcodeStopOnTheRowTest, ADeclinedUnknownBarcodeLightsTheStopButton) {
    DisposeRecentListClass();
    hooks::Hooks<inspection::ServiceToolsPort>::Scoped toolsScope;
    q7n::machine::barcodeReaderHooks().GetRollPrinterBarCodeNumber = [] { return std::string("XYZ-1"); };
    // The operator declines to choose a program for the code.
    hooks::Hooks<ui::AlertHooks>::get().runModal = [](const ui::AlertPanel& panel, ui::ModalSession&) {
        return panel.buttons.size() > 1 ? panel.buttons[1].code : 0;
    };
    onlyOn({app::kButtonRun});
    short command = 1;
    EXPECT_EQ(app::doOpenFileFromBarcode(&command), 2);
    EXPECT_EQ(command, 7);
    EXPECT_EQ(onButtons(), std::vector<short>{app::kButtonStop});
}

} // namespace
} // namespace q7n::test

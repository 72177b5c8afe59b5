// The recent-file list window over a real recent-file list file in a fresh folder: the export and
// import files, the lots written back, deleting rows, the note editor, the preference bits and the
// lot message written at closing, the barcode poll, and the operator's menu item that opens it.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/main_image_views.h"
#include "app/menu_dispatch.h"
#include "app/recent_file_window.h"
#include "app/tests/qt_application.h"
#include "app/unbuilt_port.h"
#include "files/recent_files.h"
#include "files/tests/program_fixture.h"
#include "inspection/run/service_tools_port.h"
#include "machine/barcode_reader.h"
#include "machine/roll_printer.h"
#include "machine/serial_driver.h"
#include "machine/serial_ports.h"
#include "machine/tests/serial_test_support.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/system/alert_hook.h"
#include "platform/system/folders.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/sound.h"
#include "platform/toolbox/window_toolkit.h"
#include "sim/barcode_sim.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

// 2023-11-14 22:13:20 UTC.
constexpr std::int64_t kRecentWindowNow = 1'700'000'000;

class RecentFileWindowTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ensureApplication();
        usePreferenceRecord();
        DisposeRecentListClass();
        std::filesystem::create_directories(folders::path(folders::Folder::Preferences));
        hooks::Hooks<WindowToolkitHooks>::get().windowTitle = [this](WindowRef) { return shownProgram; };
        hooks::Hooks<SoundHooks>::get().playAlertSound = [this] { ++beeps; };
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            return panel.buttons.empty() ? 0 : panel.buttons.front().code;
        };
        app::linePort().RemoteControl_SendLotInfomation = [this] {
            ++lotMessages;
            return OSErr(0);
        };
        window().whenShown = nullptr;
        savedChooser = window().chooseFile;
    }
    void TearDown() override {
        window().whenShown = nullptr;
        window().chooseFile = savedChooser;
        DisposeRecentListClass();
        ProgramTest::TearDown();
    }

    static app::FileUsedRecently& window() { return *app::FileUsedRecently::getSharedController(); }

    // A record of the program /programs/<name> as the list file keeps it.
    static RecentParamStruct record(const std::string& name, UInt32 date, const char* number, const char* lot,
                                    const char* note) {
        RecentParamStruct r{};
        std::snprintf(r.fullPath, sizeof r.fullPath, "/programs/%s", name.c_str());
        std::snprintf(r.number, sizeof r.number, "%s", number);
        std::snprintf(r.lot, sizeof r.lot, "%s", lot);
        std::snprintf(r.note, sizeof r.note, "%s", note);
        r.date_time = date;
        r.reserve[0] = kRecentLayoutMark;
        return r;
    }
    // Writes the records into the list file and reads the list back from it, as at start-up.
    static void listFileOf(const std::vector<RecentParamStruct>& records) {
        for (const RecentParamStruct& r : records) AddRecentList(&r);
        ASSERT_TRUE(SaveRecentList());
        DisposeRecentListClass();
        OpenRecentList();
        ASSERT_NE(gRecentList, nullptr);
    }
    // The record of a program in the list file once the list was written (as at quit).
    static const RecentParamStruct* stored(const char* name) {
        SaveRecentList();
        DisposeRecentListClass();
        OpenRecentList();
        const RecentNode* node = FindRecentFNameNode(name);
        return node != nullptr ? &node->param : nullptr;
    }
    std::filesystem::path textFile(const std::string& name, const std::string& bytes) const {
        const auto path = root.path() / name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }
    static std::string fileBytes(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Opens the window in a mode, runs `drive` inside its modal run and closes it by its close box.
    int openAndDrive(const char* mode, const std::function<void(app::FileUsedRecently&)>& drive) {
        window().whenShown = [this, drive] {
            window().whenShown = nullptr;
            drive(window());
            window().close();
        };
        return app::Open_FileUsedRecently_Win(mode);
    }

    FakeClock clock{kRecentWindowNow};
    std::string shownProgram;
    std::vector<std::string> alerts;
    int beeps = 0;
    int lotMessages = 0;
    std::function<std::optional<std::filesystem::path>(bool)> savedChooser;
    hooks::Hooks<WindowToolkitHooks>::Scoped toolkitScope;
    hooks::Hooks<SoundHooks>::Scoped soundScope;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    hooks::Hooks<app::LinePort>::Scoped lineScope;
    hooks::Hooks<app::MachinePort>::Scoped machineScope;
    hooks::Hooks<machine::BarcodeReaderHooks>::Scoped barcodeReaderScope;
    hooks::Hooks<inspection::ServiceToolsPort>::Scoped toolsScope;
};

// Two rows export as two lines joined by exactly one CR LF, newest first, with the time in seconds
// and the note's line breaks written as "[0D]" and "[0A]"; importing the file gives the rows back.
TEST_F(RecentFileWindowTest, ExportJoinsRowsByOneCrLfAndImportGivesTheNoteBack) {
    listFileOf({record("Older", 3'000'000'000u, "N-1", "L1", "plain"),
                record("Newer", 3'000'000'100u, "N-2", "L2", "first\rsecond\nthird")});
    const std::vector<app::RecentFileRow> rows = app::loadRecentRows();
    const auto file = root.path() / "RecentFileListQ7N.txt";
    ASSERT_TRUE(app::exportRecentFileLists(file, rows));

    EXPECT_EQ(fileBytes(file), "/programs/Newer\tN-2\t3000000100\tL2\tfirst[0D]second[0A]third\r\n"
                               "/programs/Older\tN-1\t3000000000\tL1\tplain");
    const auto back = app::importRecentFileLists(file);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ((*back)[i].fullPath, rows[i].fullPath);
        EXPECT_EQ((*back)[i].name, rows[i].name);
        EXPECT_EQ((*back)[i].number, rows[i].number);
        EXPECT_EQ((*back)[i].dateTimeSec, rows[i].dateTimeSec);
        EXPECT_EQ((*back)[i].lot, rows[i].lot);
        EXPECT_EQ((*back)[i].noteOriginal, rows[i].noteOriginal);
        EXPECT_TRUE((*back)[i].imported);
    }
    EXPECT_EQ((*back)[0].noteOriginal, "first\rsecond\nthird");
    EXPECT_EQ((*back)[0].note(), "firstsecondthird");

    // No row at all writes nothing and leaves the old file as it was.
    const std::string before = fileBytes(file);
    EXPECT_FALSE(app::exportRecentFileLists(file, {}));
    EXPECT_EQ(fileBytes(file), before);
}

// Lines of an imported file: a quoted path loses its quotes, lines without a first field are
// skipped, the time is the leading digits, further fields are ignored.
TEST_F(RecentFileWindowTest, ImportReadsEachLineByItsRules) {
    struct Case {
        const char* line;
        bool kept;
        const char* path;
        std::uint64_t seconds;
        const char* lot;
    };
    const Case cases[] = {
        {"\"/programs/Quoted\"\t1\t10\tA\tn", true, "/programs/Quoted", 10, "A"},
        {"\"/programs/Open\t1\t10\tA", true, "\"/programs/Open", 10, "A"},
        {"\"\"\t1\t10", true, "", 10, ""},
        {"\t\t\t\t", false, "", 0, ""},
        {"\t1\t2\t3\t4", false, "", 0, ""},
        {"", false, "", 0, ""},
        {"/programs/Digits\t\t123abc\tB", true, "/programs/Digits", 123, "B"},
        {"/programs/NoDigits\t\tabc\tC\tnote\textra\tmore", true, "/programs/NoDigits", 0, "C"},
        {"/programs/PathOnly", true, "/programs/PathOnly", 0, ""},
    };
    for (const Case& c : cases) {
        const auto rows = app::importRecentFileLists(textFile("one.txt", c.line));
        ASSERT_TRUE(rows.has_value()) << c.line;
        ASSERT_EQ(rows->size(), c.kept ? 1u : 0u) << c.line;
        if (!c.kept) continue;
        EXPECT_EQ(rows->front().fullPath, c.path) << c.line;
        EXPECT_EQ(rows->front().dateTimeSec, c.seconds) << c.line;
        EXPECT_EQ(rows->front().lot, c.lot) << c.line;
    }
    EXPECT_FALSE(app::importRecentFileLists(root.path() / "missing.txt").has_value());
}

// The window's import replaces its rows (newest first) only when the file gave at least one; the
// list file changes only when the window closes.
TEST_F(RecentFileWindowTest, ImportReplacesTheRowsOnlyWithUsableLines) {
    listFileOf({record("Kept", 3'000'000'000u, "", "", "")});
    const auto empty = textFile("empty.txt", "\t\t\r\n\t\t\t\t");
    const auto two = textFile("two.txt", "/p/Early\t\t5\r\n/p/Late\t\t9");
    std::vector<std::string> afterEmpty, afterTwo;
    openAndDrive(nullptr, [&](app::FileUsedRecently& w) {
        EXPECT_FALSE(w.importRecentFileLists(empty));
        for (const auto& r : w.rows()) afterEmpty.push_back(r.name);
        w.chooseFile = [&](bool forExport) -> std::optional<std::filesystem::path> {
            EXPECT_FALSE(forExport);
            return two;
        };
        w.choseImportFile();
        for (const auto& r : w.rows()) afterTwo.push_back(r.name);
        EXPECT_NE(FindRecentFNameNode("Kept"), nullptr) << "the list changes only at closing";
    });
    EXPECT_EQ(afterEmpty, (std::vector<std::string>{"Kept"}));
    EXPECT_EQ(afterTwo, (std::vector<std::string>{"Late", "Early"}));
    EXPECT_EQ(stored("Kept"), nullptr);
    ASSERT_NE(stored("Late"), nullptr);
    EXPECT_EQ(UInt32(stored("Late")->date_time), 9u);
}

// Imported lots of 40 and of 32 bytes are written back as their first 30 bytes with the
// terminator; a lot of several-byte characters is cut before the character that would cross 30.
TEST_F(RecentFileWindowTest, LongLotsAreStoredAsThirtyBytesTerminated) {
    listFileOf({record("Seed", 3'000'000'000u, "", "", "")});
    const std::string forty(40, '4');
    const std::string thirtyTwo(32, '3');
    std::string accents;
    for (int i = 0; i < 16; ++i) accents += "\xC3\xA9"; // 32 bytes of U+00E9
    const auto file = textFile("lots.txt", "/p/Forty\t\t3\t" + forty + "\r\n/p/ThirtyTwo\t\t2\t" + thirtyTwo +
                                               "\r\n/p/Accents\t\t1\t" + accents);
    openAndDrive(nullptr, [&](app::FileUsedRecently& w) { ASSERT_TRUE(w.importRecentFileLists(file)); });

    struct Case {
        const char* name;
        std::string lot;
    };
    for (const Case& c : {Case{"Forty", forty.substr(0, 30)}, Case{"ThirtyTwo", thirtyTwo.substr(0, 30)},
                          Case{"Accents", accents.substr(0, 30)}}) {
        const RecentParamStruct* r = stored(c.name);
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(std::string(r->lot, strnlen(r->lot, sizeof r->lot)), c.lot) << c.name;
        EXPECT_EQ(r->lot[30], 0) << c.name;
        EXPECT_EQ(r->lot[31], 0) << c.name;
    }
}

// Typing in the lot column stops at 30 bytes: the 31st byte is refused with a beep; the number
// column takes longer texts.
TEST_F(RecentFileWindowTest, TheThirtyFirstByteOfALotCannotBeTyped) {
    listFileOf({record("Typed", 3'000'000'000u, "", "", "")});
    std::string lot, number;
    openAndDrive(nullptr, [&](app::FileUsedRecently& w) {
        w.shouldEdit(app::FileUsedRecently::kLotColumn, 0);
        auto* editor = qobject_cast<QLineEdit*>(
            w.table()->indexWidget(w.table()->model()->index(0, app::FileUsedRecently::kLotColumn)));
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, QString(31, QChar('x')));
        lot = editor->text().toStdString();
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the table takes an edit after the key
        w.shouldEdit(app::FileUsedRecently::kNumberColumn, 0);
        auto* numberEditor = qobject_cast<QLineEdit*>(
            w.table()->indexWidget(w.table()->model()->index(0, app::FileUsedRecently::kNumberColumn)));
        ASSERT_NE(numberEditor, nullptr);
        QTest::keyClicks(numberEditor, QString(40, QChar('7')));
        QTest::keyClick(numberEditor, Qt::Key_Return);
        QCoreApplication::processEvents();
        number = w.rows().front().number;
    });
    EXPECT_EQ(lot, std::string(30, 'x'));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(number, std::string(40, '7'));
    const RecentParamStruct* r = stored("Typed");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->lot, std::string(30, 'x').c_str());
}

// An imported lot longer than 30 bytes may be shortened in the table but never lengthened.
TEST_F(RecentFileWindowTest, AnOverlongImportedLotCanOnlyShrink) {
    listFileOf({record("Seed", 3'000'000'000u, "", "", "")});
    const auto file = textFile("long.txt", "/p/Long\t\t1\t" + std::string(40, 'z'));
    std::vector<int> lengths;
    openAndDrive(nullptr, [&](app::FileUsedRecently& w) {
        ASSERT_TRUE(w.importRecentFileLists(file));
        w.shouldEdit(app::FileUsedRecently::kLotColumn, 0);
        auto* editor = qobject_cast<QLineEdit*>(
            w.table()->indexWidget(w.table()->model()->index(0, app::FileUsedRecently::kLotColumn)));
        ASSERT_NE(editor, nullptr);
        editor->end(false);
        QTest::keyClick(editor, Qt::Key_Backspace);
        lengths.push_back(int(editor->text().size()));
        QTest::keyClick(editor, Qt::Key_A);
        lengths.push_back(int(editor->text().size()));
        QTest::keyClick(editor, Qt::Key_Escape);
    });
    EXPECT_EQ(lengths, (std::vector<int>{39, 39}));
    EXPECT_EQ(beeps, 1);
}

// Deleting from the name column: asked and done with two rows or more in full mode; refused
// silently for the last row and in lot-only mode.
TEST_F(RecentFileWindowTest, DeletingTheLastRowOrInLotOnlyModeIsRefused) {
    struct Case {
        const char* mode;
        std::size_t rows;
        std::size_t left;
        std::size_t asked;
    };
    for (const Case c : {Case{nullptr, 2, 1, 1}, Case{nullptr, 1, 1, 0}, Case{"L", 2, 2, 0}}) {
        DisposeRecentListClass();
        std::vector<RecentParamStruct> records;
        for (std::size_t i = 0; i < c.rows; ++i)
            records.push_back(record("P" + std::to_string(i), 3'000'000'000u + UInt32(i), "", "", ""));
        listFileOf(records);
        alerts.clear();
        std::size_t left = 0;
        openAndDrive(c.mode, [&](app::FileUsedRecently& w) {
            w.shouldEdit(app::FileUsedRecently::kNameColumn, 0);
            left = w.rows().size();
        });
        EXPECT_EQ(left, c.left) << (c.mode ? c.mode : "full") << c.rows;
        EXPECT_EQ(alerts.size(), c.asked) << (c.mode ? c.mode : "full") << c.rows;
        if (c.asked) {
            EXPECT_EQ(alerts.front(), "Delete the record?");
        }
    }
}

// The note column opens the note editor in full mode and keeps the edited note; in lot-only mode
// no editor opens. Either way the window runs on afterwards.
TEST_F(RecentFileWindowTest, TheNoteEditorOpensOnlyInFullMode) {
    for (const char* mode : {static_cast<const char*>(nullptr), "L"}) {
        DisposeRecentListClass();
        listFileOf({record("Noted", 3'000'000'000u, "", "", "old")});
        bool editorShown = false;
        int runs = 0;
        window().whenShown = [&] {
            if (app::EditWindow* editor = window().noteEditor()) {
                editorShown = true;
                EXPECT_EQ(editor->size(), QSize(320, 240));
                EXPECT_EQ(editor->textView()->toPlainText(), QStringLiteral("old"));
                editor->textView()->setPlainText(QStringLiteral("new\nlines"));
                editor->close();
                return;
            }
            if (++runs == 1) {
                window().shouldEdit(app::FileUsedRecently::kNoteColumn, 0);
                return;
            }
            window().whenShown = nullptr;
            window().close();
        };
        EXPECT_EQ(app::Open_FileUsedRecently_Win(mode), app::FileUsedRecently::kResultClosed);
        const bool full = mode == nullptr;
        EXPECT_EQ(runs, 2) << full;
        EXPECT_EQ(editorShown, full);
        const RecentParamStruct* r = stored("Noted");
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->note, full ? "new\rlines" : "old");
    }
}

// Closing writes the customer-display bits, copies the shown program's note and lot into the
// configuration, counts a configuration change and sends the lot texts to the paired machine.
TEST_F(RecentFileWindowTest, ClosingWritesPreferencesConfigurationAndTheLotMessage) {
    listFileOf({record("Shown", 3'000'000'000u, "", "LOT-9", "say")});
    shownProgram = "Shown";
    prefs::write<SInt32>(kPrefCustomerDisplay, 0x100);
    const SInt16 changes = upedconfig;
    const int result = openAndDrive(nullptr, [](app::FileUsedRecently& w) {
        w.customerButton()->set_ButtonStatus(true);
        w.ActionCentering();
        EXPECT_TRUE(w.centreSegment()->isChecked());
        EXPECT_FALSE(w.leftSegment()->isChecked());
    });
    EXPECT_EQ(result, app::FileUsedRecently::kResultClosed);
    EXPECT_EQ(prefs::read<SInt32>(kPrefCustomerDisplay), 0x103);
    EXPECT_STREQ(reinterpret_cast<const char*>(config::bytes() + kConfigLotText), "LOT-9");
    EXPECT_STREQ(reinterpret_cast<const char*>(config::bytes() + kConfigNoteText), "say");
    EXPECT_EQ(upedconfig, changes + 1);
    EXPECT_EQ(lotMessages, 1);

    // Opening again shows what was written.
    openAndDrive(nullptr, [](app::FileUsedRecently& w) {
        EXPECT_TRUE(w.buttonStatus());
        EXPECT_EQ(w.menuSelection(), 1);
    });
}

// With a serial reader configured the window polls it every 0.5 s and shows the board barcode it
// read; with the keyboard reader (or none) nothing is polled. The reader is the simulated one on
// the second port.
TEST_F(RecentFileWindowTest, TheSerialReaderIsPolledWhileTheWindowIsOpen) {
    listFileOf({record("Polled", 3'000'000'000u, "", "", "")});
    sim::SimBarcodeReader reader;
    machine::resetSerialDriverForTest();
    ASSERT_EQ(SerialFunc_Init(), 0);
    gIsSerialFuncLib = 1;
    q7n::test::configurePorts({{"usbserial-FTBC0001", reader.slavePath()}});
    q7n::machine::barcodeReaderHooks().GetRollPrinterBarCodeNumber = [] { return std::string("BC-42"); };
    struct Case {
        SInt32 bits;
        bool polled;
    };
    for (const Case c : {Case{0x1, true}, Case{0x9, false}, Case{0x0, false}}) {
        prefs::write<SInt32>(kPrefBarcodePort, c.bits);
        setBarcodePort();
        bool active = false;
        std::string before, after;
        openAndDrive(nullptr, [&](app::FileUsedRecently& w) {
            active = w.barcodeTimer()->isActive();
            EXPECT_EQ(w.barcodeTimer()->interval(), 500);
            w.timerIdle();
            before = w.barcodeField()->text().toStdString();
            reader.send("BC-42\r");
            for (int i = 0; i < 400 && w.barcodeField()->text().isEmpty(); ++i) {
                w.timerIdle();
                QTest::qWait(5);
            }
            after = w.barcodeField()->text().toStdString();
        });
        EXPECT_EQ(active, c.polled) << c.bits;
        EXPECT_EQ(before, "") << c.bits;
        // Without a reader in use nothing is read.
        EXPECT_EQ(after, (c.bits & 0x1) ? "BC-42" : "") << c.bits;
        closePrinterPort();
        EXPECT_FALSE(window().barcodeTimer()->isActive()) << "the poll ends with the window";
    }
    machine::resetBarcodeReaderForTest();
    machine::resetSerialDriverForTest();
}

// The operator's menu item 6 opens the window lot-only: the customer-display button hidden, the
// alignment and the import and export disabled. The menu entry opens it in full.
TEST_F(RecentFileWindowTest, WorkerItemSixOpensTheWindowLotOnly) {
    listFileOf({record("Worker", 3'000'000'000u, "", "", "")});
    input::inputState().allReleased();
    struct Seen {
        bool ran = false, lotOnly = false, button = false, segments = false, importExport = false;
    };
    const auto watch = [](Seen& seen) {
        return [&seen] {
            app::FileUsedRecently& w = window();
            w.whenShown = nullptr;
            seen = {true, w.lotOnly(), w.customerButton()->isVisible(), w.leftSegment()->isEnabled(),
                    w.importExportButton()->isEnabled()};
            w.close();
        };
    };
    Seen worker;
    window().whenShown = watch(worker);
    app::workerAction(6);
    EXPECT_TRUE(worker.ran);
    EXPECT_TRUE(worker.lotOnly);
    EXPECT_FALSE(worker.button);
    EXPECT_FALSE(worker.segments);
    EXPECT_FALSE(worker.importExport);

    Seen full;
    window().whenShown = watch(full);
    app::Open_FileUsedRecently_Win(nullptr);
    EXPECT_TRUE(full.ran);
    EXPECT_FALSE(full.lotOnly);
    EXPECT_TRUE(full.button);
    EXPECT_TRUE(full.segments);
    EXPECT_TRUE(full.importExport);
}

} // namespace
} // namespace q7n::test

// Programs kept in memory: switching restores every part of a program exactly, releasing and
// turning the feature off free what they drop and nothing else, the save offer at quit, and the
// monitor's lines. The fixture's handle count catches every object list that leaks or is freed
// twice.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "files/program_list.h"
#include "files/tests/program_fixture.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/undo.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/sound.h"
#include "platform/toolbox/window_toolkit.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

const WindowRef kWindow = reinterpret_cast<WindowRef>(std::uintptr_t(0x40));
constexpr int kOptionKey = 58;

// Every global a kept program is made of, as the test compares them.
struct ProgramState {
    std::array<OBJ**, kSideCount> heads{};
    long side = 0;
    std::string file;
    short data = 0;
    SInt16 config = 0;
    long job = 0;
    std::array<SInt32, 2> position{};
    UInt8 undoSwitch = 0;
    long jobSave = 0;
    long undoSide = 0;
    std::vector<SInt32> configWords;
    std::vector<std::uint8_t> markers, views, print;

    static ProgramState current() {
        ProgramState s;
        for (int i = 0; i < kSideCount; ++i) s.heads[std::size_t(i)] = gObj[i];
        s.side = gSide;
        s.file = fromPascal(gFs.name);
        s.data = upeddata;
        s.config = upedconfig;
        s.job = undoJob;
        s.position = {undoRobotPosition.h, undoRobotPosition.v};
        s.undoSwitch = undoswitch;
        s.jobSave = undoJobSave;
        s.undoSide = sideUndoSide;
        s.configWords.assign(myConfig, myConfig + kMyConfigWords);
        const auto* m = reinterpret_cast<const std::uint8_t*>(::marker);
        s.markers.assign(m, m + sizeof ::marker);
        const auto* v = reinterpret_cast<const std::uint8_t*>(gGView);
        s.views.assign(v, v + sizeof gGView);
        s.print.assign(gMyTPrint.bytes, gMyTPrint.bytes + sizeof gMyTPrint.bytes);
        return s;
    }
    bool operator==(const ProgramState&) const = default;
};

class KeptProgramsTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        usePreferenceRecord();
        prefs::write<SInt32>(kPrefProgramsInMemory, 1);
        input::inputState().reset();
        auto& window = hooks::Hooks<files::MainWindowFileHooks>::get();
        hooks::Hooks<WindowToolkitHooks>::get().windowTitle = [this](WindowRef) { return title; };
        window.titleWindow = [this](WindowRef, std::string_view t) { title = std::string(t); };
        auto& list = hooks::Hooks<files::ProgListHooks>::get();
        // The shell's flush resets the modified counters and the undo state.
        list.flushMainWindow = [this](WindowRef) {
            ++flushes;
            upeddata = 0;
            upedconfig = 0;
            undoJob = kUndoNone;
            undoswitch = 0;
            undoJobSave = 0;
            sideUndoSide = 0;
            undoRobotPosition = LongPoint{};
        };
        hooks::Hooks<SoundHooks>::get().playAlertSound = [this] { ++beeps; };
        list.offerSave = [this](WindowRef) {
            saveOffers.push_back(title);
            return short(1);
        };
        list.saveAs = [this](WindowRef) {
            savedAs.push_back(title);
            return true;
        };
        OpenProgListClass(true);
    }
    void TearDown() override {
        DisposeProgListClass();
        input::inputState().reset();
        prefs::write<SInt32>(kPrefProgramsInMemory, 0);
        undoJob = kUndoNone;
        undoswitch = 0;
        ProgramTest::TearDown();
    }

    // Makes a new current program: the board is cleared as a load clears it (keeping the shown
    // program), then filled with objects and globals that differ with the seed.
    void makeProgram(const std::string& name, int seed) {
        SaveAndClear(kWindow);
        for (int side : {0, 1, 2, 3, 5}) {
            SideScope scope(side);
            for (int i = 0; i <= seed % 3; ++i) newObj();
        }
        title = name;
        toPascal(name, gFs.name, 63);
        gFs.parID = seed;
        gSide = seed % 2;
        upeddata = short(seed);
        upedconfig = SInt16(seed + 1);
        undoJob = kUndoHideShow;
        undoswitch = 1;
        undoJobSave = seed * 3;
        sideUndoSide = seed % 2;
        undoRobotPosition = LongPoint{seed * 10, -seed};
        myConfig[100] = seed * 7;
        reinterpret_cast<std::uint8_t*>(&::marker[11])[0] = std::uint8_t(seed);
        gGView[5].startX = seed * 11;
        gMyTPrint.bytes[119] = std::uint8_t(seed);
    }

    std::vector<RecentMenuItem> menu() {
        std::vector<RecentMenuItem> items;
        EXPECT_EQ(UpdateProgListMenu(kWindow, &items), 1);
        return items;
    }
    short itemOf(const std::vector<RecentMenuItem>& items, const std::string& text) {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].text == text) return short(i + 1);
        ADD_FAILURE() << "no item " << text;
        return 0;
    }
    // A switch by the programs menu, with what the shell does after it.
    void chooseFromMenu(const std::string& name) {
        const auto items = menu();
        char current[256] = {};
        std::strncpy(current, title.c_str(), 255);
        ASSERT_TRUE(DoMenuItemProg(items, itemOf(items, name), current));
        EXPECT_EQ(std::string(current), name);
        const ProgNode* node = FindProgNode(current);
        ASSERT_NE(node, nullptr);
        title = current;
        hooks::Hooks<files::ProgListHooks>::get().flushMainWindow(kWindow);
        upeddata = node->upeddata;
        upedconfig = node->upedconfig;
        undoJob = node->undoJob;
        undoRobotPosition = node->undoRobotPosition;
        undoswitch = node->undoswitch;
        undoJobSave = node->undoJobSave;
        sideUndoSide = node->sideUndoSide;
    }
    static long objectsOf(long side) { return count(side); }
    // Frees the shown program (which no node keeps any more).
    void dropShownProgram() {
        clearUndo(nullptr);
        for (int side = 0; side < kSideCount; ++side) {
            SideScope scope(side);
            clearObj(getHeadObj());
            setHeadObj(nullptr);
        }
        title.clear();
    }

    std::string title;
    int flushes = 0;
    int beeps = 0;
    std::vector<std::string> saveOffers, savedAs;
    hooks::Hooks<files::MainWindowFileHooks>::Scoped windowHooks_;
    hooks::Hooks<WindowToolkitHooks>::Scoped windowHooks_Toolkit;
    hooks::Hooks<files::ProgListHooks>::Scoped listHooks_;
    hooks::Hooks<SoundHooks>::Scoped soundHooks_;
    ScopedValue<WindowRef> mainWindow_{gMainWin, kWindow};
};

// A, B, A by the menu and by barcode: each return brings back exactly the objects, side, file,
// counters, undo state, configuration, markers, views and print record the program had.
TEST_F(KeptProgramsTest, SwitchingBackRestoresAProgramExactly) {
    for (bool byBarcode : {false, true}) {
        SCOPED_TRACE(byBarcode ? "barcode" : "menu");
        makeProgram("A", 4);
        const ProgramState a = ProgramState::current();
        ASSERT_EQ(AttendBarCodeNumber("A", "11*"), 0); // keeps A, which was not kept yet
        makeProgram("B", 5);
        const ProgramState b = ProgramState::current();
        ASSERT_EQ(AttendBarCodeNumber("B", "22*"), 0);
        EXPECT_EQ(AttendBarCodeNumber("B", "22*"), 1);
        EXPECT_EQ(FindProgNode("A")->holdsLists, true);

        auto switchTo = [&](const std::string& name, const char* code) {
            if (!byBarcode) return chooseFromMenu(name);
            short wildcards = -1;
            ASSERT_TRUE(SwitchMemFile(kWindow, code, &wildcards));
            EXPECT_EQ(wildcards, 1);
            EXPECT_EQ(title, name);
        };
        switchTo("A", "1100");
        EXPECT_EQ(ProgramState::current(), a);
        switchTo("B", "2200");
        EXPECT_EQ(ProgramState::current(), b);
        switchTo("A", "1177");
        EXPECT_EQ(ProgramState::current(), a);
        // The program shown is not switched to again.
        short wildcards = 0;
        EXPECT_FALSE(SwitchMemFile(kWindow, "1100", &wildcards));
        EXPECT_FALSE(SwitchMemFile(kWindow, "9999", &wildcards));
        DisposeProgListClass();
        dropShownProgram();
        OpenProgListClass(true);
    }
}

TEST_F(KeptProgramsTest, TheProgramsMenuMarksTheShownProgramAndReleaseModePrefixesNumbers) {
    makeProgram("-dash", 1);
    AttendBarCodeNumber("-dash", "12");
    makeProgram("B", 2);
    AttendBarCodeNumber("B", "3456");
    makeProgram("C", 3);
    SaveProg("C");

    auto items = menu();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, "C");
    EXPECT_TRUE(items[0].checked);
    EXPECT_FALSE(items[0].enabled);
    EXPECT_FALSE(items[0].italic);
    EXPECT_EQ(items[1].text, "B");
    EXPECT_TRUE(items[1].italic);
    EXPECT_TRUE(items[1].enabled);
    EXPECT_EQ(items[2].text, ".-dash");

    input::inputState().keyPressed(kOptionKey);
    items = menu();
    EXPECT_EQ(gProgList->releaseMode, 1);
    EXPECT_EQ(items[0].text, "[****]C");
    EXPECT_EQ(items[1].text, "[3456]B");
    EXPECT_EQ(items[2].text, "[12**]-dash");
}

// Release mode: the current program is refused with a beep; another one is released only on the
// first button, its objects freed, and the first remaining program shown.
TEST_F(KeptProgramsTest, ReleasingFreesTheChosenProgramOnlyWhenConfirmed) {
    RecordingPresenter alerts;
    makeProgram("A", 1);
    SaveProg("A");
    makeProgram("B", 2);
    SaveProg("B");
    const ProgramState b = ProgramState::current();
    input::inputState().keyPressed(kOptionKey);
    auto items = menu();
    char current[256] = "B";

    EXPECT_FALSE(DoMenuItemProg(items, itemOf(items, "[]B"), current));
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(alerts.messages.empty());

    alerts.answer = 2;
    EXPECT_FALSE(DoMenuItemProg(items, itemOf(items, "[]A"), current));
    ASSERT_EQ(alerts.messages.size(), 1u);
    EXPECT_NE(alerts.messages[0].find("A"), std::string::npos);
    EXPECT_NE(alerts.messages[0].find("Release this program from memory?"), std::string::npos);
    EXPECT_EQ(gProgList->GetNumOfNode(), 2);
    EXPECT_EQ(ProgramState::current(), b);

    alerts.answer = 1;
    EXPECT_FALSE(DoMenuItemProg(items, itemOf(items, "[]A"), current));
    EXPECT_EQ(gProgList->GetNumOfNode(), 1);
    EXPECT_EQ(FindProgNode("A"), nullptr);
    EXPECT_EQ(title, "B");
    EXPECT_EQ(ProgramState::current().heads, b.heads);
    EXPECT_EQ(beeps, 1);
}

TEST_F(KeptProgramsTest, TurningThePreferenceOffFreesEveryProgramButTheShownOne) {
    makeProgram("A", 1);
    SaveProg("A");
    makeProgram("B", 2);
    SaveProg("B");
    makeProgram("C", 3);
    SaveProg("C");
    const ProgramState c = ProgramState::current();
    const long sideA = objectsOf(kSideA);

    prefs::write<SInt32>(kPrefProgramsInMemory, 0);
    std::vector<RecentMenuItem> items;
    EXPECT_EQ(UpdateProgListMenu(kWindow, &items), 0);
    EXPECT_EQ(gProgList, nullptr);
    EXPECT_EQ(title, "C");
    EXPECT_EQ(ProgramState::current().heads, c.heads);
    EXPECT_EQ(objectsOf(kSideA), sideA);
    // With the feature back on, the next menu build makes the list again.
    prefs::write<SInt32>(kPrefProgramsInMemory, 1);
    EXPECT_EQ(UpdateProgListMenu(kWindow, nullptr), 0);
    EXPECT_NE(gProgList, nullptr);
}

// A program kept again under a new name (a save under another name) leaves the old node naming
// the same lists; it must neither free them nor give them back a second time.
TEST_F(KeptProgramsTest, AProgramKeptUnderTwoNamesIsFreedOnce) {
    makeProgram("A", 1);
    SaveProg("A");
    title = "A2";
    SaveProg("A2");
    makeProgram("B", 2);
    SaveProg("B");
    char name[256] = "A";
    EXPECT_EQ(LoadProg(name), 0);
    EXPECT_EQ(objectsOf(kSideA), 0);
    std::strcpy(name, "A2");
    EXPECT_EQ(LoadProg(name), 0);
    EXPECT_EQ(objectsOf(kSideA), 2);
}

// At quit every kept program is restored in turn; a modified one is offered for saving, and one
// kept under another name than its file's is not saved to that file but offered Save As.
TEST_F(KeptProgramsTest, SavingAtQuitOffersSaveAsWhenTheNameDiffers) {
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        RecordingPresenter alerts;
        alerts.answer = answer;
        saveOffers.clear();
        savedAs.clear();
        makeProgram("Clean", 1);
        upeddata = 0;
        upedconfig = 0;
        SaveProg("Clean");
        makeProgram("Renamed", 2);
        toPascal("OtherFile", gFs.name, 63);
        SaveProg("Renamed");
        makeProgram("Edited", 3);
        SaveProg("Edited");
        makeProgram("Shown", 4); // not kept: freed when the first kept program comes back

        SaveAllMemFiles();
        EXPECT_EQ(gProgList->GetNumOfNode(), 0);
        EXPECT_EQ(saveOffers, std::vector<std::string>{"Edited"});
        ASSERT_EQ(alerts.messages.size(), 1u);
        EXPECT_EQ(alerts.messages[0], kNameDifferentNotSaved);
        EXPECT_EQ(savedAs, answer == 1 ? std::vector<std::string>{"Renamed"} : std::vector<std::string>{});
        dropShownProgram();
    }
}

TEST_F(KeptProgramsTest, ClearingTheBoardKeepsTheProgramWithItsOwnFile) {
    makeProgram("A", 1);
    SaveProg("A");
    makeProgram("Shown", 2);
    // The file of another kept program: not kept as the file of this one.
    toPascal("A", gFs.name, 63);
    SaveAndClear(kWindow);
    EXPECT_EQ(fromPascal(gFs.name), "A"); // put back after the store
    EXPECT_EQ(getHeadObjSide(kSideA), nullptr);
    const ProgNode* kept = FindProgNode("Shown");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(fromPascal(kept->file.name), "");
    EXPECT_TRUE(kept->holdsLists);
    // Kept under its title already, the program keeps the file it was kept with.
    char name[256] = "Shown";
    ASSERT_EQ(LoadProg(name), 0);
    toPascal("Shown.v2", gFs.name, 63);
    SaveProg("Shown");
    toPascal("A", gFs.name, 63);
    SaveAndClear(kWindow);
    EXPECT_EQ(fromPascal(FindProgNode("Shown")->file.name), "Shown.v2");
    // An empty board keeps nothing.
    SaveAndClear(kWindow);
    EXPECT_EQ(gProgList->GetNumOfNode(), 2);
}

TEST_F(KeptProgramsTest, TheMonitorListsProgramsOldestFirstWithTheirSizes) {
    hooks::Hooks<model::ObjectEditHooks>::Scoped edit;
    hooks::Hooks<model::ObjectEditHooks>::get().sideObjSize = [](long side) -> std::int64_t {
        return side == kSideStamp ? (std::int64_t(1) << 32) + 5 : 100;
    };
    makeProgram("A-very-long-program-name", 1);
    SaveProg("A-very-long-program-name");
    makeProgram("B", 2);
    toPascal("B.file", gFs.name, 63);
    SaveProg("B");
    EXPECT_EQ(GetProgKeepSize(), 2 * 205);
    const std::vector<std::string> lines = files::PLListLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], kPLListHeader);
    EXPECT_EQ(lines[1], "A-very-long-prog A-very-long-prog 001 002");
    EXPECT_EQ(lines[2], "B                B.file           002 003");
}

} // namespace
} // namespace q7n::test

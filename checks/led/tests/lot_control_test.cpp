// The lot control on a fresh folder root with the alerts recorded: the stores' defaults and
// start-up rules, the board count by category, the board and lot alerts, the lot ends, the waiting
// time, the lot's numbers in the system, the inactive lot control, and damaged or long input.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "checks/led/lot_control.h"
#include "checks/led/lot_hooks.h"
#include "files/program_file.h"
#include "machine/run_flag.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/pack_judge.h"
#include "platform/system/system_info.h"
#include "platform/toolbox/file_manager.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using led::TRXLWController;

// Drives the lot control through its TRXLW_ functions and its controller, on a temporary folder
// with a fake clock. The controller keeps two stores, Setting.plist for limits and options and
// State.plist for the lot in progress. A board goes through TRXLW_checkNumberOfNG, which adds to
// the counters, gives the board alerts, sets the next waiting time and may open the lot-end
// window; TRXLW_AutoLotEndAction then closes a lot that is due. The preferences decide whether any
// of this happens, so setActive comes before the first use of the controller.
class LotControlTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        gPreH = NewHandleClear(kPrefersSize);
        setActive(true);
        std::memset(myConfig, 0, sizeof myConfig);
        std::memset(gLoginUserName, 0, sizeof gLoginUserName);
        // The hooks stand in for the lot-end window and the report of a lot end, and record their
        // calls in the fixture. They capture this, so they must not outlive the test object.
        auto& up = led::lotControlHooks();
        up.runLotEndWindow = [this] {
            ++lotEndWindows;
            return lotEndAnswer;
        };
        up.TRXLW_LotEnd = [this](UInt8 flag) { lotEndReports.push_back(flag); };
    }
    void TearDown() override {
        // The controller is shared through defaultObject, so it is dropped here while the
        // temporary folder still exists, and the next test reads its own stores.
        TRXLWController::discard();
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }
    // The lot control needs both customisation 3 and its option bit. The plate bit is separate and
    // changes which NG categories a board adds.
    static void setActive(bool on, bool plate = false, UInt8 customisation = 3) {
        prefs::write<UInt8>(led::kPrefCustomisation, customisation);
        prefs::write<UInt32>(led::kPrefCustomerOptions,
                             (on ? led::kCustomerLotControl : 0u) | (plate ? led::kCustomerDPPlate : 0u));
    }
    std::filesystem::path folder() const { return *pathOfVelkora_AOI() / "TRXLW"; }
    // The first call makes the controller and reads its stores, so a test that wants a certain
    // file at start has to write it before calling this or any helper that uses it.
    static TRXLWController& lot() { return TRXLWController::defaultObject(); }
    // An open lot with its counters at 0.
    void openLot() { lot().lotStart(); }
    // An object of the current side: NG unless told, with LED result bits for kind 136.
    OBJ** object(SInt16 kind, bool ng = true, UInt16 ledBits = 0) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).flags = ng ? UInt32(kObjFlagNG) : 0u;
        q7n::obj::set<UInt16>(o, led::kObjLedResultBits, ledBits);
        return o;
    }
    void setLimit(const char* key, int value) { lot().settingPref().setValue(key, plist::Value(value)); }
    std::uint32_t state(const char* key) { return lot().statePref().count(key); }
    void writeFile(const char* name, const std::string& bytes) {
        std::filesystem::create_directories(folder());
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the controller can read it.
        std::ofstream(folder() / name, std::ios::binary) << bytes;
    }
    std::string readFile(const char* name) {
        std::ifstream in(folder() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Members are destroyed in reverse order, so the folder is made first among them and goes
    // last.
    TempRoot root;
    FakeClock clock;
    RecordingPresenter presenter;
    hooks::Hooks<led::LotControlHooks>::Scoped lotHooks;
    int lotEndWindows = 0;
    short lotEndAnswer = 1;
    std::vector<int> lotEndReports;
    // A manual lot end is refused while gNowRun is nonzero, so each test begins at 0.
    ScopedValue<SInt32> running{gNowRun, 0};
};

TEST_F(LotControlTest, FreshStoresTakeTheirDefaultsAndAreWritten) {
    TRXLWController& c = lot();
    EXPECT_EQ(c.settingPref().integer("defaultLotEndNumberOfPCB"), 40);
    EXPECT_EQ(c.settingPref().integer("InspectionWatingTime"), 30);
    EXPECT_EQ(c.settingPref().integer("PreferenceVersion"), 2);
    EXPECT_TRUE(c.settingPref().boolean("displayAlertAtPCB"));
    ASSERT_NE(c.settingPref().value("trxlw_fileArray"), nullptr);
    // The file list starts with the single entry "-----", the same text that stands for no data
    // file in the state store.
    EXPECT_EQ(*c.settingPref().value("trxlw_fileArray"), plist::Value(plist::Array{plist::Value("-----")}));
    // Only the presence of these keys is checked, not their values. The keys must match the store
    // letter for letter, odd spellings included.
    for (const char* k : {"limitOfReginLeakAtPCB", "limitOfBubbleAtLOT", "limitOfNoLEDAtPCB",
                          "limitOfDustAtLOT", "limitOfLegNGAtPCB", "limitOfReginAdhesionAtLOT"})
        EXPECT_TRUE(c.settingPref().has(k)) << k;
    EXPECT_TRUE(c.statePref().boolean("stateLotEnd"));
    // Equals the defaultLotEndNumberOfPCB setting of 40 checked above.
    EXPECT_EQ(c.statePref().integer("trxlw_lotEndNumberOfPCB"), 40);
    EXPECT_EQ(c.statePref().string("trxlw_fileName"), "-----");
    EXPECT_FALSE(TRXLW_canInspectionStart()) << "no lot is open yet";

    // Both files were written and read back the same.
    for (const char* name : {"Setting.plist", "State.plist"}) {
        auto v = plist::readFile(folder() / name);
        ASSERT_TRUE(v && v->isDict()) << name;
    }
    EXPECT_EQ(plist::readFile(folder() / "Setting.plist")->find("InspectionWatingTime")->number(), 30.0);
}

TEST_F(LotControlTest, AStaleWaitingTimeIsRemovedAtStart) {
    std::filesystem::create_directories(folder());
    // Written before the first call of lot(), so the controller finds a lot already in progress
    // when it starts.
    ASSERT_TRUE(plist::writeFile(folder() / "State.plist", plist::Value(plist::Dict{
                                                               {"stateLotStart", plist::Value(true)},
                                                               {"nextInspectionTime", plist::Value(1.0e6)},
                                                               {"numberOfPCB", plist::Value(7)},
                                                           })));
    EXPECT_FALSE(lot().statePref().has("nextInspectionTime"));
    EXPECT_EQ(state("numberOfPCB"), 7u);
    auto v = plist::readFile(folder() / "State.plist");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->find("nextInspectionTime"), nullptr) << "the file was written without it";
    // The saved stateLotStart and the count of 7 survive the start, so the lot simply goes on; the
    // due time is the part that is dropped.
    EXPECT_TRUE(TRXLW_canInspectionStart());
}

// What one board adds to the lot, with and without the DP plate flag.
TEST_F(LotControlTest, ABoardAddsItsNGByCategory) {
    struct Obj {
        SInt16 kind;
        bool ng;
        UInt16 bits;
        bool hidden;
    };
    struct Case {
        const char* name;
        bool plate;
        std::vector<Obj> objects;
        std::vector<std::pair<const char*, std::uint32_t>> totals; // all others stay 0
        std::uint32_t boards;
    };
    // This constant shares its name with the namespace, yet led::kLedLack and the like still
    // resolve, because a name before :: is looked up among namespaces and types alone.
    const Obj led{kKindLEDPackage, true, 0, false};
    const Case cases[] = {
        {"five NG LEDs without the plate flag",
         false,
         {led, led, led, led, led},
         {{"totalBubbleAtLOT", 5}},
         1},
        {"an LED that is not NG or hidden",
         false,
         {{kKindLEDPackage, false, 0, false}, {kKindLEDPackage, true, 0, true}},
         {},
         1},
        {"lack and lack 2 count once",
         true,
         {{kKindLEDPackage, true, led::kLedLack | led::kLedLack2, false}},
         {{"totalLackAtLOT", 1}},
         1},
        {"leg and leg 2 count once",
         true,
         {{kKindLEDPackage, true, led::kLedLeg | led::kLedLeg2, false}},
         {{"totalLegNGAtLOT", 1}},
         1},
        {"each plate category",
         true,
         {{kKindLEDPackage, true,
           led::kLedNotFound | led::kLedCrack | led::kLedLiquid | led::kLedDust | led::kLedLack2, false}},
         {{"totalNoLEDAtLOT", 1},
          {"totalCrackAtLOT", 1},
          {"totalReginAdhesionLOT", 1},
          {"totalDustAtLOT", 1},
          {"totalLackAtLOT", 1}},
         1},
        {"the plate flag does not count bubbles", true, {led, led}, {}, 1},
        {"an NG marker leaves the board out", false, {led, {kKindMarker2, true, 0, false}}, {}, 0},
        {"an NG code object leaves the board out", false, {{kKindBCQR, true, 0, false}, led}, {}, 0},
        {"a hidden NG marker does not",
         false,
         {led, {kKindMarker1, true, 0, true}},
         {{"totalBubbleAtLOT", 1}},
         1},
    };
    // The list holds every total checked, so one that a case does not name is expected to be 0 and
    // a count in the wrong category fails. totalReginAdhesionLOT has no "At", unlike the other
    // seven.
    const char* totals[] = {"totalReginLeakAtLOT",   "totalBubbleAtLOT", "totalNoLEDAtLOT", "totalCrackAtLOT",
                            "totalReginAdhesionLOT", "totalLackAtLOT",   "totalLegNGAtLOT", "totalDustAtLOT"};
    for (const Case& c : cases) {
        setActive(true, c.plate);
        // Starting a lot again zeroes the counters, so each case sees the sum of its own board.
        openLot();
        for (const Obj& o : c.objects) {
            OBJ** h = object(o.kind, o.ng, o.bits);
            if (o.hidden) (**h).flags |= kObjFlagHidden;
        }
        TRXLW_checkNumberOfNG();
        for (const char* t : totals) {
            std::uint32_t expected = 0;
            for (auto& [k, n] : c.totals)
                if (std::string(k) == t) expected = n;
            EXPECT_EQ(state(t), expected) << c.name << ": " << t;
        }
        EXPECT_EQ(state("numberOfPCB"), c.boards) << c.name;
        // Takes the objects away; left in place, the five LEDs of the first case would be counted
        // again in the second.
        model::resetProgramState();
    }
}

TEST_F(LotControlTest, APackWithACodeLeavesTheBoardOut) {
    openLot();
    OBJ** pack = object(kKindPACK);
    // A nonzero kObjBarcodePack is what keeps the board out, not the NG of the pack: after it goes
    // back to 0 the same NG pack is still there and the board counts.
    q7n::obj::set<SInt16>(pack, kObjBarcodePack, 1);
    object(kKindLEDPackage);
    TRXLW_checkNumberOfNG();
    EXPECT_EQ(state("numberOfPCB"), 0u);
    q7n::obj::set<SInt16>(pack, kObjBarcodePack, 0);
    TRXLW_checkNumberOfNG();
    EXPECT_EQ(state("numberOfPCB"), 1u);
    // The one bubble comes from the LED package; the NG pack adds nothing to the totals.
    EXPECT_EQ(state("totalBubbleAtLOT"), 1u);
}

TEST_F(LotControlTest, ABoardLeftOutStillSetsTheNextWaitingTime) {
    openLot();
    lot().statePref().setValue("trxlw_autoLotEnd", plist::Value(true));
    // A visible NG marker, so this board is left out of the lot.
    object(kKindMarker1);
    TRXLW_checkNumberOfNG();
    EXPECT_EQ(state("numberOfPCB"), 0u);
    ASSERT_TRUE(lot().statePref().has("nextInspectionTime"));
    // The 30 is the default InspectionWatingTime in seconds. The due time is set although
    // numberOfPCB stays 0, so the watch on the next board does not depend on this one being
    // counted.
    EXPECT_NEAR(lot().statePref().real("nextInspectionTime"), led::absoluteTimeNow() + 30, 1e-3);
}

TEST_F(LotControlTest, BoardLimitWarnsFromTheLimitOn) {
    struct Case {
        int limit, ng;
        bool warns;
    };
    // With a limit of 3, two NG pass in silence while three and four warn, so the limit itself
    // already counts as over. A limit of 0 switches the check off, even with nine NG.
    const Case cases[] = {{3, 3, true}, {3, 2, false}, {3, 4, true}, {0, 9, false}};
    for (const Case& c : cases) {
        // A new lot for each case; the limit is compared with the NG of the board just counted.
        openLot();
        setLimit("limitOfBubbleAtPCB", c.limit);
        for (int i = 0; i < c.ng; ++i) object(kKindLEDPackage);
        presenter.messages.clear();
        TRXLW_checkNumberOfNG();
        if (c.warns) {
            ASSERT_EQ(presenter.messages.size(), 1u) << c.limit << "/" << c.ng;
            // The board alert has no number in it, unlike the alert for the lot total, which ends
            // with the count.
            EXPECT_EQ(presenter.messages[0], "air bubble NG is over\n");
        } else {
            EXPECT_TRUE(presenter.messages.empty()) << c.limit << "/" << c.ng;
        }
        model::resetProgramState();
    }
    // No alerts at all when they are switched off.
    openLot();
    setLimit("limitOfBubbleAtPCB", 1);
    lot().settingPref().setValue("displayAlertAtPCB", plist::Value(false));
    object(kKindLEDPackage);
    presenter.messages.clear();
    TRXLW_checkNumberOfNG();
    EXPECT_TRUE(presenter.messages.empty());
}

TEST_F(LotControlTest, LotTotalsAreReportedAtAManualLotEnd) {
    openLot();
    setLimit("limitOfBubbleAtLOT", 2);
    // No leak is counted, so this total of 0 stays below its limit of 1 and must add no line to
    // the report.
    setLimit("limitOfReginLeakAtLOT", 1);
    for (int i = 0; i < 3; ++i) object(kKindLEDPackage);
    TRXLW_checkNumberOfNG();
    // Drops whatever the count itself may have shown, so that the messages below belong to the lot
    // end.
    presenter.messages.clear();
    presenter.answer = 1;
    EXPECT_TRUE(lot().lotEnd(true));
    // The question comes first, and the totals are reported once it is answered with 1. Three
    // bubbles against a limit of 2 give the second message.
    ASSERT_EQ(presenter.messages.size(), 2u);
    EXPECT_EQ(presenter.messages[0], "Lot is ended. Are you sure?");
    EXPECT_EQ(presenter.messages[1], "air bubble NG is over 3\n");
    EXPECT_EQ(lotEndWindows, 1);
    // A lot with boards in it is reported with 1, an empty one with 0.
    EXPECT_EQ(lotEndReports, std::vector<int>{1});
    EXPECT_FALSE(TRXLW_canInspectionStart()) << "the lot was cleared";
    EXPECT_EQ(state("numberOfPCB"), 0u);
    EXPECT_EQ(state("totalBubbleAtLOT"), 0u);
}

TEST_F(LotControlTest, ManualLotEndRefusalsAndAnEmptyLot) {
    openLot();
    object(kKindLEDPackage);
    TRXLW_checkNumberOfNG();
    // During a run: refused, nothing asked.
    gNowRun = 1;
    // The run is looked at before the question is put, so the presenter has nothing recorded.
    EXPECT_FALSE(lot().lotEnd(true));
    EXPECT_TRUE(presenter.messages.empty());
    EXPECT_FALSE(lot().statePref().boolean("stateLotEnd"));
    gNowRun = 0;
    // Cancelled: the lot stays with its count.
    presenter.answer = 0;
    EXPECT_FALSE(lot().lotEnd(true));
    EXPECT_EQ(state("numberOfPCB"), 1u);
    EXPECT_TRUE(TRXLW_canInspectionStart());
    // A cancelled end must neither clear the counters nor report anything.
    EXPECT_TRUE(lotEndReports.empty());
    // An empty lot: no window, reported with 0.
    openLot();
    presenter.answer = 1;
    // The answer is false here too, although the lot end was reported, so false does not mean that
    // nothing happened. The LED object still exists, but the count is 0 because no board was
    // counted since the lot was started again.
    EXPECT_FALSE(lot().lotEnd(true));
    EXPECT_EQ(lotEndWindows, 0);
    EXPECT_EQ(lotEndReports, std::vector<int>{0});
}

// Ending takes two steps: counting the last board of the lot opens the window, and the later
// TRXLW_AutoLotEndAction closes the lot and reports it. In between the lot still answers as open.
TEST_F(LotControlTest, AutomaticLotEndAfterTheSetNumberOfBoards) {
    struct Case {
        int lotSize, boards, windows;
    };
    // A lot size of 0 ends the lot after every board.
    const Case cases[] = {{3, 2, 0}, {3, 3, 1}, {0, 1, 1}};
    // With a size of 3, two boards open no window and the lot stays open, while the third opens
    // one. With a size of 0 the first board is enough.
    for (const Case& c : cases) {
        openLot();
        lotEndWindows = 0;
        lotEndReports.clear();
        lot().statePref().setValue("trxlw_autoLotEnd", plist::Value(true));
        lot().statePref().setValue("trxlw_lotEndNumberOfPCB", plist::Value(c.lotSize));
        for (int b = 0; b < c.boards; ++b) {
            TRXLW_checkNumberOfNG();
            // The action after the last board is held back, so that the window count and the still
            // open lot can be checked before it.
            if (b + 1 < c.boards) TRXLW_AutoLotEndAction();
        }
        EXPECT_EQ(lotEndWindows, c.windows) << c.lotSize << "/" << c.boards;
        EXPECT_TRUE(TRXLW_canInspectionStart()) << "open until the automatic lot end";
        TRXLW_AutoLotEndAction();
        // When no window came up, the action must leave the lot open and report nothing.
        EXPECT_EQ(TRXLW_canInspectionStart(), c.windows == 0) << c.lotSize << "/" << c.boards;
        EXPECT_EQ(lotEndReports, c.windows ? std::vector<int>{1} : std::vector<int>{});
    }
}

// The due time is the moment of the count plus the default 30 seconds, so the question is asked at
// 29 and at 31 seconds, one on each side.
TEST_F(LotControlTest, TheWaitingTimeRunsOutOnce) {
    openLot();
    lot().statePref().setValue("trxlw_autoLotEnd", plist::Value(true));
    TRXLW_checkNumberOfNG();
    presenter.messages.clear();
    clock.advanceSeconds(29);
    EXPECT_FALSE(TRXLW_inspectionStartTimeout());
    clock.advanceSeconds(2);
    // This call both answers true and shows the message; the next one is false, as a missed time
    // is announced a single time.
    EXPECT_TRUE(TRXLW_inspectionStartTimeout());
    EXPECT_EQ(presenter.messages, std::vector<std::string>{"Inspection was not started at uniformity time"});
    EXPECT_FALSE(TRXLW_inspectionStartTimeout()) << "once per board";
    // A waiting time of 0 is not watched.
    lot().settingPref().setValue("InspectionWatingTime", plist::Value(0));
    TRXLW_checkNumberOfNG();
    // A board counted with a waiting time of 0 leaves no due time in the state store.
    EXPECT_FALSE(lot().statePref().has("nextInspectionTime"));
}

// The lot's numbers go into the 32-byte lot field and the 256-byte operator name; a long text is
// cut before a character that would not fit, never inside one.
TEST_F(LotControlTest, LotAndOperatorNumbersFitTheirFields) {
    const std::string e = "\xC3\xA9"; // two bytes in UTF-8
    struct Case {
        std::string lot, lotField;
        std::string op, opField;
    };
    // The lot field has room for 31 bytes and a terminator, the operator name for 255. Thirty
    // letters and a two-byte character make 32, so the character is dropped whole and 30 bytes
    // remain; 29 letters and the character make 31 and fit. The operator cases do the same at 254
    // and 253.
    const Case cases[] = {
        {"LOT-1", "LOT-1", "OP7", "OP7"},
        {std::string(40, 'L'), std::string(31, 'L'), std::string(300, 'o'), std::string(255, 'o')},
        {std::string(30, 'L') + e, std::string(30, 'L'), std::string(254, 'o') + e, std::string(254, 'o')},
        {std::string(29, 'L') + e, std::string(29, 'L') + e, std::string(253, 'o') + e,
         std::string(253, 'o') + e},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        openLot();
        // Both fields are filled with x first, so a missing terminator or leftover text would
        // show. The 32 is the whole length of the lot field.
        std::memset(reinterpret_cast<char*>(myConfig) + kConfigLotText, 'x', 32);
        std::memset(gLoginUserName, 'x', sizeof gLoginUserName);
        lot().statePref().setValue("trxlw_lotNo", plist::Value(c.lot));
        lot().statePref().setValue("trxlw_operatorNo", plist::Value(c.op));
        TRXLW_SetLotAndOperatorNo();
        const char* field = reinterpret_cast<const char*>(myConfig) + kConfigLotText;
        // strnlen keeps the read inside the field even if the terminator is missing; the check
        // below then demands one.
        EXPECT_EQ(std::string(field, strnlen(field, 32)), c.lotField) << c.lot.size();
        EXPECT_LT(strnlen(field, 32), 32u);
        EXPECT_EQ(std::string(gLoginUserName, strnlen(gLoginUserName, 256)), c.opField) << c.op.size();
    }
    // With no lot open nothing is put back.
    lot().clearLotCounter();
    lot().statePref().setValue("trxlw_lotNo", plist::Value("OTHER"));
    TRXLW_SetLotAndOperatorNo();
    // The last case left the field empty, and with the lot cleared the new number must not reach
    // it.
    EXPECT_STREQ(reinterpret_cast<const char*>(myConfig) + kConfigLotText, "");
}

// The lot records the file name of the program in use; with no program the name is removed.
TEST_F(LotControlTest, TheLotNamesTheCurrentProgramsFile) {
    std::filesystem::create_directories(root.path() / "programs");
    // gFs is the global that names the current program, so it is put back when the test ends.
    ScopedValue<FSSpec> program{gFs, FSSpec{}};
    // fnfErr is the expected answer: the folder exists and the file does not, and the file spec is
    // filled in all the same. The name is all that the lot takes from it.
    ASSERT_EQ(fm::makeSpec(root.path() / "programs" / "Board 7.q7n", &gFs), fnfErr);
    lot().setProgramName();
    EXPECT_EQ(lot().statePref().string("trxlw_programName").value_or(""), "Board 7.q7n");
    gFs = FSSpec{};
    lot().setProgramName();
    // With an empty file spec the key itself goes away, rather than keeping the earlier name or
    // holding an empty one.
    EXPECT_FALSE(lot().statePref().string("trxlw_programName").has_value());
}

TEST_F(LotControlTest, DataFileNameIsBoundedByTheBuffer) {
    openLot();
    // One byte longer than the 256 the function may use; the last byte shows a write past the end.
    char buffer[257];
    EXPECT_FALSE(TRXLW_getDataFileName(buffer)) << "\"-----\" means none";
    lot().statePref().setValue("trxlw_fileName", plist::Value("board.csv"));
    ASSERT_TRUE(TRXLW_getDataFileName(buffer));
    EXPECT_STREQ(buffer, "board.csv");
    std::memset(buffer, 'x', sizeof buffer);
    // 254 letters and a three-byte character make 257 bytes. With one byte kept for the terminator
    // 255 are left, so the character does not fit and is dropped whole.
    lot().statePref().setValue("trxlw_fileName", plist::Value(std::string(254, 'n') + "\xE3\x81\x82"));
    ASSERT_TRUE(TRXLW_getDataFileName(buffer));
    EXPECT_EQ(std::string(buffer), std::string(254, 'n'));
    EXPECT_EQ(buffer[256], 'x') << "nothing written past the 256 bytes";
}

// A store that cannot be parsed holds no dictionary, and from then on its values read as absent
// and write() refuses. The file on disk therefore stays byte for byte as it was, through a count,
// a clear and a new lot.
TEST_F(LotControlTest, AnUnreadableStoreNeverOverwritesItsFile) {
    const std::string damaged = "<?xml version=\"1.0\"?><plist><dict><key>numberOfPCB</key>";
    writeFile("State.plist", damaged);
    EXPECT_FALSE(lot().statePref().hasDictionary());
    // The lot control is active and no open lot can be read, so inspection is held back, as with
    // no lot at all.
    EXPECT_FALSE(TRXLW_canInspectionStart()) << "values read as absent";
    object(kKindLEDPackage);
    TRXLW_checkNumberOfNG();
    lot().clearLotCounter();
    lot().lotStart();
    EXPECT_FALSE(lot().statePref().write());
    EXPECT_EQ(readFile("State.plist"), damaged);
    // The settings store was still made and written.
    EXPECT_EQ(lot().settingPref().integer("defaultLotEndNumberOfPCB"), 40);
}

// Inactive (another customisation, or the lot-control bit clear): every entry does nothing.
TEST_F(LotControlTest, InactiveLotControlDoesNothing) {
    struct Case {
        const char* name;
        bool on;
        UInt8 customisation;
    };
    const Case cases[] = {{"customisation 2", true, 2}, {"lot control off", false, 3}};
    for (const Case& c : cases) {
        // The plate flag is on in both cases, which shows that it does not bring the lot control
        // to life by itself.
        setActive(c.on, true, c.customisation);
        object(kKindLEDPackage, true, led::kLedLack);
        EXPECT_FALSE(TRXLW_isEnableLotControl()) << c.name;
        // Start is allowed while the lot control is inactive, whereas an active one with no open
        // lot refuses it.
        EXPECT_TRUE(TRXLW_canInspectionStart()) << c.name;
        EXPECT_FALSE(TRXLW_inspectionStartTimeout()) << c.name;
        TRXLW_checkNumberOfNG();
        TRXLW_AutoLotEndAction();
        TRXLW_SetLotAndOperatorNo();
        TRXLW_openLotControlWindow();
        char buffer[256] = "kept";
        EXPECT_FALSE(TRXLW_getDataFileName(buffer)) << c.name;
        EXPECT_STREQ(buffer, "kept");
        // The missing folder is the proof, because making the controller would write its stores
        // there. For this reason the loop must not call lot() or a helper that uses it.
        EXPECT_FALSE(std::filesystem::exists(folder())) << c.name << ": the controller was never made";
        model::resetProgramState();
    }
    // The DP plate query does not look at the lot-control bit.
    setActive(false, true, 3);
    // Customisation 3 with just the plate bit set is enough for this answer.
    EXPECT_TRUE(TRXLW_isDPPlateInspection());
}

TEST_F(LotControlTest, TheShellsQuestionsAnsweredByTheOpenLot) {
    // Nothing has touched the controller before this call, so the question itself has to cope with
    // fresh stores.
    EXPECT_FALSE(TRXLW_canInspectionStart()) << "active and no lot open";
    openLot();
    EXPECT_TRUE(TRXLW_canInspectionStart());
    object(kKindLEDPackage);
    TRXLW_checkNumberOfNG();
    EXPECT_EQ(state("numberOfPCB"), 1u);
}

} // namespace
} // namespace q7n::test

// The loader's manual command table against the simulated loader: the switch rows the loader
// reports, the one mark per switch word, the table file and its refusal when damaged, the
// preference rows stored on OK.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "machine/loader_manual.h"
#include "machine/tests/loader_fixture.h"
#include "platform/log/debug_log.h"

namespace q7n::test {
namespace {

using namespace std::chrono_literals;
using machine::LoaderCommandRow;
using machine::LoaderManual;

// Checks the manual command table from both ends: the rows, marks and stored preferences on the
// program's side, and the words that reach the simulated loader on the other. Each test starts the
// line, sets the in-line type and then opens a LoaderManual, because the loader's answer at
// opening decides which switch row is marked. Words arrive asynchronously, so a test notes the
// word count before an action and lets wordsSince() collect what came after it. The later tests
// save the table and open or load a second one to see what the file alone carries.
class LoaderManualTableTest : public LoaderTest {
protected:
    void SetUp() override {
        // The base goes first: it clears the loader globals and allocates the preference record,
        // so nothing InitVelkoraInlineParam sets is wiped again.
        LoaderTest::SetUp();
        InitVelkoraInlineParam();
    }

    // The name must match exactly, padding blanks included. A miss fails the test without stopping
    // it and returns the row count, which is not a valid index.
    static std::size_t rowNamed(const LoaderManual& table, const std::string& name) {
        const auto& rows = table.rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].ItemName == name) return i;
        ADD_FAILURE() << "no row " << name;
        return rows.size();
    }

    // The names come in table order, not in the order they were marked, so expected lists must
    // follow the rows.
    static std::vector<std::string> markedRows(const LoaderManual& table) {
        std::vector<std::string> marked;
        for (const LoaderCommandRow& row : table.rows())
            if (row.registered) marked.push_back(row.ItemName);
        return marked;
    }

    // The frames the loader received since `from`, once the last expected one has arrived.
    std::vector<std::string> wordsSince(std::size_t from, const std::string& last) {
        std::vector<std::string> words;
        // Waits up to about 400 ms. The count is tested as well as the last word because the same
        // word may be sent twice running: with "SW1=5" already last, the text alone would match
        // before the new one arrived. On time-out the words so far are returned, and the caller's
        // comparison shows the difference.
        for (int i = 0; i < 200; ++i) {
            words = loader->words();
            if (words.size() > from && words.back() == last) break;
            std::this_thread::sleep_for(2ms);
        }
        // The start is capped at the size, so a count larger than the list gives an empty result
        // instead of an invalid range.
        return {words.begin() + long(std::min(from, words.size())), words.end()};
    }

    std::string readLog() {
        // Closing the log first puts everything written so far into the file before it is read.
        Debug_Close();
        std::ifstream in(root.path() / "Library/Logs/LogQ7N.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// In the order of the table's rows. The values rise by 4 from 1: 4 adds SMEMA, 8 the sensor stop
// and 16 the direction L->R, so 29 = 1 + 4 + 8 + 16. One-digit values carry a second blank, which
// belongs to the name.
const char* const kSW1Names[] = {
    "SW1=1  Conveyer R->L",
    "SW1=5  Conveyer R->L, SMEMA",
    "SW1=9  Conveyer R->L, Sensor Stop",
    "SW1=13 Conveyer R->L, SMEMA, Sensor Stop",
    "SW1=17 Conveyer L->R",
    "SW1=21 Conveyer L->R, SMEMA",
    "SW1=25 Conveyer L->R, Sensor Stop",
    "SW1=29 Conveyer L->R, SMEMA, Sensor Stop",
};

TEST_F(LoaderManualTableTest, WithoutFileTheTableHoldsThePreferenceAndSwitchRows) {
    start();
    gVelkoraInlineType = 0x3;
    // Bit 0 of these flags is the value of the sixth row, the pin that rises after board
    // maintenance, hence the 1 expected there.
    prefs::write<SInt32>(kPrefInlineFlags, 1);
    LoaderManual table;
    table.open();
    const auto& rows = table.rows();
    // Six preference rows and eight switch rows. The check is fatal because the loops below index
    // up to row 13.
    ASSERT_EQ(rows.size(), 14u);
    const std::pair<const char*, double> prefRows[] = {
        {"Import speed", 500},    {"export speed", 200}, {"clamping", 0.5},
        {"Board thickness", 1.6}, {"pin drop", -30},     {"A pin rises after board maintenance", 1},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(rows[i].ItemName, prefRows[i].first);
        EXPECT_DOUBLE_EQ(rows[i].value, prefRows[i].second) << rows[i].ItemName;
        // The configuration ids count from 1 while the rows count from 0. They tie a row to its
        // preference, and the last test of the table file shows that an id of 9 is refused.
        EXPECT_EQ(rows[i].sysconID, int(i) + 1);
        EXPECT_FALSE(rows[i].editable);
    }
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(rows[6 + i].ItemName, kSW1Names[i]);
        EXPECT_EQ(rows[6 + i].command, "SW1");
        EXPECT_TRUE(rows[6 + i].editable);
    }
    // The loader out of the box answers 1.
    EXPECT_EQ(markedRows(table), std::vector<std::string>{"SW1=1  Conveyer R->L"});
}

TEST_F(LoaderManualTableTest, OneMarkPerSwitchWordAndEachChoiceIsSent) {
    start();
    gVelkoraInlineType = 0x1;
    LoaderManual table;
    table.open();
    ASSERT_EQ(markedRows(table), std::vector<std::string>{"SW1=1  Conveyer R->L"});

    std::size_t before = loader->words().size();
    // Both rows carry the word SW1, so marking 5 must take the mark off 1 without a separate call.
    table.setRegistered(rowNamed(table, "SW1=5  Conveyer R->L, SMEMA"), true);
    EXPECT_EQ(markedRows(table), std::vector<std::string>{"SW1=5  Conveyer R->L, SMEMA"});
    EXPECT_EQ(wordsSince(before, "SW1=5"), std::vector<std::string>{"SW1=5"});
    EXPECT_EQ(loader->value("SW1"), 5);
    EXPECT_FALSE(table.rows()[rowNamed(table, "SW1=1  Conveyer R->L")].last_registered.has_value());

    // Taking the mark off the only marked row puts it back and sends the value again.
    before = loader->words().size();
    table.setRegistered(rowNamed(table, "SW1=5  Conveyer R->L, SMEMA"), false);
    EXPECT_EQ(markedRows(table), std::vector<std::string>{"SW1=5  Conveyer R->L, SMEMA"});
    EXPECT_EQ(wordsSince(before, "SW1=5"), std::vector<std::string>{"SW1=5"});

    // A value above 127 goes out as a signed byte; a row of another word keeps its own mark.
    table.addobject();
    const std::size_t added = table.rows().size() - 1;
    // The number in the default name is the row count after adding: 14 rows plus this one give 15,
    // at index 14.
    EXPECT_EQ(table.rows()[added].ItemName, "Unknow name15");
    table.setCommand(added, "SW2");
    // As a signed byte 200 becomes 200 - 256 = -56, which is what the loader must receive.
    table.setValue(added, 200);
    before = loader->words().size();
    table.setRegistered(added, true);
    EXPECT_EQ(wordsSince(before, "SW2=-56"), std::vector<std::string>{"SW2=-56"});
    EXPECT_EQ(markedRows(table), (std::vector<std::string>{"SW1=5  Conveyer R->L, SMEMA", "Unknow name15"}));

    // Without in-line type the marks still move, and nothing is sent.
    gVelkoraInlineType = 0;
    before = loader->words().size();
    table.setRegistered(rowNamed(table, "SW1=29 Conveyer L->R, SMEMA, Sensor Stop"), true);
    // Silence cannot be awaited, so the test gives a stray word ample time to arrive before it
    // compares the count.
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(loader->words().size(), before);
    EXPECT_EQ(markedRows(table),
              (std::vector<std::string>{"SW1=29 Conveyer L->R, SMEMA, Sensor Stop", "Unknow name15"}));
}

TEST_F(LoaderManualTableTest, TheLoadersAnswerMarksOnlyItsRow) {
    start();
    gVelkoraInlineType = 0x1;
    // Set before the table opens, since opening is when the loader is asked.
    loader->setValue("SW1", 13);
    LoaderManual table;
    table.open();
    EXPECT_EQ(markedRows(table), std::vector<std::string>{"SW1=13 Conveyer R->L, SMEMA, Sensor Stop"});
    for (const LoaderCommandRow& row : table.rows())
        if (row.command == "SW1") {
            // A row without a remembered mark counts as unmarked here, so the remembered state has
            // to agree with the visible one on every SW1 row.
            EXPECT_EQ(row.last_registered.value_or(false), row.registered) << row.ItemName;
        }

    // No answer: the marks of the file stay.
    ASSERT_TRUE(table.saveData());
    // The loader now holds a value different from the saved one: a mark on the 21 row would mean
    // an answer got through, while 13 comes from the file.
    loader->setValue("SW1", 21);
    loader->ignoreQueries(3);
    LoaderManual silent;
    silent.open();
    EXPECT_EQ(markedRows(silent), std::vector<std::string>{"SW1=13 Conveyer R->L, SMEMA, Sensor Stop"});
}

TEST_F(LoaderManualTableTest, OkStoresThePreferenceRowsAndTheFileRoundTrips) {
    start();
    gVelkoraInlineType = 0x3;
    LoaderManual table;
    table.open();
    // Rows are addressed by position here. Both speeds lie outside the conveyor's range on
    // purpose: saving must bring 5 up to 10 and 700 down to 590, in the table, in the preferences
    // and in the words sent.
    table.setValue(0, 5);     // in-feed speed
    table.setValue(1, 700);   // out-feed speed
    table.setValue(2, 0.29);  // clamp, mm
    table.setValue(3, 1.2);   // board thickness, mm
    table.setValue(4, -25.5); // pin drop, mm
    table.setValue(5, 0);     // pin rises off
    table.addobject();
    table.setItemName(14, "spare");
    const std::size_t before = loader->words().size();
    ASSERT_TRUE(table.saveData());
    EXPECT_EQ(wordsSince(before, "LS2=590"), (std::vector<std::string>{"LS1=10", "LS2=590"}));
    EXPECT_EQ(table.rows()[0].value, 10);
    EXPECT_EQ(table.rows()[1].value, 590);
    EXPECT_EQ(prefs::read<SInt32>(kPrefLoaderInSpeed), 10);
    EXPECT_EQ(prefs::read<SInt32>(kPrefLoaderOutSpeed), 590);
    // Lengths are stored in hundredths of a millimetre, with clamp and thickness negated: 0.29
    // becomes -29 and 1.2 becomes -120. In floating point 0.29 * 100 falls just short of 29, so
    // cutting off instead of rounding would store -28. The pin drop is negative already and keeps
    // its sign.
    EXPECT_EQ(prefs::read<SInt32>(kPrefLoaderClampAllowance), -29);
    EXPECT_EQ(prefs::read<SInt32>(kPrefLoaderBoardThickness), -120);
    EXPECT_EQ(prefs::read<SInt32>(kPrefLoaderPinDrop), -2550);
    EXPECT_EQ(prefs::read<SInt32>(kPrefInlineFlags) & 1, 0);
    EXPECT_TRUE(std::filesystem::exists(root.path() / "Library/Application Support/velkora_AOI/LoaderParam"));

    // Read back: the free rows as stored, the preference rows from the record as it is now.
    prefs::write<SInt32>(kPrefLoaderClampAllowance, -300);
    LoaderManual again;
    ASSERT_TRUE(again.loadData());
    ASSERT_EQ(again.rows().size(), 15u);
    EXPECT_EQ(again.rows()[14].ItemName, "spare");
    // The spare row was given a name but no command, so it still has the one every new row starts
    // with.
    EXPECT_EQ(again.rows()[14].command, "?");
    EXPECT_DOUBLE_EQ(again.rows()[2].value, 3.0);
    EXPECT_DOUBLE_EQ(again.rows()[4].value, -25.5);
}

TEST_F(LoaderManualTableTest, DamagedFileIsRefusedAndTheDefaultsKept) {
    start();
    gVelkoraInlineType = 0x1;
    LoaderManual saved;
    saved.open();
    // The extra row makes the good file 15 rows long, so the 14 rows expected after each damaged
    // file show that nothing of it was taken over.
    saved.addobject();
    saved.setItemName(14, "kept only in a good file");
    ASSERT_TRUE(saved.saveData());
    const auto path = LoaderManual::dataPath();
    std::string good;
    {
        std::ifstream in(path, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The dictionary is left open on purpose; each case below adds its own value and id and then
    // closes it, so only the part under test is wrong.
    const std::string row =
        "<dict><key>ItemName</key><string>x</string><key>command</key><string>SW9</string>";
    const std::pair<const char*, std::string> damaged[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"not a list", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>"},
        {"value not a number", "<plist version=\"1.0\"><array>" + row +
                                   "<key>value</key><string>5</string><key>sysconID</key><integer>0</"
                                   "integer></dict></array></plist>"},
        {"configuration id out of range",
         "<plist version=\"1.0\"><array>" + row +
             "<key>value</key><real>5</real><key>sysconID</key><integer>9</integer></dict></array></plist>"},
        {"row not a dictionary", "<plist version=\"1.0\"><array><string>x</string></array></plist>"},
    };
    for (const auto& [name, bytes] : damaged) {
        {
            // The inner block closes the stream, so the bytes are on disk before the table opens
            // the file.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        // Marks where this case begins in the log, so that a refusal logged for an earlier case
        // cannot satisfy the check below.
        DebugPrintfWithTime("damaged file case: %s", name);
        LoaderManual table;
        table.open();
        EXPECT_EQ(table.rows().size(), 14u) << name;
        EXPECT_EQ(table.rows().front().ItemName, "Import speed") << name;
        EXPECT_EQ(table.rows()[6].ItemName, "SW1=1  Conveyer R->L") << name;
        const std::string log = readLog();
        // The search runs from the end to find this case's own marker. Without the marker substr()
        // would throw and end the test.
        const std::string tail = log.substr(log.rfind(std::string("damaged file case: ") + name));
        EXPECT_NE(tail.find("[LoaderParam]"), std::string::npos) << name << "\n" << tail;
        // The damaged file stays until the operator's next OK replaces it.
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes) << name;
    }
}

} // namespace
} // namespace q7n::test

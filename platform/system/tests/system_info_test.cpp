/*
 * Checks the version numbers, folder and disk queries, device lookup and call stack alert of the
 * system layer. Version tests run tables of releases through the packed and decimal forms and
 * compare the results with the emulated release that the program reports. File tests build small
 * trees under a TempRoot, including entries that are missing or malformed. The alert test replaces
 * the hook that runs a panel, so the text can be examined without a dialog.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/system/alert_hook.h"
#include "platform/system/system_globals.h"
#include "platform/system/system_info.h"
#include "platform/system/system_info_impl.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

TEST(OSVersion, ValueFormsAndComparisons) {
    // Up to 10.12 the value is packed in hex digits: 10.8.5 is 0x1085, while 10.10.5 is 0x10A0,
    // because the patch is dropped from 10.10 on. From 10.13 it is decimal, major * 10000 + minor
    // * 100 + patch, so 10.14.6 gives 101406.
    struct {
        int major, minor, patch;
        SInt32 value;
    } cases[] = {
        {10, 4, 11, 0x1049}, {10, 7, 2, 0x1072},  {10, 8, 5, 0x1085},
        {10, 10, 5, 0x10A0}, {10, 11, 6, 0x10B0}, {10, 12, 6, 0x10C0},
        {10, 13, 0, 101300}, {10, 14, 6, 101406}, {11, 2, 3, 110203},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << "." << c.patch);
        EXPECT_EQ(OSVersionValue(c.major, c.minor, c.patch), c.value);
        // A packed threshold of 10.8 holds from 10.8 on, packed or decimal alike.
        EXPECT_EQ(OSVersionAtLeast(c.value, 0x1080), c.minor >= 8 || c.major > 10);
        // Decimal values are larger numbers than the packed ones: 10.12.6 is 0x10C0, or 4288, and
        // lies below 101300. The major number has to be asked as well, since 11.2 has a minor
        // below 13.
        EXPECT_EQ(OSVersionAtLeast(c.value, 101300), c.minor >= 13 || c.major > 10);
    }
    EXPECT_EQ(gOSVersion, 101300);
    EXPECT_TRUE(OSVersionAtLeast(0x10C0));
}

TEST(OSVersion, ProductVersionTexts) {
    // Parsed text gives the decimal form for old releases too: "10.12.6" is 101206 here but 0x10C0
    // from OSVersionValue. The two must not be compared for releases before 10.13. Missing parts
    // count as 0, and text without a number gives 0 throughout.
    struct {
        const char* text;
        SInt32 value, major, minor, bugfix;
    } cases[] = {
        {"10.13", 101300, 10, 13, 0}, {"10.12.6", 101206, 10, 12, 6},
        {"10.7.2", 100702, 10, 7, 2}, {"", 0, 0, 0, 0},
        {"ten.x", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = q7n::parseProductVersion(c.text);
        EXPECT_EQ(v.value, c.value);
        EXPECT_EQ(v.major, c.major);
        EXPECT_EQ(v.minor, c.minor);
        EXPECT_EQ(v.bugfix, c.bugfix);
    }
    // The cached release is the emulated one that gOSVersion names.
    EXPECT_EQ(getSystemVersion(0), 101300);
    EXPECT_EQ(getSystemVersion(1), 10);
    EXPECT_EQ(getSystemVersion(2), 13);
    EXPECT_EQ(getSystemVersion(3), 0);
    EXPECT_EQ(getSystemVersion(4), 0);
    // At 10.13.0 both forms agree, so the three parts put together must give the global value
    // again.
    EXPECT_EQ(OSVersionValue(getSystemVersion(1), getSystemVersion(2), getSystemVersion(3)), gOSVersion);
}

TEST(SystemInfo, FoldersNamesAndSpace) {
    q7n::test::TempRoot root;
    auto support = pathOfVelkora_AOI();
    ASSERT_TRUE(support);
    EXPECT_EQ(*support, root.path() / "Library/Application Support/velkora_AOI");
    EXPECT_FALSE(fs::exists(*support)); // not made here

    std::ofstream(root.path() / "Board A.q7n") << "x";
    // The buffer starts with known text, so the test can tell an untouched buffer from one that
    // was emptied. A missing path leaves it as it was.
    char name[64] = "kept";
    EXPECT_STREQ(displayNameAtPath((root.path() / "Board A.q7n").c_str(), name), "Board A.q7n");
    std::strcpy(name, "kept");
    EXPECT_STREQ(displayNameAtPath((root.path() / "missing").c_str(), name), "kept");

    EXPECT_GT(getDiskSpace(root.path()), 0u);
    // A folder that does not exist counts as having no space; it is not reported as an error.
    EXPECT_EQ(getDiskSpace(root.path() / "no/such/folder"), 0u);
}

TEST(SystemInfo, FireWireUnitsMatchIgnoringTheLow20Bits) {
    q7n::test::TempRoot root;
    const fs::path devices = root.path() / "firewire";
    fs::create_directories(devices / "fw0");
    fs::create_directories(devices / "fw1");
    fs::create_directories(devices / "fw1.0"); // a unit folder without a guid
    std::ofstream(devices / "fw0/guid") << "0x0814438400000389\n";
    // An unreadable guid and a folder without one must neither match nor end the search.
    std::ofstream(devices / "fw1/guid") << "garbage\n";
    // The low 20 bits are the last five hex digits. 0x00100389 differs from the stored 0x00000389
    // in bit 20, the first one that counts, so it is not found.
    struct {
        UInt64 guid;
        int found;
    } cases[] = {
        {0x0814438400000389ULL, 1},
        {0x08144384000FFFFFULL, 1}, // differs only in the low 20 bits
        {0x0814438400100389ULL, 0},
        {0x0814438500000389ULL, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(q7n::findFireWireDeviceIn(devices, c.guid), c.found) << std::hex << c.guid;
    EXPECT_EQ(q7n::findFireWireDeviceIn(root.path() / "none", 0x0814438400000389ULL), 0);
}

TEST(SystemInfo, CallStackAlertShowsElevenEntries) {
    // The symbol pointers lead into these strings, which therefore have to outlive the calls
    // below.
    std::string names[15];
    char* symbols[15];
    for (int i = 0; i < 15; ++i) {
        names[i] = "frame" + std::to_string(i);
        symbols[i] = names[i].data();
    }
    // A single entry gives no text at all, while two entries give both, each ended by a carriage
    // return. Beyond eleven the rest is cut off.
    EXPECT_EQ(q7n::callStackText(symbols, 1), "");
    EXPECT_EQ(q7n::callStackText(symbols, 2), "frame0\rframe1\r");
    std::string eleven;
    for (int i = 0; i < 11; ++i) eleven += "frame" + std::to_string(i) + "\r";
    EXPECT_EQ(q7n::callStackText(symbols, 15), eleven);

    // Static, because the lambda below captures nothing and can still write to them.
    static std::string title, button, message;
    {
        q7n::hooks::Hooks<q7n::ui::AlertHooks>::Scoped alerts;
        // The replacement notes what the panel would show and returns 1 at once, so the call does
        // not wait for a user.
        q7n::hooks::Hooks<q7n::ui::AlertHooks>::get().runModal = [](const q7n::ui::AlertPanel& panel,
                                                                    q7n::ui::ModalSession&) {
            title = panel.title;
            message = panel.message;
            button = panel.buttons.front().title;
            return 1;
        };
        CallStackSymbols();
    }
    EXPECT_EQ(title, "*** CallStackSymbols ***");
    EXPECT_EQ(button, "OK");
    EXPECT_EQ(message.back(), '\r');
}

} // namespace

// The camera setting files: where they live, what loading takes from them (and what it leaves
// alone in a damaged one), and the KP-FD32F offsets sent at start-up.
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "camera/digitiser.h"
#include "camera/kpdf_protocol.h"
#include "camera/kpdf_settings.h"
#include "camera/kpfd32f_port.h"
#include "camera/tests/fake_digitiser.h"
#include "platform/system/folders.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

// Loading and start-up work on global arrays and a global port, so every test here begins and ends
// with a reset.
class KpdfSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { resetAll(); }
    // The port goes back to a default one because a test's callback may hold references to its own
    // locals, which are gone by now.
    void TearDown() override {
        resetAll();
        camera::installDigitiser(nullptr);
        hooks::Hooks<camera::KPFD32FPort>::set(camera::KPFD32FPort{});
    }
    static void resetAll() {
        camera::resetKPDFForTest();
        camera::resetKPDFTableForTest();
    }
    // A file of n entries with levels first, first + 1 ...
    static void writeLevels(int type, int n, double first) {
        std::vector<plist::Dict> items;
        // Entry i gets first + i as a double, so a fractional start gives every level the same
        // fraction.
        for (int i = 0; i < n; ++i)
            items.push_back({{"itemName", plist::Value("X")}, {"itemLevel", first + i}});
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(camera::writeKPDFSettingFile(type, items));
    }
    TempRoot root_;
};

TEST_F(KpdfSettingsTest, FilesLiveInTheApplicationSupportFolderAsXmlPropertyLists) {
    const char* names[4] = {"KPs_Setting.text", "KP_FD32F_Setting.text", "KP_DF140_Setting.text",
                            "KP_FMD200UB_Setting.text"};
    for (int type = 0; type < 4; ++type) {
        const auto path = camera::kpdfSettingPath(type);
        EXPECT_EQ(path,
                  folders::mapPath(std::string("~/Library/Application Support/velkora_AOI/") + names[type]));
        writeLevels(type, 1, 5);
        std::ifstream in(path);
        std::string head;
        std::getline(in, head);
        // With a start position of 0, rfind can match only at the very beginning of the line.
        EXPECT_EQ(head.rfind("<?xml", 0), 0u) << names[type];
    }
}

TEST_F(KpdfSettingsTest, LoadingTakesTheLevelsToTheNearestIntegerByType) {
    EXPECT_EQ(Init_KPDF_Load(1), 0) << "a missing file";
    EXPECT_EQ(camera::table[7].level, 100);

    // The levels run from 10.6 to 27.6, so the first rounds to 11 and entry 17 to 28.
    writeLevels(1, 18, 10.6);
    EXPECT_EQ(Init_KPDF_Load(1), 18);
    EXPECT_EQ(camera::table[0].level, 11);
    EXPECT_EQ(camera::table[17].level, 28);

    // One file fills three arrays in turn: entry 0 (50.2) gives Satu[0], entry 6 (56.2) Hue[0] and
    // entry 17 (67.2) other[5]. Entries 18 and 19 find no place.
    writeLevels(2, 20, 50.2);
    EXPECT_EQ(Init_KPDF_Load(2), 18) << "further entries are ignored";
    EXPECT_EQ(fit2CS6910_Satu[0], 50);
    EXPECT_EQ(fit2CS6910_Hue[0], 56);
    EXPECT_EQ(fit2CS6910_other[5], 67);

    // Type 3 sets the hue bases to 129 first: a short file keeps that.
    writeLevels(3, 3, 1);
    // Three entries reach only Satu[0] to Satu[2], so no hue is overwritten.
    EXPECT_EQ(Init_KPDF_Load(3), 3);
    EXPECT_EQ(fit2CS6910_Satu[2], 3);
    for (SInt32 h : fit2CS6910_Hue) EXPECT_EQ(h, 129);
}

TEST_F(KpdfSettingsTest, ADamagedFileOrEntryChangesNothing) {
    const auto path = camera::kpdfSettingPath(2);
    // An ofstream doesn't create missing folders, and the setting writer hasn't run yet in this
    // test.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "not a property list";
    EXPECT_EQ(Init_KPDF_Load(2), 0);
    EXPECT_EQ(fit2CS6910_Hue[0], 132);
    // A bad entry is skipped but still uses up its position: 77 lands in Satu[2], not Satu[0].
    ASSERT_TRUE(camera::writeKPDFSettingFile(2, {{{"itemLevel", plist::Value("x")}},
                                                 {{"itemName", plist::Value("no level")}},
                                                 {{"itemLevel", plist::Value(77)}}}));
    Init_KPDF_Load(2);
    EXPECT_EQ(fit2CS6910_Satu[0], 128);
    EXPECT_EQ(fit2CS6910_Satu[1], 128);
    EXPECT_EQ(fit2CS6910_Satu[2], 77);
}

TEST_F(KpdfSettingsTest, StartUpSendsTheOffsetsUpToTheFirstRowWithout) {
    struct Sent {
        int row, level, offset;
    };
    std::vector<Sent> sent;
    camera::kpfd32fPort().set_KP_FD32F_offset = [&](int row, int level, int offset) {
        sent.push_back({row, level, offset});
    };
    set_KP_FD32F_value_offset();
    EXPECT_TRUE(sent.empty()) << "nothing without a digitiser";

    camera::installDigitiser(std::make_unique<FakeDigitiser>());
    // Only the file is written here; the start-up call loads it itself, which is why the sent
    // levels start at 40.
    writeLevels(1, 18, 40);
    set_KP_FD32F_value_offset();
    // Rows 0 to 14 are sent although the file has 18 levels; sending stops at the first row
    // without an offset. Row 14 carries level 40 + 14 = 54.
    ASSERT_EQ(sent.size(), 15u) << "KNEE_MODE has no offset";
    EXPECT_EQ(sent[0].level, 40);
    EXPECT_EQ(sent[0].offset, 36);
    EXPECT_EQ(sent[14].row, 14);
    EXPECT_EQ(sent[14].level, 54);
    EXPECT_EQ(sent[14].offset, 296);
}

} // namespace
} // namespace q7n::test

// The rules of the open and save panels: which files each panel offers (Finder types, else the
// content), the 31-byte name limit, the lens presets, the information file's options and the
// rescaling of the stamps for another lens.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "files/file_hooks.h"
#include "files/tests/program_fixture.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/toolbox/file_manager.h"
#include "tests/support/rect_compare.h"
#include "tests/support/test_support.h"
#include "ui/open_panels.h"
// The histogram stamp record names a member "slots", which Qt keeps as a keyword.
#pragma push_macro("slots")
#undef slots
#include "checks/learndiff/hist_object.h"
#include "checks/learndiff/tests/hist_frames.h"
#pragma pop_macro("slots")

namespace q7n::test {
namespace {

namespace fs = std::filesystem;

void opWrite(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A folder of files as they come to the machine: a program without Finder information, pictures
// and text by their content, a sub-folder and an alias (a symbolic link) to the program.
class PanelFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder = root.path() / "incoming";
        fs::create_directories(folder / "sub");
        opWrite(folder / "board", oneObjectProgram());
        std::vector<std::uint8_t> bmp{'B', 'M'};
        bmp.resize(64, 0);
        opWrite(folder / "plan.bmp", bmp);
        opWrite(folder / "photo.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'});
        std::vector<std::uint8_t> pict(600, 0);
        pict[522] = 0x00, pict[523] = 0x11, pict[524] = 0x02, pict[525] = 0xFF;
        opWrite(folder / "shot.pct", pict);
        opWrite(folder / "notes.txt", {'l', 'o', 't', ' ', '4', '\n'});
        opWrite(folder / "dump.bin", {0x00, 0x01, 0x02, 0x7F});
        fs::create_symlink(folder / "board", folder / "board alias");
        // A file whose Finder type says what its content does not (where the file system keeps types).
        opWrite(folder / "typed", {'p', 'l', 'a', 'i', 'n'});
        OSType type = 0, creator = 0;
        fm::writeFinderCodes(folder / "typed", FOUR_CHAR_CODE("MVF_"), FOUR_CHAR_CODE("Q7N4"));
        fm::readFinderCodes(folder / "typed", &type, &creator);
        typesKept = type == FOUR_CHAR_CODE("MVF_");
    }
    std::set<std::string> offered(const std::function<bool(const fs::path&)>& rule) const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            if (rule(e.path())) names.insert(e.path().filename().string());
        return names;
    }

    TempRoot root;
    fs::path folder;
    bool typesKept = false;
};

TEST_F(PanelFiles, EachCodeOfThePlainOpenPanelOffersItsTypesAndFolders) {
    ASSERT_TRUE(ui::loadDialogTypes(301).has_value());
    EXPECT_EQ(*ui::loadDialogTypes(301),
              (std::vector<OSType>{FOUR_CHAR_CODE("PICT"), FOUR_CHAR_CODE("BMP "), FOUR_CHAR_CODE("JPEG")}));
    EXPECT_FALSE(ui::loadDialogTypes(298).has_value());
    EXPECT_FALSE(ui::loadDialogTypes(304).has_value());

    const std::set<std::string> everything{"board",    "board alias", "dump.bin", "notes.txt", "photo.jpg",
                                           "plan.bmp", "shot.pct",    "sub",      "typed"};
    struct Case {
        short code;
        std::set<std::string> offered;
    } cases[] = {
        {0, everything},
        {301, {"photo.jpg", "plan.bmp", "shot.pct", "sub"}},
        {303, {"notes.txt", "sub"}},
        {299, {"board", "board alias", "sub"}},
        {300, typesKept ? std::set<std::string>{"board", "board alias", "sub", "typed"}
                        : std::set<std::string>{"board", "board alias", "sub"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const auto types = ui::loadDialogTypes(c.code);
        ASSERT_TRUE(types.has_value());
        EXPECT_EQ(offered([&](const fs::path& p) { return ui::loadDialogEnables(p, *types); }), c.offered);
    }
}

TEST_F(PanelFiles, TheProgramPanelTakesItsTypesFromTheOpenResourcesAndFollowsAliases) {
    const auto withVariations = ui::stampPanelTypes(300);
    const auto stampFiles = ui::stampPanelTypes(299);
    EXPECT_NE(std::find(withVariations.begin(), withVariations.end(), FOUR_CHAR_CODE("MVF_")),
              withVariations.end());
    EXPECT_EQ(std::find(stampFiles.begin(), stampFiles.end(), FOUR_CHAR_CODE("MVF_")), stampFiles.end());
    EXPECT_NE(std::find(stampFiles.begin(), stampFiles.end(), FOUR_CHAR_CODE("splb")), stampFiles.end());
    EXPECT_TRUE(ui::stampPanelTypes(0).empty());

    const auto shown = [&](short resource) {
        const auto types = ui::stampPanelTypes(resource);
        return offered([&](const fs::path& p) { return ui::stampPanelShows(p, types); });
    };
    EXPECT_EQ(shown(299), (std::set<std::string>{"board", "board alias", "sub"}));
    const std::set<std::string> programs = typesKept
                                               ? std::set<std::string>{"board", "board alias", "sub", "typed"}
                                               : std::set<std::string>{"board", "board alias", "sub"};
    EXPECT_EQ(shown(300), programs);
    // Without a type list only folders are shown.
    EXPECT_EQ(shown(0), (std::set<std::string>{"sub"}));
    // The alias stands for the program.
    EXPECT_EQ(ui::resolveAlias(folder / "board alias"), fs::canonical(folder / "board"));
    EXPECT_EQ(ui::resolveAlias(folder / "notes.txt"), folder / "notes.txt");
    // A link to a folder is a folder to browse.
    fs::create_directory_symlink(folder / "sub", folder / "sub alias");
    EXPECT_TRUE(ui::stampPanelShows(folder / "sub alias", stampFiles));
}

TEST(SavePanelName, TheLimitCountsBytesUpTo31) {
    struct Case {
        std::string name;
        bool limit;
        bool accepted;
    } cases[] = {
        {std::string(31, 'a'), true, true},
        {std::string(32, 'a'), true, false},
        {std::string(32, 'a'), false, true},
        {std::string(200, 'a'), false, true},
        {"", true, true},
        // Ten three-byte characters are 30 bytes; eleven are 33.
        {"基板基板基板基板基板", true, true},
        {"基板基板基板基板基板基", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.limit ? " limited" : " free"));
        EXPECT_EQ(ui::saveNameAccepted(c.name, c.limit), c.accepted);
    }
}

TEST(LensChoice, PresetsAndChoicesMapToMicrometres) {
    struct Case {
        double before;
        int index;
    } presets[] = {{20.0, 1}, {18.75, 2}, {10.0, 5}, {15.0, 0}, {12.5, 0}, {25.0, 0}, {0.0, 0}};
    for (const Case& c : presets) {
        SCOPED_TRACE(c.before);
        EXPECT_EQ(ui::beforeLensIndex(c.before), c.index);
    }
    EXPECT_EQ(ui::kAfterLensPreset, 2);
    const double chosen[] = {25, 20, 18.75, 15, 12.5, 10};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ui::lensMicrons(i, -1), chosen[i]);
    EXPECT_EQ(ui::lensMicrons(-1, 7.5), 7.5);
    EXPECT_EQ(ui::lensMicrons(6, 7.5), 7.5);
}

TEST(InfoFileOptions, ChoicesAreClampedAndOnlyTheirBitsAreWrittenBack) {
    short separator = 0, sorting = 7;
    ui::clampInfoDataChoices(&separator, &sorting);
    EXPECT_EQ(separator, 1);
    EXPECT_EQ(sorting, 5);
    separator = 3;
    sorting = -2;
    ui::clampInfoDataChoices(&separator, &sorting);
    EXPECT_EQ(separator, 2);
    EXPECT_EQ(sorting, 1);

    // Symbol and NG ppm on, numbering by map, false alarms included; bits outside 8 to 15 set.
    const int word = 0x7F0000FF | (1 << 8) | (1 << 11);
    const UInt32 preference = 0xF0000000u | 0x1u;
    ui::InfoDataOptions options = ui::readInfoDataOptions(word, 2, 9, 1, preference);
    EXPECT_TRUE(options.checked[0]);  // symbol
    EXPECT_FALSE(options.checked[1]); // number column
    EXPECT_TRUE(options.checked[3]);  // NG ppm
    EXPECT_TRUE(options.checked[8]);  // false alarms
    EXPECT_FALSE(options.checked[9]); // extra information
    EXPECT_EQ(options.separatorIndex, 1);
    EXPECT_EQ(options.sortingIndex, 4);
    EXPECT_TRUE(options.numberingByMap);

    // Every box flipped, numbering by number: the other bits stay.
    for (auto&& on : options.checked) on = !on;
    options.numberingByMap = false;
    options.separatorIndex = 0;
    options.sortingIndex = 2;
    int written = word;
    short sep = 0, sort = 0, numbering = 9;
    UInt32 pref = preference;
    ui::writeInfoDataOptions(options, &written, &sep, &sort, &numbering, &pref);
    EXPECT_EQ(written, (word & ~0xFF00) | (0xFF00 & ~((1 << 8) | (1 << 11))));
    EXPECT_EQ(pref, 0xF0000000u | 0x2u);
    EXPECT_EQ(sep, 1);
    EXPECT_EQ(sort, 3);
    EXPECT_EQ(numbering, 0);
}

TEST(StampConversion, KindsThatCannotBeRescaled) {
    const std::set<short> refused{-3,  -2,  -1,  6,   8,   12,  13,  15,  128, 129, 130, 131, 132,
                                  133, 134, 135, 200, 201, 202, 203, 204, 205, 206, 207, 208};
    for (short kind = -5; kind <= 260; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(ui::stampKindConvertible(kind), refused.count(kind) == 0);
    }
}

// A stamp library as an import leaves it: used stamps (user count 1), a pack of a plain stamp, a
// pack holding a bar-code stamp, a histogram stamp with one trap frame, an unused group member and
// an unused plain stamp.
class StampRescaling : public StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        chip = make(1, "chip", kKindRECT, Rect{100, 100, 130, 160});
        code = make(2, "code", kKindBCQR, Rect{10, 10, 50, 50});
        hist = make(3, "hist", kKindHISTs, Rect{0, 0, 40, 40});
        ASSERT_NE(histtest::attachHistFrames(hist, plist::Array{histtest::rectFrame(0, 0, 50, 50)}), nullptr);
        ASSERT_TRUE(MakeHistDeMask(hist));
        packOfChip = make(4, "pack chip", kKindPACK, Rect{200, 200, 260, 320});
        setPackChildren(packOfChip, {"chip"});
        packOfCode = make(5, "pack code", kKindPACK, Rect{300, 300, 360, 420});
        setPackChildren(packOfCode, {"chip", "code"});
        member = make(6, "member", kKindRECT, Rect{0, 0, 10, 10});
        (**member).refCon = 0;
        (**member).groupNo = 3;
        spare = make(7, "spare", kKindRECT, Rect{0, 0, 10, 10});
        (**spare).refCon = 0;
        auto& panels = hooks::Hooks<files::PanelFileHooks>::get();
        panels.showTextDocument = [this](std::string_view title, std::string_view text) {
            documents.emplace_back(std::string(title), std::string(text));
        };
    }
    OBJ** make(short number, const char* name, SInt16 kind, Rect rect) {
        OBJ** s = stamp(number, name, kind);
        (**s).rect = rect;
        (**s).refCon = 1;
        return s;
    }
    // The size of the histogram stamp's trap-frame mask, which follows the frame it was built for.
    static std::pair<vImagePixelCount, vImagePixelCount> maskSize(OBJ** s) {
        const vImage_Buffer mask = histMaskView(histFramesOf(histAttachmentOf(s)));
        return {mask.width, mask.height};
    }
    std::vector<std::string> names() {
        std::vector<std::string> v;
        for (OBJ** s = getHeadObjSide(kSideStamp); s; s = q7n::obj::next(s)) v.push_back(nameText(s));
        return v;
    }

    hooks::Hooks<files::PanelFileHooks>::Scoped panelScope;
    OBJ** chip = nullptr;
    OBJ** code = nullptr;
    OBJ** hist = nullptr;
    OBJ** packOfChip = nullptr;
    OBJ** packOfCode = nullptr;
    OBJ** member = nullptr;
    OBJ** spare = nullptr;
    std::vector<std::pair<std::string, std::string>> documents;
};

TEST_F(StampRescaling, From20To1875EveryConvertibleStampGrowsAndTheRestIsListed) {
    ui::resizeStamps(nullptr, 20.0, 18.75);

    // 20 / 18.75 = 106.67 %: 60 x 30 becomes 64 x 32, 40 x 40 becomes 43 x 43, about the same centre.
    struct Case {
        OBJ** stamp;
        Rect before;
        short width, height;
    } grown[] = {{chip, Rect{100, 100, 130, 160}, 64, 32}, {hist, Rect{0, 0, 40, 40}, 43, 43}};
    for (const Case& c : grown) {
        SCOPED_TRACE(nameText(c.stamp));
        const Rect r = (**c.stamp).rect;
        EXPECT_EQ(r.right - r.left, c.width);
        EXPECT_EQ(r.bottom - r.top, c.height);
        EXPECT_NEAR((r.left + r.right) / 2.0, (c.before.left + c.before.right) / 2.0, 1.0);
        EXPECT_NEAR((r.top + r.bottom) / 2.0, (c.before.top + c.before.bottom) / 2.0, 1.0);
    }
    EXPECT_NEAR(double((**chip).rect.right - (**chip).rect.left) / 60.0, 1.0667, 0.01);
    EXPECT_EQ(maskSize(hist), std::make_pair(vImagePixelCount(43), vImagePixelCount(43)));
    EXPECT_NE((**packOfChip).rect, (Rect{200, 200, 260, 320}));
    // The bar-code stamp and the pack holding it stay as they were.
    EXPECT_EQ((**code).rect, (Rect{10, 10, 50, 50}));
    EXPECT_EQ((**packOfCode).rect, (Rect{300, 300, 360, 420}));
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].first, "Stamps Not Converted");
    EXPECT_EQ(documents[0].second, "code\npack code\n");
    // The unused group member went; the unused plain stamp stays untouched.
    EXPECT_EQ(names(), (std::vector<std::string>{"chip", "code", "hist", "pack chip", "pack code", "spare"}));
    EXPECT_EQ((**spare).rect, (Rect{0, 0, 10, 10}));
}

TEST_F(StampRescaling, EqualLensesChangeNothing) {
    ui::resizeStamps(nullptr, 18.75, 18.75);
    EXPECT_EQ((**chip).rect, (Rect{100, 100, 130, 160}));
    EXPECT_EQ(names().size(), 7u);
    EXPECT_TRUE(documents.empty());
    EXPECT_EQ(maskSize(hist), std::make_pair(vImagePixelCount(40), vImagePixelCount(40)));
}

TEST_F(StampRescaling, AStartThatIsDeletedMovesTheWalkOnAndEarlierStampsStay) {
    // The walk starts at the unused group member, which goes; the stamps before it stay.
    ui::resizeStamps(member, 18.75, 20.0);
    EXPECT_EQ((**chip).rect, (Rect{100, 100, 130, 160}));
    EXPECT_EQ(names(), (std::vector<std::string>{"chip", "code", "hist", "pack chip", "pack code", "spare"}));
    EXPECT_TRUE(documents.empty());
}

} // namespace
} // namespace q7n::test

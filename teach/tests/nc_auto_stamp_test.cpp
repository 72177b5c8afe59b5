// The automatic stamps of an NC part list: the stamps its rules make from the parts' body sizes,
// the lists that make none, the pack folder's names, and the rules' archive.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor/boardview/tests/boardview_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/settings/board_units.h"
#include "model/stamps/stamp_store.h"
#include "teach/candidacy_selection.h"
#include "teach/nc_auto_stamp.h"
#include "teach/nc_data.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

// A part list of the other maker's layout: five columns, the part name, its body width and height
// in micrometres.
std::string partList(const std::vector<std::string>& rows) {
    std::string text;
    // The last row is closed with CR LF like the others, so a one-row list still ends in a line
    // break.
    for (const std::string& r : rows) text += r + "\r\n";
    return text;
}

// Tests start from the default rules on side A with the join flag clear, then change single words
// of the block where they need another rule.
class NCAutoStampTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        // The pack test's stamp names, such as PACKS:CAP1608, rely on this separator between
        // folder and name.
        prefs::write<SInt32>(kPrefSeparatorChar, SInt32(':'));
        gSide = kSideA;
        removeToParam(defaultNCAutoStampDict(), block);
        gJointSameNameStamp = 0;
    }
    void TearDown() override {
        // Names found in one test must not be answered from the table in the next, whose objects
        // are new.
        findStampName_clearTable();
        BoardViewTest::TearDown();
    }
    // The handle holds exactly the text, with no terminating zero, and stays the caller's to
    // dispose of after the call. The result is the number of stamps made.
    long make(const std::string& text, bool noSizeColumns = false) {
        Handle h = NewHandleClear(long(text.size()));
        std::memcpy(*h, text.data(), text.size());
        const long made = makeNCAutoStamps(h, ',', noSizeColumns, block);
        DisposeHandle(h);
        return made;
    }
    static long px(long micrometres, bool zoomed) {
        // The conversion takes tens of micrometres, so 1600 goes in as 160; the division drops
        // anything finer.
        return model::realToPixelZoom(micrometres / 10, zoomed ? 1 : 0);
    }

    NCAutoStampBlock block{};
    TempRoot root;
    ScopedValue<short> changes{upeddata, 0};
};

struct PartCase {
    const char* name;
    const char* row;
    long width, height; // pixels
    bool zoomed;
};

TEST_F(NCAutoStampTest, EachPartBecomesAStampSizedByItsBody) {
    // The cases below are built on these two defaults, in micrometres: 500 is the limit for a
    // zoomed stamp, 2000 the side of the default square.
    ASSERT_EQ(block[1], 500);
    ASSERT_EQ(block[5], 2000);
    // The stamps stay from case to case, so the part names must differ: a name already taken would
    // make nothing.
    const std::vector<PartCase> cases = {
        {"large: both sides above 0.5 mm", "1,2,3,4,5,C1,1600,800", px(1600, false), px(800, false), false},
        {"one side not above 0.5 mm: zoomed", "1,2,3,4,5,R1,400,2000", px(400, true), px(2000, true), true},
        {"a side of 7 mm or more: the default square", "1,2,3,4,5,U1,7000,3000", px(2000, false),
         px(2000, false), false},
    };
    for (const PartCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(make(partList({c.row})), 1);
        // The name is cut out by position: "1,2,3,4,5," is ten characters, so rows here need that
        // prefix and a two-character name.
        const std::string part = std::string(c.row).substr(10, 2);
        OBJ** s = findStampName(part.c_str());
        ASSERT_NE(s, nullptr);
        const Rect r = (**s).rect;
        EXPECT_EQ(r.right - r.left, c.width);
        EXPECT_EQ(r.bottom - r.top, c.height);
        EXPECT_EQ(((**s).flags & kObjFlagZoomed) != 0, c.zoomed);
        EXPECT_TRUE((**s).flags & kObjFlagStampPicLocked);
        EXPECT_TRUE((**s).flags & kObjFlagBlurType) << "blur by default";
        EXPECT_FALSE((**s).flags & kObjFlagFindVH) << "no find area by default";
        // The grid is a quarter of the longer side but at least 4: 40 pixels give 10, while 12
        // would give 3 and are raised to 4.
        EXPECT_EQ(obj::get<SInt16>(s, kObjGrid), std::max<long>(4, std::max(c.width, c.height) / 4));
        EXPECT_NE((**s).stampNo, 0);
    }
    EXPECT_EQ(gJointSameNameStamp, 1);
    EXPECT_EQ(upeddata, 3);
    EXPECT_EQ(make(partList({"1,2,3,4,5,C1,1600,800"})), 0) << "a name that names a stamp already";
}

TEST_F(NCAutoStampTest, EmptySizeColumnsMakeSquaresOnlyWhenTheSetupAsksForThem) {
    // The commas after the name keep both size columns present but empty.
    const std::string list = partList({"1,2,3,4,5,Q1,,", "1,2,3,4,5,Q2,,"});
    EXPECT_EQ(make(list), 0);
    EXPECT_EQ(findStampName("Q1"), nullptr);
    EXPECT_EQ(gJointSameNameStamp, 1) << "the join is asked for even when nothing was made";

    // The list and the rules stay the same as in the first call, so this preference bit alone
    // turns 0 stamps into 2.
    prefs::write<UInt8>(kPrefSeparatedFlags, kPrefCreateSquareStampsBit);
    EXPECT_EQ(make(list), 2);
    OBJ** q = findStampName("Q2");
    ASSERT_NE(q, nullptr);
    // Comparing right and bottom directly also requires the frame to start at 0, 0.
    EXPECT_EQ((**q).rect.right, px(2000, false));
    EXPECT_EQ((**q).rect.bottom, px(2000, false));
}

TEST_F(NCAutoStampTest, InThePackFolderATakenNameGetsAPlus) {
    setFolderNameOfStampInPack("PACKS");
    block[13] = 1;
    {
        SideScope stamps(kSideStamp);
        OBJ** other = newObj();
        (**other).stampNo = 1;
        const char* name = "PACKS:CAP1608";
        // This name is stored with its terminating zero, 14 bytes for 13 characters.
        Handle h = NewHandleClear(long(std::strlen(name)) + 1);
        std::memcpy(*h, name, std::strlen(name) + 1);
        (**other).dataHandle = HandleToId(h);
    }
    // The stamp above was added by hand, so a table built earlier would not know its name.
    findStampName_clearTable();
    // One row counts as one although two names can be found afterwards, the stamp in the folder
    // and the pack.
    EXPECT_EQ(make(partList({"1,2,3,4,5,CAP1608,1600,800"})), 1);
    EXPECT_NE(findStampName("PACKS:CAP1608+"), nullptr);
    OBJ** pack = findStampName("CAP1608");
    ASSERT_NE(pack, nullptr) << "the pack stamp bears the part's name";
    EXPECT_EQ((**pack).kind, kKindPACK);
    EXPECT_EQ(make(partList({"1,2,3,4,5,CAP1608,1600,800"})), 0) << "the pack stamp names the part already";
}

TEST_F(NCAutoStampTest, TheRulesArchiveReadsBackAndWritesTheSameBytes) {
    plist::Dict rules = defaultNCAutoStampDict();
    // One whole number and one fraction are changed, so both kinds of value pass through the
    // archive.
    rules["v13"] = plist::Value(1L);
    rules["v1"] = plist::Value(0.8);
    ASSERT_TRUE(saveNCAutoStamp(plist::Array{plist::Value(rules)}));
    const auto bytesOf = [] {
        std::ifstream in(ncAutoStampPath(), std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Read now, because the second save writes to the same path.
    const std::vector<char> first = bytesOf();
    const plist::Array read = loadNCAutoStamp();
    ASSERT_EQ(read.size(), 1u);
    NCAutoStampBlock words{};
    removeToParam(*read[0].dict(), words);
    // The archive's 0.8 comes back as 800, a thousand times the value, in the block's whole-number
    // words.
    EXPECT_EQ(words[1], 800);
    EXPECT_EQ(words[13], 1);
    ASSERT_TRUE(saveNCAutoStamp(read));
    EXPECT_EQ(bytesOf(), first);
    EXPECT_FALSE(saveNCAutoStamp({})) << "nothing to keep";
}

} // namespace
} // namespace q7n::test

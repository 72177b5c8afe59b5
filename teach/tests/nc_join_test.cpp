// The NC join without its window: the part-name rows an import leaves, matching by name, the names
// of new stamps, the paste angles, and the arrangement that replaces the joined NC objects.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "editor/boardview/tests/stamp_paste_fixture.h"
#include "model/objects/obj_info.h"
#include "model/objects/universal_handle.h"
#include "teach/nc_join.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

class NCJoinTest : public StampPasteFixture {
protected:
    void SetUp() override { pasteSetUp(':'); }
    // An NC object as the import makes it: the empty frame at the view's centre, its move point,
    // the record's stamp number, name, symbol and package.
    static OBJ** ncObject(const char* name, SInt16 number, const char* package = nullptr, SInt16 angle = 0,
                          SInt16 fine = 0) {
        SideScope side(kSideA);
        OBJ** o = newObj();
        (**o).rect = Rect{240, 320, 240, 320};
        (**o).moveX = 10000 + 400 * long(number);
        (**o).moveY = 20000;
        (**o).stampNo = number;
        (**o).rollAngle = angle;
        obj::set<SInt16>(o, kObjNCFineAngle, fine);
        (**o).flags |= kObjFlagNCObject;
        EXPECT_TRUE(setObjSymbol(o, "S", 1));
        EXPECT_TRUE(setObjName(o, name));
        if (package) setPackageNameToObject(o, package);
        (**o).blockNo = 2;
        return o;
    }
    static std::string stampName(OBJ** s) {
        char buf[kStampNameBufferSize] = {};
        getStampNameText(s, buf);
        return buf;
    }
};

TEST_F(NCJoinTest, OneRowPerPartNameWithThePackageShown) {
    OBJ** r1 = ncObject("R1", 0, "0603");
    OBJ** c1 = ncObject("C1", 0);
    OBJ** r1b = ncObject("R1", 0, "0603");
    ncObject("", 0); // a nameless NC object belongs to no row
    {
        SideScope side(kSideA);
        OBJ** placed = newObj(); // a placed object is no NC object
        ASSERT_TRUE(setBeginningDay(placed));
        ASSERT_TRUE(setObjName(placed, "R1"));
    }
    bool package = false;
    const std::vector<NCJoinRow> rows = ncJoinRows(&package);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].ncName, "R1 (0603)");
    EXPECT_EQ(rows[0].ncName2, "R1");
    EXPECT_EQ(rows[0].num, 2);
    EXPECT_EQ(rows[0].objList, (std::vector<OBJ**>{r1, r1b}));
    EXPECT_EQ(rows[1].ncName, "C1");
    EXPECT_EQ(rows[1].num, 1);
    EXPECT_EQ(rows[1].objList, std::vector<OBJ**>{c1});
    EXPECT_TRUE(package);
    for (const NCJoinRow& r : rows) {
        EXPECT_TRUE(r.stamp.empty());
        EXPECT_EQ(r.num2, 0);
    }
}

TEST_F(NCJoinTest, MatchingByNameAndByEnding) {
    struct Case {
        const char* what;
        std::vector<std::string> stamps;
        UInt32 options;
        std::vector<std::string> joined; // per row R1, 1608
        std::vector<std::string> many;
    } cases[] = {
        {"equal names only", {"R1", "CAP_1608", "CHIP:R1"}, 0, {"R1", ""}, {}},
        {"a single ending", {"XR1", "CAP_1608"}, kNCJoinEndsWith, {"XR1", "CAP_1608"}, {}},
        {"an equal name wins over endings", {"XR1", "R1"}, kNCJoinEndsWith, {"R1", ""}, {}},
        {"two endings: found in many", {"CAP_1608", "RES_1608"}, kNCJoinEndsWith, {"", ""}, {"1608"}},
        {"endings off", {"CAP_1608"}, 0, {"", ""}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model::resetProgramState();
        short n = 0;
        for (const std::string& s : c.stamps) libraryStamp(++n, s);
        ncObject("R1", 0);
        ncObject("1608", 0);
        std::vector<NCJoinRow> rows = ncJoinRows(nullptr);
        const std::vector<std::string> many = attachSameName(rows, ncStampRows(), c.options);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].stamp, c.joined[0]);
        EXPECT_EQ(rows[1].stamp, c.joined[1]);
        EXPECT_EQ(many, c.many);
    }
}

TEST_F(NCJoinTest, StampRowsListAGroupOnceUnderItsFolder) {
    libraryStamp(1, "CHIP");
    for (short n : {2, 3}) {
        OBJ** member = libraryStamp(n, "GRP:member" + std::to_string(n));
        (**member).groupNo = 1;
    }
    libraryStamp(4, "");
    std::vector<std::string> names;
    for (const NCStampRow& r : ncStampRows()) names.push_back(r.stamp);
    EXPECT_EQ(names, (std::vector<std::string>{"CHIP", "GRP"}));
}

TEST_F(NCJoinTest, NewStampNames) {
    const std::string base98(98, 'B');
    struct Case {
        std::string base, part;
        UInt32 options;
        std::string expected;
    } cases[] = {
        {"CHIP", "R1", 0, "CHIP_R1"},
        {"CHIP:0603", "R1", kNCJoinFolderAndLast, "CHIP:R1"},
        {"CHIP:0603", "SUB:R1", kNCJoinFolderAndLast, "CHIP:R1"},
        {"CHIP", "R1", kNCJoinFolderAndLast, "R1"},
        {std::string(96, 'B'), "R1", 0, std::string(96, 'B') + "_R1_"}, // 99 characters get one more
        {std::string(97, 'B'), "R1", 0, std::string(97, 'B') + "_R1"},  // 100 stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string name = ncJoinCandidateName(c.base, c.part, c.options);
        EXPECT_EQ(name, c.expected);
    }
    EXPECT_EQ(ncJoinCandidateName(std::string(96, 'B'), "R1", 0).size(), 100u);
    EXPECT_EQ(ncJoinCandidateName(std::string(96, 'B'), "R1", 0).back(), '_');
}

TEST_F(NCJoinTest, ANewStampFromABaseStamp) {
    struct Case {
        const char* what;
        bool rename;
        std::vector<std::string> stamps; // the library; the base is CHIP
        std::string joined;              // the row's stamp afterwards
        int state;
    } cases[] = {
        {"base + part", false, {"CHIP"}, "CHIP_R1", kNCNewStampMade},
        {"renamed after the part", true, {"CHIP"}, "R1", kNCNewStampMade},
        {"rename while R1 exists keeps the made name", true, {"CHIP", "R1"}, "CHIP_R1", kNCNewStampMade},
        {"name taken", false, {"CHIP", "CHIP_R1"}, "CHIP", kNCNameTaken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model::resetProgramState();
        short n = 0;
        for (const std::string& s : c.stamps) libraryStamp(++n, s);
        ncObject("R1", 0);
        std::vector<NCJoinRow> rows = ncJoinRows(nullptr);
        rows[0].stamp = "CHIP";
        std::vector<NCStampRow> stamps = ncStampRows();
        const std::size_t before = stamps.size();
        EXPECT_EQ(addNewStamp(rows[0], stamps, 0, c.rename), c.state);
        EXPECT_EQ(rows[0].stamp, c.joined);
        if (c.state == kNCNewStampMade) {
            OBJ** made = findStampName(c.joined.c_str());
            ASSERT_NE(made, nullptr);
            EXPECT_NE((**made).kindLong214, 0) << "temporary-new";
            ASSERT_EQ(stamps.size(), before + 1);
            EXPECT_EQ(stamps.back().stamp, c.joined);
        } else {
            EXPECT_EQ(stamps.size(), before);
        }
    }
    // No base, a base in a group.
    model::resetProgramState();
    OBJ** grouped = libraryStamp(1, "GRP:A");
    (**grouped).groupNo = 1;
    ncObject("R1", 0);
    std::vector<NCJoinRow> rows = ncJoinRows(nullptr);
    std::vector<NCStampRow> stamps;
    rows[0].stamp = "NONE";
    EXPECT_EQ(addNewStamp(rows[0], stamps, 0, false), kNCNoBaseStamp);
    rows[0].stamp = "GRP";
    EXPECT_EQ(addNewStamp(rows[0], stamps, 0, false), kNCBaseInGroup);
}

TEST_F(NCJoinTest, PasteAngles) {
    struct Case {
        SInt16 angle, fine;
        SInt16 paste, leftOver;
    } cases[] = {
        {90, 0, 90, 0},      {180, 0, 180, 0}, {270, 0, 270, 0}, {0, 30, 0, 30},
        {0, -100, -90, -10}, {90, 30, 90, 30}, {45, 0, 90, 0},   {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.angle) + " fine " + std::to_string(c.fine));
        const NCPasteAngle a = ncPasteAngle(c.angle, c.fine);
        EXPECT_EQ(a.angle, c.paste);
        EXPECT_EQ(a.fine, c.leftOver);
    }
}

// R1 is joined to CHIP, C1 is left without a stamp: the two R1 objects become CHIP objects at
// their move points with their names, the C1 object stays an NC object with the number it came
// with, and the next new stamp number is none of the numbers the rows were given.
TEST_F(NCJoinTest, TheArrangementReplacesOnlyJoinedRows) {
    OBJ** chip = libraryStamp(1, "CHIP");
    ncObject("R1", 7, "0603", 90);
    ncObject("R1", 8, "0603");
    OBJ** c1 = ncObject("C1", 9);
    std::vector<NCJoinRow> rows = ncJoinRows(nullptr);
    ASSERT_EQ(rows.size(), 2u);
    rows[0].stamp = "CHIP";
    Arrangement(rows, false);

    const std::vector<OBJ**> shown = shownOnA();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], c1);
    EXPECT_EQ((**c1).stampNo, 9) << "its own number back";
    EXPECT_TRUE((**c1).flags & kObjFlagNCObject);
    std::set<long> moves;
    for (OBJ** p : {shown[1], shown[2]}) {
        EXPECT_EQ((**p).stampNo, (**chip).stampNo);
        EXPECT_FALSE((**p).flags & kObjFlagNCObject);
        char name[64] = {};
        getObjName(p, name);
        EXPECT_STREQ(name, "R1");
        char package[64] = {};
        EXPECT_TRUE(getPackageNameFromObject(p, package, sizeof package));
        EXPECT_STREQ(package, "0603");
        EXPECT_EQ((**p).blockNo, 2);
        moves.insert(long((**p).moveX));
    }
    EXPECT_EQ(moves, (std::set<long>{10000 + 400 * 7, 10000 + 400 * 8}));
    // The turned one stands: 20 wide and 40 high.
    EXPECT_EQ((**shown[1]).rect.right - (**shown[1]).rect.left, 20);
    for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o)) {
        EXPECT_EQ((**o).ngCode, 0);
        EXPECT_EQ((**o).refCon, 0);
    }
    // The rows were numbered 2 and 3 meanwhile; neither is left behind for the next new stamps.
    EXPECT_EQ(getNewShapeNoMax(), 2);
    for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o)) {
        EXPECT_NE((**o).stampNo, 2);
        EXPECT_NE((**o).stampNo, 3);
    }
}

// Each of the caution's three buttons is its own answer.
TEST_F(NCJoinTest, TheCautionAnswersTheButtonPressed) {
    struct Case {
        int code; // of the button pressed
        int answer;
    } cases[] = {{1, 1}, {0, 0}, {-1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        alerts.answer = c.code;
        EXPECT_EQ(Caution_mm("Replace?", "Yes", "No"), c.answer);
    }
    ASSERT_EQ(alerts.messages.size(), 3u);
    EXPECT_EQ(alerts.messages[0], "Replace?");
}

} // namespace
} // namespace q7n::test

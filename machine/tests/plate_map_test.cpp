/*
 * Registers small grids of marks with known corrections, then checks where points move, how the
 * map travels through a dictionary, an archive and a resource fork, and how a sampling run builds
 * a new map. The map and its on/off switch are globals, so the fixture resets both around its
 * tests. registerGrid feeds the registration call, and the lookups and writers then work from what
 * that call stored. The round-trip tests clear the map before loading, so that leftover globals
 * cannot pass for loaded ones. The tests on profiles, row counts and a single sampled correction
 * use no registered map.
 */
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "files/version_resource.h"
#include "machine/plate_map.h"
#include "platform/system/text_encoding.h"
#include "platform/system/typed_stream.h"
#include "tests/support/test_support.h"

using namespace q7n;

namespace plate_map_test {
namespace {

// Exact comparison with no tolerance, so a result off by one from truncation fails.
bool samePoint(LongPoint a, LongPoint b) {
    return a.h == b.h && a.v == b.v;
}

// A 3 x 3 plate of pitch 1000: x falls along a row (2000, 1000, 0), y rises from row to row
// (0, 1000, 2000). Only the middle mark (1000, 1000) is off, by (100, 50), so that the result
// depends on the cell and triangle a point falls in.
class PlateMapTest : public ::testing::Test {
protected:
    // The reset is done here as well as in TearDown, because tests outside this fixture may have
    // left a map or the switch in another state.
    void SetUp() override {
        machine::clearStdPalette();
        gStdPaletteEnable = 1;
    }
    void TearDown() override {
        machine::clearStdPalette();
        gStdPaletteEnable = 1;
    }
    // The vectors die when this returns, while the tests go on using the map, so the registration
    // has to keep its own copy of the values. The two arguments change only the middle mark, which
    // lets a test tell one registered map from another.
    static bool registerGrid(SInt32 middleDx = 100, SInt32 middleDy = 50) {
        std::vector<SInt32> x, y, dx(9, 0), dy(9, 0);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                x.push_back(2000 - 1000 * col);
                y.push_back(1000 * row);
            }
        // Marks are stored row by row, so the middle one is row 1 * 3 + column 1 = 4.
        dx[4] = middleDx;
        dy[4] = middleDy;
        return RegistrationStdPaletteData(3, 9, x.data(), y.data(), dx.data(), dy.data());
    }
};

TEST_F(PlateMapTest, RegistrationSetsTheGrid) {
    ASSERT_TRUE(registerGrid());
    EXPECT_EQ(gStdPaletteN, 9);
    EXPECT_EQ(gStdPaletteRow, 3);
    // Columns are not passed in; they follow from 9 marks over 3 rows.
    EXPECT_EQ(gStdPaletteColumn, 3);
    // The pitch is a positive distance even though x falls along the row.
    EXPECT_EQ(gStdPalettePichX, 1000);
    EXPECT_EQ(gStdPalettePichY, 1000);
}

TEST_F(PlateMapTest, CorrectionTable) {
    ASSERT_TRUE(registerGrid());
    // Second case traced: the cell's corner (1000, 1000) moves to (1100, 1050), so one diagonal
    // now runs from (2000, 0) to there and meets the other, y = x - 1000, at (1538.46, 538.46),
    // cut to (1538, 538). For the point below the grid, (1500, -500) is looked up at (500, 500),
    // which goes to about (511.6, 488.4). The expected -512 is 488 - 1000; cutting -511.6 itself
    // would give -511.
    struct Case {
        const char* what;
        LongPoint in;
        bool inside;    // the grid alone corrects it
        bool corrected; // with the step of one pitch outside
        LongPoint out;
    };
    // Results are truncated, as the stored maps were made: an exact half-way point such as
    // (1550, 1025) comes out of the affine arithmetic a hair below and truncates to 1549.
    const Case cases[] = {
        {"a mark takes its own correction", {1000, 1000}, true, true, {1100, 1050}},
        {"the middle of a cell goes to its diagonals' new crossing", {1500, 500}, true, true, {1538, 538}},
        {"on the largest x of a cell: inside", {2000, 500}, true, true, {2000, 500}},
        {"on a row's y: the cell above it", {1500, 1000}, true, true, {1549, 1025}},
        {"on the smallest x: outside, one pitch over (PX, PY)", {0, 500}, false, true, {50, 524}},
        {"on the largest y: outside, one pitch over (PX, -PY)", {500, 2000}, false, true, {549, 2025}},
        {"below the grid: one pitch over (-PX, PY)", {1500, -500}, false, true, {1511, -512}},
        {"two pitches out", {-1500, 500}, false, false, {-1500, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LongPoint p = c.in;
        EXPECT_EQ(bool(MappingMovePointByStdPalette2(&p)), c.inside);
        // A refusal must leave the point as it was, since the caller still holds it and may use it
        // uncorrected.
        if (!c.inside) {
            EXPECT_TRUE(samePoint(p, c.in));
        }
        // The first call may have moved the point, so the second lookup starts again from the
        // input.
        p = c.in;
        EXPECT_EQ(bool(MappingMovePoint(&p, 0)), c.corrected);
        EXPECT_TRUE(samePoint(p, c.out)) << p.h << "," << p.v;
    }
}

TEST_F(PlateMapTest, NothingCorrectedWithoutMapOrWhenSwitchedOff) {
    // The same point serves all the calls, which works only because a refused call leaves it
    // alone.
    LongPoint p{1500, 500};
    EXPECT_FALSE(MappingMovePoint(&p, 0));
    ASSERT_TRUE(registerGrid());
    setMappingPaletteEnable(0);
    EXPECT_FALSE(MappingMovePoint(&p, 0));
    EXPECT_TRUE(samePoint(p, {1500, 500}));
    // Switching off keeps the map: the correction works again here without a new registration.
    setMappingPaletteEnable(1);
    EXPECT_TRUE(MappingMovePoint(&p, 0));
}

TEST_F(PlateMapTest, RegistrationRefusesWhatIsNoGrid) {
    ASSERT_TRUE(registerGrid());
    // All-zero values differ from the registered grid, and the counts are checked after each
    // refusal to show that nothing was stored before the arguments were rejected.
    const SInt32 v[9] = {};
    struct Case {
        const char* what;
        SInt32 rows, n;
    };
    // Apart from the row counts below two, the cases fail on the marks: one mark over two rows
    // gives 1 / 2 = 0 columns, and no marks gives none either.
    const Case cases[] = {
        {"no row", 0, 9},   {"negative rows", -3, 9}, {"one row: no mark C", 1, 9},
        {"one mark", 2, 1}, {"no marks", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(RegistrationStdPaletteData(c.rows, c.n, v, v, v, v));
        // The map in place stays.
        EXPECT_EQ(gStdPaletteN, 9);
        EXPECT_EQ(gStdPaletteRow, 3);
    }
}

TEST_F(PlateMapTest, DictionaryThroughTheArchiveAndBack) {
    // -300000 does not fit in 16 bits and both values are negative, so a narrowed or unsigned
    // field would show up in the bytes compared below.
    ASSERT_TRUE(registerGrid(-7, -300000));
    const auto dict = stdPaletteDictionary();
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->find("N")->number(), 9);
    EXPECT_EQ(dict->find("row")->number(), 3);
    EXPECT_EQ(dict->find("column")->number(), 3);
    // The middle mark: x 1000, y 1000, dx -7, dy -300000, little-endian.
    const std::vector<std::uint8_t> middle = {0xE8, 0x03, 0,    0,    0xE8, 0x03, 0,    0,
                                              0xF9, 0xFF, 0xFF, 0xFF, 0x20, 0x6C, 0xFB, 0xFF};
    // The size is asserted first because the next line indexes element 4.
    ASSERT_EQ(dict->find("array_xy")->array()->size(), 9u);
    EXPECT_EQ((*dict->find("array_xy")->array())[4].data()->bytes, middle);

    Handle h = getStdPaletteDataHandel();
    ASSERT_TRUE(h);
    // The bytes are copied out before the handle is disposed of, as the pointer behind it is not
    // valid afterwards.
    const std::vector<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(*h),
                                          reinterpret_cast<std::uint8_t*>(*h) + GetHandleSize(h));
    DisposeHandle(h);
    const auto back = typedstream::unarchive(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *dict);

    // With the map cleared, the dictionary compared below can come only from what was loaded.
    machine::clearStdPalette();
    ASSERT_TRUE(setUpStdPaletteData(&*back));
    EXPECT_EQ(stdPaletteDictionary(), dict);
}

TEST_F(PlateMapTest, DamagedDictionaryRegistersNothing) {
    ASSERT_TRUE(registerGrid());
    // A copy, not a view of the current map: a different grid is registered further down while the
    // cases still build on this one.
    const auto good = *stdPaletteDictionary();
    // Works on a fresh copy each time, so a case carries exactly one fault.
    auto withMember = [&](const char* key, plist::Value v) {
        plist::Value d = good;
        (*d.dict())[key] = std::move(v);
        return d;
    };
    plist::Value shortPoint = good;
    (*(*shortPoint.dict())["array_xy"].array())[2] = plist::Data{{1, 2, 3}};
    // In order: a count that disagrees with the 9 marks, a count given as text, no rows, no marks,
    // a third mark of 3 bytes instead of 16, and a top level that is not a dictionary.
    const plist::Value cases[] = {
        withMember("N", 10),  withMember("N", "9"),
        withMember("row", 0), withMember("array_xy", plist::Array{}),
        shortPoint,           plist::Value(plist::Array{}),
    };
    // The good dictionary holds dx 100 for the middle mark and this map holds 1, so a load that
    // stored anything before noticing the fault would be seen in the check on mark 4.
    registerGrid(1, 1);
    for (const auto& c : cases) {
        EXPECT_FALSE(setUpStdPaletteData(&c));
        EXPECT_EQ(gStdPalettePtr[4].dx, 1);
    }
    EXPECT_FALSE(setUpStdPaletteData(nullptr));
}

class PlateMapFileTest : public PlateMapTest {
protected:
    test::TempRoot root;
    FSSpec spec{};

    // Creates the file with some data and 8 zero bytes of Finder info in an extended attribute,
    // then fills spec. It answers false where the file system takes no user attributes, and the
    // tests then skip rather than fail.
    bool fileWithXattrs(const char* name) {
        const auto path = root.path() / name;
        std::ofstream(path) << "virtual screen";
        const char v[8] = {};
        if (setxattr(path.c_str(), "user.finderinfo", v, 8, 0) != 0) return false;
        return q7n::fm::makeSpec(path, &spec) == noErr;
    }
    // A missing fork and one that cannot be parsed both give an empty list, so an empty result
    // does not tell them apart.
    std::vector<files::ForkResource> fork() {
        const auto bytes = q7n::fm::readResourceFork(spec);
        if (!bytes) return {};
        return files::parseResourceFork(*bytes).value_or(std::vector<files::ForkResource>{});
    }
};

TEST_F(PlateMapFileTest, MapWrittenTwiceBesideTheVersionReadsBack) {
    if (!fileWithXattrs("screen")) GTEST_SKIP() << "no extended attributes";
    ASSERT_TRUE(WriteVersionResource(&spec, FOUR_CHAR_CODE("VSCR")));
    ASSERT_TRUE(registerGrid(100, 50));
    const SInt32 first = addMachineMappingRes(&spec, FOUR_CHAR_CODE("Q7NX"), FOUR_CHAR_CODE("VSCR"));
    EXPECT_GT(first, 0);
    // Other corrections than in the first write, so reading back shows which of the two maps the
    // file holds.
    ASSERT_TRUE(registerGrid(-40, 30));
    const SInt32 second = addMachineMappingRes(&spec, FOUR_CHAR_CODE("Q7NX"), FOUR_CHAR_CODE("VSCR"));
    EXPECT_GT(second, 0);
    const auto expected = stdPaletteDictionary();

    const auto resources = fork();
    // Two, not three: the second map replaces the first, and the version resource written earlier
    // stays.
    ASSERT_EQ(resources.size(), 2u);
    const auto vers = std::find_if(resources.begin(), resources.end(), [](const files::ForkResource& r) {
        return r.type == FOUR_CHAR_CODE("vers");
    });
    ASSERT_NE(vers, resources.end());
    EXPECT_EQ(vers->data, files::programVersionData(getInternational()));
    const auto map = std::find_if(resources.begin(), resources.end(),
                                  [](const files::ForkResource& r) { return r.type == kMappingResType; });
    ASSERT_NE(map, resources.end());
    EXPECT_EQ(map->id, 1);
    EXPECT_EQ(map->name, "mapping datas");
    // The writer answers the byte size of the map resource, which is why a positive number means
    // success.
    EXPECT_EQ(SInt32(map->data.size()), second);

    machine::clearStdPalette();
    // Loading has to bring back the switch as well as the marks, so both are undone first.
    setMappingPaletteEnable(0);
    EXPECT_EQ(reNewMachineMappingData(&spec), second);
    EXPECT_EQ(gStdPaletteEnable, 1);
    EXPECT_EQ(stdPaletteDictionary(), expected);
}

TEST_F(PlateMapFileTest, FailuresAnswerZero) {
    if (!fileWithXattrs("screen")) GTEST_SKIP() << "no extended attributes";
    // No map to write.
    EXPECT_EQ(addMachineMappingRes(&spec, FOUR_CHAR_CODE("Q7NX"), FOUR_CHAR_CODE("VSCR")), 0);
    EXPECT_TRUE(fork().empty());
    // A file without a fork, or without the map in it.
    setMappingPaletteEnable(0);
    EXPECT_EQ(reNewMachineMappingData(&spec), 0);
    ASSERT_TRUE(WriteVersionResource(&spec, FOUR_CHAR_CODE("VSCR")));
    EXPECT_EQ(reNewMachineMappingData(&spec), 0);
    EXPECT_EQ(gStdPaletteEnable, 0);
    // A folder that does not exist.
    ASSERT_TRUE(registerGrid());
    FSSpec nowhere{};
    // The folder must exist while the spec is made, which gives fnfErr for the missing file alone.
    // Removing it afterwards leaves a filled-in spec that points nowhere.
    std::filesystem::create_directory(root.path() / "gone");
    ASSERT_EQ(q7n::fm::makeSpec(root.path() / "gone" / "screen", &nowhere), fnfErr);
    std::filesystem::remove(root.path() / "gone");
    EXPECT_EQ(addMachineMappingRes(&nowhere, FOUR_CHAR_CODE("Q7NX"), FOUR_CHAR_CODE("VSCR")), 0);
    // A damaged map: nothing registered, the map in place kept.
    files::ForkResource bad{kMappingResType, kMappingResID, 0, "mapping datas", {4, 11, 's', 't'}};
    // This replaces the whole fork, so the damaged map is the only resource the reader can find.
    ASSERT_EQ(q7n::fm::writeResourceFork(spec, files::buildResourceFork({bad})), noErr);
    EXPECT_EQ(reNewMachineMappingData(&spec), 0);
    EXPECT_EQ(gStdPalettePtr[4].dx, 100);
}

// The expected centres match the middle between the outermost high entries, with a half dropped: a
// flat run from 1 to 4 gives 5 / 2 = 2. Peaks at 0 and 5 also give 2, although the profile is zero
// there. A neighbour at 7.5 of 10 pulls the centre from 2 to 1, as (1 + 2) / 2 is 1.
TEST(ProfileCentre, ThresholdsOfTheMaximum) {
    struct Case {
        const char* what;
        std::vector<double> profile;
        long centre;
    };
    const Case cases[] = {
        {"empty", {}, 0},
        {"all zero", {0, 0, 0}, 0},
        {"single maximum at every threshold", {1, 2, 10, 3, 1}, 2},
        {"single maximum, a neighbour above 0.8", {1, 2, 10, 8.5, 1}, 2},
        {"single maximum, a neighbour above 0.7 only", {1, 7.5, 10, 3, 1, 1}, 1},
        {"flat maximum", {0, 10, 10, 10, 10, 0}, 2},
        {"flat maximum of two", {0, 0, 10, 10, 0}, 2},
        {"two peaks far apart", {10, 0, 0, 0, 0, 9.5}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(machine::profileCentre(c.profile), c.centre);
    }
}

// A row begins where y differs from the record before, not where a new y value appears, so 0, 100,
// 0 makes three rows. The first record has no predecessor and must count even at y 0, which a
// remembered y starting at zero would miss.
TEST(SamplingRows, FirstRecordOpensRowOne) {
    struct Case {
        const char* what;
        std::vector<LongPoint> records;
        SInt32 rows;
    };
    const Case cases[] = {
        {"none", {}, 0},
        {"first y zero", {{0, 0}, {1000, 0}, {0, 1000}, {1000, 1000}}, 2},
        {"first y not zero", {{0, 500}, {1000, 500}, {0, 1500}}, 2},
        {"y back to an earlier row counts again", {{0, 0}, {0, 100}, {0, 0}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(machine::samplingRowCount(c.records), c.rows);
    }
}

} // namespace
} // namespace plate_map_test

namespace plate_map_test {
namespace {

TEST(SampledCorrection, CentreOfTheRectangleLessTheMark) {
    machine::MarkProfiles p;
    p.width = 10;
    p.height = 8;
    p.x = {0, 0, 0, 0, 0, 0, 0, 9, 0, 0}; // mark at column 7: 2 pixels left of the centre
    p.y = {0, 5, 5, 0, 0, 0, 0, 0};       // flat over rows 1 and 2: centre row 1
    // The centre is (10 / 2, 8 / 2) = (5, 4) and the mark is at (7, 1), which leaves (-2, 3). The
    // result grows by 1000 / scale, so 250 multiplies it by 4 to (-8, 12). A scale of zero or
    // below gives no correction, which also avoids the division by zero.
    struct Case {
        SInt32 scale;
        LongPoint out;
    };
    const Case cases[] = {{1000, {-2, 3}}, {250, {-8, 12}}, {0, {0, 0}}, {-5, {0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_TRUE(samePoint(machine::sampledCorrection(p, c.scale), c.out));
    }
}

// The run's bookkeeping: the question, the correction switched off during the moves and on after,
// the rows and marks handed to the adjustment window, and the table it leaves registered.
class SamplingRunTest : public PlateMapTest {
protected:
    // Lives as long as the test. The hooks set below capture the test's local variables by
    // reference, so they must not be called once its body has ended.
    hooks::Hooks<machine::PlateSamplingHooks>::Scoped scoped;
};

TEST_F(SamplingRunTest, NoMeansNothingChanges) {
    int adjusted = 0;
    auto& h = hooks::Hooks<machine::PlateSamplingHooks>::get();
    h.askSampling = [] { return false; };
    h.adjust = [&](int, int, int*, int*, int*, int*) { ++adjusted; };
    const std::vector<LongPoint> marks = {{2000, 0}, {1000, 0}, {2000, 1000}, {1000, 1000}};
    MappingMovePointByStdPalette_sampling(marks);
    EXPECT_EQ(adjusted, 0);
    // SetUp cleared the map, so a null pointer here means the declined run registered nothing.
    EXPECT_EQ(gStdPalettePtr, nullptr);
    EXPECT_EQ(gStdPaletteEnable, 1);
}

TEST_F(SamplingRunTest, AdjustedMarksAreRegistered) {
    auto& h = hooks::Hooks<machine::PlateSamplingHooks>::get();
    // enableDuringRun starts at -1 so that an adjust hook that is never called cannot be mistaken
    // for one that saw the switch at 0.
    int seenN = 0, seenRows = 0, enableDuringRun = -1, viewerStarts = 0;
    std::vector<LongPoint> seen;
    h.askSampling = [] { return true; };
    // dx and dy are the run's own arrays and are filled in place, which is how the adjusted values
    // get back to it. Each mark gets a different pair, so a mix-up of marks would show: mark 4
    // gets (40, -4).
    h.adjust = [&](int n, int rows, int* x, int* y, int* dx, int* dy) {
        seenN = n;
        seenRows = rows;
        // Recorded inside the hook, because the switch is back at 1 by the time the run returns.
        enableDuringRun = gStdPaletteEnable;
        for (int i = 0; i < n; ++i) {
            seen.push_back({x[i], y[i]});
            dx[i] = 10 * i;
            dy[i] = -i;
        }
    };
    h.startViewer = [&] { ++viewerStarts; };
    // First row at y 0: it still counts as a row.
    const std::vector<LongPoint> marks = {{2000, 0},    {1000, 0},    {0, 0},
                                          {2000, 1000}, {1000, 1000}, {0, 1000}};
    MappingMovePointByStdPalette_sampling(marks);
    EXPECT_EQ(seenN, 6);
    EXPECT_EQ(seenRows, 2);
    EXPECT_EQ(enableDuringRun, 0);
    EXPECT_EQ(viewerStarts, 1);
    // Checked before the loop, which indexes seen by the length of marks.
    ASSERT_EQ(seen.size(), marks.size());
    for (std::size_t i = 0; i < marks.size(); ++i) EXPECT_TRUE(samePoint(seen[i], marks[i]));
    EXPECT_EQ(gStdPaletteEnable, 1);
    ASSERT_NE(gStdPalettePtr, nullptr);
    EXPECT_EQ(gStdPaletteRow, 2);
    // 6 marks over the 2 counted rows give 3 columns; had the first row at y 0 been missed, this
    // would be 6.
    EXPECT_EQ(gStdPaletteColumn, 3);
    EXPECT_EQ(gStdPalettePtr[4].dx, 40);
    EXPECT_EQ(gStdPalettePtr[4].dy, -4);
}

} // namespace
} // namespace plate_map_test

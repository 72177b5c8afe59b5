// The picked colour points of a scratch object: the record and its old form, the scratch panel's
// list and the colour paintings.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "checks/color/color.h"
#include "checks/color/tests/scratch_world.h"
#include "imaging/numeric/image_debug.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/pool_guard.h"

namespace {

namespace plist = q7n::plist;
using q7n::color::ScratchObjectHandler;
using q7n::color::SpuitPoint;
using q7n::color::SpuitPoints;
using q7n::test::PoolOf;
using q7n::test::scratchRgb;
using q7n::test::ScratchWorld;

// The fields are x, y, red, green, blue, group and exclusion, as the painting tests' initialisers
// and attachRecord's copies show. The middle point is an exclusion colour, and the last has a
// negative x and a group of 0, so the round trips also cover signed coordinates and a zero
// tolerance.
const SpuitPoints kThree = {
    {10, 20, 200, 30, 40, 15, 0}, {11, 21, 0, 128, 255, 45, 1}, {-5, 7, 9, 9, 9, 0, 0}};

// An attachment of the type holding the points as the record lays them out, its count word set to
// count and its size to size bytes.
UniObj** attachRecord(OBJ** obj, long type, const SpuitPoints& points, long count, long size) {
    // The handle is cleared first, so bytes that the loop below does not reach read as zero.
    auto** u = reinterpret_cast<UniObj**>(NewHandleClear(size));
    (**u).type = SInt32(type);
    auto* b = reinterpret_cast<UInt8*>(*u);
    // The count is written as given and not checked against points or size, which lets a case
    // store a count that disagrees with the bytes, such as 1000 in a 46-byte handle.
    const SInt16 n = SInt16(count);
    std::memcpy(b + q7n::color::kSpuitCount, &n, 2);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The size of a record of i points is also the offset of point i, so point 0 starts right
        // after the header.
        const std::size_t at = q7n::color::spuitRecordSize(long(i));
        // A point that would cross the end of the handle is left out whole, so a short size
        // truncates the record without writing past the handle.
        if (at + q7n::color::kSpuitPointSize > std::size_t(size)) break;
        const SpuitPoint& p = points[i];
        b[at + q7n::color::kSpuitRed] = p.red;
        b[at + q7n::color::kSpuitGreen] = p.green;
        b[at + q7n::color::kSpuitBlue] = p.blue;
        // The two-byte fields are copied with memcpy because their offsets in the byte record need
        // not be aligned for an SInt16.
        std::memcpy(b + at + q7n::color::kSpuitGroup, &p.group, 2);
        std::memcpy(b + at + q7n::color::kSpuitExclusion, &p.exclusion, 2);
        std::memcpy(b + at + q7n::color::kSpuitX, &p.x, 2);
        std::memcpy(b + at + q7n::color::kSpuitY, &p.y, 2);
    }
    // The type is already set when the handle is attached, and the same handle is returned so that
    // a test can later check whether it is still the one on the object.
    addUniversalHandleTypes(obj, u);
    return u;
}

class ScratchRecord : public ::testing::Test {
protected:
    void SetUp() override {
        obj = newObj();
        (**obj).kind = kKindSCRA;
        // Alerts are answered here without a user: the message is kept for the test to compare,
        // and the code of the panel's first button is returned, or 0 if it has none. The lambda
        // holds this, so the hook must not be called once the fixture is gone.
        q7n::hooks::Hooks<q7n::ui::AlertHooks>::get().runModal = [this](const q7n::ui::AlertPanel& panel,
                                                                        q7n::ui::ModalSession&) {
            alerts.push_back(panel.message);
            return panel.buttons.empty() ? 0 : panel.buttons.front().code;
        };
    }
    void TearDown() override { disposeObj(obj); }
    OBJ** obj = nullptr;
    std::vector<std::string> alerts;
    // Declared last, so it is destroyed before alerts, the vector that the hook installed in SetUp
    // writes to.
    q7n::hooks::Hooks<q7n::ui::AlertHooks>::Scoped alertHooks;
};

// The old form is renamed only where it is a scratch object's record of points: a colour-extraction
// statistics record of type 12 (another kind, or a size that is not that of a point record) stays.
TEST_F(ScratchRecord, OnlyAScratchObjectsPointRecordOfTypeTwelveBecomesTypeThirteen) {
    struct Case {
        const char* name;
        SInt16 kind;
        long size; // 0: the size of the record's count
        bool renamed;
    };
    // The stored count is 3 in each case, so the sizes test for an exact match: one byte more than
    // three points need, or room for two, already keeps the record at type 12.
    const Case cases[] = {
        {"scratch object, whole record", kKindSCRA, 0, true},
        {"scratch object, one byte more", kKindSCRA, long(q7n::color::spuitRecordSize(3)) + 1, false},
        {"scratch object, a point short", kKindSCRA, long(q7n::color::spuitRecordSize(2)), false},
        {"another kind (a stamp's statistics)", kKindSCRA + 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ** o = newObj();
        (**o).kind = c.kind;
        const long size = c.size ? c.size : long(q7n::color::spuitRecordSize(3));
        UniObj** old = attachRecord(o, kV45DataTypeUniversal, kThree, 3, size);
        // A copy of the bytes is taken before the first query, because a wrong conversion could
        // alter the record in place while leaving its handle and type alone.
        const std::vector<UInt8> before(reinterpret_cast<UInt8*>(*old),
                                        reinterpret_cast<UInt8*>(*old) + size);

        // This query comes before the two lookups because they expect any renaming to have been
        // done already.
        EXPECT_EQ(hasMultiSpuitPoints(o), c.renamed);
        UniObj** now12 = getUniversalHandle(o, kV45DataTypeUniversal);
        UniObj** now13 = getUniversalHandle(o, kScratchRefTypeUniversal);
        if (c.renamed) {
            EXPECT_EQ(now12, nullptr);
            ASSERT_NE(now13, nullptr);
            EXPECT_EQ(getSpuitPoints(o), kThree);
            EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(now13)), size);
        } else {
            // The handle must still be the attached one before old is dereferenced below; if it
            // had been replaced, old could point to freed memory.
            ASSERT_EQ(now12, old);
            EXPECT_EQ(now13, nullptr);
            EXPECT_EQ(
                std::vector<UInt8>(reinterpret_cast<UInt8*>(*old), reinterpret_cast<UInt8*>(*old) + size),
                before);
        }
        disposeObj(o);
    }
}

// A count is read only as far as the handle holds whole points; a negative one reads as none.
TEST_F(ScratchRecord, ACountBeyondTheHandleReadsOnlyThePointsInside) {
    struct Case {
        long count, size;
        std::size_t points;
    };
    // 46 bytes hold exactly one point and 45 hold none, whatever the count claims. With 70 bytes,
    // a count of 2 gives two points and a count of -2 gives none.
    const Case cases[] = {{1000, 46, 1}, {3, 46, 1}, {3, 45, 0}, {-2, 70, 0}, {2, 70, 2}, {1, 34, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " in " + std::to_string(c.size));
        OBJ** o = newObj();
        attachRecord(o, kScratchRefTypeUniversal, kThree, c.count, c.size);
        auto points = getSpuitPoints(o);
        // A record without readable points still yields a value, an empty list, which is distinct
        // from having no result at all.
        ASSERT_TRUE(points.has_value());
        EXPECT_EQ(points->size(), c.points);
        if (!points->empty()) {
            EXPECT_EQ(points->front(), kThree.front());
        }
        disposeObj(o);
    }
}

TEST_F(ScratchRecord, ThePanelListAndTheRecordConvertBothWays) {
    ScratchObjectHandler panel;
    // The panel takes wider numbers than the record holds. Colours keep their low eight bits, so
    // 266 becomes 10 and 300 becomes 44, and an exclusion of 3 is stored as 1.
    panel.addSpuitPointToArray(3, 4, 256 + 10, 20, 300, 30, 3);
    panel.addSpuitPointToArray(5, 6, 1, 2, 3, 40, 0);
    // The object starts with an old-form record of three points, so the save must replace it:
    // afterwards type 12 is gone and the new record is sized for two points, not five.
    attachRecord(obj, kV45DataTypeUniversal, kThree, 3, long(q7n::color::spuitRecordSize(3)));
    EXPECT_EQ(panel.arrayToObj(obj), 2);
    EXPECT_EQ(getUniversalHandle(obj, kV45DataTypeUniversal), nullptr);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(getScratchUniversalHandle(obj))),
              long(q7n::color::spuitRecordSize(2)));
    const SpuitPoints expected = {{3, 4, 10, 20, 44, 30, 1}, {5, 6, 1, 2, 3, 40, 0}};
    EXPECT_EQ(getSpuitPoints(obj), expected);

    ScratchObjectHandler reloaded;
    // A selection is set beforehand so that the reload has something to clear; an index kept from
    // the old list could point at the wrong row of the new one.
    reloaded.setSelection({0});
    ASSERT_TRUE(reloaded.objToArray(obj));
    EXPECT_TRUE(reloaded.selection().empty());
    ASSERT_EQ(reloaded.countOfSpuitPoints(), 2);
    const plist::Dict& first = reloaded.points().front();
    for (auto [key, value] : {std::pair{"x", 3},
                              {"y", 4},
                              {"red", 10},
                              {"green", 20},
                              {"blue", 44},
                              {"group", 30},
                              {"exclusion", 1}})
        EXPECT_EQ(first.at(key).number(), value) << key;
    // Group 30 lies in the middle colour band, from 25 to 39.
    EXPECT_EQ(*first.at("groupColor").color(), (plist::Color{0.7f, 0.3f, 0, 1}));

    // Statistics of type 12 that are no record of points stay when the list is saved.
    UniObj** statistics = attachRecord(obj, kV45DataTypeUniversal, {}, 0, 40);
    // The second save also finds its own earlier record on the object, and the result is still two
    // points, so saving replaces and does not append.
    EXPECT_EQ(panel.arrayToObj(obj), 2);
    EXPECT_EQ(getUniversalHandle(obj, kV45DataTypeUniversal), statistics);
    EXPECT_EQ(getSpuitPoints(obj), expected);

    // Saving an empty list removes the record.
    EXPECT_EQ(ScratchObjectHandler{}.arrayToObj(obj), 0);
    // The type 12 statistics are still attached at this point and must not be taken for points.
    EXPECT_FALSE(hasMultiSpuitPoints(obj));
    // An object without a record makes the load return false silently, as the empty alert list
    // below confirms; a record of another version returns false with an alert.
    EXPECT_FALSE(ScratchObjectHandler{}.objToArray(obj));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(ScratchRecord, ARecordOfAnotherVersionIsRefusedWithTheAlertAndShowsNoPoints) {
    UniObj** u = attachRecord(obj, kScratchRefTypeUniversal, kThree, 3, long(q7n::color::spuitRecordSize(3)));
    (**u).version = 1;
    ScratchObjectHandler panel;
    EXPECT_FALSE(panel.objToArray(obj));
    EXPECT_EQ(panel.countOfSpuitPoints(), 0);
    EXPECT_EQ(alerts, std::vector<std::string>{"this version is not readable."});
    // The check still reads them.
    EXPECT_EQ(getSpuitPoints(obj), kThree);
}

TEST(ScratchPanelList, GroupColoursAndTheFramedSwatch) {
    struct Case {
        long group;
        plist::Color colour;
    };
    // The values sit on both sides of each limit: black up to 24, the middle colour from 25 to 39,
    // red from 40. A negative group counts as low.
    const Case cases[] = {{-1, {0, 0, 0, 1}},       {24, {0, 0, 0, 1}}, {25, {0.7f, 0.3f, 0, 1}},
                          {39, {0.7f, 0.3f, 0, 1}}, {40, {1, 0, 0, 1}}, {200, {1, 0, 0, 1}}};
    for (const Case& c : cases) EXPECT_EQ(ScratchObjectHandler::colorOfGroup(c.group), c.colour) << c.group;

    ScratchObjectHandler panel;
    panel.addSpuitPointToArray(0, 0, 10, 20, 30, 0, 0);
    const auto& image = panel.points().front().at("image").data()->bytes;
    // The size is asserted first because pixel() indexes the bytes without a check of its own.
    ASSERT_EQ(image.size(), std::size_t(q7n::color::kSwatchWidth * q7n::color::kSwatchHeight * 4));
    auto pixel = [&](int x, int y) {
        // Rows follow each other without padding, four bytes to a pixel with alpha first, so the
        // swatch colour 10, 20, 30 reads as 255, 10, 20, 30.
        const std::size_t at = (std::size_t(y) * q7n::color::kSwatchWidth + std::size_t(x)) * 4;
        return std::vector<UInt8>(image.begin() + long(at), image.begin() + long(at) + 4);
    };
    // From the outside inwards the swatch has one pixel of black, one of white, then the colour:
    // column 0 is black, 1 is white and 2 is colour, mirrored at columns 31, 30 and 29.
    EXPECT_EQ(pixel(0, 0), (std::vector<UInt8>{255, 0, 0, 0}));
    EXPECT_EQ(pixel(31, 17), (std::vector<UInt8>{255, 0, 0, 0}));
    EXPECT_EQ(pixel(1, 1), (std::vector<UInt8>{255, 255, 255, 255}));
    EXPECT_EQ(pixel(30, 9), (std::vector<UInt8>{255, 255, 255, 255}));
    EXPECT_EQ(pixel(2, 2), (std::vector<UInt8>{255, 10, 20, 30}));
    EXPECT_EQ(pixel(29, 15), (std::vector<UInt8>{255, 10, 20, 30}));
}

// Each painting takes its own points and the first painting of a pixel wins.
TEST(ScratchPainting, PickedColoursBlueExclusionColoursGreenOrBlackFirstPaintingWins) {
    // Rect lists top, left, bottom, right, so this is two rows of four columns, and each column
    // below is one case.
    const Rect r{0, 0, 2, 4};
    ScratchWorld src(r, 0), dst(r, 0);
    src.fill(Rect{0, 0, 2, 1}, scratchRgb(200, 20, 20)); // the picked colour
    src.fill(Rect{0, 1, 2, 2}, scratchRgb(20, 20, 200)); // the exclusion colour
    src.fill(Rect{0, 2, 2, 3}, scratchRgb(200, 20, 20)); // picked, but not white in dst
    src.fill(Rect{0, 3, 2, 4}, scratchRgb(20, 200, 20)); // neither
    const SpuitPoints points = {{0, 0, 200, 20, 20, 10, 0}, {0, 0, 20, 20, 200, 10, 1}};
    struct Case {
        const char* name;
        long (*exclusions)(const SpuitPoints&, GWorldPtr, GWorldPtr, Rect);
        UInt32 excluded;
    };
    const Case cases[] = {{"NG colours", matchNGColorMasking, q7n::color::kScratchGreen},
                          {"exclusion colours", exclusionColorMasking, q7n::color::kScratchBlack}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dst.fill(r, q7n::color::kScratchWhite);
        // Column 2 gets a value that is not white, so although its source matches the picked
        // colour, neither painting may touch it.
        dst.fill(Rect{0, 2, 2, 3}, 0x12345678u);
        // Both calls return the number of pixels painted: one matching column of two rows gives 2.
        // The blue painting would return 4 if it also took column 2.
        EXPECT_EQ(c.exclusions(points, src.w, dst.w, r), 2);
        EXPECT_EQ(paintSpuitColors(points, src.w, dst.w, r), 2);
        for (int v = 0; v < 2; ++v) {
            EXPECT_EQ(dst.at(0, v), q7n::color::kScratchBlue);
            EXPECT_EQ(dst.at(1, v), c.excluded);
            EXPECT_EQ(dst.at(2, v), 0x12345678u);
            EXPECT_EQ(dst.at(3, v), q7n::color::kScratchWhite);
        }
        // Painted again, the exclusion's marks keep the picked colour's out.
        dst.fill(r, q7n::color::kScratchWhite);
        // Both points have the same colour, so the exclusion painting and the picked painting want
        // the same pixels. The order of the two calls decides, not the order in the list, since
        // each call takes its own kind of point.
        const SpuitPoints same = {{0, 0, 200, 20, 20, 10, 1}, {0, 0, 200, 20, 20, 10, 0}};
        c.exclusions(same, src.w, dst.w, r);
        paintSpuitColors(same, src.w, dst.w, r);
        EXPECT_EQ(dst.at(0, 0), c.excluded);
    }
}

// One pass over the points paints every pixel as PaintColor point by point does, on any band count.
TEST(ScratchPainting, OnePassPaintsAsPaintColorPointByPoint) {
    const Rect r{3, 5, 40, 38};
    // The fixed seed repeats the same random sequence on each run.
    std::mt19937 rng(7);
    ScratchWorld src(r, 0), ours(r, 0), plain(r, 0);
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            // Few levels, so that many pixels sit on and around the points' colours and greys.
            const int lv[] = {0, 40, 128, 200, 255};
            src.set(h, v, scratchRgb(lv[rng() % 5], lv[rng() % 5], lv[rng() % 5]));
        }
    SpuitPoints points;
    for (int i = 0; i < 12; ++i) {
        const int lv[] = {0, 40, 128, 200, 255};
        // Points 0, 4 and 8 have a group of 0, the tightest tolerance; the others reach up to 79.
        // Points 0, 3, 6 and 9 are exclusions, which leaves eight picked colours, so each painting
        // has several overlapping points to merge.
        points.push_back({0, 0, UInt8(lv[rng() % 5]), UInt8(lv[rng() % 5]), UInt8(lv[rng() % 5]),
                          SInt16(i % 4 == 0 ? 0 : int(rng() % 80)), SInt16(i % 3 == 0)});
    }
    // This area is one column wider than r on the left and three on the right, which tests
    // clipping, while rows 3 to 5 and 36 to 39 of r lie outside it and must stay as filled.
    const Rect part{6, 4, 36, 41};
    for (int tasks : {1, 3, 4}) {
        SCOPED_TRACE(tasks);
        PoolOf pool(tasks);
        q7n::color::registerPoolJobs();
        for (auto paintAll : {paintSpuitColors, matchNGColorMasking, exclusionColorMasking}) {
            ours.fill(r, q7n::color::kScratchWhite);
            plain.fill(r, q7n::color::kScratchWhite);
            // One pixel inside the painted area is not white in either picture, so both ways of
            // painting must leave it alone.
            ours.set(10, 10, 0x12345678u);
            plain.set(10, 10, 0x12345678u);
            paintAll(points, src.w, ours.w, part);
            const bool picked = paintAll == paintSpuitColors;
            const UInt32 paint = picked                            ? q7n::color::kScratchBlue
                                 : paintAll == matchNGColorMasking ? q7n::color::kScratchGreen
                                                                   : q7n::color::kScratchBlack;
            // The reference repaints point by point with the points this painting would take:
            // exclusion 0 for blue, the rest for green and black. The group becomes a fraction of
            // 200, so 60 gives 0.3. The colour has 0xFF in the low byte, then red, green and blue
            // upwards: 200, 30, 40 gives 0x281EC8FF.
            for (const SpuitPoint& p : points)
                if ((p.exclusion == 0) == picked)
                    PaintColor(src.w, plain.w, part,
                               0xFFu | UInt32(p.red) << 8 | UInt32(p.green) << 16 | UInt32(p.blue) << 24,
                               float(p.group) / 200, paint);
            long painted = 0;
            // The comparison runs over the whole of r, not just part, so a pixel painted outside
            // the area fails too.
            for (int v = r.top; v < r.bottom; ++v)
                for (int h = r.left; h < r.right; ++h) {
                    ASSERT_EQ(ours.at(h, v), plain.at(h, v)) << h << "," << v;
                    painted += ours.at(h, v) == paint;
                }
            // Two untouched pictures would also be equal, so at least one painted pixel is
            // required for the comparison to mean anything.
            EXPECT_GT(painted, 0);
        }
    }
}

TEST(ScratchImageDebug, TheSwitchIsOffAtStartAndOnlyWhileOnAddsAPicture) {
    // This holds only if earlier tests in the same process that turned the switch on have turned
    // it off again.
    EXPECT_FALSE(enableImageDebug());
    const Rect r{0, 0, 3, 3};
    ScratchWorld w(r, 0);
    auto& list = q7n::numeric::ImageDebug::defaultObject();
    // The list is shared, so pictures left by other tests are removed before the counts below are
    // taken.
    list.removeAllImages();
    image_debug(w.w);
    EXPECT_TRUE(list.items().empty());
    setEnableImageDebug(true);
    image_debug(w.w);
    setEnableImageDebug(false);
    // Turning the switch off keeps the pictures already added; it just stops new ones, as the last
    // call shows.
    ASSERT_EQ(list.items().size(), 1u);
    EXPECT_EQ(list.items().front().image->width, 3u);
    image_debug(w.w);
    EXPECT_EQ(list.items().size(), 1u);
    // This comes last because list refers to the shared object being closed.
    q7n::numeric::ImageDebug::closeShared();
}

} // namespace

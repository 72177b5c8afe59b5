// The multi-point scratch detectors on painted scenes: a grey board with a picked-colour pad, holes
// of grey in it, blobs of an exclusion colour, and an object whose limits and switches each case
// sets.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "checks/color/color.h"
#include "checks/color/color_hooks.h"
#include "checks/color/tests/scratch_world.h"
#include "imaging/numeric/image_debug.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/settings/prefers.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

using q7n::color::SpuitPoint;
using q7n::color::SpuitPoints;
using q7n::test::scratchRgb;
using q7n::test::ScratchWorld;

const UInt32 kGrey = scratchRgb(128, 128, 128);
const UInt32 kPicked = scratchRgb(220, 40, 40);
const UInt32 kExcluded = scratchRgb(40, 40, 220);
// The picked colour with a tight tolerance, the exclusion colour with a wide one (it is painted
// first, so the blurred seam between the two is its own).
const SpuitPoint kPickedPoint{0, 0, 220, 40, 40, 60, 0};
const SpuitPoint kExcludedPoint{0, 0, 40, 40, 220, 100, 1};

bool contains(const Rect& r, int h, int v) {
    return h >= r.left && h < r.right && v >= r.top && v < r.bottom;
}

struct Scene {
    Rect r{0, 0, 64, 96};
    Rect board{}; // the capture world's bounds; empty: r
    SInt8 search = 0;
    SpuitPoints points{kPickedPoint, kExcludedPoint};
    short minLong = 20, minShort = 0;
    bool ngColours = false, eachArea = false, useTaught = false;
    std::function<void(const ScratchWorld&)> paint;
    std::function<void(const ScratchWorld&)> teach; // the taught picture, painted over the grey board
};

struct Found {
    long count = 0;
    std::vector<Rect> rects;
    std::vector<double> values;
    std::vector<UInt8> kinds;
    // With the taught picture: the missing-colour map before it is cleaned, from the image debug list.
    std::shared_ptr<q7n::numeric::DebugPicture> taughtMissing;
};

long blackPixels(const q7n::numeric::DebugPicture& p) {
    long n = 0;
    for (std::size_t i = 0; i + 4 <= p.pixels.size(); i += 4)
        n += p.pixels[i + 1] == 0 && p.pixels[i + 2] == 0 && p.pixels[i + 3] == 0;
    return n;
}

class ScratchDetectors : public ::testing::Test {
protected:
    void SetUp() override {
        gPreH = NewHandleClear(long(kPrefersSize));
        // Board units are pixels here: 1000 pixels to the centimetre, none of the objects zoomed.
        q7n::prefs::write<SInt32>(kPrefResolution, 1000);
    }
    void TearDown() override {
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }

    OBJ** objectOf(const Scene& s) {
        OBJ** o = newObj();
        (**o).kind = kKindSCRA;
        (**o).rect = s.r;
        q7n::obj::set<SInt8>(o, kObjScratchSearch, s.search);
        q7n::obj::set<SInt16>(o, kObjScratchMin, s.minLong);
        q7n::obj::set<UInt16>(o, kObjScratchMinShort, UInt16(s.minShort));
        q7n::obj::set<UInt8>(o, kObjScratchEachArea, s.eachArea ? 1 : 0);
        if (s.useTaught) (**o).flags |= kObjFlagScratchUseTaught;
        for (const SpuitPoint& p : s.points) q7n::color::appendSpuitPoint(o, p);
        if (s.teach) {
            ScratchWorld taught(s.r, kGrey);
            s.teach(taught);
            addPic(o, GWorld2PicHandle(taught.w, &s.r));
        }
        q7n::prefs::write<UInt32>(kPrefABContinuousFlags, s.ngColours ? kPrefScratchDeMatchNG : 0);
        return o;
    }

    Found multi(const Scene& s) {
        OBJ** o = objectOf(s);
        ScratchWorld board(EmptyRect(&s.board) ? s.r : s.board, kGrey), mask(s.r, q7n::color::kScratchWhite);
        if (s.paint) s.paint(board);
        Found f;
        f.rects.resize(kMax);
        auto& debug = q7n::numeric::ImageDebug::defaultObject();
        debug.removeAllImages();
        setEnableImageDebug(s.useTaught);
        f.count = scratch_multi_points(o, board.w, mask.w, kMax, f.rects.data(), false);
        setEnableImageDebug(false);
        // The painted map, the missing-colour map before and after its cleaning, the candidates.
        if (debug.items().size() == 4) f.taughtMissing = debug.items()[1].image;
        q7n::numeric::ImageDebug::closeShared();
        f.rects.resize(std::size_t(std::max(0L, f.count)));
        disposeObj(o);
        return f;
    }
    Found area(const Scene& s) {
        OBJ** o = objectOf(s);
        ScratchWorld board(EmptyRect(&s.board) ? s.r : s.board, kGrey), mask(s.r, q7n::color::kScratchWhite);
        if (s.paint) s.paint(board);
        Found f;
        f.rects.resize(kMax);
        f.values.resize(kMax);
        f.kinds.resize(kMax);
        f.count = scratch_area_detects(o, board.w, mask.w, kMax, f.rects.data(), f.values.data(),
                                       f.kinds.data(), false);
        const std::size_t n = std::size_t(std::max(0L, f.count));
        f.rects.resize(n), f.values.resize(n), f.kinds.resize(n);
        disposeObj(o);
        return f;
    }

    static constexpr long kMax = 500;
};

// A 32 x 32 pad of the picked colour at (16, 16) with an 8 x 8 blob of colour inside it.
void padWith(const ScratchWorld& w, UInt32 inside) {
    w.fill(Rect{16, 16, 48, 48}, kPicked);
    w.fill(Rect{28, 28, 36, 36}, inside);
}

TEST_F(ScratchDetectors, EdgeCases) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> set;
        std::function<void(const Found& multi, const Found& area)> check;
    };
    const Case cases[] = {
        {"an object without points is not examined",
         [](Scene& s) {
             s.points.clear();
             s.paint = [](const ScratchWorld& w) { padWith(w, kGrey); };
         },
         [](const Found& m, const Found& a) {
             EXPECT_EQ(m.count, 0);
             EXPECT_EQ(a.count, 0);
         }},
        {"a grey hole in a large enough pad is a scratch",
         [](Scene& s) { s.paint = [](const ScratchWorld& w) { padWith(w, kGrey); }; },
         [](const Found& m, const Found&) {
             ASSERT_EQ(m.count, 1);
             EXPECT_TRUE(contains(m.rects[0], 32, 32));
             EXPECT_TRUE(m.rects[0].right - m.rects[0].left < 16);
         }},
        {"the same hole in a pad shorter than min is not",
         [](Scene& s) {
             s.minLong = 33;
             s.paint = [](const ScratchWorld& w) { padWith(w, kGrey); };
         },
         [](const Found& m, const Found&) { EXPECT_EQ(m.count, 0); }},
        {"the same hole in a pad narrower than min_short is not",
         [](Scene& s) {
             s.minShort = 33;
             s.paint = [](const ScratchWorld& w) { padWith(w, kGrey); };
         },
         [](const Found& m, const Found&) { EXPECT_EQ(m.count, 0); }},
        {"with NG colours off an exclusion colour is never a candidate",
         [](Scene& s) { s.paint = [](const ScratchWorld& w) { padWith(w, kExcluded); }; },
         [](const Found& m, const Found& a) {
             EXPECT_EQ(m.count, 0);
             ASSERT_EQ(a.count, 2) << "the area detector counts NG colours whatever the switch";
             EXPECT_EQ(a.kinds[0], 0);
         }},
        {"with NG colours on its region is reported, and the whole area lists kind 0 first",
         [](Scene& s) {
             s.ngColours = true;
             s.paint = [](const ScratchWorld& w) { padWith(w, kExcluded); };
         },
         [](const Found& m, const Found& a) {
             ASSERT_EQ(m.count, 1);
             EXPECT_TRUE(contains(m.rects[0], 32, 32));
             ASSERT_EQ(a.count, 2);
             EXPECT_EQ(a.kinds[0], 0);
             EXPECT_EQ(a.kinds[1], 1);
             EXPECT_TRUE(contains(a.rects[0], 32, 32));
             EXPECT_TRUE(contains(a.rects[1], 17, 17));
             EXPECT_GT(a.values[1], a.values[0]);
             EXPECT_LE(a.values[0] + a.values[1], 1.0);
         }},
        {"each area apart: one entry per region, by kind",
         [](Scene& s) {
             s.eachArea = true;
             s.minLong = 4;
             s.paint = [](const ScratchWorld& w) { padWith(w, kExcluded); };
         },
         [](const Found&, const Found& a) {
             ASSERT_EQ(a.count, 2);
             EXPECT_EQ(a.kinds[0], 1) << "the pad's first pixel comes first in scan order";
             EXPECT_EQ(a.kinds[1], 0);
             EXPECT_GT(a.values[0], 0.5);
             EXPECT_LE(a.values[0], 1.0);
         }},
        {"at most 500 areas are stored, in scan order of their first pixel",
         [](Scene& s) {
             s.r = Rect{0, 0, 230, 230};
             s.ngColours = true;
             s.eachArea = true;
             s.minLong = 0;
             s.paint = [](const ScratchWorld& w) {
                 for (int v = 4; v + 3 <= 230; v += 10)
                     for (int h = 4; h + 3 <= 230; h += 10)
                         w.fill(Rect{short(v), short(h), short(v + 3), short(h + 3)}, kExcluded);
             };
         },
         [](const Found& m, const Found& a) {
             ASSERT_EQ(m.count, 500);
             ASSERT_EQ(a.count, 500);
             for (std::size_t i = 1; i < m.rects.size(); ++i) {
                 EXPECT_LE(m.rects[i - 1].top, m.rects[i].top) << i;
                 if (m.rects[i - 1].top == m.rects[i].top) {
                     EXPECT_LT(m.rects[i - 1].left, m.rects[i].left) << i;
                 }
             }
         }},
        {"a taught pad missing from the image is reported",
         [](Scene& s) {
             s.useTaught = true;
             s.teach = [](const ScratchWorld& w) { w.fill(Rect{16, 16, 40, 40}, kPicked); };
         },
         [](const Found& m, const Found&) {
             ASSERT_EQ(m.count, 1);
             EXPECT_TRUE(contains(m.rects[0], 28, 28));
         }},
        {"a taught region smaller than 4 x 4 is never compared",
         [](Scene& s) {
             s.useTaught = true;
             s.teach = [](const ScratchWorld& w) { w.fill(Rect{20, 20, 23, 44}, kPicked); };
         },
         [](const Found& m, const Found&) {
             EXPECT_EQ(m.count, 0);
             ASSERT_TRUE(m.taughtMissing);
             EXPECT_EQ(blackPixels(*m.taughtMissing), 0);
         }},
        {"one of 4 pixels is",
         [](Scene& s) {
             s.useTaught = true;
             s.teach = [](const ScratchWorld& w) { w.fill(Rect{20, 20, 24, 44}, kPicked); };
         },
         [](const Found& m, const Found&) {
             ASSERT_TRUE(m.taughtMissing);
             EXPECT_GT(blackPixels(*m.taughtMissing), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        c.set(s);
        c.check(multi(s), area(s));
    }
}

// A 32 x 32 pad of shades of the picked colour from column left, the same shades at the same places
// of the pad wherever it lies, so that it can be matched.
void texturedPad(const ScratchWorld& w, int left) {
    for (int v = 0; v < 32; ++v)
        for (int h = 0; h < 32; ++h) w.set(left + h, 20 + v, scratchRgb(175 + (h * h + 3 * v) % 45, 40, 40));
}

// The object's area is found where its taught picture lies in the capture world before it is
// compared: a pad taught 20 pixels further left than it now lies is not missing with a search range
// that reaches it, and is missing in part without one.
TEST_F(ScratchDetectors, TheAlignmentFindsTheTaughtPictureWithinTheSearchRange) {
    for (SInt8 search : {SInt8(0), SInt8(24)}) {
        SCOPED_TRACE(int(search));
        Scene s;
        s.board = Rect{0, 0, 80, 160};
        s.r = Rect{8, 8, 72, 112};
        s.search = search;
        s.useTaught = true;
        s.teach = [](const ScratchWorld& w) { texturedPad(w, 24); };
        s.paint = [](const ScratchWorld& w) { texturedPad(w, 44); };
        const Found m = multi(s);
        if (search == 0) {
            ASSERT_GE(m.count, 1);
            EXPECT_TRUE(contains(m.rects[0], 30, 36));
        } else {
            EXPECT_EQ(m.count, 0);
        }
    }
}

// The missing-colour areas of the taught comparison: thin and elongated ones are dropped.
TEST(ScratchMissingArea, ThinElongatedOrSparseAreasAreDropped) {
    struct Case {
        long w, h, k;
        bool kept;
    };
    const Case cases[] = {{4, 20, 40, false}, {5, 20, 50, true},   {20, 4, 40, false}, {4, 11, 44, true},
                          {4, 12, 48, false}, {10, 10, 39, false}, {10, 10, 40, true}, {0, 10, 10, false}};
    for (const Case& c : cases)
        EXPECT_EQ(q7n::color::scratchMissingAreaKept(c.w, c.h, c.k), c.kept)
            << c.w << " x " << c.h << " " << c.k;
}

} // namespace

// Picture search and candidate ranking: the finder's pyramid levels and search area, the offsets
// FindObjNew reports, the order of the rankings, and the plain 16-bit search.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "checks/matching/picture_search.h"
#include "checks/matching/replace_color.h"
#include "checks/matching/tests/block_texture_world.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/memory.h"

namespace {

using q7n::test::BlockTextureWorld;

// A loaded preference record for the test's length.
struct PrefsRecord {
    // Puts a cleared record in place of the global one, so preferences not written here start as
    // zero bytes. The old handle is kept, not copied, and must stay valid until the destructor
    // puts it back.
    PrefsRecord() {
        kept = gPreH;
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        q7n::prefs::write<SInt32>(kPrefFindLevelSize, 12);
        q7n::prefs::write<SInt32>(kPrefFindAreaScale, 1);
    }
    ~PrefsRecord() {
        DisposeHandle(gPreH);
        gPreH = kept;
    }
    Handle kept;
};

// Sets the global vector switch for one scope and restores the earlier value, so a failing check
// cannot leave later tests on the wrong path.
struct SearchSseSwitch {
    explicit SearchSseSwitch(UInt8 v) : kept(gHasSSE) { gHasSSE = v; }
    ~SearchSseSwitch() { gHasSSE = kept; }
    UInt8 kept;
};

// Owns an object handle that is cleared except for the rectangle, flags and search margins the
// finder tests need. The margins hold the vertical distance in the high byte and the horizontal
// one in the low byte.
struct Obj {
    explicit Obj(Rect r, UInt32 flags = 0, UInt16 margins = 0) {
        obj = q7n::obj::asObj(NewHandleClear(kObjBaseSize));
        (**obj).rect = r;
        (**obj).flags = flags;
        (**obj).searchMargins = margins;
    }
    // The attached replacement list is reached through the object, so it has to go before the
    // object's own handle is disposed. This also runs for objects that never received a list.
    ~Obj() {
        disposeUniversalType(obj, ReplaceColorTypeUniversal);
        DisposeHandle(q7n::obj::asHandle(obj));
    }
    // A copy would hold the same handle and dispose of it a second time.
    Obj(const Obj&) = delete;
    Obj& operator=(const Obj&) = delete;
    OBJ** obj;
};

// A world whose pixel (h, v) is the source's (h - dh, v - dv) (the source's colour 0 outside it).
struct Shifted : BlockTextureWorld {
    // Positive shifts move the picture right and down: with dh 3 and dv 2, pixel (10, 10) takes
    // the source's (7, 8). The base class is given seed 1, but every pixel inside the bounds is
    // then overwritten, so nothing of that texture remains.
    Shifted(const BlockTextureWorld& src, int dh, int dv, Rect bounds)
        : BlockTextureWorld(src.depth, 1, bounds) {
        for (int v = bounds.top; v < bounds.bottom; ++v)
            for (int h = bounds.left; h < bounds.right; ++h) {
                // The test uses the new world's bounds, so the source must cover the same
                // rectangle; with shifts of 0 this makes a plain copy.
                const int sh = h - dh, sv = v - dv;
                set(h, v,
                    sh >= bounds.left && sh < bounds.right && sv >= bounds.top && sv < bounds.bottom
                        ? src.get(sh, sv)
                        : 0);
            }
    }
};

// The level size sets how many levels a given side gets, and a drop takes one away only when the
// preference and the object's flag are both set: 40 px then gets 3 instead of 4. FindObjLevels can
// also write to the preferences, which is why the stored size is checked after the call.
TEST(PictureSearch, PyramidLevelsFromTheLevelSize) {
    struct Case {
        const char* name;
        SInt32 levelSize, drop;
        UInt32 flags;
        short side;
        short levels;
        SInt32 storedAfter;
    } cases[] = {
        {"12: 20 px gets 2", 12, 0, 0, 20, 2, 12},
        {"12: 30 px gets 3", 12, 0, 0, 30, 3, 12},
        {"12: 40 px gets 4", 12, 0, 0, 40, 4, 12},
        {"12: 32 px is not above 32", 12, 0, 0, 32, 3, 12},
        {"5 is stored as 6 and counts as 12", 5, 0, 0, 20, 2, 6},
        {"6 counts as 6", 6, 0, 0, 20, 4, 6},
        {"drop with the object's flag", 12, 1, kObjFlagFindLevelDrop, 40, 3, 12},
        {"drop keeps one level", 12, 1, kObjFlagFindLevelDrop, 20, 1, 12},
        {"drop without the flag", 12, 1, 0, 40, 4, 12},
        {"the flag without drop", 12, 0, kObjFlagFindLevelDrop, 40, 4, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each case keeps a corrected level size from reaching the next one.
        // With 5 stored, the call writes 6 but still counts with 12 and returns 2; a stored 6
        // gives 4 for the same 20 px.
        PrefsRecord prefs;
        q7n::prefs::write<SInt32>(kPrefFindLevelSize, c.levelSize);
        q7n::prefs::write<SInt32>(kPrefFindLevelDrop, c.drop);
        const Rect r{0, 0, c.side, c.side};
        Obj o(r, c.flags);
        EXPECT_EQ(FindObjLevels(o.obj, r), c.levels);
        EXPECT_EQ(q7n::prefs::read<SInt32>(kPrefFindLevelSize), c.storedAfter);
    }
    // A rectangle narrow in one direction counts by its smaller side.
    PrefsRecord prefs;
    // The 20 × 60 rectangle gets the 2 levels of a 20 px square, not the 4 a larger side would
    // bring.
    Obj o(Rect{0, 0, 20, 60});
    EXPECT_EQ(FindObjLevels(o.obj, Rect{0, 0, 20, 60}), 2);
}

// Searches a shifted capture with a wrong and a right picture. The shift must come back as the
// right picture's offset and as a move of the place, but only if the margins, or without margins
// the area scale, let the search reach that far.
TEST(PictureSearch, FindObjNewReportsTheBestPictureAndEachOffset) {
    PrefsRecord prefs;
    const Rect bounds{0, 0, 120, 160};
    const Rect r{40, 50, 72, 82};
    BlockTextureWorld stamp(16, 7, bounds), other(16, 99, bounds);
    struct Case {
        const char* name;
        int dh, dv;       // shift of the captured picture against the stamp
        UInt16 margins;   // high byte vertical, low byte horizontal
        SInt32 areaScale; // used without margins
        bool found;       // the shift lies inside the search area
    } cases[] = {
        {"in place", 0, 0, 0x0808, 1, true},
        {"shifted inside the margins", 3, 2, 0x0808, 1, true},
        {"shifted inside the scaled area", -4, 3, 0, 2, true},
        {"shifted beyond the margins", 6, 0, 0x0202, 1, false},
        {"no margins and the area of the rectangle", 3, 2, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        q7n::prefs::write<SInt32>(kPrefFindAreaScale, c.areaScale);
        // The capture is the stamp moved by the case's shift, so the stamp's content at r is found
        // at r plus that shift.
        Shifted captured(stamp, c.dh, c.dv, bounds);
        Obj o(r, 0, c.margins);
        GWorldPtr pictures[2] = {other.w, stamp.w};
        // The -7 and the angle 5 are marks: an offset that still reads -7 was not written, while
        // the angle must be overwritten with 0.
        Point offsets[2] = {{-7, -7}, {-7, -7}};
        short count = 2, angle = 5;
        Rect place = r;
        // The 50 is the level a picture has to reach before its offset is reported. The count, the
        // offsets, the place and the angle are passed as pointers or arrays and are set anew for
        // each case, because the call changes them.
        const long score = FindObjNew(o.obj, captured.w, pictures, offsets, &count, &place, 50, &angle);
        EXPECT_EQ(angle, 0);
        EXPECT_EQ(offsets[0].h, -7); // the wrong picture scores below the level
        if (c.found) {
            EXPECT_EQ(score, 100);
            EXPECT_EQ(count, 1);
            EXPECT_EQ(offsets[1].v, c.dv);
            EXPECT_EQ(offsets[1].h, c.dh);
            EXPECT_EQ(place.top, r.top + c.dv);
            EXPECT_EQ(place.left, r.left + c.dh);
        } else {
            // A shift out of reach still yields a score, so only a perfect one is ruled out; 6 px
            // against margins of 2 is such a case.
            EXPECT_LT(score, 100);
        }
    }
}

TEST(PictureSearch, ReplacementInsideIsLeftOutOfTheSearch) {
    PrefsRecord prefs;
    const Rect bounds{0, 0, 120, 160};
    const Rect r{40, 50, 80, 90};
    BlockTextureWorld stamp(16, 7, bounds);
    // The captured part has another colour in the middle of its area.
    Shifted captured(stamp, 0, 0, bounds);
    // The foreign colour covers 24 × 24 px in the middle of the 40 × 40 rectangle, 60 % of each
    // side, so an inside part of 80 % hides it completely.
    captured.fill(Rect{48, 58, 72, 82}, 0x7C00);
    for (bool withList : {false, true}) {
        SCOPED_TRACE(withList);
        Obj o(r, 0, 0x0404);
        if (withList) {
            // The new list is attached to the object, whose wrapper disposes of it; the test must
            // not free it itself.
            Handle list = reinterpret_cast<Handle>(newUniversalHandleTypes(o.obj, ReplaceColorTypeUniversal));
            // 100 % is limited to 80 %: the outer ring stays to be compared.
            const SInt32 percent = 100, size = 12;
            // The values are written at byte offsets into the handle's block, and memcpy does this
            // without asking for alignment. Each copy is exactly the four bytes of an SInt32.
            std::memcpy(*list + q7n::replace::kInsidePercent, &percent, 4);
            std::memcpy(*list + q7n::replace::kSampleSize, &size, 4);
        }
        GWorldPtr pictures[1] = {stamp.w};
        Point offsets[1] = {{-7, -7}};
        short count = 1, angle = 0;
        Rect place = r;
        const long score = FindObjNew(o.obj, captured.w, pictures, offsets, &count, &place, 50, &angle);
        if (withList) {
            EXPECT_EQ(score, 100);
            EXPECT_EQ(offsets[0].v, 0);
            EXPECT_EQ(offsets[0].h, 0);
        } else {
            // Without the list the coloured middle is compared too, so the same capture can no
            // longer reach 100.
            EXPECT_LT(score, 100);
        }
    }
}

// The candidates go in worst first, so a ranking that left the order alone would fail. Plain and
// vector code must agree at both depths, for areas copied as they are and for larger ones that are
// smoothed.
TEST(PictureSearch, RankingPutsTheIdenticalCandidateFirst) {
    struct Case {
        const char* name;
        short depth;
        Rect area;
    } cases[] = {
        {"16 bits, plain copy", 16, {10, 20, 50, 80}},
        {"32 bits, plain copy", 32, {10, 20, 50, 80}},
        {"16 bits, smoothed from 96 px", 16, {5, 10, 105, 130}},
        {"32 bits, smoothed from 96 px", 32, {5, 10, 105, 130}},
    };
    const Rect bounds{0, 0, 120, 160};
    for (const Case& c : cases) {
        for (UInt8 sse : {UInt8(0), UInt8(1)}) {
            SCOPED_TRACE(std::string(c.name) + (sse ? ", vector" : ", plain"));
            SearchSseSwitch sw(sse);
            BlockTextureWorld captured(c.depth, 7, bounds), unrelated(c.depth, 8, bounds);
            Shifted same(captured, 0, 0, bounds), bluer(captured, 0, 0, bounds);
            // Only blue differs, by a little.
            for (int v = 0; v < 120; ++v)
                for (int h = 0; h < 160; ++h) {
                    const UInt32 p = bluer.get(h, v);
                    const UInt32 blue = c.depth == 16 ? (p & 31) : (p & 255);
                    // Blue moves by exactly 4 and never leaves its channel: 3 becomes 7 and 4
                    // becomes 0. Red and green stay, so this candidate belongs between the
                    // identical and the unrelated one.
                    bluer.set(h, v,
                              (p & ~UInt32(c.depth == 16 ? 31 : 255)) | (blue < 4 ? blue + 4 : blue - 4));
                }
            GWorldPtr worlds[3] = {unrelated.w, bluer.w, same.w};
            PicHandle pictures[3] = {nullptr, nullptr, nullptr};
            // The indices start at 10 so that they cannot be mistaken for array positions; they
            // must travel with their worlds when these are sorted.
            short indices[3] = {10, 11, 12};
            EXPECT_EQ(PicMatchRank(captured.w, worlds, pictures, indices, c.area, 3), 3);
            EXPECT_EQ(indices[0], 12);
            EXPECT_EQ(indices[1], 11);
            EXPECT_EQ(indices[2], 10);
            EXPECT_EQ(worlds[0], same.w);
            EXPECT_EQ(worlds[2], unrelated.w);

            // The sliding ranking finds a shifted copy as well as an identical one.
            Shifted moved(captured, 1, 1, bounds);
            GWorldPtr slide[2] = {unrelated.w, moved.w};
            short idx[2] = {0, 1};
            Rect search = c.area;
            // A negative inset enlarges the rectangle by 8 px on each side, enough for the shift
            // of 1. For the large area the top becomes 5 - 8 = -3, so the search also starts above
            // the world's first row.
            InsetRect(&search, -8, -8);
            EXPECT_EQ(PicMatchRankPlus(captured.w, slide, nullptr, idx, c.area, search, 2), 2);
            EXPECT_EQ(idx[0], 1);
        }
    }
}

TEST(PictureSearch, RankingPlusRefusesAnEmptyArea) {
    BlockTextureWorld captured(16, 7, Rect{0, 0, 40, 40});
    GWorldPtr worlds[1] = {captured.w};
    short idx[1] = {0};
    // Top and bottom are both 10, so the area has no rows; the result is 0 ranked candidates
    // although one world was passed.
    EXPECT_EQ(PicMatchRankPlus(captured.w, worlds, nullptr, idx, Rect{10, 10, 10, 30}, Rect{0, 0, 40, 40}, 1),
              0);
}

// The sum adds the absolute differences of the three channels over the rectangle. 0x0C85 holds 3,
// 4 and 5, and 0x1CA3 holds 7, 5 and 3, so a pixel differs by 4 + 1 + 2 = 7. The clipped rectangle
// keeps rows 0 and 1 and columns 0 to 2, which are 6 pixels.
TEST(PictureSearch, DifferenceSumsAndBlackening) {
    struct Case {
        short depth;
        UInt32 a, b;
        Rect r;
        long sum;
    } cases[] = {
        {16, 0x0C85, 0, {0, 0, 10, 10}, 100 * (3 + 4 + 5)},
        {16, 0x0C85, 0x1CA3, {0, 0, 10, 10}, 100 * (4 + 1 + 2)},
        {32, 0x000A141E, 0, {0, 0, 10, 10}, 100 * 60},
        {32, 0x000A141E, 0, {-5, -5, 2, 3}, 6 * 60}, // clipped to the maps
        {32, 0x000A141E, 0x000A141E, {0, 0, 20, 20}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        BlockTextureWorld a(c.depth, 1, Rect{0, 0, 20, 20}), b(c.depth, 2, Rect{0, 0, 20, 20});
        a.fill(Rect{0, 0, 20, 20}, c.a);
        b.fill(Rect{0, 0, 20, 20}, c.b);
        PixBases pa{}, pb{};
        newSetPixBaseParam(GetGWorldPixMap(a.w), &pa);
        newSetPixBaseParam(GetGWorldPixMap(b.w), &pb);
        EXPECT_EQ(GetDiffWorld(&pa, &pb, c.r), c.sum);
        // Rows 2 to 4 and columns 3 to 6 turn black. The checks take the first and last pixel
        // inside and the nearest ones beyond the right and bottom edges, which must keep their
        // colour.
        VectorBlackWorld(&pa, Rect{2, 3, 5, 7});
        EXPECT_EQ(a.get(3, 2), 0u);
        // The raw word is read here, so the bits above the three colour channels must be 0 as
        // well.
        EXPECT_EQ(c.depth == 16 ? load16(a.at(6, 4)) : load32(a.at(6, 4)), 0u);
        EXPECT_EQ(a.get(7, 4), c.a);
        EXPECT_EQ(a.get(3, 5), c.a);
    }
}

// The picture is cut from the world near the pattern, so its true offset is known. The search
// rectangle reaches 8 px beyond the pattern on each side, except in the last case, where it has 15
// rows for a pattern of 16 and the score is 0.
TEST(PictureSearch, PlainSearchOfSixteenBitWorlds) {
    const Rect bounds{0, 0, 80, 100};
    BlockTextureWorld world(16, 7, bounds), unrelated(16, 9, Rect{0, 0, 16, 20});
    const Rect pattern{30, 40, 46, 60};
    struct Case {
        const char* name;
        int dh, dv; // where the picture lies against the pattern
        Rect search;
        bool startOnly;
        // A score of -1 stands for no exact expectation: the result only has to stay below 100.
        short score;
        Point point;
    } cases[] = {
        {"in place", 0, 0, {22, 32, 54, 68}, false, 100, {0, 0}},
        {"shifted", 3, -2, {22, 32, 54, 68}, false, 100, {-2, 3}},
        {"shifted, start only", 3, -2, {22, 32, 54, 68}, true, -1, {0, 0}},
        {"search smaller than the pattern", 0, 0, {30, 40, 45, 60}, false, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The picture: the world's pixels at the pattern moved by (dh, dv), in a world of its own.
        BlockTextureWorld picture(16, 1, Rect{0, 0, 16, 20});
        // With dh 3 and dv -2 the picture starts 3 px right of the pattern and 2 px above it.
        // Point stores v first, so the expected offset is {-2, 3}.
        for (int v = 0; v < 16; ++v)
            for (int h = 0; h < 20; ++h)
                picture.set(h, v, world.get(pattern.left + c.dh + h, pattern.top + c.dv + v));
        // The list of pictures ends with a null pointer, as the call takes no count. The matching
        // picture is second, so the best index must be 1.
        GWorldPtr pictures[3] = {unrelated.w, picture.w, nullptr};
        // A point of (-1, -1) on entry limits that picture to its starting place; on return it has
        // been replaced by the offset, here (0, 0).
        Point points[2] = {{0, 0}, c.startOnly ? Point{-1, -1} : Point{0, 0}};
        short best = -1;
        const short score = NoVecFind16(world.w, pictures, c.search, pattern, points, &best);
        if (c.score >= 0) {
            EXPECT_EQ(score, c.score);
        } else {
            EXPECT_LT(score, 100);
        }
        if (c.score == 100) {
            EXPECT_EQ(best, 1);
        }
        EXPECT_EQ(points[1].v, c.point.v);
        EXPECT_EQ(points[1].h, c.point.h);
    }
}

} // namespace

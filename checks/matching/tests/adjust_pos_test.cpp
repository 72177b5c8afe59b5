// Position adjustment by brightness profiles: lists and records, teaching and measuring, the
// trust judgement, the stored form and the history.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "checks/matching/adjust_pos.h"
#include "checks/matching/pool_jobs.h"
#include "checks/matching/shape_profile_search.h"
#include "imaging/pixels/pixels.h"
#include "imaging/tasks/mp_tasks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_file.h"
#include "platform/base/pascal_strings.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/file_wrappers.h"
#include "platform/toolbox/memory.h"
#include "tests/support/test_support.h"

namespace {

using namespace q7n::adjust;

// Reads through the handle afresh on each call and returns a copy, so the value stays good even if
// the block later moves. The offset counts bytes and is not checked against the block's size. The
// memcpy makes the field's alignment irrelevant.
template <typename T> T fieldAt(void* h, std::size_t offset) {
    T v;
    std::memcpy(&v, *reinterpret_cast<Handle>(h) + offset, sizeof(T));
    return v;
}
// Writes sizeof(T) bytes, so T has to match the stored width of the field. The callers name T
// explicitly for that reason: a bare 12.5 would be deduced as double and would overwrite the four
// bytes after a float field.
template <typename T> void putAt(void* h, std::size_t offset, T v) {
    std::memcpy(*reinterpret_cast<Handle>(h) + offset, &v, sizeof(T));
}

// A world whose grey at (x, y) is F[x - dx] + G[y - dy], F and G random steps: distinct column and
// row profiles; dx, dy move the content right and down.
struct ProfileWorld {
    GWorldPtr w = nullptr;
    ProfileWorld(int width, int height, int dx, int dy, short depth = 32, unsigned seed = 1) {
        // Rect runs top, left, bottom, right, so the height comes before the width here and in the
        // literals of the tests below.
        const Rect b{0, 0, short(height), short(width)};
        EXPECT_EQ(NewGWorld(&w, depth, &b, nullptr, nullptr, 0), noErr);
        std::mt19937 rng(seed);
        // The margin keeps x - dx + m and y - dy + m inside the vectors for shifts of up to 200
        // pixels either way. With dx = 40, column 0 reads f[160]; with dx = -60 and a width of
        // 300, column 299 reads f[559] of 700.
        const int m = 200;
        std::vector<int> f(std::size_t(width + 2 * m)), g(std::size_t(height + 2 * m));
        // Both profiles come from one generator, F first, so two worlds show the same picture
        // shifted only when they share the seed and the width; another width moves the point where
        // G starts. Steps below 120 keep the sum at 238 or less, which fits one colour byte.
        for (int& v : f) v = int(rng() % 120);
        for (int& v : g) v = int(rng() % 120);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                set(x, y, f[std::size_t(x - dx + m)] + g[std::size_t(y - dy + m)], depth);
    }
    // At 16 bits each colour keeps its upper five bits, so greys that differ by less than 8 can
    // become equal: 200 and 207 are both stored as 25.
    void set(int x, int y, int grey, short depth) const {
        UInt8* p = pixelAddress(GetGWorldPixMap(w), x, y);
        const auto v = UInt32(grey);
        if (depth == 32)
            store32(p, 0xFF000000u | v << 16 | v << 8 | v);
        else
            store16(p, UInt16((v >> 3) << 10 | (v >> 3) << 5 | (v >> 3)));
    }
    ~ProfileWorld() { DisposeGWorld(w); }
    ProfileWorld(const ProfileWorld&) = delete;
    ProfileWorld& operator=(const ProfileWorld&) = delete;
};

// A list owner for the tests.
struct List {
    // The list is freed when the owner leaves scope, also after a failed ASSERT. A test that lets
    // GetAdjustPosOffset replace its list keeps a plain pointer and disposes of it by hand
    // instead, since this member would go on naming the old one.
    AdjustPosList** l;
    explicit List(AdjustPosList** list) : l(list) {}
    ~List() { DisposeAdjustPosList(l); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    AdjustPosRec** rec(int k) const { return GetAdjustPosRecord(l, k); }
};

// Record 0 covers the whole area and records 1 to 4 its quadrants, clockwise from the top left.
// The odd height of 101 shows where the spare row goes: the split is at 50, so the lower quadrants
// are 51 high.
TEST(AdjustPosList, NewListLayout) {
    const Rect area{0, 0, 101, 120};
    List list(newAdjustPosListPtr(area, 8, 1234, -56));
    ASSERT_NE(list.l, nullptr);
    EXPECT_EQ(fieldAt<UInt32>(list.l, kListVersion), 0x9200u);
    EXPECT_EQ(fieldAt<SInt32>(list.l, kListMovePoint), 1234);
    EXPECT_EQ(fieldAt<SInt32>(list.l, kListMovePoint + 4), -56);
    EXPECT_EQ(fieldAt<float>(list.l, kListResidualLimit), 10.0f);
    EXPECT_EQ(fieldAt<float>(list.l, kListContrastMin), 5.0f);
    const Rect areas[5] = {area, {0, 0, 50, 60}, {0, 60, 50, 120}, {50, 60, 101, 120}, {50, 0, 101, 60}};
    long total = kStoredFixedSize;
    for (int k = 0; k < 5; ++k) {
        AdjustPosRec** r = list.rec(k);
        ASSERT_NE(r, nullptr);
        const Rect a = fieldAt<Rect>(r, kRecArea);
        EXPECT_EQ(std::memcmp(&a, &areas[k], sizeof a), 0) << k;
        EXPECT_EQ(fieldAt<UInt32>(r, kRecVersion), 0x10000u);
        EXPECT_EQ(fieldAt<SInt32>(r, kRecIndex), k);
        // The record holds twice the pitch of 8, which is also the number of shifts searched per
        // axis when there is no extra range.
        EXPECT_EQ(fieldAt<SInt32>(r, kRecPitch2), 16);
        const SInt32 w = areas[k].right - areas[k].left, h = areas[k].bottom - areas[k].top;
        EXPECT_EQ(fieldAt<SInt32>(r, kRecWidth), w);
        // The reference buffer needs 16 bytes per column and per row plus 8 for each of 6 × 8 = 48
        // scores. For the whole area that is (120 + 101) × 16 + 384 = 3920 bytes.
        EXPECT_EQ(fieldAt<SInt32>(r, kRecRefLength), (w + h) * 16 + 48 * 8);
        total += (w + h) * 16 + 48 * 8;
    }
    long size = 0;
    // The size is returned and also stored through the pointer, and both have to equal the fixed
    // part plus the five reference buffers.
    EXPECT_EQ(GetAdjustPosSize(list.l, &size), total);
    EXPECT_EQ(size, total);
    EXPECT_EQ(GetAdjustPosSize(nullptr, &size), 0);
    DisposeAdjustPosList(nullptr);
    EXPECT_EQ(CopyAdjustPosList(nullptr), nullptr);
}

// The answer 0 means that the list can be measured against as it is. Each later row changes one
// thing from the first, so a check that ignored the rectangle, the pitch or either coordinate
// would fail on its own row.
TEST(AdjustPosList, WhenToTeachAnew) {
    const Rect area{0, 0, 80, 100};
    List list(newAdjustPosListPtr(area, 16, 5, 6));
    struct Case {
        Rect r;
        long pitch, x, y, expected;
    } cases[] = {
        {area, 16, 5, 6, 0}, {{0, 0, 80, 101}, 16, 5, 6, 1}, {area, 8, 5, 6, 1}, {area, 16, 4, 6, 1},
        {area, 16, 5, 7, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(isModifyAdjustPosList(list.l, c.r, c.pitch, c.x, c.y), c.expected);
    EXPECT_EQ(isModifyAdjustPosList(nullptr, area, 16, 5, 6), 1);
    // An empty area asks for teaching even when it is compared with its own values, so equal
    // parameters alone do not make a list usable.
    List empty(newAdjustPosListPtr(Rect{0, 0, 0, 0}, 16, 0, 0));
    EXPECT_EQ(isModifyAdjustPosList(empty.l, Rect{0, 0, 0, 0}, 16, 0, 0), 1);
}

// dx and dy say how far the live content is moved; h and v are the offset expected back. The signs
// are opposite: content moved right by 3 gives h = -3.
struct Shift {
    const char* name;
    int dx, dy;
    short depth;
    short h, v;
};

class ProfileShift : public ::testing::TestWithParam<Shift> {};

TEST_P(ProfileShift, MeasuredAgainstTheTaughtPicture) {
    const Shift c = GetParam();
    ProfileWorld taught(200, 160, 0, 0, c.depth), live(200, 160, c.dx, c.dy, c.depth);
    // Passing no list makes the call build one from the world's bounds and teach it from this
    // picture. The later call with the same pitch and move point then measures against it.
    AdjustPosList** l = GetAdjustPosOffset(taught.w, nullptr, 16, 0, 0, 0, false);
    ASSERT_NE(l, nullptr);
    AdjustPosRec** r0 = GetAdjustPosRecord(l, 0);
    EXPECT_GT(fieldAt<float>(r0, kRecContrastX), 5.0f);
    EXPECT_GT(fieldAt<float>(r0, kRecContrastY), 5.0f);
    AdjustPosList** again = GetAdjustPosOffset(live.w, l, 16, 0, 0, 0, false);
    EXPECT_EQ(again, l); // same bounds, pitch and movePoint: measured, not rebuilt
    const Point p = GetAdjustPosRecOffset(r0);
    EXPECT_EQ(p.h, c.h);
    EXPECT_EQ(p.v, c.v);
    // A shift along one axis changes the other axis's profile by a constant (other pixels enter
    // the sums), which leaves a small flat residual; an identical picture leaves none.
    const bool same = c.dx == 0 && c.dy == 0;
    EXPECT_LE(fieldAt<SInt32>(r0, kRecMedianX), same ? 0 : 2);
    EXPECT_LE(fieldAt<SInt32>(r0, kRecMedianY), same ? 0 : 2);
    float worst = -1, spread = -1;
    // 0 is the good verdict. Both outputs start at -1, a value that no residual contrast takes, so
    // the checks on worst below also show that it was written.
    EXPECT_EQ(judgmentAdjustPos(l, &worst, &spread), 0);
    if (same) {
        EXPECT_EQ(worst, 0.0f);
    }
    EXPECT_LT(worst, 0.1f);
    // Vertical sits in the low 16 bits and horizontal in the high 16. The casts to short bring the
    // sign back: an offset of h = -3, v = 0 is packed as 0xFFFD0000 and the high half reads as -3
    // again.
    const SInt32 packed = GetPosOffset(taught.w, live.w);
    EXPECT_EQ(short(packed & 0xFFFF), c.v);
    EXPECT_EQ(short(packed >> 16), c.h);
    DisposeAdjustPosList(l);
}

// With a pitch of 16 the search covers the 32 shifts from -16 to 15. The edgeOfRange case expects
// h = -16 and v = 15 and so touches both ends; one step further either way would not be found.
INSTANTIATE_TEST_SUITE_P(Shifts, ProfileShift,
                         ::testing::Values(Shift{"identical", 0, 0, 32, 0, 0},
                                           Shift{"right3", 3, 0, 32, -3, 0}, Shift{"down2", 0, 2, 32, 0, -2},
                                           Shift{"leftUp", -5, -4, 32, 5, 4},
                                           Shift{"edgeOfRange", 16, -15, 32, -16, 15},
                                           Shift{"right3deep16", 3, 2, 16, -3, -2}),
                         [](const ::testing::TestParamInfo<Shift>& p) { return std::string(p.param.name); });

TEST(ProfileMeasure, TiedMinimaMoveByHalfTheirCount) {
    // Columns alternate 0 and 100, rows are alike: every second shift fits X exactly (16 of the 32
    // scores with s = 16) and every shift fits Y.
    GWorldPtr w = nullptr;
    const Rect b{0, 0, 100, 120};
    ASSERT_EQ(NewGWorld(&w, 32, &b, nullptr, nullptr, 0), noErr);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 120; ++x)
            store32(pixelAddress(GetGWorldPixMap(w), x, y), x % 2 ? 0xFF646464u : 0xFF000000u);
    // This record comes straight from the list constructor and has not been taught, so the first
    // GetAdjustPos call below stores the reference and the second compares the same picture with
    // it.
    List list(newAdjustPosListPtr(b, 16, 0, 0));
    AdjustPosRec** r0 = list.rec(0);
    GetAdjustPos(w, b, r0); // teaches, then measures itself
    GetAdjustPos(w, b, r0);
    const Point p = GetAdjustPosRecOffset(r0);
    // The exact fits in X are -16, -14 and so on up to 14. The first of them plus half of the 16
    // ties gives -8. In Y all 32 shifts tie, so the same rule gives -16 + 16 = 0.
    EXPECT_EQ(p.h, -16 + 16 / 2);
    EXPECT_EQ(p.v, -16 + 32 / 2);
    // Alike rows give a flat Y profile, so its contrast is zero apart from rounding.
    EXPECT_NEAR(fieldAt<float>(r0, kRecContrastY), 0.0f, 1e-3);
    DisposeGWorld(w);
}

TEST(ProfileMeasure, QuadrantsOnlyWhenTheWholeAreaIsInDoubt) {
    // Residual limit above the whole area's residual contrast: the pass ends after the whole area.
    // A limit no contrast can stay below: the four quadrants are measured too.
    struct Case {
        float limit;
        SInt32 areasMeasured;
        short quadrantH;
    } cases[] = {{10.0f, 0, 0}, {-1.0f, 1, -2}};
    for (const Case& c : cases) {
        ProfileWorld taught(240, 200, 0, 0), live(240, 200, 2, 0);
        AdjustPosList** l = GetAdjustPosOffset(taught.w, nullptr, 8, 0, 0, 0, false);
        EXPECT_EQ(fieldAt<SInt32>(l, kListAreasMeasured), 0);
        // The limit is changed after teaching and has to survive the next call. It does because
        // the bounds, pitch and move point are unchanged, so the list is measured and not rebuilt
        // with the default limit of 10.
        putAt<float>(l, kListResidualLimit, c.limit);
        l = GetAdjustPosOffset(live.w, l, 8, 0, 0, 0, false);
        EXPECT_EQ(fieldAt<SInt32>(l, kListAreasMeasured), c.areasMeasured) << c.limit;
        EXPECT_EQ(GetAdjustPosRecOffset(GetAdjustPosRecord(l, 0)).h, -2) << c.limit;
        // The quadrants see the same shift as the whole area, so they report -2 once measured.
        // When the pass ends early they keep the 0 they had after teaching.
        for (int k = 1; k < 5; ++k)
            EXPECT_EQ(GetAdjustPosRecOffset(GetAdjustPosRecord(l, k)).h, c.quadrantH) << k;
        DisposeAdjustPosList(l);
    }
}

TEST(ProfileMeasure, MaskOverTheWholeAreaHidesAShift) {
    ProfileWorld taught(200, 160, 0, 0), live(200, 160, 6, 5);
    AdjustPosList** l = GetAdjustPosOffset(taught.w, nullptr, 16, 0, 0, 0, false);
    // The mask is set after teaching, so it affects the measurement alone. Unmasked, this live
    // picture would give h = -6 and v = -5, well inside the range of 16.
    putAt<Rect>(l, kListMaskRect, Rect{0, 0, 160, 200});
    l = GetAdjustPosOffset(live.w, l, 16, 0, 0, 0, false);
    const Point p = GetAdjustPosRecOffset(GetAdjustPosRecord(l, 0));
    EXPECT_EQ(p.h, 0);
    EXPECT_EQ(p.v, 0);
    DisposeAdjustPosList(l);
}

TEST(ProfileMeasure, ExtraRangeBeyondThreePitchesStaysInItsBuffers) {
    // Pitch 16 with an extra range of 48 searches 64 pixels each way: 128 scores per axis, more
    // than the 96 the reference buffer has room for.
    ProfileWorld taught(300, 300, 0, 0), live(300, 300, 40, -37);
    AdjustPosList** l = GetAdjustPosOffset(taught.w, nullptr, 16, 0, 0, 0, false);
    // The extra range is an argument of the single call: the list was taught with 0 and is still
    // measured, not rebuilt. A shift of 40 lies outside the plain range of 16, so it can be found
    // only if the extra 48 is in use.
    l = GetAdjustPosOffset(live.w, l, 16, 0, 0, 48, false);
    AdjustPosRec** r0 = GetAdjustPosRecord(l, 0);
    const Point p = GetAdjustPosRecOffset(r0);
    EXPECT_EQ(p.h, -40);
    EXPECT_EQ(p.v, 37);
    // The extra range is back at 0 in the record after the measurement, so it does not widen a
    // later search that asks for none.
    EXPECT_EQ(fieldAt<SInt32>(r0, kRecExtraRange), 0);
    // An extra range above 3p is limited to 3p: a shift of 60 still lies inside p + 3p.
    ProfileWorld far(300, 300, -60, 0);
    l = GetAdjustPosOffset(far.w, l, 16, 0, 0, 500, false);
    EXPECT_EQ(GetAdjustPosRecOffset(r0).h, 60);
    DisposeAdjustPosList(l);
}

// The first GetAdjustPos call would teach and the second would measure a shift of 3, but the side
// of 60 is less than the 64 needed, so the offset stays at zero. A null record is handed back as
// null.
TEST(ProfileMeasure, AreaTooSmallForItsRangeGivesNoOffset) {
    ProfileWorld taught(60, 60, 0, 0), live(60, 60, 3, 3);
    List list(newAdjustPosListPtr(Rect{0, 0, 60, 60}, 16, 0, 0)); // 60 < 4 × 16
    AdjustPosRec** r0 = list.rec(0);
    GetAdjustPos(taught.w, Rect{0, 0, 60, 60}, r0);
    GetAdjustPos(live.w, Rect{0, 0, 60, 60}, r0);
    const Point p = GetAdjustPosRecOffset(r0);
    EXPECT_EQ(p.h, 0);
    EXPECT_EQ(p.v, 0);
    EXPECT_EQ(GetAdjustPos(live.w, Rect{0, 0, 60, 60}, nullptr), nullptr);
}

// The area comes from the bounds of the world passed in, so a width of 180 no longer matches the
// list. The rebuilt list is taught from the new picture but not measured, and the caller has to go
// on with the returned pointer.
TEST(ProfileMeasure, OtherWorldSizeRebuildsTheList) {
    ProfileWorld a(200, 160, 0, 0), b(180, 160, 0, 0);
    AdjustPosList** l = GetAdjustPosOffset(a.w, nullptr, 16, 0, 0, 0, false);
    putAt<SInt32>(l, kListDisabled, 7); // a mark the rebuilt list does not carry
    l = GetAdjustPosOffset(b.w, l, 16, 0, 0, 0, false);
    EXPECT_EQ(fieldAt<SInt32>(l, kListDisabled), 0);
    EXPECT_EQ(fieldAt<SInt32>(l, kListTaught), 1);
    EXPECT_EQ(fieldAt<SInt32>(l, kListAreasMeasured), 0);
    EXPECT_EQ(fieldAt<Rect>(l, kListArea).right, 180);
    DisposeAdjustPosList(l);
}

TEST(ProfileMeasure, SamplersFillColoursOnlyWithoutTheVectorUnit) {
    ProfileWorld w(64, 48, 0, 0);
    List list(newAdjustPosListPtr(Rect{0, 0, 48, 64}, 4, 0, 0));
    AdjustPosRec** r0 = list.rec(0);
    // gHasSSE is global and read by the samplers, so it is put back after the loop for the tests
    // that follow.
    const UInt8 saved = gHasSSE;
    // The order matters: both passes use the same record, so in the second pass the colour arrays
    // have to read 0 although the first pass filled them. Leftover colour sums would show up here.
    for (UInt8 sse : {UInt8(0), UInt8(1)}) {
        gHasSSE = sse;
        ASSERT_EQ(GetAdjustPosSamplingX(w.w, Rect{4, 4, 44, 60}, r0), noErr);
        ASSERT_EQ(GetAdjustPosSamplingY(w.w, Rect{4, 4, 44, 60}, r0), noErr);
        const float* work =
            reinterpret_cast<const float*>(*q7n::IdToHandle(fieldAt<UInt32>(r0, kRecWorkBuffer)));
        // Red equals grey on a grey picture; blue Y array starts at 4w + 3h.
        EXPECT_EQ(work[64 + 3], sse ? 0.0f : work[3]);
        // Four arrays of 64 columns come first, then four of 48 rows. The Y part therefore starts
        // at 256, and blue row 2 is at 256 + 144 + 2 = 402, compared with row 2 of the first Y
        // array at 258.
        EXPECT_EQ(work[4 * 64 + 3 * 48 + 2], sse ? 0.0f : work[4 * 64 + 2]);
        EXPECT_GT(work[3], 0.0f);
    }
    gHasSSE = saved;
    // Rectangles outside the world or wider than the record are refused.
    EXPECT_EQ(GetAdjustPosSamplingX(w.w, Rect{0, 0, 49, 64}, r0), paramErr);
    EXPECT_EQ(GetAdjustPosSamplingX(w.w, Rect{0, -1, 48, 64}, r0), paramErr);
    EXPECT_EQ(GetAdjustPosSamplingX(w.w, Rect{0, 0, 48, 64}, nullptr), paramErr);
}

TEST(ProfileMeasure, PoolSamplingGivesTheSameRecord) {
    q7n::matching::registerPoolJobs();
    ProfileWorld taught(200, 160, 0, 0), live(200, 160, 4, -3);
    AdjustPosList** serial = GetAdjustPosOffset(taught.w, nullptr, 16, 0, 0, 0, false);
    serial = GetAdjustPosOffset(live.w, serial, 16, 0, 0, 0, false);
    // The serial list is finished before the tasks are opened, and the pooled one is taught and
    // measured between OpenMPTasks and StopMPTasks. The jobs are registered ahead of both.
    OpenMPTasks();
    AdjustPosList** pooled = GetAdjustPosOffset(taught.w, nullptr, 16, 0, 0, 0, false);
    pooled = GetAdjustPosOffset(live.w, pooled, 16, 0, 0, 0, false);
    StopMPTasks();
    // The comparison covers the bytes of each record in front of its reference length field, which
    // include the measured results. The contents of the buffers are not compared.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(std::memcmp(*reinterpret_cast<Handle>(GetAdjustPosRecord(serial, k)),
                              *reinterpret_cast<Handle>(GetAdjustPosRecord(pooled, k)), kRecRefLength),
                  0)
            << k;
    EXPECT_EQ(GetAdjustPosRecOffset(GetAdjustPosRecord(pooled, 0)).h, -4);
    DisposeAdjustPosList(serial);
    DisposeAdjustPosList(pooled);
}

// The verdict is 1 when in doubt and 0 when good. Worst is the larger of the two residual
// contrasts of record 0. A spread of 9999 marks a median over 30, positive for X and negative for
// Y; with medians of 40 and 31 the Y mark wins.
TEST(ProfileJudgement, TrustTable) {
    struct Case {
        const char* name;
        SInt32 medianX, medianY;
        float worstX, worstY;
        // Nonzero says that the quadrants were measured and may be asked. For "quadrants alike"
        // both axes span 3 (8 - 5 and 4 - 1), which clears the doubt raised by 12. A spread of 30
        // - 1 = 29 confirms it, with a minus sign for Y. At a residual of 20 the quadrants no
        // longer count.
        SInt32 areasMeasured;
        float quadX[4], quadY[4];
        long result;
        float worst, spread;
    } cases[] = {
        {"good", 0, 0, 4, 9, 0, {}, {}, 0, 9, 0},
        {"median X above 30", 31, 0, 1, 1, 0, {}, {}, 1, 1, 9999},
        {"median Y above 30", 40, 31, 1, 1, 0, {}, {}, 1, 1, -9999},
        {"residual above the limit, whole area only", 0, 0, 12, 3, 0, {}, {}, 1, 12, 0},
        {"residual far above the limit", 0, 0, 20, 3, 1, {1, 2, 3, 4}, {1, 2, 3, 4}, 1, 20, 0},
        {"quadrants alike", 0, 0, 12, 3, 1, {5, 6, 7, 8}, {1, 2, 3, 4}, 0, 12, 3},
        {"quadrants spread in X", 0, 0, 12, 3, 1, {1, 30, 7, 8}, {1, 2, 3, 4}, 1, 12, 29},
        {"quadrants spread in Y", 0, 0, 12, 3, 1, {1, 2, 7, 8}, {1, 2, 30, 4}, 1, 12, -29},
    };
    List list(newAdjustPosListPtr(Rect{0, 0, 100, 100}, 8, 0, 0));
    // The cases share one list, so each writes all the inputs that the table varies; a field left
    // out would carry over from the case before.
    for (const Case& c : cases) {
        AdjustPosRec** r0 = list.rec(0);
        putAt<SInt32>(r0, kRecMedianX, c.medianX);
        putAt<SInt32>(r0, kRecMedianY, c.medianY);
        putAt<float>(r0, kRecResidualContrastX, c.worstX);
        putAt<float>(r0, kRecResidualContrastY, c.worstY);
        putAt<SInt32>(list.l, kListAreasMeasured, c.areasMeasured);
        for (int k = 1; k < 5; ++k) {
            putAt<float>(list.rec(k), kRecResidualContrastX, c.quadX[k - 1]);
            putAt<float>(list.rec(k), kRecResidualContrastY, c.quadY[k - 1]);
        }
        float worst = -1, spread = -1;
        EXPECT_EQ(judgmentAdjustPos(list.l, &worst, &spread), c.result) << c.name;
        EXPECT_EQ(worst, c.worst) << c.name;
        EXPECT_EQ(spread, c.spread) << c.name;
    }
}

// The count is a single byte that also picks the next slot. Entry 255 goes into slot 255 and turns
// the count to 0, then entry 256 overwrites slot 0 and leaves the count at 1. Slot 1 still holds
// the old entry 1, and the byte after the count shows that nothing was carried over. Point is v
// first, then h.
TEST(AdjustPosHistory, WrapsAfter255) {
    List list(newAdjustPosListPtr(Rect{0, 0, 10, 10}, 1, 0, 0));
    for (int i = 0; i < 257; ++i) AddAdjustPosHistory(list.l, Point{short(i), short(-i)});
    EXPECT_EQ(fieldAt<UInt8>(list.l, kListHistoryCount), 1);
    EXPECT_EQ(fieldAt<Point>(list.l, kListHistory).v, 256);
    EXPECT_EQ(fieldAt<Point>(list.l, kListHistory + 4).v, 1);
    EXPECT_EQ(fieldAt<Point>(list.l, kListHistory + 4 * 255).h, -255);
    EXPECT_EQ(fieldAt<UInt8>(list.l, kListHistoryCount + 1), 0);
}

class AdjustPosFile : public ::testing::Test {
protected:
    // Creates the file and opens it for reading and writing. The create has to succeed, so a name
    // can be used once per test unless the file is removed. The caller closes the returned
    // reference.
    short open(const char* name) {
        FSSpec s{};
        unsigned char pname[256];
        q7n::toPascal(name, pname);
        xFSMakeFSSpec(0, q7n::fm::dirIdOf(root_.path()), pname, &s);
        EXPECT_EQ(xFSpCreate(&s, FOUR_CHAR_CODE("Q7N4"), FOUR_CHAR_CODE("BINA"), 0), noErr);
        short ref = 0;
        EXPECT_EQ(xFSpOpenDF(&s, fsRdWrPerm, &ref), noErr);
        return ref;
    }
    // Reads the raw bytes with stdio instead of the file wrappers, so a fault shared by their read
    // and write sides cannot hide. Call it after the reference is closed.
    std::vector<UInt8> bytesOf(const char* name) {
        std::vector<UInt8> b(std::filesystem::file_size(root_.path() / name));
        FILE* f = std::fopen((root_.path() / name).c_str(), "rb");
        EXPECT_EQ(std::fread(b.data(), 1, b.size(), f), b.size());
        std::fclose(f);
        return b;
    }
    q7n::test::TempRoot root_;
};

TEST_F(AdjustPosFile, SaveLoadSaveIsByteIdenticalAndTruncationFails) {
    ProfileWorld taught(160, 120, 0, 0);
    AdjustPosList** l = GetAdjustPosOffset(taught.w, nullptr, 8, 3, 4, 0, false);
    AddAdjustPosHistory(l, Point{2, -1});
    putAt<float>(l, kListPicContrastX, 12.5f);
    long size = 0;
    GetAdjustPosSize(l, &size);

    short ref = open("first");
    EXPECT_EQ(SaveAdjustPos(ref, l), 1);
    xFSClose(ref);
    const std::vector<UInt8> first = bytesOf("first");
    EXPECT_EQ(long(first.size()), size);

    // The target starts as a 1 × 1 list with pitch 1, so everything that the later checks find in
    // it has to come from the file.
    List loaded(newAdjustPosListPtr(Rect{0, 0, 1, 1}, 1, 0, 0));
    ref = open("first-read");
    long n = long(first.size());
    xFSWrite(ref, &n, first.data());
    // Writing leaves the file mark at the end, so it goes back to the start before loading.
    xSetFPos(ref, fsFromStart, 0);
    EXPECT_EQ(LoadAdjustPos(ref, loaded.l), 1);
    xFSClose(ref);
    // The work buffer is scratch and is not brought back by loading; measuring makes a new one
    // when it needs it. The second save still gives the same bytes as the first, so the stored
    // form cannot carry the live buffer id.
    EXPECT_EQ(fieldAt<SInt32>(GetAdjustPosRecord(loaded.l, 2), kRecWorkBuffer), 0);
    ref = open("second");
    EXPECT_EQ(SaveAdjustPos(ref, loaded.l), 1);
    xFSClose(ref);
    EXPECT_EQ(bytesOf("second"), first);

    // The loaded list measures like the one it came from.
    ProfileWorld live(160, 120, 2, 1);
    // Pitch 8 and move point (3, 4) have to repeat the saved values. Any other value would teach
    // the list anew from the live picture and the shift would be lost.
    AdjustPosList** kept = GetAdjustPosOffset(live.w, loaded.l, 8, 3, 4, 0, false);
    EXPECT_EQ(kept, loaded.l);
    EXPECT_EQ(GetAdjustPosRecOffset(GetAdjustPosRecord(kept, 0)).h, -2);

    // Cut anywhere, the file fails to load and the list keeps what it had.
    for (long cut : {10L, long(kListSize), long(kListSize) + 500, size - 1}) {
        ref = open(("cut" + std::to_string(cut)).c_str());
        n = cut;
        xFSWrite(ref, &n, first.data());
        xSetFPos(ref, fsFromStart, 0);
        EXPECT_EQ(LoadAdjustPos(ref, loaded.l), 0) << cut;
        xFSClose(ref);
        EXPECT_EQ(GetAdjustPosRecOffset(GetAdjustPosRecord(loaded.l, 0)).h, -2) << cut;
    }
    // A record whose reference length does not fit its own size is refused.
    std::vector<UInt8> bad = first;
    const SInt32 wrong = 12;
    std::memcpy(bad.data() + kListSize + kRecRefLength, &wrong, 4);
    ref = open("bad");
    n = long(bad.size());
    xFSWrite(ref, &n, bad.data());
    xSetFPos(ref, fsFromStart, 0);
    EXPECT_EQ(LoadAdjustPos(ref, loaded.l), 0);
    xFSClose(ref);
    // A file that refuses the write fails the save.
    ref = open("read-only");
    // Closed and opened again with read permission only, so that the write inside SaveAdjustPos is
    // what fails.
    xFSClose(ref);
    {
        FSSpec ro{};
        unsigned char pname[256];
        q7n::toPascal("read-only", pname);
        xFSMakeFSSpec(0, q7n::fm::dirIdOf(root_.path()), pname, &ro);
        ASSERT_EQ(xFSpOpenDF(&ro, fsRdPerm, &ref), noErr);
        EXPECT_EQ(SaveAdjustPos(ref, loaded.l), 0);
        xFSClose(ref);
    }
    // Without a list both calls report success. The reference is already closed here, so that
    // answer cannot depend on the file.
    EXPECT_EQ(SaveAdjustPos(ref, nullptr), 1);
    EXPECT_EQ(LoadAdjustPos(ref, nullptr), 1);
    DisposeAdjustPosList(l);
}

TEST_F(AdjustPosFile, DamagedFilesNeverCrashTheMeasurement) {
    // Random bytes of the list and the record headers are changed; whatever loads must measure
    // without reading or writing outside its buffers, and whatever fails leaves the list alone.
    ProfileWorld taught(96, 80, 0, 0), live(96, 80, 1, 2);
    AdjustPosList** l = GetAdjustPosOffset(taught.w, nullptr, 4, 0, 0, 0, false);
    short ref = open("good");
    ASSERT_EQ(SaveAdjustPos(ref, l), 1);
    xFSClose(ref);
    const std::vector<UInt8> good = bytesOf("good");
    DisposeAdjustPosList(l);
    // A fixed seed makes each run damage the same bytes, so a failing round can be repeated.
    std::mt19937 rng(77);
    const std::size_t headers = kListSize + 5 * kRecSize;
    // One target serves all rounds. A load therefore meets whatever sizes the last successful one
    // left behind, which also exercises the change from one damaged geometry to another.
    List target(newAdjustPosListPtr(Rect{0, 0, 1, 1}, 1, 0, 0));
    int loadedCount = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<UInt8> bad = good;
        // Changes one to four bytes, depending on the round. A byte may be hit twice or be given
        // the value it had, so some rounds can leave the file as it was.
        for (int k = 0; k < 1 + round % 4; ++k) {
            // Mostly the record fields that size the buffers: width, height, pitch, lengths.
            const std::size_t rec = kListSize + kRecSize * (rng() % 5);
            const std::size_t fields[] = {rec + kRecWidth,     rec + kRecHeight, rec + kRecPitch,
                                          rec + kRecRefLength, rec + kRecArea,   rec + kRecArea + 4,
                                          rng() % headers};
            bad[fields[rng() % 7] + rng() % 4] = UInt8(rng());
        }
        const std::string name = "bad" + std::to_string(round);
        ref = open(name.c_str());
        long n = long(bad.size());
        xFSWrite(ref, &n, bad.data());
        xSetFPos(ref, fsFromStart, 0);
        const short ok = LoadAdjustPos(ref, target.l);
        xFSClose(ref);
        std::filesystem::remove(root_.path() / name);
        // Refusing a damaged file is a correct outcome; only what the loader accepts has to stand
        // up to measuring.
        if (!ok) continue;
        ++loadedCount;
        for (int k = 0; k < 5; ++k) {
            AdjustPosRec** r = target.rec(k);
            ASSERT_NE(r, nullptr);
            // The area comes from the loaded record and may be damaged too, so it can lie outside
            // the 96 × 80 world or disagree with the record's width and height.
            GetAdjustPos(live.w, fieldAt<Rect>(r, kRecArea), r);
            GetAdjustPosSamplingY(live.w, fieldAt<Rect>(r, kRecArea), r);
        }
    }
    // Without this a loader that refused every file would pass, and the measurement would never
    // have been tried.
    EXPECT_GT(loadedCount, 0);
}

TEST(AdjustPosList, TravelsInsideTheCellAidAttachment) {
    // The list taught here goes into an object's cell-aid attachment, through the attachment's
    // stored form and back, and measures the live picture as the original does.
    ProfileWorld taught(120, 100, 0, 0), live(120, 100, -2, 3);
    OBJ** head = nullptr;
    OBJ** obj = newObj(&head);
    ASSERT_NE(obj, nullptr);
    UniObj** att = newUniversalHandleTypes(obj, kCellAid2TypeUniversal);
    ASSERT_NE(att, nullptr);
    AdjustPosList** l = GetAdjustPosOffset(taught.w, nullptr, 8, 11, 12, 0, false);
    // The attachment names the list by a 32-bit handle id, not by a pointer, so the id is copied
    // in here and turned back into a handle after reading.
    const UInt32 id = q7n::HandleToId(reinterpret_cast<Handle>(l));
    std::memcpy(reinterpret_cast<UInt8*>(*att) + q7n::uni::kCellAidList, &id, 4);
    q7n::model::MemorySink sink;
    ASSERT_EQ(writeObjUniversalHandle(obj, sink), 0);
    // The attachment holds the list, then each record and its reference buffer.
    EXPECT_GE(long(sink.bytes().size()), GetAdjustPosSize(l, nullptr));

    OBJ** back = newObj(&head);
    q7n::model::MemorySource src(sink.bytes());
    std::int64_t left = std::int64_t(sink.bytes().size());
    const std::uint32_t feature = 0x100;
    ASSERT_EQ(readObjUniversalHandle(back, src, &left, &feature), 0);
    UniObj** got = getUniversalHandle(back, kCellAid2TypeUniversal);
    ASSERT_NE(got, nullptr);
    UInt32 gotId;
    std::memcpy(&gotId, reinterpret_cast<UInt8*>(*got) + q7n::uni::kCellAidList, 4);
    auto** loaded = reinterpret_cast<AdjustPosList**>(q7n::IdToHandle(gotId));
    ASSERT_NE(loaded, nullptr);
    long a = 0, b = 0;
    EXPECT_EQ(GetAdjustPosSize(loaded, &a), GetAdjustPosSize(l, &b));
    // The same pitch and move point as at teaching, so getting the same pointer back shows that
    // the list read from the attachment was measured and not rebuilt.
    EXPECT_EQ(GetAdjustPosOffset(live.w, loaded, 8, 11, 12, 0, false), loaded);
    l = GetAdjustPosOffset(live.w, l, 8, 11, 12, 0, false);
    const Point p = GetAdjustPosRecOffset(GetAdjustPosRecord(loaded, 0));
    EXPECT_EQ(p.h, 2);
    EXPECT_EQ(p.v, -3);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(std::memcmp(*reinterpret_cast<Handle>(GetAdjustPosRecord(loaded, k)),
                              *reinterpret_cast<Handle>(GetAdjustPosRecord(l, k)), kRecRefLength),
                  0)
            << k;
    // The test disposes of its own list only. The loaded one belongs to the attachment that read
    // it, and disposing of it here as well would free it twice.
    DisposeAdjustPosList(l);
    // Erasing the object frees its attachment and the list the attachment read.
    EraseObj(back);
    EraseObj(obj);
}

TEST(AdjustPosList, ABlockNamedByAStaleWorkIdIsLeftAlone) {
    // A record copied byte for byte names its original's work buffer; once that is freed its id
    // may name any other block. Such a block is neither written as scratch nor freed.
    ProfileWorld taught(120, 100, 0, 0);
    List list(newAdjustPosListPtr(Rect{0, 0, 100, 120}, 8, 0, 0));
    AdjustPosRec** r0 = list.rec(0);
    Handle own = q7n::IdToHandle(fieldAt<UInt32>(r0, kRecWorkBuffer));
    // Frees the record's buffer behind its back, which leaves the id in the record stale. The new
    // block is then planted under that field, so the case does not depend on the handle table
    // reusing an id.
    DisposeHandle(own);
    Handle foreign = NewHandle(100000);
    std::memset(*foreign, 0x5A, 100000);
    putAt<UInt32>(r0, kRecWorkBuffer, q7n::HandleToId(foreign));
    GetAdjustPos(taught.w, Rect{0, 0, 100, 120}, r0);
    EXPECT_EQ(GetAdjustPosRecOffset(r0).h, 0);
    // The measurement has to give the record a buffer of its own, and the fill pattern checked
    // next shows that the foreign block was not used on the way.
    EXPECT_NE(fieldAt<UInt32>(r0, kRecWorkBuffer), q7n::HandleToId(foreign));
    for (long i = 0; i < 100000; ++i) ASSERT_EQ(UInt8((*foreign)[i]), 0x5A) << i;
    AdjustPosList** copy = CopyAdjustPosList(list.l);
    // The same trap for disposal: the copy names a block that it does not own, and that block has
    // to be still alive once the copy is gone.
    putAt<UInt32>(GetAdjustPosRecord(copy, 0), kRecWorkBuffer, q7n::HandleToId(foreign));
    DisposeAdjustPosList(copy);
    EXPECT_TRUE(q7n::HandleTable::instance().isLive(foreign));
    DisposeHandle(foreign);
}

// Equal contents alone would also hold for shared buffers, so the handles themselves are compared
// too. Measuring with the copy after the original is freed then shows that it relies on nothing
// the original owned.
TEST(AdjustPosList, CopyIsDeep) {
    ProfileWorld taught(120, 100, 0, 0);
    AdjustPosList** l = GetAdjustPosOffset(taught.w, nullptr, 8, 0, 0, 0, false);
    AdjustPosList** c = CopyAdjustPosList(l);
    ASSERT_NE(c, nullptr);
    for (int k = 0; k < 5; ++k) {
        AdjustPosRec** a = GetAdjustPosRecord(l, k);
        AdjustPosRec** b = GetAdjustPosRecord(c, k);
        ASSERT_NE(a, b);
        for (std::size_t at : {kRecRefBuffer, kRecWorkBuffer}) {
            Handle ha = q7n::IdToHandle(fieldAt<UInt32>(a, at)), hb = q7n::IdToHandle(fieldAt<UInt32>(b, at));
            ASSERT_TRUE(ha && hb);
            EXPECT_NE(ha, hb);
            ASSERT_EQ(GetHandleSize(ha), GetHandleSize(hb));
            EXPECT_EQ(std::memcmp(*ha, *hb, std::size_t(GetHandleSize(ha))), 0);
        }
    }
    DisposeAdjustPosList(l);
    // The copy lives on after the original is gone.
    ProfileWorld live(120, 100, 1, 0);
    c = GetAdjustPosOffset(live.w, c, 8, 0, 0, 0, false);
    EXPECT_EQ(GetAdjustPosRecOffset(GetAdjustPosRecord(c, 0)).h, -1);
    DisposeAdjustPosList(c);
}

TEST(AdjustWaveView, RecordFormStaysInsideTheInsetAreaAndQuadrantFormMarksInRed) {
    ProfileWorld taught(120, 100, 0, 0), live(120, 100, 2, 0);
    AdjustPosList** l = GetAdjustPosOffset(taught.w, nullptr, 8, 0, 0, 0, false);
    l = GetAdjustPosOffset(live.w, l, 8, 0, 0, 0, false);
    AdjustPosRec** r0 = GetAdjustPosRecord(l, 0);
    GWorldPtr canvas = nullptr;
    const Rect b{0, 0, 100, 120};
    ASSERT_EQ(NewGWorld(&canvas, 32, &b, nullptr, nullptr, 0), noErr);
    // The mask drops the alpha byte, so pixels compare by colour alone.
    auto pixel = [&](int x, int y) { return load32(pixelAddress(GetGWorldPixMap(canvas), x, y)) & 0xFFFFFF; };
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 120; ++x) store32(pixelAddress(GetGWorldPixMap(canvas), x, y), 0xFF808080u);
    // The canvas is filled with one flat grey first, so any other colour was drawn by this call.
    // An inset of 8 on each side leaves columns 8 to 111 and rows 8 to 91, and everything outside
    // has to keep the grey.
    GetAdjustWaveViewRemember(canvas, b, r0, false);
    long drawn = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 120; ++x) {
            const bool inside = x >= 8 && x < 112 && y >= 8 && y < 92;
            if (!inside) {
                EXPECT_EQ(pixel(x, y), 0x808080u) << x << "," << y;
            }
            if (pixel(x, y) != 0x808080u) ++drawn;
        }
    EXPECT_GT(drawn, 0);
    // The quadrant form is drawn over the first one without clearing the canvas, so only red
    // pixels are counted afterwards; at least 8 × 90 = 720 are expected.
    GetAdjustWaveViewRemember(canvas, b, r0, true);
    long red = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 120; ++x) red += pixel(x, y) == 0xFF0000u;
    EXPECT_GE(red, 8 * 90);
    DisposeGWorld(canvas);
    DisposeAdjustPosList(l);
}

} // namespace

// The fine tuning of a cell's offset on generated captures: which objects take part, how failed
// measurements weigh in the mean, the mark of accepted objects, and the turn of an object from its
// quadrants.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "checks/matching/adjust_pos.h"
#include "imaging/pixels/pixels.h"
#include "inspection/cellaid/cell_aid_correction.h"
#include "inspection/cellaid/cell_aid_fine_tuning.h"
#include "inspection/cellaid/cell_aid_judge.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_handle.h"
#include "platform/qd/pictures.h"

namespace {

constexpr short kWidth = 200, kHeight = 160;
constexpr SInt32 kCellX = 300, kCellY = 400;
constexpr SInt32 kUntouched = 7;

short hOf(SInt32 packed) {
    return short(packed >> 16);
}
short vOf(SInt32 packed) {
    return short(packed & 0xFFFF);
}

// A grey world F[x - dx] + G[y - dy] (F, G random below amplitude; seed picks them), or one grey.
class Board {
public:
    // Rows from shearFrom down are drawn shearBy further right.
    Board(int dx, int dy, unsigned seed = 9, int amplitude = 100, bool flat = false, int shearFrom = kHeight,
          int shearBy = 0) {
        const Rect b{0, 0, kHeight, kWidth};
        EXPECT_EQ(NewGWorld(&w, 32, &b, nullptr, nullptr, 0), noErr);
        std::mt19937 rng(seed);
        const int m = 64;
        std::vector<int> f(std::size_t(kWidth + 2 * m)), g(std::size_t(kHeight + 2 * m));
        for (int& v : f) v = int(rng() % unsigned(amplitude));
        for (int& v : g) v = int(rng() % unsigned(amplitude));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int sx = x - dx - (y >= shearFrom ? shearBy : 0);
                const auto v = UInt32(flat ? 90 : f[std::size_t(sx + m)] + g[std::size_t(y - dy + m)]);
                store32(pixelAddress(GetGWorldPixMap(w), x, y), 0xFF000000u | v << 16 | v << 8 | v);
            }
    }
    ~Board() { DisposeGWorld(w); }
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;
    PicHandle picture(const Rect& r) const { return GWorld2PicHandle(w, &r); }
    GWorldPtr w = nullptr;
};

class FineTuning : public ::testing::Test {
protected:
    void SetUp() override { saved = getHeadObj(); }
    void TearDown() override {
        reset();
        setHeadObj(saved);
        gCheckThetaByCellAid2 = 0;
    }
    void reset() {
        setHeadObj(nullptr);
        for (OBJ** o : objects) {
            if (AdjustPosList** list = q7n::cellaid::attachedList(o)) {
                std::memset(reinterpret_cast<UInt8*>(*getUniversalHandle(o, kCellAid2TypeUniversal)) +
                                q7n::uni::kCellAidList,
                            0, 4);
                DisposeAdjustPosList(list);
            }
            EraseObj(o);
        }
        objects.clear();
        head = nullptr;
    }
    // The cell-aid object of the cell, its whole-cell offset already measured as (h, v).
    OBJ** cellAidObj(short h, short v, UInt32 aidFlags = 0) {
        OBJ** o = placed(6, Rect{0, 0, kHeight, kWidth});
        UniObj** att = newUniversalHandleTypes(o, kCellAid2TypeUniversal);
        EXPECT_TRUE(att);
        AdjustPosList** list = newAdjustPosListPtr(Rect{0, 0, kHeight, kWidth}, 24, kCellX, kCellY);
        EXPECT_TRUE(list);
        const UInt32 id = q7n::obj::toId(list);
        std::memcpy(reinterpret_cast<UInt8*>(*att) + q7n::uni::kCellAidList, &id, 4);
        std::memcpy(reinterpret_cast<UInt8*>(*list) + q7n::adjust::kListAidFlags, &aidFlags, 4);
        const Point offset{v, h};
        std::memcpy(reinterpret_cast<UInt8*>(*GetAdjustPosRecord(list, 0)) + q7n::adjust::kRecOffset, &offset,
                    sizeof offset);
        return o;
    }
    // A RECT object of the cell at r with the given pictures.
    OBJ** item(const Rect& r, std::initializer_list<PicHandle> pictures) {
        OBJ** o = placed(0, r);
        for (PicHandle p : pictures) EXPECT_TRUE(addPic(o, p));
        return o;
    }
    OBJ** placed(SInt16 kind, const Rect& r) {
        OBJ** o = newObj(&head);
        (**o).kind = kind;
        (**o).rect = r;
        (**o).moveX = kCellX;
        (**o).moveY = kCellY;
        (**o).refCon = kUntouched;
        objects.push_back(o);
        setHeadObj(head);
        return o;
    }
    OBJ** saved = nullptr;
    OBJ** head = nullptr;
    std::vector<OBJ**> objects;
};

// Three well-spread places on the board for objects that measure well.
constexpr Rect kGood[] = {{30, 30, 60, 60}, {30, 110, 60, 140}, {90, 60, 120, 90}};

// The board is drawn shifted by (5, -4); the cell offset (-3, 2) leaves (-2, 2) for the objects.
constexpr short kCellH = -3, kCellV = 2;

TEST_F(FineTuning, ObjectsThatTakePartAndTheirMean) {
    // The other picture differs by far more than a brightness change: its residuals spread widely.
    const Board taught(0, 0), live(5, -4), other(0, 0, 77, 127), flat(0, 0, 9, 100, true);
    enum Extra { none, leavesValidArea, flatPicture, wrongPicture, alternativeRescues };
    struct Case {
        const char* name;
        int good;
        Extra extra;
        short h, v;
    } cases[] = {
        {"three objects", 3, none, -2, 2},
        {"two objects add nothing", 2, none, 0, 0},
        // A flat object is still one of the three: (-2 × 2 + 0) / 3.
        {"two objects and a flat one", 2, flatPicture, -1, 1},
        // Moved by minus the cell offset its top lies at -1, outside the capture.
        {"an object leaving the valid area is not used", 3, leavesValidArea, -2, 2},
        // (-2 × 3 + 0) / 4 and (2 × 3 + 0) / 4, truncated toward zero.
        {"a flat object counts with (0, 0)", 3, flatPicture, -1, 1},
        {"an object showing another picture counts with (0, 0)", 3, wrongPicture, -1, 1},
        {"its alternative picture is measured once more", 3, alternativeRescues, -2, 2},
    };
    const Rect spare{100, 130, 130, 160}, edge{1, 150, 31, 180};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        OBJ** aid = cellAidObj(kCellH, kCellV);
        std::vector<OBJ**> good;
        for (int i = 0; i < c.good; ++i) good.push_back(item(kGood[i], {taught.picture(kGood[i])}));
        OBJ** extra = nullptr;
        switch (c.extra) {
        case leavesValidArea:
            extra = item(edge, {taught.picture(edge)});
            break;
        case flatPicture:
            extra = item(spare, {flat.picture(spare)});
            break;
        case wrongPicture:
        case alternativeRescues:
            extra = item(spare, {other.picture(spare), taught.picture(spare)});
            if (c.extra == alternativeRescues) (**extra).flags |= kObjFlag180;
            break;
        case none:
            break;
        }
        const SInt32 tuned = CellAidFineTuning(aid, live.w);
        EXPECT_EQ(hOf(tuned), c.h);
        EXPECT_EQ(vOf(tuned), c.v);
        const bool measured = c.good + (c.extra == none || c.extra == leavesValidArea ? 0 : 1) >= 3;
        for (OBJ** o : good) EXPECT_EQ((**o).refCon, measured ? kCellAidFineTunedMark : kUntouched);
        if (extra) {
            EXPECT_EQ((**extra).refCon, c.extra == alternativeRescues ? kCellAidFineTunedMark : kUntouched);
        }
    }
}

// Two objects that measure well and one candidate: the candidate decides whether the cell is tuned.
TEST_F(FineTuning, OnlySmallNarrowlySearchedObjectsOfTheCellTakePart) {
    const Board taught(0, 0), live(5, -4);
    const Rect at{100, 130, 130, 160}, narrow{100, 130, 112, 160}, low{100, 130, 113, 143};
    struct Case {
        const char* name;
        SInt16 kind;
        Rect rect;
        UInt16 margins; // high byte vertical, low byte horizontal
        UInt32 flags;
        SInt32 cellX;
        bool takes;
    } cases[] = {
        {"margins 11 and 11", 0, at, 0x0B0B, 0, kCellX, true},
        {"13 x 13", 0, low, 0, 0, kCellX, true},
        {"an oval", 1, at, 0, 0, kCellX, true},
        {"a pack", 14, at, 0, 0, kCellX, true},
        {"horizontal margin 12", 0, at, 0x000C, 0, kCellX, false},
        {"vertical margin 12", 0, at, 0x0C00, 0, kCellX, false},
        {"12 high", 0, narrow, 0, 0, kCellX, false},
        {"a kind not measured", 5, at, 0, 0, kCellX, false},
        {"hidden", 0, at, 0, kObjFlagHidden, kCellX, false},
        {"in another cell", 0, at, 0, 0, kCellX + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        OBJ** aid = cellAidObj(kCellH, kCellV);
        for (int i = 0; i < 2; ++i) item(kGood[i], {taught.picture(kGood[i])});
        OBJ** candidate = item(c.rect, {taught.picture(c.rect)});
        (**candidate).kind = c.kind;
        (**candidate).searchMargins = c.margins;
        (**candidate).flags |= c.flags;
        (**candidate).moveX = c.cellX;
        const SInt32 tuned = CellAidFineTuning(aid, live.w);
        EXPECT_EQ(hOf(tuned), c.takes ? -2 : 0);
        EXPECT_EQ(vOf(tuned), c.takes ? 2 : 0);
    }
}

TEST_F(FineTuning, NothingWithoutListOrWithFineTuningOff) {
    const Board taught(0, 0), live(5, -4);
    for (const Rect& r : kGood) item(r, {taught.picture(r)});
    OBJ** off = cellAidObj(kCellH, kCellV, 0x2);
    EXPECT_EQ(CellAidFineTuning(off, live.w), 0);
    OBJ** bare = placed(6, Rect{0, 0, kHeight, kWidth});
    EXPECT_EQ(CellAidFineTuning(bare, live.w), 0);
    for (OBJ** o : objects) EXPECT_EQ((**o).refCon, kUntouched);
}

// Both objects straddle the row from which the board's lower part lies further right: their lower
// quadrants move against the upper ones. The square one is judged by its vertical edges, which
// lean; the wide one by its horizontal edges, which do not.
TEST_F(FineTuning, TurnCheckJudgesSquareObjectsByTheirVerticalEdges) {
    const Board taught(0, 0);
    // Moved by minus the cell offset both have their middle row at 43.
    const Rect square{30, 30, 60, 60}, wide{30, 110, 60, 170};
    struct Case {
        const char* name;
        int shear;
        bool check;
        SInt16 square, wide;
    } cases[] = {
        {"without the turn check the angles stay", 2, false, 99, 99},
        {"a board that only moved has no turn", 0, true, 0, 0},
        // Lower quadrants 2 px further right, doubled, over 15 px between centres: atan(-4 / 15).
        {"a sheared board", 2, true, -14, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Board live(5, -4, 9, 100, false, 43, c.shear);
        reset();
        OBJ** aid = cellAidObj(kCellH, kCellV);
        OBJ** s = item(square, {taught.picture(square)});
        OBJ** w = item(wide, {taught.picture(wide)});
        item(kGood[2], {taught.picture(kGood[2])});
        for (OBJ** o : {s, w}) q7n::obj::set<SInt16>(o, kObjCellAidTheta, 99);
        gCheckThetaByCellAid2 = c.check ? 1 : 0;
        CellAidFineTuning(aid, live.w);
        EXPECT_EQ(q7n::obj::get<SInt16>(s, kObjCellAidTheta), c.square);
        EXPECT_EQ(q7n::obj::get<SInt16>(w, kObjCellAidTheta), c.wide);
    }
}

// The points are the quadrant centres moved by twice their offsets.
TEST(FineTuningAngle, WideByHorizontalEdgesOtherwiseByVerticalEdges) {
    const Point still{0, 0}, right2{0, 2}, down2{2, 0};
    struct Case {
        const char* name;
        Rect rect;
        Point tl, tr, br, bl;
        SInt16 degrees;
    } cases[] = {
        // Bottom quadrants 4 px right over 20 px between centres: atan(0.2) = 11.3 degrees.
        {"square, lower half moved right", {0, 0, 40, 40}, still, still, right2, right2, 11},
        {"tall, lower half moved right", {0, 0, 60, 40}, still, still, right2, right2, 7},
        {"wide, lower half moved right", {0, 0, 40, 60}, still, still, right2, right2, 0},
        // Right quadrants 4 px down over 30 px: the horizontal edges fall, atan(-4 / 30).
        {"wide, right half moved down", {0, 0, 40, 60}, still, down2, down2, still, -7},
        {"square, right half moved down", {0, 0, 40, 40}, still, down2, down2, still, 0},
    };
    for (const Case& c : cases) {
        const Point offsets[4] = {c.tl, c.tr, c.br, c.bl};
        EXPECT_EQ(q7n::cellaid::fineTuningAngle(c.rect, offsets), c.degrees) << c.name;
    }
}

} // namespace

// The preview strip on a 32-bit port: objects made with newObj carry pictures taken the way the
// system takes them (16-bit QuickDraw pictures of a noisy world, JPEG pictures of the NG form),
// and what the strip drew is read back from the port's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "editor/boardview/preview_strip.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/pixels/pixels.h"
#include "imaging/quartz/picture_handles.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/settings/prefers.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;

// Rect literals here run top, left, bottom, right, so this port is 240 rows high and 320 pixels
// wide. Point literals likewise put the vertical coordinate first, while the pixel helpers below
// take the horizontal one first.
constexpr Rect kPortBounds{0, 0, 240, 320};

struct Rgb {
    int r, g, b;
};
// Each channel is either 48 or 200, so two of these colours differ by 152 in at least one channel.
// That leaves ample room for the noise of 6 levels and the coarser steps of a 16-bit picture
// within the default tolerance of 24.
constexpr Rgb kRed{200, 48, 48}, kGreen{48, 200, 48}, kBlue{48, 48, 200}, kYellow{200, 200, 48},
    kMagenta{200, 48, 200}, kCyan{48, 200, 200};
// Grey is the exact background the strip erases to at scale 1. Black is painted before a drawing,
// so a pixel that is still black was not touched.
constexpr Rgb kGrey{0xDE, 0xDE, 0xDE}, kBlack{0, 0, 0};

// The far edges are derived from the near ones, which keeps the size exact whatever the halving
// rounds away. For a cell from 50 to 150 and a width of 30, left is 100 - 15 = 85 and right is
// 115.
Rect centred(const Rect& cell, short width, short height) {
    const short left = short((cell.left + cell.right) / 2 - width / 2);
    const short top = short((cell.top + cell.bottom) / 2 - height / 2);
    return Rect{top, left, short(top + height), short(left + width)};
}

bool sameRect(const Rect& a, const Rect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

std::string show(const Rect& r) {
    return "(" + std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
           std::to_string(r.right) + ")";
}

// The fixture gives each test a black port, a preview area inside it and known values for the
// globals the strip reads and writes. Tests draw through preview(), which passes the port along,
// or call current() first when the drawing function takes no port. They then read the result
// straight from the port's memory.
class PreviewStripTest : public BoardViewTest {
protected:
    // The port is painted black before a test draws, so that untouched pixels can be told from
    // erased ones. If the port can't be made, the fatal assertion ends SetUp with saved still
    // empty, and resetting an empty optional in TearDown does nothing.
    void SetUp() override {
        BoardViewTest::SetUp();
        ASSERT_EQ(NewGWorld(&port, 32, &kPortBounds, nullptr, nullptr, 0), noErr);
        paint(kPortBounds, kBlack);
        saved.emplace();
    }
    // Tests may leave the port as the current one, so the saved world comes back before the port
    // is disposed. The other order would leave a disposed port current for a moment.
    void TearDown() override {
        saved.reset();
        DisposeGWorld(port);
        BoardViewTest::TearDown();
    }

    // A picture of base colour with noise of up to 6 levels per channel, taken as the system takes
    // an object's picture (16-bit QuickDraw) or keeps an NG picture (JPEG).
    static PicHandle picture(Rgb base, short width, short height, bool jpeg = false, unsigned seed = 1) {
        const Rect r{0, 0, height, width};
        GWorldPtr world = nullptr;
        if (NewGWorld(&world, 32, &r, nullptr, nullptr, 0) != noErr) return nullptr;
        // Seeding for each picture makes its noise repeatable. Different seeds give pictures of
        // the same size different noise as well as different colours.
        std::srand(seed);
        // rand() % 13 - 6 runs from -6 to 6, so 48 becomes 42 to 54. The clamp keeps channels near
        // 0 or 255 from wrapping when they are narrowed to a byte.
        auto noisy = [](int c) { return UInt8(std::clamp(c + std::rand() % 13 - 6, 0, 255)); };
        for (short v = 0; v < height; ++v)
            for (short h = 0; h < width; ++h) {
                UInt8* p = pixelAddress(GetGWorldPixMap(world), h, v);
                // Within a pixel, byte 0 is filled with 0xFF and bytes 1 to 3 are red, green and
                // blue. paint() and at() rely on the same order, so a change has to be made in all
                // three.
                p[0] = 0xFF, p[1] = noisy(base.r), p[2] = noisy(base.g), p[3] = noisy(base.b);
            }
        // The world is disposed right after the picture is taken, so the picture must hold its own
        // pixels. The caller gets the handle: most tests pass it to an object, and a test that
        // doesn't has to dispose it itself.
        PicHandle pic = jpeg ? MakeErrPic(world, r) : getWorldPicture(world, r);
        DisposeGWorld(world);
        return pic;
    }
    // Pictures are added in list order, so the first one gets index 0. The object's rect is 60
    // wide and 40 high, and tests that depend on its proportions set another one.
    OBJ** object(std::vector<PicHandle> pictures, short kind = kKindRECT) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).rect = Rect{100, 100, 140, 160};
        for (PicHandle p : pictures) EXPECT_TRUE(addPic(o, p));
        return o;
    }

    // Writes the bytes directly, so neither the current port nor its colours matter. As in
    // QuickDraw, the bottom row and the right column of the rect are left out.
    void paint(const Rect& r, Rgb c) const {
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h) {
                UInt8* p = pixelAddress(GetGWorldPixMap(port), h, v);
                p[0] = 0xFF, p[1] = UInt8(c.r), p[2] = UInt8(c.g), p[3] = UInt8(c.b);
            }
    }
    Rgb at(int h, int v) const {
        const UInt8* p = pixelAddress(GetGWorldPixMap(port), h, v);
        return Rgb{p[1], p[2], p[3]};
    }
    // Each channel has to be within the tolerance on its own, so a large error in one can't be
    // evened out by the others. A tolerance of 0 demands the exact colour.
    static bool near(Rgb a, Rgb b, int tolerance = 24) {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
               std::abs(a.b - b.b) <= tolerance;
    }
    ::testing::AssertionResult shows(int h, int v, Rgb c, int tolerance = 24) const {
        // The failure text gives the colour found beside the one wanted. The result also converts
        // to bool, which lets tests compare it with an expected true or false.
        const Rgb p = at(h, v);
        if (near(p, c, tolerance)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << h << "," << v << ") is " << p.r << "," << p.g << ","
                                             << p.b << ", not " << c.r << "," << c.g << "," << c.b;
    }
    // Collects whole 32-bit pixels row by row, byte 0 included, so comparing two results is an
    // exact comparison with no tolerance for noise.
    std::vector<UInt32> pixels(const Rect& r) const {
        std::vector<UInt32> out;
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h)
                out.push_back(load32(pixelAddress(GetGWorldPixMap(port), h, v)));
        return out;
    }
    // Replaces the whole flag word, so a test states the complete set of flags it wants and
    // nothing is left over from the case before.
    static void setFlags(UInt32 flags) { prefs::write<UInt32>(kPrefPreviewFlags, flags); }
    static UInt32 flags() { return prefs::read<UInt32>(kPrefPreviewFlags); }
    // Draws into the port as the current port.
    void current() const { SetGWorld(port, nullptr); }
    Rect preview(OBJ** o, SInt16 index, SInt32 scale = 1) const {
        // Starts from a rect that no test expects, so a zero rect in the result was written by
        // preViewPic2 and is not just the initial value.
        Rect out{1, 2, 3, 4};
        preViewPic2(o, index, gPreviewRect, &out, 1, scale, port);
        return out;
    }

    GWorldPtr port = nullptr;
    // An optional, because the world must be saved in SetUp and given back in the middle of
    // TearDown, not when the fixture's members are built and destroyed.
    std::optional<q7n::qd::SavedGWorld> saved;
    // The area is 220 wide and 160 high and leaves a margin on all sides of the port, so drawing
    // outside it shows up as a changed black pixel. Each of these scoped members sets its global
    // for one test and restores it when the fixture is destroyed.
    ScopedValue<Rect> area{gPreviewRect, Rect{20, 30, 180, 250}};
    ScopedValue<SInt16> current_{gSelPicNum, 0};
    ScopedValue<Rect> lastGrid{gLastPreViewRect, Rect{0, 0, 0, 0}};
    ScopedValue<UInt8> goldMark{gGoldStampDrawed, 0};
    ScopedValue<OBJ**> selection{gSelObj, nullptr};
};

TEST_F(PreviewStripTest, WithoutPicturesTheAreaIsErasedAndTheCurrentPictureKept) {
    OBJ** o = object({});
    // 4 is neither the requested index 2 nor 0, so the check below tells a kept value from one
    // that was clamped or reset. The gold-stamp mark starts at 1 for a similar reason: it has to
    // be cleared by the drawing.
    gSelPicNum = 4;
    gGoldStampDrawed = 1;
    setFlags(kPreviewTempSingle | kPreviewFitMode);
    const Rect out = preview(o, 2);
    EXPECT_TRUE(sameRect(out, Rect{0, 0, 0, 0})) << show(out);
    EXPECT_EQ(gSelPicNum, 4);
    EXPECT_EQ(gGoldStampDrawed, 0);
    EXPECT_EQ(flags(), kPreviewFitMode) << "the temporary single view ends with every drawing";
    const Rect r = gPreviewRect;
    // The first pixel, the last one and the centre stand for the whole area. Right and bottom are
    // exclusive, hence the -1 for the last pixel.
    for (Point p : {Point{r.top, r.left}, Point{short(r.bottom - 1), short(r.right - 1)},
                    Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)}})
        EXPECT_TRUE(shows(p.h, p.v, kGrey, 0));
    // One pixel left of the area and the first row below it must both stay black.
    EXPECT_TRUE(shows(r.left - 1, r.top, kBlack, 0)) << "nothing outside the area";
    EXPECT_TRUE(shows(r.left, r.bottom, kBlack, 0));
}

TEST_F(PreviewStripTest, TheIndexIsKeptWithinThePictures) {
    OBJ** o =
        object({picture(kRed, 40, 30), picture(kGreen, 40, 30, false, 2), picture(kBlue, 40, 30, false, 3)});
    struct Case {
        // With three pictures, 7 is cut down to 2 and -5 is raised to 0, while 1 is used as it is.
        SInt16 index, shown;
        Rgb colour;
    } cases[] = {{7, 2, kBlue}, {-5, 0, kRed}, {1, 1, kGreen}};
    for (const Case& c : cases) {
        // 9 matches none of the expected results, so the drawing itself must have stored the
        // index.
        gSelPicNum = 9;
        const Rect out = preview(o, c.index);
        EXPECT_EQ(gSelPicNum, c.shown) << c.index;
        EXPECT_EQ(out.right - out.left, 40) << c.index;
        EXPECT_EQ(out.bottom - out.top, 30) << c.index;
        EXPECT_TRUE(shows((out.left + out.right) / 2, (out.top + out.bottom) / 2, c.colour)) << c.index;
        // The whole area, header text included, is the drawing of the picture shown.
        const auto drawn = pixels(gPreviewRect);
        // Draws again with the index already in range. If the header were built from the raw
        // index, asking for 7 and asking for 2 would give different pixels.
        preview(o, c.shown);
        EXPECT_EQ(drawn, pixels(gPreviewRect)) << c.index;
    }
    // The header tells the pictures apart: "3/3" is not "2/3".
    const Rect header{gPreviewRect.top, gPreviewRect.left, short(gPreviewRect.top + 12), gPreviewRect.right};
    // Index 7 ends up at the third picture and index 1 is the second. Only the top 12 rows of the
    // area are compared, where the header's count stands.
    preview(o, 7);
    const auto last = pixels(header);
    preview(o, 1);
    EXPECT_NE(pixels(header), last);
}

TEST_F(PreviewStripTest, GridLayoutByPictureCount) {
    // picNum is written directly, with no pictures behind it, because the layout needs just the
    // count. It goes back to 0 at the end, so the object isn't left claiming pictures it doesn't
    // have.
    OBJ** o = object({});
    const Rect r{10, 20, 130, 200}; // 180 wide, 120 high
    // The table sits on both sides of the steps where a row or column is added: 9 pictures make 3
    // x 3 and 10 make 3 rows of 4, 15 make 3 rows of 5 and 16 make 4. Beyond 30 the grid stops
    // growing, so 40 pictures still give 5 rows of 6.
    struct Case {
        SInt16 pictures;
        int rows, columns, cells;
    } cases[] = {{0, 0, 0, 0},   {1, 1, 1, 1},   {3, 2, 2, 3},   {4, 2, 2, 4},   {5, 2, 3, 5},
                 {6, 2, 3, 6},   {7, 3, 3, 7},   {9, 3, 3, 9},   {10, 3, 4, 10}, {12, 3, 4, 12},
                 {13, 3, 5, 13}, {15, 3, 5, 15}, {16, 4, 5, 16}, {20, 4, 5, 20}, {21, 4, 6, 21},
                 {24, 4, 6, 24}, {25, 5, 6, 25}, {30, 5, 6, 30}, {40, 5, 6, 30}};
    for (const Case& c : cases) {
        (**o).picNum = c.pictures;
        // One element more than the maximum, so the entry after the last cell can be checked even
        // when the grid is full.
        Rect cells[kPreviewMaxCells + 1];
        const Rect untouched{-1, -1, -1, -1};
        for (Rect& cell : cells) cell = untouched;
        ASSERT_EQ(getPreviewPicRectList_HV(o, r, cells), c.cells) << c.pictures;
        // Both functions fill the same array, so the rects compared below are those left after
        // this second call.
        EXPECT_EQ(getPreviewPicRectList(o, r, cells), c.cells) << c.pictures;
        EXPECT_TRUE(sameRect(cells[c.cells], untouched)) << c.pictures << ": nothing beyond the cells";
        // Without pictures there are no rows or columns, and the divisions below would divide by
        // zero.
        if (c.cells == 0) continue;
        // 180 and 120 divide exactly by every column and row count in the table, so no remainder
        // comes into it. Seven pictures, for example, give cells of 60 x 40.
        const short w = short((r.right - r.left) / c.columns), h = short((r.bottom - r.top) / c.rows);
        for (int i = 0; i < c.cells; ++i) {
            // Cells run along a row before going down. With 5 pictures in 3 columns of 60 x 60,
            // cell 4 is in column 1 of row 1: left is 20 + 60 = 80 and top is 10 + 60 = 70.
            const short left = short(r.left + (i % c.columns) * w), top = short(r.top + (i / c.columns) * h);
            EXPECT_TRUE(sameRect(cells[i], Rect{top, left, short(top + h), short(left + w)}))
                << c.pictures << " cell " << i << " " << show(cells[i]);
        }
    }
    // Two pictures: the halves, split at the middle of an odd width.
    (**o).picNum = 2;
    Rect halves[kPreviewMaxCells];
    // The width is 179 and the middle is (21 + 200) / 2 = 110, so the left half is 89 wide and the
    // right half 90. Both share the edge at 110, with no gap between them.
    const Rect odd{10, 21, 130, 200};
    ASSERT_EQ(getPreviewPicRectList_HV(o, odd, halves), 2);
    EXPECT_TRUE(sameRect(halves[0], Rect{10, 21, 130, 110})) << show(halves[0]);
    EXPECT_TRUE(sameRect(halves[1], Rect{10, 110, 130, 200})) << show(halves[1]);
    // A row and a column hold at most six cells; one picture fills the rect.
    struct Line {
        SInt16 pictures;
        int cells;
    } lines[] = {{0, 0}, {1, 1}, {3, 3}, {6, 6}, {8, 6}};
    for (const Line& l : lines) {
        (**o).picNum = l.pictures;
        Rect row[kPreviewMaxCells], column[kPreviewMaxCells];
        ASSERT_EQ(getPreviewPicRectList_horizontal(o, r, row), l.cells) << l.pictures;
        ASSERT_EQ(getPreviewPicRectList_vertical(o, r, column), l.cells) << l.pictures;
        for (int i = 0; i < l.cells; ++i) {
            // Eight pictures still give six cells, 30 wide in the row and 20 high in the column.
            // With no cells the loop doesn't run, so the division is never by zero.
            const short w = short((r.right - r.left) / l.cells), h = short((r.bottom - r.top) / l.cells);
            EXPECT_TRUE(
                sameRect(row[i], Rect{r.top, short(r.left + i * w), r.bottom, short(r.left + (i + 1) * w)}))
                << l.pictures << " " << i << " " << show(row[i]);
            EXPECT_TRUE(
                sameRect(column[i], Rect{short(r.top + i * h), r.left, short(r.top + (i + 1) * h), r.right}))
                << l.pictures << " " << i << " " << show(column[i]);
        }
    }
    (**o).picNum = 0;
}

TEST_F(PreviewStripTest, TheGridShowsEveryPictureInItsCellAndFindsTheCellUnderAPoint) {
    setFlags(kPreviewAllPictures);
    // The area under the header band, one pixel in from each side.
    const Rect gridArea{35, 31, 179, 249};

    OBJ** two = object({picture(kRed, 40, 30), picture(kGreen, 40, 30, false, 2)});
    // With two pictures the grid area splits at (31 + 249) / 2 = 140. The sample points are the
    // centres of the two halves, at the middle height (35 + 179) / 2 = 107.
    preview(two, 1);
    EXPECT_TRUE(sameRect(gLastPreViewRect, gridArea)) << show(gLastPreViewRect);
    EXPECT_TRUE(shows((31 + 140) / 2, 107, kRed));
    EXPECT_TRUE(shows((140 + 249) / 2, 107, kGreen));

    OBJ** five =
        object({picture(kRed, 30, 20), picture(kGreen, 30, 20, false, 2), picture(kBlue, 30, 20, false, 3),
                picture(kYellow, 30, 20, false, 4), picture(kMagenta, 30, 20, false, 5)});
    preview(five, 0);
    // Two rows of three cells of 72 x 72; the sixth stays empty.
    const Rgb colours[] = {kRed, kGreen, kBlue, kYellow, kMagenta, kGrey};
    for (int i = 0; i < 6; ++i) {
        // The area is 218 wide, so three columns of 72 leave two pixels over at the right, while
        // two rows of 72 fill the height of 144. Cell 4 starts at 103, 107, and its centre is 139,
        // 143.
        const int left = 31 + (i % 3) * 72, top = 35 + (i / 3) * 72;
        EXPECT_TRUE(shows(left + 36, top + 36, colours[i])) << "cell " << i;
    }
    struct Hit {
        // Vertical comes first. The point 143, 211 lies in the place of a sixth cell, which five
        // pictures don't fill, so it is a miss. At height 107 the upper row has already ended, as
        // a cell's bottom edge is exclusive, and cell 3 is found instead of cell 0.
        Point where;
        SInt16 cell;
        Rect rect;
    } hits[] = {
        {Point{143, 139}, 4, Rect{107, 103, 179, 175}},
        {Point{36, 32}, 0, Rect{35, 31, 107, 103}},
        {Point{143, 211}, -1, Rect{}}, // the empty sixth cell
        {Point{5, 5}, -1, Rect{}},
        {Point{107, 31}, 3, Rect{107, 31, 179, 103}}, // the first row of the second row's cells
    };
    for (const Hit& h : hits) {
        // A miss must leave the caller's rect alone, and the -1 values make any write visible.
        Rect out{-1, -1, -1, -1};
        EXPECT_EQ(findPvudodiZrawRect(five, h.where, &out), h.cell) << h.where.h << "," << h.where.v;
        EXPECT_TRUE(sameRect(out, h.cell < 0 ? Rect{-1, -1, -1, -1} : h.rect)) << show(out);
    }
}

TEST_F(PreviewStripTest, ThePictureIsFittedIntoItsCell) {
    // preViewPicDraw takes no port, so it draws into the current one.
    current();
    const Rect cell{50, 50, 150, 150};
    auto inset2 = [](Rect r) {
        InsetRect(&r, 2, 2);
        return r;
    };
    // A 40 x 20 picture fitted into the 100 x 100 cell grows 2.5 times to 100 x 50, then loses 2
    // pixels on each side. Without fitting, a small picture keeps its size, and a 200 x 100 one is
    // halved to 100 x 50 with no inset.
    struct Case {
        short width, height;
        bool jpeg, fit;
        Rect expected;
    } cases[] = {
        // Ten times would show blocks: three times, centred, inset by 2.
        {10, 10, false, true, inset2(centred(cell, 30, 30))},
        {40, 20, false, true, inset2(Rect{75, 50, 125, 150})},
        {40, 20, true, true, inset2(Rect{75, 50, 125, 150})},
        {10, 10, false, false, centred(cell, 10, 10)},
        {200, 100, false, false, Rect{75, 50, 125, 150}},
        {200, 100, true, false, Rect{75, 50, 125, 150}},
    };
    for (const Case& c : cases) {
        paint(kPortBounds, kBlack);
        setFlags(c.fit ? kPreviewFitMode : 0);
        OBJ** o = object({picture(kCyan, c.width, c.height, c.jpeg)});
        // The rect goes in as the cell and comes back as the place where the picture was drawn, so
        // each case needs a fresh copy.
        Rect r = cell;
        EXPECT_EQ(preViewPicDraw(o, &r, 0, 1, 1), 0);
        EXPECT_TRUE(sameRect(r, c.expected)) << c.width << "x" << c.height << " " << show(r);
        EXPECT_TRUE(shows((r.left + r.right) / 2, (r.top + r.bottom) / 2, kCyan)) << c.width;
        EXPECT_TRUE(shows(r.left - 1, (r.top + r.bottom) / 2, kBlack, 0)) << c.width << " drawn beyond";
    }
    // Scale 2 doubles the picture before it is placed.
    setFlags(0);
    OBJ** o = object({picture(kCyan, 20, 10)});
    Rect r = cell;
    preViewPicDraw(o, &r, 3, 2, 0);
    EXPECT_TRUE(sameRect(r, centred(cell, 40, 20))) << show(r);
}

TEST_F(PreviewStripTest, MarksOnlyOnPicturesWithTheExtendedHeader) {
    current();
    const Rect cell{50, 50, 110, 110};
    struct Case {
        const char* what;
        bool jpeg;
        // These bits are merged into byte 39 of the picture: 1 marks NG and 2 marks locked. In a
        // JPEG the same bits must have no effect, and a barcode gets no red frame even with the NG
        // bit set.
        UInt8 marks;
        short kind;
        bool ng, locked;
    } cases[] = {
        {"plain picture", false, 0, kKindRECT, false, false},
        {"NG picture", false, 1, kKindRECT, true, false},
        {"locked picture", false, 2, kKindRECT, false, true},
        {"JPEG with the bits in byte 39", true, 3, kKindRECT, false, false},
        {"NG picture of a barcode", false, 1, kKindBC39, false, false},
    };
    for (const Case& c : cases) {
        paint(kPortBounds, kBlack);
        PicHandle p = picture(kGreen, 30, 30, c.jpeg);
        // Byte 39 is changed next, so the handle has to be long enough to contain it.
        ASSERT_GT(GetHandleSize(Handle(p)), 40);
        (*Handle(p))[39] = char(UInt8((*Handle(p))[39]) | c.marks);
        OBJ** o = object({p}, c.kind);
        EXPECT_EQ(previewPictureLocked(Handle(p)), c.locked) << c.what;
        Rect r = cell;
        preViewPicDraw(o, &r, 0, 1, 1);
        // The middle of the cell's left edge, where a frame would run.
        const Rgb edge = at(cell.left, (cell.top + cell.bottom) / 2);
        // Black has no red, and the green picture has at most about 54 red and far more than 30
        // green, so neither can pass for the frame.
        EXPECT_EQ(edge.r > 60 && edge.g < 30, c.ng) << c.what << ": the red frame";
        EXPECT_EQ(near(at(cell.right - 5, cell.top + 4), Rgb{0xBD, 0x60, 0x00}, 8), c.locked)
            << c.what << ": the lock sign";
    }
}

TEST_F(PreviewStripTest, TheLockMarkIsToggledOnlyInTheExtendedHeader) {
    PicHandle quickDraw = picture(kRed, 8, 8), jpeg = picture(kRed, 8, 8, true);
    // A copy of every byte, taken before the refused toggle, shows afterwards that the JPEG wasn't
    // changed at all.
    const auto jpegBytes = std::vector<char>(*Handle(jpeg), *Handle(jpeg) + GetHandleSize(Handle(jpeg)));
    EXPECT_FALSE(previewPictureLocked(Handle(quickDraw)));
    EXPECT_TRUE(togglePreviewPictureLock(Handle(quickDraw)));
    EXPECT_TRUE(previewPictureLocked(Handle(quickDraw)));
    EXPECT_EQ(UInt8((*Handle(quickDraw))[39]) & 1, 0) << "the NG mark is left alone";
    // The second toggle clears the bit that the first one set, and both return true because the
    // header could be changed.
    EXPECT_TRUE(togglePreviewPictureLock(Handle(quickDraw)));
    EXPECT_FALSE(previewPictureLocked(Handle(quickDraw)));
    EXPECT_FALSE(togglePreviewPictureLock(Handle(jpeg)));
    EXPECT_EQ(jpegBytes, std::vector<char>(*Handle(jpeg), *Handle(jpeg) + GetHandleSize(Handle(jpeg))));
    EXPECT_FALSE(togglePreviewPictureLock(nullptr));
    EXPECT_FALSE(previewPictureLocked(nullptr));
    Handle tiny = NewHandleClear(12);
    EXPECT_FALSE(togglePreviewPictureLock(tiny)) << "too short for the header";
    DisposeHandle(tiny);
    // These two pictures were never given to an object, so the test disposes them itself.
    KillPicture(quickDraw);
    DisposeHandle(Handle(jpeg));
}

TEST_F(PreviewStripTest, AShapedObjectShowsItsPictureThroughItsShape) {
    current();
    // An ellipse filling this cell is centred on 80, 80 with radius 30. The corner point is 24
    // above and 23 right of the centre, and 576 + 529 = 1105 exceeds 900, so it lies outside. For
    // the triangle, the offsets from the cell's corner must add up to less than 60: the middle
    // point gives 40 and the point below the diagonal gives 100.
    const Rect cell{50, 50, 110, 110};
    // Inside the cell, outside an ellipse filling it, and outside the triangle of the top-left half.
    const Point corner{56, 103}, middle{70, 70}, belowDiagonal{100, 100};
    OBJ** oval = object({picture(kYellow, 60, 60)}, kKindOVAL);
    OBJ** poly = object({picture(kYellow, 60, 60)}, kKindPOLY);
    {
        // The polygon is recorded in a port of its own.
        PixelWorld recorder(Rect{0, 0, 10, 10});
        SetGWorld(recorder.w, nullptr);
        // Between OpenPoly and ClosePoly the line calls are recorded in the current port instead
        // of drawn. The triangle covers the top-left half of the square from 100 to 160, and the
        // object's rect is set to that square, so the shape maps onto the same half of the cell.
        PolyHandle triangle = OpenPoly();
        MoveTo(100, 100);
        LineTo(160, 100);
        LineTo(100, 160);
        LineTo(100, 100);
        ClosePoly();
        (**poly).poly = obj::toId(reinterpret_cast<Handle>(triangle));
        (**poly).rect = Rect{100, 100, 160, 160};
        // The port has to be current again before the recorder world goes away at the end of this
        // block.
        current();
    }
    // A doughnut is clipped to its ellipse unless its option byte makes it rectangular.
    OBJ** doughnut = object({picture(kYellow, 60, 60)}, kKindDONUT);
    OBJ** squareDoughnut = object({picture(kYellow, 60, 60)}, kKindDONUT);
    (**squareDoughnut).kindBytes206[1] = 1;
    struct Case {
        OBJ** obj;
        UInt32 flags;
        UInt8 withMask;
        Point outside;
        bool clipped;
    } cases[] = {
        {oval, 0, 1, corner, true},
        {oval, 0, 0, corner, false},
        {poly, 0, 1, belowDiagonal, true},
        {poly, 0, 0, belowDiagonal, false},
        {doughnut, 0, 1, corner, true},
        {squareDoughnut, 0, 1, corner, false},
        // The plain picture has no mask unless the review image asks for the polygon masks, and
        // none at all when its result settings say so.
        {oval, kPreviewPlain, 1, corner, false},
        {oval, kPreviewPlain | kPreviewPolygonMasks, 1, corner, true},
        {poly, kPreviewPlain | kPreviewPolygonMasks, 1, belowDiagonal, true},
        {oval, kPreviewPlain | kPreviewPolygonMasks | kPreviewNoMasks, 1, corner, false},
        {poly, kPreviewPolygonMasks | kPreviewNoMasks, 1, belowDiagonal, false},
    };
    for (const Case& c : cases) {
        paint(kPortBounds, kBlack);
        setFlags(c.flags);
        Rect r = cell;
        preViewPicDraw(c.obj, &r, 0, 1, c.withMask);
        EXPECT_TRUE(shows(middle.h, middle.v, kYellow));
        // Clipping leaves the black backdrop untouched at the outside point, and black must match
        // exactly. Without clipping the yellow picture covers it.
        EXPECT_EQ(shows(c.outside.h, c.outside.v, kBlack, 0), c.clipped)
            << (**c.obj).kind << " flags " << c.flags << " mask " << int(c.withMask);
    }
    // The last case leaves the flag that turns masks off, so the flags are cleared before the next
    // drawings.
    setFlags(0);
    // The stamp-template drawing: mode 1 clips, any other mode draws whole.
    for (SInt32 mode : {1, 0}) {
        paint(kPortBounds, kBlack);
        drawPictureWithMask(oval, Handle(get_copyobjPic(oval, 0)), cell, (**oval).rect, mode);
        EXPECT_TRUE(shows(middle.h, middle.v, kYellow));
        EXPECT_EQ(shows(corner.h, corner.v, kBlack, 0), mode == 1) << mode;
    }
}

// The header's gold-stamp icon tells that the selected object's settings differ from its stamp's.
TEST_F(PreviewStripTest, TheGoldStampIconFollowsTheSelectedObject) {
    // The object drawn and the selected object are two different ones, which shows that the icon
    // depends on the selection.
    OBJ** shown = object({picture(kRed, 40, 30)});
    struct Case {
        short kind;
        // filterState is put into changeBits. Bit 0x1 alone brings the icon once a stamp is set,
        // while 0x2 also needs the flag 0x1000 for a plain rectangle but not for the SCRA kind.
        SInt16 stamp, filterState;
        UInt32 flags;
        bool icon;
        SInt16 filterStateAfter;
    } cases[] = {
        {kKindRECT, 3, 0x1, 0, true, 0x1},      {kKindRECT, 0, 0x1, 0, false, 0x1}, // no stamp
        {kKindRECT, 3, 0, 0, false, 0},                                             // settings as the stamp's
        {kKindRECT, 3, 0x2, 0, false, 0x2}, // edited settings of a small kind need the limits mark
        {kKindRECT, 3, 0x2, 0x1000, true, 0x2}, {kKindSCRA, 3, 0x2, 0, true, 0x2},
        {kKindV45, 3, 0x1, 0, false, 0}, // never differs: its filter state is cleared
    };
    OBJ** selected = object({});
    gSelObj = selected;
    for (const Case& c : cases) {
        (**selected).kind = c.kind;
        (**selected).stampNo = c.stamp;
        (**selected).changeBits = c.filterState;
        (**selected).flags = c.flags;
        // The mark starts as set, so in the cases without an icon the 0 has to come from this
        // drawing.
        gGoldStampDrawed = 1;
        preview(shown, 0);
        EXPECT_EQ(gGoldStampDrawed, c.icon ? 1 : 0) << c.kind << " " << c.filterState;
        EXPECT_EQ((**selected).changeBits, c.filterStateAfter) << c.kind;
    }
    // Only the preview area has a header: another rectangle never gets the icon.
    (**selected).kind = kKindRECT;
    (**selected).changeBits = 1;
    // The stamp number 3 and change bit 1 would bring the icon in the preview area. The rect used
    // here has the same top-left corner but is smaller, so it isn't that area.
    Rect out{};
    preViewPic2(shown, 0, Rect{20, 30, 120, 130}, &out, 1, 1, port);
    EXPECT_EQ(gGoldStampDrawed, 0);
}

TEST_F(PreviewStripTest, ScaleMinusOneKeepsThePortsBackground) {
    OBJ** o = object({picture(kRed, 40, 30)});
    const RGBColor blue{0, 0, 0xFFFF};
    current();
    // The background colour belongs to the current port, so the port is made current before the
    // colour is set. 0xFFFF in a 16-bit channel reads back as 255 in the pixels.
    RGBBackColor(&blue);
    const Rect r = gPreviewRect;
    struct Case {
        SInt32 scale;
        Rgb background;
    } cases[] = {{1, kGrey}, {-1, Rgb{0, 0, 255}}};
    Rect drawn[2];
    for (int i = 0; i < 2; ++i) {
        paint(kPortBounds, kBlack);
        drawn[i] = preview(o, 0, cases[i].scale);
        // Two pixels in from the bottom-right corner only the background shows: the fixed grey at
        // scale 1, the port's own blue at scale -1.
        EXPECT_TRUE(shows(r.right - 2, r.bottom - 2, cases[i].background, 0)) << cases[i].scale;
        EXPECT_TRUE(shows((drawn[i].left + drawn[i].right) / 2, (drawn[i].top + drawn[i].bottom) / 2, kRed));
    }
    EXPECT_TRUE(sameRect(drawn[0], drawn[1])) << "the same picture at scale 1";
    // Read after both drawings, so a colour that either of them changed and didn't restore would
    // show up here.
    RGBColor back{};
    GetBackColor(&back);
    EXPECT_EQ(back.blue, 0xFFFF) << "the port's colours come back";
}

} // namespace
} // namespace q7n::test

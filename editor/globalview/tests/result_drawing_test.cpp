// The global view's result drawing on a side's picture as the scan leaves it (camera fields of
// 640 × 480 reduced into the picture's cells, 16 bits), with objects taught in their camera fields,
// judged by a run and copied to the global side as the window does on opening. Pixels are read
// back from the headless 32-bit picture world.
//
// The golden picture of the small board lies in tests/data; Q7N_WRITE_GOLDEN=1 writes it anew
// after a deliberate change of the drawing.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/boardview/board_coords.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/boardview/tests/pixel_world.h"
#include "editor/globalview/global_side.h"
#include "editor/globalview/global_view.h"
#include "editor/globalview/hd_image.h"
#include "editor/globalview/result_drawing.h"
#include "files/program_records.h"
#include "inspection/ng_pictures.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/stamps/qfbs_rules.h"
#include "platform/qd/gport.h"
#include "platform/qd/marks.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "tests/support/test_pictures.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::globalview;

// The side picture's grey (5 bits a channel) and what it widens to.
constexpr UInt16 kGrey555 = (16 << 10) | (16 << 5) | 16;
constexpr int kGrey8 = (16 << 3) | (16 >> 2);
constexpr SInt32 kModeAll = 1, kModeHistory = 2, kModeGrid = 4;

struct Level {
    int r, g, b;
};
bool near(Level a, Level b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}
Level levelOf(RGBColor c) {
    return Level{c.red >> 8, c.green >> 8, c.blue >> 8};
}

class ResultDrawing : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        gSide = kSideA;
        saved = gGView[0];
        boardview::iniFrameColor();
        input::inputState().reset();
    }
    void TearDown() override {
        forgetBoard();
        gGView[0] = saved;
        input::inputState().reset();
        BoardViewTest::TearDown();
    }

    // The board, its picture and what the drawing made, gone.
    void forgetBoard() {
        ClearGlobalSide();
        clearObj();
        if (canvas.pictureWorld) DisposeGWorld(canvas.pictureWorld);
        canvas.pictureWorld = nullptr;
        if (side) {
            files::forgetGVWorld(side);
            DisposeGWorld(side);
        }
        side = nullptr;
    }
    // Every pixel of the side's picture.
    void fillSide(UInt16 pixel) {
        PixMap& pm = **GetGWorldPixMap(side);
        for (short y = 0; y < pm.bounds.bottom; ++y) {
            auto* row = reinterpret_cast<UInt8*>(pm.baseAddr) + y * pm.rowBytes;
            for (short x = 0; x < pm.bounds.right; ++x) {
                row[2 * x] = UInt8(pixel >> 8);
                row[2 * x + 1] = UInt8(pixel & 0xFF);
            }
        }
    }
    // The picture of columns × rows camera fields, each reduced to cellW × cellH pixels, in grey.
    GlobalView& makeSide(long columns, long rows, short cellW, short cellH, UInt32 mirror = 0) {
        GlobalView& v = gGView[0];
        v = GlobalView{};
        v.viewRect = Rect{0, 0, short(rows * cellH), short(columns * cellW)};
        v.cellRect = Rect{0, 0, cellH, cellW};
        v.startX = 1000;
        v.startY = 2000;
        v.columns = SInt32(columns);
        v.rows = SInt32(rows);
        v.stepX = SInt32(boardview::pixelToReal(640L));
        v.stepY = SInt32(boardview::pixelToReal(480L));
        v.scale = double(cellW) / v.stepX;
        v.depth = 16;
        v.labelFlags = kGlobalViewLabelFlags | (mirror << 16);
        EXPECT_EQ(NewGWorld(&side, 16, &v.viewRect, nullptr, nullptr, 0), noErr);
        fillSide(kGrey555);
        v.world = gvWorldId(side);
        canvas.pictureRect = v.viewRect;
        canvas.zoom = PictureZoom{1.0, v.viewRect};
        return v;
    }
    // An object whose frame is centred at (h, v) of the camera picture of grid field (c, r).
    OBJ** objectIn(long c, long r, short h, short v, SInt16 kind = kKindRECT) {
        const GlobalView& g = gGView[0];
        OBJ** o = gObj[0] == nullptr ? newObj(&gObj[0]) : appendObj(getTailObj(0L));
        (**o).kind = kind;
        (**o).rect = Rect{short(v - 8), short(h - 10), short(v + 8), short(h + 10)};
        (**o).moveX = SInt32(g.startX + c * g.stepX);
        (**o).moveY = SInt32(g.startY + r * g.stepY);
        setBeginningDay(o);
        return o;
    }
    // The run's verdict: NG with the picture of the board inside the object, counted.
    void judgedNG(OBJ** o) {
        (**o).flags |= kObjFlagNG;
        (**o).inspected = 1;
        ASSERT_TRUE(registErrorPic2(o, board.w));
        setTTLCounter(o, 1, 1);
    }
    // The copy of the n-th object of the side (the global side copies in order).
    static OBJ** copyAt(int n) {
        OBJ** o = getGlobaHeadObj();
        while (o != nullptr && n-- > 0) o = obj::next(o);
        return o;
    }
    // The window's opening: the side copied, the marks to be placed anew.
    void opened() {
        ASSERT_EQ(CopyToGlobalSide(), 0);
        setGloba1RectUpdate();
    }

    DrawnView draw() {
        DrawnView d = Draw2View(canvas);
        if (d.image) CGImageRelease(d.image);
        d.image = nullptr;
        return d;
    }
    Level px(short h, short v) {
        const qd::SavedGWorld into(canvas.pictureWorld);
        RGBColor c{};
        GetCPixel(h, v, &c);
        return levelOf(c);
    }
    // Pixels of r grown by 2 within tolerance of the colour.
    int inkIn(Rect r, Level want, int tolerance = 3) {
        InsetRect(&r, -2, -2);
        int n = 0;
        for (short v = r.top; v < r.bottom; ++v)
            for (short h = r.left; h < r.right; ++h) n += near(px(h, v), want, tolerance);
        return n;
    }
    // Pixels of r that are not the side's grey.
    int changedIn(Rect r) {
        int n = 0;
        for (short v = r.top; v < r.bottom; ++v)
            for (short h = r.left; h < r.right; ++h) n += !near(px(h, v), Level{kGrey8, kGrey8, kGrey8}, 1);
        return n;
    }
    // What differs from white in r, one line a row ('#' drawn), so that a failure shows the shapes.
    std::string maskOf(Rect r) {
        std::string out;
        for (short v = r.top; v < r.bottom; ++v) {
            out += '\n';
            for (short h = r.left; h < r.right; ++h)
                out += near(px(h, v), Level{255, 255, 255}, 8) ? '.' : '#';
        }
        return out;
    }

    GlobalView saved{};
    GWorldPtr side = nullptr;
    GlobalViewCanvas canvas;
    PixelWorld board{Rect{0, 0, 480, 640},
                     [](int h, int v) { return UInt16(((h / 8) & 31) << 10 | ((v / 8) & 31) << 5 | 7); }};
};

// Without a picture nothing is drawn and no world is made.
TEST_F(ResultDrawing, NoPictureDrawsNothing) {
    gGView[0] = GlobalView{};
    canvas.pictureRect = Rect{0, 0, 100, 100};
    const DrawnView d = draw();
    EXPECT_FALSE(d.drawn);
    EXPECT_EQ(canvas.pictureWorld, nullptr);
}

// The column labels of the grid read from the picture's left for every mirror: the first drawn
// column is the last of the grid when columns are reversed (A' is the 27th), and the label row
// lies 24 pixels down whether the shift or the flipped picture moves it.
TEST_F(ResultDrawing, GridColumnLabelsForEveryMirror) {
    struct Case {
        long columns;
        UInt32 mirror;
        const char* first; // the leftmost column's label
        const char* last;  // the rightmost column's label
    };
    const Case cases[] = {
        {1, 0, "A", "A"},   {1, 1, "A", "A"},   {1, 2, "A", "A"},   {1, 3, "A", "A"},
        {26, 0, "A", "Z"},  {26, 1, "A", "Z"},  {26, 2, "Z", "A"},  {26, 3, "Z", "A"},
        {27, 0, "A", "A'"}, {27, 1, "A", "A'"}, {27, 2, "A'", "A"}, {27, 3, "A'", "A"},
    };
    prefs::write<UInt32>(kPrefGlobalViewGridColour, 0x00FF00);
    for (const Case& c : cases) {
        SCOPED_TRACE("columns " + std::to_string(c.columns) + " mirror " + std::to_string(c.mirror));
        GlobalView& v = makeSide(c.columns, 2, 40, 60, c.mirror);
        // A white picture, so that labels are what differs from white.
        fillSide(0x7FFF);
        canvas.viewMode = kModeGrid;
        ASSERT_TRUE(draw().drawn);
        const long cellX = v.stepX;
        const auto labelBox = [&](long i) {
            const short lx = short(long((double(i) * cellX - cellX / 2) * v.scale));
            return Rect{13, short(lx - 1), 27, short(lx + 11)};
        };
        const std::string first = maskOf(labelBox(1)), last = maskOf(labelBox(c.columns));

        // The same labels drawn alone where the grid puts them.
        GWorldPtr alone = nullptr;
        ASSERT_EQ(NewGWorld(&alone, 32, &v.viewRect, nullptr, nullptr, 0), noErr);
        const auto labelAlone = [&](long i, const char* text) {
            const qd::SavedGWorld into(alone);
            const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, green{0, 0xFFFF, 0};
            RGBBackColor(&white);
            EraseRect(&v.viewRect);
            RGBForeColor(&green);
            MoveTo(short(labelBox(i).left + 1), 24);
            for (const char* p = text; *p; ++p) drawWhiteBackChar(static_cast<unsigned char>(*p));
            GWorldPtr shown = canvas.pictureWorld;
            canvas.pictureWorld = alone;
            std::string m = maskOf(labelBox(i));
            canvas.pictureWorld = shown;
            return m;
        };
        EXPECT_EQ(first, labelAlone(1, c.first));
        EXPECT_EQ(last, labelAlone(c.columns, c.last));
        if (std::strcmp(c.first, "A'") == 0) {
            EXPECT_NE(first, labelAlone(1, "A")) << "the apostrophe shows";
        }
        DisposeGWorld(alone);
        forgetBoard();
    }
}

// Which objects get a mark and in which colour: the display mode, the extra classes of the
// preference, the NG history and the operator's confirmation, a later rule winning.
TEST_F(ResultDrawing, MarkClassAndColourPrecedence) {
    const Level good = levelOf(boardview::getFrameColor(0)), ng = levelOf(boardview::getFrameColor(1));
    const Level class3{255, 64, 64}, class2{255, 128, 128}, magenta{255, 0, 255}, yellow{255, 255, 0};
    struct Case {
        const char* what;
        SInt32 mode;
        SInt32 extra;    // preference 1930
        SInt32 yellowOn; // preference 830
        UInt32 flags;    // the source's flags after the run
        bool ngBefore;   // NG on an earlier board
        SInt32 runWord;  // per-run word
        bool confirmed;  // seen by the operator in the window
        bool marked;
        Level colour;
    };
    const Case cases[] = {
        {"good, NG marks only", 0, 0, 0, 0, false, 0, false, false, {}},
        {"NG", 0, 0, 0, kObjFlagNG, false, 0, false, true, ng},
        {"hidden NG", 0, 0, 0, kObjFlagNG | kObjFlagHidden, false, 0, false, false, {}},
        {"good, all marks", kModeAll, 0, 0, 0, false, 0, false, true, good},
        {"good, all marks, NG before", kModeAll, 0, 0, 0, true, 0, false, true, magenta},
        {"NG now and before", kModeAll, 0, 0, kObjFlagNG, true, 0, false, true, ng},
        {"confirmed NG, yellow off", 0, 0, 0, kObjFlagNG, false, 0, true, true, ng},
        {"confirmed NG", 0, 0, 1, kObjFlagNG, false, 0, true, true, yellow},
        {"confirmed NG over history", kModeAll, 0, 1, kObjFlagNG, true, 0, true, true, yellow},
        {"flag 25, class off", 0, 0, 0, kObjFlagGlobalExtra, false, 0, false, false, {}},
        {"flag 25", 0, 2, 0, kObjFlagGlobalExtra, false, 0, false, true, class2},
        {"run word", 0, 4, 0, 0, false, 7, false, true, class3},
        {"flag 25 before run word", 0, 6, 0, kObjFlagGlobalExtra, false, 7, false, true, class2},
        {"NG over run word", 0, 4, 0, kObjFlagNG, false, 7, false, true, ng},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeSide(4, 3, 80, 60);
        prefs::write<SInt32>(kPrefGlobalExtraCandidates, c.extra);
        prefs::write<SInt32>(kPrefConfirmedYellow, c.yellowOn);
        OBJ** o = objectIn(1, 1, 320, 240);
        (**o).inspected = 1;
        if (c.flags & kObjFlagNG) judgedNG(o);
        (**o).flags |= c.flags;
        (**o).runWord264 = c.runWord;
        if (c.ngBefore) setTTLCounter(o, 5, 1);
        opened();
        if (c.confirmed) (**copyAt(0)).refCon = 1;
        canvas.viewMode = UInt32(c.mode);
        const DrawnView d = draw();
        ASSERT_TRUE(d.drawn);
        EXPECT_EQ(d.marks, c.marked ? 1 : 0);
        const Rect mark = globalMarkRect(gGView[0], copyAt(0), canvas.zoom);
        const Rect around{short(mark.top - 3), short(mark.left - 3), short(mark.bottom + 3),
                          short(mark.right + 3)};
        if (c.marked) {
            EXPECT_GE(inkIn(mark, c.colour), 2);
        } else {
            EXPECT_EQ(changedIn(around), 0);
        }
        forgetBoard();
    }
}

// The labels the record's label word asks for sit in white boxes right of the mark, one text line
// apart: text 2 (the NG share) ends in "%", text 3 (the same per million) in "ppm".
TEST_F(ResultDrawing, LabelsStackBesideTheMarkWithTheirUnits) {
    struct Case {
        UInt32 bits;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {1u << 2, {"25.00%"}},
        {1u << 3, {"250000ppm"}},
        {(1u << 4) | (1u << 5), {"4", "1"}},
        {(1u << 1) | (1u << 5), {"(0)", "1"}},
    };
    cg::TextStyle style;
    style.size = 9;
    const CGFloat lineHeight = cg::measureText("250000ppm", style).height;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.front());
        GlobalView& v = makeSide(4, 3, 80, 60);
        v.labelFlags = (v.labelFlags & ~0xFFu) | c.bits;
        OBJ** o = objectIn(3, 2, 320, 240);
        judgedNG(o);
        setTTLCounter(o, 4, 1);
        opened();
        ASSERT_TRUE(draw().drawn);
        EXPECT_TRUE(canvas.labelsDrawn);
        const Rect mark = (**copyAt(0)).viewRect;
        for (std::size_t k = 0; k < c.texts.size(); ++k) {
            const short row = short(mark.top + long(k) * long(lineHeight) + 1);
            short rightmostWhite = -1;
            for (short h = short(mark.right + 1); h < canvas.pictureRect.right; ++h)
                if (near(px(h, row), Level{255, 255, 255}, 8)) rightmostWhite = h;
            const long boxWidth = long(cg::measureText(c.texts[k], style).width) + 2;
            EXPECT_NEAR(rightmostWhite, mark.right + boxWidth - 1, 1.0) << c.texts[k];
        }
        // Nothing below the last label.
        const short below = short(mark.top + long(c.texts.size()) * long(lineHeight) + 1);
        for (short h = short(mark.right + 1); h < short(mark.right + 60); ++h)
            EXPECT_FALSE(near(px(h, below), Level{255, 255, 255}, 8)) << h;
        forgetBoard();
    }
}

// Bad marks are crossed and named: kinds 8 and 132 read "Bad block", kind 15 "Bad local", a plain
// NG object has neither the cross nor a name.
TEST_F(ResultDrawing, BadMarksAreCrossedAndNamed) {
    const SInt16 kinds[] = {kKindBADM, kKindB_NB, kKindLBADM, kKindRECT};
    std::vector<std::vector<bool>> names;
    std::vector<int> crosses;
    for (SInt16 kind : kinds) {
        SCOPED_TRACE(kind);
        makeSide(4, 3, 80, 60);
        OBJ** o = objectIn(2, 1, 320, 240, kind);
        judgedNG(o);
        opened();
        ASSERT_TRUE(draw().drawn);
        const Rect mark = (**copyAt(0)).viewRect;
        // The name starts 12 left of the grown mark and sits on a line 10 below it.
        const Rect nameBox{short(mark.bottom + 3), short(mark.left - 15), short(mark.bottom + 16),
                           short(mark.left + 45)};
        std::vector<bool> name;
        for (short v = nameBox.top; v < nameBox.bottom; ++v)
            for (short h = nameBox.left; h < nameBox.right; ++h)
                name.push_back(!near(px(h, v), Level{kGrey8, kGrey8, kGrey8}, 1));
        names.push_back(name);
        // The diagonals reach the grown mark's corners, outside the circle.
        crosses.push_back(changedIn(
            Rect{short(mark.top - 3), short(mark.left - 3), short(mark.top - 1), short(mark.left - 1)}));
        forgetBoard();
    }
    EXPECT_EQ(names[0], names[1]) << "kinds 8 and 132 read alike";
    EXPECT_NE(names[0], names[2]) << "kind 15 reads otherwise";
    EXPECT_GT(std::count(names[0].begin(), names[0].end(), true), 10);
    EXPECT_EQ(std::count(names[3].begin(), names[3].end(), true), 0);
    EXPECT_GT(crosses[0], 0);
    EXPECT_GT(crosses[1], 0);
    EXPECT_GT(crosses[2], 0);
    EXPECT_EQ(crosses[3], 0);
}

// The count is of the objects that qualify, drawn or not: a zoom leaves marks off the picture, the
// history mode passes over objects never NG.
TEST_F(ResultDrawing, CountIncludesMarksNotDrawn) {
    makeSide(4, 3, 80, 60);
    // Field (3, 2) lies at the picture's top left (the picture is the board turned by half a turn).
    OBJ** topLeft = objectIn(3, 2, 320, 240);
    OBJ** bottomRight = objectIn(0, 0, 320, 240);
    OBJ** neverNG = objectIn(2, 1, 320, 240);
    judgedNG(topLeft);
    judgedNG(bottomRight);
    (**neverNG).inspected = 1;
    opened();
    struct Case {
        const char* what;
        SInt32 mode;
        PictureZoom zoom;
        long count;
        bool drawn[3];
    };
    const Rect whole = gGView[0].viewRect;
    const Case cases[] = {
        {"whole, NG marks", 0, {1.0, whole}, 2, {true, true, false}},
        {"whole, all", kModeAll, {1.0, whole}, 3, {true, true, true}},
        {"whole, history", kModeHistory, {1.0, whole}, 3, {true, true, false}},
        {"zoomed on the top left", 0, {2.0, Rect{0, 0, 90, 160}}, 2, {true, false, false}},
        {"zoomed, all", kModeAll, {2.0, Rect{0, 0, 90, 160}}, 3, {true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        canvas.viewMode = UInt32(c.mode);
        canvas.zoom = c.zoom;
        setGloba1RectUpdate();
        const DrawnView d = draw();
        EXPECT_EQ(d.marks, c.count);
        EXPECT_EQ(d.buttonsShown, !c.zoom.zoomed());
        for (int i = 0; i < 3; ++i) {
            const Rect mark = (**copyAt(i)).viewRect;
            if (mark.left == kGlobalMarkOffPicture || (**copyAt(i)).inspected != 1) {
                EXPECT_FALSE(c.drawn[i]) << i;
                continue;
            }
            EXPECT_EQ(changedIn(mark) > 0, c.drawn[i]) << i;
        }
    }
}

// A zoomed picture over a high-resolution file made for another frame shape says so and marks
// nothing; within the tolerance (0.2 itself included) the file is read and the marks are drawn.
TEST_F(ResultDrawing, FrameOfAnotherSizeSaysSoAndMarksNothing) {
    struct Case {
        short fileW, fileH;
        bool differs;
    };
    // The picture is 200 × 200 (ratio 1).
    const Case cases[] = {{400, 400, false}, {240, 200, false}, {260, 200, true}, {200, 300, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fileW) + " x " + std::to_string(c.fileH));
        ClearBigGVWD();
        gOpenTry[0] = gOpenTry[1] = 0;
        makeSide(2, 2, 100, 100);
        OBJ** o = objectIn(1, 1, 320, 240);
        judgedNG(o);
        opened();
        // The file holds white where the picture is grey.
        GWorldPtr full = nullptr;
        const Rect fileRect{0, 0, c.fileH, c.fileW};
        ASSERT_EQ(NewGWorld(&full, 16, &fileRect, nullptr, nullptr, 0), noErr);
        {
            PixMap& pm = **GetGWorldPixMap(full);
            for (short y = 0; y < c.fileH; ++y) {
                auto* row = reinterpret_cast<UInt8*>(pm.baseAddr) + y * pm.rowBytes;
                for (short x = 0; x < c.fileW; ++x) {
                    row[2 * x] = 0x7F;
                    row[2 * x + 1] = 0xFF;
                }
            }
        }
        vImage_Buffer b{nullptr, vImagePixelCount(c.fileH), vImagePixelCount(c.fileW),
                        std::size_t(c.fileW) * 2};
        ASSERT_GE(OpenHDImage(&b), 0);
        ASSERT_GE(WriteHDImage(full, fileRect, LongRect{0, 0, c.fileW, c.fileH}), 0);
        DisposeGWorld(full);

        canvas.zoom = PictureZoom{2.0, Rect{0, 0, 100, 100}};
        setGloba1RectUpdate();
        const DrawnView d = draw();
        ASSERT_TRUE(d.drawn);
        EXPECT_EQ(d.frameSizeDiffers, c.differs);
        EXPECT_EQ(d.marks, c.differs ? 0 : 1);
        // The message is red near the top left; the picture stays the scaled copy of the grey.
        int red = 0;
        for (short v = 0; v < 20; ++v)
            for (short h = 10; h < 150; ++h) red += near(px(h, v), Level{255, 0, 0}, 40);
        EXPECT_EQ(red > 0, c.differs);
        EXPECT_TRUE(near(px(150, 150), c.differs ? Level{kGrey8, kGrey8, kGrey8} : Level{255, 255, 255}, 2));

        forgetBoard();
    }
    ClearBigGVWD();
    gOpenTry[0] = gOpenTry[1] = 0;
}

// With the vertical mirror and no zoom the picture is shown 12 pixels lower: the top strip is
// white and the picture's last 12 rows are not shown.
TEST_F(ResultDrawing, VerticalMirrorKeepsAWhiteStripAtTheTop) {
    makeSide(2, 2, 80, 60, 1);
    // The picture's bottom 12 rows in black.
    PixMap& pm = **GetGWorldPixMap(side);
    std::memset(pm.baseAddr + std::size_t(pm.rowBytes) * 108, 0, std::size_t(pm.rowBytes) * 12);
    ASSERT_TRUE(draw().drawn);
    EXPECT_TRUE(near(px(40, 5), Level{255, 255, 255}, 0));
    EXPECT_TRUE(near(px(40, 11), Level{255, 255, 255}, 0));
    EXPECT_TRUE(near(px(40, 12), Level{kGrey8, kGrey8, kGrey8}, 0));
    for (short v = 12; v < 119; ++v) EXPECT_FALSE(near(px(40, v), Level{0, 0, 0}, 8)) << v;
}

// The NG panel of an object without pictures is mid grey with "No picture"; its key number and
// grid address follow on the bottom strip when asked.
TEST_F(ResultDrawing, PanelOfAnObjectWithoutPictures) {
    makeSide(4, 3, 80, 60);
    OBJ** o = objectIn(1, 1, 320, 240);
    (**o).flags |= kObjFlagNG;
    (**o).ngCode = SInt16(7 << 8);
    opened();
    GWorldPtr panel = nullptr;
    const Rect r{0, 0, kNGPicturePanelHeight, kNGPicturePanelWidth};
    ASSERT_EQ(NewGWorld(&panel, 32, &r, nullptr, nullptr, 0), noErr);
    const auto greyAndDark = [&](Rect area) {
        std::pair<int, int> n{0, 0};
        const qd::SavedGWorld into(panel);
        for (short v = area.top; v < area.bottom; ++v)
            for (short h = area.left; h < area.right; ++h) {
                RGBColor c{};
                GetCPixel(h, v, &c);
                n.first += near(levelOf(c), Level{128, 128, 128}, 0);
                n.second += levelOf(c).r < 60;
            }
        return n;
    };
    drawResultView(copyAt(0), panel, r);
    const auto plain = greyAndDark(Rect{1, 1, 111, 191});
    EXPECT_GT(plain.first, 150 * 100) << "mid grey inside the frame";
    EXPECT_GT(plain.second, 20) << "and the words";
    EXPECT_EQ(greyAndDark(Rect{84, 98, 98, 191}).second, 0) << "nothing on the strip's line";

    prefs::write<SInt32>(kPrefShowKey, 1);
    prefs::write<SInt32>(kPrefPanelAddress, 1);
    drawResultView(copyAt(0), panel, r);
    EXPECT_GT(greyAndDark(Rect{84, 98, 98, 191}).second, 20) << "the address and the key on the strip";
    DisposeGWorld(panel);
}

// Line-stop marks blink yellow or pink behind their phases; one hidden behind the NG panel stays.
TEST_F(ResultDrawing, LineStopMarksBlinkOutsideThePanel) {
    prefs::write<SInt32>(kPrefQFBSOnOff, 1);
    makeSide(4, 3, 80, 60);
    OBJ** yellowOne = objectIn(3, 2, 320, 240);
    OBJ** pinkOne = objectIn(1, 1, 320, 240);
    OBJ** behind = objectIn(0, 0, 320, 240);
    for (OBJ** o : {yellowOne, pinkOne, behind}) judgedNG(o);
    (**yellowOne).ngStopState = 1;
    (**pinkOne).ngStopState = 2;
    (**behind).ngStopState = 1;
    opened();
    Handle blinks = getBlinkList(getGlobaHeadObj());
    ASSERT_NE(blinks, nullptr);
    canvas.blinkList = blinks;
    ASSERT_TRUE(draw().drawn);
    const Rect behindMark = (**copyAt(2)).viewRect;
    canvas.ngPicRect = Rect{short(behindMark.top - 20), short(behindMark.left - 20),
                            short(behindMark.bottom + 20), short(behindMark.right + 20)};

    CGImageRef layer = createBitMapCGImage(canvas.pictureRect.right, canvas.pictureRect.bottom);
    CGContextRef c = getCGImageContext(layer);
    const auto at = [&](const Rect& mark) {
        const Point p = Rect2Center(&mark);
        std::vector<std::uint8_t> row(std::size_t(canvas.pictureRect.right) * 4);
        cg::readPremultipliedRow(layer, std::size_t(p.v), row.data());
        const std::uint8_t* q = &row[std::size_t(p.h) * 4];
        return std::vector<int>{q[0], q[1], q[2], q[3]};
    };
    const auto same = [](std::vector<int> a, std::vector<int> b) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::abs(a[i] - b[i]) > 1) return false;
        return true;
    };
    doBlinkingGVRect(c, canvas, canvas.pictureRect.bottom);
    EXPECT_TRUE(same(at((**copyAt(0)).viewRect), {255, 255, 255, 0})) << "yellow";
    EXPECT_TRUE(same(at((**copyAt(1)).viewRect), {255, 255, 128, 128})) << "pink";
    EXPECT_TRUE(same(at(behindMark), {0, 0, 0, 0})) << "behind the panel";
    // The next phase is clear: nothing is added, and the one after is coloured again.
    CGContextClearRect(
        c, CGRect{{0, 0}, {CGFloat(canvas.pictureRect.right), CGFloat(canvas.pictureRect.bottom)}});
    doBlinkingGVRect(c, canvas, canvas.pictureRect.bottom);
    EXPECT_EQ(at((**copyAt(0)).viewRect)[0], 0);
    doBlinkingGVRect(c, canvas, canvas.pictureRect.bottom);
    EXPECT_EQ(at((**copyAt(0)).viewRect)[0], 255);
    // A past board shown: nothing blinks.
    CGContextClearRect(
        c, CGRect{{0, 0}, {CGFloat(canvas.pictureRect.right), CGFloat(canvas.pictureRect.bottom)}});
    canvas.pastIndex = -1;
    doBlinkingGVRect(c, canvas, canvas.pictureRect.bottom);
    EXPECT_EQ(at((**copyAt(1)).viewRect)[0], 0);
    CGContextRelease(c);
    CGImageRelease(layer);
    DisposeHandle(blinks);
}

// Pointing an object out lasts its whole duration while the mouse rests or moves less than 3
// pixels across or 3 down; a move of 3 ends it at once. An object never shown is not pointed out.
TEST_F(ResultDrawing, PointingOutEndsWhenTheMouseMoves) {
    struct Case {
        const char* what;
        Point moveTo; // at tick 40, from (100, 100)
        short answer;
        std::uint32_t ticks;
    };
    const Case cases[] = {
        {"resting", {100, 100}, 0, 120},     {"two across", {100, 102}, 0, 120},
        {"three across", {100, 103}, 1, 40}, {"three down", {103, 100}, 1, 40},
        {"two down", {102, 100}, 0, 120},
    };
    // The highlight's world lives as long as the process, made by whoever first asks for it.
    const auto before = HandleTable::instance().liveCount();
    ASSERT_NE(kokoDesuWorld(), nullptr);
    baseline += HandleTable::instance().liveCount() - before;
    OBJ** o = objectIn(1, 1, 320, 240);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedInput script;
        script.at(0, [](input::InputFeed& f) { f.mouseMoved(Point{100, 100}); });
        script.at(40, [&](input::InputFeed& f) { f.mouseMoved(c.moveTo); });
        (**o).viewRect = (**o).rect;
        EXPECT_EQ(konoObjectDesu(o, 120), c.answer);
        EXPECT_NEAR(double(script.elapsed()), double(c.ticks), 2.0);
    }
    ScriptedInput script;
    (**o).viewRect = Rect{};
    EXPECT_EQ(konoObjectDesu(o, 120), 0);
    EXPECT_EQ(script.elapsed(), 0u);
}

// A small board of one OK, one NG, one confirmed and one bad-block object, every mark and the
// grid, against its golden picture within one level a channel.
TEST_F(ResultDrawing, SmallBoardMatchesItsGoldenPicture) {
    prefs::write<UInt32>(kPrefGlobalViewGridColour, 0xFFFF00);
    prefs::write<SInt32>(kPrefConfirmedYellow, 1);
    makeSide(3, 2, 64, 48);
    OBJ** ok = objectIn(2, 1, 200, 200);
    OBJ** ng = objectIn(1, 1, 400, 300);
    OBJ** confirmed = objectIn(0, 0, 320, 240);
    OBJ** bad = objectIn(1, 0, 500, 100, kKindBADM);
    (**ok).inspected = 1;
    for (OBJ** o : {ng, confirmed, bad}) judgedNG(o);
    opened();
    (**copyAt(2)).refCon = 1;
    canvas.viewMode = kModeAll | kModeGrid;
    ASSERT_TRUE(draw().drawn);

    const Rect r = canvas.pictureRect;
    cv::Mat shown(r.bottom, r.right, CV_8UC3);
    for (short v = 0; v < r.bottom; ++v)
        for (short h = 0; h < r.right; ++h) {
            const Level l = px(h, v);
            shown.at<cv::Vec3b>(v, h) = cv::Vec3b(std::uint8_t(l.b), std::uint8_t(l.g), std::uint8_t(l.r));
        }
    const char* source = std::getenv("Q7N_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::filesystem::path golden =
        std::filesystem::path(source) / "editor/globalview/tests/data/result_drawing_small_board.png";
    if (std::getenv("Q7N_WRITE_GOLDEN")) {
        std::filesystem::create_directories(golden.parent_path());
        ASSERT_TRUE(writePicture(golden, shown));
        return;
    }
    const cv::Mat want = readPicture(golden);
    ASSERT_FALSE(want.empty()) << golden;
    ASSERT_EQ(want.size(), shown.size());
    cv::Mat diff;
    cv::absdiff(want, shown, diff);
    double worst = 0;
    cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
    EXPECT_LE(worst, 1.0);
}

} // namespace
} // namespace q7n::test

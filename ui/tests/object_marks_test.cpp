// Marks of objects on the global view and the brightness search, on boards placed as the board
// view places them: objects in a 640 × 480 TV picture, the side's global view record as a program
// file leaves it, pictures taken from the board world.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/boardview/tests/pixel_world.h"
#include "editor/globalview/global_view_window.h"
#include "files/program_records.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"
#include "ui/object_marks.h"

namespace q7n::test {
namespace {

constexpr std::size_t kYellowMarkSwitch = 830;

class ObjectMarksTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        // One board unit per pixel of the TV picture.
        setResolution(1000);
        savedView = gGView[0];
        view(Rect{0, 0, 150, 200}, 0, 0, 1.0, 0);
    }
    void TearDown() override {
        gGView[0] = savedView;
        input::inputState().reset();
        BoardViewTest::TearDown();
    }
    static void view(Rect r, SInt32 originX, SInt32 originY, double scale, UInt32 labelAndMirror) {
        GlobalView& g = gGView[0];
        g = GlobalView{};
        g.viewRect = r;
        g.startX = originX;
        g.startY = originY;
        g.scale = scale;
        g.labelFlags = labelAndMirror;
    }
    // An object of side A whose centre in the TV picture maps to the view point (x, y) at scale 1
    // with origin and move point 0: the board's axes run opposite to the picture's.
    OBJ** objectAtViewPoint(short x, short y, UInt32 flags = 0) {
        OBJ** o = gObj[0] == nullptr ? newObj(&gObj[0]) : appendObj(getTailObj(0L));
        const short h = short(tv.right - x), v = short(tv.bottom - y);
        (**o).rect = Rect{short(v - 5), short(h - 5), short(v + 5), short(h + 5)};
        (**o).flags = flags;
        return o;
    }
    // The window's kept zoom, which a case sets and the next test must not see.
    q7n::test::ScopedValue<globalview::GlobalZoomMemory> savedZoom{globalview::globalZoomMemory(),
                                                                   globalview::GlobalZoomMemory{}};
    GlobalView savedView{};
};

TEST_F(ObjectMarksTest, MarkIsMirroredThroughTheViewAndItsFlags) {
    struct Case {
        const char* name;
        SInt32 moveX, originX;
        double scale;
        UInt32 mirror;
        Rect expected;
    };
    // View point (50, 40) unless the origin, move point or scale move it.
    const Case cases[] = {
        {"plain", 0, 0, 1.0, 0, Rect{105, 145, 115, 155}},
        {"move point and origin", 300, 280, 1.0, 0, Rect{105, 125, 115, 135}},
        {"half scale", 0, 0, 0.5, 0, Rect{125, 170, 135, 180}},
        {"flipped top to bottom, then 12 down", 0, 0, 1.0, 1, Rect{47, 145, 57, 155}},
        {"flipped left to right", 0, 0, 1.0, 2, Rect{105, 45, 115, 55}},
    };
    OBJ** o = objectAtViewPoint(50, 40);
    for (const Case& c : cases) {
        (**o).moveX = c.moveX;
        view(Rect{0, 0, 150, 200}, c.originX, 0, c.scale, c.mirror << 16);
        Rect mark{};
        ui::getGloval1Rect(o, &mark);
        EXPECT_EQ(mark, c.expected) << c.name;
    }
}

TEST_F(ObjectMarksTest, PartialViewMovesTheMarkIntoItsZoomOrOffEveryView) {
    OBJ** o = objectAtViewPoint(50, 40); // (105, 145, 115, 155) on the whole view
    globalview::globalZoomMemory().subScale = 2.0;
    struct Case {
        Rect zoomed;
        Rect expected;
    };
    const Case cases[] = {
        {Rect{60, 100, 135, 200}, Rect{95, 95, 105, 105}},
        {Rect{0, 0, 75, 100}, Rect{-100, -100, -100, -100}},
    };
    for (const Case& c : cases) {
        globalview::globalZoomMemory().getVrRect = c.zoomed;
        Rect mark{};
        ui::getGloval1Rect(o, &mark);
        EXPECT_EQ(mark, c.expected);
    }
}

// A 32-bit picture of the view, grey so that white label boxes show.
class ViewPicture {
public:
    ViewPicture() {
        NewGWorld(&world_, 32, &bounds_, nullptr, nullptr, 0);
        saved_.emplace();
        SetGWorld(world_, nullptr);
        const RGBColor grey{0x8000, 0x8000, 0x8000};
        RGBForeColor(&grey);
        PaintRect(&bounds_);
    }
    ~ViewPicture() {
        saved_.reset();
        DisposeGWorld(world_);
    }
    ViewPicture(const ViewPicture&) = delete;
    ViewPicture& operator=(const ViewPicture&) = delete;
    UInt32 at(int h, int v) const {
        const auto* p = pixelAddress(GetGWorldPixMap(world_), h, v);
        return (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3];
    }
    // Pixels of the colour inside r.
    int count(Rect r, UInt32 rgb) const {
        int n = 0;
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h) n += at(h, v) == rgb;
        return n;
    }
    Rect bounds_{0, 0, 150, 200};

private:
    GWorldPtr world_ = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved_;
};

TEST_F(ObjectMarksTest, ModesChooseTheObjectsAndTheirMarkColours) {
    constexpr UInt32 kMagenta = 0xFF00FF, kYellow = 0xFFFF00;
    OBJ** flagged = objectAtViewPoint(30, 30, kObjFlagNG);
    OBJ** counted = objectAtViewPoint(100, 30);               // NG results, not NG now
    OBJ** confirmed = objectAtViewPoint(150, 30, kObjFlagNG); // NG, stamp use value set
    OBJ** plain = objectAtViewPoint(30, 100);                 // nothing
    OBJ** hidden = objectAtViewPoint(100, 100, kObjFlagNG | kObjFlagHidden);
    for (OBJ** o : {counted, hidden, confirmed}) clearInfo(o);
    setTTLCounter(counted, 10, 3);
    setTTLCounter(hidden, 10, 3);
    setTTLCounter(confirmed, 10, 1);
    (**confirmed).refCon = 1;
    prefs::write<SInt32>(kYellowMarkSwitch, 1);
    auto mark = [](OBJ** o) {
        Rect r{};
        ui::getGloval1Rect(o, &r);
        return r;
    };
    struct Case {
        long mode;
        long examined;
        std::vector<OBJ**> drawn;
    };
    const Case cases[] = {
        {0, 2, {flagged, confirmed}},
        {4, 2, {flagged, confirmed}},
        {2, 4, {counted, confirmed}},
    };
    for (const Case& c : cases) {
        ViewPicture picture;
        EXPECT_EQ(ui::drawObjPoint(&picture.bounds_, c.mode, 0), c.examined) << c.mode;
        for (OBJ** o : {flagged, counted, confirmed, plain, hidden}) {
            const bool drawn = std::find(c.drawn.begin(), c.drawn.end(), o) != c.drawn.end();
            const int grey = picture.count(mark(o), 0x808080);
            EXPECT_EQ(grey < 100, drawn) << "mode " << c.mode << " object at " << mark(o).left;
        }
        // A confirmed NG object in use is yellow; NG results without the NG flag are magenta in
        // mode 2.
        EXPECT_GT(picture.count(mark(confirmed), kYellow), 0) << c.mode;
        EXPECT_EQ(picture.count(mark(counted), kMagenta) > 0, c.mode == 2);
    }
}

TEST_F(ObjectMarksTest, LabelsFollowTheLabelMaskAndBlinkingMarksRecordTheirPlace) {
    OBJ** o = objectAtViewPoint(150, 75, kObjFlagNG);
    // Its information record gives line 1, the number, shown as "(0)".
    ASSERT_EQ(clearInfo(o), 1);
    (**o).ngStopState = 1;
    Rect r{};
    ui::getGloval1Rect(o, &r);
    for (UInt32 mask : {0u, 2u}) {
        view(Rect{0, 0, 150, 200}, 0, 0, 1.0, mask);
        ViewPicture picture;
        ui::drawObjPoint(&picture.bounds_, 0, 0);
        // The label box starts one pixel right of the mark.
        EXPECT_EQ(picture.at(r.right + 1, r.top) == 0xFFFFFF, mask == 2) << mask;
    }
    EXPECT_EQ((**o).kindWords144[0], 1);
    Rect recorded{};
    std::memcpy(&recorded, &(**o).kindWords144[1], sizeof recorded);
    EXPECT_EQ(recorded, r);
}

TEST_F(ObjectMarksTest, StopOnClickEndsOnlyForAPressAfterTheStart) {
    objectAtViewPoint(30, 30, kObjFlagNG);
    objectAtViewPoint(60, 30, kObjFlagNG);
    // Held from the start: every object is drawn.
    input::inputState().buttonPressed(Point{0, 0});
    ViewPicture held;
    EXPECT_EQ(ui::drawObjPoint(&held.bounds_, 0, 1), 2);
    // Pressed once the drawing runs (after the state at its start was read): it ends before the
    // first object.
    input::inputState().buttonReleased(Point{0, 0});
    ViewPicture pressed;
    int polls = 0;
    input::inputState().setPump([&polls] {
        if (++polls == 2) input::inputState().buttonPressed(Point{0, 0});
    });
    EXPECT_EQ(ui::drawObjPoint(&pressed.bounds_, 0, 1), 0);
    input::inputState().setPump({});
}

// ---- Brightness search ----

// A 16-bit board world of seeded noise smoothed into blobs, so that sums differ from place to place.
std::unique_ptr<PixelWorld> seededBoard(Rect bounds, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<int> coarse(64 * 64);
    for (int& c : coarse) c = int(rng() % 32);
    return std::make_unique<PixelWorld>(bounds, [&](int h, int v) {
        const int a = coarse[std::size_t((v / 7) % 64 * 64 + (h / 9) % 64)];
        const int b = int(rng() % 4);
        const int r = (a + b) & 31, g = (a * 3 + b) & 31, bl = (31 - a) & 31;
        return UInt16((r << 10) | (g << 5) | bl);
    });
}

long brightnessOf(const PixelWorld& w, int h, int v) {
    const UInt16 p = w.get(h, v);
    return ((p >> 10) & 31) + ((p >> 5) & 31) + (p & 31);
}

// Every centre tried by summing its window pixel by pixel: the first least difference.
SInt32 bruteForceSeek(const PixelWorld& board, OBJ** o, Rect view, long reference) {
    const Rect f = (**o).rect;
    const short w = short(f.right - f.left), h = short(f.bottom - f.top);
    const short mh = short((**o).searchMargins & 0xFF), mv = short((**o).searchMargins >> 8);
    Rect s{short(f.top - mv), short(f.left - mh), short(f.bottom + mv), short(f.right + mh)};
    SectRect(&s, &view, &s);
    s.left = short(s.left + w / 2);
    s.right = short(s.right - w / 2);
    s.top = short(s.top + h / 2);
    s.bottom = short(s.bottom - h / 2);
    long best = -1;
    SInt32 found = 0;
    for (int v = s.top; v < s.bottom; ++v)
        for (int c = s.left; c < s.right; ++c) {
            long sum = 0;
            for (int y = v - h / 2; y < v - h / 2 + h; ++y)
                for (int x = c - w / 2; x < c - w / 2 + w; ++x) sum += brightnessOf(board, x, y);
            const long diff = std::labs(sum - reference);
            if (best < 0 || diff < best) {
                best = diff;
                found = SInt32((v << 16) + c);
            }
        }
    return found;
}

class BrightnessSearchTest : public ObjectMarksTest {
protected:
    // An object whose first picture is the board's pixels at `from` (its own rectangle `at`).
    OBJ** objectWithPicture(const PixelWorld& board, Rect at, Rect from, UInt16 margins) {
        OBJ** o = objectAtViewPoint(0, 0);
        (**o).rect = at;
        (**o).searchMargins = margins;
        PicHandle picture = getWorldPicture(board.w, from);
        EXPECT_NE(picture, nullptr);
        obj::setPicSlot(o, 0, picture);
        (**o).picNum = 1;
        return o;
    }
    static long pictureSum(const PixelWorld& board, Rect from) {
        long sum = 0;
        for (int v = from.top; v < from.bottom; ++v)
            for (int h = from.left; h < from.right; ++h) sum += brightnessOf(board, h, v);
        return sum;
    }
};

TEST_F(BrightnessSearchTest, EqualsTheBruteForceOnSeededBoards) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed * 7919);
        const auto board = seededBoard(tv, seed);
        const short w = short(9 + rng() % 40), h = short(7 + rng() % 30);
        const short left = short(rng() % (640 - w)), top = short(rng() % (480 - h));
        const Rect at{top, left, short(top + h), short(left + w)};
        // The picture comes from somewhere else on the board, often near the object.
        const short dx = short(int(rng() % 21) - 10), dy = short(int(rng() % 21) - 10);
        Rect from = at;
        OffsetRect(&from, dx, dy);
        if (from.left < 0 || from.top < 0 || from.right > 640 || from.bottom > 480) from = at;
        const UInt16 margins = UInt16((1 + rng() % 12) | ((1 + rng() % 12) << 8));
        OBJ** o = objectWithPicture(*board, at, from, margins);
        EXPECT_EQ(ui::seekObj(o, board->w), bruteForceSeek(*board, o, tv, pictureSum(*board, from)))
            << "seed " << seed;
    }
}

// A black board with one bright patch: only the window that covers the whole patch reaches its sum.
std::unique_ptr<PixelWorld> patchBoard(Rect bounds, Rect patch) {
    return std::make_unique<PixelWorld>(bounds, [patch](int h, int v) {
        const bool in = h >= patch.left && h < patch.right && v >= patch.top && v < patch.bottom;
        return UInt16(in ? 0x4210 + (h * 7 + v * 3) % 0x3000 : 0);
    });
}

TEST_F(BrightnessSearchTest, OwnMarginsSearchTheirPixelsWhateverTheDivisor) {
    prefs::write<SInt32>(kPrefFindAreaScale, 2);
    const Rect at{200, 300, 215, 321}; // 21 × 15: centre (310, 207)
    struct Case {
        short dx, dy;
        bool reachable;
    };
    const Case cases[] = {{8, -8, true}, {-8, 8, true}, {0, 0, true}, {9, 0, false}, {0, -9, false}};
    for (const Case& c : cases) {
        Rect from = at;
        OffsetRect(&from, c.dx, c.dy);
        const auto board = patchBoard(tv, from);
        OBJ** o = objectWithPicture(*board, at, from, 0x0808);
        const SInt32 found = ui::seekObj(o, board->w);
        const short h = short(found & 0xFFFF), v = short(found >> 16);
        EXPECT_GE(h, 310 - 8);
        EXPECT_LE(h, 310 + 8);
        EXPECT_GE(v, 207 - 8);
        EXPECT_LE(v, 207 + 8);
        if (c.reachable) {
            EXPECT_EQ(found, SInt32(((207 + c.dy) << 16) + 310 + c.dx)) << c.dx << "," << c.dy;
        }
    }
}

TEST_F(BrightnessSearchTest, WithoutMarginsTheDivisorSetsThemAndNoSearchGivesZero) {
    const Rect at{100, 100, 121, 141}; // 41 × 21
    Rect from = at;
    OffsetRect(&from, 4, -2);
    const auto board = patchBoard(tv, from);
    struct Case {
        SInt32 divisor;
        SInt32 expected;
    };
    // Divisor 8: margins 5 and 2 reach the picture's place; 0 sets none: only the object's own
    // centre is tried.
    const Case cases[] = {{8, SInt32(((110 - 2) << 16) + 120 + 4)}, {0, SInt32((110 << 16) + 120)}};
    for (const Case& c : cases) {
        prefs::write<SInt32>(kPrefFindAreaScale, c.divisor);
        EXPECT_EQ(ui::seekObj(objectWithPicture(*board, at, from, 0), board->w), c.expected) << c.divisor;
    }
    // An object turned inside out cannot have a world; one outside the TV picture has no centre.
    OBJ** inverted = objectWithPicture(*board, at, from, 0x0404);
    (**inverted).rect = Rect{121, 141, 100, 100};
    EXPECT_EQ(ui::seekObj(inverted, board->w), 0);
    OBJ** outside = objectWithPicture(*board, at, from, 0x0404);
    (**outside).rect = Rect{600, 800, 621, 841};
    EXPECT_EQ(ui::seekObj(outside, board->w), 0);
}

TEST_F(BrightnessSearchTest, TheSearchStaysInsideAPortSmallerThanTheTvPicture) {
    const Rect small{0, 0, 40, 60};
    const auto board = seededBoard(small, 9);
    const Rect at{10, 20, 25, 41};
    OBJ** o = objectWithPicture(*board, at, at, 0x3030);
    EXPECT_EQ(ui::seekObj(o, board->w), bruteForceSeek(*board, o, small, pictureSum(*board, at)));
}

} // namespace
} // namespace q7n::test

// The review view of an NG place drawn into an offscreen world that holds a camera picture of the
// generated board: the blinking frame on the fake clock, the result text size, the pack reference
// text, the fillet overlay's place and the on-screen button of the camera view.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <array>
#include <cstring>
#include <tuple>
#include <vector>

#include "checks/matching/ocr_check.h"
#include "checks/matching/ocr_param.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/fillet/fillet_red_image.h"
#include "inspection/fillet/fillet_rules.h"
#include "inspection/marking/recheck_drawing.h"
#include "inspection/marking/recheck_hooks.h"
#include "inspection/marking/tests/marking_fixture.h"
#include "inspection/view_zoom.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/pack_record.h"
#include "platform/qd/gport.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "sim/camera_sim.h"

namespace q7n::test {
namespace {

// A 32-bit world of the camera view's size holding the board as the camera sees it at a stage
// position (A, R, G, B in memory).
GWorldPtr cameraPictureWorld() {
    static const cv::Mat board = sim::generatedBoardImage(2048, 1536);
    const cv::Mat frame = sim::cutBoard(board, sim::StagePoint{2560, 1900}, 200, 640, 480);
    GWorldPtr w = nullptr;
    const Rect bounds{0, 0, 480, 640};
    if (NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0) != noErr) return nullptr;
    PixMapHandle pm = GetGWorldPixMap(w);
    auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    const SInt32 rowBytes = GetPixRowBytes(pm);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const cv::Vec3b bgr = frame.at<cv::Vec3b>(y, x);
            UInt8* p = base + y * rowBytes + x * 4;
            p[0] = 255;
            p[1] = bgr[2];
            p[2] = bgr[1];
            p[3] = bgr[0];
        }
    return w;
}

struct Argb {
    UInt8 a, r, g, b;
};

Argb pixelAt(GWorldPtr w, int h, int v) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const auto* p = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + h * 4;
    return Argb{p[0], p[1], p[2], p[3]};
}

bool sameArea(GWorldPtr a, GWorldPtr b, const Rect& r) {
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            const Argb x = pixelAt(a, h, v), y = pixelAt(b, h, v);
            if (x.r != y.r || x.g != y.g || x.b != y.b) return false;
        }
    return true;
}

void copyWorld(GWorldPtr from, GWorldPtr to) {
    Rect r{};
    GetPortBounds(from, &r);
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(from)),
             reinterpret_cast<const BitMap*>(*GetGWorldPixMap(to)), &r, &r, srcCopy, nullptr);
}

class RecheckDrawingTest : public MarkingModelTest {
protected:
    void SetUp() override {
        MarkingModelTest::SetUp();
        q7n::qd::registerPortContexts(); // the frame is drawn through a context over the world
        picture = cameraPictureWorld();
        target = cameraPictureWorld();
        ASSERT_TRUE(picture && target);
        blinkTick = 0;
        prefs::write<SInt32>(kPrefResultTextSize, 12);
    }
    void TearDown() override {
        DisposeGWorld(picture);
        DisposeGWorld(target);
        MarkingModelTest::TearDown();
    }

    // One review drawing of obj into the target, over a clean camera picture.
    float draw(OBJ** obj, UInt32 flags = 0) {
        copyWorld(picture, target);
        return DrawResultForObjRecheking(obj, kCamera, nullptr, nullptr, RGBColor{65535, 65535, 65535},
                                         &flags, nullptr, target, Point{0, 0});
    }

    // Whether the top-left corner bracket of the object's frame (its top edge, 8 pixels from
    // the corner, 2 wide) is drawn in red.
    bool bracketShown(const Rect& r) const {
        for (int v = r.top - 2; v <= r.top + 1; ++v) {
            const Argb p = pixelAt(target, r.left + 4, v);
            if (p.r > 200 && p.g < 80 && p.b < 80) return true;
        }
        return false;
    }

    // A pack over the centre of the view whose children carry the NG flags given.
    static OBJ** pack(const std::vector<bool>& childNG) {
        OBJ** p = place(60000, 45000, true, kKindPACK);
        (**p).ngCode = 1;
        const long n = long(childNG.size());
        auto* rec = reinterpret_cast<SymbolObjUni**>(NewHandleClear(q7n::pack::recordSize(n)));
        (**rec).head.type = SymbolObjTypeUniversal;
        (**rec).head.version = 1;
        q7n::pack::setCount(rec, SInt32(n));
        addUniversalHandleTypes(p, reinterpret_cast<UniObj**>(rec));
        for (long i = 0; i < n; ++i) {
            // Pack children belong to their pack, not to the side's list.
            OBJ** child = newDefaultObj(kObjBaseSize);
            (**child).kind = kKindRECT;
            (**child).rect = (**p).rect;
            if (childNG[std::size_t(i)]) (**child).flags |= kObjFlagNG;
            (**child).ngCode = childNG[std::size_t(i)] ? 1 : 0;
            q7n::pack::setInstance(q7n::pack::record(p), i, child);
        }
        return p;
    }

    static constexpr Rect kCamera{0, 0, 480, 640};
    GWorldPtr picture = nullptr;
    GWorldPtr target = nullptr;
    FakeClock clock;
};

void advanceToTick(FakeClock& clock, UInt32 tick) {
    const std::int64_t due = std::int64_t(tick) * 1'000'000 / 60 + 1;
    const std::int64_t now = clock.monotonicMicros();
    if (due > now) clock.advanceMicros(due - now);
}

// A view redrawn every tick shows the corner brackets for 112 ticks and hides them for 16, in
// every period of 128 ticks from the restart of the blink.
TEST_F(RecheckDrawingTest, BracketsBlinkOnTheClock) {
    OBJ** obj = place(60000, 45000);
    const Rect r = (**obj).rect; // centred in the view already
    const UInt32 start = time::ticks() + 1;
    advanceToTick(clock, start);
    draw(obj, 1);
    ASSERT_EQ(blinkTick, start);
    std::array<bool, 256> shown{};
    for (UInt32 t = 0; t < 256; ++t) {
        advanceToTick(clock, start + t);
        draw(obj);
        shown[t] = bracketShown(r);
    }
    for (int period = 0; period < 2; ++period) {
        int on = 0;
        for (int t = 0; t < 128; ++t) on += shown[std::size_t(period * 128 + t)];
        EXPECT_EQ(on, 112) << "period " << period;
        for (int t = 0; t < 128; ++t)
            EXPECT_EQ(shown[std::size_t(period * 128 + t)], (t & 112) <= 111) << "tick " << t;
    }
}

// The result text size is kept within 9..48 and the clamped value is stored back.
TEST_F(RecheckDrawingTest, ResultTextSizeClampedAndStoredBack) {
    OBJ** obj = place(60000, 45000);
    (**obj).ngCode = 1;
    const struct {
        SInt32 stored, expected;
    } cases[] = {{60, 48}, {5, 9}, {9, 9}, {48, 48}, {20, 20}, {0, 9}, {-3, 9}};
    for (const auto& c : cases) {
        prefs::write<SInt32>(kPrefResultTextSize, c.stored);
        draw(obj);
        EXPECT_EQ(prefs::read<SInt32>(kPrefResultTextSize), c.expected) << c.stored;
    }
}

// The reference text box of a pack needs NG children: without one the pack gets its plain result
// text, and nothing is drawn above the frame.
TEST_F(RecheckDrawingTest, PackReferenceTextOnlyWithNGChildren) {
    prefs::write<SInt32>(kPrefPackReferenceText, 1);
    const struct {
        std::vector<bool> children;
        bool box;
    } cases[] = {{{false, false}, false}, {{}, false}, {{false, true}, true}};
    for (const auto& c : cases) {
        OBJ** p = pack(c.children);
        const Rect r = (**p).rect;
        draw(p);
        EXPECT_EQ(lastDrawingShowedReferenceBox(), c.box) << c.children.size();
        // Above the frame's brackets, where the reference box goes.
        const Rect above{short(r.top - 30), short(r.left - 20), short(r.top - 4), short(r.right + 20)};
        EXPECT_EQ(sameArea(picture, target, above), !c.box) << c.children.size();
        // The plain result text goes below the frame in both cases.
        const Rect below{short(r.bottom + 4), short(r.left - 20), short(r.bottom + 30), short(r.right + 20)};
        if (!c.box) {
            EXPECT_FALSE(sameArea(picture, target, below)) << "plain result text below the frame";
        }
    }
}

// The fillet overlay lands where the fillet was found: the measure offset's high byte moves it
// horizontally, its low byte vertically, as the fillet judgement packs the word.
TEST_F(RecheckDrawingTest, FilletOverlayFollowsTheMeasureOffset) {
    OBJ** obj = place(60000, 45000);
    const Rect r = (**obj).rect;
    const struct { long h, v; } cases[] = {{3, 0}, {0, -2}, {-3, 2}, {0, 0}};
    for (const auto& c : cases) {
        const UInt16 word = q7n::inspection::fillet::measureOffsetWord(c.h, c.v);
        obj::set<UInt16>(obj, kObjMeasureOffset, word);
        const Rect moved = filletDisplayRect(obj, r);
        EXPECT_EQ(moved.left, r.left + c.h) << word;
        EXPECT_EQ(moved.top, r.top + c.v) << word;
        EXPECT_EQ(moved.right - moved.left, r.right - r.left);
    }

    // High byte 3, low byte 0: the overlay over the camera picture starts 3 pixels right.
    obj::set<UInt16>(obj, kObjMeasureOffset, 0x0300);
    GWorldPtr red = cameraPictureWorld();
    copyWorld(picture, target);
    DisplayFillte(obj, filletDisplayRect(obj, r), red, target);
    const int row = (r.top + r.bottom) / 2;
    for (int h = r.left; h < r.left + 3; ++h) {
        const Argb a = pixelAt(target, h, row), b = pixelAt(picture, h, row);
        EXPECT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << "left of the moved overlay, column " << h;
    }
    EXPECT_FALSE(
        sameArea(picture, target, Rect{short(row), short(r.left + 3), short(row + 1), short(r.right + 3)}));
    for (int h = r.right + 3; h < r.right + 6; ++h) {
        const Argb a = pixelAt(target, h, row), b = pixelAt(picture, h, row);
        EXPECT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << "right of the moved overlay, column " << h;
    }
    DisposeGWorld(red);
}

// The same through the review drawing of the camera view itself: with the fillet overlay asked
// for, the red picture lands over the object moved 3 pixels right by the measure offset 0x0300.
TEST_F(RecheckDrawingTest, LiveReviewMovesTheFilletOverlayByTheMeasureOffset) {
    OBJ** obj = place(60000, 45000);
    (**obj).flags |= 0x200; // the fillet overlay is wanted
    obj::set<UInt16>(obj, kObjMeasureOffset, q7n::inspection::fillet::measureOffsetWord(3, 0));
    prefs::write<UInt8>(kPrefReviewDisplayBits, 4);
    const Rect r = (**obj).rect;
    GWorldPtr frame = cameraPictureWorld(), red = cameraPictureWorld();
    ASSERT_TRUE(frame && red);
    const auto saved = std::make_tuple(gWorld, gVDWorld, gWorld2, gVDWorld2);
    gWorld = target;
    gVDWorld = frame;
    gWorld2 = red;
    gVDWorld2 = nullptr;
    badNGList list{};
    list.currentObject = obj;
    copyWorld(picture, target);
    DrawResultForObjRecheking(&list, nullptr);
    // The red capture made the frame companion it lacked; the pictures handed in stay the test's.
    if (gVDWorld2 != nullptr && gVDWorld2 != frame && gVDWorld2 != red && gVDWorld2 != target)
        DisposeGWorld(gVDWorld2);
    std::tie(gWorld, gVDWorld, gWorld2, gVDWorld2) = saved;
    EXPECT_EQ(gfilletDisp, 1);
    // Between the brackets' rows, where only the overlay changes the picture.
    const int row = (r.top + r.bottom) / 2;
    EXPECT_TRUE(
        sameArea(picture, target, Rect{short(row), short(r.left + 2), short(row + 1), short(r.left + 3)}));
    EXPECT_FALSE(
        sameArea(picture, target, Rect{short(row), short(r.left + 3), short(row + 1), short(r.left + 4)}));
    EXPECT_FALSE(
        sameArea(picture, target, Rect{short(row), short(r.right + 2), short(row + 1), short(r.right + 3)}));
    EXPECT_TRUE(
        sameArea(picture, target, Rect{short(row), short(r.right + 4), short(row + 1), short(r.right + 5)}));
    DisposeGWorld(frame);
    DisposeGWorld(red);
}

// With the review's work image the camera picture is magnified twice about the view's centre
// when the doubled place still fits 32 pixels inside the view; the scale says so.
TEST_F(RecheckDrawingTest, WorkImageMagnifiesTwiceWhenThePlaceFits) {
    GWorldPtr work = cameraPictureWorld();
    ASSERT_TRUE(work);
    const struct {
        SInt32 workImage;
        int halfSize; // half the object's width and height
        float scale;
        bool magnified;
    } cases[] = {{0, 10, 1.0f, false}, {1, 10, 2.0f, true}, {1, 100, 2.0f, true}, {1, 110, 1.0f, false}};
    for (const auto& c : cases) {
        prefs::write<SInt32>(kPrefReviewWorkImage, c.workImage);
        OBJ** obj = place(60000, 45000);
        (**obj).rect = Rect{short(240 - c.halfSize), short(320 - c.halfSize), short(240 + c.halfSize),
                            short(320 + c.halfSize)};
        copyWorld(picture, target);
        UInt32 flags = 0;
        const float scale = DrawResultForObjRecheking(
            obj, kCamera, work, nullptr, RGBColor{65535, 65535, 65535}, &flags, nullptr, target, Point{0, 0});
        EXPECT_FLOAT_EQ(scale, c.scale) << c.workImage << " " << c.halfSize;
        // Away from the frame and the texts: the view's top-left corner shows the picture's
        // point a quarter in from the corner when magnified.
        const Argb shown = pixelAt(target, 40, 40), quarter = pixelAt(picture, 160 + 20, 120 + 20),
                   same = pixelAt(picture, 40, 40);
        const Argb expected = c.magnified ? quarter : same;
        EXPECT_TRUE(shown.r == expected.r && shown.g == expected.g && shown.b == expected.b)
            << c.workImage << " " << c.halfSize;
    }
    DisposeGWorld(work);
}

// The overlay picture darkens the view through the per-channel minimum; its key colour leaves
// the picture as it is.
TEST_F(RecheckDrawingTest, OverlayDarkensAndTheKeyColourLeavesThePicture) {
    GWorldPtr work = cameraPictureWorld(), overlay = nullptr;
    const Rect bounds{0, 0, 20, 20};
    ASSERT_EQ(NewGWorld(&overlay, 32, &bounds, nullptr, nullptr, 0), noErr);
    const RGBColor key{65535, 65535, 65535}, black{0, 0, 0};
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(overlay, nullptr);
    RGBForeColor(&key);
    PaintRect(&bounds);
    const Rect dark{0, 0, 20, 10};
    RGBForeColor(&black);
    PaintRect(&dark); // left half black, right half the key colour
    SetGWorld(savedPort, savedDevice);
    OBJ** obj = place(60000, 45000);
    const Rect r = (**obj).rect;
    copyWorld(picture, target);
    UInt32 flags = 0;
    DrawResultForObjRecheking(obj, kCamera, work, overlay, key, &flags, nullptr, target, Point{0, 0});
    const int row = (r.top + r.bottom) / 2;
    const Argb left = pixelAt(target, r.left + 5, row), right = pixelAt(target, r.right - 5, row),
               before = pixelAt(picture, r.right - 5, row);
    EXPECT_TRUE(left.r == 0 && left.g == 0 && left.b == 0);
    EXPECT_TRUE(right.r == before.r && right.g == before.g && right.b == before.b);
    EXPECT_TRUE(sameArea(picture, target, Rect{40, 40, 60, 60})) << "the key colour elsewhere";
    DisposeGWorld(work);
    DisposeGWorld(overlay);
}

// The NG frames of one camera field: the NG, shown objects of that field only, each grown by 5 and
// the pen size, in the frame colour.
TEST_F(RecheckDrawingTest, NGFramesOfOneField) {
    prefs::write<SInt32>(kPrefNgFrameStyle, 2);
    prefs::write<SInt32>(kPrefNgFrameColor, 0xFF0000);
    OBJ** ng = place(60000, 45000, true, kKindRECT, -100, -60);
    OBJ** good = place(60000, 45000, false, kKindRECT, 100, -60);
    OBJ** hidden = place(60000, 45000, true, kKindRECT, -100, 60);
    (**hidden).flags |= kObjFlagHidden;
    OBJ** otherField = place(61000, 45000, true, kKindRECT, 100, 60);
    copyWorld(picture, target);
    DrawNGObjectFrame(target, LongPoint{60000, 45000});
    auto framed = [&](OBJ** o) {
        const Rect r = (**o).rect;
        const Argb p = pixelAt(target, r.left - 7 + 10, r.top - 7);
        return p.r == 255 && p.g == 0 && p.b == 0;
    };
    EXPECT_TRUE(framed(ng));
    EXPECT_FALSE(framed(good));
    EXPECT_FALSE(framed(hidden));
    EXPECT_FALSE(framed(otherField));
}

// An NG extra-part object of the field also gets its difference frames, mapped from the shown
// image onto the port; other kinds do not ask for them.
TEST_F(RecheckDrawingTest, NGFramesAskForTheExtraPartsDifferenceFrames) {
    hooks::Hooks<marking::RecheckDrawingHooks>::Scoped scope;
    struct Call {
        OBJ** obj;
        CGrafPtr port;
        Rect src, dst;
    };
    std::vector<Call> calls;
    recheckHooks().DrawEP_ErrorLavel = [&](OBJ** o, CGrafPtr port, const Rect* src, const Rect* dst) {
        calls.push_back(Call{o, port, *src, *dst});
    };
    OBJ** ep = place(60000, 45000, true, kKindEP, -100, -60);
    place(60000, 45000, true, kKindRECT, 100, -60);
    DrawNGObjectFrame(target, LongPoint{60000, 45000});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].obj, ep);
    EXPECT_EQ(calls[0].port, target);
    Rect bounds{};
    GetPortBounds(target, &bounds);
    const Rect shown = q7n::inspection::viewZoomState().tvRect;
    EXPECT_EQ(std::memcmp(&calls[0].dst, &bounds, sizeof bounds), 0);
    EXPECT_EQ(std::memcmp(&calls[0].src, &shown, sizeof shown), 0);
}

// The review of a solder-ball or flexible-board object draws its spots over the whole picture,
// moved as far as the centring moved the picture's place in the camera view, in the blink mode;
// other kinds draw none.
TEST_F(RecheckDrawingTest, SolderBallSpotsFollowThePicturesCentring) {
    hooks::Hooks<marking::RecheckDrawingHooks>::Scoped scope;
    struct Call {
        OBJ** obj;
        unsigned char mode;
        long dx, dy;
        CGContextRef context;
    };
    std::vector<Call> calls;
    recheckHooks().drawSloderBallResult = [&](OBJ** o, unsigned char mode, long dx, long dy, CGContextRef c) {
        calls.push_back(Call{o, mode, dx, dy, c});
    };
    // A turned flexible-board object's context: made over a scratch picture, restored and
    // released by the drawing (the sanitizer sees a context that is not).
    std::vector<OBJ**> contextsAsked;
    std::vector<UInt8> scratchPixels(16 * 16 * 4);
    const vImage_Buffer scratch{scratchPixels.data(), 16, 16, 16 * 4};
    recheckHooks().drawFlexiPCBTypeCGContext = [&](OBJ** o, Rect) -> CGContextRef {
        contextsAsked.push_back(o);
        CGContextRef c = q7n::cg::createContext(scratch, 32, nullptr);
        if (c) CGContextSaveGState(c);
        return c;
    };
    struct Case {
        SInt16 kind;
        Rect camera;
        SInt16 angle;
        bool drawn;
        long dx, dy;
        bool turned;
    };
    const Case cases[] = {
        {kKindSLBL, kCamera, 0, true, 0, 0, false},
        {kKindSLBL, Rect{0, 0, 520, 800}, 0, true, 80, 20, false},
        {kKindFLXD, Rect{0, 0, 520, 800}, 0, true, 80, 20, false},
        {kKindFLXD, Rect{0, 0, 520, 800}, 30, true, 80, 20, true},
        {kKindSLBL, Rect{0, 0, 520, 800}, 30, true, 80, 20, false},
        {kKindRECT, Rect{0, 0, 520, 800}, 0, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        calls.clear();
        contextsAsked.clear();
        OBJ** o = place(60000, 45000, true, c.kind);
        (**o).rollAngle = c.angle;
        UInt32 flags = 0;
        DrawResultForObjRecheking(o, c.camera, nullptr, nullptr, RGBColor{65535, 65535, 65535}, &flags,
                                  nullptr, target, Point{0, 0});
        ASSERT_EQ(calls.size(), c.drawn ? 1u : 0u);
        if (!c.drawn) continue;
        EXPECT_EQ(calls[0].obj, o);
        EXPECT_EQ(calls[0].mode, 0);
        EXPECT_EQ(calls[0].dx, c.dx);
        EXPECT_EQ(calls[0].dy, c.dy);
        EXPECT_EQ(calls[0].context != nullptr, c.turned);
        EXPECT_EQ(contextsAsked.size(), c.turned ? 1u : 0u);
    }
}

// The NG re-check view of an extra-part object hands its port to the operator's view of the
// check; other kinds do not.
TEST_F(RecheckDrawingTest, TheRecheckViewOfAnExtraPartObjectIsItsOperatorsView) {
    hooks::Hooks<marking::RecheckDrawingHooks>::Scoped scope;
    std::vector<std::pair<CGrafPtr, OBJ**>> calls;
    recheckHooks().EPEditView = [&](CGrafPtr port, OBJ** o) { calls.emplace_back(port, o); };
    OBJ** ep = place(60000, 45000, true, kKindEP);
    draw(ep);
    draw(place(60000, 45000, true, kKindRECT));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, target);
    EXPECT_EQ(calls[0].second, ep);
}

// Where the extra-part check would ask before learning, the re-check view writes why over its
// top-left corner (the count of differences handed on); otherwise it writes nothing there.
TEST_F(RecheckDrawingTest, AnExtraPartObjectThatWouldAskShowsTheTooManyText) {
    hooks::Hooks<marking::RecheckDrawingHooks>::Scoped scope;
    OBJ** ep = place(60000, 45000, true, kKindEP);
    std::vector<UInt32> asked;
    recheckHooks().GetTooManyEP_Error_Str = [&](char* text, std::size_t size, UInt32 count) {
        asked.push_back(count);
        std::snprintf(text, size, "Too many differences %u", unsigned(count));
    };
    recheckHooks().canValidLearn = [](OBJ**, UInt32* count) {
        *count = 12;
        return true;
    };
    draw(ep);
    EXPECT_TRUE(asked.empty());
    GWorldPtr quiet = cameraPictureWorld();
    ASSERT_NE(quiet, nullptr);
    copyWorld(target, quiet);

    recheckHooks().canValidLearn = [](OBJ**, UInt32* count) {
        *count = 12;
        return false;
    };
    draw(ep);
    EXPECT_EQ(asked, std::vector<UInt32>{12});
    Rect bounds{};
    GetPortBounds(target, &bounds);
    const Rect text{short(bounds.top + 4), short(bounds.left + 16), short(bounds.top + 20),
                    short(bounds.left + 120)};
    EXPECT_FALSE(sameArea(target, quiet, text));
    const Rect below{short(bounds.top + 40), bounds.left, bounds.bottom, bounds.right};
    EXPECT_TRUE(sameArea(target, quiet, below));
    DisposeGWorld(quiet);
}

// An NG IC object's own marks are asked of the IC check with the NG-only flag and no turning
// offsets, over the place the view shows, into the view's world; only with the texts and the
// detail button, as for chip objects.
TEST_F(RecheckDrawingTest, ICMarksOnlyWithTextsAndDetailButton) {
    hooks::Hooks<marking::RecheckDrawingHooks>::Scoped scope;
    struct Call {
        Rect r;
        int angle, dh, dv, ngOnly;
        GrafPtr port;
    };
    std::vector<Call> calls;
    recheckHooks().DrawICType = [&](OBJ**, Rect r, int angle, int dh, int dv, int ngOnly) {
        GrafPtr port = nullptr;
        GetPort(&port);
        calls.push_back(Call{r, angle, dh, dv, ngOnly, port});
    };
    const UInt8 savedDetail = showDetailButton;
    const struct {
        SInt16 kind;
        SInt32 style;
        UInt8 detail;
        bool asked;
    } cases[] = {{kKindICType, 0x10000, 1, true},
                 {kKindICType, 0, 1, false},
                 {kKindICType, 0x10000, 0, false},
                 {kKindRECT, 0x10000, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        calls.clear();
        prefs::write<SInt32>(kPrefNgFrameStyle, c.style | 0x200000); // no picture box
        showDetailButton = c.detail;
        OBJ** obj = place(60000, 45000, true, c.kind);
        (**obj).ngCode = 122;
        draw(obj);
        ASSERT_EQ(calls.size(), c.asked ? 1u : 0u);
        if (!c.asked) continue;
        EXPECT_EQ(calls[0].ngOnly, 1);
        EXPECT_EQ(calls[0].dh, 0);
        EXPECT_EQ(calls[0].dv, 0);
        EXPECT_EQ(calls[0].angle, 0);
        EXPECT_EQ(calls[0].port, reinterpret_cast<GrafPtr>(target));
        // The object's place, centred and magnified in the camera view.
        EXPECT_GT(calls[0].r.right - calls[0].r.left, 0);
        EXPECT_LE(calls[0].r.left, 320);
        EXPECT_GE(calls[0].r.right, 320);
    }
    showDetailButton = savedDetail;
}

// An NG OCR object points at the text it read with the board view's arrow, turned a quarter
// back from the reading direction and scaled with the view; only with the texts and the detail
// button, and never without a read text to point at.
TEST_F(RecheckDrawingTest, OCRArrowOnlyWithTextsAndDetailButton) {
    hooks::Hooks<matching::OCRRunHooks>::Scoped scope;
    struct Arrow {
        short angle;
        float scale;
    };
    std::vector<Arrow> arrows;
    matching::ocrRunHooks().drawArrow = [&](Point, short angle, short, float scale) {
        arrows.push_back(Arrow{angle, scale});
    };
    Rect box{2, 2, 10, 18};
    plist::Data boxData;
    boxData.bytes.resize(sizeof box);
    std::memcpy(boxData.bytes.data(), &box, sizeof box);
    const plist::Dict read{{"ocr_text", "R4"}, {"ocr_angle", 0}, {"ocr_rect", plist::Array{boxData}}};
    const UInt8 savedDetail = showDetailButton;
    const struct {
        SInt32 style;
        UInt8 detail;
        bool withText;
        bool drawn;
    } cases[] = {
        {0x10000, 1, true, true}, {0, 1, true, false}, {0x10000, 0, true, false}, {0x10000, 1, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style + c.detail * 2 + c.withText * 4);
        arrows.clear();
        prefs::write<SInt32>(kPrefNgFrameStyle, c.style | 0x200000); // no picture box
        showDetailButton = c.detail;
        OBJ** obj = place(60000, 45000, true, kKindOCR);
        (**obj).ngCode = 131;
        (**obj).inspected = 1;
        plist::Dict param{{"ocr_proc", 0}, {"ocr_direction", 0}, {"match_string", "R47"}};
        if (c.withText) param["result_string"] = plist::Array{read};
        setParamToObj(obj, &param);
        draw(obj);
        ASSERT_EQ(arrows.size(), c.drawn ? 1u : 0u);
        if (!c.drawn) continue;
        EXPECT_EQ(arrows[0].angle, -90);
        EXPECT_GE(arrows[0].scale, 1.0f) << "the place is shown magnified";
    }
    showDetailButton = savedDetail;
}

// The on-screen button: placed 16 pixels in from the camera view's bottom-right corner, hovered
// when the mouse is over it, and with an empty title nothing is drawn and its last rectangle stays.
TEST_F(RecheckDrawingTest, OnScreenButtonOnLayerThree) {
    CGImageRef layer = cg::createImage(640, 480, 640 * 4);
    ASSERT_NE(layer, nullptr);
    int redraws = 0;
    hooks::Hooks<marking::RecheckDrawingHooks>::Scoped scope;
    recheckHooks().redrawViewLayer3 = [&] {
        ++redraws;
        std::memset(cg::imagePixels(layer), 0, 640 * 480 * 4);
        CGContextRef c = getCGImageContext(layer);
        drawOnScreen_Button(c);
        CGContextRelease(c);
    };
    auto layerEmpty = [&] {
        const auto* p = static_cast<const UInt8*>(cg::imagePixels(layer));
        for (std::size_t i = 0; i < 640u * 480u * 4u; ++i)
            if (p[i] != 0) return false;
        return true;
    };

    input::inputState().mouseMoved(Point{0, 0});
    EXPECT_FALSE(DrawOnscreenButton("Stop"));
    const Rect button = onScreenButtonFrame();
    EXPECT_EQ(button.right, 640 - 16);
    EXPECT_EQ(button.bottom, 480 - 16);
    EXPECT_GT(button.right - button.left, 24);
    EXPECT_FALSE(layerEmpty());

    input::inputState().mouseMoved(Point{short(button.top + 2), short(button.left + 2)});
    EXPECT_TRUE(DrawOnscreenButton("Stop"));

    eraseViewLayer3();
    EXPECT_TRUE(layerEmpty());
    const Rect kept = onScreenButtonFrame();
    EXPECT_EQ(std::memcmp(&kept, &button, sizeof kept), 0);
    input::inputState().mouseMoved(Point{0, 0});
    EXPECT_FALSE(DrawOnscreenButton(""));
    EXPECT_TRUE(layerEmpty());
    EXPECT_EQ(redraws, 4);
    CGImageRelease(layer);
}

} // namespace
} // namespace q7n::test

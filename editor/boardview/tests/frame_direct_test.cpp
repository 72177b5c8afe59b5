// The direct frame writer against the toolbox's FrameRect on a table of frames, pens and clips:
// the same bytes everywhere; and the port states it leaves to FrameRect.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "editor/boardview/frame_direct.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {
namespace {

// 60 rows of 80 pixels. The loops in background and the row count in bytes repeat these numbers
// and must change with them.
constexpr Rect kBounds{0, 0, 60, 80};

// Holds two worlds of the same size and depth: a receives what FrameRect draws and b what
// frameRectDirect writes. Both start from the same background, so equal bytes mean equal drawing.
class FrameDirectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The current world is saved before the two are made, and TearDown puts it back before
        // disposing of them, so that the current port is not left on a disposed world. The
        // optional is there for that early reset.
        savedWorld.emplace();
        ASSERT_EQ(NewGWorld(&a, 32, &kBounds, nullptr, nullptr, 0), noErr);
        ASSERT_EQ(NewGWorld(&b, 32, &kBounds, nullptr, nullptr, 0), noErr);
    }
    void TearDown() override {
        savedWorld.reset();
        DisposeGWorld(a);
        DisposeGWorld(b);
    }
    // A background that differs pixel by pixel, so a stray write shows.
    static void background(GWorldPtr w) {
        PixMapHandle pm = GetGWorldPixMap(w);
        auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
        for (int v = 0; v < 60; ++v)
            for (int h = 0; h < 80; ++h) {
                // Rows are stepped by the row bytes, which may be more than 80 x 4. h * 3 reaches
                // 237 and v * 4 reaches 236, so neither wraps in a byte and no two pixels are
                // alike.
                UInt8* p = base + v * GetPixRowBytes(pm) + h * 4;
                p[0] = 0xFF;
                p[1] = UInt8(h * 3);
                p[2] = UInt8(v * 4);
                p[3] = UInt8(h ^ v);
            }
    }
    static std::vector<UInt8> bytes(GWorldPtr w) {
        PixMapHandle pm = GetGWorldPixMap(w);
        const auto* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
        // Takes whole rows, any padding included, so a write past the 80th pixel counts as a
        // difference too.
        return std::vector<UInt8>(base, base + GetPixRowBytes(pm) * 60);
    }
    // Sets the same state in both worlds.
    template <class F> void both(F f) {
        // Pen, colour and clip belong to a port, so f has to run once with each world current.
        for (GWorldPtr w : {a, b}) {
            SetGWorld(w, nullptr);
            f();
        }
    }

    GWorldPtr a = nullptr, b = nullptr;
    std::optional<q7n::qd::SavedGWorld> savedWorld;
};

TEST_F(FrameDirectTest, WritesWhatFrameRectWrites) {
    // Besides a plain frame there are two that cross the world's edges, one 3 high and one 2 wide,
    // where opposite sides meet under a thick pen, an empty one, one wholly outside, and the full
    // bounds.
    const Rect frames[] = {{10, 10, 30, 40}, {-5, -8, 20, 25}, {50, 70, 75, 95},  {10, 10, 13, 50},
                           {10, 10, 40, 12}, {20, 20, 20, 40}, {70, 90, 80, 100}, {0, 0, 60, 80}};
    // Points are written v first, so {1, 3} is a pen 3 wide and 1 high. The 20 x 20 pen fills the
    // first frame, which is only 20 high.
    const Point pens[] = {{1, 1}, {2, 2}, {1, 3}, {4, 2}, {0, 0}, {20, 20}};
    const Rect clips[] = {{-100, -100, 200, 200}, {12, 15, 50, 35}, {0, 0, 0, 0}};
    const RGBColor colours[] = {{0, 0xFFFF, 0}, {0x1234, 0xABCD, 0xFF00}};
    int cases = 0;
    for (const Rect& f : frames)
        for (const Point& pen : pens)
            for (const Rect& clip : clips)
                for (const RGBColor& c : colours) {
                    SCOPED_TRACE(testing::Message() << "frame " << f.left << "," << f.top << "," << f.right
                                                    << "," << f.bottom << " pen " << pen.h << "x" << pen.v
                                                    << " clip " << clip.left << "," << clip.top);
                    background(a);
                    background(b);
                    both([&] {
                        RGBForeColor(&c);
                        PenSize(pen.h, pen.v);
                        ClipRect(&clip);
                    });
                    SetGWorld(a, nullptr);
                    FrameRect(&f);
                    SetGWorld(b, nullptr);
                    // True is expected even where nothing is drawn, as with the empty clip or the
                    // 0 x 0 pen.
                    ASSERT_TRUE(boardview::frameRectDirect(b, f));
                    ASSERT_EQ(bytes(a), bytes(b));
                    ++cases;
                }
    EXPECT_GT(cases, 0);
}

TEST_F(FrameDirectTest, LeavesOtherPenStatesToFrameRect) {
    const Rect f{10, 10, 30, 40};
    struct Case {
        const char* name;
        void (*set)();
    } cases[] = {
        {"grey pattern", [] { PenPat(&kQDGray); }},
        {"blend mode", [] { PenMode(blend); }},
        {"exclusive or", [] { PenMode(patXor); }},
        {"round clip",
         [] {
             RgnHandle r = NewRgn();
             const Rect o{5, 5, 40, 50};
             // While the region is open the oval is recorded and not drawn, and SetClip copies the
             // region, so r can be disposed of at once.
             OpenRgn();
             FrameOval(&o);
             CloseRgn(r);
             SetClip(r);
             DisposeRgn(r);
         }},
        {"hidden pen", [] { HidePen(); }}, // last: nothing shows it again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        background(b);
        SetGWorld(b, nullptr);
        // Undoes the pattern or mode of the previous row, and the ClipRect below undoes the round
        // clip.
        PenNormal();
        const Rect all{-1000, -1000, 1000, 1000};
        ClipRect(&all);
        c.set();
        // Taken after the state is set, so the comparison shows only what the refused call itself
        // wrote.
        const auto before = bytes(b);
        EXPECT_FALSE(boardview::frameRectDirect(b, f));
        EXPECT_EQ(bytes(b), before);
    }
    EXPECT_FALSE(boardview::frameRectDirect(nullptr, f));
}

} // namespace
} // namespace q7n::test

// The port ring: slots, counters and messages, and the lifetime of worlds that outlive their slot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/qd/tests/gport_test_world.h"

namespace {

using q7n::test::fillWorld;
using q7n::test::pixelAt;
using q7n::test::RGB8;

class GPortRingTest : public q7n::test::PortTest {};

TEST_F(GPortRingTest, SetUpPutsTheScreenPortIntoSlotZero) {
    GPortPtr screen = getCurrentPort();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->kind, kGPortKind);
    EXPECT_EQ(screen->portRect.top, -32767);
    EXPECT_EQ(screen->portRect.right, 32767);
    EXPECT_EQ(screen->ctx, nullptr);
    EXPECT_EQ(get_portStackCount(), 0);
    EXPECT_EQ(screen->txSize, 12);
    EXPECT_EQ(screen->pnSize.h, 1);
    EXPECT_EQ(screen->rgbBkColor.red, 0xFFFF);
    // Slot 0 current: one back is slot 99, never used yet.
    EXPECT_EQ(getCurrentPort_byIndex(-1), nullptr);
    EXPECT_EQ(getCurrentPort_byIndex(0), screen);
    EXPECT_EQ(getCurrentPort_byIndex(100), screen);
}

TEST_F(GPortRingTest, IndexCountsRoundTheRingInBothDirections) {
    std::vector<GPortPtr> ports;
    for (int i = 0; i < 99; ++i) ports.push_back(_NewPort());
    // Slot 99 is current; the ring is full.
    EXPECT_EQ(getCurrentPort(), ports[98]);
    EXPECT_EQ(getCurrentPort_byIndex(1), getCurrentPort_byIndex(-99));
    EXPECT_EQ(getCurrentPort_byIndex(-1), ports[97]);
    _DisposeGWorld(ports[5]); // makes slot 0 current
    EXPECT_EQ(getCurrentPort_byIndex(-1), ports[98]);
    EXPECT_EQ(getCurrentPort_byIndex(3), ports[2]);
}

TEST_F(GPortRingTest, SetPortMakesTheHoldingSlotCurrentAndCopiesForeignRecords) {
    GPortPtr a = _NewPort();
    GPortPtr b = _NewPort();
    EXPECT_EQ(getCurrentPort(), b);
    _SetPort(a);
    EXPECT_EQ(getCurrentPort(), a);
    const long count = get_portStackCount();

    GPort foreign = *a;
    foreign.pnLoc = Point{7, 9};
    _SetPort(&foreign);
    GPortPtr copy = getCurrentPort();
    EXPECT_NE(copy, &foreign);
    EXPECT_EQ(copy->pnLoc.h, 9);
    EXPECT_EQ(get_portStackCount(), count + 1);

    _SetPort(nullptr); // does nothing
    EXPECT_EQ(getCurrentPort(), copy);
}

TEST_F(GPortRingTest, MirrorAndTemporaryPortsAreSingle) {
    GPortPtr q = _NewQDPort();
    GPortPtr t = _NewTempPort();
    _NewPort();
    EXPECT_EQ(_NewQDPort(), q);
    EXPECT_EQ(getCurrentPort(), q);
    EXPECT_EQ(_NewTempPort(), t);
    EXPECT_TRUE(q->isQDPort);
    EXPECT_TRUE(t->isTempPort);
    _DisposeTempPort(q); // not a temporary port: nothing
    EXPECT_TRUE(q->isQDPort);
    _DisposeQDPort(q);
    EXPECT_FALSE(q->isQDPort);
    EXPECT_EQ(q->portRect.bottom, 0);
    EXPECT_NE(_NewQDPort(), nullptr);
}

TEST_F(GPortRingTest, TextSettingsAreStoredAndReadPerPort) {
    GPortPtr p = _NewPort();
    _TextFont(3);
    _TextFace(0x05);
    _TextMode(1);
    _TextSize(24);
    EXPECT_EQ(_GetPortTextFont(p), 3);
    EXPECT_EQ(_GetPortTextFace(p), 5);
    EXPECT_EQ(_GetPortTextMode(p), 1);
    EXPECT_EQ(_GetPortTextSize(p), 24);
    EXPECT_EQ(_GetPortTextSize(nullptr), 12);
    EXPECT_EQ(_GetPortTextFace(nullptr), 0);
    _PenSize(3, 2);
    EXPECT_EQ(p->pnSize.h, 3);
    EXPECT_EQ(p->pnSize.v, 2);
    _MoveTo(5, 6);
    _Move(1, -2);
    EXPECT_EQ(p->pnLoc.h, 6);
    EXPECT_EQ(p->pnLoc.v, 4);
    _LineTo(10, 10); // no context: only the pen moves
    EXPECT_EQ(p->pnLoc.h, 10);
    const RGBColor c{1, 2, 3};
    _RGBForeColor(&c);
    RGBColor got{};
    _GetForeColor(&got);
    EXPECT_EQ(got.blue, 3);
}

TEST_F(GPortRingTest, WorldsOfOtherDepthsHavePixelsButNoContext) {
    GPortPtr w = nullptr;
    const Rect bounds{0, 0, 4, 8};
    EXPECT_EQ(_NewGWorld(&w, 8, &bounds), 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ctx, nullptr);
    EXPECT_EQ(w->depth, 0);
    EXPECT_EQ(w->image->rowBytes, 32u);
    _PaintRect(&bounds); // nothing to draw with

    GPortPtr empty = nullptr;
    const Rect none{5, 5, 5, 9};
    EXPECT_EQ(_NewGWorld(&empty, 32, &none), 0);
    EXPECT_EQ(empty->image->data, nullptr);
    _PaintRect(&none);
    _DisposeGWorld(empty);
    EXPECT_EQ(getCurrentPort(), getCurrentPort_byIndex(0));
}

TEST_F(GPortRingTest, DisposedWorldLetsGoOfItsPixelsAndSlotZeroBecomesCurrent) {
    GPortPtr screen = getCurrentPort();
    GPortPtr w = nullptr;
    const Rect bounds{0, 0, 10, 10};
    _NewGWorld(&w, 32, &bounds);
    _DisposeGWorld(w);
    EXPECT_EQ(w->image, nullptr);
    EXPECT_EQ(w->ctx, nullptr);
    EXPECT_EQ(w->portRect.right, 0);
    EXPECT_EQ(getCurrentPort(), screen);
    _PaintRect(&bounds); // the screen port cannot draw; nothing happens
}

// The ring comes round to the first world on the 101st allocation. The world must stay whole:
// its pixels, its context and its record, and it must draw when made current again.
TEST_F(GPortRingTest, HundredAndOneWorldsLeaveTheFirstDrawableAndIntact) {
    const Rect bounds{0, 0, 6, 6};
    std::vector<GPortPtr> worlds;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 101; ++i) {
        GPortPtr w = nullptr;
        ASSERT_EQ(_NewGWorld(&w, i % 2 ? 16 : 32, &bounds), 0);
        fillWorld(w, 0, 0, 255);
        worlds.push_back(w);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "portStackCount = 101\n");
    EXPECT_EQ(get_portStackCount(), 101);

    GPortPtr first = worlds[0];
    ASSERT_NE(first->image, nullptr);
    ASSERT_NE(first->ctx, nullptr);
    EXPECT_EQ(first->portRect.right, 6);
    EXPECT_EQ(pixelAt(first, 5, 5), (RGB8{0, 0, 255}));
    // The 101st world took slot 1; the first is no longer in the ring, but is still a port.
    EXPECT_EQ(getCurrentPort(), worlds[100]);
    EXPECT_EQ(getCurrentPort_byIndex(-1), worlds[99]); // slot 0: the screen port's slot went to world 100

    testing::internal::CaptureStdout();
    _SetPort(first);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(getCurrentPort(), first);
    const RGBColor red{0xFFFF, 0, 0};
    _RGBForeColor(&red);
    const Rect r{1, 1, 3, 3};
    _PaintRect(&r);
    EXPECT_EQ(pixelAt(first, 1, 1), (RGB8{255, 0, 0}));
    EXPECT_EQ(pixelAt(first, 4, 4), (RGB8{0, 0, 255}));
    // Every other world kept its pixels too.
    for (GPortPtr w : worlds)
        EXPECT_EQ(pixelAt(w, 5, 0), (w->depth == 16 ? RGB8{0, 0, 248} : RGB8{0, 0, 255}));

    testing::internal::CaptureStdout();
    for (GPortPtr w : worlds) _DisposeGWorld(w);
    testing::internal::GetCapturedStdout();
}

TEST_F(GPortRingTest, ExhaustedRingIsReported) {
    // 100 busy slots: views keep theirs. (Views are only compared here, never dereferenced.)
    static char views[100];
    testing::internal::CaptureStdout();
    for (int i = 0; i < 100; ++i) {
        GPortPtr p = _NewPort();
        p->view = reinterpret_cast<MainMyView*>(&views[i]);
    }
    const long before = get_portStackCount();
    GPortPtr extra = _NewPort();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("port stackErr = " + std::to_string(before + 101) + "\n"), std::string::npos) << out;
    EXPECT_NE(extra, nullptr);
}

} // namespace

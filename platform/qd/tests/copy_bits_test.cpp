// The copy emulation: transfer modes by depth pair on one-pixel worlds, clipping, overlap,
// scaling, masks, the window path through its hooks, the row kernels' two paths, and the
// toolbox's own CopyBits underneath.
#include "platform/qd/copy_bits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/cocoa/small_controls.h"
#include "platform/log/debug_log.h"
#include "platform/qd/gport.h"
#include "platform/qd/region_masks.h"
#include "platform/qd/view_ports.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/qd_test_world.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace {

using q7n::test::TestWorld;

const BitMap* bitsOf(const TestWorld& w) {
    return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w.world()));
}

// Runs f with the op colour's red set on the current port, restored afterwards.
struct OpRed {
    RGBColor saved{};
    explicit OpRed(UInt16 red) {
        GrafPtr p = nullptr;
        GetPort(&p);
        GetPortOpColor(p, &saved);
        RGBColor c{red, 0, 0};
        OpColor(&c);
    }
    ~OpRed() { OpColor(&saved); }
};

struct ModeCase {
    const char* name;
    short srcDepth;
    short dstDepth;
    short mode;
    UInt16 opRed;
    std::uint32_t src;
    std::uint32_t dst;
    std::uint32_t expected;
};

class CopyModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(CopyModes, OnePixel) {
    const ModeCase& c = GetParam();
    TestWorld d(c.dstDepth, Rect{0, 0, 1, 1});
    TestWorld s(c.srcDepth, Rect{0, 0, 1, 1}); // current port while copying
    ASSERT_TRUE(s.ok() && d.ok());
    s.setPx(0, 0, c.src);
    d.setPx(0, 0, c.dst);
    OpRed op(c.opRed);
    Rect r{0, 0, 1, 1};
    copyBits(bitsOf(s), bitsOf(d), &r, &r, c.mode, nullptr);
    EXPECT_EQ(d.px(0, 0), c.expected) << std::hex << d.px(0, 0);
    EXPECT_EQ(s.px(0, 0), c.src);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CopyModes,
    ::testing::Values(
        // Mode 0: alpha 255 whatever the source's; widening by bit replication; narrowing c >> 3.
        ModeCase{"copy32", 32, 32, 0, 0, 0x00123456u, 0xFF000000u, 0xFF123456u},
        ModeCase{"copy16", 16, 16, 0, 0, 0x8421u, 0u, 0x8421u},
        ModeCase{"widenWhite", 16, 32, 0, 0, 0x7FFFu, 0u, 0xFFFFFFFFu},
        ModeCase{"widen0421", 16, 32, 0, 0, 0x0421u, 0u, 0xFF080808u},
        ModeCase{"narrow", 32, 16, 0, 0, 0xFFF8080Fu, 0u, 0x7C21u},
        // Blend: weighed by the op colour's red at 32 bits; the mean at 16 bits.
        ModeCase{"blendHalf32", 32, 32, 32, 0x8000, 0xFFC86400u, 0xFF0064C8u, 0xFF646463u},
        ModeCase{"blendZeroCopies", 32, 32, 32, 0, 0x00C86400u, 0xFF0064C8u, 0xFFC86400u},
        ModeCase{"blendMean16", 16, 16, 32, 0, 0x7FFFu, 0x0000u, 0x3DEFu},
        ModeCase{"blendMean16IgnoresOp", 16, 16, 32, 0xFFFF, 0x7FFFu, 0x0000u, 0x3DEFu},
        ModeCase{"blendWidenShift", 16, 32, 32, 0xFFFF, 0x7FFFu, 0xFF000000u, 0xFFF8F8F8u},
        ModeCase{"blendWidenZeroOp", 16, 32, 32, 0, 0x7FFFu, 0xFF000000u, 0xFFFFFFFFu},
        ModeCase{"blendNarrow", 32, 16, 32, 0x8000, 0xFFFFFFFFu, 0x0000u, 0x3DEFu},
        // Transparent: opaque white is skipped, anything else is copied whole.
        ModeCase{"transparentSkipsWhite", 32, 32, 36, 0, 0xFFFFFFFFu, 0xFF102030u, 0xFF102030u},
        ModeCase{"transparentCopiesWhole", 32, 32, 36, 0, 0x00FFFFFFu, 0xFF102030u, 0x00FFFFFFu},
        ModeCase{"transparentWidens", 16, 32, 36, 0, 0x7FFFu, 0xFF102030u, 0xFFFFFFFFu},
        // Mode 38: whole pixel from alpha 64 on.
        ModeCase{"alpha64Copies", 32, 32, 38, 0, 0x40112233u, 0xFF000000u, 0x40112233u},
        ModeCase{"alpha63Stays", 32, 32, 38, 0, 0x3F112233u, 0xFF000000u, 0xFF000000u},
        ModeCase{"mode38Narrows", 32, 16, 38, 0, 0x00FFFFFFu, 0x0000u, 0x7FFFu},
        // Mode 39: product of the channels.
        ModeCase{"multiply", 32, 32, 39, 0, 0xFF808080u, 0x0080FF40u, 0xFF407F20u},
        ModeCase{"multiply16Copies", 16, 16, 39, 0, 0x1234u, 0x0000u, 0x1234u},
        // Other modes leave a 32-bit destination and copy at 16 bits.
        ModeCase{"addPinStays", 32, 32, 33, 0, 0xFF112233u, 0xFF445566u, 0xFF445566u},
        ModeCase{"addPin16Copies", 16, 16, 33, 0, 0x1234u, 0x0000u, 0x1234u},
        ModeCase{"srcOrWidens", 16, 32, 1, 0, 0x0421u, 0u, 0xFF080808u}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CopyBits, OverlappingCopyEqualsCopyFromSnapshot) {
    for (short depth : {short(16), short(32)}) {
        for (const Rect& dr : {Rect{2, 3, 9, 10}, Rect{0, 0, 7, 7}, Rect{1, 0, 8, 7}}) {
            TestWorld snap(depth, Rect{0, 0, 12, 12});
            TestWorld w(depth, Rect{0, 0, 12, 12});
            std::uint32_t n = 1;
            w.forEach([&](int h, int v) {
                std::uint32_t px =
                    depth == 32 ? (0xFF000000u | (n * 2654435761u >> 8)) : ((n * 40503u) & 0x7FFF);
                w.setPx(h, v, px);
                snap.setPx(h, v, px);
                ++n;
            });
            Rect sr{1, 1, 8, 8};
            copyBits(bitsOf(snap), bitsOf(snap), &sr, &sr, 0, nullptr); // the snapshot is unchanged
            TestWorld expected(depth, Rect{0, 0, 12, 12});
            expected.forEach([&](int h, int v) { expected.setPx(h, v, w.px(h, v)); });
            copyBits(bitsOf(snap), bitsOf(expected), &sr, &dr, 0, nullptr);
            copyBits(bitsOf(w), bitsOf(w), &sr, &dr, 0, nullptr);
            w.forEach([&](int h, int v) {
                EXPECT_EQ(w.px(h, v), expected.px(h, v)) << depth << " " << h << "," << v;
            });
        }
    }
}

TEST(CopyBits, DestinationPastTheEdgeCutsSourceColumns) {
    TestWorld s(32, Rect{0, 0, 1, 30});
    TestWorld d(32, Rect{0, 0, 1, 15});
    s.forEach([&](int h, int v) { s.setPx(h, v, 0xFF000000u | std::uint32_t(h + 1)); });
    d.forEach([&](int h, int v) { d.setPx(h, v, 0xFFABCDEFu); });
    Rect sr{0, 0, 1, 20}, dr{0, 5, 1, 25}; // reaches 10 past the right edge
    copyBits(bitsOf(s), bitsOf(d), &sr, &dr, 0, nullptr);
    for (int h = 0; h < 15; ++h)
        EXPECT_EQ(d.px(h, 0), h < 5 ? 0xFFABCDEFu : 0xFF000000u | std::uint32_t(h - 5 + 1)) << h;
    // A source sticking out on the left loses the columns it does not have.
    d.forEach([&](int h, int v) { d.setPx(h, v, 0xFFABCDEFu); });
    Rect sl{0, -3, 1, 7}, dl{0, 0, 1, 10};
    copyBits(bitsOf(s), bitsOf(d), &sl, &dl, 0, nullptr);
    for (int h = 0; h < 15; ++h)
        EXPECT_EQ(d.px(h, 0), h >= 3 && h < 10 ? 0xFF000000u | std::uint32_t(h - 3 + 1) : 0xFFABCDEFu) << h;
}

// A source rectangle wider or taller than the destination rectangle given to copyBits_copy: only
// the common part is copied and nothing lands outside the destination rectangle or image.
TEST(CopyBits, PixelCopyNeverWritesPastItsDestination) {
    for (short depth : {short(16), short(32)}) {
        TestWorld s(depth, Rect{0, 0, 20, 20});
        TestWorld d(depth, Rect{0, 0, 10, 10});
        s.forEach([&](int h, int v) { s.setPx(h, v, depth == 32 ? 0xFF112233u : 0x1234u); });
        d.forEach([&](int h, int v) { d.setPx(h, v, 0); });
        CopyBitsMap sm, dm;
        newSetPixBaseParam(bitsOf(s), &sm);
        newSetPixBaseParam(bitsOf(d), &dm);
        Rect sr{0, 0, 20, 20}, dr{4, 4, 6, 7};
        copyBits_copy(&sm, &dm, &sr, &dr, 0, 0);
        d.forEach([&](int h, int v) {
            bool in = h >= 4 && h < 7 && v >= 4 && v < 6;
            EXPECT_EQ(d.px(h, v) != 0, in) << depth << " " << h << "," << v;
        });
        // A destination rectangle beyond the image: cut at the image's edge.
        d.forEach([&](int h, int v) { d.setPx(h, v, 0); });
        Rect far{8, 8, 28, 28};
        copyBits_copy(&sm, &dm, &sr, &far, 0, 0);
        EXPECT_EQ(d.count(0), 100 - 4);
    }
}

TEST(CopyBits, DifferentSizesScaleBilinearly) {
    TestWorld s(32, Rect{0, 0, 100, 100});
    TestWorld d(32, Rect{0, 0, 50, 50});
    s.forEach([&](int h, int v) { s.setPx(h, v, h % 2 ? 0xFFC80000u : 0xFF000000u); });
    Rect sr{0, 0, 100, 100}, dr{0, 0, 50, 50};
    copyBits(bitsOf(s), bitsOf(d), &sr, &dr, 0, nullptr);
    // Each destination pixel sits between two source columns: the mean of 0 and 200.
    d.forEach([&](int h, int v) { EXPECT_EQ(d.px(h, v), 0xFF640000u) << h << "," << v; });
    // 16-bit maps scale through the same 32-bit work images.
    TestWorld s16(16, Rect{0, 0, 2, 2}), d16(16, Rect{0, 0, 4, 4});
    s16.forEach([&](int h, int v) { s16.setPx(h, v, 0x7C00u); });
    Rect a{0, 0, 2, 2}, b{0, 0, 4, 4};
    copyBits(bitsOf(s16), bitsOf(d16), &a, &b, 0, nullptr);
    EXPECT_EQ(d16.count(0x7C00u), 16);
}

TEST(CopyBits, MaskedCopyLeavesSourceIntact) {
    TestWorld s(32, Rect{0, 0, 4, 4});
    s.forEach([&](int h, int v) { s.setPx(h, v, 0xFF000000u | std::uint32_t(v * 16 + h + 1)); });
    std::vector<std::uint32_t> before;
    s.forEach([&](int h, int v) { before.push_back(s.px(h, v)); });
    RgnHandle mask = NewRgn_mm();
    SetRectRgn_mm(mask, 0, 0, 2, 2); // a rectangle other than the source rectangle
    Rect r{0, 0, 4, 4};
    for (short depth : {short(32), short(16)}) {
        TestWorld d(depth, Rect{0, 0, 4, 4});
        d.forEach([&](int h, int v) { d.setPx(h, v, depth == 32 ? 0xFFABCDEFu : 0x1234u); });
        copyBits(bitsOf(s), bitsOf(d), &r, &r, 0, mask);
        d.forEach([&](int h, int v) {
            const bool in = h < 2 && v < 2;
            std::uint32_t src = s.px(h, v);
            if (depth == 32)
                EXPECT_EQ(d.px(h, v), in ? src : 0xFFABCDEFu) << h << "," << v;
            else // masked-out pixels arrive black at 16 bits
                EXPECT_EQ(d.px(h, v), in ? ((src >> 3) & 31) : 0u) << h << "," << v;
        });
        std::size_t i = 0;
        s.forEach([&](int h, int v) { EXPECT_EQ(s.px(h, v), before[i++]); });
    }
    // The wide-open rectangle as a mask copies nothing.
    TestWorld d(32, Rect{0, 0, 4, 4});
    d.forEach([&](int h, int v) { d.setPx(h, v, 0xFFABCDEFu); });
    SetRectRgn_mm(mask, -32767, -32767, 32767, 32767);
    copyBits(bitsOf(s), bitsOf(d), &r, &r, 0, mask);
    EXPECT_EQ(d.count(0xFFABCDEFu), 16);
    // A 16-bit source goes to the toolbox's CopyBits, mask in destination coordinates.
    TestWorld s16(16, Rect{0, 0, 4, 4});
    s16.forEach([&](int h, int v) { s16.setPx(h, v, 0x7FFFu); });
    SetRectRgn_mm(mask, 1, 1, 3, 3);
    copyBits(bitsOf(s16), bitsOf(d), &r, &r, 0, mask);
    EXPECT_EQ(d.count(0xFFFFFFFFu), 4);
    DisposeRgn_mm(mask);
}

TEST(CopyBits, QDCopyBitsRoutesToTheEmulation) {
    TestWorld s(16, Rect{0, 0, 3, 3});
    TestWorld d(32, Rect{0, 0, 3, 3});
    s.forEach([&](int h, int v) { s.setPx(h, v, 0x0421u); });
    Rect r{0, 0, 3, 3};
    QDCopyBits(bitsOf(s), bitsOf(d), &r, &r, 0, nullptr);
    EXPECT_EQ(d.count(0xFF080808u), 9);
}

TEST(CopyBits, ClipSizeAndDepthOfMaps) {
    Rect in{};
    Rect same{0, 0, 10, 10};
    EXPECT_FALSE(getClipSize(&same, &same, &in));
    Rect rect{-2, -3, 12, 14}, bounds{0, 0, 10, 10};
    EXPECT_TRUE(getClipSize(&rect, &bounds, &in));
    EXPECT_EQ(in.top, 2);
    EXPECT_EQ(in.left, 3);
    EXPECT_EQ(in.bottom, -2);
    EXPECT_EQ(in.right, -4);
    BitMap m{nullptr, 40, Rect{0, 0, 1, 10}};
    SInt32 rb = 0;
    EXPECT_EQ(getBitMapDepth(&m, &rb), 32);
    EXPECT_EQ(rb, 40);
    m.rowBytes = 20;
    EXPECT_EQ(getBitMapDepth(&m, &rb), 16);
}

// The row kernels: vector and plain paths give the same bytes for every width.
TEST(CopyBits, RowKernelsVectorEqualsPlain) {
    std::mt19937 rng(7);
    std::vector<UInt8> src(40 * 4);
    for (UInt8& b : src) b = UInt8(rng());
    for (long n = 0; n <= 33; ++n) {
        std::vector<UInt8> a(40 * 4, 0x5A), b(40 * 4, 0x5A);
        q7n::qd::copyRow32(src.data(), a.data(), n, true);
        q7n::qd::copyRow32(src.data(), b.data(), n, false);
        EXPECT_EQ(a, b) << n;
        q7n::qd::widenRow16To32(src.data(), a.data(), n, true);
        q7n::qd::widenRow16To32(src.data(), b.data(), n, false);
        EXPECT_EQ(a, b) << n;
        q7n::qd::narrowRow32To16(src.data(), a.data(), n, true);
        q7n::qd::narrowRow32To16(src.data(), b.data(), n, false);
        EXPECT_EQ(a, b) << n;
    }
}

// A window host that records what the copy asked of it. The main window's port is a world whose
// pixel map has no pixels of its own: its image lives in the view layer findLayer gives.
class CopyFakeWindow {
public:
    CopyFakeWindow() {
        const Rect one{0, 0, 1, 1};
        NewGWorld(&port, 32, &one, nullptr, nullptr, 0);
        mainMap = *GetGWorldPixMap(port);
        savedBase = mainMap->baseAddr;
        mainMap->baseAddr = nullptr;
        q7n::qd::gMainWindowPort = q7n::qd::MainWindowPort{window, port};
        auto& h = q7n::hooks::Hooks<q7n::qd::CopyBitsWindowHooks>::get();
        h.findLayer = [this](const Rect& r, q7n::qd::LayerImage* out) { return findLayer(r, out); };
        ::tvRect = tvRect();
        h.layerImageChanged = [this](const q7n::qd::LayerImage& i, bool c) { layerImageChanged(i, c); };
        h.redrawView = [this](int item) { redrawView(item); };
    }
    ~CopyFakeWindow() {
        mainMap->baseAddr = savedBase;
        DisposeGWorld(port);
    }
    CopyFakeWindow(const CopyFakeWindow&) = delete;
    CopyFakeWindow& operator=(const CopyFakeWindow&) = delete;
    q7n::hooks::Hooks<q7n::qd::CopyBitsWindowHooks>::Scoped restore;
    q7n::test::ScopedValue<Rect> restoreTv{::tvRect, ::tvRect};
    WindowRef window = reinterpret_cast<WindowRef>(this);
    GWorldPtr port = nullptr;
    q7n::test::ScopedValue<WindowRef> restoreMain{gMainWin, window};
    q7n::test::ScopedValue<q7n::qd::MainWindowPort> restorePort{q7n::qd::gMainWindowPort,
                                                                q7n::qd::MainWindowPort{}};
    PixMap* mainMap = nullptr;
    Ptr savedBase = nullptr;
    std::vector<UInt8> pixels = std::vector<UInt8>(std::size_t(16 * 10 * 4), 0);
    int changed = 0, redraws = 0;
    q7n::test::ScopedValue<UInt16> threadEndFlag{q7n::qd::gThreadEnd, UInt16(0)};

    bool findLayer(const Rect&, q7n::qd::LayerImage* out) {
        out->data = pixels.data();
        out->rowBytes = 16 * 4;
        out->depth = 32;
        out->viewRect = Rect{100, 200, 110, 216};
        out->item = 7;
        return true;
    }
    Rect tvRect() { return Rect{100, 200, 110, 216}; }
    void layerImageChanged(const q7n::qd::LayerImage&, bool) { ++changed; }
    void redrawView(int item) { redraws += item == 7; }
    std::uint32_t px(int x, int y) const {
        const UInt8* p = pixels.data() + (y * 16 + x) * 4;
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    }
};

TEST(CopyBits, CameraViewCopyDrawsTheCrossOnce) {
    CopyFakeWindow win;
    g_unQDWinPix_count = 1; // one _unQDWinPix call for the destination
    TestWorld s(32, Rect{0, 0, 10, 16});
    s.forEach([&](int h, int v) { s.setPx(h, v, 0xFF102030u); });
    Rect sr{0, 0, 10, 16}, tv = win.tvRect();
    requestCrossLine();
    copyBits(bitsOf(s), reinterpret_cast<const BitMap*>(win.mainMap), &sr, &tv, 0, nullptr);
    EXPECT_EQ(g_unQDWinPix_count, 0);
    EXPECT_EQ(win.px(8, 2), 0xFFFF0000u); // the vertical bar
    EXPECT_EQ(win.px(3, 5), 0xFFFF0000u); // the horizontal bar
    EXPECT_EQ(win.px(3, 2), 0xFF102030u);
    EXPECT_EQ(win.changed, 1);
    EXPECT_EQ(win.redraws, 1);
    // Again with the bad-marking end flag set: no cross (the request was taken back), no redraw.
    win.threadEndFlag.set(1);
    g_unQDWinPix_count = 1;
    copyBits(bitsOf(s), reinterpret_cast<const BitMap*>(win.mainMap), &sr, &tv, 0, nullptr);
    EXPECT_EQ(win.px(8, 2), 0xFF102030u);
    EXPECT_EQ(win.redraws, 1);
    // Out of the window into a world.
    g_unQDWinPix_count = 1;
    TestWorld d(16, Rect{0, 0, 10, 16});
    copyBits(reinterpret_cast<const BitMap*>(win.mainMap), bitsOf(d), &tv, &sr, 0, nullptr);
    EXPECT_EQ(d.count(0x0886u), 160);
}

// A copy into the main window whose view is not found (the count of view calls out of balance) is
// said in the log once, not once a frame: a program left waiting would add a line every frame.
TEST(CopyBits, AMissingViewIsLoggedOnceUntilItIsFoundAgain) {
    q7n::test::TempRoot root;
    CopyFakeWindow win;
    TestWorld s(32, Rect{0, 0, 10, 16});
    Rect sr{0, 0, 10, 16}, tv = win.tvRect();
    auto logged = [&] {
        Debug_Close();
        std::ifstream in(root.path() / "Library/Logs/LogQ7N.log");
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t n = 0;
        for (std::size_t at = log.find("main-window copies without a view call"); at != std::string::npos;
             at = log.find("main-window copies without a view call", at + 1))
            ++n;
        return n;
    };
    // A balanced copy first: whatever an earlier copy left, the log speaks of the next loss.
    q7n::test::ScopedValue<int> restoreCount{g_unQDWinPix_count, 1};
    copyBits(bitsOf(s), reinterpret_cast<const BitMap*>(win.mainMap), &sr, &tv, 0, nullptr);
    ASSERT_EQ(logged(), 0u);
    for (int frame = 0; frame < 200; ++frame)
        copyBits(bitsOf(s), reinterpret_cast<const BitMap*>(win.mainMap), &sr, &tv, 0, nullptr);
    EXPECT_EQ(logged(), 1u) << "200 frames without the view";
    // Back in balance, then lost again: a new cause, said again.
    g_unQDWinPix_count = 1;
    copyBits(bitsOf(s), reinterpret_cast<const BitMap*>(win.mainMap), &sr, &tv, 0, nullptr);
    g_unQDWinPix_count = 0;
    for (int frame = 0; frame < 50; ++frame)
        copyBits(bitsOf(s), reinterpret_cast<const BitMap*>(win.mainMap), &sr, &tv, 0, nullptr);
    EXPECT_EQ(logged(), 2u);
    g_unQDWinPix_count = 1;
    copyBits(bitsOf(s), reinterpret_cast<const BitMap*>(win.mainMap), &sr, &tv, 0, nullptr);
}

// The toolbox's own CopyBits: nearest-pixel scaling, a clip region, boolean and arithmetic modes.
TEST(ToolboxCopyBits, ScalesClipsAndCombines) {
    TestWorld s(32, Rect{0, 0, 2, 2});
    TestWorld d(32, Rect{0, 0, 4, 4});
    s.setPx(0, 0, 0xFF0000FFu);
    s.setPx(1, 0, 0xFF00FF00u);
    s.setPx(0, 1, 0xFFFF0000u);
    s.setPx(1, 1, 0xFFFFFFFFu);
    d.forEach([&](int h, int v) { d.setPx(h, v, 0xFF000000u); });
    Rect a{0, 0, 2, 2}, b{0, 0, 4, 4};
    RgnHandle clip = NewRgn();
    SetRectRgn(clip, 0, 0, 3, 4);
    CopyBits(bitsOf(s), bitsOf(d), &a, &b, srcCopy, clip);
    EXPECT_EQ(d.px(1, 1), 0xFF0000FFu);
    EXPECT_EQ(d.px(2, 0), 0xFF00FF00u);
    EXPECT_EQ(d.px(2, 3), 0xFFFFFFFFu);
    EXPECT_EQ(d.px(3, 3), 0xFF000000u); // outside the clip region
    DisposeRgn(clip);
    struct Case {
        short mode;
        std::uint32_t src, dst, expected;
    };
    const Case cases[] = {
        {srcOr, 0xFF00FFFFu, 0xFF808080u, 0xFF008080u},   {srcXor, 0xFF00FFFFu, 0xFF808080u, 0xFF7F8080u},
        {srcBic, 0xFF00FFFFu, 0xFF808080u, 0xFFFF8080u},  {notSrcCopy, 0xFF00FF10u, 0xFF000000u, 0xFFFF00EFu},
        {addOver, 0xFF808080u, 0xFF808080u, 0xFF000000u}, {addMax, 0xFF10F010u, 0xFF808080u, 0xFF80F080u},
        {adMin, 0xFF10F010u, 0xFF808080u, 0xFF108010u}};
    TestWorld one(32, Rect{0, 0, 1, 1}), two(32, Rect{0, 0, 1, 1});
    Rect r{0, 0, 1, 1};
    for (const Case& c : cases) {
        one.setPx(0, 0, c.src);
        two.setPx(0, 0, c.dst);
        CopyBits(bitsOf(one), bitsOf(two), &r, &r, c.mode, nullptr);
        EXPECT_EQ(two.px(0, 0), c.expected) << c.mode;
    }
}

// An unscaled plain copy between maps of one depth moves whole rows, and between 16 and 32 bits
// converts whole runs: it must leave the same pixels as the per-pixel walk, with a source rectangle
// partly off its map, a clip region with a hole, and source and destination in one map.
TEST(ToolboxCopyBits, UnscaledPlainCopyEqualsThePixelWalk) {
    struct Case {
        const char* what;
        short depth, dstDepth;
        Rect srcRect, dstRect;
        bool clipHole, sameMap;
    };
    const Case cases[] = {
        {"16-bit inside", 16, 16, {2, 3, 12, 13}, {5, 1, 15, 11}, false, false},
        {"32-bit inside", 32, 32, {2, 3, 12, 13}, {5, 1, 15, 11}, false, false},
        {"16-bit partly off the source", 16, 16, {-4, -3, 8, 9}, {0, 0, 12, 12}, false, false},
        {"32-bit partly off the source", 32, 32, {10, 12, 22, 24}, {2, 2, 14, 14}, false, false},
        {"16-bit clip with a hole", 16, 16, {0, 0, 16, 16}, {0, 0, 16, 16}, true, false},
        {"32-bit clip with a hole", 32, 32, {0, 0, 16, 16}, {0, 0, 16, 16}, true, false},
        {"32-bit within one map", 32, 32, {0, 0, 10, 10}, {3, 2, 13, 12}, false, true},
        {"16 to 32 bits inside", 16, 32, {2, 3, 12, 13}, {5, 1, 15, 11}, false, false},
        {"32 to 16 bits inside", 32, 16, {2, 3, 12, 13}, {5, 1, 15, 11}, false, false},
        {"16 to 32 bits partly off the source", 16, 32, {-4, -3, 8, 9}, {0, 0, 12, 12}, false, false},
        {"32 to 16 bits partly off the source", 32, 16, {10, 12, 22, 24}, {2, 2, 14, 14}, false, false},
        {"16 to 32 bits through a clip with a hole", 16, 32, {0, 0, 16, 16}, {0, 0, 16, 16}, true, false},
        {"32 to 16 bits through a clip with a hole", 32, 16, {0, 0, 16, 16}, {0, 0, 16, 16}, true, false},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWorld s(c.depth, Rect{0, 0, 16, 16}), fast(c.dstDepth, Rect{0, 0, 16, 16}),
            walk(c.dstDepth, Rect{0, 0, 16, 16});
        // Sixteen-bit sources carry their unused top bit now and then; it never comes over.
        s.forEach(
            [&](int h, int v) { s.setPx(h, v, c.depth == 16 ? rng() & 0xFFFFu : std::uint32_t(rng())); });
        fast.forEach([&](int h, int v) { fast.setPx(h, v, c.dstDepth == 16 ? 0x1234u : 0x80402010u); });
        walk.forEach([&](int h, int v) { walk.setPx(h, v, fast.px(h, v)); });
        RgnHandle clip = nullptr;
        if (c.clipHole) {
            clip = NewRgn();
            RgnHandle hole = NewRgn();
            SetRectRgn(clip, 1, 1, 15, 15);
            SetRectRgn(hole, 4, 5, 9, 10);
            DiffRgn(clip, hole, clip);
            DisposeRgn(hole);
        }
        if (c.sameMap) {
            s.forEach([&](int h, int v) { fast.setPx(h, v, s.px(h, v)); });
            walk.forEach([&](int h, int v) { walk.setPx(h, v, s.px(h, v)); });
        }
        const TestWorld& from = c.sameMap ? fast : s;
        CopyBits(bitsOf(from), bitsOf(fast), &c.srcRect, &c.dstRect, srcCopy, clip);
        // The reference: every destination pixel inside the rectangle, the clip and the source's
        // map takes its source pixel (top bit cleared at 16 bits; between depths each 5-bit channel
        // widened by repeating its top bits, or each 8-bit one cut to its top five, alpha opaque);
        // every other one stays.
        auto converted = [&](std::uint32_t px) -> std::uint32_t {
            if (c.depth == c.dstDepth) return c.depth == 16 ? px & 0x7FFFu : px;
            if (c.depth == 16) {
                auto widen = [](std::uint32_t f) { return (f << 3) | (f >> 2); };
                return 0xFF000000u | widen((px >> 10) & 31) << 16 | widen((px >> 5) & 31) << 8 |
                       widen(px & 31);
            }
            return ((px >> 19) & 31) << 10 | ((px >> 11) & 31) << 5 | ((px >> 3) & 31);
        };
        walk.forEach([&](int h, int v) {
            const Point p{short(v), short(h)};
            if (h < c.dstRect.left || h >= c.dstRect.right || v < c.dstRect.top || v >= c.dstRect.bottom)
                return;
            if (clip && !PtInRgn(p, clip)) return;
            const int su = c.srcRect.left + (h - c.dstRect.left), sv = c.srcRect.top + (v - c.dstRect.top);
            if (su < 0 || su >= 16 || sv < 0 || sv >= 16) return;
            const std::uint32_t px = s.px(su, sv);
            walk.setPx(h, v, converted(px));
        });
        int differ = 0;
        fast.forEach([&](int h, int v) { differ += fast.px(h, v) != walk.px(h, v); });
        EXPECT_EQ(differ, 0);
        if (clip) DisposeRgn(clip);
    }
}

TEST(ToolboxCopyBits, CopyMaskSelectsByMask) {
    TestWorld s(16, Rect{0, 0, 2, 2}), m(1, Rect{0, 0, 2, 2}), d(16, Rect{0, 0, 2, 2});
    s.forEach([&](int h, int v) { s.setPx(h, v, 0x7C00u); });
    d.forEach([&](int h, int v) { d.setPx(h, v, 0x001Fu); });
    auto& pm = **GetGWorldPixMap(m.world());
    std::memset(pm.baseAddr, 0, std::size_t(pm.rowBytes) * 2);
    reinterpret_cast<UInt8*>(pm.baseAddr)[0] = 0x80; // (0, 0) black: copy there only
    Rect r{0, 0, 2, 2};
    CopyMask(bitsOf(s), bitsOf(m), bitsOf(d), &r, &r, &r);
    EXPECT_EQ(d.px(0, 0), 0x7C00u);
    EXPECT_EQ(d.count(0x001Fu), 3);
}

} // namespace

namespace {

TEST(PortCopy, CopiesBetweenPortImages) {
    GPortPtr a = nullptr, b = nullptr, c = nullptr;
    const Rect ra{10, 10, 14, 14}, rb{0, 0, 8, 8};
    _NewGWorld(&a, 32, &ra);
    _NewGWorld(&b, 16, &rb);
    _NewGWorld(&c, 32, &rb);
    ASSERT_TRUE(a && b && c && a->image && b->image);
    for (std::size_t y = 0; y < 4; ++y)
        for (std::size_t x = 0; x < 4; ++x) {
            UInt8* p = static_cast<UInt8*>(a->image->data) + y * a->image->rowBytes + x * 4;
            p[0] = x == 0 ? 0 : 255, p[1] = 0xF8, p[2] = 0x08, p[3] = UInt8(x * 64);
        }
    std::memset(b->image->data, 0, b->image->rowBytes * b->image->height);
    std::memset(c->image->data, 0x11, c->image->rowBytes * c->image->height);
    Rect dst{2, 2, 6, 6};
    _copyBits(a, b, &ra, &dst, 0, nullptr);
    const UInt8* q = static_cast<UInt8*>(b->image->data) + 2 * b->image->rowBytes + 2 * 2;
    EXPECT_EQ(q[0] << 8 | q[1], 31 << 10 | 1 << 5 | 0); // narrowed, the alpha-0 pixel too
    _copyBits(a, c, &ra, &dst, 0, nullptr);
    const UInt8* p = static_cast<UInt8*>(c->image->data) + 2 * c->image->rowBytes + 2 * 4;
    EXPECT_EQ(p[0], 0x11); // alpha 0: not copied between 32-bit images
    EXPECT_EQ(p[4 + 3], 64);
    // Scaled: a 4 x 4 rectangle into 8 x 8, reaching past nothing.
    Rect whole{0, 0, 8, 8};
    _copyBits(a, c, &ra, &whole, 0, nullptr);
    const UInt8* last = static_cast<UInt8*>(c->image->data) + 7 * c->image->rowBytes + 7 * 4;
    EXPECT_EQ(last[1], 0xF8);
    _DisposeGWorld(a);
    _DisposeGWorld(b);
    _DisposeGWorld(c);
}

} // namespace

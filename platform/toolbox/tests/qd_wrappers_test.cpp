// The QD wrappers that do more than forward: the erase detour for 16-bit ports, the 0/1 hit
// tests, the random numbers; and the wrappers whose features come later.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/system/system_globals.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_region_wrappers.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/tests/qd_test_world.h"
#include "tests/support/scoped_value.h"

using q7n::test::inRect;
using q7n::test::TestWorld;

namespace {

struct EraseCase {
    const char* name;
    short depth;
    SInt32 osVersion;
    std::uint32_t expected; // the erased pixels, with a red back colour on the port
};

class QDEraseRectDetour : public ::testing::TestWithParam<EraseCase> {};

TEST_P(QDEraseRectDetour, ErasesTheRectOnly) {
    const EraseCase& c = GetParam();
    q7n::test::ScopedValue version(gOSVersion, c.osVersion);
    Rect bounds{2, 3, 22, 33};
    TestWorld w(c.depth, bounds);
    ASSERT_TRUE(w.ok());
    std::uint32_t ink = c.depth == 32 ? 0xFF123456u : 0x1234u;
    w.forEach([&](int h, int v) { w.setPx(h, v, ink); });
    RGBColor red{0xFFFF, 0, 0};
    QDRGBBackColor(&red);
    Rect r{5, 6, 12, 20};
    QDEraseRect(&r);
    w.forEach(
        [&](int h, int v) { EXPECT_EQ(w.px(h, v), inRect(h, v, r) ? c.expected : ink) << h << "," << v; });
    // The caller's port is current again.
    CGrafPtr port = nullptr;
    GDHandle dev = nullptr;
    QDGetGWorld(&port, &dev);
    EXPECT_EQ(port, w.world());
}

INSTANTIATE_TEST_SUITE_P(
    Versions, QDEraseRectDetour,
    ::testing::Values(
        // From 10.8 on a 16-bit port is erased through a 32-bit world: to that world's white.
        EraseCase{"d16_emulated", 16, kEmulatedOSVersion, 0x7FFFu},
        // A 32-bit port, or any port before 10.8, is erased directly to its back colour.
        EraseCase{"d32_emulated", 32, kEmulatedOSVersion, 0xFFFF0000u},
        EraseCase{"d16_before_10_8", 16, 0x1070, 0x7C00u},
        EraseCase{"d32_before_10_8", 32, 0x1070, 0xFFFF0000u}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(QDEraseRect, DetourStaysInsideTheSixteenBitMap) {
    q7n::test::ScopedValue version(gOSVersion, SInt32(kEmulatedOSVersion));
    TestWorld w(16, Rect{0, 0, 10, 10});
    ASSERT_TRUE(w.ok());
    w.forEach([&](int h, int v) { w.setPx(h, v, 0); });
    // A rectangle reaching past the map: only the map's part is erased.
    Rect r{-5, -5, 4, 30};
    QDEraseRect(&r);
    w.forEach([&](int h, int v) { EXPECT_EQ(w.px(h, v), v < 4 ? 0x7FFFu : 0u); });
    // A rectangle the temporary world cannot be made for (inverted) erases directly: nothing.
    Rect inverted{8, 8, 2, 2};
    QDEraseRect(&inverted);
    EXPECT_EQ(w.px(5, 5), 0u);
}

TEST(QDPtInRect, GivesExactlyZeroOrOne) {
    Rect r{10, 20, 30, 40};
    struct Case {
        Point pt;
        int in;
    };
    const Case cases[] = {{Point{10, 20}, 1}, {Point{29, 39}, 1}, {Point{30, 25}, 0},
                          {Point{15, 40}, 0}, {Point{9, 25}, 0},  {Point{15, 19}, 0}};
    for (const Case& c : cases) EXPECT_EQ(QDPtInRect(c.pt, &r), c.in) << c.pt.h << "," << c.pt.v;
}

TEST(QDRandom, CoversTheSignedSixteenBitRange) {
    std::srand(1);
    int lo = INT_MAX, hi = INT_MIN;
    for (int i = 0; i < 200000; ++i) {
        int x = QDRandom();
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    EXPECT_GE(lo, -32768);
    EXPECT_LE(hi, 32767);
    EXPECT_LT(lo, -32000);
    EXPECT_GT(hi, 32000);
}

TEST(QDClip, ClipRectGetClipSetClip) {
    TestWorld w(32, Rect{0, 0, 20, 20});
    ASSERT_TRUE(w.ok());
    Rect all{0, 0, 20, 20};
    QDEraseRect(&all);
    RgnHandle saved = NewRgn();
    QDGetClip(saved);
    Rect clip{5, 5, 10, 10};
    QDClipRect(&clip);
    QDPaintRect(&all);
    EXPECT_EQ(w.count(w.black()), 25);
    QDSetClip(saved);
    QDPaintRect(&all);
    EXPECT_EQ(w.count(w.black()), 400);
    DisposeRgn(saved);
}

// A port guard puts the caller's port back. With no port current before it, the plain guard puts
// "no port" back, so later drawing goes nowhere; the main window's scopes leave the window's port
// current instead, for callers that go on drawing there.
TEST(PortGuards, PutTheCallersPortBackAndLeaveTheWindowsOnlyWhenAsked) {
    using q7n::qd::IfNoneWasCurrent;
    TestWorld caller(32, Rect{0, 0, 4, 4});
    TestWorld window(32, Rect{0, 0, 4, 4});
    ASSERT_TRUE(caller.ok() && window.ok());
    struct Case {
        const char* name;
        GrafPtr before;
        IfNoneWasCurrent ifNone;
        GrafPtr after;
    };
    const Case cases[] = {
        {"the caller's port", caller.world(), IfNoneWasCurrent::putBackNone, caller.world()},
        {"the caller's port, main-window scope", caller.world(), IfNoneWasCurrent::leaveAsIs, caller.world()},
        {"no port", nullptr, IfNoneWasCurrent::putBackNone, nullptr},
        {"no port, main-window scope", nullptr, IfNoneWasCurrent::leaveAsIs, window.world()},
    };
    for (const Case& c : cases) {
        SetPort(c.before);
        {
            const q7n::qd::SavedPort saved(window.world(), c.ifNone);
            EXPECT_TRUE(saved.switched()) << c.name;
            GrafPtr now = nullptr;
            GetPort(&now);
            EXPECT_EQ(now, window.world()) << c.name;
        }
        GrafPtr now = nullptr;
        GetPort(&now);
        EXPECT_EQ(now, c.after) << c.name;
    }
}

TEST(QDText, StringUtilities) {
    Str255 s;
    const long nums[] = {0, 7, -42, 2147483647L, -2147483647L - 1};
    for (long n : nums) {
        QDNumToString(n, s);
        long back = 1;
        QDStringToNum(s, &back);
        EXPECT_EQ(back, n);
    }
    QDNumToString(-305, s);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), s[0]), "-305");
    struct Case {
        const char* a;
        const char* b;
        bool caseSens, diacSens, equal;
    };
    const Case cases[] = {
        {"\x03"
         "abc",
         "\x03"
         "abc",
         true, true, true},
        {"\x03"
         "abc",
         "\x03"
         "ABC",
         true, true, false},
        {"\x03"
         "abc",
         "\x03"
         "ABC",
         false, true, true},
        {"\x03"
         "abc",
         "\x02"
         "ab",
         false, false, false},
        {"\x05"
         "caf\xC3\xA9",
         "\x04"
         "cafe",
         true, false, true},
        {"\x05"
         "caf\xC3\xA9",
         "\x04"
         "cafe",
         true, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bool(QDEqualString(reinterpret_cast<ConstStr255Param>(c.a),
                                     reinterpret_cast<ConstStr255Param>(c.b), c.caseSens, c.diacSens)),
                  c.equal)
            << c.a << " / " << c.b;
}

TEST(QDCopyMask, CopiesWhereTheMaskIsBlack) {
    const Rect r{0, 0, 4, 4};
    TestWorld src(32, r), mask(1, r), dst(32, r);
    ASSERT_TRUE(src.ok() && mask.ok() && dst.ok());
    src.forEach([&](int h, int v) { src.setPx(h, v, 0xFFFF0000u); });
    dst.forEach([&](int h, int v) { dst.setPx(h, v, 0xFF0000FFu); });
    // The mask's diagonal is black (set bits).
    auto& pm = **GetGWorldPixMap(mask.world());
    std::memset(pm.baseAddr, 0, std::size_t(pm.rowBytes) * 4);
    for (int i = 0; i < 4; ++i) reinterpret_cast<UInt8*>(pm.baseAddr)[i * pm.rowBytes] = UInt8(0x80 >> i);
    auto bits = [](const TestWorld& w) {
        return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w.world()));
    };
    QDCopyMask(bits(src), bits(mask), bits(dst), &r, &r, &r);
    dst.forEach(
        [&](int h, int v) { EXPECT_EQ(dst.px(h, v), h == v ? 0xFFFF0000u : 0xFF0000FFu) << h << "," << v; });
}

// A world whose every pixel tells where it came from, scrolled by each direction: each pixel of the
// rectangle holds the pixel that lay (dh, dv) before it, the vacated strip is erased to the back
// colour and is exactly the update region, and nothing outside the rectangle changes.
struct ScrollCase {
    short dh, dv;
    Rect strip; // the vacated part of scrolled (top, left, bottom, right)
};

TEST(QDScrollRect, MovesThePixelsAndAnswersTheUncoveredStrip) {
    const Rect all{0, 0, 40, 50};
    const Rect scrolled{5, 10, 35, 40};
    const ScrollCase cases[] = {
        {0, 10, {5, 10, 15, 40}},  {0, -10, {25, 10, 35, 40}}, {10, 0, {5, 10, 35, 20}},
        {-10, 0, {5, 30, 35, 40}}, {0, 40, {5, 10, 35, 40}},
    };
    auto marked = [](int h, int v) {
        return 0xFF000000u | std::uint32_t(h) << 16 | std::uint32_t(v) << 8 | 7u;
    };
    for (const ScrollCase& c : cases) {
        TestWorld w(32, all);
        ASSERT_TRUE(w.ok());
        w.forEach([&](int h, int v) { w.setPx(h, v, marked(h, v)); });
        RgnHandle update = QDNewRgn();
        QDScrollRect(&scrolled, c.dh, c.dv, update);
        w.forEach([&](int h, int v) {
            std::uint32_t want = marked(h, v);
            if (inRect(h, v, c.strip))
                want = w.white();
            else if (inRect(h, v, scrolled))
                want = marked(h - c.dh, v - c.dv);
            EXPECT_EQ(w.px(h, v), want) << c.dh << "," << c.dv << " at " << h << "," << v;
        });
        RgnHandle strip = QDNewRgn();
        QDRectRgn(strip, &c.strip);
        EXPECT_TRUE(QDEqualRgn(update, strip)) << c.dh << "," << c.dv;
        QDDisposeRgn(strip);
        QDDisposeRgn(update);
    }
}

TEST(QDLaterFeatures, ReportFailureWithoutSideEffects) {
    EXPECT_EQ(QDGetPicture(128), nullptr);
    Rect frame{0, 0, 10, 10};
    EXPECT_EQ(QDOpenPicture(&frame), nullptr);
    CGContextRef ctx = reinterpret_cast<CGContextRef>(&frame);
    EXPECT_NE(QDCreateCGContextForPort(nullptr, &ctx), noErr);
    EXPECT_EQ(ctx, nullptr);
}

} // namespace

// Result pictures decoded back from their JPEG data: layout, strip, progress bar and quality.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/formats/jpeg_memory.h"
#include "inspection/results/result_hooks.h"
#include "inspection/results/result_pictures.h"
#include "inspection/tests/scoped_live_view.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/dialog_items.h"
#include "tests/support/rect_compare.h"

namespace {

using q7n::hooks::Hooks;

struct Pixel {
    int r, g, b;
};

// The first luminance quantiser of JPEG data (its DC step), which names the quality used.
int dcQuantiser(const UInt8* d, unsigned long n) {
    // The bound keeps d[i + 5] inside the data. After the FF DB marker come two length bytes and
    // one precision and table byte, so the first table value sits at offset 5. Data without the
    // marker gives -1.
    for (unsigned long i = 0; i + 5 < n; ++i)
        if (d[i] == 0xFF && d[i + 1] == 0xDB) return d[i + 5];
    return -1;
}

class ResultPicturesTest : public ::testing::Test {
protected:
    // The cleared preferences make the JPEG settings read 0 until a test writes them, so make runs
    // at quality 45 by default. The window title set here is the picture name the tests expect
    // back.
    void SetUp() override {
        gPreH = NewHandleClear(sizeof(Prefers));
        viewScope.set(Rect{0, 0, 480, 640});
        viewScope.setZoom(0);
        Hooks<q7n::WindowToolkitHooks>::get().windowTitle = [](WindowRef) { return std::string("Board A"); };
        const Rect bounds{0, 0, 480, 640};
        const q7n::qd::SavedGWorld saved;
        ASSERT_EQ(NewGWorld(&source, 32, &bounds, nullptr, nullptr, 0), 0);
        SetGWorld(source, nullptr);
        // In 8 bits this is 0x20, 0xC0, 0x40, the colour isSource looks for; the two must change
        // together.
        const RGBColor green{0x2000, 0xC000, 0x4000};
        RGBForeColor(&green);
        PaintRect(&bounds);
        // A bare zeroed record, not one from newObj, so TearDown frees it as a plain handle.
        obj = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
    }
    // decoded stays null when a test made no picture, hence the check.
    void TearDown() override {
        if (decoded) DisposeGWorld(decoded);
        DisposeGWorld(source);
        DisposeHandle(reinterpret_cast<Handle>(obj));
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    // Makes the picture and decodes it; false when none was made.
    bool make(OBJ** o, OpaqueControlRef* progress = nullptr, int highQuality = 1) {
        // The name starts as "x", so a test that finds "Board A" in lastName knows the call wrote
        // it.
        unsigned long length = 0;
        char name[256] = "x";
        Ptr data = MakeSimpleWorldPtr(o, source, Rect{0, 0, 480, 640}, progress, &length, name, highQuality);
        if (!data) return false;
        // The quantiser has to come from the compressed bytes, since the decoded world no longer
        // carries it.
        quantiser = dcQuantiser(reinterpret_cast<const UInt8*>(data), length);
        lastName = name;
        // A test may call make several times. The former world is freed and the pointer cleared
        // first, so a failed decode leaves no stale world for TearDown to free again.
        if (decoded) DisposeGWorld(decoded);
        decoded = nullptr;
        const OSErr err = Jpeg2Gworld(data, long(length), &decoded, 32);
        // The caller owns the JPEG data and releases it whether or not the decode worked.
        DisposePtr(data);
        return err == noErr && decoded;
    }
    Rect size() const { return (**GetGWorldPixMap(decoded)).bounds; }
    // A 32-bit pixel holds an unused byte, then red, green and blue. Rows are stepped by the row
    // bytes, which may exceed the width times 4.
    Pixel pixel(int h, int v) const {
        PixMapHandle pm = GetGWorldPixMap(decoded);
        const UInt8* p = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + h * 4;
        return {p[1], p[2], p[3]};
    }
    // JPEG is lossy, so colours are compared per channel within a tolerance, not for equality.
    bool near(Pixel c, int r, int g, int b, int tolerance = 12) const {
        return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance &&
               std::abs(c.b - b) <= tolerance;
    }
    bool isSource(int h, int v) const { return near(pixel(h, v), 0x20, 0xC0, 0x40); }

    q7n::test::ScopedLiveView viewScope;
    // As members, the hook scopes exist before SetUp installs the window title and last until
    // after TearDown.
    Hooks<q7n::inspection::ResultHooks>::Scoped resultScope;
    Hooks<q7n::WindowToolkitHooks>::Scoped toolkitScope;
    GWorldPtr source = nullptr;
    GWorldPtr decoded = nullptr;
    OBJ** obj = nullptr;
    int quantiser = -1;
    std::string lastName;
};

// The width of 765 is the 640 of the view, a black gap of 5 and a strip of 120, which starts at
// 645. The sample points stay a few pixels away from these edges, where compression blurs the
// colours.
TEST_F(ResultPicturesTest, WithoutObjectTheStripIsWhiteAndTheViewWhole) {
    ASSERT_TRUE(make(nullptr));
    EXPECT_EQ(size(), (Rect{0, 0, 480, 765}));
    EXPECT_EQ(gMakeSimpleWorld_content_rect, (Rect{0, 0, 480, 640}));
    EXPECT_EQ(lastName, "Board A");
    for (int v : {4, 240, 475}) {
        EXPECT_TRUE(isSource(4, v));
        EXPECT_TRUE(isSource(635, v));
        EXPECT_TRUE(near(pixel(642, v), 0, 0, 0)) << v; // the gap
        EXPECT_TRUE(near(pixel(649, v), 255, 255, 255)) << v;
        EXPECT_TRUE(near(pixel(760, v), 255, 255, 255)) << v;
    }
}

TEST_F(ResultPicturesTest, WideObjectShrinksTheViewAndWidensTheStrip) {
    (**obj).rect = Rect{100, 100, 150, 500}; // 400 wide, more than half of 640
    (**obj).picNum = 2;
    q7n::prefs::write<UInt8>(kPrefJpegBest, 1); // quality 100 keeps the edges sharp
    ASSERT_TRUE(make(obj));
    EXPECT_EQ(size(), (Rect{0, 0, 480, 765}));
    // The strip doubles to 240 and the gap stays 5, leaving 765 - 245 = 520 for the view. Its
    // height follows in proportion, 480 * 520 / 640 = 390, centred with 45 rows above and below.
    EXPECT_EQ(gMakeSimpleWorld_content_rect, (Rect{45, 0, 435, 520}));
    EXPECT_TRUE(near(pixel(260, 30), 0, 0, 0));  // above the content
    EXPECT_TRUE(near(pixel(260, 450), 0, 0, 0)); // below it
    EXPECT_TRUE(isSource(260, 60));
    EXPECT_TRUE(isSource(510, 420));
    // Without the board view's preview drawing the strip stays grey from 525 on.
    EXPECT_TRUE(near(pixel(522, 240), 0, 0, 0));
    for (int h : {530, 640, 760}) EXPECT_TRUE(near(pixel(h, 240), 0xDE, 0xDE, 0xDE)) << h;

    // A zoomed object is measured unzoomed: 400 becomes 200, not wide.
    (**obj).flags |= kObjFlagZoomed;
    // Nothing but the zoom flag changed since the previous picture, so the flag alone accounts for
    // the full-size view.
    ASSERT_TRUE(make(obj));
    EXPECT_EQ(gMakeSimpleWorld_content_rect, (Rect{0, 0, 480, 640}));
}

TEST_F(ResultPicturesTest, ThePreviewStripGetsTheInsetStrip) {
    (**obj).picNum = 1;
    Rect seen{};
    short hilite = 0;
    // The hook captures locals by reference, so no picture may be made after the test body ends.
    // The strip 645..765 arrives inset by 1 on all sides, and hilite starts at 0 so that -1 must
    // come from the call.
    Hooks<q7n::inspection::ResultHooks>::get().preViewPicDrawAll = [&](OBJ**, Rect* strip, short h) {
        seen = *strip;
        hilite = h;
    };
    ASSERT_TRUE(make(obj));
    EXPECT_EQ(seen, (Rect{1, 646, 479, 764}));
    EXPECT_EQ(hilite, -1);
}

TEST_F(ResultPicturesTest, ProgressFillsItsShareOfTheBar) {
    q7n::prefs::write<UInt8>(kPrefJpegBest, 1); // quality 100 keeps the bar's edges sharp
    OpaqueControlRef progress;
    progress.minimum = 0;
    progress.maximum = 60;
    progress.value = 30;
    ASSERT_TRUE(make(nullptr, &progress));
    // The bar: rows 472..479 of the strip 645..765, inner 646..764 (118 wide), half is 59.
    EXPECT_TRUE(near(pixel(660, 476), 0, 0, 0, 40));
    // The fill ends at 646 + 59 = 705, so 700 and 710 lie on either side of it.
    EXPECT_TRUE(near(pixel(700, 476), 0, 0, 0, 40));
    EXPECT_TRUE(near(pixel(710, 476), 255, 255, 255, 40));
    EXPECT_TRUE(near(pixel(750, 476), 255, 255, 255, 40));
    EXPECT_TRUE(near(pixel(700, 460), 255, 255, 255, 40)); // above the bar the strip stays
}

TEST_F(ResultPicturesTest, QualityByPreferences) {
    struct Case {
        int highQuality;
        UInt8 best;
        SInt32 fine;
        // The step follows from a base value of 16: quality 75 scales it by 50% to 8, 95 by 10% to
        // 2 and 45 by 111% to 18, while 100 scales it to 0, which is raised to 1.
        int dc; // libjpeg's luminance DC step at that quality
    };
    const Case cases[] = {
        {0, 1, 1, 8},  // 75 whatever the preferences say
        {1, 1, 1, 1},  // 100
        {1, 0, 1, 2},  // 95
        {1, 0, 0, 18}, // 45
    };
    // Both preferences are written on each pass because they persist between cases. The best
    // setting wins over the fine one when both are on.
    for (const Case& c : cases) {
        q7n::prefs::write<UInt8>(kPrefJpegBest, c.best);
        q7n::prefs::write<SInt32>(kPrefJpegFine, c.fine);
        ASSERT_TRUE(make(nullptr, nullptr, c.highQuality));
        EXPECT_EQ(quantiser, c.dc) << c.highQuality << " " << int(c.best) << " " << c.fine;
    }
}

TEST_F(ResultPicturesTest, DoubleSizeAndSending) {
    unsigned long length = 0;
    char name[256];
    Ptr data = MakeSimpleWorldPtr2(nullptr, source, Rect{0, 0, 480, 640}, nullptr, &length, name, 0);
    ASSERT_NE(data, nullptr);
    // This decodes straight into the fixture's world, still null here because make was not called;
    // TearDown frees it.
    ASSERT_EQ(Jpeg2Gworld(data, long(length), &decoded, 32), noErr);
    DisposePtr(data);
    // The view doubles to 1280 by 960, but the gap and strip keep their 125 pixels: 1280 + 125 =
    // 1405.
    EXPECT_EQ(size(), (Rect{0, 0, 960, 1405}));
    EXPECT_EQ(gMakeSimpleWorld_content_rect, (Rect{0, 0, 960, 1280}));

    int sent = 0;
    std::string sentName;
    // A send counts when it carries data of non-zero length. The name is copied into a string, so
    // it outlives the call.
    Hooks<q7n::inspection::ResultHooks>::get().SendJPEG_5 = [&](const void* d, unsigned long n,
                                                                const char* nm) {
        sent += d && n > 0;
        sentName = nm;
    };
    SendSimpleWorld(nullptr, source, Rect{0, 0, 480, 640}, nullptr);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(sentName, "Board A");
    // No source world: nothing to send.
    SendSimpleWorld(nullptr, nullptr, Rect{0, 0, 480, 640}, nullptr);
    EXPECT_EQ(sent, 1);
    // Non-zero values are planted first, so the zeros checked below prove the reset.
    gReview_CaptureWaitRequest = 1;
    gReview_CaptureWaitTimeout = 99;
    SendSimpleWindow(nullptr, nullptr); // no live view world: the wait state is still reset
    EXPECT_EQ(gReview_CaptureWaitRequest, 0);
    EXPECT_EQ(gReview_CaptureWaitTimeout, 0);
    EXPECT_EQ(sent, 1);
}

} // namespace

namespace {

// The live view's own copy gives CopyBits's pixels for every scale the pictures use and more.
TEST(LiveViewCopy, SamePixelsAsCopyBits) {
    const Rect sourceBounds{0, 0, 97, 131};
    GWorldPtr source = nullptr;
    ASSERT_EQ(NewGWorld(&source, 32, &sourceBounds, nullptr, nullptr, 0), 0);
    PixMapHandle sp = GetGWorldPixMap(source);
    // The channels vary differently by row and column, so a copy that samples one row or column
    // off gives other bytes. The casts wrap at 256: row 86 gives 258, stored as 2.
    for (int v = 0; v < 97; ++v)
        for (int h = 0; h < 131; ++h) {
            UInt8* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(sp)) + v * GetPixRowBytes(sp) + h * 4;
            p[0] = 0xFF;
            p[1] = UInt8(h * 7 + v);
            p[2] = UInt8(v * 3);
            p[3] = UInt8(h ^ v);
        }
    struct Case {
        Rect from, to;
    };
    const Case cases[] = {
        {{0, 0, 97, 131}, {0, 0, 97, 131}},  // whole, same size
        {{5, 7, 90, 120}, {10, 3, 95, 116}}, // part, moved
        {{0, 0, 97, 131}, {20, 0, 76, 11}},  // shrunk unevenly
        {{0, 0, 97, 131}, {0, 0, 120, 150}}, // enlarged
        {{3, 2, 50, 40}, {0, 0, 17, 150}},   // squeezed and stretched
        {{0, 0, 97, 131}, {-5, 0, 97, 131}}, // leaves the target: not the fast copy's
        {{0, -1, 97, 131}, {0, 0, 97, 131}}, // leaves the source: likewise
    };
    const Rect targetBounds{0, 0, 120, 150};
    for (const Case& c : cases) {
        GWorldPtr a = nullptr, b = nullptr;
        ASSERT_EQ(NewGWorld(&a, 32, &targetBounds, nullptr, nullptr, 0), 0);
        ASSERT_EQ(NewGWorld(&b, 32, &targetBounds, nullptr, nullptr, 0), 0);
        const bool fast = copyLiveView32(source, c.from, a, c.to);
        // Testing two edges is enough for this table: one case has a target top of -5, another a
        // source left of -1, and the rest lie inside both worlds. A case leaving by another edge
        // needs this condition extended.
        const bool inside = c.to.top >= 0 && c.from.left >= 0;
        EXPECT_EQ(fast, inside);
        if (fast) {
            CopyBits(reinterpret_cast<const BitMap*>(*sp),
                     reinterpret_cast<const BitMap*>(*GetGWorldPixMap(b)), &c.from, &c.to, srcCopy, nullptr);
            PixMapHandle pa = GetGWorldPixMap(a), pb = GetGWorldPixMap(b);
            // Whole target rows are compared, not just c.to, so pixels written outside the
            // destination show up too. The 150 * 4 bytes leave out any row padding.
            for (int v = 0; v < 120; ++v)
                ASSERT_EQ(std::memcmp(GetPixBaseAddr(pa) + v * GetPixRowBytes(pa),
                                      GetPixBaseAddr(pb) + v * GetPixRowBytes(pb), 150 * 4),
                          0)
                    << "row " << v << " of " << c.to.left << "," << c.to.top;
        }
        DisposeGWorld(a);
        DisposeGWorld(b);
    }
    DisposeGWorld(source);
}

} // namespace

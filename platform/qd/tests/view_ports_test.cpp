// View ports over a registered offscreen view image, window services, the toolbox bridges and
// the difference display.
#include <gtest/gtest.h>

#include <map>

#include "platform/qd/tests/gport_test_world.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/qd_wrappers.h"
#include "tests/support/scoped_value.h"

namespace {

// A main window with views whose images are offscreen bitmap images.
class FakeMainWindow {
public:
    // The members, restore among them, are constructed before this body replaces the hooks. Each
    // lambda captures this, so the fake must not be moved or copied while the hooks are in use.
    FakeMainWindow() {
        auto& h = q7n::hooks::Hooks<q7n::qd::MainWindowHooks>::get();
        h.viewFrame = [this](MainMyView* v) { return viewFrame(v); };
        h.contentBounds = [this](MainMyView* v) { return contentBounds(v); };
        h.viewImage = [this](MainMyView* v) { return viewImage(v); };
        h.setLayerContents = [this](MainMyView* v, CGImageRef image) { setLayerContents(v, image); };
        h.windowServerFrame = [this](NSWindow* w) { return windowServerFrame(w); };
        h.mainScreenHeight = [this] { return mainScreenHeight(); };
    }
    struct View {
        CGRect frame;
        CGImageRef image = nullptr;
        CGImageRef contents = nullptr;
    };
    // Gives back the references the fake owns: the image made in add and the contents retained in
    // setLayerContents. Either may be null, which CGImageRelease accepts.
    ~FakeMainWindow() {
        for (auto& [n, v] : views) {
            CGImageRelease(v.image);
            CGImageRelease(v.contents);
        }
    }
    // The map entry has to exist before ref(n) is called, because ref looks it up with at. A
    // number already listed is not pushed again, so mainView(n) keeps finding one entry for it.
    MainMyView* add(int n, CGRect frame, bool withImage = true) {
        View& v = views[n];
        v.frame = frame;
        if (withImage) v.image = createBitMapCGImage(frame.size);
        if (q7n::qd::mainView(n) == nullptr) q7n::qd::gMainWindowViews.push_back({n, ref(n)});
        return ref(n);
    }
    // The handle is simply the address of the View in the map, cast to the type the port code
    // expects, and of() casts it back. The port code passes it to the hooks without looking
    // inside.
    MainMyView* ref(int n) { return reinterpret_cast<MainMyView*>(&views.at(n)); }
    static View& of(MainMyView* v) { return *reinterpret_cast<View*>(v); }

    CGRect viewFrame(MainMyView* v) { return of(v).frame; }
    std::optional<CGRect> contentBounds(MainMyView*) { return content; }
    CGImageRef viewImage(MainMyView* v) { return of(v).image; }
    // Takes its own reference because flashTvLayer releases its copy as soon as this hook returns.
    void setLayerContents(MainMyView* v, CGImageRef image) {
        CGImageRelease(of(v).contents);
        of(v).contents = CGImageRetain(image);
    }
    // The fake's own address doubles as its NSWindow. Any other pointer gives no frame, which lets
    // a test reach the path for an unknown window.
    std::optional<CGRect> windowServerFrame(NSWindow* w) {
        if (w != reinterpret_cast<NSWindow*>(this)) return std::nullopt;
        return CGRectMake(100, 50, 800, 600);
    }
    CGFloat mainScreenHeight() { return 1080; }

    q7n::hooks::Hooks<q7n::qd::MainWindowHooks>::Scoped restore;
    q7n::test::ScopedValue<q7n::qd::MainWindowPort> restorePort{q7n::qd::gMainWindowPort,
                                                                q7n::qd::gMainWindowPort};
    q7n::test::ScopedValue<std::vector<q7n::qd::MainWindowView>> restoreViews{q7n::qd::gMainWindowViews, {}};
    // A std::map keeps its elements in place when others are added, so the pointers handed out by
    // ref stay valid. A vector would move the views as it grew.
    std::map<int, View> views;
    // The height of 600 is what view frames are flipped against: a frame at y 20 with height 200
    // gets top 600 - (20 + 200) = 380.
    std::optional<CGRect> content = CGRectMake(0, 0, 1000, 600);
    // Compared but not dereferenced by GetWindowPort, so an arbitrary non-null value is enough.
    WindowRef window = reinterpret_cast<WindowRef>(0x1000);
    GWorldPtr windowWorld = nullptr;
};

class ViewPortTest : public q7n::test::PortTest {
protected:
    void SetUp() override { PortTest::SetUp(); }
    // The call counter is a global that outlives the fixture, so it goes back to 0 for the next
    // test. The fake is a member and is destroyed after this function, so its hooks are still
    // there while the ports are torn down.
    void TearDown() override {
        PortTest::TearDown();
        if (main.windowWorld) DisposeGWorld(main.windowWorld);
        g_unQDWinPix_count = 0;
    }
    FakeMainWindow main;
};

TEST_F(ViewPortTest, ViewPortRectIsTheViewInQuickDrawOrientation) {
    MainMyView* v = main.add(2, CGRectMake(10, 20, 300, 200));
    GPortPtr p = _SetPortWindowPort(v);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->view, v);
    // The view's top edge is at 20 + 200 = 220 from the bottom, so top = 600 - 220 = 380 and
    // bottom = 380 + 200 = 580. Horizontally there is no flip: 10 and 10 + 300 = 310.
    EXPECT_EQ(p->portRect.top, 380);
    EXPECT_EQ(p->portRect.left, 10);
    EXPECT_EQ(p->portRect.bottom, 580);
    EXPECT_EQ(p->portRect.right, 310);
    EXPECT_EQ(p->contentRect.bottom, 600);
    EXPECT_EQ(p->contentRect.right, 1000);
    EXPECT_FLOAT_EQ(p->viewFrame.size.width, 300);
    EXPECT_EQ(p->ctx, nullptr); // nothing to draw into until the image is attached

    // A view without size gets the widest rectangle, moved by the view's place.
    MainMyView* flat = main.add(3, CGRectMake(5, 0, 0, 10), false);
    GPortPtr q = _SetPortWindowPort(flat);
    // A width of 0 is enough to keep the widest rectangle, although the height is 10. It is still
    // shifted by the frame's x of 5.
    EXPECT_EQ(q->portRect.left, -32767 + 5);
}

TEST_F(ViewPortTest, BindingAgainKeepsSettingsAndDropsTheContext) {
    MainMyView* v = main.add(2, CGRectMake(0, 0, 40, 30));
    GPortPtr p = viewPort2GPortPtr(2);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->ctx, nullptr);
    // Pen place and colour are changed from their defaults here so that the checks after the
    // second binding can tell kept settings from a fresh record.
    _MoveTo(7, 8);
    const RGBColor c{0xFFFF, 0, 0};
    _RGBForeColor(&c);
    // Taken when the view already has its port, so the one further port counted below can be
    // accounted for by _NewPort alone.
    const long count = get_portStackCount();

    _NewPort(); // another port in between
    GPortPtr again = _SetPortWindowPort(v);
    EXPECT_EQ(again, p);
    EXPECT_EQ(getCurrentPort(), p);
    EXPECT_EQ(get_portStackCount(), count + 1); // the view reused its slot
    EXPECT_EQ(p->pnLoc.h, 7);
    EXPECT_EQ(p->rgbFgColor.red, 0xFFFF);
    // Binding updates the geometry and drops the context. Drawing needs setViewPortImageRef again,
    // which is the step viewPort2GPortPtr adds.
    EXPECT_EQ(p->ctx, nullptr);
    setViewPortImageRef(p);
    EXPECT_NE(p->ctx, nullptr);
}

TEST_F(ViewPortTest, DrawingLandsInTheViewImageAndShowsAfterTheFlash) {
    MainMyView* v = main.add(2, CGRectMake(10, 20, 40, 30));
    GPortPtr p = viewPort2GPortPtr(2);
    ASSERT_NE(p, nullptr);
    // portRect (550, 10, 580, 50) with content height 600.
    EXPECT_EQ(p->portRect.top, 550);
    const RGBColor red{0xFFFF, 0, 0};
    _RGBForeColor(&red);
    const Rect r{552, 13, 554, 15}; // rows 2-3, columns 3-4 of the image
    _PaintRect(&r);
    const auto* px = static_cast<const unsigned char*>(q7n::cg::imagePixels(FakeMainWindow::of(v).image));
    const std::size_t rb = CGImageGetBytesPerRow(FakeMainWindow::of(v).image);
    // A pixel is four bytes with red at offset 1. Port row 552 is image row 552 - 550 = 2 and port
    // column 13 is image column 13 - 10 = 3. The next two checks look at the pixels just left of
    // and just above the rectangle.
    EXPECT_EQ(px[2 * rb + 3 * 4 + 1], 255);
    EXPECT_EQ(px[2 * rb + 2 * 4 + 1], 0);
    EXPECT_EQ(px[1 * rb + 3 * 4 + 1], 0);

    // Painting changes the view's image but hands nothing to the layer; that takes a flash.
    EXPECT_EQ(FakeMainWindow::of(v).contents, nullptr);
    flashCurrentWindowLayer();
    CGImageRef shown = FakeMainWindow::of(v).contents;
    ASSERT_NE(shown, nullptr);
    const auto* spx = static_cast<const unsigned char*>(q7n::cg::imagePixels(shown));
    EXPECT_EQ(spx[2 * rb + 3 * 4 + 1], 255);
    // The layer keeps a snapshot: later drawing shows only after the next flash.
    _PaintRect(_GetPortRect(p));
    // Pixel (0, 0) lies outside the small rectangle, so it turns red only through the full
    // repaint. spx still points into the contents the layer holds, which have not been replaced
    // yet.
    EXPECT_EQ(spx[0 + 1], 0);
    flashWindowPortLayer(p);
    // The pixels are fetched anew because setLayerContents has released the earlier contents
    // image, so spx must not be used from here on.
    EXPECT_EQ(static_cast<const unsigned char*>(q7n::cg::imagePixels(FakeMainWindow::of(v).contents))[1],
              255);
}

TEST_F(ViewPortTest, PortKeepsDrawingSafelyWhenTheViewReplacesItsImage) {
    main.add(2, CGRectMake(0, 0, 20, 20));
    GPortPtr p = viewPort2GPortPtr(2);
    ASSERT_NE(p, nullptr);
    // Gives up the view's reference only. The port holds a second one, taken in
    // setViewPortImageRef, and that keeps the old image alive for the painting below.
    CGImageRelease(main.views[2].image); // the view resizes: its old image goes
    main.views[2].image = createBitMapCGImage(30, 30);
    const Rect r{0, 0, 20, 20};
    _PaintRect(&r); // still draws into the old pixels, which the port keeps
    EXPECT_EQ(viewPort2GPortPtr(2), p);
    // Binding again attached the new 30 by 30 image to the same port; the old one was 20 wide.
    EXPECT_EQ(p->image->width, 30u);
}

TEST_F(ViewPortTest, MissingViewsAndImagesGiveNull) {
    EXPECT_EQ(viewPort2GPortPtr(9), nullptr);
    MainMyView* v = main.add(4, CGRectMake(0, 0, 10, 10), false);
    // The view is listed, but without an image no context can be made, and viewPort2GPortPtr
    // reports a port without a context as null.
    EXPECT_EQ(viewPort2GPortPtr(4), nullptr);
    flashTvLayer(v);
    // With no image to copy, flashTvLayer returns before it reaches the setLayerContents hook.
    EXPECT_EQ(main.views[4].contents, nullptr);
    q7n::hooks::Hooks<q7n::qd::MainWindowHooks>::get() = q7n::qd::MainWindowHooks{};
    EXPECT_EQ(viewPort2GPortPtr(2), nullptr);
    // A null view asks for no frame and no content bounds, so the widest rectangle is used without
    // any shift.
    EXPECT_EQ(_SetPortWindowPort(nullptr)->portRect.top, -32767);
}

TEST_F(ViewPortTest, WindowServerFrameIsTurnedToTheBottomLeftOrigin) {
    const CGRect f = getGrobal_MainWinFrame(reinterpret_cast<NSWindow*>(&main));
    EXPECT_FLOAT_EQ(f.origin.x, 100);
    // The frame is 50 from the top of a 1080 high screen and 600 high, so its lower edge is 1080 -
    // 650 = 430 above the bottom.
    EXPECT_FLOAT_EQ(f.origin.y, 1080 - (50 + 600));
    EXPECT_FLOAT_EQ(f.size.width, 800);
    const CGRect unknown = getGrobal_MainWinFrame(reinterpret_cast<NSWindow*>(0x42));
    EXPECT_FLOAT_EQ(unknown.size.width, 0);
    // The empty rectangle is returned before the flip; flipping it would give an origin of 1080.
    EXPECT_FLOAT_EQ(unknown.origin.y, 0);
}

TEST_F(ViewPortTest, WindowPixelsAreTheWindowPortsPixelMapAndCounted) {
    const Rect bounds{0, 0, 8, 8};
    ASSERT_EQ(NewGWorld(&main.windowWorld, 32, &bounds, nullptr, nullptr, 0), noErr);
    q7n::qd::gMainWindowPort = q7n::qd::MainWindowPort{main.window, main.windowWorld};
    BitMap* bm = unQDWinPix(main.window);
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(bm, reinterpret_cast<BitMap*>(*GetGWorldPixMap(main.windowWorld)));
    // A direct unQDWinPix call does not count. Each _unQDWinPix call does, whatever its second
    // argument, hence 2 below.
    EXPECT_EQ(g_unQDWinPix_count, 0);
    EXPECT_EQ(_unQDWinPix(main.window, 5), bm);
    EXPECT_EQ(_unQDWinPix(main.window, 0), bm);
    EXPECT_EQ(g_unQDWinPix_count, 2);
    EXPECT_EQ(unQDWinPix(reinterpret_cast<WindowRef>(0x2000)), nullptr);
}

TEST_F(ViewPortTest, TemporaryPortDrawsIntoTheToolboxWorld) {
    GWorldPtr w = nullptr;
    // Top and left are 5, so the world has 10 rows and 20 columns and port coordinates differ from
    // pixel positions. A bridge that ignored the origin would paint in the wrong place.
    const Rect bounds{5, 5, 15, 25};
    ASSERT_EQ(NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0), noErr);
    GPortPtr t = GWorld2GPortPtr(w);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isTempPort);
    EXPECT_EQ(getCurrentPort(), t);
    EXPECT_EQ(t->image->data, GetPixBaseAddr(GetGWorldPixMap(w)));
    const RGBColor green{0, 0xFFFF, 0};
    _RGBForeColor(&green);
    const Rect r{6, 7, 8, 9};
    _PaintRect(&r);
    // The result is read back through the toolbox, which shows that both sides work on the same
    // pixels. GetCPixel takes the column first: (7, 6) is the first painted pixel and (9, 6) lies
    // just right of the rectangle, whose right edge 9 is excluded.
    SetGWorld(w, nullptr);
    RGBColor got{};
    GetCPixel(7, 6, &got);
    EXPECT_EQ(got.green, 0xFFFF);
    GetCPixel(9, 6, &got);
    EXPECT_EQ(got.green, 0);
    EXPECT_EQ(GWorld2GPortPtr(w), t); // the one temporary port, set up again
    _DisposeTempPort(t);
    EXPECT_EQ(t->image, nullptr);
    EXPECT_FALSE(t->isTempPort);
    // The world stops being the toolbox's current one before it is disposed of.
    SetGWorld(nullptr, nullptr);
    DisposeGWorld(w);
    EXPECT_EQ(GWorld2GPortPtr(nullptr), nullptr);
}

TEST_F(ViewPortTest, MirrorPortFollowsTheToolboxCurrentPort) {
    GWorldPtr w = nullptr;
    const Rect bounds{0, 0, 4, 6};
    ASSERT_EQ(NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0), noErr);
    SetGWorld(w, nullptr);
    const RGBColor blue{0, 0, 0xFFFF};
    // Set through the toolbox and not through the GPort call, so the mirror can have it only by
    // copying it from the toolbox port.
    RGBForeColor(&blue);
    GPortPtr m = getQDcurrentPort();
    EXPECT_TRUE(m->isQDPort);
    EXPECT_EQ(m->portRect.right, 6);
    EXPECT_EQ(m->rgbFgColor.blue, 0xFFFF);
    ASSERT_NE(m->ctx, nullptr); // drawing through the mirror lands in the toolbox world
    _PaintRect(&bounds);
    RGBColor got{};
    GetCPixel(1, 1, &got);
    EXPECT_EQ(got.blue, 0xFFFF);
    // A GPort set as the toolbox's current port is taken as it is.
    GPortPtr other = _NewPort();
    SetGWorld(reinterpret_cast<CGrafPtr>(other), nullptr);
    EXPECT_EQ(getQDcurrentPort(), m);
    // The mirror comes back as the earlier call left it, still with the world's width of 6,
    // because a GPort has no toolbox fields to copy from.
    EXPECT_EQ(m->portRect.right, 6);
    SetGWorld(nullptr, nullptr);
    DisposeGWorld(w);
}

TEST_F(ViewPortTest, PixMapHandlesDescribeThePort) {
    GPortPtr w = nullptr;
    const Rect bounds{2, 3, 12, 23};
    _NewGWorld(&w, 32, &bounds);
    PixMapHandle pm = GPortPtr2PixMapHandle(w);
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ((**pm).baseAddr, w->image->data);
    EXPECT_EQ((**pm).rowBytes, SInt32(w->image->rowBytes));
    EXPECT_EQ((**pm).bounds.right, 23);
    EXPECT_EQ((**pm).pmVersion, 1);
    EXPECT_EQ((**pm).hRes, Fixed(72 << 16));
    EXPECT_EQ((**pm).pixelType, RGBDirect);
    EXPECT_EQ((**pm).pixelSize, 32);
    EXPECT_EQ((**pm).cmpCount, 4);
    EXPECT_EQ((**pm).cmpSize, 8);
    EXPECT_EQ((**pm).pmTable, nullptr);
    // GPortPtr2PixMapHandle makes a new handle at each call, and the caller has to dispose of it.
    // The handles from the static variant below are shared and stay.
    DisposeHandle(reinterpret_cast<Handle>(pm));

    PixMapHandle s[5];
    for (auto& h : s) h = GPortPtr2PixMapHandle_static(w);
    // The turn carries over from earlier calls in the same process, so the handles are compared
    // with one another and not with a fixed first one.
    EXPECT_EQ(s[4], s[0]); // four handles in turn
    EXPECT_NE(s[1], s[0]);
    EXPECT_NE(s[3], s[2]);
}

TEST_F(ViewPortTest, TestPixMapPrintsTheWorldAndItsPort) {
    GWorldPtr w = nullptr;
    const Rect bounds{1, 2, 5, 9};
    ASSERT_EQ(NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0), noErr);
    testing::internal::CaptureStdout();
    TestPixMap(w);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string block = "depth\t\t= 32\nbasebase\t= ";
    EXPECT_EQ(out.find(block), 0u);
    // Searching from position 1 skips the block at the start, so a hit means a second block was
    // printed, the one for the port made over the world's pixels.
    EXPECT_NE(out.find(block, 1), std::string::npos);
    // Bounds are printed as left, top, width, height: 2, 1, then 9 - 2 = 7 and 5 - 1 = 4.
    EXPECT_NE(out.find("bounds\t\t= 2,1,7,4\n\n"), std::string::npos);
    DisposeGWorld(w);
}

using q7n::test::RGB8;

// ImageOver: the difference of two worlds of one colour each.
struct OverCase {
    short depth, mode, amp;
    RGB8 a, b;     // colours of world and world2
    RGB8 expected; // world2 afterwards
};

// Each expected value is |a - b| * amp, limited to 0..255 and then routed by mode. Mode 4 keeps
// green: |100 - 20| * 2 = 160. Mode 100 writes the mean: (30 + 0 + 0) / 3 = 10. Mode 7 is not
// handled and leaves world2 as it was, and a negative amp ends at 0. The 16-bit colours are
// multiples of 8 because a channel has five bits there; a limited 255 is stored as 31 and reads
// back as 248.
const OverCase kOver[] = {
    {32, 2, 1, {10, 20, 30}, {15, 10, 30}, {5, 10, 0}},
    {32, 3, 1, {10, 20, 30}, {10, 20, 30}, {0, 0, 0}},  // identical worlds turn black
    {32, 3, 200, {0, 0, 0}, {200, 50, 0}, {255, 0, 0}}, // 40000 saturates, never wraps to 0
    {32, 4, 2, {0, 100, 0}, {0, 20, 0}, {0, 160, 0}},
    {32, 5, 3, {0, 0, 10}, {9, 9, 0}, {0, 0, 30}},
    {32, 100, 1, {30, 0, 0}, {0, 0, 0}, {10, 10, 10}},
    {32, 7, 1, {1, 2, 3}, {40, 50, 60}, {40, 50, 60}},
    {32, 2, -1, {1, 2, 3}, {40, 50, 60}, {0, 0, 0}},
    {16, 2, 1, {16, 32, 64}, {8, 8, 8}, {8, 24, 56}},
    {16, 3, 100, {0, 0, 0}, {248, 0, 0}, {248, 0, 0}},
};

TEST_F(ViewPortTest, ImageOverWritesTheLimitedDifferences) {
    for (const OverCase& c : kOver) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " mode " << c.mode << " amp " << c.amp);
        const Rect bounds{0, 0, 3, 4};
        GPortPtr a = nullptr, b = nullptr;
        _NewGWorld(&a, c.depth, &bounds);
        _NewGWorld(&b, c.depth, &bounds);
        q7n::test::fillWorld(a, c.a.r, c.a.g, c.a.b);
        q7n::test::fillWorld(b, c.b.r, c.b.g, c.b.b);
        // The same pixels as toolbox worlds over the port's stores.
        GWorldPtr wa = nullptr, wb = nullptr;
        const UInt32 fmt = c.depth == 16 ? k16BE555PixelFormat : k32ARGBPixelFormat;
        // The toolbox worlds share the ports' pixels and row bytes, so what ImageOver writes can
        // be read through pixelAt and rawAt on the ports without copying.
        ASSERT_EQ(NewGWorldFromPtr(&wa, fmt, &bounds, nullptr, nullptr, 0, static_cast<Ptr>(a->image->data),
                                   SInt32(a->image->rowBytes)),
                  noErr);
        ASSERT_EQ(NewGWorldFromPtr(&wb, fmt, &bounds, nullptr, nullptr, 0, static_cast<Ptr>(b->image->data),
                                   SInt32(b->image->rowBytes)),
                  noErr);
        ImageOver(wa, wb, c.mode, c.amp);
        // With 3 rows and 4 columns, (3, 2) and (0, 0) are opposite corners, so a loop that
        // stopped a row or column short would show.
        EXPECT_EQ(q7n::test::pixelAt(b, 3, 2), c.expected);
        EXPECT_EQ(q7n::test::pixelAt(b, 0, 0), c.expected);
        if (c.depth == 32) {
            // At 32 bits ImageOver sets the first byte of each visited pixel to 255 in both
            // worlds, also in the one it otherwise just reads.
            EXPECT_EQ(q7n::test::rawAt(a, 1, 1) >> 24, 255u);
            EXPECT_EQ(q7n::test::rawAt(b, 1, 1) >> 24, 255u);
        } else {
            // At 16 bits the top bit is not part of a colour and is written as 0.
            EXPECT_EQ(q7n::test::rawAt(b, 1, 1) & 0x8000, 0u);
        }
        // The wrapping worlds go first, since they point into stores that belong to the ports.
        DisposeGWorld(wa);
        DisposeGWorld(wb);
        _DisposeGWorld(a);
        _DisposeGWorld(b);
    }
}

// There are no expectations on the pixels: the calls must simply return without touching memory
// outside the smaller world. Both orders are tried because the first argument decides the depth
// used for both.
TEST_F(ViewPortTest, ImageOverVisitsOnlyPixelsBothWorldsHave) {
    GWorldPtr big = nullptr, small = nullptr;
    const Rect bigBounds{0, 0, 20, 20}, smallBounds{0, 0, 2, 2};
    ASSERT_EQ(NewGWorld(&big, 32, &bigBounds, nullptr, nullptr, 0), noErr);
    ASSERT_EQ(NewGWorld(&small, 16, &smallBounds, nullptr, nullptr, 0), noErr);
    ImageOver(big, small, 2, 1); // read at 32 bits: the small world's rows hold only part of them
    ImageOver(small, big, 2, 1);
    ImageOver(nullptr, big, 2, 1);
    DisposeGWorld(big);
    DisposeGWorld(small);
}

} // namespace

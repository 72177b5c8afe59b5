// Gold-pattern extras, profile alignment, world images and the virtual-screen file look-up.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "imaging/formats/argb_images.h"
#include "imaging/labelling/labelling.h"
#include "imaging/labelling/tests/label_image.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace {

using q7n::test::LabelImage;

// A 32-bit world of the given bounds, black, disposed of at scope end.
struct GoldWorld {
    GWorldPtr world = nullptr;
    // A failed allocation is reported but does not stop the test, and world then can't be relied
    // on by the calls that follow.
    explicit GoldWorld(Rect bounds, short depth = 32) {
        EXPECT_EQ(NewGWorld(&world, depth, &bounds, nullptr, nullptr, 0), noErr);
    }
    ~GoldWorld() { DisposeGWorld(world); }
    PixMap& map() { return **GetGWorldPixMap(world); }
    // Coordinates count from the first stored pixel, not from the world's bounds: in a world whose
    // bounds start at left 20 and top 10, px(5, 3) is the pixel at (25, 13). The pixel step is
    // pixelSize / 8 bytes, which is 0 for a 1-bit world, so this needs a depth of at least 8.
    UInt8* px(long x, long y) {
        return reinterpret_cast<UInt8*>(map().baseAddr) + y * map().rowBytes + x * (map().pixelSize / 8);
    }
    // Writes four bytes a pixel, alpha first, so the world must be 32 bits deep. Nothing is
    // clipped, so the square has to lie inside the world.
    void square(long x0, long y0, long w, long h, UInt8 r, UInt8 g, UInt8 b) {
        for (long y = y0; y < y0 + h; ++y)
            for (long x = x0; x < x0 + w; ++x) {
                UInt8* p = px(x, y);
                p[0] = 255;
                p[1] = r;
                p[2] = g;
                p[3] = b;
            }
    }
};

// Inside the inner rectangle a pixel is a hit when it is bluish or a bright pinkish white
// (red >= 201, green and blue >= 129); hits are listed with "EB". With the outer rectangle equal
// to the inner one every pixel is judged as outside, against the dilated inverted reference.
TEST(GoldPatternExtra, InnerHitsCarryTheMarkAndEqualRectanglesHaveNone) {
    struct Case {
        const char* what;
        UInt8 r, g, b;
        // Makes the inner rectangle equal to the outer one, which moves the same square from the
        // inside test to the outside test.
        bool same;
        std::size_t entries;
        std::size_t marked;
    } cases[] = {
        {"pinkish white inside", 250, 130, 130, false, 1, 1},
        {"green one short", 250, 128, 130, false, 0, 0},
        {"bluish inside", 20, 30, 97, false, 1, 1},
        {"blue one short", 20, 30, 96, false, 0, 0},
        {"pinkish white, rectangles equal", 250, 130, 130, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Rect r1{0, 0, 40, 40};
        // The 4 x 4 square covers 18 to 21 in both directions, well within 10 to 30, so no case
        // depends on how the rectangle's edge is treated.
        const Rect r2 = c.same ? r1 : Rect{10, 10, 30, 30};
        GoldWorld current(r1), reference(r1);
        reference.square(0, 0, 40, 40, 255, 255, 255);
        current.square(0, 0, 40, 40, 0, 0, 0);
        current.square(18, 18, 4, 4, c.r, c.g, c.b);
        auto list = getGoldPatExtra(current.world, reference.world, r1, r2, 127, nullptr, 0, 1);
        // The sixteen touching pixels of the square are expected as a single entry, not one for
        // each pixel.
        ASSERT_EQ(list.size(), c.entries);
        std::size_t marked = 0;
        // The flag adds 0 or 1, so entries without the mark still count in list.size() but not
        // here.
        for (const auto& e : list) marked += e.extraInGold;
        EXPECT_EQ(marked, c.marked);
    }
}

// Outside the inner rectangle a bright edge of the current image on a dark reference is an
// extra; with the display flag set nothing is listed and the current world shows the result.
TEST(GoldPatternExtra, OutsideExtrasAndTheDisplayForm) {
    const Rect r1{0, 0, 40, 40}, r2{10, 10, 30, 30};
    GoldWorld current(r1), reference(r1);
    // A white reference becomes black when inverted, so it hides nothing of the current image.
    reference.square(0, 0, 40, 40, 255, 255, 255);
    current.square(0, 0, 40, 40, 0, 0, 0);
    // Covers 1 to 4 in both directions, inside r1 but clear of r2, which starts at 10. Only red is
    // bright, and that is enough for a hit.
    current.square(1, 1, 4, 4, 200, 10, 10);
    auto list = getGoldPatExtra(current.world, reference.world, r1, r2, 127, nullptr, 0, 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].extraInGold);
    EXPECT_EQ(list[0].rect, (q7n::labelling::BlobRect{1, 1, 4, 4}));

    // The display form writes into the current world, so it has to come after the listing call,
    // which needs the untouched image.
    list = getGoldPatExtra(current.world, reference.world, r1, r2, 127, nullptr, 1, 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(current.px(2, 2)[1], 200) << "the hit keeps the current red";
    EXPECT_EQ(current.px(38, 38)[1], 0) << "the inverted white reference is black";
    // Worlds smaller than the outer rectangle are not read past their pixels.
    GoldWorld small(Rect{0, 0, 10, 10});
    // The world has 10 x 10 pixels while r1 asks for 40 x 40; the expected answer is an empty
    // list.
    EXPECT_TRUE(getGoldPatExtra(small.world, reference.world, r1, r2, 127, nullptr, 0, 0).empty());
}

// A pattern with an 8 x 8 square, found in larger images by its edge profiles.
struct Alignment {
    // The square covers 6 to 13 in both directions, so a match lies at the square's position in
    // the search image minus 6.
    LabelImage pattern{20, 20};
    Alignment() { pattern.square(6, 6, 8, 8); }
    CGPoint find(LabelImage& search) {
        // No offset is negative, so a result that was never written can't pass for the valid
        // offset 0.
        CGPoint p{-1, -1};
        EXPECT_EQ(C4PatternMatching(pattern.buffer(), search.buffer(), nullptr, 0, &p, nullptr), 0);
        return p;
    }
};

TEST(PatternMatching, OffsetsOfThePattern) {
    struct Case {
        // The expected offset is (sx - 6, sy - 6) when the pattern fits: 16 - 6 = 10 and 13 - 6 =
        // 7 for "inside". The largest offset is the search size minus the pattern size, 40 - 20 =
        // 20 and 30 - 20 = 10. A search image smaller than the pattern leaves 0 as the only
        // offset, wherever its square is.
        const char* what;
        long w, h;
        long sx, sy; // where the square lies in the search image
        float dx, dy;
    } cases[] = {
        {"same size", 20, 20, 6, 6, 0, 0},
        {"inside", 40, 40, 16, 13, 10, 7},
        {"at the last offset in both directions", 40, 30, 26, 16, 20, 10},
        {"lower and narrower than the pattern", 12, 10, 2, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Alignment a;
        LabelImage search(c.w, c.h);
        search.square(c.sx, c.sy, 8, 8);
        const CGPoint p = a.find(search);
        EXPECT_EQ(p.x, c.dx);
        EXPECT_EQ(p.y, c.dy);
    }
}

TEST(PatternMatching, EqualMatchesGiveTheSmallerOffset) {
    Alignment a;
    LabelImage search(40, 60);
    // Both squares share the columns from 16, so x is 16 - 6 = 10 either way. Down the image they
    // match equally well at 10 - 6 = 4 and 40 - 6 = 34, and the first one must win.
    search.square(16, 10, 8, 8);
    search.square(16, 40, 8, 8);
    const CGPoint p = a.find(search);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 4);
}

TEST(PatternMatching, ColumnSumsOfRed) {
    LabelImage img(3, 2);
    // Green and blue of 99 must not reach the sum: column 0 is 10 + 5 = 15. Alpha is 255
    // throughout, so the 0 expected for column 1 shows that it is left out too.
    img.set(0, 0, 10, 99, 99);
    img.set(0, 1, 5, 0, 0);
    img.set(2, 1, 255, 0, 0);
    // Starting at -1 shows that the black column is really written as 0.
    float sums[3] = {-1, -1, -1};
    sampleingX(img.buffer(), sums);
    EXPECT_EQ(sums[0], 15);
    EXPECT_EQ(sums[1], 0);
    EXPECT_EQ(sums[2], 255);
}

TEST(WorldImages, WrapsCopiesAndRefusals) {
    GoldWorld w32(Rect{10, 20, 30, 50});
    w32.square(5, 3, 1, 1, 1, 2, 3);
    // In the coordinates of the world's bounds, as top, left, bottom, right: the first pixel is
    // (25 - 20, 13 - 10) = (5, 3), and the size is 35 - 25 = 10 by 20 - 13 = 7.
    const Rect r{13, 25, 20, 35};
    auto view = makeVImage32FromGWorld(w32.world, r, false);
    ASSERT_TRUE(view);
    // Without a copy the image borrows the world's pixels, so it may be used only while w32
    // exists.
    EXPECT_TRUE(view->notOwner());
    EXPECT_EQ(view->buffer().data, w32.px(5, 3));
    EXPECT_EQ(view->buffer().width, 10u);
    EXPECT_EQ(view->buffer().height, 7u);
    auto copy = makeVImage32FromGWorld(w32.world, r, true);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->notOwner());
    // Ten pixels take 40 bytes; the copy's rows are padded to 48, so its row step differs from the
    // world's.
    EXPECT_EQ(copy->buffer().rowBytes, 48u);
    EXPECT_EQ(0, std::memcmp(copy->buffer().data, w32.px(5, 3), 4));

    GoldWorld w16(Rect{0, 0, 2, 2}, 16);
    // The high byte is stored first. The top bit of 0x7C1F is clear, which gives the alpha of 0
    // expected below, and a 5-bit 31 widens to 255.
    w16.px(1, 1)[0] = 0x7C; // red 31, green 0, blue 31: 0x7C1F
    w16.px(1, 1)[1] = 0x1F;
    auto wide = makeVImage32FromGWorld(w16.world, Rect{0, 0, 2, 2}, false);
    ASSERT_TRUE(wide);
    // One row down and one 4-byte pixel along, that is pixel (1, 1) of the widened image.
    const UInt8* p = static_cast<const UInt8*>(wide->buffer().data) + wide->buffer().rowBytes + 4;
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 255);

    GoldWorld w1(Rect{0, 0, 8, 8}, 1);
    EXPECT_FALSE(makeVImage32FromGWorld(w1.world, Rect{0, 0, 8, 8}, true)) << "only 16 and 32 bits";
    // The bottom of 31 is one row past the world's 30; the whole request is refused rather than
    // clipped.
    EXPECT_FALSE(makeVImage32FromGWorld(w32.world, Rect{10, 20, 31, 50}, true)) << "past the world";
    EXPECT_FALSE(makeVImage32FromGWorld(nullptr, r, true));
    EXPECT_FALSE(GetWorldImage(1, r, 0)) << "no camera, no target world";
}

TEST(WorldImages, ImageRenderedIntoABuffer) {
    CGImageRef image = q7n::cg::createImage(2, 2, 8);
    ASSERT_TRUE(image);
    auto* px = static_cast<UInt8*>(q7n::cg::imagePixels(image));
    const UInt8 want[4] = {255, 10, 20, 30};
    // Skips one 8-byte row and one pixel to reach (1, 1). The output has 2 * 4 + 8 = 16 bytes a
    // row, so the rendering has to follow the buffer's own row step.
    std::memcpy(px + 8 + 4, want, 4);
    LabelImage out(2, 2);
    CIImage2vImage(image, out.buffer());
    EXPECT_EQ(0, std::memcmp(out.at(1, 1), want, 4));
    CGImageRelease(image);
}

class VirtualFile : public ::testing::Test {
protected:
    void make(const std::filesystem::path& p) {
        std::filesystem::create_directories(p.parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a look-up runs.
        std::ofstream(p) << "x";
    }
    FSSpec specOf(const std::filesystem::path& p) {
        FSSpec s{};
        EXPECT_EQ(GetRefNumFromFullPath(p.c_str(), &s), noErr);
        return s;
    }
    std::string name(const FSSpec& s) {
        // The name is a Pascal string: byte 0 holds the length and the text starts at byte 1, with
        // no terminator to rely on.
        return std::string(reinterpret_cast<const char*>(s.name + 1), s.name[0]);
    }
    q7n::test::TempRoot root;
};

// The look-up goes from X/Y/lineAB.dat with n = 2 to X/2AB/2AB: the number and the tag name both
// the folder and the file in it. For lineCDAB.dat the tag is the last pair, AB, not CD.
TEST_F(VirtualFile, FoundBesideTheFilesFolder) {
    const auto x = root.path() / "X";
    make(x / "Y" / "lineAB.dat");
    make(x / "2AB" / "2AB");
    make(x / "Y" / "lineCDAB.dat");
    make(x / "3AB" / "3AB");
    struct Case {
        const char* file;
        long n;
        const char* found;
    } cases[] = {{"lineAB.dat", 2, "2AB"}, {"lineCDAB.dat", 3, "3AB"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        FSSpec given = specOf(x / "Y" / c.file), out{};
        OSType type = 1;
        EXPECT_EQ(autoC4VirtualFile(&out, &type, &given, c.n), noErr);
        EXPECT_EQ(type, kVirtualScreenFileType);
        EXPECT_EQ(name(out), c.found);
    }
}

TEST_F(VirtualFile, RefusalsLeaveTheOutputAlone) {
    const auto x = root.path() / "X";
    make(x / "Y" / "lineAB.dat");
    make(x / "Y" / "plain.dat");
    // Puts a folder where the file 5AB would be, to show that an existing path is not enough.
    std::filesystem::create_directories(x / "5AB" / "5AB");
    FSSpec given = specOf(x / "Y" / "lineAB.dat"), plain = specOf(x / "Y" / "plain.dat");
    struct Case {
        const char* what;
        // A bad number or a name without a tag gives -1, before there is a name to look for. With
        // a usable name but no such file, as for 4AB, the answer is fnfErr.
        FSSpec* spec;
        long n;
        OSErr err;
    } cases[] = {
        {"n of 0", &given, 0, -1},
        {"no tag in the name", &plain, 2, -1},
        {"no such file", &given, 4, fnfErr},
        {"a folder of that name", &given, 5, fnfErr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FSSpec out{};
        // Fills in the one-character Pascal string "k", so that any write to the output name would
        // show.
        out.name[0] = 1;
        out.name[1] = 'k';
        OSType type = 0;
        EXPECT_EQ(autoC4VirtualFile(&out, &type, c.spec, c.n), c.err);
        EXPECT_EQ(type, 0u);
        EXPECT_EQ(name(out), "k");
    }
}

} // namespace

namespace {

// The camera view of a main window that is an offscreen world.
struct FakeTV {
    // A made-up value that is handed out by the port and the hook but not dereferenced here.
    WindowRef window = reinterpret_cast<WindowRef>(0x3000);
    GWorldPtr world = nullptr;
    // The guards are members, so they are in place before the constructor body changes the port
    // and the hooks, and they put the old state back when the view goes.
    q7n::hooks::Hooks<q7n::qd::MainWindowHooks>::Scoped restoreWindow;
    q7n::test::ScopedValue<q7n::qd::MainWindowPort> restoreWindowPort{q7n::qd::gMainWindowPort,
                                                                      q7n::qd::gMainWindowPort};
    q7n::hooks::Hooks<q7n::labelling::LabellingHooks>::Scoped restoreLabelling;
    FakeTV() {
        const Rect bounds{0, 0, 8, 8};
        EXPECT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
        auto& map = **GetGWorldPixMap(world);
        // Fills alpha as well as the colours with 100, over the full rows including any padding.
        std::memset(map.baseAddr, 100, std::size_t(map.rowBytes) * 8);
        q7n::qd::gMainWindowPort = q7n::qd::MainWindowPort{window, world};
        // The hook captures this, so the object must stay where it was built for as long as the
        // hook is set.
        q7n::labelling::labellingHooks().mainWindow = [this] { return window; };
    }
    ~FakeTV() { DisposeGWorld(world); }
    const UInt8* px(int x, int y) {
        auto& map = **GetGWorldPixMap(world);
        return reinterpret_cast<const UInt8*>(map.baseAddr) + y * map.rowBytes + x * 4;
    }
};

// The buffer lands in the view's rectangle as it is, or blended (premultiplied) over the view.
TEST(TVDrawing, CopiedOrBlendedIntoTheCameraView) {
    for (bool blend : {false, true}) {
        SCOPED_TRACE(blend);
        FakeTV tv;
        LabelImage img(2, 2);
        img.set(0, 0, 60, 60, 60);
        // The red of 60 is already multiplied by this alpha, so blending adds it unscaled.
        img.at(0, 0)[0] = 128;
        img.at(1, 1)[0] = 0; // transparent black
        // The rectangle starts at top 3 and left 4, so image pixel (0, 0) lands on (4, 3) and (1,
        // 1) on (5, 4).
        vImageDrawToTV(img.buffer(), Rect{3, 4, 5, 6}, blend);
        const UInt8* a = tv.px(4, 3);
        const UInt8* b = tv.px(5, 4);
        if (!blend) {
            EXPECT_EQ(a[1], 60);
            EXPECT_EQ(b[1], 0);
        } else {
            // The view keeps 255 - 128 = 127 parts of 255: (12700 + 127) / 255 = 50 in whole
            // numbers, and 60 + 50 = 110.
            EXPECT_EQ(a[1], 60 + (100 * 127 + 127) / 255);
            EXPECT_EQ(b[1], 100) << "a transparent pixel leaves the view";
        }
        EXPECT_EQ(tv.px(3, 3)[1], 100) << "nothing outside the rectangle";
    }
}

} // namespace

namespace {

// Images of the camera's worlds: the target world as it is, or a copy of its turned form, which
// is disposed of after the copy.
TEST(WorldImages, ZeroAngleImagesOfTheCameraWorlds) {
    q7n::hooks::Hooks<q7n::labelling::LabellingHooks>::Scoped restore;
    GoldWorld target(Rect{0, 0, 20, 20});
    target.square(2, 2, 1, 1, 9, 9, 9);
    auto& h = q7n::labelling::labellingHooks();
    std::vector<int> asked;
    h.getTargetWorld = [&](UInt8 lighting, UInt8 zoom) {
        // Encodes the call in one number: the target world gives lighting * 10 + zoom, the raw
        // world 100 + zoom.
        asked.push_back(lighting * 10 + zoom);
        return target.world;
    };
    h.getDOALRawWorld = [&](UInt8 zoom) {
        asked.push_back(100 + zoom);
        return target.world;
    };
    const Rect r{2, 2, 6, 6};
    bool turn = false;
    h.forAngleWorld = [&](OBJ**, GWorldPtr world, short a, short b) -> GWorldPtr {
        EXPECT_EQ(world, target.world);
        EXPECT_EQ(a, 3);
        EXPECT_EQ(b, 4);
        // A null answer means that no turned world was made, and the caller goes on with the
        // target world.
        if (!turn) return nullptr;
        GWorldPtr turned = nullptr;
        const Rect bounds{0, 0, 20, 20};
        NewGWorld(&turned, 32, &bounds, nullptr, nullptr, 0);
        // A fill of 77 tells the turned world's pixels from the target's 9 and 0.
        std::memset(GetPixBaseAddr(GetGWorldPixMap(turned)), 77,
                    std::size_t(GetPixRowBytes(GetGWorldPixMap(turned))) * 20);
        return turned;
    };
    auto plain = CreateZeroAngleWorldImage(2, r, nullptr, 3, 4);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->notOwner()) << "no turning: the target world's own pixels";
    // The rectangle starts at (2, 2), the one pixel set to 9, so a wrong origin would read 0.
    EXPECT_EQ(static_cast<const UInt8*>(plain->buffer().data)[1], 9);
    turn = true;
    auto turned = CreateZeroAngleDOALRawWorldImage(r, nullptr, 3, 4);
    ASSERT_TRUE(turned);
    EXPECT_FALSE(turned->notOwner()) << "a copy of the turned world, which is gone";
    EXPECT_EQ(static_cast<const UInt8*>(turned->buffer().data)[1], 77);
    auto raw = GetDOALRawWorldImage(r, 1);
    ASSERT_TRUE(raw);
    // Lighting 2 with zoom 0, then the raw world with zoom 0, then the raw world with the zoom of
    // 1 passed in; both zero-angle calls ask for zoom 0.
    EXPECT_EQ(asked, (std::vector<int>{20, 100, 101}));
}

} // namespace

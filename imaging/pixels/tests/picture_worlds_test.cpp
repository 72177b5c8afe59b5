// Picture worlds: the depth of worlds made from pictures, pictures made of 16-bit pixels, the
// lightness at both depths, erasing and clearing rectangles, and saving a text.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/pixels/picture_worlds.h"
#include "platform/qd/pictures.h"
#include "platform/qd/view_ports.h"
#include "platform/resources/resources.h"
#include "platform/services/machine_info.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pict_codec.h"
#include "platform/toolbox/pictures.h"
#include "platform/ui/dialog_items.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace {

// Owns a world and disposes it at scope end, so one PicWorld per world is the rule. The default
// constructor leaves w null, ready to take over a world that a tested function returns. Sizes are
// given width first, while Rect wants top, left, bottom, right.
struct PicWorld {
    GWorldPtr w = nullptr;
    PicWorld() = default;
    PicWorld(short depth, short width, short height) {
        const Rect b{0, 0, height, width};
        EXPECT_EQ(NewGWorld(&w, depth, &b, nullptr, nullptr, 0), noErr);
    }
    ~PicWorld() {
        if (w) DisposeGWorld(w);
    }
    PixMapHandle pm() const { return GetGWorldPixMap(w); }
    UInt8* row(int y) const {
        return reinterpret_cast<UInt8*>(GetPixBaseAddr(pm())) + y * GetPixRowBytes(pm());
    }
    void fill(UInt8 value) const {
        const Rect b = (**pm()).bounds;
        for (int y = 0; y < b.bottom - b.top; ++y)
            std::memset(row(y), value, std::size_t(GetPixRowBytes(pm())));
    }
};

// Restores the drawing depth of the start-up.
struct DrawingDepth {
    // Member initialisers run before the constructor's body, so this keeps the old depth before
    // the new one is set.
    short saved = getDepth_set16Value();
    // A depth of 32 is handed to getDepth_set16 as 0, the value that the first case below pairs
    // with 32-bit worlds; 16 goes back as 16.
    static short getDepth_set16Value() { return getDepth() == 32 ? 0 : getDepth(); }
    explicit DrawingDepth(short depth) { getDepth_set16(depth); }
    ~DrawingDepth() { getDepth_set16(saved); }
};

PicHandle pictureOf(const PicWorld& w, Rect r) {
    return GWorld2PicHandle(w.w, &r);
}

TEST(PictureWorlds, WorldsFromPicturesTakeTheDrawingDepth) {
    PicWorld src(32, 30, 20);
    src.fill(0x80);
    PicHandle pic = pictureOf(src, Rect{0, 0, 20, 30});
    ASSERT_NE(pic, nullptr);
    struct Case {
        short drawingDepth;
        short want;
    };
    for (const Case c : {Case{0, 32}, Case{16, 16}, Case{32, 32}}) {
        // Destroyed at the end of each turn, also when an ASSERT leaves the test early, so no case
        // carries its depth into the next.
        DrawingDepth depth(c.drawingDepth);
        PicWorld made;
        made.w = GetPictureWorld(pic);
        ASSERT_NE(made.w, nullptr);
        EXPECT_EQ(GetPixDepth(made.pm()), c.want) << c.drawingDepth;
        const Rect b = (**made.pm()).bounds;
        EXPECT_EQ(b.right, 30);
        EXPECT_EQ(b.bottom, 20);
    }
    PicWorld sixteen;
    sixteen.w = GetPictureWorld(pic, Rect{5, 5, 15, 25}, 16);
    ASSERT_NE(sixteen.w, nullptr);
    EXPECT_EQ(GetPixDepth(sixteen.pm()), 16);
    EXPECT_EQ((**sixteen.pm()).bounds.left, 5);
    EXPECT_EQ(GetPictureWorld(nullptr), nullptr);
    KillPicture(pic);
}

TEST(PictureWorlds, PicturesOfWorldsHoldSixteenBitPixels) {
    PicWorld src(32, 16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            UInt8* p = src.row(y) + 4 * x;
            p[0] = 0xFF;
            p[1] = 0x13; // low three bits set in every channel
            p[2] = 0x57;
            p[3] = 0x9F;
        }
    PicHandle pic = getWorldPicture(src.w, Rect{0, 0, 8, 16});
    ASSERT_NE(pic, nullptr);
    const auto bytes = std::vector<std::uint8_t>(reinterpret_cast<const UInt8*>(*pic),
                                                 reinterpret_cast<const UInt8*>(*pic) +
                                                     GetHandleSize(reinterpret_cast<Handle>(pic)));
    const auto image = q7n::pict::decode(bytes);
    ASSERT_TRUE(image.has_value());
    const UInt8* px = image->row(4) + 4 * 7;
    const UInt8 source[3] = {0x13, 0x57, 0x9F};
    // Five bits per channel keep the upper bits only: 0x13 becomes 2 and comes back as 0x10. Equal
    // upper bits with an unequal byte together show that the pixels went through 16 bits.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(px[1 + k] & 0xF8, source[k] & 0xF8) << k;
        EXPECT_NE(px[1 + k], source[k]) << "the low bits were lost in 16 bits, channel " << k;
    }
    KillPicture(pic);
    EXPECT_EQ(getWorldPicture(nullptr, Rect{0, 0, 8, 8}), nullptr);
}

TEST(PictureWorlds, ReNewPictureRecordsPixelsAndKeepsTheReservedWord) {
    PicWorld src(32, 24, 12);
    src.fill(0xC0);
    PicHandle old = getWorldPicture(src.w, Rect{0, 0, 12, 24});
    ASSERT_NE(old, nullptr);
    ASSERT_GE(GetHandleSize(reinterpret_cast<Handle>(old)), 40);
    const UInt8 mark[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    // Four bytes at offset 36 need a picture of at least 40 bytes, hence the size check above. The
    // mark has to turn up at the same offset in the new picture.
    std::memcpy(reinterpret_cast<char*>(*old) + 36, mark, 4);
    PicHandle fresh = reNewPicture(old);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(*fresh) + 36, mark, 4), 0);
    Rect frame{};
    QDGetPictureBounds(fresh, &frame);
    EXPECT_EQ(frame.right, 24);
    EXPECT_EQ(frame.bottom, 12);
    PicWorld back;
    back.w = GetPictureWorld(fresh, short(32));
    ASSERT_NE(back.w, nullptr);
    // Pixel (12, 6), green byte. The mask drops the low bits because the picture came from 16-bit
    // pixels: 0xC0 is 24 in five bits, and 24 << 3 = 0xC0.
    EXPECT_EQ(back.row(6)[4 * 12 + 2] & 0xF8, 0xC0) << "the pixels come through";
    KillPicture(fresh);
    KillPicture(old);
    EXPECT_EQ(reNewPicture(nullptr), nullptr);
}

TEST(PictureWorlds, LightnessAtBothDepths) {
    struct Case {
        short depth;
        UInt8 fill;
        float want;
    };
    // A full 16-bit channel counts as 31 << 3 = 248, without bit replication, so white at 16 bits
    // falls short of 1.
    const Case cases[] = {{32, 0xFF, 1.0f}, {16, 0xFF, 248.0f / 255.0f}, {32, 0x00, 0.0f}, {16, 0x00, 0.0f}};
    for (const Case& c : cases) {
        PicWorld w(c.depth, 20, 10);
        w.fill(c.fill);
        EXPECT_FLOAT_EQ(GetLightness(w.w, Rect{2, 3, 8, 17}), c.want) << c.depth;
    }
    // Half white, half black (32 bits): a mean of one half; the part outside the world counts for
    // nothing, an empty rectangle gives 0.
    PicWorld half(32, 20, 10);
    half.fill(0);
    for (int y = 0; y < 10; ++y) std::memset(half.row(y), 0xFF, 40);
    EXPECT_FLOAT_EQ(GetLightness(half.w, Rect{0, 0, 10, 20}), 0.5f);
    // Columns -10 to 9 are asked for; only the white columns 0 to 9 are averaged, or the result
    // would be 0.5.
    EXPECT_FLOAT_EQ(GetLightness(half.w, Rect{0, -10, 10, 10}), 1.0f);
    EXPECT_FLOAT_EQ(GetLightness(half.w, Rect{5, 5, 5, 9}), 0.0f);
    EXPECT_FLOAT_EQ(GetLightness(nullptr, Rect{0, 0, 1, 1}), 0.0f);
}

TEST(PictureWorlds, EraseRectClearsOnlyTheRectangle) {
    struct Case {
        short depth;
        int pixelBytes;
    };
    for (const Case c : {Case{16, 2}, Case{32, 4}}) {
        PicWorld w(c.depth, 10, 6);
        w.fill(0xAB);
        EXPECT_EQ(ImageUti_EraseRect(w.w, Rect{1, 2, 4, 5}), noErr);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10 * c.pixelBytes; ++x) {
                // Rows 1 to 3 and columns 2 to 4, since bottom and right are exclusive. x counts
                // bytes, so at 16 bits the cleared span is bytes 4 to 9.
                const bool inside = y >= 1 && y < 4 && x >= 2 * c.pixelBytes && x < 5 * c.pixelBytes;
                EXPECT_EQ(w.row(y)[x], inside ? 0 : 0xAB) << c.depth << " at " << x << ", " << y;
            }
        // Reaching past the world touches nothing outside it.
        EXPECT_EQ(ImageUti_EraseRect(w.w, Rect{-5, 8, 50, 40}), noErr);
        // Clipped to the world, the rectangle is columns 8 and 9 of all rows; the byte just before
        // column 8 must keep its fill.
        EXPECT_EQ(w.row(5)[8 * c.pixelBytes], 0);
        EXPECT_EQ(w.row(5)[8 * c.pixelBytes - 1], 0xAB);
    }
    EXPECT_EQ(ImageUti_EraseRect(nullptr, Rect{0, 0, 1, 1}), noErr);
}

TEST(PictureWorlds, ClearGWorldPaintsBlackAndKeepsTheBackground) {
    PicWorld w(32, 8, 4);
    w.fill(0x77);
    CGrafPtr before = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&before, &device);
    ClearGWorld(w.w);
    CGrafPtr after = nullptr;
    GetGWorld(&after, &device);
    EXPECT_EQ(after, before);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            for (int k = 1; k < 4; ++k) EXPECT_EQ(w.row(y)[4 * x + k], 0);
    // The background colour belongs to the port, so the world has to be current while it is read.
    SetGWorld(w.w, nullptr);
    RGBColor back{};
    GetBackColor(&back);
    SetGWorld(before, device);
    EXPECT_EQ(back.red, 0xFFFF) << "the world's background colour is put back";
}

TEST(PictureWorlds, SaveTextWritesTheChosenFile) {
    q7n::test::TempRoot root;
    using Hooks = q7n::hooks::Hooks<q7n::pixels::PictureWorldHooks>;
    Hooks::Scoped scoped;
    // Static because the hook lambdas capture nothing and can still reach these. They outlive the
    // test body, so target and errors are set afresh here.
    static std::string defaultName;
    static OSType askedType = 0;
    static std::filesystem::path target;
    static std::vector<short> errors;
    target = root.path() / "out.txt";
    errors.clear();
    Hooks::get().getSaveFileName = [](FSSpec* spec, long, OSType type) -> Boolean {
        // The name is a Pascal string: its length in byte 0, the characters from byte 1.
        defaultName.assign(reinterpret_cast<const char*>(spec->name) + 1, spec->name[0]);
        askedType = type;
        q7n::fm::makeSpec(target, spec);
        return true;
    };
    Hooks::get().diskError = [](short err) {
        errors.push_back(err);
        return err;
    };
    // The temporary stream closes at the end of the statement, so the old text is on disk before
    // SaveText runs. Being longer than the new one, it would leave a tail if the file were not
    // cut.
    std::ofstream(target) << "an older and much longer text";
    SaveText("hello", 5);
    EXPECT_EQ(defaultName, "TEXT.txt");
    EXPECT_EQ(askedType, FOUR_CHAR_CODE("TEXT"));
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hello");
    FSSpec spec{};
    q7n::fm::makeSpec(target, &spec);
    FInfo info{};
    ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
    EXPECT_EQ(info.fdType, FOUR_CHAR_CODE("TEXT"));
    EXPECT_EQ(info.fdCreator, FOUR_CHAR_CODE("ttxt"));
    EXPECT_TRUE(errors.empty());

    // A cancelled dialog writes nothing.
    Hooks::get().getSaveFileName = [](FSSpec*, long, OSType) -> Boolean { return false; };
    SaveText("other", 5);
    std::ifstream again(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "hello");
}

TEST(PictureWorlds, CaptionsDrawWhiteAtTheBottom) {
    PicWorld w(32, 200, 40);
    w.fill(0);
    drawOffset(w.w, Point{12, 34});
    // Gives the first and last row with a red value above 0x80 between the two columns; (40, -1)
    // means none was found, so a second value of -1 stands for an empty area.
    auto whiteRows = [&](int fromX, int toX) {
        int top = 40, bottom = -1;
        for (int y = 0; y < 40; ++y)
            for (int x = fromX; x < toX; ++x)
                if (w.row(y)[4 * x + 1] > 0x80) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return std::pair(top, bottom);
    };
    const auto [top, bottom] = whiteRows(0, 200);
    EXPECT_GT(top, 20) << "the caption sits at the bottom edge";
    EXPECT_LT(bottom, 40);
    EXPECT_EQ(whiteRows(0, 18).second, -1) << "nothing left of x = 20";
    w.fill(0);
    const Rect r{1, 2, 3, 4};
    printRect(w.w, &r);
    EXPECT_EQ(whiteRows(0, 98).second, -1) << "nothing left of x = 100";
    // Shows that the caption was drawn at all; the check before it would pass on an empty world.
    EXPECT_GE(whiteRows(100, 200).second, 0);
}

TEST(PictureWorlds, MoveWinWinPlacesTheSecondWindowBesideOrBelow) {
    struct Case {
        short side;
        Rect want; // w2's content afterwards
    };
    // w1: content (100, 50)-(300, 250), title bar 22 high; w2: content 80 wide, 60 high.
    const Case cases[] = {
        {1, Rect{100, 250, 160, 330}}, {0, Rect{322, 50, 382, 130}}, {2, Rect{500, 500, 560, 580}}};
    for (const Case& c : cases) {
        WindowRef w1 = q7n::ui::newWindow(Rect{100, 50, 300, 250});
        WindowRef w2 = q7n::ui::newWindow(Rect{500, 500, 560, 580});
        // Side 1 puts w2 at w1's top and right edge (100, 250); side 0 puts it under w1 with room
        // for the title bar, 300 + 22 = 322; side 2 leaves it where it was. Its size is kept.
        MoveWinWin(w1, w2, c.side);
        EXPECT_EQ(w2->content.top, c.want.top) << c.side;
        EXPECT_EQ(w2->content.left, c.want.left) << c.side;
        EXPECT_EQ(w2->content.bottom, c.want.bottom) << c.side;
        EXPECT_EQ(w2->content.right, c.want.right) << c.side;
        if (c.side == 0 || c.side == 1) {
            EXPECT_EQ(FrontWindow(), w2) << c.side;
        }
        q7n::ui::disposeWindow(w2);
        q7n::ui::disposeWindow(w1);
    }
}

TEST(PictureWorlds, DrawWorldFitsAndCentresTheSource) {
    // The window's port is a 32-bit world of 100 x 60.
    static PicWorld* screen = nullptr;
    PicWorld port(32, 100, 60);
    screen = &port;
    WindowRef window = q7n::ui::newWindow(Rect{0, 0, 60, 100});
    // Makes the test's world the port of the window, so what DrawWorld draws there can be read
    // from port's pixels.
    q7n::test::ScopedValue<q7n::qd::MainWindowPort> scoped{q7n::qd::gMainWindowPort,
                                                           q7n::qd::MainWindowPort{window, screen->w}};
    PicWorld src(32, 20, 10);
    src.fill(0xFF);
    struct Case {
        Rect src, dst;
        Rect painted; // where white lands; empty: nothing drawn
    };
    // The scale is the smaller of the two ratios: 100 / 20 = 5 and 60 / 10 = 6 give 5, so the
    // image is 100 by 50 and (60 - 50) / 2 = 5 rows stay free above and below.
    const Case cases[] = {
        {Rect{0, 0, 10, 20}, Rect{0, 0, 60, 100}, Rect{5, 0, 55, 100}}, // 2:1 fitted to the width
        {Rect{0, 0, 10, 20}, Rect{10, 10, 20, 30}, Rect{10, 10, 20, 30}},
        {Rect{0, 0, 0, 20}, Rect{0, 0, 60, 100}, Rect{}}, // an empty source
        {Rect{0, 0, 10, 20}, Rect{5, 5, 5, 50}, Rect{}},  // an empty destination
    };
    for (const Case& c : cases) {
        port.fill(0);
        DrawWorld(src.w, window, c.src, c.dst);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 100; ++x) {
                // An empty painted rectangle makes inside false everywhere, so those cases demand
                // an untouched port.
                const bool inside =
                    y >= c.painted.top && y < c.painted.bottom && x >= c.painted.left && x < c.painted.right;
                ASSERT_EQ(port.row(y)[4 * x + 1], inside ? 0xFF : 0) << x << ", " << y;
            }
    }
    DrawWorld(nullptr, window, Rect{0, 0, 10, 20}, Rect{0, 0, 60, 100});
    DrawWorld(src.w, nullptr, Rect{0, 0, 10, 20}, Rect{0, 0, 60, 100});
    q7n::ui::disposeWindow(window);
}

TEST(PictureWorlds, MaskedIconBlendsByTheMasksRed) {
    // A resource picture 4 wide, 16 high: icons red, green, blue, then a mask whose columns are
    // 0 (icon), 255 (world) and 128 (half) and 0 again.
    q7n::test::TempRoot root;
    q7n::res::setFolder(root.path());
    q7n::codec::ArgbImage strip(4, 16);
    for (long y = 0; y < 16; ++y)
        for (long x = 0; x < 4; ++x) {
            UInt8* p = strip.row(y) + 4 * x;
            p[0] = 255;
            // Four bands of 4 rows: y / 4 is 0 to 2 for the icons, and 1 + image picks that band's
            // colour byte after alpha.
            const long image = y / 4;
            if (image < 3) {
                p[1 + image] = 255;
            } else {
                const UInt8 m = x == 1 ? 255 : x == 2 ? 128 : 0;
                p[1] = p[2] = p[3] = m;
            }
        }
    std::filesystem::create_directories(root.path() / "PICT");
    // The strip is written as a PNG named by the id that DrawMask8ICon is given below, under the
    // folder set for the resources.
    const auto png = q7n::codec::encodePng(strip);
    ASSERT_TRUE(png.has_value());
    std::ofstream(root.path() / "PICT" / "30123.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));

    PicWorld w(32, 10, 10);
    w.fill(0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) w.row(y)[4 * x + 3] = 200; // the world is blue 200
    // Only top and left of the rectangle place the icon, as bottom and right are 0 here: it covers
    // rows 2 to 5 and columns 3 to 6.
    DrawMask8ICon(w.w, Rect{2, 3, 0, 0}, 30123, 1);             // the green icon
    // Row 3 is inside the icon. At mask 128 green is 255 * 127 / 255 = 127 and blue 200 * 128 /
    // 255 = 100: the mask weighs the world, its complement the icon.
    const UInt8* row = w.row(3);
    EXPECT_EQ(row[4 * 3 + 2], 255) << "mask 0: the icon";
    EXPECT_EQ(row[4 * 3 + 3], 0);
    EXPECT_EQ(row[4 * 4 + 2], 0) << "mask 255: the world";
    EXPECT_EQ(row[4 * 4 + 3], 200);
    EXPECT_NEAR(row[4 * 5 + 2], 127, 1) << "mask 128: half of each";
    EXPECT_NEAR(row[4 * 5 + 3], 100, 1);
    EXPECT_EQ(w.row(6)[4 * 3 + 3], 200) << "one quarter of the picture high only";
    EXPECT_EQ(w.row(1)[4 * 3 + 3], 200);
    // Past the world's edge nothing is written; a fourth frame draws nothing.
    DrawMask8ICon(w.w, Rect{8, 8, 0, 0}, 30123, 0);
    DrawMask8ICon(w.w, Rect{0, 0, 0, 0}, 30123, 3);
    EXPECT_EQ(w.row(0)[4 * 0 + 3], 200);
    // The resource folder outlasts this test's scope, so it is reset before the temporary folder
    // goes.
    q7n::res::setFolder({});
}

TEST(PictureWorlds, WindowPictureIsNotSupported) {
    // Capturing starts before the call because the printed message is part of what is checked.
    testing::internal::CaptureStdout();
    EXPECT_EQ(getWindowPicture(nullptr, Rect{0, 0, 10, 10}, true), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "*** NO support getWindowPicture ***\n");
}

} // namespace

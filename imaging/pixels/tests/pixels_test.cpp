/*
 * Checks the pixel-access functions against offscreen worlds: row strides, origin offsets,
 * neighbour tables, widening from 16 to 32 bits, light levels, channel limits and the black test.
 * A PixWorld makes a world and hands out a PixBases record for it; tests then adjust that record
 * or write pixels through its pointers and read back what the functions report. The record points
 * into the world's pixels, so the PixWorld has to outlive it. The last test fills a record from a
 * plain vImage_Buffer, with no world.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "imaging/pixels/pixels.h"

namespace {

struct PixWorld {
    explicit PixWorld(short depth, Rect r = {0, 0, 4, 4}) { EXPECT_EQ(MyNewGWorld(&w, depth, &r), noErr); }
    ~PixWorld() { MyDisposeGWorld(w); }
    // Starts from a zeroed record, so a field the fill leaves alone reads as zero or null.
    PixBases bases() const {
        PixBases pb{};
        newSetPixBaseParam(GetGWorldPixMap(w), &pb);
        return pb;
    }
    GWorldPtr w = nullptr;
};

TEST(Pixels, RowBytesOfSelfAllocatedWorlds) {
    // The expected stride is the pixel bytes rounded up to a multiple of 16, plus 16 more: 5
    // pixels of 4 bytes are 20, rounded to 32, giving 48; a width of 0 still gives 16.
    struct Case {
        short width, depth;
        SInt32 rowBytes;
    } cases[] = {{100, 32, 416}, {100, 16, 224}, {8, 16, 32}, {1, 32, 32},
                 {0, 16, 16},    {4, 32, 32},    {5, 32, 48}};
    for (const auto& c : cases) {
        PixWorld w(c.depth, Rect{0, 0, 2, c.width});
        EXPECT_EQ(w.bases().rowBytes, c.rowBytes) << c.width << "x" << c.depth;
        EXPECT_EQ(myRowBytes(c.width, c.depth / 8), c.rowBytes);
    }
}

TEST(Pixels, WorldsRefuseOtherDepths) {
    GWorldPtr w = reinterpret_cast<GWorldPtr>(1);
    Rect r{0, 0, 4, 4};
    EXPECT_EQ(MyNewGWorld(&w, 8, &r), paramErr);
    EXPECT_EQ(MyNewGWorld(&w, 24, &r), paramErr);
    MyDisposeGWorld(nullptr); // nothing for no world
}

TEST(Pixels, NeighbourOffsets) {
    PixWorld w(32, Rect{0, 0, 3, 640});
    PixBases pb = w.bases();
    ASSERT_EQ(pb.rowBytes, 2576);
    pb.rowBytes = 2560; // the record's own fields drive the table
    setBase9(&pb);
    // Row above, own row, row below, each left to right: the first entry is one row up and one
    // pixel left, -2560 - 4.
    const SInt32 nine[9] = {-2564, -2560, -2556, -4, 0, 4, 2556, 2560, 2564};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(pb.nbrOffsets[i], nine[i]) << i;
    setBase8(&pb);
    const SInt32 eight[8] = {-2564, -2560, -2556, -4, 4, 2556, 2560, 2564};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pb.nbrOffsets[i], eight[i]) << i;
    // Without the centre, entry 4 is the right-hand neighbour, so a step pair holds rows first,
    // then columns.
    EXPECT_EQ(pb.nbrSteps[4][0], 0);
    EXPECT_EQ(pb.nbrSteps[4][1], 1);
}

TEST(Pixels, AddressesHonourTheBoundsOrigin) {
    PixWorld w(16, Rect{10, 20, 14, 30});
    PixBases pb = w.bases();
    // Top is 10 and left 20; ten 2-byte pixels give a stride of 48, so the offset is 48 * 10 + 40
    // = 520.
    EXPECT_EQ(pb.originOffset, pb.rowBytes * 10 + 2 * 20);
    EXPECT_EQ(pixAddr(&pb, 20, 10), pb.baseAddr);
    EXPECT_EQ(pixAddr(&pb, 21, 11), pb.baseAddr + pb.rowBytes + 2);
    EXPECT_EQ(pb.startPtr, nullptr);
}

TEST(Pixels, SixteenToThirtyTwo) {
    // Five-bit levels must spread over the full 0-255 range: 16 becomes 0x84 rather than 0x80, and
    // 31 becomes 0xFF. Alpha comes out as FF, and the spare top bit has no effect.
    struct Case {
        UInt16 in;
        UInt32 out;
    } cases[] = {{0x7FFF, 0xFFFFFFFF}, {0x0421, 0xFF080808}, {0x4210, 0xFF848484}, {0x0000, 0xFF000000},
                 {0x8000, 0xFF000000}, {0x7C00, 0xFFFF0000}, {0x03E0, 0xFF00FF00}, {0x001F, 0xFF0000FF}};
    for (const auto& c : cases) EXPECT_EQ(_16to32(short(c.in)), c.out) << std::hex << c.in;
    EXPECT_EQ(_16to32Table[0], 0);
    EXPECT_EQ(_16to32Table[31], 255);
}

TEST(Pixels, LightAccessors) {
    PixWorld w16(16), w32(32);
    PixBases p16 = w16.bases(), p32 = w32.bases();
    p16.pixPtr = p16.baseAddr;
    p32.pixPtr = p32.baseAddr;

    store16(p16.pixPtr, 0x7FFF);
    EXPECT_EQ(UInt8(p16.pixPtr[0]), 0x7F);
    EXPECT_EQ(UInt8(p16.pixPtr[1]), 0xFF);
    EXPECT_EQ(getBaseLight(&p16), 93);
    EXPECT_EQ(getBaseLightShort(&p16), 93);

    store32(p32.pixPtr, 0xFFFFFFFF);
    EXPECT_EQ(getBaseLight(&p32), 765);
    // The short form brings the 0-765 sum down to the 0-93 scale of 16-bit pixels, truncating: 764
    // * 93 / 765 is 92.9 and gives 92.
    EXPECT_EQ(getBaseLightShort(&p32), 93);
    store32(p32.pixPtr, 0xFFFFFFFE); // R+G+B = 764
    EXPECT_EQ(getBaseLightShort(&p32), 92);

    setBaseLight(&p16, 10);
    EXPECT_EQ(load16(p16.pixPtr), 10 * 0x421);
    store32(p32.pixPtr, 0x12000000);
    setBaseLight(&p32, 200);
    EXPECT_EQ(load32(p32.pixPtr), 0x12C8C8C8u) << "alpha untouched";
    setBaseLightShort(&p32, 93);
    EXPECT_EQ(load32(p32.pixPtr), 0x12FFFFFFu);
    setBaseLightShort(&p32, 46);
    EXPECT_EQ(UInt8(p32.pixPtr[1]), 46 * 255 / 93);
    setBaseLightShort(&p16, 31);
    EXPECT_EQ(load16(p16.pixPtr), 0x7FFF);
}

TEST(Pixels, LimitRGB) {
    PixWorld w16(16), w32(32);
    PixBases p16 = w16.bases(), p32 = w32.bases();
    // The fields are unsigned, but the limiter has to read them as signed: -5 is stored as 65531
    // and must end at 0, not at 255.
    RGBColor a{UInt16(-5), 300, 128};
    limitBaseRGB(&p32, &a);
    EXPECT_EQ(a.red, 0);
    EXPECT_EQ(a.green, 255);
    EXPECT_EQ(a.blue, 128);
    RGBColor b{40, 31, UInt16(-1)};
    limitBaseRGB(&p16, &b);
    EXPECT_EQ(b.red, 31);
    EXPECT_EQ(b.green, 31);
    EXPECT_EQ(b.blue, 0);
    PixBases p8 = p16;
    p8.depth = 8;
    RGBColor c{1000, 2, 3};
    EXPECT_EQ(limitBaseRGB(&p8, &c), &c);
    EXPECT_EQ(c.red, 1000);
}

TEST(Pixels, BlackTestIgnoresSpareBitsAndAlpha) {
    PixWorld w16(16), w32(32);
    PixBases p16 = w16.bases(), p32 = w32.bases();
    store16(pixAddr(&p16, 1, 1), 0x8000);
    store16(pixAddr(&p16, 2, 1), 0x0001);
    EXPECT_TRUE(getPixel(1, 1, w16.w));
    EXPECT_FALSE(getPixel(2, 1, w16.w));
    store32(pixAddr(&p32, 0, 3), 0xFF000000);
    store32(pixAddr(&p32, 1, 3), 0x00000100);
    EXPECT_TRUE(getPixel(0, 3, w32.w));
    EXPECT_FALSE(getPixel(1, 3, w32.w));
}

TEST(Pixels, BufferRecords) {
    std::uint8_t pixels[64] = {};
    // The buffer's fields run data, height, width, row bytes: two rows of three pixels.
    vImage_Buffer buf{pixels, 2, 3, 32};
    PixBases pb{};
    newSetPixBaseParam(&buf, &pb);
    EXPECT_EQ(pb.pixMap, nullptr);
    EXPECT_EQ(pb.depth, 32);
    EXPECT_EQ(pb.pixBytes, 4);
    EXPECT_EQ(pb.rowBytes, 32);
    EXPECT_EQ(pb.originOffset, 0);
    EXPECT_EQ(pb.bounds.bottom, 2);
    EXPECT_EQ(pb.bounds.right, 3);
    newSetPixBaseParam(&buf, &pb, 16);
    EXPECT_EQ(pb.pixBytes, 2);
    EXPECT_EQ(pb.depth, 16);
}

} // namespace

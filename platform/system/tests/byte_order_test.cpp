/*
 * Checks the big-endian writer and reader against each other and against fixed bytes, then the
 * reader's failure state and the in-place field swaps. A failed read must return 0 or false and
 * leave the reader failed.
 */
#include <gtest/gtest.h>

#include "platform/system/byte_order.h"

namespace {

TEST(ByteOrder, WriterAndReaderRoundTrip) {
    q7n::BEWriter w;
    w.u8(0x01);
    w.s16(-2);
    w.u32(0x11223344);
    w.u64(0x0102030405060708ull);
    w.f64(0.5);
    w.u32(0);
    // Overwrites the zero word just written, at offset 23 of 27, as a length filled in afterwards
    // would be.
    w.patch32(w.size() - 4, 0xCAFEBABE);
    const auto& b = w.bytes();
    ASSERT_EQ(b.size(), 1u + 2 + 4 + 8 + 8 + 4);
    // -2 is 0xFFFE, stored high byte first.
    EXPECT_EQ(b[1], 0xFF);
    EXPECT_EQ(b[2], 0xFE);
    EXPECT_EQ(b[3], 0x11);
    EXPECT_EQ(b[6], 0x44);

    q7n::BEReader r(b);
    EXPECT_EQ(r.u8(), 0x01);
    EXPECT_EQ(r.s16(), -2);
    EXPECT_EQ(r.u32(), 0x11223344u);
    EXPECT_EQ(r.u64(), 0x0102030405060708ull);
    EXPECT_EQ(r.f64(), 0.5);
    EXPECT_EQ(r.u32(), 0xCAFEBABEu);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.left(), 0u);
}

TEST(ByteOrder, ShortReadFailsAndStaysFailed) {
    const std::uint8_t data[] = {0x12, 0x34, 0x56};
    q7n::BEReader r(data, sizeof data);
    EXPECT_EQ(r.u16(), 0x1234);
    EXPECT_EQ(r.u16(), 0) << "one byte left cannot give a word";
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0) << "a failed reader must not resume at the byte it left";
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.left(), 0u);
}

TEST(ByteOrder, HugeLengthsDoNotWrap) {
    const std::uint8_t data[8] = {};
    q7n::BEReader r(data, sizeof data);
    r.u32();
    char out[4];
    // From position 4, adding this length wraps round to 1, so a check of position plus length
    // against the size would wrongly pass. The volatile keeps the compiler from treating the
    // length as a known constant.
    volatile std::size_t huge = SIZE_MAX - 2; // as a damaged length word would give it
    EXPECT_FALSE(r.bytes(out, huge));
    EXPECT_FALSE(r.ok());
}

TEST(ByteOrder, FieldSwapsAreSelfInverse) {
    std::uint8_t rec[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    q7n::swapField16(rec);
    q7n::swapField32(rec + 4);
    // Bytes 2 and 3 lie between the two swapped fields and must stay as they were.
    const std::uint8_t swapped[8] = {2, 1, 3, 4, 8, 7, 6, 5};
    EXPECT_EQ(std::memcmp(rec, swapped, 8), 0);
    q7n::swapField16(rec);
    q7n::swapField32(rec + 4);
    const std::uint8_t original[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(std::memcmp(rec, original, 8), 0);
}

} // namespace

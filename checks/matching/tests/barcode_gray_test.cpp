// The grey filter on code pictures of both depths: the table of flag words against plain
// references (and OpenCV's opening), the clipping of the rectangle, the Data Matrix rebuild's
// conditions and the object switches of the flag word.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "checks/matching/barcode_gray.h"
#include "checks/matching/barcode_gray_editor.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace {

constexpr int kGrayW = 40, kGrayH = 30;

// The generator is seeded explicitly, so two calls with the same depth and seed give the same
// picture; the tests rely on this to filter one copy and keep or treat another as the reference.
// The bytes are random throughout, which means the alpha bytes and bit 15 start out random as
// well.
GWorldPtr grayRandomWorld(short depth, unsigned seed) {
    Rect bounds{0, 0, kGrayH, kGrayW};
    GWorldPtr w = nullptr;
    NewGWorld(&w, depth, &bounds, nullptr, nullptr, 0);
    PixMap& pm = **GetGWorldPixMap(w);
    std::mt19937 rng(seed);
    for (int y = 0; y < kGrayH; ++y) {
        auto* row = reinterpret_cast<UInt8*>(pm.baseAddr) + std::size_t(y) * std::size_t(pm.rowBytes);
        // This covers the pixels of the row, 160 bytes at 32 bits and 80 at 16; spare bytes up to
        // rowBytes are not written here.
        for (int i = 0; i < kGrayW * depth / 8; ++i) row[i] = UInt8(rng());
    }
    return w;
}

// Copies whole rows, spare bytes included, so comparing two results also notices a write past the
// right edge of the picture.
std::vector<UInt8> grayBytes(GWorldPtr w) {
    PixMap& pm = **GetGWorldPixMap(w);
    const auto* p = reinterpret_cast<const UInt8*>(pm.baseAddr);
    return std::vector<UInt8>(p, p + std::size_t(pm.rowBytes) * kGrayH);
}

// Red, green and blue of a pixel (5-bit values for 16-bit worlds).
struct GrayRGB {
    int a, r, g, b;
};
// The pixel comes from the copied bytes, while the row length and depth come from w. The bytes
// must therefore stem from w or from a world of the same size and depth.
GrayRGB grayAt(const std::vector<UInt8>& bytes, GWorldPtr w, int x, int y) {
    PixMap& pm = **GetGWorldPixMap(w);
    const UInt8* p =
        bytes.data() + std::size_t(y) * std::size_t(pm.rowBytes) + std::size_t(x) * (pm.pixelSize / 8);
    if (pm.pixelSize == 16) {
        // 16-bit pixels are stored high byte first: 0x7C 0x1F gives the word 0x7C1F, that is a 0,
        // red 31, green 0 and blue 31.
        const int word = (p[0] << 8) | p[1];
        return {word >> 15, (word >> 10) & 31, (word >> 5) & 31, word & 31};
    }
    return {p[0], p[1], p[2], p[3]};
}

// The grey the filter must give a pixel for the plane bits of flags.
int grayExpected(const GrayRGB& c, UInt16 flags, int max) {
    // kept is the divisor of the mean and drops by one for each plane left out. With all three
    // left out it would be 0, so callers must not ask for that case.
    int r = c.r, g = c.g, b = c.b, kept = 3;
    // Inversion has to come before the planes are dropped, otherwise a dropped plane would turn
    // from 0 into max and count in the sum. With max 255, kGrayInvert and kGrayNoGreen, the pixel
    // 10, 20, 30 becomes 245, 0, 225 and gives 470 / 2 = 235.
    if (flags & kGrayInvert) r = max - r, g = max - g, b = max - b;
    if (flags & kGrayNoBlue) b = 0, --kept;
    if (flags & kGrayNoGreen) g = 0, --kept;
    if (flags & kGrayNoRed) r = 0, --kept;
    // Integer division rounds down: 10, 20 and 31 give 61 / 3 = 20.
    return (r + g + b) / kept;
}

// Owns the world and disposes of it at the end of the scope, also when a failing ASSERT leaves the
// test early.
struct GrayWorld {
    GWorldPtr w;
    ~GrayWorld() { DisposeGWorld(w); }
};

TEST(GrayFilter, PlaneBitsInversionAndDepths) {
    const UInt16 table[] = {0,
                            kGrayNoBlue,
                            kGrayNoGreen | kGrayNoRed,
                            kGrayInvert,
                            kGrayInvert | kGrayNoGreen,
                            kGrayNoBlue | kGrayNoGreen | kGrayNoRed,
                            kGrayNoBlue | kGrayNoGreen | kGrayNoRed | kGrayInvert | kGrayErode |
                                kGrayBinarise};
    for (const short depth : {short(32), short(16)})
        for (const UInt16 flags : table) {
            SCOPED_TRACE(testing::Message() << "depth " << depth << " flags " << flags);
            GrayWorld w{grayRandomWorld(depth, flags + 7u)};
            const auto before = grayBytes(w.w);
            GrayFilter(w.w, flags, kKindBCQR, 0, Rect{0, 0, kGrayH, kGrayW});
            const auto after = grayBytes(w.w);
            // Leaving here also keeps grayExpected from dividing by 0. The last word of the table
            // has inversion, erosion and binarising set too, and even these must not touch a byte.
            if ((flags & 7) == 7) {
                EXPECT_EQ(after, before) << "all planes left out: nothing at all";
                continue;
            }
            const int max = depth == 16 ? 31 : 255;
            for (int y = 0; y < kGrayH; ++y)
                for (int x = 0; x < kGrayW; ++x) {
                    // The expected grey is computed from the bytes saved before the call, since
                    // the filter works in place.
                    const int v = grayExpected(grayAt(before, w.w, x, y), flags, max);
                    const GrayRGB got = grayAt(after, w.w, x, y);
                    ASSERT_EQ(got.r, v) << x << "," << y;
                    ASSERT_EQ(got.g, v);
                    ASSERT_EQ(got.b, v);
                    ASSERT_EQ(got.a, depth == 16 ? 0 : 255) << "bit 15 clear, alpha 255";
                }
        }
}

// Both depths, and rectangles down to one row or column, whose edges are all border.
TEST(GrayFilter, ErodeThenDilateIsOpenCVsOpening) {
    // The sides are top, left, bottom, right: 22 rows by 27 columns, then one row, two rows, one
    // column and two columns.
    const Rect rects[] = {{4, 6, 26, 33}, {4, 6, 5, 33}, {4, 6, 6, 33}, {4, 6, 26, 7}, {4, 6, 26, 8}};
    for (const short depth : {short(32), short(16)})
        for (const Rect& r : rects)
            for (const UInt16 morph :
                 {UInt16(kGrayErode), UInt16(kGrayDilate), UInt16(kGrayErode | kGrayDilate)}) {
                SCOPED_TRACE(testing::Message() << "depth " << depth << " rect " << r.top << "," << r.left
                                                << "," << r.bottom << "," << r.right << " morph " << morph);
                // Both worlds start with identical pixels. ref gets the inverted grey without any
                // morphology and so holds exactly the input that the erosion and dilation in w
                // must have worked on.
                GrayWorld w{grayRandomWorld(depth, 3)}, ref{grayRandomWorld(depth, 3)};
                GrayFilter(ref.w, kGrayInvert, kKindBCDM, 0, r);
                GrayFilter(w.w, UInt16(kGrayInvert | morph), kKindBCDM, 0, r);
                const auto grey = grayBytes(ref.w), got = grayBytes(w.w);
                cv::Mat plane(r.bottom - r.top, r.right - r.left, CV_8UC1);
                for (int y = r.top; y < r.bottom; ++y)
                    for (int x = r.left; x < r.right; ++x)
                        plane.at<UInt8>(y - r.top, x - r.left) = UInt8(grayAt(grey, ref.w, x, y).r);
                // OpenCV's default border for morphology adds no pixels that could win, so at the
                // edge of the plane the minimum or maximum is taken over the neighbours inside it.
                // The filter must likewise not look beyond the rectangle.
                const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
                // With both bits set the expected result is an opening, erosion first and dilation
                // second; the reverse order would be a closing and give other values.
                const int op = morph == kGrayErode    ? cv::MORPH_ERODE
                               : morph == kGrayDilate ? cv::MORPH_DILATE
                                                      : cv::MORPH_OPEN;
                cv::Mat expected;
                cv::morphologyEx(plane, expected, op, square);
                // The loop runs over the whole world, so that pixels next to the rectangle are
                // checked as well.
                for (int y = 0; y < kGrayH; ++y)
                    for (int x = 0; x < kGrayW; ++x) {
                        const bool inside = y >= r.top && y < r.bottom && x >= r.left && x < r.right;
                        const GrayRGB c = grayAt(got, w.w, x, y);
                        if (inside) {
                            const int v = expected.at<UInt8>(y - r.top, x - r.left);
                            ASSERT_EQ(c.r, v) << x << "," << y;
                            ASSERT_EQ(c.g, v);
                            ASSERT_EQ(c.b, v);
                        } else {
                            const GrayRGB o = grayAt(grey, ref.w, x, y);
                            ASSERT_TRUE(c.a == o.a && c.r == o.r && c.g == o.g && c.b == o.b)
                                << "outside untouched";
                        }
                    }
            }
}

// The rectangle reaches above and to the right of the 40 by 30 world. Clipped, it leaves rows 0 to
// 11 and columns 25 to 39; inside it the test asks for equal colours, not for particular values.
TEST(GrayFilter, OnlyTheInsideOfARectanglePartlyOutsideChanges) {
    for (const short depth : {short(32), short(16)}) {
        GrayWorld w{grayRandomWorld(depth, 11)};
        const auto before = grayBytes(w.w);
        GrayFilter(w.w, kGrayInvert | kGrayErode | kGrayDilate | kGrayBinarise, kKindBC128, 0,
                   Rect{-10, 25, 12, 70});
        const auto after = grayBytes(w.w);
        for (int y = 0; y < kGrayH; ++y)
            for (int x = 0; x < kGrayW; ++x) {
                const bool inside = y < 12 && x >= 25;
                const GrayRGB a = grayAt(after, w.w, x, y), b = grayAt(before, w.w, x, y);
                if (inside) {
                    ASSERT_TRUE(a.r == a.g && a.g == a.b) << x << "," << y;
                } else {
                    ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) << x << "," << y;
                }
            }
    }
}

// The Data Matrix rebuild runs only on the RGB machine with the diffuse on-axis lighting, for the
// Data Matrix kind with bit 6 on its lighting image, and not while the editor shows the picture
// with Shift held. A uniform grey picture tells: the rebuild leaves it alone, so its trace is a
// symbol drawn as two dark squares that only the rebuild turns into modules.
TEST(GrayFilter, TheCellRebuildNeedsItsMachineKindBitAndLighting) {
    // These globals are what the rebuild's conditions read. The scoped objects put the old values
    // back, which later expectations in this test and other tests depend on.
    q7n::test::ScopedValue<SInt32> doal(gHasDOAL, 1), doal2(gHasDOAL2, 1), rgb(gMMCBIs198_RGB, 1);
    q7n::test::ScopedValue<Boolean> open(gBarCodeGrayOpen, false);
    // Draws a fresh picture for each call, filters it and returns its bytes, so the results of
    // different conditions can be compared directly.
    auto filtered = [](UInt16 flags, SInt16 kind, UInt8 lighting) {
        Rect bounds{0, 0, 80, 80};
        GWorldPtr w = nullptr;
        NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0);
        PixMap& pm = **GetGWorldPixMap(w);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x) {
                auto* p = reinterpret_cast<UInt8*>(pm.baseAddr) + std::size_t(y) * std::size_t(pm.rowBytes) +
                          4 * std::size_t(x);
                // The dark pixels form a checkerboard of 10-pixel cells between 20 and 59: at (20,
                // 20) the sum 2 + 2 is even and the cell light, at (30, 20) the sum 3 + 2 is odd
                // and the cell dark.
                const bool dark = x >= 20 && x < 60 && y >= 20 && y < 60 && ((x / 10 + y / 10) & 1);
                p[0] = 255, p[1] = p[2] = p[3] = dark ? 40 : 200;
            }
        GrayFilter(w, flags, kind, lighting, bounds);
        // The bytes must be copied before the world is disposed of, because pm.baseAddr points
        // into it.
        std::vector<UInt8> out(static_cast<UInt8*>(static_cast<void*>(pm.baseAddr)),
                               static_cast<UInt8*>(static_cast<void*>(pm.baseAddr)) +
                                   std::size_t(pm.rowBytes) * 80);
        DisposeGWorld(w);
        return out;
    };
    // The baseline has the same kind and lighting but no rebuild bit. Since the picture is already
    // grey and opaque, it also serves for the other kinds.
    const auto plain = filtered(0, kKindBCDM, 3);
    EXPECT_NE(filtered(kGrayCellRebuild, kKindBCDM, 3), plain) << "every condition holds";
    EXPECT_EQ(filtered(kGrayCellRebuild, kKindEP, 3), plain) << "kind 206";
    EXPECT_EQ(filtered(kGrayCellRebuild, kKindBCQR, 3), plain) << "a QR code";
    EXPECT_EQ(filtered(kGrayCellRebuild, kKindBCDM, 2), plain) << "another lighting image";
    {
        q7n::test::ScopedValue<SInt32> noRgb(gMMCBIs198_RGB, 0);
        EXPECT_EQ(filtered(kGrayCellRebuild, kKindBCDM, 3), plain) << "not the RGB controller";
    }
    {
        q7n::test::ScopedValue<Boolean> editing(gBarCodeGrayOpen, true);
        // Key 56 is Shift. Both conditions are needed to hold the rebuild back: the editor open
        // and the key down.
        q7n::input::inputState().keyPressed(56);
        EXPECT_EQ(filtered(kGrayCellRebuild, kKindBCDM, 3), plain) << "Shift in the open editor";
        // Releases the key while the editor still counts as open, so the next call differs in
        // Shift alone.
        q7n::input::inputState().reset();
        EXPECT_NE(filtered(kGrayCellRebuild, kKindBCDM, 3), plain) << "the open editor without Shift";
    }
}

TEST(BCGrayFilter, TheObjectsOwnWordKindAndLighting) {
    // The handle is cleared, so fields not set below are 0; the reference call accordingly passes
    // lighting 0.
    OBJ** o = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
    (**o).filterFlags = SInt16(kGrayInvert | kGrayNoBlue);
    (**o).kind = kKindBCQR;
    GrayWorld w{grayRandomWorld(32, 5)}, ref{grayRandomWorld(32, 5)};
    const Rect r{2, 3, 20, 30};
    BCGrayFilter(w.w, o, r);
    GrayFilter(ref.w, kGrayInvert | kGrayNoBlue, kKindBCQR, 0, r);
    EXPECT_EQ(grayBytes(w.w), grayBytes(ref.w));
    // Kinds whose low byte has no bit but bit 5 are left alone.
    for (const SInt16 kind : {SInt16(0), SInt16(32), SInt16(0x120)}) {
        (**o).kind = kind;
        GrayWorld u{grayRandomWorld(32, 6)};
        const auto before = grayBytes(u.w);
        BCGrayFilter(u.w, o, r);
        EXPECT_EQ(grayBytes(u.w), before) << kind;
    }
    // Neither call has an expectation: a missing world or object must simply be survived.
    BCGrayFilter(nullptr, o, r);
    BCGrayFilter(w.w, nullptr, r);

    // Bit 15 marks a micro QR code, and is no filter bit.
    EXPECT_FALSE(isMicroQRCodeType(o));
    // The mark must be added to the word without losing the filter bits already there.
    setMicroQRCodeType(o);
    EXPECT_TRUE(isMicroQRCodeType(o));
    // filterFlags is signed and negative once bit 15 is set, so it is cast to UInt16 before the
    // comparison.
    EXPECT_EQ(UInt16((**o).filterFlags), kGrayMicroQR | kGrayInvert | kGrayNoBlue);
    EXPECT_FALSE(isMicroQRCodeType(nullptr));
    setMicroQRCodeType(nullptr);
    DisposeHandle(reinterpret_cast<Handle>(o));
}

} // namespace

// The Data Matrix cell rebuild on real 12 × 12 symbols: encoded with libdmtx, drawn at 3 to 6
// pixels a module at fractional positions, blurred and given noise as the camera shows them, then
// rebuilt and read back with libdmtx.
#include <dmtx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "checks/matching/barcode_gray.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/matching/datamatrix_cell.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// The 12 × 12 modules of a symbol (true black), as libdmtx encodes the payload.
std::vector<std::vector<bool>> dmEncode(const std::string& payload) {
    DmtxEncode* enc = dmtxEncodeCreate();
    dmtxEncodeSetProp(enc, DmtxPropSizeRequest, DmtxSymbol12x12);
    dmtxEncodeSetProp(enc, DmtxPropModuleSize, 1);
    dmtxEncodeSetProp(enc, DmtxPropMarginSize, 0);
    std::vector<std::vector<bool>> m(12, std::vector<bool>(12, false));
    std::string data = payload;
    if (dmtxEncodeDataMatrix(enc, int(data.size()), reinterpret_cast<unsigned char*>(data.data())) ==
        DmtxPass) {
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                int v = 255;
                // libdmtx's image rows run bottom up.
                dmtxImageGetPixelValue(enc->image, x, 11 - y, 0, &v);
                m[std::size_t(y)][std::size_t(x)] = v < 128;
            }
    }
    dmtxEncodeDestroy(&enc);
    return m;
}

// The payload libdmtx reads from a grey picture; "" when it finds none.
std::string dmRead(const cv::Mat& grey) {
    cv::Mat g = grey.clone();
    DmtxImage* img = dmtxImageCreate(g.data, g.cols, g.rows, DmtxPack8bppK);
    dmtxImageSetProp(img, DmtxPropImageFlip, DmtxFlipNone);
    DmtxDecode* dec = dmtxDecodeCreate(img, 1);
    std::string out;
    DmtxTime limit = dmtxTimeAdd(dmtxTimeNow(), 2000);
    if (DmtxRegion* reg = dmtxRegionFindNext(dec, &limit)) {
        if (DmtxMessage* msg = dmtxDecodeMatrixRegion(dec, reg, DmtxUndefined)) {
            out.assign(reinterpret_cast<const char*>(msg->output), msg->outputIdx);
            dmtxMessageDestroy(&msg);
        }
        dmtxRegionDestroy(&reg);
    }
    dmtxDecodeDestroy(&dec);
    dmtxImageDestroy(&img);
    return out;
}

struct DmScene {
    double module; // pixels a module
    double x0, y0; // the symbol's top-left corner in the world
    double sigma;  // blur
    unsigned seed; // noise
};

constexpr int kDmWorldSize = 120;
constexpr double kDmLight = 200, kDmDark = 40;

// A 32-bit world with the symbol drawn dark on a light ground (area-weighted at the module
// edges), blurred, with noise of ±3 grey levels.
GWorldPtr dmWorld(const std::vector<std::vector<bool>>& m, const DmScene& s) {
    const int n = kDmWorldSize, k = 8; // supersampling
    cv::Mat fine(n * k, n * k, CV_32F, cv::Scalar(kDmLight));
    for (int y = 0; y < n * k; ++y)
        for (int x = 0; x < n * k; ++x) {
            const double mx = ((x + 0.5) / k - s.x0) / s.module, my = ((y + 0.5) / k - s.y0) / s.module;
            if (mx >= 0 && my >= 0 && mx < 12 && my < 12 && m[std::size_t(my)][std::size_t(mx)])
                fine.at<float>(y, x) = float(kDmDark);
        }
    cv::Mat img;
    cv::resize(fine, img, cv::Size(n, n), 0, 0, cv::INTER_AREA);
    if (s.sigma > 0) cv::GaussianBlur(img, img, cv::Size(0, 0), s.sigma, s.sigma, cv::BORDER_REPLICATE);
    std::mt19937 rng(s.seed);
    std::uniform_int_distribution<int> noise(-3, 3);
    Rect bounds{0, 0, short(n), short(n)};
    GWorldPtr w = nullptr;
    NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0);
    PixMap& pm = **GetGWorldPixMap(w);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int v = std::clamp(int(std::lround(img.at<float>(y, x))) + noise(rng), 0, 255);
            auto* p = reinterpret_cast<UInt8*>(pm.baseAddr) + std::size_t(y) * std::size_t(pm.rowBytes) +
                      4 * std::size_t(x);
            p[0] = 255, p[1] = p[2] = p[3] = UInt8(v);
        }
    return w;
}

cv::Mat dmRedPlane(GWorldPtr w) {
    PixMap& pm = **GetGWorldPixMap(w);
    const int n = pm.bounds.right - pm.bounds.left, h = pm.bounds.bottom - pm.bounds.top;
    cv::Mat g(h, n, CV_8UC1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < n; ++x)
            g.at<UInt8>(y, x) = reinterpret_cast<UInt8*>(
                pm.baseAddr)[std::size_t(y) * std::size_t(pm.rowBytes) + 4 * std::size_t(x) + 1];
    return g;
}

GWorldPtr dmUniform(int n, UInt8 v) {
    Rect bounds{0, 0, short(n), short(n)};
    GWorldPtr w = nullptr;
    NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0);
    PixMap& pm = **GetGWorldPixMap(w);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            auto* p = reinterpret_cast<UInt8*>(pm.baseAddr) + std::size_t(y) * std::size_t(pm.rowBytes) +
                      4 * std::size_t(x);
            p[0] = 255, p[1] = p[2] = p[3] = v;
        }
    return w;
}

std::vector<UInt8> dmBytes(GWorldPtr w) {
    PixMap& pm = **GetGWorldPixMap(w);
    const auto* p = reinterpret_cast<const UInt8*>(pm.baseAddr);
    return std::vector<UInt8>(p,
                              p + std::size_t(pm.rowBytes) * std::size_t(pm.bounds.bottom - pm.bounds.top));
}

struct DmWorldOwner {
    GWorldPtr w;
    ~DmWorldOwner() { DisposeGWorld(w); }
};

class DataMatrixCellTest : public testing::Test {
protected:
    void SetUp() override {
        q7n::input::inputState().reset();
        keptPrefs_ = gPreH;
        gPreH = NewHandleClear(long(sizeof(Prefers)));
    }
    void TearDown() override {
        q7n::input::inputState().reset();
        DisposeHandle(gPreH);
        gPreH = keptPrefs_;
    }
    Handle keptPrefs_ = nullptr;
};

// Fifty symbols: payloads, module sizes 3 to 6 pixels, fractional positions, blur 0.8 to 1.5 and
// noise. The square is found on the symbol's edges, and after the rebuild libdmtx reads them.
TEST_F(DataMatrixCellTest, BlurredSymbolsAreReadAfterTheRebuild) {
    const char* payloads[] = {"A7", "123456", "QX9", "42", "Z0Z", "777777", "B", "9A"};
    std::mt19937 rng(118);
    std::uniform_real_distribution<double> frac(0.0, 1.0);
    int read = 0, readSharp = 0, sharp = 0, unreadBefore = 0, rescued = 0;
    for (int i = 0; i < 50; ++i) {
        const std::string payload = payloads[i % 8];
        const double module = 3 + i % 4;
        const double sigma = 0.8 + 0.7 * double(i % 5) / 4.0;
        const double side = 12 * module;
        DmScene s{module, (kDmWorldSize - side) / 2 + 3 * frac(rng) - 1.5,
                  (kDmWorldSize - side) / 2 + 3 * frac(rng) - 1.5, sigma, unsigned(i)};
        SCOPED_TRACE(testing::Message() << "symbol " << i << " module " << module << " sigma " << sigma
                                        << " at " << s.x0 << "," << s.y0);
        DmWorldOwner w{dmWorld(dmEncode(payload), s)};
        const bool before = dmRead(dmRedPlane(w.w)) == payload;
        if (sigma <= 1.0) {
            Rect all{0, 0, kDmWorldSize, kDmWorldSize};
            vImage_Buffer copy{};
            ASSERT_EQ(CopyWorld2Vimage(w.w, all, &copy), noErr);
            Rect sq{};
            getSquare(&copy, &sq);
            std::free(copy.data);
            // The left and top sides on the edge's pixel, the right and bottom two pixels beyond
            // the last edge pixel: whole pixels against edges at any fraction, so within half a
            // pixel of the edge and a quarter for blur and noise.
            EXPECT_LE(std::abs(sq.left + 0.5 - s.x0), 0.75);
            EXPECT_LE(std::abs(sq.top + 0.5 - s.y0), 0.75);
            EXPECT_LE(std::abs(sq.right - 1.5 - (s.x0 + side)), 0.75);
            EXPECT_LE(std::abs(sq.bottom - 1.5 - (s.y0 + side)), 0.75);
        }
        DataMatrixCell(w.w, Rect{4, 4, kDmWorldSize - 4, kDmWorldSize - 4});
        const bool after = dmRead(dmRedPlane(w.w)) == payload;
        read += after;
        if (sigma <= 1.0) sharp += 1, readSharp += after;
        if (!before) ++unreadBefore, rescued += after;
    }
    EXPECT_GE(read, 48);
    EXPECT_EQ(readSharp, sharp) << "every symbol blurred by a sigma up to 1 is read";
    RecordProperty("unreadBefore", unreadBefore);
    std::printf("read %d of 50; %d not read before the rebuild, %d of them after\n", read, unreadBefore,
                rescued);
}

TEST_F(DataMatrixCellTest, AreasWithoutASquareSymbolStayAsTheyWere) {
    // A uniform area.
    DmWorldOwner flat{dmUniform(80, 180)};
    const auto flatBefore = dmBytes(flat.w);
    DataMatrixCell(flat.w, Rect{0, 0, 80, 80});
    EXPECT_EQ(dmBytes(flat.w), flatBefore);
    // A dark square of 27 pixels on a light ground stays; one of 28 is taken for a symbol.
    for (const int side : {27, 28}) {
        SCOPED_TRACE(side);
        DmWorldOwner w{dmUniform(80, 200)};
        PixMap& pm = **GetGWorldPixMap(w.w);
        // A sharp edge answers equally on the pixels either side of it; the outer one is taken, and
        // the right and bottom sides lie two pixels beyond it: a dark square of side - 3 pixels is
        // found with sides of side.
        for (int y = 20; y < 20 + side - 3; ++y)
            for (int x = 20; x < 20 + side - 3; ++x) {
                auto* p = reinterpret_cast<UInt8*>(pm.baseAddr) + std::size_t(y) * std::size_t(pm.rowBytes) +
                          4 * std::size_t(x);
                p[1] = p[2] = p[3] = 30;
            }
        const auto before = dmBytes(w.w);
        Rect all{0, 0, 80, 80}, sq{};
        vImage_Buffer copy{};
        ASSERT_EQ(CopyWorld2Vimage(w.w, all, &copy), noErr);
        getSquare(&copy, &sq);
        std::free(copy.data);
        EXPECT_EQ(sq.right - sq.left, side);
        EXPECT_EQ(sq.bottom - sq.top, side);
        DataMatrixCell(w.w, all);
        if (side == 27)
            EXPECT_EQ(dmBytes(w.w), before);
        else
            EXPECT_NE(dmBytes(w.w), before);
    }
}

TEST_F(DataMatrixCellTest, TheCellMarginIsHeldBetween8And32) {
    const std::pair<SInt32, int> cases[] = {{0, 8}, {40, 32}, {3, 8}, {8, 8}, {20, 20}, {32, 32}, {-5, 8}};
    for (const auto& [stored, used] : cases) {
        q7n::prefs::write<SInt32>(kPrefDataMatrixCellMargin, stored);
        EXPECT_EQ(dataMatrixCellMargin(), used) << stored;
    }
    // And the rebuild with a margin of 40 is the rebuild with 32, with 3 the one with 8.
    const auto m = dmEncode("QX9");
    const DmScene s{4.0, 36.4, 35.2, 1.2, 7};
    auto rebuilt = [&](SInt32 margin) {
        q7n::prefs::write<SInt32>(kPrefDataMatrixCellMargin, margin);
        DmWorldOwner w{dmWorld(m, s)};
        DataMatrixCell(w.w, Rect{0, 0, kDmWorldSize, kDmWorldSize});
        return dmBytes(w.w);
    };
    EXPECT_EQ(rebuilt(40), rebuilt(32));
    EXPECT_EQ(rebuilt(3), rebuilt(8));
    EXPECT_EQ(rebuilt(0), rebuilt(8));
}

TEST_F(DataMatrixCellTest, OptionLeavesTheSharpenedPictureInsteadOfTheRendering) {
    const auto m = dmEncode("A7");
    const DmScene s{5.0, 30.5, 29.7, 1.0, 3};
    DmWorldOwner plain{dmWorld(m, s)}, option{dmWorld(m, s)}, both{dmWorld(m, s)};
    DataMatrixCell(plain.w, Rect{0, 0, kDmWorldSize, kDmWorldSize});
    q7n::input::inputState().keyPressed(58);
    DataMatrixCell(option.w, Rect{0, 0, kDmWorldSize, kDmWorldSize});
    q7n::input::inputState().keyPressed(55);
    DataMatrixCell(both.w, Rect{0, 0, kDmWorldSize, kDmWorldSize});
    // The rendering has only full black and white in red; the sharpened picture has greys.
    auto greys = [](GWorldPtr w) {
        const cv::Mat g = dmRedPlane(w);
        int n = 0;
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.cols; ++x) n += g.at<UInt8>(y, x) != 0 && g.at<UInt8>(y, x) != 255;
        return n;
    };
    EXPECT_EQ(greys(plain.w), 0);
    EXPECT_GT(greys(option.w), 100);
    EXPECT_NE(dmBytes(option.w), dmBytes(both.w)) << "Command also clips the brightness";
}

TEST(DataMatrixSearch, TheStrongestColumnAndRowFirstOnTies) {
    Rect bounds{0, 0, 6, 5};
    GWorldPtr w = nullptr;
    NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0);
    vImage_Buffer b{};
    GWorld2vImage_Buffer(w, bounds, &b);
    EXPECT_EQ(searchX(&b), 0) << "all sums 0";
    EXPECT_EQ(searchY(&b), 0);
    auto red = [&](int x, int y, UInt8 v) {
        static_cast<UInt8*>(b.data)[std::size_t(y) * b.rowBytes + 4 * std::size_t(x) + 1] = v;
    };
    red(2, 1, 50), red(4, 3, 50), red(4, 0, 10), red(1, 3, 10);
    EXPECT_EQ(searchX(&b), 4);
    EXPECT_EQ(searchY(&b), 3);
    red(2, 0, 10);
    EXPECT_EQ(searchX(&b), 2) << "the first of two equal columns";
    vImage_Buffer empty{b.data, 0, 0, b.rowBytes};
    EXPECT_EQ(searchX(&empty), 0);
    EXPECT_EQ(searchY(&empty), 0);
    DisposeGWorld(w);
}

} // namespace

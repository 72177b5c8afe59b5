// Finding an object by its pictures and the base-line check of a pack, on generated fields: a
// textured board with camera noise, a part taught at one place and lying a few pixels away, and a
// tape whose edge runs across the field below the part. One board unit is a fifth of a pixel of a
// zoomed object here (a pixel is 5 units).
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "checks/matching/filters.h"
#include "checks/matching/find_pic.h"
#include "checks/matching/intensity_profiles.h"
#include "checks/measure/base_line.h"
#include "files/stamp_reference_registration.h"
#include "imaging/numeric/image_debug.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "machine/lighting_state.h"
#include "model/objects/base_line_fields.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/store_hooks.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "model/stamps/stamp_hooks.h"
#include "platform/qd/pictures.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::measure;
namespace bl = q7n::obj::baseline;

constexpr int kUnitsPerPixel = 5;
constexpr short kFieldW = 640, kFieldH = 480;
// The part as taught: centre row 170, centre column 320.
constexpr Rect kPartRect{150, 290, 190, 350};

// A field of the camera: board, part and tape drawn with noise, as a 32-bit world.
class Field {
public:
    Field() : image(kFieldH, kFieldW, CV_8UC3) {
        cv::RNG rng(11);
        cv::Mat texture(image.size(), CV_8UC3);
        rng.fill(texture, cv::RNG::UNIFORM, 40, 70);
        texture.copyTo(image);
    }
    // The part (a bright textured block) with its top-left corner at (left, top).
    Field& part(int left, int top) {
        cv::Mat block(kPartRect.bottom - kPartRect.top, kPartRect.right - kPartRect.left, CV_8UC3);
        cv::RNG(3).fill(block, cv::RNG::UNIFORM, 90, 250);
        block.copyTo(image(cv::Rect(left, top, block.cols, block.rows)));
        return *this;
    }
    // A tape of brightness `level` from row `from` down to row `to`.
    Field& tape(int from, int to, int level) {
        image(cv::Rect(0, from, kFieldW, to - from)).setTo(cv::Scalar(level, level, level));
        return *this;
    }
    Field& noise(double sigma) {
        cv::Mat n(image.size(), CV_16SC3), wide;
        cv::RNG(5).fill(n, cv::RNG::NORMAL, 0, sigma);
        image.convertTo(wide, CV_16SC3);
        wide += n;
        wide.convertTo(image, CV_8UC3);
        return *this;
    }
    GWorldPtr world() {
        if (w) DisposeGWorld(w);
        const Rect bounds{0, 0, kFieldH, kFieldW};
        EXPECT_EQ(NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(w);
        for (int y = 0; y < kFieldH; ++y)
            for (int x = 0; x < kFieldW; ++x) {
                const cv::Vec3b& c = image.at<cv::Vec3b>(y, x);
                store32(pixelAddress(pm, x, y),
                        0xFF000000u | (UInt32(c[0]) << 16) | (UInt32(c[1]) << 8) | c[2]);
            }
        return w;
    }
    ~Field() {
        if (w) DisposeGWorld(w);
    }
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    cv::Mat image;

private:
    GWorldPtr w = nullptr;
};

class BaseLineTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        gPreH = NewHandleClear(long(kPrefersSize));
        prefs::write<UInt8>(kPrefPackOptions, kPrefPackBaseLine);
        // The base line measures on the zoomed picture (500 board units a centimetre there).
        prefs::write<SInt32>(kPrefResolution, 500 / kUnitsPerPixel);
        numeric::imageDebugHooks().pixelToRealZoom = [](double pixels, UInt8) {
            return pixels * kUnitsPerPixel;
        };
        matchingOffset() = MatchingOffset{};
        // Pictures are reached as the application reaches them, borrowed ones included.
        files::registerStampReferencePictures();
    }
    void TearDown() override {
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }

    // A pack with the base-line check on as the sheet sets it up, the search area 100 pixels
    // tall centred 70 pixels below the part's centre.
    static OBJ** pack() {
        OBJ** o = newObj();
        (**o).kind = kKindPACK;
        (**o).rect = kPartRect;
        bl::setWord(o, bl::kEnable, 1);
        bl::setWord(o, bl::kEnableXY, bl::kDefaultEnableXY);
        bl::setWord(o, bl::kSizeX, 200);
        bl::setWord(o, bl::kSizeY, bl::kDefaultSize);
        bl::setWord(o, bl::kDistanceY, 70 * kUnitsPerPixel);
        bl::setWord(o, bl::kLimitY, bl::kDefaultLimitY);
        bl::setWord(o, bl::kMinimumLightness, bl::kDefaultMinimumLightness);
        return o;
    }

    hooks::Hooks<model::DupHooks>::Scoped dupRestore;
    hooks::Hooks<numeric::ImageDebugHooks>::Scoped debugRestore;
    hooks::Hooks<model::ObjectStoreHooks>::Scoped storeRestore;
    hooks::Hooks<model::StampHooks>::Scoped stampRestore;
};

// The row choice on its own: the strongest row, the upper of equal ones, the run near the expected
// row, and the least strength.
TEST(BaseLineRows, ChoosesTheStrongestRowNearTheExpectedOne) {
    struct Case {
        const char* what;
        std::vector<float> P; // per row, width 10
        bool useExpected;
        long expected;
        int minimum;
        double row; // image row (first row 100), 0 none
    };
    const Case cases[] = {
        {"the strongest row", {0, 0, 300, 2000, 300, 0, 0, 0}, false, 0, 128, 103},
        {"equal rows: the upper", {0, 2000, 0, 0, 0, 2000, 0, 0}, false, 0, 128, 101},
        {"equal rows in one run: the upper", {0, 0, 2550, 2550, 0, 0, 0, 0}, false, 0, 128, 102},
        {"a weaker run near the expected row wins",
         {0, 2500, 0, 0, 0, 0, 0, 1800, 0, 0},
         true,
         107,
         128,
         107},
        {"inside that run the strongest row, even beyond the window",
         {2500, 0, 0, 1300, 1900, 1500, 1400, 0, 0, 0, 0, 0},
         true,
         110,
         128,
         104},
        {"nothing within five rows of the expected row",
         {2500, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         true,
         111,
         128,
         0},
        {"too weak for the least strength", {0, 0, 1200, 0, 0}, false, 0, 128, 0},
        {"exactly the least strength", {0, 0, 1280, 0, 0}, false, 0, 128, 102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float strength = -1;
        const double row = baseLineRowOf(c.P.data(), int(c.P.size()), 10, 100, c.useExpected, c.expected,
                                         c.minimum, &strength);
        EXPECT_DOUBLE_EQ(row, c.row);
    }
    // A line on image row 0 is told from no line.
    const float top[] = {2000, 0, 0, 0};
    float strength = 0;
    EXPECT_DOUBLE_EQ(baseLineRowOf(top, 4, 10, 0, false, 0, 128, &strength), 0.1);
    EXPECT_FLOAT_EQ(strength, 200);
}

// The one-pass profile gives the numbers of the edge filter followed by the row profile, at every
// size (one row, one column, the image edges) and for both edge kinds, on random pixels.
TEST(BaseLineRows, OnePassProfileEqualsEdgeFilterAndRowSums) {
    const struct { int w, h; } sizes[] = {{1, 1}, {1, 7}, {9, 1}, {2, 2}, {3, 5}, {17, 9}, {64, 40}};
    std::mt19937 rng(21);
    for (const auto& size : sizes)
        for (int direction : {0, 1}) {
            SCOPED_TRACE(testing::Message() << size.w << " x " << size.h << " kind " << direction);
            const std::size_t rowBytes = std::size_t(size.w) * 4 + 12; // rows with padding
            std::vector<UInt8> pixels(rowBytes * std::size_t(size.h));
            for (UInt8& b : pixels) b = UInt8(rng() % 256);
            vImage_Buffer buffer{pixels.data(), std::size_t(size.h), std::size_t(size.w), rowBytes};
            const std::vector<float> fast = baseLineProfile(buffer, direction);
            Sobel2(&buffer, direction, 0);
            float* reference = vImageSampling_Y(&buffer);
            ASSERT_NE(reference, nullptr);
            ASSERT_EQ(fast.size(), std::size_t(size.h));
            for (int y = 0; y < size.h; ++y) EXPECT_EQ(fast[std::size_t(y)], reference[y]) << "row " << y;
            std::free(reference);
        }
}

// The check on a tape edge under the part: the distance within a pixel, judged against the taught
// length with the limit itself still good; a missing line is NG, never a distance of 0.
TEST_F(BaseLineTest, MeasuresTheTapeEdgeAndJudgesItsDistance) {
    struct Case {
        const char* what;
        int tapeFrom, tapeTo, level;
        SInt16 edgeKind;
        SInt16 lengthY; // 0: the strongest row anywhere
        SInt16 limitY;
        bool line;
        SInt16 ngCode;
    };
    // The tape begins at row 240, 70 pixels below the part's centre: 350 units (the line lies on
    // the last board row, 345).
    const Case cases[] = {
        {"bright tape, taught where it lies", 240, 480, 200, 0, 345, 10, true, 0},
        {"the deviation on the limit is good", 240, 480, 200, 0, 335, 10, true, 0},
        {"one unit beyond the limit", 240, 480, 200, 0, 334, 10, true, kBaseLineNgCode},
        {"no taught length: the strongest row", 240, 480, 200, 0, 0, 400, true, 0},
        {"dark tape under a bright board", 240, 480, 5, 1, 345, 10, true, 0},
        {"the wrong edge filter finds no line", 240, 480, 5, 0, 345, 10, false, kBaseLineNgCode},
        {"no tape: no line, NG though the length is 0", 0, 0, 0, 0, 0, 10, false, kBaseLineNgCode},
        {"tape beyond the search area", 300, 480, 200, 0, 345, 10, false, kBaseLineNgCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Field field;
        if (c.level == 5) field.image.setTo(cv::Scalar(200, 200, 200)); // a bright board
        field.part(kPartRect.left, kPartRect.top);
        if (c.tapeTo > c.tapeFrom) field.tape(c.tapeFrom, c.tapeTo, c.level);
        field.noise(4);
        OBJ** o = pack();
        bl::setWord(o, bl::kFlag, c.edgeKind);
        bl::setWord(o, bl::kLengthY, c.lengthY);
        bl::setWord(o, bl::kLimitY, c.limitY);
        (**o).ngCode = 99;
        (**o).flags |= kObjFlagNG;
        q7n::obj::setMeasureOffset(o, {3, 3});

        const float d = checkBaseLine(field.world(), o, false);
        EXPECT_EQ((**o).ngCode, c.ngCode);
        EXPECT_EQ((**o).flags & kObjFlagNG, 0u) << "the run sets the flag of a kind-22 pack";
        EXPECT_EQ(bl::word(o, bl::kResultX), 0);
        if (c.line) {
            EXPECT_NEAR(d, 350, kUnitsPerPixel + 0.01) << "the edge within a pixel";
            // The board's last row and the tape's first answer the edge filter equally (both
            // saturate): the upper one is the line, 69 rows below the centre.
            EXPECT_EQ(bl::word(o, bl::kResultY), 3450);
        } else {
            EXPECT_EQ(d, 0);
            EXPECT_EQ(bl::word(o, bl::kResultY), 0);
            EXPECT_EQ(q7n::obj::get<SInt16>(o, kObjMeasureOffset), 0);
        }
        if (c.line && c.ngCode == kBaseLineNgCode) {
            EXPECT_EQ(q7n::obj::measureOffsetOf(o).v, std::lround(d) - c.lengthY);
        }
        if (c.ngCode == 0) {
            EXPECT_EQ(q7n::obj::get<SInt16>(o, kObjMeasureOffset), 0);
        }
    }
}

// A part placed turned, with the tape turned with it: the check turns the lighting picture back by
// the part's angle, so the edge lies level again and is measured as on an upright part. Judged
// upright, the same slanted edge is spread over many rows and no row is strong enough.
TEST_F(BaseLineTest, MeasuresATurnedPartOnItsPictureTurnedBack) {
    struct Case {
        const char* what;
        int tapeAngle;    // degrees, clockwise on the screen
        SInt16 partAngle; // the object's free angle
        bool line;
        int up = 0; // the scene moved up: the turned square reaches beyond the picture's top
    };
    const Case cases[] = {
        {"turned 8 degrees", 8, 8, true},
        {"turned -12 degrees", -12, -12, true},
        {"a slanted edge judged upright", 8, 0, false},
        {"turned the other way", -8, 8, false},
        {"near the picture's top", 8, 8, true, 130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Field field;
        const double t = c.tapeAngle * M_PI / 180, cx = 320, cy = 170 - c.up;
        for (int y = 0; y < kFieldH; ++y)
            for (int x = 0; x < kFieldW; ++x)
                if (-std::sin(t) * (x - cx) + std::cos(t) * (y - cy) >= 70)
                    field.image.at<cv::Vec3b>(y, x) = cv::Vec3b(200, 200, 200);
        field.noise(4);
        GWorldPtr world = field.world();
        // The lighting picture of the field is the one the check was given.
        ScopedValue doal(gHasDOAL, SInt32(0));
        ScopedValue view(gVDWorld, world);
        ScopedValue frame(gWorld, world);
        OBJ** o = pack();
        (**o).rollAngle = c.partAngle;
        OffsetRect(&(**o).rect, 0, short(-c.up));
        bl::setWord(o, bl::kLengthY, 345);
        const float d = checkBaseLine(world, o, false);
        if (c.line) {
            EXPECT_NEAR(d, 350, kUnitsPerPixel + 0.01);
            EXPECT_EQ((**o).ngCode, 0);
        } else {
            EXPECT_EQ(d, 0);
            EXPECT_EQ((**o).ngCode, kBaseLineNgCode);
        }
    }
}

// What stops the check before it measures: the preference, either switch, a search area outside
// the picture or of no size. Nothing is judged then, and the results stay cleared.
TEST_F(BaseLineTest, DoesNothingWhenOffOrImpossible) {
    Field field;
    field.part(kPartRect.left, kPartRect.top).tape(240, kFieldH, 200).noise(4);
    GWorldPtr world = field.world();
    struct Case {
        const char* what;
        UInt8 prefBits;
        SInt16 enable, enableXY, sizeY, distanceY;
        bool cleared; // the NG kind and flag were cleared (the check was active)
    };
    const Case cases[] = {
        {"preference without the base line", kPrefPackBaseLine ^ 0xFF, 1, 1, 100, 350, false},
        {"check off", kPrefPackBaseLine, 0, 1, 100, 350, false},
        {"measuring off", kPrefPackBaseLine, 1, 0, 100, 350, false},
        {"no search height", kPrefPackBaseLine, 1, 1, 0, 350, true},
        {"search area below the picture", kPrefPackBaseLine, 1, 1, 100, 1500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prefs::write<UInt8>(kPrefPackOptions, c.prefBits);
        OBJ** o = pack();
        bl::setWord(o, bl::kEnable, c.enable);
        bl::setWord(o, bl::kEnableXY, c.enableXY);
        bl::setWord(o, bl::kSizeY, c.sizeY);
        bl::setWord(o, bl::kDistanceY, c.distanceY);
        bl::setWord(o, bl::kResultY, 1234);
        (**o).ngCode = 99;
        EXPECT_EQ(checkBaseLine(world, o, false), 0);
        EXPECT_EQ(bl::word(o, bl::kResultY), 0);
        EXPECT_EQ((**o).ngCode, c.cleared ? 0 : 99);
    }
}

// The deviation written into the position offset's vertical byte, rounded half away from zero and
// limited to ±127.
TEST_F(BaseLineTest, LimitVHResultWritesTheBoundedDeviation) {
    struct Case {
        SInt16 tenths, lengthY;
        long result;
        int vertical;
    };
    const Case cases[] = {
        {3000, 100, 127, 127}, {1000, 300, 129, -127}, {1005, 100, 1, 1}, {995, 100, 255, -1},
        {3450, 345, 0, 0},     {3560, 345, 11, 11},    {0, 345, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tenths << " against " << c.lengthY);
        OBJ** o = pack();
        bl::setWord(o, bl::kResultY, c.tenths);
        bl::setWord(o, bl::kLengthY, c.lengthY);
        q7n::obj::setMeasureOffset(o, {5, 5});
        EXPECT_EQ(BaseLine_limitVHResult(o), c.result);
        EXPECT_EQ(q7n::obj::measureOffsetOf(o).v, c.vertical);
        EXPECT_EQ(q7n::obj::measureOffsetOf(o).h, 0);
    }
    OBJ** off = pack();
    bl::setWord(off, bl::kEnable, 0);
    bl::setWord(off, bl::kResultY, 3000);
    q7n::obj::setMeasureOffset(off, {5, 5});
    EXPECT_EQ(BaseLine_limitVHResult(off), 0);
    EXPECT_EQ(q7n::obj::measureOffsetOf(off).v, 5) << "nothing written while the check is off";
}

// Finding the part: every reduction level finds the true shift; the best of several pictures
// decides; a part turned by its free angle gets the shift in its own axes.
TEST_F(BaseLineTest, FindsThePartByItsPictures) {
    struct Case {
        short side;
        int dx, dy;
        short level;
    };
    const Case cases[] = {{20, 4, -3, 1}, {30, -5, 2, 2}, {40, 3, 6, 3}, {60, -6, -4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << c.side);
        EXPECT_EQ(findReductionLevel(c.side, c.side), c.level);
        Field field;
        field.noise(3);
        cv::Mat block(c.side, c.side, CV_8UC3);
        cv::RNG(int(c.side)).fill(block, cv::RNG::UNIFORM, 0, 255);
        const Rect taught{200, 300, short(200 + c.side), short(300 + c.side)};
        block.copyTo(field.image(cv::Rect(300 + c.dx, 200 + c.dy, c.side, c.side)));
        GWorldPtr world = field.world();
        OBJ** o = newObj();
        (**o).rect = taught;
        // Picture 0 is another part; picture 1 is this one.
        Rect elsewhere{20, 20, short(20 + c.side), short(20 + c.side)};
        ASSERT_TRUE(addPic(o, getWorldPicture(world, elsewhere)));
        Rect found = taught;
        OffsetRect(&found, short(c.dx), short(c.dy));
        ASSERT_TRUE(addPic(o, getWorldPicture(world, found)));
        const long offset = getPatternMatchingOffset(world, o, 10);
        EXPECT_EQ(short(offset >> 16), c.dx);
        EXPECT_EQ(short(offset & 0xFFFF), c.dy);
        EXPECT_EQ(bl::foundOffsetOf(o).h, c.dx);
        EXPECT_EQ(bl::foundOffsetOf(o).v, c.dy);
        EXPECT_EQ(matchingOffset().h, c.dx);
        EXPECT_EQ(matchingOffset().v, c.dy);
    }
}

TEST_F(BaseLineTest, TurnsTheShiftOfATurnedPartIntoItsOwnAxes) {
    struct Case {
        const char* what;
        SInt16 angle, rollRectFlag, kind;
        int h, v;
    };
    const Case cases[] = {
        {"not turned", 0, 0, kKindPACK, 4, -3},
        {"a quarter turn", 90, 0, kKindPACK, -3, -4},
        {"a turned frame keeps the image axes", 90, 1, kKindPACK, 4, -3},
        {"a bad-mark object keeps the image axes", 90, 0, kKindLBADM, 4, -3},
    };
    Field field;
    field.noise(3);
    cv::Mat block(40, 40, CV_8UC3);
    cv::RNG(8).fill(block, cv::RNG::UNIFORM, 0, 255);
    block.copyTo(field.image(cv::Rect(304, 197, 40, 40)));
    GWorldPtr world = field.world();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OBJ** o = newObj();
        (**o).rect = Rect{200, 300, 240, 340};
        (**o).rollAngle = c.angle;
        (**o).rollRectFlag = c.rollRectFlag;
        (**o).kind = c.kind;
        ASSERT_TRUE(addPic(o, getWorldPicture(world, Rect{197, 304, 237, 344})));
        const long offset = getPatternMatchingOffset(world, o, 8);
        EXPECT_EQ(short(offset >> 16), c.h);
        EXPECT_EQ(short(offset & 0xFFFF), c.v);
        EXPECT_EQ(bl::foundOffsetOf(o).h, c.h);
        EXPECT_EQ(bl::foundOffsetOf(o).v, c.v);
    }
    const Point p = turnFoundShift(10, 0, 45);
    EXPECT_EQ(p.h, 7);
    EXPECT_EQ(p.v, -7);
}

// Nothing to search with: no margin, no picture. The process-wide offset is cleared all the same
// and the object's found offset is left alone.
TEST_F(BaseLineTest, WithoutMarginOrPictureNothingIsSearched) {
    Field field;
    GWorldPtr world = field.world();
    OBJ** bare = newObj();
    (**bare).rect = kPartRect;
    bl::setFoundOffset(bare, {2, 2});
    matchingOffset() = MatchingOffset{5, 5};
    EXPECT_EQ(getPatternMatchingOffset(world, bare, 20), 0);
    EXPECT_EQ(bl::foundOffsetOf(bare).h, 2);
    EXPECT_EQ(matchingOffset().h, 0);
    EXPECT_EQ(matchingOffset().v, 0);

    OBJ** pictured = newObj();
    (**pictured).rect = kPartRect;
    ASSERT_TRUE(addPic(pictured, getWorldPicture(world, kPartRect)));
    bl::setFoundOffset(pictured, {2, 2});
    EXPECT_EQ(getPatternMatchingOffset(world, pictured, 0), 0);
    EXPECT_EQ(bl::foundOffsetOf(pictured).h, 2);
    EXPECT_EQ(getBarCodeMatchingOffset(world, pictured), 0) << "no search margins";

    // A picture but a picture count of 0: nothing is searched, and the offset found is (0, 0).
    (**pictured).picNum = 0;
    EXPECT_EQ(getPatternMatchingOffset(world, pictured, 20), 0);
    EXPECT_EQ(bl::foundOffsetOf(pictured).h, 0);
    EXPECT_EQ(bl::foundOffsetOf(pictured).v, 0);
    (**pictured).picNum = 1;
}

// The part found first, then the base line measured from where it was found: the taught centre's
// expected row misses the line, the found centre's finds it.
TEST_F(BaseLineTest, MeasuresFromWhereThePartWasFound) {
    Field field;
    field.part(kPartRect.left + 6, kPartRect.top + 12).tape(252, kFieldH, 200).noise(4);
    Field taught;
    taught.part(kPartRect.left, kPartRect.top);
    GWorldPtr teaching = taught.world();
    OBJ** o = pack();
    ASSERT_TRUE(addPic(o, getWorldPicture(teaching, kPartRect)));
    bl::setWord(o, bl::kLengthY, 345);
    GWorldPtr world = field.world();
    EXPECT_EQ(getPatternMatchingOffset(world, o, 20), (6L << 16) | 12);
    const float d = checkBaseLine(world, o, false);
    EXPECT_NEAR(d, 345, kUnitsPerPixel + 0.01);
    EXPECT_EQ((**o).ngCode, 0);
}

// The barcode's offset on grey blurred copies: a code moved inside its margins is found within a
// pixel and the offset is kept in the object.
TEST_F(BaseLineTest, FindsABarcodeWithinItsMargins) {
    Field field;
    field.noise(3);
    // A printed code (a white label with bars) in the middle of the object's rectangle, taught
    // with the board around it.
    cv::Mat code(24, 48, CV_8UC3, cv::Scalar(230, 230, 230));
    for (int x = 4; x < 44; x += 3 + (x % 7 == 0 ? 4 : 0))
        code.colRange(x, x + 2).setTo(cv::Scalar(10, 10, 10));
    const Rect rect{100, 100, 140, 180};
    Field teaching;
    code.copyTo(teaching.image(cv::Rect(116, 108, 48, 24)));
    code.copyTo(field.image(cv::Rect(119, 106, 48, 24)));
    OBJ** o = newObj();
    (**o).kind = kKindBC39;
    (**o).rect = rect;
    ASSERT_TRUE(addPic(o, getWorldPicture(teaching.world(), rect)));
    (**o).searchMargins = UInt16((8 << 8) | 8);
    const long offset = getBarCodeMatchingOffset(field.world(), o);
    EXPECT_NEAR(short(offset >> 16), 3, 1);
    EXPECT_NEAR(short(offset & 0xFFFF), -2, 1);
    EXPECT_EQ(bl::foundOffsetOf(o).h, short(offset >> 16));
    EXPECT_EQ(bl::foundOffsetOf(o).v, short(offset & 0xFFFF));
}

// What the board view draws: nothing while the check is off, the line at the measured row, its
// colour by the limit, the deviation in millimetres, the angle and its colour, the found frame.
TEST_F(BaseLineTest, DrawingFollowsTheResult) {
    OBJ** o = pack();
    bl::setWord(o, bl::kEnable, 0);
    EXPECT_FALSE(baseLineDrawing(o).visible);
    bl::setWord(o, bl::kEnable, 1);
    bl::setWord(o, bl::kLengthY, 345);
    BaseLineDrawing d = baseLineDrawing(o);
    EXPECT_TRUE(d.visible);
    EXPECT_FALSE(d.measured);

    bl::setWord(o, bl::kResultY, 3450); // 345 units: 69 pixels below the centre row 170
    d = baseLineDrawing(o);
    EXPECT_TRUE(d.measured);
    EXPECT_FALSE(d.outside);
    EXPECT_DOUBLE_EQ(d.lineFrom.v, 239);
    EXPECT_DOUBLE_EQ(d.lineFrom.h, kPartRect.left);
    EXPECT_DOUBLE_EQ(d.lineTo.h, kPartRect.right);
    EXPECT_DOUBLE_EQ(d.centreLineTo.v, 170);
    EXPECT_DOUBLE_EQ(d.deviationMm, 0);
    EXPECT_FALSE(d.showAngle);
    EXPECT_FALSE(d.frameFound);

    bl::setWord(o, bl::kLengthY, 300);
    q7n::obj::set<SInt16>(o, q7n::obj::judge::kAngleMeasureSetting, 5);
    q7n::obj::set<SInt16>(o, q7n::obj::judge::kMeasuredAngle, 7);
    bl::setFoundOffset(o, {2, -1});
    d = baseLineDrawing(o);
    EXPECT_TRUE(d.outside);
    EXPECT_DOUBLE_EQ(d.deviationMm, 0.45);
    EXPECT_TRUE(d.showAngle);
    EXPECT_TRUE(d.angleOutside);
    EXPECT_TRUE(d.frameFound);
    EXPECT_EQ(d.found.left, kPartRect.left + 2);
    EXPECT_EQ(d.found.top, kPartRect.top - 1);

    q7n::obj::set<SInt16>(o, q7n::obj::judge::kMeasuredAngle, -5);
    EXPECT_FALSE(baseLineDrawing(o).angleOutside) << "an angle on the limit is good";
}

// Drawn into a picture: the line in blue within the limit, in magenta beyond it.
TEST_F(BaseLineTest, DrawsTheLineInTheColourOfItsJudgement) {
    qd::registerPortContexts();
    const Rect bounds{0, 0, kFieldH, kFieldW};
    GWorldPtr canvas = nullptr;
    ASSERT_EQ(NewGWorld(&canvas, 32, &bounds, nullptr, nullptr, 0), noErr);
    OBJ** o = pack();
    bl::setWord(o, bl::kResultY, 3450);
    for (SInt16 lengthY : {SInt16(345), SInt16(300)}) {
        bl::setWord(o, bl::kLengthY, lengthY);
        PixMapHandle pm = GetGWorldPixMap(canvas);
        std::memset(GetPixBaseAddr(pm), 0, std::size_t(GetPixRowBytes(pm)) * kFieldH);
        {
            const q7n::qd::SavedGWorld saved(canvas);
            drawRect2BaseLine(o);
        }
        // A point of the line away from the texts and dots.
        const UInt32 c = load32(pixelAddress(pm, kPartRect.left + 4, 239)) & 0xFFFFFF;
        const bool red = (c >> 16) > 128, blue = (c & 0xFF) > 128;
        EXPECT_TRUE(blue) << std::hex << c;
        EXPECT_EQ(red, lengthY == 300) << std::hex << c;
    }
    DisposeGWorld(canvas);
}

} // namespace
} // namespace q7n::test

// The capture-board panel's curve view offscreen: one picture of the view (QWidget::grab) over
// 768-byte tables as the pipeline makes them, checked pixel by pixel where the curves must lie.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPointF>

#include <array>
#include <cmath>

#include "camera/panels/gamma_disp_view.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using camera::HS_gammaDispView;

// A square view: the plot area (inset by 1) is 256 x 256, so a curve point (i, v) lies at
// x = 1 + i * 256 / 255 and, counted from the bottom, y = 1 + v * 256 / 255.
constexpr int kGammaViewSide = 258;
const QColor kGammaBlue(0, 0, 255), kGammaGreen(0, 255, 0), kGammaRed(255, 0, 0);

using GammaTable = std::array<UInt8, 768>;

GammaTable gammaIdentity() {
    GammaTable t{};
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < 256; ++i) t[std::size_t(256 * p + i)] = UInt8(i);
    return t;
}

QImage gammaPicture(const UInt8* table) {
    HS_gammaDispView view;
    view.resize(kGammaViewSide, kGammaViewSide);
    view.setLUTkernel(table);
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// What an empty window of the view's size shows.
QImage gammaBackground() {
    QWidget empty;
    empty.resize(kGammaViewSide, kGammaViewSide);
    return empty.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The widget pixel of the curve point (i, v).
QPoint gammaPixel(double i, double v) {
    const double x = 1 + i * 256.0 / 255.0;
    const double y = 1 + v * 256.0 / 255.0;
    return QPoint(int(std::floor(x)), int(std::floor(kGammaViewSide - y)));
}

// Whether the colour is at the curve point or one pixel beside it.
bool gammaNear(const QImage& image, double i, double v, const QColor& colour) {
    const QPoint c = gammaPixel(i, v);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint p = c + QPoint(dx, dy);
            if (image.rect().contains(p) && image.pixelColor(p) == colour) return true;
        }
    return false;
}

class GammaDispViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        background = gammaBackground().pixelColor(kGammaViewSide / 2, kGammaViewSide / 2);
    }
    QColor background;
};

TEST_F(GammaDispViewTest, IdentityTableDrawsThreeDiagonalsWithRedOnTopInAGreyFrame) {
    const GammaTable table = gammaIdentity();
    const QImage image = gammaPicture(table.data());

    for (int i = 4; i <= 251; i += 9) EXPECT_TRUE(gammaNear(image, i, i, kGammaRed)) << "diagonal at " << i;
    int blueOrGreen = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            blueOrGreen += (c == kGammaBlue || c == kGammaGreen) ? 1 : 0;
        }
    EXPECT_EQ(blueOrGreen, 0) << "the red curve, drawn last, covers the blue and green ones";

    // Off the diagonal: the background.
    for (const auto& [i, v] : {std::pair{40, 200}, {200, 40}, {128, 10}, {10, 128}, {240, 128}})
        EXPECT_EQ(image.pixelColor(gammaPixel(i, v)), background) << i << "," << v;

    // The frame: the outermost ring of pixels, in grey.
    const QColor grey = image.pixelColor(0, kGammaViewSide / 3);
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
    EXPECT_NEAR(grey.red(), 128, 1);
    for (const QPoint p : {QPoint(kGammaViewSide - 1, 100), QPoint(100, 0), QPoint(60, kGammaViewSide - 1)})
        EXPECT_EQ(image.pixelColor(p), grey) << p.x() << "," << p.y();
}

TEST_F(GammaDispViewTest, AViewWithoutATableDrawsNothing) {
    const QImage image = gammaPicture(nullptr);
    const QImage empty = gammaBackground();
    EXPECT_EQ(image, empty) << "not even the frame";

    // Taking the table away again empties the view.
    const GammaTable table = gammaIdentity();
    HS_gammaDispView view;
    view.resize(kGammaViewSide, kGammaViewSide);
    view.setLUTkernel(table.data());
    EXPECT_NE(view.grab().toImage().convertToFormat(QImage::Format_RGB32), empty);
    view.setLUTkernel(nullptr);
    EXPECT_EQ(view.grab().toImage().convertToFormat(QImage::Format_RGB32), empty);
}

// Blue the identity, green a constant 128, red a falling step (255 below 128, 0 from 128): the
// red path rises from the origin up the left edge, runs along the top, drops at 128 and runs
// along the bottom.
TEST_F(GammaDispViewTest, EachPlaneIsDrawnWhereItsBytesPutIt) {
    GammaTable table{};
    for (int i = 0; i < 256; ++i) {
        table[std::size_t(i)] = UInt8(i);
        table[std::size_t(256 + i)] = 128;
        table[std::size_t(512 + i)] = i < 128 ? 255 : 0;
    }
    const QImage image = gammaPicture(table.data());

    struct Expected {
        double i, v;
        QColor colour;
        const char* what;
    };
    const Expected cases[] = {
        {64, 64, kGammaBlue, "the diagonal below the step's top"},
        {200, 200, kGammaBlue, "the diagonal above the step's bottom"},
        {40, 128, kGammaGreen, "the constant plane, left"},
        {220, 128, kGammaGreen, "the constant plane, right"},
        {64, 255, kGammaRed, "the step's top"},
        {200, 0, kGammaRed, "the step's bottom"},
        {0, 60, kGammaRed, "the rise from the origin"},
        {127.5, 60, kGammaRed, "the drop at 128"},
        {127.5, 128, kGammaRed, "red covers green where they cross"},
    };
    for (const Expected& e : cases) EXPECT_TRUE(gammaNear(image, e.i, e.v, e.colour)) << e.what;

    for (const auto& [i, v] : {std::pair{64, 200}, {200, 60}, {30, 90}, {100, 170}})
        EXPECT_EQ(image.pixelColor(gammaPixel(i, v)), background) << i << "," << v;
}

} // namespace
} // namespace q7n::test

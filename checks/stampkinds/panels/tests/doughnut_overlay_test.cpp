// The Doughnut check's overlay over the camera view, headless: a turned object's picture lands
// over its view rectangle, turned by its angle; opening again clears it; hiding hides it.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <vector>

#include "checks/stampkinds/doughnut_check.h"
#include "checks/stampkinds/panels/doughnut_overlay.h"
#include "checks/stampkinds/panels/stampkinds_panels_registration.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::stampkinds;

constexpr Rect kTV{20, 20, 260, 340}; // the camera view: 320 x 240 at (20, 20)

// A picture of w x h pixels in the check's byte order, all of one colour.
struct Picture {
    std::vector<UInt8> bytes;
    vImage_Buffer buffer{};
    Picture(int w, int h, UInt8 r, UInt8 g, UInt8 b) : bytes(std::size_t(w * h * 4)) {
        for (std::size_t i = 0; i < bytes.size(); i += 4)
            bytes[i] = 0x80, bytes[i + 1] = r, bytes[i + 2] = g, bytes[i + 3] = b;
        buffer = vImage_Buffer{bytes.data(), vImagePixelCount(h), vImagePixelCount(w), std::size_t(w) * 4};
    }
};

bool red(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return c.red() > 200 && c.green() < 50 && c.blue() < 50 && c.alpha() == 255;
}

class DoughnutOverlay : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
    void TearDown() override { hideDoughnutOverlay(); }
    hooks::Hooks<DoughnutHooks>::Scoped keep;
};

TEST_F(DoughnutOverlay, APictureLiesOverItsViewRectangleTurnedByItsAngle) {
    registerStampKindPanels();
    auto& h = doughnutHooks();
    ASSERT_TRUE(h.openOverLayTVWin(kTV));
    QWidget* view = doughnutOverlayWidget();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->size(), QSize(320, 240));
    EXPECT_TRUE(h.overLayTVWinShown());

    // 40 x 10, red, over the view rectangle (100, 60)-(140, 70): centre (120, 65) of the window,
    // (100, 45) of the overlay.
    const Picture bar(40, 10, 0xFF, 0, 0);
    struct Case {
        double angle;
        std::vector<QPoint> inside, outside;
    };
    const Case cases[] = {
        {0, {{100, 45}, {82, 45}, {117, 45}}, {{100, 60}, {100, 30}}},
        {90, {{100, 45}, {100, 28}, {100, 62}}, {{85, 45}, {115, 45}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        ASSERT_TRUE(h.openOverLayTVWin(kTV)); // cleared
        view = doughnutOverlayWidget();
        h.drawOverLayTVWin(bar.buffer, Rect{60, 100, 70, 140}, c.angle);
        const QImage shot = view->grab().toImage();
        for (const QPoint& p : c.inside) EXPECT_TRUE(red(shot, p.x(), p.y())) << p.x() << "," << p.y();
        for (const QPoint& p : c.outside) EXPECT_FALSE(red(shot, p.x(), p.y())) << p.x() << "," << p.y();
    }
    h.hideOverLayTVWin();
    EXPECT_FALSE(h.overLayTVWinShown());
    // The check's hiding keeps the overlay up while the panel edits.
    ASSERT_TRUE(h.openOverLayTVWin(kTV));
    isDoughnutEdtting = true;
    EXPECT_FALSE(stampkinds::HideOverLayTVWin());
    EXPECT_TRUE(h.overLayTVWinShown());
    isDoughnutEdtting = false;
    EXPECT_TRUE(stampkinds::HideOverLayTVWin());
    EXPECT_FALSE(h.overLayTVWinShown());
}

TEST_F(DoughnutOverlay, NoOverlayOverAnEmptyCameraView) {
    registerStampKindPanels();
    EXPECT_FALSE(doughnutHooks().openOverLayTVWin(Rect{}));
}

} // namespace
} // namespace q7n::test

// The window capture: the content at the window's size, its widgets where they stand, nothing of
// what covers it, and nothing for no window.
#include <gtest/gtest.h>

#include <QPalette>
#include <QWidget>

#include "checks/stampkinds/panels/screen_capture.h"
#include "imaging/formats/argb_images.h"
#include "ui/panels/tests/panels_test_support.h"

namespace {

using q7n::test::ensureApplication;

// Fills the widget with one flat colour. Without autoFillBackground a child widget leaves its
// background to its parent, and its own colour would not show.
void paint(QWidget& w, QColor colour) {
    QPalette p = w.palette();
    p.setColor(QPalette::Window, colour);
    w.setPalette(p);
    w.setAutoFillBackground(true);
}

// Points at the four bytes of one pixel: alpha, red, green, blue. Rows are stepped by rowBytes
// because a row may be padded beyond width * 4.
const std::uint8_t* pixel(const vImage_Buffer& b, int x, int y) {
    return static_cast<const std::uint8_t*>(b.data) + std::size_t(y) * b.rowBytes + std::size_t(x) * 4;
}

TEST(ScreenCapture, TheContentOfOnlyThisWindow) {
    ensureApplication();
    QWidget window;
    window.setWindowTitle("capture");
    window.resize(120, 80);
    paint(window, QColor(200, 30, 40));
    QWidget* child = new QWidget(&window);
    child->setGeometry(70, 50, 20, 10);
    paint(*child, QColor(10, 20, 250));
    window.show();
    // Another window over the same place of the screen is not in the picture.
    QWidget cover;
    cover.setGeometry(window.geometry());
    // Neither the window nor its child is green, so a captured cover would fail the colour checks
    // below.
    paint(cover, QColor(0, 255, 0));
    cover.show();
    QApplication::processEvents();

    const NSImagePtr shot = screen_capture(&window);
    ASSERT_TRUE(shot);
    vImage_Buffer b{};
    ASSERT_EQ(NSImage2VImage(shot.get(), &b), 1);
    const qreal ratio = window.devicePixelRatioF();
    EXPECT_EQ(long(b.width), long(120 * ratio));
    EXPECT_EQ(long(b.height), long(80 * ratio));
    // Takes window points, not picture pixels: at a ratio of 2, (69, 55) reads pixel (138, 110).
    const auto at = [&](int x, int y) { return pixel(b, int(x * ratio), int(y * ratio)); };
    // Near one corner, the last point of the 120 x 80 content, and the point just left of the
    // child, which starts at x = 70.
    for (const auto& [x, y] : {std::pair{5, 5}, {119, 79}, {69, 55}}) {
        const std::uint8_t* p = at(x, y);
        EXPECT_EQ(p[0], 255);
        EXPECT_EQ(p[1], 200) << x << "," << y;
        EXPECT_EQ(p[2], 30);
        EXPECT_EQ(p[3], 40);
    }
    // Inside the child, which spans x 70 to 89 and y 50 to 59.
    const std::uint8_t* c = at(75, 55);
    EXPECT_EQ(c[1], 10);
    EXPECT_EQ(c[2], 20);
    EXPECT_EQ(c[3], 250);
}

TEST(ScreenCapture, NothingForNoWindow) {
    ensureApplication();
    EXPECT_EQ(screen_capture(nullptr), nullptr);
    QWidget empty;
    empty.resize(0, 0);
    EXPECT_EQ(screen_capture(&empty), nullptr);
}

} // namespace

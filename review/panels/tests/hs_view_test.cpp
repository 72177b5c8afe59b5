// The side-camera image view: what it draws over its background and where a press goes.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "review/panels/hs_view.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using review::HS_View;

// Keeps the last press and counts them all, so a test can tell one delivery from a repeated one.
class RecordingDelegate : public review::HS_ViewDelegate {
public:
    void HS_ViewMouseDowned(HS_View* view, QMouseEvent* event) override {
        seenView = view;
        seenAt = event->position().toPoint();
        ++presses;
    }
    HS_View* seenView = nullptr;
    QPoint seenAt;
    int presses = 0;
};

TEST(HsView, DrawsTheImageScaledOverTheBackgroundAtEightyPercent) {
    ensureApplication();
    // Stretched from 4x4 to 40x20, so the points near the corners turn red only if the picture
    // fills the whole view.
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(QColor(255, 0, 0));
    HS_View view;
    view.resize(40, 20);
    // The fill gives the blend a known white base; the blank grab below confirms it before any
    // picture is set.
    view.setAutoFillBackground(true);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Window, Qt::white);
    view.setPalette(palette);

    const QImage blank = view.grab().toImage();
    EXPECT_EQ(QColor(blank.pixel(20, 10)), QColor(Qt::white));

    view.setImage(&picture);
    const QImage shown = view.grab().toImage();
    // Red at 80 % over white: the green and blue of the background keep a fifth.
    for (const QPoint p : {QPoint(1, 1), QPoint(20, 10), QPoint(38, 18)}) {
        const QColor c(shown.pixel(p));
        EXPECT_EQ(c.red(), 255) << p.x() << "," << p.y();
        // A fifth of 255 is 51; the tolerance of 2 leaves room for rounding in the blend.
        EXPECT_NEAR(c.green(), 51, 2) << p.x() << "," << p.y();
        EXPECT_NEAR(c.blue(), 51, 2) << p.x() << "," << p.y();
    }
}

TEST(HsView, APressGoesToTheDelegateOnlyWhenThereIsOne) {
    ensureApplication();
    HS_View view;
    view.resize(40, 20);
    view.show();
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(5, 6)); // no delegate: nothing to reach

    RecordingDelegate delegate;
    view.setDelegate(&delegate);
    EXPECT_EQ(view.delegate(), &delegate);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(7, 9));
    // Exactly one press: the click made before the delegate was set must not be delivered late.
    EXPECT_EQ(delegate.presses, 1);
    EXPECT_EQ(delegate.seenView, &view);
    EXPECT_EQ(delegate.seenAt, QPoint(7, 9));
}

} // namespace
} // namespace q7n::test

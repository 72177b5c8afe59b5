// The drag overlay offscreen: made over the main screen without a frame by the palette's drag
// port, painting the target cell green at low opacity and nothing elsewhere, gone at the end.
#include <gtest/gtest.h>

#include <QImage>

#include "editor/tools/panels/palette_drag_window.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::edit;

TEST(PaletteDragWindow, TheDragPortOpensDrawsAndClosesTheOverlay) {
    ensureApplication();
    hooks::Hooks<StampPaletteDragHooks>::Scoped kept;
    registerPaletteDragWindow();
    EXPECT_EQ(paletteDragWindow(), nullptr);
    paletteDrag().openDragWindow();
    PaletteDragWindow* window = paletteDragWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->isVisible());

    PaletteDragPicture picture;
    picture.zone = 0;
    picture.rowOutline = Rect{10, 10, 26, 140};
    picture.targetCell = Rect{50, 200, 66, 330};
    paletteDrag().drawDragWindow(picture);
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor cell = image.pixelColor(260, 58);
    EXPECT_GT(cell.green(), 0);
    EXPECT_EQ(cell.red(), 0);
    EXPECT_LT(cell.alpha(), 80) << "a light fill";
    EXPECT_EQ(image.pixelColor(400, 300).alpha(), 0) << "clear elsewhere";
    EXPECT_EQ(image.pixelColor(10, 18), QColor(Qt::white)) << "the row's outline";

    paletteDrag().closeDragWindow();
    EXPECT_EQ(paletteDragWindow(), nullptr);
}

} // namespace
} // namespace q7n::test

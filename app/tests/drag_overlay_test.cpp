// The drag overlay: laid over the dragged window's content, letting the mouse through, showing the
// board view's outline pixels as drawn (the veil nearly transparent), hidden between drags.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include "app/drag_overlay.h"
#include "app/tests/qt_application.h"
#include "editor/boardview/drag_tracking.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/dialog_items.h"

namespace q7n::test::drag_overlay {
namespace {

QWidget* overlayWidget() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "dragOverlay") return w;
    return nullptr;
}

TEST(DragOverlay, LiesOverTheWindowLetsTheMouseThroughAndShowsTheOutlines) {
    ensureApplication();
    hooks::Hooks<boardview::DragOverlayHooks>::Scoped saved;
    app::registerDragOverlay();
    auto& port = boardview::dragOverlayHooks();
    EXPECT_FALSE(port.showOverlay(nullptr)) << "no window, no overlay";

    OpaqueWindowPtr window;
    window.content = Rect{100, 50, 300, 350};
    ASSERT_TRUE(port.showOverlay(&window));
    QWidget* w = overlayWidget();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->geometry(), QRect(50, 100, 300, 200));
    EXPECT_TRUE(w->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowTransparentForInput));

    // One black pixel on the veil: the picture shows it opaque, the veil nearly transparent.
    const Rect bounds{0, 0, 200, 300};
    GWorldPtr pixels = nullptr;
    ASSERT_EQ(NewGWorld(&pixels, 32, &bounds, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(pixels);
    auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    for (int v = 0; v < 200; ++v)
        for (int h = 0; h < 300; ++h) {
            UInt8* p = base + v * GetPixRowBytes(pm) + 4 * h;
            p[0] = 26;
            p[1] = p[2] = p[3] = 0xFF;
        }
    UInt8* dot = base + 20 * GetPixRowBytes(pm) + 4 * 10;
    dot[0] = 0xFF;
    dot[1] = dot[2] = dot[3] = 0;
    port.flushOverlay(pixels);
    const QImage shown = w->grab().toImage();
    DisposeGWorld(pixels);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(qAlpha(shown.pixel(10, 20)), 255);
    EXPECT_EQ(qRed(shown.pixel(10, 20)), 0);

    port.hideOverlay();
    EXPECT_FALSE(w->isVisible());
    // The next drag reuses the one overlay.
    window.content = Rect{0, 0, 100, 100};
    ASSERT_TRUE(port.showOverlay(&window));
    EXPECT_EQ(overlayWidget(), w);
    EXPECT_EQ(w->geometry(), QRect(0, 0, 100, 100));
    port.hideOverlay();
    // The overlay lives as long as the program; the later tests count the top-level windows.
    delete w;
}

} // namespace
} // namespace q7n::test::drag_overlay

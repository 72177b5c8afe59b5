// The drag overlay; see the header.
//
// The board view draws the outlines into a 32-bit world (bytes alpha, red, green, blue, not
// premultiplied) and hands it over at each redraw; the widget keeps a copy as its image and
// paints it as it is, so what lies under the transparent pixels shows through.
#include "app/drag_overlay.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include "editor/boardview/drag_tracking.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/dialog_items.h"

namespace q7n::app {
namespace {

class DragOverlay : public QWidget {
public:
    DragOverlay()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint |
                               Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus) {
        setObjectName("dragOverlay");
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
    }

    // The world's pixels become the image shown.
    void take(GWorldPtr pixels) {
        PixMapHandle pm = GetGWorldPixMap(pixels);
        Rect b{};
        GetPortBounds(pixels, &b);
        const int w = b.right - b.left, h = b.bottom - b.top;
        if (w <= 0 || h <= 0 || !pm) return;
        if (image_.width() != w || image_.height() != h) image_ = QImage(w, h, QImage::Format_ARGB32);
        const auto* base = reinterpret_cast<const unsigned char*>(GetPixBaseAddr(pm));
        const long rowBytes = GetPixRowBytes(pm);
        for (int v = 0; v < h; ++v) {
            const unsigned char* p = base + v * rowBytes;
            auto* out = reinterpret_cast<QRgb*>(image_.scanLine(v));
            for (int x = 0; x < w; ++x, p += 4) out[x] = qRgba(p[1], p[2], p[3], p[0]);
        }
        update();
    }
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, image_);
    }

private:
    QImage image_;
};

QPointer<DragOverlay>& dragOverlay() {
    static QPointer<DragOverlay> overlay;
    return overlay;
}

} // namespace

void registerDragOverlay() {
    auto& port = boardview::dragOverlayHooks();
    port.showOverlay = [](WindowRef window) {
        if (!window || QApplication::instance() == nullptr) return false;
        if (!dragOverlay()) dragOverlay() = new DragOverlay;
        const Rect c = window->content;
        dragOverlay()->setGeometry(c.left, c.top, c.right - c.left, c.bottom - c.top);
        dragOverlay()->show();
        return true;
    };
    port.flushOverlay = [](GWorldPtr pixels) {
        if (dragOverlay() && pixels) dragOverlay()->take(pixels);
    };
    port.hideOverlay = [] {
        if (dragOverlay()) dragOverlay()->hide();
    };
}

} // namespace q7n::app

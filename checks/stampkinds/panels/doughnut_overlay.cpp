/*
 * Shows pictures turned about their centres in one overlay window above the camera view. The check
 * reaches the functions here through the hook slots that registerDoughnutOverlay fills. Opening
 * comes first: it replaces the window and its view and records the rectangle that later drawing
 * subtracts from main-window coordinates. Drawn pictures collect in the view and are all repainted
 * together until the next opening starts with an empty one. Without a view, drawing and hiding do
 * nothing.
 */
#include "checks/stampkinds/panels/doughnut_overlay.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <vector>

#include "checks/stampkinds/doughnut_check.h"
#include "model/shell_state.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/panels/overlay_window.h"

namespace q7n::stampkinds {

namespace {

// One picture drawn on the overlay: where (the overlay's own coordinates) and how far turned.
struct Drawn {
    QImage image;
    QRect place;
    // In degrees; QPainter turns clockwise for positive values.
    double angle = 0;
};

// Paints the pictures of the overlay over its whole area.
class DoughnutOverlayView : public QWidget {
public:
    explicit DoughnutOverlayView(QWidget* parent) : QWidget(parent) {
        // Mouse events pass through the view to what lies beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
    }
    std::vector<Drawn> pictures;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (const Drawn& d : pictures) {
            p.save();
            // The origin moves to the centre before the turn, so the picture turns in place: one
            // of 100 by 40 at (20, 10) is centred on (70, 30) and drawn from (−50, −20).
            p.translate(QRectF(d.place).center());
            p.rotate(d.angle);
            p.drawImage(
                QRectF(-d.place.width() / 2.0, -d.place.height() / 2.0, d.place.width(), d.place.height()),
                d.image);
            p.restore();
        }
    }
};

WindowRef gOverlay = nullptr;
// Becomes null by itself when Qt deletes the view along with its host widget.
QPointer<DoughnutOverlayView> gView;
Rect gTV{};

void dropOverlay() {
    if (gOverlay) ui::disposeOverlayWindow(gOverlay);
    gOverlay = nullptr;
    gView = nullptr;
}

} // namespace

bool openDoughnutOverlay(Rect view) {
    if (EmptyRect(&view)) return false;
    // Laid anew over the camera view of the main window wherever that window is now.
    dropOverlay();
    WindowRef overlay = nullptr;
    short made = 0;
    {
        const q7n::qd::SavedPort saved;
        // The rectangle is in the main window's coordinates, so that window's port is made current
        // for the opening.
        if (gMainWin) SetPort(reinterpret_cast<GrafPtr>(GetWindowPort(gMainWin)));
        made = ui::openOverlayWindow(&view, &overlay);
    }
    // The former overlay is already gone here, so after a failure there is no view and later
    // drawing does nothing.
    if (made != 0 || !overlay) return false;
    QWidget* host = ui::overlayWidget(overlay);
    if (!host) {
        // gOverlay does not hold this window yet, so dropOverlay would not find it.
        ui::disposeOverlayWindow(overlay);
        return false;
    }
    gOverlay = overlay;
    gTV = view;
    gView = new DoughnutOverlayView(host);
    gView->show();
    host->show();
    return true;
}

void drawDoughnutOverlay(const vImage_Buffer& picture, Rect viewRect, double angle) {
    if (!gView || !picture.data || picture.width == 0 || picture.height == 0) return;
    QImage image(int(picture.width), int(picture.height), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        // Rows are stepped by rowBytes, which may exceed width · 4. The pixels are copied, so the
        // view does not depend on the caller's buffer afterwards.
        const auto* from = static_cast<const UInt8*>(picture.data) + std::size_t(y) * picture.rowBytes;
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x, from += 4) to[x] = qRgb(from[1], from[2], from[3]);
    }
    // Relative to the overlay's corner: a left edge of 150 over a view starting at 100 becomes 50.
    const QRect place(viewRect.left - gTV.left, viewRect.top - gTV.top, viewRect.right - viewRect.left,
                      viewRect.bottom - viewRect.top);
    gView->pictures.push_back(Drawn{std::move(image), place, angle});
    gView->update();
}

bool doughnutOverlayShown() {
    return gView && gView->window()->isVisible();
}

void hideDoughnutOverlay() {
    if (gView) gView->window()->hide();
}

QWidget* doughnutOverlayWidget() {
    return gView;
}

void registerDoughnutOverlay() {
    auto& h = doughnutHooks();
    h.openOverLayTVWin = openDoughnutOverlay;
    h.drawOverLayTVWin = drawDoughnutOverlay;
    h.overLayTVWinShown = doughnutOverlayShown;
    h.hideOverLayTVWin = hideDoughnutOverlay;
}

} // namespace q7n::stampkinds

// The main window's numbered views: base images, layers, the message line's drawing, the areas
// that follow a view's rectangle, and clicks handed to the main window.
#include "app/main_my_view.h"
#include "camera/live_capture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QtEndian>
#include <cstring>
#include <map>

#include "app/cell_buttons.h"
#include "app/command_row.h"
#include "app/gray_overlay.h"
#include "app/idle_step.h"
#include "app/main_image_views.h"
#include "app/main_window_controller.h"
#include "inspection/marking/recheck_drawing.h"
#include "model/shell_state.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/events.h"

Q7N_HOOK_BAG(q7n::app::MainViewLayerHooks)

namespace {

// Added to each base image row: a view 100 pixels wide gets rows of 100 * 4 + 16 = 416 bytes.
constexpr std::size_t kRowSlack = 16;

std::string identifierOf(const QWidget* w) {
    return w->property("identifier").toString().toStdString();
}

// Decided at the first drawing of the message line and kept for the run.
int messageFrameDecision = -1;

// The first view that asks settles the answer for the whole run, because the decision is shared
// and not kept per view. A negative value means undecided.
bool messageLineFramed(const MainMyView* view) {
    if (messageFrameDecision < 0) {
        const SInt32 face = isRenewalWindowFace;
        QWidget* content = view->parentWidget();
        MainMyImageView* back = content == nullptr ? nullptr : MainMyImageView::withTag(content, 5);
        if (back != nullptr)
            messageFrameDecision = (back->image().isNull() || face == 0 || face == 16) ? 1 : 0;
        else
            messageFrameDecision = face == 16 ? 1 : 0;
    }
    return messageFrameDecision == 1;
}

} // namespace

QImage resourcePicture(const QString& name) {
    static std::map<QString, QImage> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        QImage image;
        if (auto bytes = q7n::res::rawFile(name.toStdString()))
            image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), int(bytes->size()));
        // A resource that is missing or cannot be decoded is cached as a null image too, so each
        // name is looked up once.
        it = cache.emplace(name, std::move(image)).first;
    }
    return it->second;
}

namespace q7n::app {

QImage qImageOf(CGImageRef image) {
    if (image == nullptr) return {};
    const int w = int(CGImageGetWidth(image)), h = int(CGImageGetHeight(image));
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    std::vector<std::uint8_t> row(std::size_t(w) * 4);
    for (int y = 0; y < h; ++y) {
        q7n::cg::readPremultipliedRow(image, std::size_t(y), row.data());
        auto* to = reinterpret_cast<quint32*>(out.scanLine(y));
        // The row holds the bytes A, R, G, B in that order. Reading them as big-endian gives the
        // 0xAARRGGBB value Qt's format expects on either byte order: FF 10 20 30 becomes
        // 0xFF102030.
        for (int x = 0; x < w; ++x) to[x] = qFromBigEndian<quint32>(row.data() + 4 * x);
    }
    return out;
}

} // namespace q7n::app

MainMyView::MainMyView(QWidget* parent) : QWidget(parent) {}

MainMyView::~MainMyView() {
    if (root_.contents != nullptr) CGImageRelease(root_.contents);
    for (MainMyViewLayer& l : sublayers_)
        if (l.contents != nullptr) CGImageRelease(l.contents);
    if (cgImageRef_ != nullptr) CGImageRelease(cgImageRef_);
}

bool MainMyView::reSizeCGImageRef() {
    const long w = width(), h = height();
    if (cgImageRef_ != nullptr && long(CGImageGetWidth(cgImageRef_)) == w &&
        long(CGImageGetHeight(cgImageRef_)) == h)
        return false;
    const bool replaced = cgImageRef_ != nullptr;
    // This gives up the view's own reference only. A layer that was given the same image through
    // setLayerContents holds its own reference and goes on showing it until it gets new contents.
    if (cgImageRef_ != nullptr) CGImageRelease(cgImageRef_);
    cgImageRef_ = q7n::cg::createImage(w, h, std::size_t(w) * 4 + kRowSlack);
    return replaced;
}

void MainMyView::setUpCALayers() {
    root_.frame = CGRect{{0, 0}, {CGFloat(width()), CGFloat(height())}};
    // A repeated call refreshes the root frame and leaves the sublayers, with their contents, as
    // they are.
    if (!sublayers_.empty()) return;
    const std::string id = identifierOf(this);
    if (id == "tvRect") {
        for (const char* name : {"2", "3", "4"})
            sublayers_.push_back(MainMyViewLayer{name, root_.frame, nullptr});
    } else if (id == "map") {
        sublayers_.push_back(MainMyViewLayer{"", root_.frame, nullptr});
    }
}

// The pointer leads into sublayers_, so it is good only until a layer is added or removed.
MainMyViewLayer* MainMyView::sublayer(std::string_view name) {
    for (MainMyViewLayer& l : sublayers_)
        if (l.name == name) return &l;
    return nullptr;
}

void MainMyView::setLayerContents(MainMyViewLayer& layer, CGImageRef image) {
    // Retained before the old contents are released, so that passing the image the layer already
    // shows cannot free it in between.
    if (image != nullptr) CGImageRetain(image);
    if (layer.contents != nullptr) CGImageRelease(layer.contents);
    layer.contents = image;
    update();
}

void MainMyView::drawLayer(MainMyViewLayer& layer, CGContextRef c) {
    auto& hooks = q7n::hooks::Hooks<q7n::app::MainViewLayerHooks>::get();
    // The bounds start at 0, 0 wherever the layer lies in the view, because the context is the
    // layer's own.
    const CGRect bounds{{0, 0}, layer.frame.size};
    if (identifierOf(this) == "tvRect") {
        if (layer.name == "2")
            q7n::app::drawGrayRect_Rect(c);
        else if (layer.name == "3")
            drawOnScreen_Button(c);
        else if (layer.name == "4")
            hooks.drawScreenMessages(c, bounds);
    } else if (identifierOf(this) == "map") {
        q7n::app::drawGrayRect_Rect(c);
    }
}

// Called at the end of each paint, so the toolbox rectangles are taken again from the view's
// present place whenever it is redrawn. Views with other item numbers change nothing.
void MainMyView::reSizeDrops() {
    if (block_timer_idle != 0) return;
    using namespace q7n::app;
    const bool controller = myMainWinQ7N != nullptr;
    switch (itemID) {
    case 3:
        if (controller) dropsPicFrame = myMainWinQ7N->NSRect2Rect(this);
        updateDropFrame(1);
        reSizeCGImageRef();
        break;
    case 4:
        if (controller) {
            gPreviewRect = myMainWinQ7N->NSRect2Rect(this);
            drops.area = gPreviewRect;
            dropsPicFrame = gPreviewRect;
        }
        updateDropFrame(1);
        break;
    case 2:
        CocoaMainWindowIdle();
        break;
    default:
        break;
    }
}

// Works inwards from the view's rectangle. A framed view of 300 x 20 leaves content of 294 x 16 at
// (3, 2), and an icon is a 16 x 16 square there, so the text after one icon starts at 3 + 16 + 2 =
// 21.
void MainMyView::drawMessageLine(QPainter& p, const QRect& dirty) {
    QRect content;
    if (messageLineFramed(this)) {
        p.setPen(QColor::fromRgbF(0.5f, 0.5f, 0.5f));
        // A one-pixel outline covers one pixel more than the rectangle's width and height, hence
        // the -1 to keep the right and bottom edges inside the view.
        p.drawRect(dirty.adjusted(0, 0, -1, -1));
        const QRect inside = dirty.adjusted(1, 1, -1, -1);
        p.fillRect(inside, QColor::fromRgbF(0.75f, 0.75f, 0.75f));
        content = inside.adjusted(2, 1, -2, -1);
    } else {
        content = dirty.adjusted(1, 1, -1, -1);
    }
    if (invert) p.fillRect(content, Qt::black);
    int left = content.left();
    for (const QString& name : iconImageName.split(',', Qt::SkipEmptyParts)) {
        const QImage icon = resourcePicture(name.trimmed());
        if (icon.isNull()) continue; // a missing picture takes no room
        const int side = content.height();
        p.drawImage(QRect(left, content.top(), side, side), icon);
        left += side + 2;
    }
    messageTextLeft_ = left;
    QFont font("Helvetica");
    font.setPixelSize(textsize != 0 ? textsize : 10);
    p.setFont(font);
    // Later choices win: dark grey is the default, a valid colour other than black replaces it,
    // and inverse video forces white to stand out on the black fill.
    QColor colour = QColor::fromRgbF(0.1f, 0.1f, 0.1f);
    if (fontColor.isValid() && fontColor != QColor(Qt::black)) colour = fontColor;
    if (invert) colour = Qt::white;
    p.setPen(colour);
    // QRect's right edge is left + width - 1, so the 1 is added back. Icons that use up the whole
    // line leave a width of 0, not a negative one.
    const QRect textArea(left, content.top(), std::max(0, content.right() - left + 1), content.height());
    p.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(char_Message));
    invert = false;
}

void MainMyView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect bounds = rect();
    if (itemID == 1) drawMessageLine(p, bounds);
    if (itemID == 3) p.fillRect(bounds, QColor::fromRgbF(0.85f, 0.85f, 0.85f));
    if (root_.contents != nullptr) p.drawImage(bounds, q7n::app::qImageOf(root_.contents));
    for (MainMyViewLayer& l : sublayers_) {
        if (l.contents == nullptr) continue;
        // Layer frames count from the bottom, Qt from the top. In a view 240 high, a layer at y 40
        // with height 100 is drawn at 240 - 140 = 100.
        const QRect r(int(l.frame.origin.x), height() - int(l.frame.origin.y + l.frame.size.height),
                      int(l.frame.size.width), int(l.frame.size.height));
        p.drawImage(r, q7n::app::qImageOf(l.contents));
    }
    // The painter is closed before reSizeDrops, which for the live view runs a whole idle step
    // that must not happen inside this painting.
    p.end();
    reSizeDrops();
}

// While pushPopButtonFlag is set, the preview takes no clicks and the other views report single
// clicks only. Otherwise the event's type decides between 1 and 2.
void MainMyView::mousePressEvent(QMouseEvent* event) {
    using namespace q7n::app;
    const bool locked = pushPopButtonFlag();
    if (locked && itemID == 4) return;
    const short clicks = locked ? short(1) : short(event->type() == QEvent::MouseButtonDblClick ? 2 : 1);
    send2gMainWin(clicks);
}

void MainMyView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The event keeps its double-click type, by which the shared handler counts 2.
    mousePressEvent(event);
}

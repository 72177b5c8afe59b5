// Widgets of the small controls.
#include "ui/panels/small_control_widgets.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QTableWidget>

#include <cmath>

#include "ui/qt_images.h"

namespace q7n::ui {
namespace {

constexpr int kKnobLabelPoints = 9;

// A transparent widget over another that takes its clicks.
class CoverView : public QWidget {
public:
    explicit CoverView(QWidget* over) : QWidget(over) {
        setObjectName("coverView");
        setGeometry(over->rect());
        setAttribute(Qt::WA_NoSystemBackground);
        // Qt keeps a child hidden when it is made under a widget already shown, so the cover shows
        // itself, then goes above its siblings to be hit first.
        show();
        raise();
    }

protected:
    // Accepting the event ends it here; an ignored one would travel on to the covered parent.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
};

} // namespace

NSWindow* asNSWindow(QWidget* window) {
    // Only the pointer's type changes; the object remains a QWidget, so the result is a handle to
    // be cast back, not an object to send messages to.
    return reinterpret_cast<NSWindow*>(window);
}

QImage qtNamedImage(const std::string& name) {
    return qImageOfNSImage(cocoa::namedImage(name));
}

// The slider.

MySliderWidget::MySliderWidget(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    model_.MySliderInit(this);
    const float h = model_.cell().knobSize().height;
    if (h > 0) setFixedHeight(int(h) + 3);
}

void MySliderWidget::syncModel() {
    // The cell holds its own range, value and state, so knobLabel() and knobLook() call this
    // before they read it.
    auto& cell = model_.cell();
    cell.setMinValue(minimum());
    cell.setMaxValue(maximum());
    cell.setDoubleValue(value());
    cell.setEnabled(isEnabled());
    cell.setForPicSelSlider(model_.forPicSelSlider());
}

QString MySliderWidget::knobLabel() {
    syncModel();
    return QString::fromStdString(model_.cell().valueString());
}

cocoa::MyNSSliderCell::KnobLook MySliderWidget::knobLook() {
    syncModel();
    const bool key = window() != nullptr && window()->isActiveWindow();
    // Qt::Tool is made of several bits, one of them shared with ordinary windows, so the whole
    // mask is compared; a plain non-zero test would take those for floating.
    const bool floating = window() != nullptr && (window()->windowFlags() & Qt::Tool) == Qt::Tool;
    return model_.cell().drawKnob(key, floating, pressed_);
}

void MySliderWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_SliderGroove;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);
    // knobLook() also brings the cell up to date, so it comes before knobRectFlipped() reads it.
    // look.image has to be 0, 1 or 2, the indexes of kKnobs.
    const auto look = knobLook();
    static const char* kKnobs[] = {"knob.tif", "knob1.tif", "knob2.tif"};
    const QImage knob = qtNamedImage(kKnobs[look.image]);
    const QRect system = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const NSRect r = model_.cell().knobRectFlipped(
        NSMakeRect(float(system.x()), float(system.y()), float(system.width()), float(system.height())),
        float(width()));
    // The vertical place comes from the widget's height, not from the cell's rectangle: a knob 18
    // high in a widget 21 high starts at 1.
    const QRect knobRect(int(r.origin.x), (height() - int(r.size.height)) / 2, int(r.size.width),
                         int(r.size.height));
    if (!knob.isNull()) p.drawImage(knobRect, knob);
    QFont font = p.font();
    font.setPointSize(kKnobLabelPoints);
    p.setFont(font);
    p.setPen(look.greyLabel ? QColor(128, 128, 128) : QColor(0, 0, 0));
    const QRect label = knobRect.adjusted(1, 1, -1, -1).translated(0, 2);
    p.drawText(label, Qt::AlignCenter, knobLabel());
}

void MySliderWidget::mousePressEvent(QMouseEvent* event) {
    pressed_ = true;
    QSlider::mousePressEvent(event);
}

void MySliderWidget::mouseReleaseEvent(QMouseEvent* event) {
    pressed_ = false;
    // The base class finishes the drag before the model hears of the release; the repaint then
    // shows the knob unpressed.
    QSlider::mouseReleaseEvent(event);
    model_.mouseUp(NSMakePoint(float(event->position().x()), float(event->position().y())));
    update();
}

// The buttons.

void MyImageButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!image_.isNull()) p.drawImage(rect(), image_);
    if (cocoa::imageButtonVeiled(isDown(), isChecked()))
        p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, cocoa::kImageButtonVeilAlpha));
}

PirnColorButton::PirnColorButton(QWidget* parent) : QPushButton(parent) {
    QPalette pal = palette();
    const auto& c = cocoa::kPirnButtonBackground;
    pal.setColor(QPalette::Button, QColor::fromRgbF(c.red, c.green, c.blue, c.alpha));
    setPalette(pal);
}

void PirnColorButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    QPainter p(this);
    const auto& c = cocoa::kPirnButtonBorder;
    QPen pen(QColor::fromRgbF(c.red, c.green, c.blue, c.alpha));
    pen.setWidthF(cocoa::kPirnButtonBorderWidth);
    p.setPen(pen);
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

// The covered window.

WindowTableActive::WindowTableActive(QWidget* parent) : QWidget(parent) {
    // Set before awakeFromNib() so that a change reported from there already reaches
    // placeCovers().
    covers_.changed = [this] { placeCovers(); };
    covers_.awakeFromNib();
}

void WindowTableActive::becomeKey() {
    covers_.becomeKeyWindow();
}

void WindowTableActive::resignKey() {
    std::vector<int> states;
    // A state's index is its drawer's index, which placeCovers() later uses to find the widget, so
    // a null or hidden drawer still takes a place, as 0.
    for (QWidget* d : drawers_)
        states.push_back(d != nullptr && d->isVisible() ? cocoa::TableActiveCovers::kDrawerOpen : 0);
    covers_.setDrawerStates(std::move(states));
    covers_.resignKeyWindow();
}

void WindowTableActive::placeCovers() {
    // The old covers are deleted first, so repeated calls do not pile them up. A negative target
    // means the window itself; an index beyond drawers_ or a null drawer gets no cover.
    coverWidgets_.clear();
    for (int target : covers_.covers()) {
        QWidget* over =
            target < 0 ? this
                       : (std::size_t(target) < drawers_.size() ? drawers_[std::size_t(target)] : nullptr);
        if (over != nullptr) coverWidgets_.push_back(std::make_unique<CoverView>(over));
    }
}

void WindowTableActive::changeEvent(QEvent* event) {
    // The same event type reports gaining and losing activation, so the window's present state
    // tells which it was.
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            becomeKey();
        else
            resignKey();
    }
    QWidget::changeEvent(event);
}

void applyMyTableColumn(QTableWidget* table, int column, const std::string& identifier) {
    if (table == nullptr) return;
    const std::string image = cocoa::MyTableColumnHeaderImage(identifier);
    if (image.empty()) return;
    auto* item = new QTableWidgetItem(QIcon(QPixmap::fromImage(qtNamedImage(image))), QString());
    item->setTextAlignment(Qt::AlignCenter);
    // The table takes ownership of the item, so it is not deleted here.
    table->setHorizontalHeaderItem(column, item);
}

} // namespace q7n::ui

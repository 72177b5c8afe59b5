/*
 * Puts the curve editor's floating window together and carries input and state between its widgets
 * and the editor. A menu or channel choice or the manual switch is first stored in the editor and
 * then reported by tag through action(); presses, drags and keys on the curve go straight to the
 * curve model, with y turned to point upwards. The other way, controlsChanged() copies the
 * editor's state into the controls, and the curve is painted from a bitmap the model draws. An
 * editor can get this window only after registerLutSetupWindow() has filled the factory slot.
 */
#include "camera/panels/lut_setup_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>

#include <vector>

#include "platform/resources/resources.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/open_save_panels.h"

namespace q7n::camera {

namespace {

constexpr int kLutMenuTag = 5;
constexpr int kLutManualTag = 3;
constexpr int kLutViewLeft = 12;
constexpr int kLutViewTop = 76;

// A key without a localized string is shown as it is, so a label is not left blank by a missing
// entry.
QString lutWindowText(const char* key) {
    return QString::fromStdString(res::localizedString(key).value_or(key));
}

// The tag property is what build() looks for when it connects the buttons and what control()
// searches by. No layout is used: the frame is in the parent's coordinates.
QPushButton* lutWindowButton(QWidget* parent, const char* title, int tag, QRect frame) {
    auto* b = new QPushButton(lutWindowText(title), parent);
    b->setProperty("tag", tag);
    b->setGeometry(frame);
    return b;
}

// The key character the model knows for a key, 0 for the others.
unsigned lutKeyCharacter(const QKeyEvent& event) {
    switch (event.key()) {
    // The names cross over: Qt's Backspace is the model's delete, and Qt's Delete is the model's
    // forward delete.
    case Qt::Key_Backspace:
        return kLutKeyDelete;
    case Qt::Key_Delete:
        return kLutKeyDeleteForward;
    case Qt::Key_Up:
        return kLutKeyUpArrow;
    case Qt::Key_Down:
        return kLutKeyDownArrow;
    default:
        return 0;
    }
}

} // namespace

// ---- the curve view

LutSetupViewWidget::LutSetupViewWidget(lutSetupView& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("lutSetupView"));
    // One widget point stands for one model unit, so neither the picture nor the mouse positions
    // need scaling.
    setFixedSize(model.width(), model.height());
    // Keys reach the curve only after a click on it; Tab does not move the focus here.
    setFocusPolicy(Qt::ClickFocus);
    // The model keeps a callback that captures this widget, so it must be cleared before the
    // widget dies; ~LutSetupWindow does that.
    model_.setNeedsDisplay([this] { update(); });
}

// Example with height 256: the middle of the top row, y 0.5, gives 255, and the middle of the
// bottom row, y 255.5, gives 0. Nothing is clamped here.
LutPoint LutSetupViewWidget::modelPoint(QPointF position, int height) {
    // Pixel row r from the top shows the value height - 1 - r; any point inside it gives that value.
    return {position.x(), height - 0.5 - position.y()};
}

QImage LutSetupViewWidget::picture() const {
    const int w = model_.width(), h = model_.height();
    // Zero bytes are transparent pixels: where the model draws nothing, the white laid down by
    // paintEvent shows through. If no context can be made, the whole picture stays transparent.
    std::vector<std::uint8_t> argb(std::size_t(w) * std::size_t(h) * 4, 0);
    if (CGContextRef c =
            CGBitmapContextCreate(argb.data(), std::size_t(w), std::size_t(h), 8, std::size_t(w) * 4,
                                  CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst)) {
        model_.drawRect(c);
        CGContextRelease(c);
    }
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // The first row in the context's memory is the top of the picture although its y axis points
    // up, so the rows are copied in order without a flip.
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::uint8_t* px = argb.data() + std::size_t(y) * std::size_t(w) * 4;
        // The bytes lie in memory as alpha, red, green, blue, and qRgba wants alpha last: 128, 64,
        // 0, 0 becomes red 64 at alpha 128. The colours are already premultiplied, as the image
        // format expects, so they are not scaled again.
        for (int x = 0; x < w; ++x, px += 4) row[x] = qRgba(px[1], px[2], px[3], px[0]);
    }
    return image;
}

void LutSetupViewWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.drawImage(0, 0, picture());
}

void LutSetupViewWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    const LutPoint q = modelPoint(event->position(), height());
    model_.mouseDown(q.x, q.y);
}

void LutSetupViewWidget::mouseMoveEvent(QMouseEvent* event) {
    // A move event names no button of its own, so the held buttons are tested instead. A drag may
    // leave the widget, and the model then gets coordinates outside the view.
    if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    const LutPoint q = modelPoint(event->position(), height());
    model_.mouseDragged(q.x, q.y);
}

void LutSetupViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    model_.mouseUp();
}

void LutSetupViewWidget::keyPressEvent(QKeyEvent* event) {
    const unsigned character = lutKeyCharacter(*event);
    // The model is asked only about keys it has a character for. Other keys, and those it
    // declines, go to QWidget so that the parent can still handle them.
    if (character == 0 || !model_.keyDown(character, (event->modifiers() & Qt::ShiftModifier) != 0))
        QWidget::keyPressEvent(event);
}

// ---- the window

LutSetupWindow::LutSetupWindow(lutSetup& editor) : editor_(editor) {
    build();
}

LutSetupWindow::~LutSetupWindow() {
    // At the end of the run the toolkit may be gone before the editor: then the window is left.
    if (window_ && QCoreApplication::instance()) {
        // The callback goes first, so the model cannot call update() on a deleted view. The view
        // is a child of the window, so it is still there whenever window_ is not null.
        view_->model().setNeedsDisplay({});
        delete window_.data();
    }
}

LutSetupWindow* LutSetupWindow::of(lutSetup& editor) {
    // The cast gives null both for an editor without a window and for one whose window is of
    // another class.
    return dynamic_cast<LutSetupWindow*>(editor.window());
}

void LutSetupWindow::build() {
    // No parent owns this window, so the destructor deletes it; the QPointer turns null if it is
    // destroyed earlier, and the methods test for that.
    window_ = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    window_->setObjectName(QStringLiteral("lutSetup"));
    window_->setWindowTitle(QString::fromStdString(editor_.preferName()));
    window_->resize(kLutPanelWidths[0], kLutPanelHeight);

    menu_ = new QComboBox(window_);
    menu_->setProperty("tag", kLutMenuTag);
    menu_->setObjectName(QStringLiteral("cameraMenu"));
    menu_->setGeometry(12, 12, 160, 24);
    for (int i = 0; i < kLutLocationCount; ++i)
        menu_->addItem(lutWindowText("Location") + QString(" %1").arg(i + 1));
    // activated is sent for a user's choice, also of the item already shown, and not by
    // setCurrentIndex. The choice is stored before action(), so the handler finds the new one.
    QObject::connect(menu_, &QComboBox::activated, window_, [this](int index) {
        editor_.selectMenuItem(index);
        action(kLutMenuTag);
    });

    manual_ = new QCheckBox(lutWindowText("Manual setup"), window_);
    manual_->setProperty("tag", kLutManualTag);
    manual_->setObjectName(QStringLiteral("manualSetupButton"));
    manual_->setGeometry(184, 12, 160, 24);
    QObject::connect(manual_, &QCheckBox::clicked, window_, [this](bool on) {
        editor_.setManualSetupState(on);
        action(kLutManualTag);
    });

    auto* matrix = new QWidget(window_);
    matrix->setObjectName(QStringLiteral("gammaChannel"));
    matrix->setGeometry(12, 44, 4 * 54, 24);
    auto* group = new QButtonGroup(matrix);
    group->setExclusive(true);
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        auto* cell = new QPushButton(QString::fromLatin1(kLutChannelTitles[i]), matrix);
        cell->setCheckable(true);
        // A step of 54 with a width of 50 leaves a gap of 4: cell 2 covers 108 to 158 in the
        // matrix.
        cell->setGeometry(int(i) * 54, 0, 50, 24);
        group->addButton(cell, int(i));
        cells_[i] = cell;
        QObject::connect(cell, &QPushButton::clicked, window_, [this, i] {
            editor_.selectChannelCell(int(i));
            action(kLutMenuTag);
        });
    }

    view_ = new LutSetupViewWidget(editor_.view(), window_);
    view_->move(kLutViewLeft, kLutViewTop);

    // The buttons are placed from the first width and have no layout, so they stay where they are
    // when expandPanel() widens the window.
    const int right = kLutPanelWidths[0] - 12 - 110;
    lutWindowButton(window_, "Reload", 21, QRect(right, kLutViewTop, 110, 28));
    lutWindowButton(window_, "Open...", 31, QRect(right, kLutViewTop + 36, 110, 28));
    lutWindowButton(window_, "Save...", 32, QRect(right, kLutViewTop + 72, 110, 28));
    lutWindowButton(window_, "More", 41, QRect(right, kLutViewTop + 108, 110, 28));
    lutWindowButton(window_, "Cancel", 2, QRect(kLutPanelWidths[0] - 200, kLutPanelHeight - 40, 90, 28));
    lutWindowButton(window_, "OK", 1, QRect(kLutPanelWidths[0] - 102, kLutPanelHeight - 40, 90, 28))
        ->setDefault(true);
    for (QPushButton* b : window_->findChildren<QPushButton*>()) {
        // The channel cells are push buttons too but carry no tag; they are connected above and
        // must not report a second time as tag 0.
        if (!b->property("tag").isValid()) continue;
        const int tag = b->property("tag").toInt();
        QObject::connect(b, &QPushButton::clicked, window_, [this, tag] { action(tag); });
    }
    controlsChanged();
}

void LutSetupWindow::action(int tag) {
    // The Option key is read at the moment of the action, for whichever control caused it.
    editor_.buttonAction(tag, checkKey(kKeyMaskOption) != 0);
}

QWidget* LutSetupWindow::control(int tag) const {
    if (!window_) return nullptr;
    for (QWidget* w : window_->findChildren<QWidget*>())
        if (w->property("tag").isValid() && w->property("tag").toInt() == tag) return w;
    return nullptr;
}

void LutSetupWindow::showWindow() {
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void LutSetupWindow::orderOut() {
    if (window_) window_->hide();
}

void LutSetupWindow::expandPanel(int size) {
    if (!window_) return;
    const QRect frame = window_->geometry();
    // The top edge stays where it is.
    window_->setGeometry(frame.x(), frame.y(), kLutPanelWidths[std::clamp(size, 0, 2)], kLutPanelHeight);
}

void LutSetupWindow::controlsChanged() {
    if (!window_) return;
    if (auto* items = qobject_cast<QStandardItemModel*>(menu_->model()))
        for (int i = 0; i < items->rowCount(); ++i) items->item(i)->setEnabled(editor_.isMenuItemEnabled(i));
    // While the editor's state is copied in, these controls send no signals, so a refresh cannot
    // come back as a user's choice.
    const QSignalBlocker blockMenu(menu_), blockManual(manual_);
    menu_->setCurrentIndex(editor_.selectedMenuItem());
    manual_->setChecked(editor_.manualSetupState());
    // The exclusive group refuses to uncheck its checked cell directly. Going from cell 0 to cell
    // 2, the call on cell 0 has no effect, and checking cell 2 is what releases it.
    for (std::size_t i = 0; i < cells_.size(); ++i)
        cells_[i]->setChecked(int(i) == editor_.selectedChannelCell());
    view_->update();
}

std::optional<std::filesystem::path> LutSetupWindow::runOpenSheet() {
    ui::LoadFileDialog panel;
    panel.extension = "plist";
    if (!panel.OpenPanel()) return std::nullopt;
    return panel.selectedURL;
}

std::optional<std::filesystem::path> LutSetupWindow::runSaveSheet() {
    ui::SaveFileDialog panel;
    panel.extension = "plist";
    panel.initialName = editor_.preferName() + ".plist";
    if (!panel.OpenPanel()) return std::nullopt;
    return panel.selectedURL;
}

void registerLutSetupWindow() {
    lutSetupWindowPort().makeLutSetupWindow = [](lutSetup& editor) -> std::unique_ptr<LutSetupWindowFace> {
        // Without the window toolkit there is no window; the editor logs it.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
        return std::make_unique<LutSetupWindow>(editor);
    };
}

} // namespace q7n::camera

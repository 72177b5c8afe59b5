/*
 * Runs a modal selector in a nested event loop and returns the kind chosen. Control hits pass
 * through HandleItemHit() to logic_, and any answer other than kSelectDOALRunning ends the loop
 * with that code, which logic_.finish() turns into the result. In return logic_ reads and sets the
 * controls through the face methods, which find them by tag in window_. One selector is made at
 * the first opening and used again, so its window must be detached from each parent before that
 * parent goes.
 */
#include "camera/panels/select_doal_item.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>

#include "platform/ui/dialog_items.h"

namespace q7n::camera {

namespace {

constexpr const char* kSelectDOALItemLayout = "SelectDOALItem";
constexpr int kSelectDOALTickMs = 100;
constexpr int kSelectDOALKinds = 10;
constexpr int kSelectDOALStripHeight = 20;

SelectDOALItem* gSelectDOALItem = nullptr;

// The selector's window: its close box ends the run as Cancel does.
class SelectDOALItemWindow final : public QWidget {
public:
    // Set by the selector to end its run; the window stays open until run() hides it.
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        if (onClose) onClose();
    }
};

// A label that reports a click (the colour item label opens the colour menu too).
class ClickLabel final : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onClick;

protected:
    // QLabel has no click signal, so the press itself is reported, and accepting it keeps it from
    // reaching the parent.
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (onClick) onClick();
    }
};

struct ColourTitle {
    const char* title;
    QColor colour;
};
// Indexed by the colour item number, 0 to 3; showColourItem() keeps larger numbers out.
const ColourTitle kColourTitles[4] = {{"NON", QColor(0, 0, 0)},
                                      {"RED", QColor(255, 0, 0)},
                                      {"GREEN", QColor(0, 128, 0)},
                                      {"BLUE", QColor(0, 0, 255)}};

} // namespace

SelectDOALItem::SelectDOALItem() {
    auto frame = std::make_unique<SelectDOALItemWindow>();
    frame->setObjectName(kSelectDOALItemLayout);
    frame->setWindowTitle(QStringLiteral("Lighting"));
    frame->onClose = [this] { endRun(kSelectDOALEndCancel); };
    QWidget* w = frame.get();
    auto* grid = new QGridLayout(w);

    auto* kinds = new QWidget(w);
    // The container alone carries the tag: its rows have none, and each reports a hit as the whole
    // matrix. selectedRow() then asks the container which row is on.
    kinds->setProperty("tag", kSelectDOALKindMatrix);
    kinds->setProperty("className", QStringLiteral("NSMatrix"));
    auto* kindGrid = new QGridLayout(kinds);
    for (int row = 0; row < kSelectDOALKinds; ++row) {
        auto* cell =
            new QRadioButton(row == 0 ? QStringLiteral("0 White light") : QString::number(row), kinds);
        // clicked comes once, from the row pressed; toggled would come from the row losing the
        // choice as well.
        QObject::connect(cell, &QRadioButton::clicked, w, [this] { HandleItemHit(kSelectDOALKindMatrix); });
        kindGrid->addWidget(cell, row, 0);
    }
    grid->addWidget(kinds, 0, 0, 4, 1);

    for (SInt32 tag : {kSelectDOALSaturationRow2, kSelectDOALSaturationRow3}) {
        auto* box = new QCheckBox(QStringLiteral("Saturation"), w);
        box->setProperty("tag", tag);
        QObject::connect(box, &QCheckBox::clicked, w, [this, tag] { HandleItemHit(tag); });
        grid->addWidget(box, tag == kSelectDOALSaturationRow2 ? 0 : 1, 1);
    }
    auto* saturationLabel = new QLabel(QStringLiteral("Saturation rejection"), w);
    saturationLabel->setProperty("tag", kSelectDOALSaturationLabel);
    grid->addWidget(saturationLabel, 2, 1);
    auto* colourLabel = new ClickLabel(QStringLiteral("Colour item"), w);
    colourLabel->setProperty("tag", kSelectDOALColourLabel);
    colourLabel->onClick = [this] { HandleItemHit(kSelectDOALColourLabel); };
    grid->addWidget(colourLabel, 3, 1);
    auto* colour = new QPushButton(QStringLiteral("NON"), w);
    colour->setProperty("tag", kSelectDOALColourButton);
    colour->setAutoDefault(false);
    QObject::connect(colour, &QPushButton::clicked, w, [this] { HandleItemHit(kSelectDOALColourButton); });
    grid->addWidget(colour, 3, 2);

    const std::pair<SInt32, const char*> buttons[2] = {{kSelectDOALOK, "OK"}, {kSelectDOALCancel, "Cancel"}};
    for (const auto& [tag, title] : buttons) {
        auto* b = new QPushButton(QString::fromLatin1(title), w);
        b->setProperty("tag", tag);
        b->setAutoDefault(false);
        if (tag == kSelectDOALOK) b->setDefault(true);
        // The tag is copied under its own name because C++17 does not let a lambda capture a
        // structured binding directly.
        QObject::connect(b, &QPushButton::clicked, w, [this, tag = tag] { HandleItemHit(tag); });
        grid->addWidget(b, 4, tag == kSelectDOALOK ? 2 : 1);
    }

    // The timer belongs to the window and is only set up here; run() starts it and stops it again,
    // so no ticks come between runs.
    timer_ = new QTimer(w);
    timer_->setInterval(kSelectDOALTickMs);
    QObject::connect(timer_, &QTimer::timeout, w, [this] { logic_.tick(); });
    window_ = std::move(frame);
}

SelectDOALItem::~SelectDOALItem() = default;

UInt8 SelectDOALItem::run(QWidget* parent, UInt8 kind) {
    // A selector already waiting for its answer is not opened over itself.
    if (loop_ != nullptr) return kind;
    if (parent != nullptr) {
        // Giving a widget a new parent hides it, so show() below is needed even if it was visible
        // before.
        window_->setParent(parent, Qt::Sheet | Qt::Dialog);
        window_->setWindowModality(Qt::WindowModal);
    } else {
        window_->setParent(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
        window_->setWindowModality(Qt::ApplicationModal);
    }
    // The logic takes the kind before the window is shown, so the controls can be set without the
    // user seeing the old state.
    logic_.open(kind);
    timer_->start();
    window_->show();
    window_->raise();
    window_->activateWindow();
    if (QWidget* focused = window_->focusWidget()) focused->clearFocus();

    QEventLoop loop;
    // loop_ is also the mark of a running selector. It points at a local object and must be
    // cleared as soon as exec() returns.
    loop_ = &loop;
    // If the loop is ended by something other than endRun(), such as the application quitting, the
    // run counts as cancelled.
    code_ = kSelectDOALEndCancel;
    loop.exec();
    loop_ = nullptr;

    const UInt8 chosen = logic_.finish(code_);
    window_->hide();
    timer_->stop();
    // The window is the selector's own again, whatever becomes of the parent.
    window_->setParent(nullptr);
    return chosen;
}

void SelectDOALItem::endRun(int code) {
    // Without a run there is nothing to end, so a late hit or close is dropped.
    if (loop_ == nullptr) return;
    code_ = code;
    // exec() returns only when control is back in the loop, so the handler that called this still
    // finishes first.
    loop_->exit();
}

void SelectDOALItem::HandleItemHit(SInt32 tag) {
    const int code = logic_.handleItemHit(tag);
    if (code != kSelectDOALRunning) endRun(code);
}

bool SelectDOALItem::isVisible() const {
    return window_->isVisible();
}

void SelectDOALItem::setEnabled(SInt32 tag, bool enabled) {
    setEnableItem(window_.get(), tag, enabled);
}

void SelectDOALItem::setVisible(SInt32 tag, bool visible) {
    // The helper takes a hide flag, the opposite of visible.
    setHideItem(window_.get(), tag, !visible);
}

bool SelectDOALItem::isTicked(SInt32 tag) const {
    // The cast is needed because the helper is not const. Only state 1 counts as ticked; any other
    // value reads as off.
    return const_cast<SelectDOALItem*>(this)->getState(window_.get(), tag) == 1;
}

void SelectDOALItem::setTicked(SInt32 tag, bool ticked) {
    setState(window_.get(), tag, ticked ? 1 : 0);
}

SInt32 SelectDOALItem::selectedRow() const {
    return const_cast<SelectDOALItem*>(this)->selectedMatrixRow(window_.get(), kSelectDOALKindMatrix);
}

void SelectDOALItem::selectRow(SInt32 row) {
    selectMatrixRow(window_.get(), kSelectDOALKindMatrix, row);
}

void SelectDOALItem::showColourItem(UInt8 item) {
    // A number past the colour table leaves the title and colour as they were.
    if (item >= 4) return;
    setTitle(window_.get(), kSelectDOALColourButton, QString::fromLatin1(kColourTitles[item].title));
    if (auto* button = qobject_cast<QWidget*>(searchTagID(window_.get(), kSelectDOALColourButton))) {
        // A copy of the button's palette is changed and put back, so only its text colour differs.
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, kColourTitles[item].colour);
        button->setPalette(palette);
    }
}

SInt32 SelectDOALItem::popUpMenu(const char* const* items, SInt32 ticked) {
    return doPopUpMenuVuzo(window_.get(), items, ticked);
}

SelectDOALItem* sharedSelectDOALItem() {
    return gSelectDOALItem;
}

UInt8 Open_SelectDOALItem(QWidget* parent, unsigned char kind) {
    // A selector already waiting for its answer keeps its own choice.
    if (gSelectDOALItem != nullptr && gSelectDOALItem->isRunning()) return kind;
    // Recorded before the application check, so the global changes even when no window can be
    // opened, but not when a running selector has turned the call away.
    gkindOfWorld = kind;
    if (QApplication::instance() == nullptr) return kind;
    // Kept for the run: at exit the toolkit may already be gone.
    if (gSelectDOALItem == nullptr) gSelectDOALItem = new SelectDOALItem;
    return gSelectDOALItem->run(parent, kind);
}

UInt8 Open_SelectDOALItem_WinRef(WindowRef window, unsigned char kind) {
    if (window == nullptr || QApplication::instance() == nullptr) return Open_SelectDOALItem(nullptr, kind);
    // The strip lives on the stack while the sheet runs on it. run() takes the selector's window
    // off it before returning; otherwise the strip's end would delete that window as its child.
    QWidget strip(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    strip.setObjectName(QStringLiteral("SelectDOALItemStrip"));
    const Rect& content = window->content;
    // Content from left 100 to right 740 gives a strip 640 wide.
    strip.setGeometry(content.left, content.top, content.right - content.left, kSelectDOALStripHeight);
    strip.show();
    const UInt8 chosen = Open_SelectDOALItem(&strip, kind);
    strip.close();
    return chosen;
}

} // namespace q7n::camera

// The extra axis window. Clicks and edits go to the controller; the controller's `changed` puts its
// values back into the controls.
#include "machine/panels/extra_axis_window_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include <cstdio>
#include <sstream>
#include <string>

#include "machine/extra_axis_window.h"
#include "platform/system/user_defaults.h"

namespace q7n::machine {

namespace {

// Lays out an axis pop-up, an Add Axis button and one row for each entry of button_table, all
// wired to an ePI04M controller that the window creates. The constructor builds the controls,
// places the window, installs the controller's callbacks and fills the controls before it shows
// itself and any sheet. closeEvent() drops the controller while the widgets still exist, which is
// why the handlers test controller_ first. openAxisWindow() reuses a visible window found by its
// title, or makes a new one that deletes itself on closing.
constexpr int kAxisPanelSide = 400;
constexpr int kAxisMargin = 20;
constexpr int kAxisButtonW = 120, kAxisButtonH = 32;
constexpr int kAxisFieldW = 80, kAxisFieldH = 22;
constexpr int kAxisRowGap = 10;
constexpr int kAxisRefreshSide = 24;
// The pop-up's lower edge stands 42 points below the top of the content.
constexpr int kAxisPopupBottom = 42;
constexpr const char* kAxisFrameKeyPrefix = "NSWindow Frame ";

// The constructor reads and moveEvent() writes under this key, so both must take it from here.
std::string axisFrameKey() {
    return std::string(kAxisFrameKeyPrefix) + kExtraAxisWindowAutosave;
}

} // namespace

ExtraAxisWindowView::ExtraAxisWindowView() : QWidget(nullptr, Qt::Tool), controller_(ePI04M::create()) {
    // Closing deletes the object, so it has to be made with new, and a pointer to it is dead after
    // the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8(kExtraAxisWindowTitle));
    setFixedSize(kAxisPanelSide, kAxisPanelSide);
    buildControls();

    // The frame kept under the autosave name; the first time, the top right of the main screen.
    bool placed = false;
    // Only the first two numbers of the saved text are used, since the size is fixed: "120 80 400
    // 400" moves the window to 120, 80. A text that does not begin with two integers counts as no
    // saved place.
    if (auto saved = UserDefaults::standard().object(axisFrameKey()); saved && saved->string()) {
        std::istringstream in(*saved->string());
        int x = 0, y = 0;
        if (in >> x >> y) {
            move(x, y);
            placed = true;
        }
    }
    if (!placed)
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().right() - kAxisPanelSide, screen->availableGeometry().top());

    controller_->changed = [this] { refresh(); };
    controller_->closeWindow = [this] { close(); };
    refresh();
    show();
    // The sheet is modal to this window, so the window is shown first.
    if (controller_->sheetWanted()) showSheet();
    raise();
    activateWindow();
}

// After a normal close controller_ is already null; this covers a window destroyed without a close
// event.
ExtraAxisWindowView::~ExtraAxisWindowView() {
    if (controller_) controller_->released();
}

void ExtraAxisWindowView::buildControls() {
    popup_ = new QComboBox(this);
    popup_->addItem(QStringLiteral("Z Axis"), kExtraAxisZTag);
    popup_->addItem(QStringLiteral("Marking Unit"), kExtraAxisMarkingTag);
    popup_->setGeometry(kAxisMargin, kAxisPopupBottom - kAxisButtonH, kAxisButtonW, kAxisButtonH);
    // activated is raised by the operator's choice only, so setCurrentIndex() in refresh() does
    // not select the axis again.
    connect(popup_, &QComboBox::activated, this, [this](int index) {
        if (controller_) controller_->selectAxisWithTag(popup_->itemData(index).toInt());
    });

    // The first row starts at 42 - 32 = 10, and the 22-high label is centred in the 32-high row at
    // 10 + 5 = 15.
    const int rowTop = kAxisPopupBottom - kAxisButtonH;
    detected_ = new QLabel(this);
    detected_->setGeometry(kAxisMargin * 2 + kAxisButtonW, rowTop + (kAxisButtonH - kAxisFieldH) / 2,
                           kAxisFieldW, kAxisFieldH);

    auto* add = new QPushButton(QStringLiteral("Add Axis"), this);
    add->setProperty("tag", kExtraAxisAddTag);
    add->setAutoDefault(false);
    // The left edge is 60 + 120 + 80 = 260 and the right edge 380, which leaves the 20 margin in
    // the 400-wide panel.
    add->setGeometry(kAxisMargin * 3 + kAxisButtonW + kAxisFieldW, rowTop, kAxisButtonW, kAxisButtonH);
    connect(add, &QPushButton::clicked, this, [this] {
        if (controller_) controller_->itemActionWithTag(kExtraAxisAddTag);
    });

    // Command rows begin at 10 + 32 + 10 = 52 and follow every 42: 52, 94, 136.
    int top = rowTop + kAxisButtonH + kAxisRowGap;
    for (const ExtraAxisCommandRow& row : button_table) {
        auto* button = new QPushButton(QString::fromUtf8(row.title), this);
        button->setProperty("tag", row.tag);
        button->setAutoDefault(false);
        button->setGeometry(kAxisMargin, top, kAxisButtonW, kAxisButtonH);
        connect(button, &QPushButton::clicked, this, [this, tag = row.tag] {
            if (controller_) controller_->itemActionWithTag(tag);
        });
        // Fields stand at 160 and 260. A null key takes no room, so the refresh button lands at
        // 160, 260 or 360 after none, one or two fields.
        int x = kAxisMargin + kAxisButtonW + kAxisMargin;
        for (const char* key : {row.firstKey, row.secondKey}) {
            if (!key) continue;
            auto* edit = new QLineEdit(this);
            // The key doubles as the object name, by which field() finds the edit again.
            edit->setObjectName(QString::fromUtf8(key));
            edit->setAlignment(Qt::AlignRight);
            edit->setValidator(new QIntValidator(edit));
            edit->setGeometry(x, top + (kAxisButtonH - kAxisFieldH) / 2, kAxisFieldW, kAxisFieldH);
            // Every key stroke updates the value, as the bound field does.
            connect(edit, &QLineEdit::textEdited, this,
                    [this, key](const QString& text) { fieldEdited(key, text); });
            x += kAxisFieldW + kAxisMargin;
        }
        if (row.refreshTag != 0) {
            auto* refreshButton = new QToolButton(this);
            refreshButton->setProperty("tag", row.refreshTag);
            refreshButton->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
            refreshButton->setGeometry(x, top + (kAxisButtonH - kAxisRefreshSide) / 2, kAxisRefreshSide,
                                       kAxisRefreshSide);
            connect(refreshButton, &QToolButton::clicked, this, [this, tag = row.refreshTag] {
                if (controller_) controller_->itemActionWithTag(tag);
            });
        }
        top += kAxisButtonH + kAxisRowGap;
    }
}

// Untagged children read as tag 0. The pop-up has no tag itself; its tags are the data of its
// items.
QWidget* ExtraAxisWindowView::control(int tag) const {
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("tag").toInt() == tag) return w;
    return nullptr;
}

QLineEdit* ExtraAxisWindowView::field(const char* key) const {
    return findChild<QLineEdit*>(QString::fromUtf8(key));
}

void ExtraAxisWindowView::fieldEdited(const char* key, const QString& text) {
    // An emptied field is not ignored: it sends 0 to the controller.
    if (!controller_ || refreshing_) return;
    // Text that is not a number reads as 0.
    controller_->setValue(key, text.trimmed().toInt());
}

void ExtraAxisWindowView::refresh() {
    if (!controller_) return;
    refreshing_ = true;
    const ePI04M& c = *controller_;
    // An unknown tag gives -1 and leaves the pop-up's choice as it was.
    const int index = popup_->findData(c.selectedKindTag());
    if (index >= 0) popup_->setCurrentIndex(index);
    detected_->setText(QString::fromStdString(c.detected()));
    // The static cast relies on this tag belonging to the push button made in buildControls().
    if (auto* add = static_cast<QPushButton*>(control(kExtraAxisAddTag))) {
        add->setText(QString::fromStdString(c.addAxisTitle()));
        add->setVisible(c.addAxisShown());
    }
    for (const ExtraAxisCommandRow& row : button_table) {
        if (QWidget* button = control(row.tag)) button->setEnabled(c.enabled());
        if (row.refreshTag != 0)
            if (QWidget* r = control(row.refreshTag)) r->setEnabled(c.enabled());
        for (const char* key : {row.firstKey, row.secondKey}) {
            if (!key) continue;
            QLineEdit* edit = field(key);
            if (!edit) continue;
            edit->setEnabled(c.enabled());
            const QString text = QString::number(c.value(key));
            // Equal text is left alone to keep the cursor in place; a typed "007" for the value 7
            // differs and becomes "7".
            if (edit->text() != text) edit->setText(text);
        }
    }
    if (QWidget* add = control(kExtraAxisAddTag)) add->setEnabled(c.enabled());
    refreshing_ = false;
}

void ExtraAxisWindowView::showSheet() {
    sheet_ = new QMessageBox(QMessageBox::NoIcon, QString(), QString::fromUtf8(kExtraAxisNoEXMessage),
                             QMessageBox::Ok, this);
    sheet_->setInformativeText(QString());
    sheet_->setWindowModality(Qt::WindowModal);
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet_, &QMessageBox::finished, this, [this] {
        // The box deletes itself on closing, so the pointer is cleared first, and sheet() gives
        // null whatever sheetEnded() goes on to do.
        sheet_ = nullptr;
        if (controller_) controller_->sheetEnded();
    });
    sheet_->open();
}

void ExtraAxisWindowView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Placement before the window is visible, such as the constructor's move(), is not stored as
    // the operator's choice.
    if (!isVisible()) return;
    // Four ints of at most 11 characters, three spaces and the end mark need 48 bytes.
    char frame[64];
    std::snprintf(frame, sizeof frame, "%d %d %d %d", x(), y(), width(), height());
    UserDefaults::standard().set(axisFrameKey(), plist::Value(std::string(frame)));
}

void ExtraAxisWindowView::closeEvent(QCloseEvent* event) {
    // The controller forgets the panel; an aging run keeps it until its count is used up.
    if (controller_) {
        // The reset makes later handlers and the destructor skip the controller, so the release is
        // not repeated.
        controller_->released();
        controller_.reset();
    }
    event->accept();
}

// The visibility test passes over a window that has closed but is still waiting for its deletion.
QWidget* fetchWindow() {
    if (!QApplication::instance()) return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QString::fromUtf8(kExtraAxisWindowTitle) && w->isVisible()) return w;
    return nullptr;
}

void openAxisWindow() {
    if (QWidget* w = fetchWindow()) {
        w->raise();
        w->activateWindow();
        return;
    }
    if (!QApplication::instance()) return;
    // The pointer is not kept: fetchWindow() finds the window by title and closing frees it.
    new ExtraAxisWindowView();
}

} // namespace q7n::machine

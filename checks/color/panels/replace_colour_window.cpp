/*
 * Builds and runs the replace-colour window: a master colour well, a strip of list entries, three
 * sliders, a few buttons and two pop-up menus. The controls turn input into item numbers, which
 * HitItem and hit pass to the editor in gReplaceColorEditClass; that pointer may be null, so it is
 * tested before use. In the other direction drawPicLis, showNode and setItemNum put the list, the
 * scroll position and the values on screen. A timer gives the editor idle time while the window is
 * visible. One controller is made on first use by make() and reused, and close() ends both the
 * window and the editor.
 */
#include "checks/color/panels/replace_colour_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <span>

#include "camera/camera_kind.h"
#include "camera/vd_video.h"
#include "checks/color/panels/colour_picker.h"
#include "checks/color/panels/colour_strip.h"
#include "imaging/pixels/live_view_worlds.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/panels/scrollers.h"
#include "ui/panels/tm_utility.h"
#include "ui/qt_images.h"

namespace q7n::color {

namespace {

// Set by make() and cleared by the destructor, so getRCE() answers null before the first
// successful make().
ReplaceColorEdit* gReplaceColorEdit = nullptr;

// The context menu's nine items and the fill-mode menu's four, by their keys in the strings table.
constexpr int kListMenuItems = 9;
constexpr int kFillMenuItems = 4;
// The list menu's entries are numbered from here by position, separators included: the third entry
// is 103.
constexpr int kListMenuFirstTag = 101;
// The controls enabled only while an entry of the list is selected.
constexpr short kFirstListControl = 1;
constexpr short kLastListControl = 14;

// The well's drop highlight and fill insets.
constexpr int kWellFillInset = 3;
// The ring's pen is 3 wide and runs along this inset, so it covers the band from 0.5 to 3.5 pixels
// inside the well's edge.
constexpr int kWellRingInset = 2;

QString menuTitle(const char* menu, int n) {
    // Menu "157" and n 3 give the key "MENU157_3".
    const QString key = QStringLiteral("MENU%1_%2").arg(QLatin1String(menu)).arg(n);
    return ui::TMUtility::localizedStringForKey(key, QLatin1String(kReplaceColorTable));
}

// Looks at the offered formats without decoding them, so a drag accepted on this answer can still
// fail in dropEvent.
bool hasImage(const QMimeData* data) {
    return data != nullptr && (data->hasImage() || data->hasFormat(QStringLiteral("image/png")) ||
                               data->hasFormat(QStringLiteral("image/tiff")));
}

// Tries a ready image first, then PNG bytes, then TIFF bytes; a null image means that none of them
// could be read.
QImage imageOf(const QMimeData* data) {
    if (data == nullptr) return {};
    QImage image = data->hasImage() ? qvariant_cast<QImage>(data->imageData()) : QImage();
    if (!image.isNull()) return image;
    if (image.loadFromData(data->data(QStringLiteral("image/png")))) return image;
    // The toolkit may read no TIFF: the system's own reader does.
    const QByteArray tiff = data->data(QStringLiteral("image/tiff"));
    // The span merely borrows the bytes, so tiff has to stay alive until the decoding is done.
    const auto bytes =
        std::span(reinterpret_cast<const std::uint8_t*>(tiff.constData()), std::size_t(tiff.size()));
    return tiff.isEmpty() ? QImage() : ui::qImageOfNSImage(NSImage::imageWithData(bytes));
}

// A window whose close box closes the editor.
class ReplaceColorWindow : public QDialog {
public:
    using QDialog::QDialog;
    std::function<void()> shouldClose;

protected:
    void closeEvent(QCloseEvent* event) override {
        // Runs before the event is accepted and hides the window itself; the base closeEvent,
        // which would call reject(), is left out.
        if (shouldClose) shouldClose();
        event->accept();
    }
};

QPushButton* button(QWidget* parent, short tag, const char* title) {
    auto* b = new QPushButton(QString::fromUtf8(title), parent);
    // The number kept here comes back through ui::tagOf when the button is clicked and decides
    // where HitItem sends the click.
    b->setProperty("tag", int(tag));
    // Keeps the dialog from letting a focused button react to the Return key.
    b->setAutoDefault(false);
    return b;
}

QLabel* valueLabel(QWidget* parent, short tag) {
    auto* l = new QLabel(QStringLiteral("0"), parent);
    l->setProperty("tag", int(tag));
    l->setMinimumWidth(32);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QSlider* slider(QWidget* parent, short tag, int minimum, int maximum) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setProperty("tag", int(tag));
    // Setting the range can move the value, for example from 0 to 2 for the sample size. build()
    // connects the signal afterwards, so this sends no action.
    s->setRange(minimum, maximum);
    return s;
}

} // namespace

// ---- The master colour well ----

MasterColorView::MasterColorView(QWidget* parent) : QLabel(parent) {
    setAcceptDrops(true);
    setProperty("tag", int(kRCItemMaster));
    // Fixed because masterWellImage paints for exactly this size and a dropped picture is scaled
    // to it.
    setFixedSize(48, 48);
}

// The ring stays while the image hovers over the well.
void MasterColorView::dragEnterEvent(QDragEnterEvent* event) {
    if (!hasImage(event->mimeData())) return event->ignore();
    focus = 1;
    update();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MasterColorView::dragLeaveEvent(QDragLeaveEvent* event) {
    focus = 0;
    update();
    QLabel::dragLeaveEvent(event);
}

void MasterColorView::dropEvent(QDropEvent* event) {
    // A drop is not followed by a leave event, so the ring has to be switched off here, even when
    // the image turns out unreadable.
    focus = 0;
    const QImage image = imageOf(event->mimeData());
    if (image.isNull()) return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Called before the pixmap is set, so that the dropped picture is what the well shows until
    // drawPicLis sets a new one. It is stretched to the square without keeping its proportions.
    if (onDrop) onDrop(image);
    setPixmap(QPixmap::fromImage(image.scaled(size())));
    update();
}

void MasterColorView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QLabel::mousePressEvent(event);
    // Qt sends a press before the double-click event, so a double click reports 1 and then 2.
    if (onClick) onClick(1, event->modifiers());
}

void MasterColorView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QLabel::mouseDoubleClickEvent(event);
    if (onClick) onClick(2, event->modifiers());
}

void MasterColorView::paintEvent(QPaintEvent* event) {
    // The pixmap is painted first so that the ring lies on top of it.
    QLabel::paintEvent(event);
    if (focus == 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(palette().color(QPalette::Highlight), 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(
        QRectF(rect()).adjusted(kWellRingInset, kWellRingInset, -kWellRingInset, -kWellRingInset), 4, 4);
}

// ---- The controller ----

ReplaceColorEdit* getRCE() {
    return gReplaceColorEdit;
}

ReplaceColorEdit* ReplaceColorEdit::make() {
    if (gReplaceColorEdit != nullptr) return gReplaceColorEdit;
    // The cast also fails for a plain QCoreApplication, under which no widget may be created.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        DebugPrintfWithTime("failed to load %s nib", kReplaceColorTable);
        return nullptr;
    }
    // Made once and kept for the run, as the window it holds.
    gReplaceColorEdit = new ReplaceColorEdit();
    return gReplaceColorEdit;
}

// Answers 0 when there is no controller or window, otherwise the 1 that open_ReplaceColorEdit
// returns.
long Open_ReplaceColorEdit(OBJ** obj) {
    ReplaceColorEdit* c = ReplaceColorEdit::make();
    if (c == nullptr || c->_window() == nullptr) return 0;
    return c->open_ReplaceColorEdit(obj);
}

ReplaceColorEdit::ReplaceColorEdit() {
    // The window must exist before the menus, which take it as their parent.
    build();
    buildMenus();
}

ReplaceColorEdit::~ReplaceColorEdit() {
    if (gReplaceColorEdit == this) gReplaceColorEdit = nullptr;
    // The controls, the menus and the timer are children of the window and go with it.
    delete window_;
}

void ReplaceColorEdit::build() {
    auto* w = new ReplaceColorWindow();
    window_ = w;
    w->setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    w->setWindowTitle(QLatin1String(kReplaceColorTable));
    w->shouldClose = [this] { close(); };

    master_ = new MasterColorView(w);
    master_->onClick = [this](int clicks, Qt::KeyboardModifiers modifiers) {
        HitItem(master_, clicks, modifiers);
    };
    // The image is not handed on; the editor just receives the item number for taking the master.
    master_->onDrop = [this](const QImage&) { hit(kRCItemTakeMaster); };
    horizontalView_ = new HorizontalPicList(w);
    horizontalView_->setMinimumSize(320, 62);
    // A selection carries an index, which hit() has no room for, so it goes straight to the
    // editor.
    horizontalView_->onSelect = [](long index) {
        if (gReplaceColorEditClass) gReplaceColorEditClass->selectWithIndex(index);
    };
    horizontalView_->onDoubleClick = [this] { hit(kRCItemEditColor); };
    scroller_ = new ui::MyScroller(Qt::Horizontal, w);
    horizontalView_->setMScroller(scroller_);
    // Hidden at first; showNode does nothing while it stays so.
    scroller_->hide();

    auto* strip = new QVBoxLayout();
    strip->setSpacing(0);
    strip->addWidget(horizontalView_);
    strip->addWidget(scroller_);
    auto* top = new QHBoxLayout();
    top->addWidget(master_, 0, Qt::AlignTop);
    top->addLayout(strip, 1);

    auto* sliders = new QGridLayout();
    struct Row {
        short tag, valueTag;
        const char* title;
        int minimum, maximum;
    };
    // Each row pairs a slider with the label beside it. setItemNum repeats the same pairing, so a
    // new slider has to be added in both places.
    const Row rows[] = {{kRCItemTolerance, kRCItemToleranceValue, "Colour tolerance", 0, 100},
                        {kRCItemSampleSize, kRCItemSampleSizeValue, "Sample size", 2, 50},
                        {kRCItemArea, kRCItemAreaValue, "Area", 10, 100}};
    int r = 0;
    for (const Row& row : rows) {
        sliders->addWidget(new QLabel(QString::fromUtf8(row.title), w), r, 0);
        QSlider* s = slider(w, row.tag, row.minimum, row.maximum);
        // valueChanged fires while the knob is being dragged as well as when the value is set by
        // code, which is why setItemNum blocks the signal.
        QObject::connect(s, &QSlider::valueChanged, w, [this, s] { myAction(s); });
        sliders->addWidget(s, r, 1);
        sliders->addWidget(valueLabel(w, row.valueTag), r, 2);
        ++r;
    }

    auto* buttons = new QHBoxLayout();
    for (auto [tag, title] :
         {std::pair<short, const char*>{kRCItemListMenu, "Colours"}, {kRCItemTest, "Test"}}) {
        QPushButton* b = button(w, tag, title);
        QObject::connect(b, &QPushButton::clicked, w, [this, b] { myAction(b); });
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    for (auto [tag, title] : {std::pair<short, const char*>{kRCItemCancel, "Cancel"}, {kRCItemOK, "OK"}}) {
        QPushButton* b = button(w, tag, title);
        QObject::connect(b, &QPushButton::clicked, w, [this, b] { myAction(b); });
        buttons->addWidget(b);
    }

    auto* all = new QVBoxLayout(w);
    all->addLayout(top);
    all->addLayout(sliders);
    all->addLayout(buttons);

    // Created stopped; open_ReplaceColorEdit starts it.
    timer_ = new QTimer(w);
    timer_->setInterval(kReplaceColorTimerMillis);
    QObject::connect(timer_, &QTimer::timeout, w, [this] { timerLoop(); });

    // Comes last, when the titled controls are already in the window for it to find.
    ui::TMUtility::localizeWindow(w, QLatin1String(kReplaceColorTable));
}

void ReplaceColorEdit::buildMenus() {
    menu_ = new QMenu(window_);
    for (int n = 1; n <= kListMenuItems; ++n) {
        const QString title = menuTitle("157", n);
        // A title of "-" in the strings table makes a separator. It still takes up a position,
        // which popUpListMenu counts when it numbers the entries.
        QAction* item = title == QLatin1String("-") ? menu_->addSeparator() : menu_->addAction(title);
        if (!item->isSeparator()) {
            item->setCheckable(true);
            QObject::connect(item, &QAction::triggered, menu_, [this, item] { menuAction(item); });
        }
    }
    menu2_ = new QMenu(window_);
    for (int n = 1; n <= kFillMenuItems; ++n) {
        const QString title = menuTitle("179", n);
        QAction* item = title == QLatin1String("-") ? menu2_->addSeparator() : menu2_->addAction(title);
        // The title gets the base tag and the entries after it the base plus 1, 2 and 3, so a tag
        // minus the base is the fill mode itself.
        item->setProperty("tag", kFillModeMenuTitleTag + n - 1);
        if (n == 1) {
            // The menu's title: shown, never chosen.
            item->setEnabled(false);
            continue;
        }
        item->setCheckable(true);
        QObject::connect(item, &QAction::triggered, menu2_, [this, item] { menuAction2(item); });
    }
}

long ReplaceColorEdit::open_ReplaceColorEdit(OBJ** obj) {
    selobj_ = obj;
    // setUp: an empty strip until the editor draws its list.
    horizontalView_->setMArray({});
    horizontalView_->update();
    window_->show();
    window_->raise();
    window_->setFocus(Qt::OtherFocusReason);
    // Leaves no control of the window holding the keyboard focus when it opens.
    if (QWidget* f = window_->focusWidget()) f->clearFocus();
    timerOpen();
    return 1;
}

void ReplaceColorEdit::close() {
    // The window is hidden before the editor is closed, and a hidden window skips this block, so a
    // second call in a row does not close the editor twice.
    if (window_->isVisible()) {
        window_->hide();
        CloseReplaceColorEditClass();
    }
    timerStop();
}

// Unlike close(), this does not call CloseReplaceColorEditClass, so an editor that is already
// closing is not asked to close again.
void ReplaceColorEdit::editorClosed() {
    window_->hide();
    timerStop();
}

void ReplaceColorEdit::timerOpen() {
    // Starting a running QTimer would restart its interval, so repeated opening leaves the current
    // beat alone.
    if (!timer_->isActive()) timer_->start();
}

void ReplaceColorEdit::timerStop() {
    timer_->stop();
}

bool ReplaceColorEdit::timerRuns() const {
    return timer_->isActive();
}

void ReplaceColorEdit::timerLoop() {
    // The timer may still fire while the window is hidden; the editor then gets no idle call.
    if (window_->isVisible()) idle();
}

void ReplaceColorEdit::idle() {
    if (gReplaceColorEditClass) gReplaceColorEditClass->Idle();
}

Boolean ReplaceColorEdit::hit(short item) {
    // Without an editor the item is dropped and the answer is false.
    return gReplaceColorEditClass ? gReplaceColorEditClass->HandleItemHit(item) : Boolean(false);
}

void ReplaceColorEdit::myAction(QObject* sender) {
    // The editor must get the item before close() runs, because close() ends the editor and the OK
    // or Cancel would no longer reach it.
    HitItem(sender);
    const int tag = ui::tagOf(sender);
    if (tag == kRCItemOK || tag == kRCItemCancel) close();
}

void ReplaceColorEdit::sliderStep(short tag, int value) {
    CReplaceColorEdit* e = gReplaceColorEditClass;
    // A live preview needs an editor, a non-empty object rectangle and the camera window. If one
    // is absent the preview is skipped, but HitItem still sends the slider's item afterwards.
    if (e == nullptr || EmptyRect(&e->objectRect) || cameraWindowPort() == nullptr) return;
    if (tag == kRCItemTolerance) {
        // The new tolerance is tried on a live frame before the editor stores it.
        e->colorLimit = SInt16(value);
        e->HandleItemHit(kRCItemTest);
        e->DrawSlideValue();
        return;
    }
    // HitItem passes just the three slider tags and the tolerance has returned above, so the else
    // branch is the area percentage.
    if (tag == kRCItemSampleSize)
        e->sampleSize = SInt16(value);
    else
        e->insidePercent = SInt16(value);
    // The new size has to be stored before this call and the frame drawing after it, or they would
    // work with the previous value.
    e->makeInsideRect();
    // Without a video source the frame is drawn without a new capture.
    if (gVideo) gVideo->CaptureCapture();
    e->DrawObjFrame();
    replaceColorEditHooks().showWorldInMainWindow(gWorld);
    e->DrawSlideValue();
}

void ReplaceColorEdit::HitItem(QObject* sender, int clicks, Qt::KeyboardModifiers modifiers) {
    const short tag = short(ui::tagOf(sender));
    switch (tag) {
    case kRCItemTolerance:
    case kRCItemSampleSize:
    case kRCItemArea: {
        auto* s = qobject_cast<QSlider*>(sender);
        // The preview goes first and the item number follows, so the editor handles the item with
        // the slider's new value already in its fields when the preview ran.
        if (s) sliderStep(tag, s->value());
        hit(tag);
        return;
    }
    // The button itself sends no item; the entry picked from the menu does, through menuAction.
    case kRCItemListMenu:
        popUpListMenu();
        return;
    case kRCItemMaster:
        // A double click sends the item and a single click with Alt opens the fill-mode menu. A
        // plain single click does nothing, which also covers the first press of a double click.
        if (clicks >= 2)
            hit(kRCItemMaster);
        else if (modifiers & Qt::AltModifier)
            popUpFillModeAtWell();
        return;
    default:
        hit(tag);
        return;
    }
}

void ReplaceColorEdit::popUpListMenu() {
    ReplaceColorMenuState state;
    // Without an editor the default state is used for the marks and the enabling.
    if (gReplaceColorEditClass) gReplaceColorEditClass->AdjustMenu(&state);
    int n = 0;
    for (QAction* item : menu_->actions()) {
        // n also counts separators, so the state arrays must be laid out by menu position: the
        // third entry has n 2, tag 103 and reads enabled[2].
        item->setProperty("tag", kListMenuFirstTag + n);
        if (!item->isSeparator()) {
            item->setEnabled(state.enabled[std::size_t(n)]);
            item->setChecked(state.checked[std::size_t(n)]);
        }
        ++n;
    }
    menu_->exec(QCursor::pos());
}

void ReplaceColorEdit::popUpFillModeAtWell() {
    // Level 0 marks no entry; level 2 marks the one tagged base plus 2, the third line of the menu
    // counting its title.
    const SInt32 mode = gReplaceColorEditClass ? gReplaceColorEditClass->widenLevel : 0;
    for (QAction* item : menu2_->actions())
        if (item->isCheckable())
            item->setChecked(mode != 0 && item->property("tag").toInt() == kFillModeMenuTitleTag + mode);
    // The menu opens at the well's lower left corner: the well is 48 high, so at (0, 48) in its
    // own coordinates.
    menu2_->exec(master_->mapToGlobal(QPoint(0, master_->height())));
}

void ReplaceColorEdit::menuAction(QAction* item) {
    hit(short(ui::tagOf(item)));
}

void ReplaceColorEdit::menuAction2(QAction* item) {
    // While popUpFillModeMenu waits, the choice is kept for it as a mode number instead of being
    // sent to the editor; the tag base plus 2 becomes 2.
    if (quietMenu2_) {
        chosenFill_ = short(ui::tagOf(item) - kFillModeMenuTitleTag);
        return;
    }
    hit(short(ui::tagOf(item)));
}

// Returns the chosen mode, or -1 when the menu is dismissed. A checked value of 0 marks nothing,
// since the entry at offset 0 is the title, which is not checkable.
short ReplaceColorEdit::popUpFillModeMenu(short checked) {
    for (QAction* item : menu2_->actions())
        if (item->isCheckable())
            item->setChecked(item->property("tag").toInt() == kFillModeMenuTitleTag + checked);
    // The editor takes the choice itself: the items' own actions stay quiet meanwhile.
    quietMenu2_ = true;
    chosenFill_ = -1;
    // Blocks until the menu closes; a choice has by then run menuAction2 and filled chosenFill_.
    menu2_->exec(master_->mapToGlobal(QPoint(0, master_->height())));
    // Must be lowered again, or later choices from popUpFillModeAtWell would be stored here and
    // never reach the editor.
    quietMenu2_ = false;
    return chosenFill_;
}

QImage ReplaceColorEdit::masterWellImage(QSize size, bool selected, RGBColor master, UInt8 flag) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // A pure black master is drawn like no selection, with the strip's pattern instead of a
    // colour.
    const bool black = master.red == 0 && master.green == 0 && master.blue == 0;
    if (!selected || black) {
        p.fillRect(image.rect(), QBrush(stripPatternImage()));
        return image;
    }
    const QRectF all(image.rect());
    // A 48 by 48 well gets a 42 by 42 field of colour; the border around it stays transparent. The
    // colour's parts are 16 bits wide, hence the 64-bit constructor.
    p.fillRect(all.adjusted(kWellFillInset, kWellFillInset, -kWellFillInset, -kWellFillInset),
               QColor::fromRgba64(master.red, master.green, master.blue, 0xFFFF));
    // Two bits of the flag hold the fill level, 0 to 3; level 0 draws no frame.
    const int m = (flag >> kReplaceFlagFillShift) & 3;
    if (m >= 1) {
        p.setPen(QPen(QColor(255, 0, 0, 128), m));
        p.setBrush(Qt::NoBrush);
        p.drawRect(all.adjusted(1 + m, 1 + m, -(1 + m), -(1 + m)));
    }
    return image;
}

void ReplaceColorEdit::drawPicLis(const std::vector<ReplaceColorListEntry>& list, RGBColor master,
                                  UInt8 flag) {
    lastFlag_ = flag;
    horizontalView_->setMArray(list);
    horizontalView_->setFlag(flag);
    horizontalView_->update();
    bool selected = false;
    // One selected entry is enough to enable the controls and to show the master colour in the
    // well.
    for (const ReplaceColorListEntry& e : list) selected = selected || e.select;
    for (short tag = kFirstListControl; tag <= kLastListControl; ++tag) {
        // The list menu stays open to an edited object even without a selection: it is the only
        // way to add the first colour of an empty list.
        const bool on = tag == kRCItemListMenu
                            ? selected || (gReplaceColorEditClass && gReplaceColorEditClass->editedObject())
                            : selected;
        setEnableItem(window_, tag, on);
    }
    master_->setPixmap(QPixmap::fromImage(masterWellImage(master_->size(), selected, master, flag)));
}

// Marks the entry and scrolls by at most one position per call, so an entry far out of view takes
// several calls to reach.
void ReplaceColorEdit::showNode(long index) {
    if (scroller_->isHidden()) return;
    horizontalView_->selectOnly(int(index));
    const double hidden = scroller_->invisible_real();
    const double value = scroller_->doubleValue();
    // The scroller keeps its position as a fraction of the hidden entries: with 8 hidden, 0.5
    // means that entry 4 is leftmost. Rounding is needed because a fraction such as 3/7 times 7
    // may come out just below 3.
    const int first = value == 0 ? 0 : int(std::lround(value * hidden));
    if (index < first) {
        if (first != 0) scroller_->setDoubleValue((first - 1) / hidden);
    } else if (index >= first + horizontalView_->visibleCount()) {
        // With 8 hidden, first 4 and 5 visible, index 9 lies just past the right end and moves the
        // value to 5/8, or 0.625. A result above 1 would pass the end of the strip and is not set.
        const double next = (first + 1) / hidden;
        if (next <= 1) scroller_->setDoubleValue(next);
    }
    horizontalView_->update();
}

void ReplaceColorEdit::setItemNum(short tag, long num) {
    MyDITL::setItemNum(window_, tag, SInt32(num));
    // The sliders follow the values shown beside them, without sending their action.
    const short sliderTag = tag == kRCItemToleranceValue    ? kRCItemTolerance
                            : tag == kRCItemSampleSizeValue ? kRCItemSampleSize
                            : tag == kRCItemAreaValue       ? kRCItemArea
                                                            : 0;
    if (sliderTag == 0) return;
    if (auto* s = qobject_cast<QSlider*>(searchTagID(window_, sliderTag))) {
        // An unblocked change would run myAction and with it sliderStep, which tests or captures a
        // frame for a value the operator did not set.
        const QSignalBlocker quiet(s);
        // The slider limits the number to its range while the label shows it as given: an area of
        // 5 reads 5 beside a knob at 10.
        s->setValue(int(num));
    }
}

void ReplaceColorEdit::setItemEnable(short tag, bool enabled) {
    setEnableItem(window_, tag, enabled);
}

bool ReplaceColorEdit::GetColor(RGBColor inColor, RGBColor* outColor) {
    return ColorPickerVuzo::getColorPickerVuzo()->GetColor(inColor, outColor);
}

} // namespace q7n::color

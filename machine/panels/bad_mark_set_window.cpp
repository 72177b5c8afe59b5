// The bad-mark marking settings window, built from the panel's layout table.
#include "machine/panels/bad_mark_set_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "machine/bad_mark_set.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"

namespace q7n::machine {

namespace {

// Builds a tool window from the rows of badMarkSetLayout() and mirrors the shared panel object
// gBadMarkSet in it. Input travels through clickedTag(), setText() or previewMouseDown() to the
// panel, and refresh() copies the panel's control states back, finding each widget by its "tag"
// property. showPanel() installs the panel's changed callback, which leads to refresh(), and the
// destructor takes it out again. gBadMarkSet can be null, so the handlers test it before use.
constexpr int kBadMarkSetTimerMillis = 100;

// A null or empty key gives an empty title; a key without a localized text is shown as it stands.
QString badMarkSetTitle(const char* key) {
    if (!key || !*key) return {};
    return QString::fromUtf8(res::localizedString(key, "BadMarkSet").value_or(key).c_str());
}

// Rect holds edges while QRect wants a size: left 10 and right 110 give a width of 100.
QRect badMarkSetGeometry(const Rect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

} // namespace

BadMarkSetView::BadMarkSetView(QWidget* parent) : QWidget(parent) {}

// The bars are painted after the dots and so lie over them; without an image they are all that is
// drawn.
void BadMarkSetView::paintEvent(QPaintEvent*) {
    if (!gBadMarkSet) return;
    QPainter painter(this);
    if (gBadMarkSet->previewHasImage()) {
        painter.fillRect(rect(), Qt::white);
        painter.setPen(Qt::red);
        for (const Point& p : gBadMarkSet->previewDots()) painter.drawPoint(p.h, p.v);
    }
    for (const BadMarkPreviewBar& bar : badMarkPreviewBars(
             short(width()), short(height()), gBadMarkSet->markingWay, gBadMarkSet->markingNLine))
        painter.fillRect(badMarkSetGeometry(bar.rect), bar.red ? Qt::red : Qt::white);
}

void BadMarkSetView::mousePressEvent(QMouseEvent* event) {
    // Point takes the vertical value first: a click at x 30, y 12 is passed as Point{12, 30}.
    const QPoint p = event->position().toPoint();
    if (gBadMarkSet && gBadMarkSet->previewMouseDown(Point{short(p.y()), short(p.x())})) update();
}

BadMarkSetWindow::BadMarkSetWindow()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), timer_(new QTimer(this)) {
    setObjectName("BadMarkSet");
    setWindowTitle(badMarkSetTitle("BadMarkSet"));
    for (const BadMarkSetItem& item : badMarkSetLayout()) {
        QWidget* w = nullptr;
        const short tag = item.tag;
        switch (item.kind) {
        case BadMarkSetKind::Button: {
            auto* button = new QPushButton(badMarkSetTitle(item.key), this);
            button->setAutoDefault(false);
            // The corner buttons and the test button show their state.
            button->setCheckable(tag == kBadMarkCorner1 || tag == kBadMarkCorner2 || tag == kBadMarkTest);
            connect(button, &QPushButton::clicked, this, [this, tag] { clickedTag(tag); });
            w = button;
            break;
        }
        case BadMarkSetKind::Check: {
            auto* box = new QCheckBox(badMarkSetTitle(item.key), this);
            connect(box, &QCheckBox::clicked, this, [this, tag] { clickedTag(tag); });
            w = box;
            break;
        }
        case BadMarkSetKind::Field: {
            auto* field = new QLineEdit(this);
            // textEdited comes from typing only, so the setText() in refresh() does not come back
            // here as input.
            connect(field, &QLineEdit::textEdited, this, [tag](const QString& text) {
                if (gBadMarkSet) gBadMarkSet->setText(tag, text.toStdString());
            });
            // This field also runs its action once editing ends; the typed text has reached the
            // panel by then through textEdited.
            if (tag == kBadMarkNgCount)
                connect(field, &QLineEdit::editingFinished, this, [this, tag] { clickedTag(tag); });
            w = field;
            break;
        }
        case BadMarkSetKind::Label:
            w = new QLabel(badMarkSetTitle(item.key), this);
            break;
        case BadMarkSetKind::Preview:
            w = new BadMarkSetView(this);
            break;
        }
        if (tag != 0) w->setProperty("tag", int(tag));
        w->setGeometry(badMarkSetGeometry(item.frame));
    }
    setFixedSize(kBadMarkSetWidth, kBadMarkSetFullHeight);
    timer_->setInterval(kBadMarkSetTimerMillis);
    connect(timer_, &QTimer::timeout, this, [] {
        if (gBadMarkSet) gBadMarkSet->timerLoop();
    });
}

// The callback holds this window's pointer and must not outlive it.
BadMarkSetWindow::~BadMarkSetWindow() {
    if (gBadMarkSet) gBadMarkSet->changed = nullptr;
}

// A widget without the property reads as tag 0, so 0 cannot be used to look up a control.
QWidget* BadMarkSetWindow::control(int tag) const {
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("tag").toInt() == tag) return w;
    return nullptr;
}

bool BadMarkSetWindow::showPanel() {
    if (!gBadMarkSet) return false;
    gBadMarkSet->changed = [this] { refresh(); };
    refresh();
    show();
    raise();
    activateWindow();
    return true;
}

void BadMarkSetWindow::clickedTag(int tag) {
    // Disabling or hiding a focused field inside refresh() can end its editing, and that signal
    // must not count as an action.
    if (!gBadMarkSet || refreshing_) return;
    gBadMarkSet->myAction(short(tag));
    refresh();
}

void BadMarkSetWindow::refresh() {
    BadMarkSet* panel = gBadMarkSet;
    if (!panel) return;
    refreshing_ = true;
    for (const BadMarkSetItem& item : badMarkSetLayout()) {
        if (item.tag == 0) continue;
        QWidget* w = control(item.tag);
        if (!w) continue;
        const BadMarkSetControl& c = panel->control(item.tag);
        w->setEnabled(c.enabled);
        w->setVisible(c.shown);
        const QString title = QString::fromStdString(c.title);
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            box->setChecked(c.state != 0);
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            button->setText(title);
            if (button->isCheckable()) button->setChecked(c.state != 0);
        } else if (auto* field = qobject_cast<QLineEdit*>(w)) {
            // Rewriting an equal text would throw the cursor to the end while the operator types.
            if (field->text() != title) field->setText(title);
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setText(title);
            if (item.tag == kBadMarkPosition) label->setStyleSheet(c.red ? "color: red;" : "color: blue;");
        } else {
            w->update();
        }
    }
    setFixedSize(kBadMarkSetWidth, panel->panelHeight());
    if (panel->visible() && panel->timerRunning()) {
        // Starting an active timer again would restart its 100 ms, so frequent refreshes could
        // keep it from ever firing.
        if (!timer_->isActive()) timer_->start();
    } else {
        timer_->stop();
        // A stopped timer alone leaves the window up; only a panel that is no longer visible hides
        // it.
        if (!panel->visible()) hide();
    }
    refreshing_ = false;
}

void BadMarkSetWindow::closeEvent(QCloseEvent* event) {
    timer_->stop();
    // The test keeps a panel that has already closed from being closed a second time.
    if (gBadMarkSet && gBadMarkSet->visible()) gBadMarkSet->closeBox();
    event->accept();
}

BadMarkSetWindow* badMarkSetWindow() {
    // Made once and kept for the run: at exit the toolkit may already be gone.
    static BadMarkSetWindow* window = nullptr;
    if (!window && QGuiApplication::instance()) window = new BadMarkSetWindow();
    if (!window) DebugPrintfWithTime("failed to load %s nib", "BadMarkSet");
    return window;
}

void registerBadMarkSetWindow() {
    // The slot answers false both without a window and without a panel object.
    hooks::Hooks<BadMarkSetWindowHooks>::get().showBadMarkSetWindow = [] {
        BadMarkSetWindow* w = badMarkSetWindow();
        return w != nullptr && w->showPanel();
    };
}

} // namespace q7n::machine

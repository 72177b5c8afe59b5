// Qt windows of the progress models.
#include "ui/progress_windows.h"
#include "ui/qt/progress_windows_impl.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QWidget>

#include <map>
#include <memory>

#include "platform/cocoa/progress_window.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/progress_bar.h"

namespace q7n::ui {
namespace {

// In order of preference: progressFontFamily takes the first one installed.
constexpr const char* kCjkFallbacks[] = {"Noto Sans CJK JP", "Noto Sans CJK SC",    "Noto Sans CJK",
                                         "Noto Sans JP",     "Droid Sans Fallback", "WenQuanYi Zen Hei"};

// Only widget owns anything; label and bar are its Qt children and are deleted with it, so they
// must be cleared whenever it goes.
struct OlderWindow {
    std::unique_ptr<QWidget> widget;
    QLabel* label = nullptr;
    QProgressBar* bar = nullptr;
};

struct ModelWindow {
    std::unique_ptr<QWidget> widget;
    QProgressBar* bar = nullptr;
    QLabel* text = nullptr;
};

// A non-null savedOlder also marks the hooks as registered, so both saved tables are set and reset
// together.
struct ProgressState {
    OlderWindow older;
    std::map<const MyProgressWindow*, ModelWindow> models;
    std::unique_ptr<ProgressBarHooks> savedOlder;
    std::unique_ptr<cocoa::ProgressWindowHooks> savedModels;
};

ProgressState& progressUi() {
    static ProgressState s;
    return s;
}

// Serves both the screen frame reported to the models and the flip in progressQtRect, so the two
// agree even when the fixed size stands in for a missing screen.
QRect progressScreenGeometry() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry() : QRect(0, 0, 1920, 1080);
}

// Opening again replaces the earlier window, since there is a single slot for the older kind.
void olderOpened(WindowRef window, const std::string& message) {
    auto& o = progressUi().older;
    o.widget = std::make_unique<QWidget>(nullptr, Qt::Dialog | Qt::CustomizeWindowHint);
    o.widget->setObjectName("progressWindow");
    const Rect& c = window->content;
    o.widget->setGeometry(c.left, c.top, c.right - c.left, c.bottom - c.top);
    o.label = new QLabel(QString::fromStdString(message), o.widget.get());
    o.label->setGeometry(12, 0, kProgressWindowWidth - 24, 16);
    o.bar = new QProgressBar(o.widget.get());
    o.bar->setGeometry(16, 26, 288, 16);
    o.bar->setTextVisible(false);
    o.bar->setRange(0, 288);
    o.widget->show();
}

void olderBar(WindowRef, long value, long maximum) {
    auto& o = progressUi().older;
    if (!o.bar) return;
    // The upper end is at least 1 because Qt shows a range of 0 to 0 as a busy bar; a maximum of 0
    // thus gives an empty bar.
    o.bar->setRange(0, int(std::max(maximum, 1L)));
    o.bar->setValue(int(std::clamp(value, 0L, maximum)));
}

void olderMessage(WindowRef, const std::string& message) {
    if (auto* label = progressUi().older.label) label->setText(QString::fromStdString(message));
}

void olderClosed(WindowRef) {
    // Assigning an empty struct deletes the widget and nulls the child pointers, so a later
    // olderBar or olderMessage does nothing.
    progressUi().older = OlderWindow{};
}

// Screen frames have y upwards from the main screen's bottom.
QRect progressQtRect(NSRect f) {
    // The top edge in Qt is the screen height less the frame's upper edge: on a screen 1080 high,
    // y 100 with height 50 gives 1080 - 150 = 930.
    const QRect screen = progressScreenGeometry();
    return QRect(int(f.origin.x), int(float(screen.height()) - (f.origin.y + f.size.height)),
                 int(f.size.width), int(f.size.height));
}

// Builds the widget at a model's first change, then copies the model's state again at each call,
// so the hook need not say what changed.
void modelChanged(MyProgressWindow* w) {
    auto& m = progressUi().models[w];
    if (!m.widget) {
        Qt::WindowFlags flags = Qt::Tool | Qt::WindowStaysOnTopHint;
        if (w->styleMask() == cocoa::kBorderlessStyle) flags |= Qt::FramelessWindowHint;
        m.widget = std::make_unique<QWidget>(nullptr, flags);
        m.widget->setObjectName("myProgressWindow");
        m.widget->setAutoFillBackground(true);
        QPalette p = m.widget->palette();
        p.setColor(QPalette::Window, QColor(0xD6, 0xD6, 0xD6));
        m.widget->setPalette(p);
        m.bar = new QProgressBar(m.widget.get());
        m.bar->setTextVisible(false);
        m.text = new QLabel(m.widget.get());
        m.text->setAlignment(Qt::AlignCenter);
        m.text->hide();
    }
    if (w->styleMask() == cocoa::kBorderlessStyle)
        m.widget->setWindowFlags(m.widget->windowFlags() | Qt::FramelessWindowHint);
    m.widget->setWindowTitle(QString::fromStdString(w->title()));
    m.widget->setGeometry(progressQtRect(w->frame()));
    m.widget->setWindowOpacity(w->alpha());
    const auto& ind = w->indicator();
    const NSRect content = w->contentBounds();
    const NSRect bf = ind.frame;
    // Indicator frames also have y upwards, within the content: with a content height of 100, y 20
    // and height 16 the bar's top is 64.
    m.bar->setGeometry(int(bf.origin.x), int(content.size.height - (bf.origin.y + bf.size.height)),
                       int(bf.size.width), int(bf.size.height));
    if (ind.indeterminate) {
        // An empty range is how Qt is told to animate a bar without a known end.
        m.bar->setRange(0, 0);
    } else {
        m.bar->setRange(int(ind.minimum), int(ind.maximum));
        m.bar->setValue(int(ind.value));
    }
    const auto& t = w->text();
    if (t.shown) {
        QFont font(QString::fromStdString(progressFontFamily(t.font)));
        // Qt accepts only point sizes above 0, so other values fall back to 12.
        font.setPointSizeF(t.pointSize > 0 ? t.pointSize : 12);
        m.text->setFont(font);
        m.text->setText(QString::fromStdString(t.text));
        m.text->setGeometry(int(t.frame.origin.x),
                            int(content.size.height - (t.frame.origin.y + t.frame.size.height)),
                            int(t.frame.size.width), int(t.frame.size.height));
        m.text->show();
        m.text->raise();
    }
    // Comes last because changing the window flags hides a widget in Qt, and so the first showing
    // already has its geometry and contents.
    m.widget->setVisible(w->isVisible());
}

// Erasing destroys the widget with its children; a model that never had an entry is ignored.
void modelReleased(MyProgressWindow* w) {
    progressUi().models.erase(w);
}

} // namespace

// The result depends on the fonts installed at the time of the call, as the family list is read
// afresh each time.
std::string progressFontFamily(const std::string& face) {
    const QStringList families = QFontDatabase::families();
    if (!face.empty() && families.contains(QString::fromStdString(face))) return face;
    for (const char* f : kCjkFallbacks)
        if (families.contains(QString::fromLatin1(f))) return f;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString();
}

QWidget* olderProgressWidget() {
    return progressUi().older.widget.get();
}

QWidget* progressWindowWidget(const MyProgressWindow* window) {
    // Uses find because operator[] would add an empty entry for an unknown model.
    auto it = progressUi().models.find(window);
    return it == progressUi().models.end() ? nullptr : it->second.widget.get();
}

void registerQtProgressWindows() {
    auto& s = progressUi();
    // A second registration would save this module's own hooks as the earlier ones, and
    // unregistering could then no longer restore those.
    if (s.savedOlder) return;
    // Both tables are copied before any entry is replaced; entries not assigned below keep their
    // earlier functions.
    s.savedOlder = std::make_unique<ProgressBarHooks>(hooks::Hooks<ProgressBarHooks>::get());
    s.savedModels =
        std::make_unique<cocoa::ProgressWindowHooks>(hooks::Hooks<cocoa::ProgressWindowHooks>::get());
    auto& older = hooks::Hooks<ProgressBarHooks>::get();
    older.opened = olderOpened;
    older.barChanged = olderBar;
    older.messageChanged = olderMessage;
    older.closed = olderClosed;
    auto& models = hooks::Hooks<cocoa::ProgressWindowHooks>::get();
    models.mainScreenFrame = [] {
        const QRect g = progressScreenGeometry();
        return NSMakeRect(0, 0, float(g.width()), float(g.height()));
    };
    models.changed = modelChanged;
    models.released = modelReleased;
}

// Puts the saved tables back first, then drops the copies, which allows registering again, and
// destroys the remaining windows. Without a registration it does nothing.
void unregisterQtProgressWindows() {
    auto& s = progressUi();
    if (!s.savedOlder) return;
    hooks::Hooks<ProgressBarHooks>::set(*s.savedOlder);
    hooks::Hooks<cocoa::ProgressWindowHooks>::set(*s.savedModels);
    s.savedOlder.reset();
    s.savedModels.reset();
    s.older = OlderWindow{};
    s.models.clear();
}

} // namespace q7n::ui

// The Qt message box behind the alert seam, the terminal bell behind the sounds, and Qt's own
// file dialogs behind the control utilities.
//
// Invariant: a panel's session is looked at after every round of the run loop's timers, so a
// timer that stops the session closes the box within one round (10 ms), and the code the box
// returns is then the session's, never a button's.
#include "ui/qt_alerts.h"
#include "ui/qt/alert_box_impl.h"
#include "ui/qt/file_filter_impl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/system/alert_hook.h"
#include "platform/system/run_loop.h"
#include "platform/toolbox/sound.h"
#include "platform/ui/control_utilities.h"
#include "platform/ui/sounds.h"
#include "ui/nav_file.h"

namespace q7n::ui {

namespace {

// How often the run loop's timers get their turn while a panel is open.
constexpr int kTimerRoundMillis = 10;
// Where a panel sits: right of and below the top-left corner of the screen's available area.
constexpr int kPanelLeft = 30, kPanelTop = 50;

QPointer<QMessageBox> gOpenBox;

bool headless() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal") ||
           ::isatty(STDERR_FILENO) == 0;
}

void ringBell() {
    if (headless()) return;
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, "\a", 1);
}

// The sounds of the resources are heard as the bell: this desktop has no sound player of its own.
class BellPlayer final : public SoundPlayer {
public:
    UInt32 load(const std::filesystem::path& file) override {
        std::error_code ec;
        return std::filesystem::is_regular_file(file, ec) ? ++last_ : 0;
    }
    void play(UInt32) override { ringBell(); }

private:
    UInt32 last_ = 0;
};

// Swallows Escape on a panel that gives it no button (Qt would otherwise press a lone button, or
// one it takes for a cancel button).
class NoEscape final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    }
};

QMessageBox::Icon iconOf(AlertStyle style) {
    switch (style) {
    case AlertStyle::Critical:
        return QMessageBox::Critical;
    case AlertStyle::Informational:
        return QMessageBox::Information;
    case AlertStyle::Warning:
        break;
    }
    return QMessageBox::Warning;
}

struct Saved {
    AlertHooks alerts;
    SoundHooks sounds;
    UtilityHooks utilities;
};

std::unique_ptr<Saved>& saved() {
    static std::unique_ptr<Saved> s;
    return s;
}

int runMessageBox(const AlertPanel& panel, ModalSession& session) {
    // Widgets live on the main thread only: an alert from another thread is answered as without a
    // toolkit (the log and the default button).
    if (QCoreApplication::instance() == nullptr ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return saved() ? saved()->alerts.runModal(panel, session) : headlessRunModal(panel, session);
    QMessageBox box;
    box.setIcon(iconOf(panel.style));
    box.setWindowTitle(QString::fromStdString(panel.title));
    box.setText(QString::fromStdString(panel.message));
    if (!panel.informative.empty()) box.setInformativeText(QString::fromStdString(panel.informative));
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.setWindowModality(Qt::ApplicationModal);

    std::map<QAbstractButton*, int> codes;
    QPushButton* last = nullptr;
    for (std::size_t i = 0; i < panel.buttons.size(); ++i) {
        const AlertButton& b = panel.buttons[i];
        QPushButton* button = box.addButton(QString::fromStdString(b.title),
                                            i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        codes[button] = b.code;
        if (i == 0) box.setDefaultButton(button);
        last = button;
    }
    if (panel.buttons.empty()) codes[box.addButton(QMessageBox::Ok)] = 1;
    // Escape answers the last button only where the panel asks for it; elsewhere it does nothing.
    NoEscape noEscape;
    if (panel.escapeOnLastButton && panel.buttons.size() > 1)
        box.setEscapeButton(last);
    else
        box.installEventFilter(&noEscape);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        box.move(area.left() + kPanelLeft, area.top() + kPanelTop);
    }

    bool stoppedBySession = false;
    QTimer rounds;
    rounds.setInterval(kTimerRoundMillis);
    QObject::connect(&rounds, &QTimer::timeout, &box, [&] {
        runloop::RunLoop::main().fireDueTimers();
        if (session.stopped() && !stoppedBySession) {
            stoppedBySession = true;
            box.done(0);
            return;
        }
        if (!box.isActiveWindow()) {
            box.raise();
            box.activateWindow();
        }
    });
    rounds.start();

    const QPointer<QMessageBox> previous = gOpenBox;
    gOpenBox = &box;
    // A timer already due may end the panel before it is shown.
    runloop::RunLoop::main().fireDueTimers();
    if (!session.stopped()) box.exec();
    gOpenBox = previous;
    rounds.stop();

    if (session.stopped()) return session.code();
    if (auto it = codes.find(box.clickedButton()); it != codes.end()) return it->second;
    return panel.buttons.empty() ? 1 : panel.buttons.front().code;
}

using FileOffer = std::function<bool(const std::filesystem::path&)>;

std::optional<std::filesystem::path> runFileDialog(QFileDialog::FileMode mode,
                                                   const FileOffer& offered = {}) {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(mode);
    // Folders stay, so that the operator can browse.
    if (offered)
        dialog.setProxyModel(new PathFilterModel(
            [offered](const std::filesystem::path& entry, bool folder) { return folder || offered(entry); },
            &dialog));
    if (mode == QFileDialog::Directory) dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return std::filesystem::path(chosen.front().toStdString());
}

BellPlayer gBell;

} // namespace

void registerQtAlerts() {
    if (saved()) return;
    saved() = std::make_unique<Saved>(Saved{hooks::Hooks<AlertHooks>::get(), hooks::Hooks<SoundHooks>::get(),
                                            hooks::Hooks<UtilityHooks>::get()});
    hooks::Hooks<AlertHooks>::get().runModal = runMessageBox;
    hooks::Hooks<SoundHooks>::get().playAlertSound = ringBell;
    setSoundPlayer(&gBell);
    auto& u = hooks::Hooks<UtilityHooks>::get();
    u.chooseFile = [](const FileOffer& offered) { return runFileDialog(QFileDialog::ExistingFile, offered); };
    u.chooseFolder = [] { return runFileDialog(QFileDialog::Directory); };
    // The save panel is the navigation save dialog: it opens where the current program lives
    // and stops live video while it is up.
    u.chooseDestination = navChooseDestination;
}

void unregisterQtAlerts() {
    if (!saved()) return;
    hooks::Hooks<AlertHooks>::set(saved()->alerts);
    hooks::Hooks<SoundHooks>::set(saved()->sounds);
    hooks::Hooks<UtilityHooks>::set(saved()->utilities);
    setSoundPlayer(nullptr);
    saved().reset();
}

QMessageBox* openAlertBox() {
    return gOpenBox.data();
}

} // namespace q7n::ui

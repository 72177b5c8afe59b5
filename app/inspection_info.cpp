// The inspection information window.
#include "app/inspection_info.h"

#include <QCloseEvent>
#include <QLabel>
#include <QString>
#include <QWidget>

#include "files/file_hooks.h"
#include "inspection/board_listeners.h"
#include "model/settings/sys_config.h"
#include "model/settings/user_levels.h"
#include "platform/system/hooks.h"
#include "platform/system/user_defaults.h"

#include "ui_InspectionInfo.h"

namespace q7n::app {
namespace {

// The run counters: boards inspected and NG boards, side A then side B.
constexpr std::size_t kInfoBoardsInspected = kConfigLogFirst;
constexpr std::size_t kInfoNGBoards = kConfigLogFirst + 6;
constexpr long kInfoProgrammerLevel = 2;

InspectionInfo*& sharedInspectionInfo() {
    static InspectionInfo* shared = nullptr;
    return shared;
}

// From its first use on the window follows the boards' figures (while it is shown).
class InfoBoardListener final : public inspection::BoardListener {
public:
    // Goes through the visibility check, so a hidden window keeps its old texts until showWindow
    // rereads the counters.
    void boardFigures(double passedRatio) override { UpdateIncpectionInfo2(passedRatio); }
};

} // namespace

// A floating window whose close box asks its owner.
class InspectionInfo::Window : public QWidget {
public:
    // The widget has no Qt parent: the owner's unique_ptr deletes it, so the reference to the
    // owner stays valid for the widget's life.
    explicit Window(InspectionInfo& owner)
        : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), owner_(owner) {
        form.setupUi(this);
    }
    Ui::InspectionInfo form;

protected:
    // Reached by the close box but not by hide(), so showWindow(false) works at every user level.
    void closeEvent(QCloseEvent* event) override {
        if (owner_.windowShouldClose())
            event->accept();
        else
            event->ignore();
    }

private:
    InspectionInfo& owner_;
};

// The font is set in the body because window_ is declared before params_ and is therefore built
// while params_ is still uninitialised.
InspectionInfo::InspectionInfo() : window_(std::make_unique<Window>(*this)) {
    QFont font = window_->font();
    font.setPointSize(params_.fontSize);
    window_->setFont(font);
}

// Defined here because unique_ptr needs the complete Window type to delete it.
InspectionInfo::~InspectionInfo() = default;

InspectionInfo& InspectionInfo::getSharedObject() {
    // Lives to the end of the run, as the window it owns.
    if (sharedInspectionInfo() == nullptr) {
        // The pointer is set before the listener is registered, so that a call from the boards
        // finds the instance; the listener is static to keep the registered address valid.
        sharedInspectionInfo() = new InspectionInfo();
        static InfoBoardListener listener;
        inspection::listenToBoards(&listener);
    }
    return *sharedInspectionInfo();
}

InspectionInfo* InspectionInfo::existing() {
    return sharedInspectionInfo();
}

QWidget* InspectionInfo::window() const {
    return window_.get();
}

bool InspectionInfo::isShowWindow() const {
    return window_ && window_->isVisible();
}

bool InspectionInfo::shouldShowWindow() {
    return UserDefaults::standard().boolForKey(kShouldShowInspectionInfoKey);
}

void InspectionInfo::setShowWindowAtPreference(bool flag) {
    auto& defaults = UserDefaults::standard();
    defaults.set(kShouldShowInspectionInfoKey, plist::Value{flag});
    defaults.synchronize();
}

void InspectionInfo::showWindow(bool show) {
    // An unchanged state also leaves the stored default as it is.
    if (!window_ || isShowWindow() == show) return;
    if (show) {
        updateParam(-1);
        window_->show();
        window_->raise();
        window_->activateWindow();
    } else {
        window_->hide();
    }
    setShowWindowAtPreference(show);
}

// With 60 and 40 boards inspected and 3 and 2 of them NG, the first four fields show 100, 95, 5
// and 0.950. A value of -1 stands for no ratio: the last field then shows 0.000 in place of the
// earlier ratio.
void InspectionInfo::updateParam(double value) {
    const long inspected = myConfig[kInfoBoardsInspected] + myConfig[kInfoBoardsInspected + 1];
    const long ng = myConfig[kInfoNGBoards] + myConfig[kInfoNGBoards + 1];
    params_.param1 = inspected;
    params_.param2 = inspected - ng;
    params_.param3 = ng;
    // The casts prevent an integer division, which would give 0 for 95 / 100.
    params_.param4 = inspected != 0 ? double(inspected - ng) / double(inspected) : 0.0;
    params_.param5 = value >= 0 ? value : 0.0;
    if (!window_) return;
    Ui::InspectionInfo& f = window_->form;
    f.param1->setText(QString::number(params_.param1));
    f.param2->setText(QString::number(params_.param2));
    f.param3->setText(QString::number(params_.param3));
    f.param4->setText(QString::number(params_.param4, 'f', 3));
    f.param5->setText(QString::number(*params_.param5, 'f', 3));
}

bool InspectionInfo::windowShouldClose() {
    if (getUserLevel() != kInfoProgrammerLevel) return false;
    // An accepted close hides the window without passing through showWindow, so the default has to
    // be cleared here.
    setShowWindowAtPreference(false);
    return true;
}

bool shouldShowInspectionInfo() {
    return InspectionInfo::shouldShowWindow();
}

// Makes the instance and its window on first use, even when show is 0.
void ShowInspectionInfo(short show) {
    InspectionInfo::getSharedObject().showWindow(show != 0);
}

void UpdateIncpectionInfo2(double value) {
    // A window never made is not shown: nothing to refresh.
    if (InspectionInfo* info = InspectionInfo::existing(); info != nullptr && info->isShowWindow())
        info->updateParam(value);
}

void UpdateIncpectionInfo() {
    UpdateIncpectionInfo2(-1);
}

// The hook makes no window by itself, since the refresh looks only for an existing, visible one.
void registerInspectionInfo() {
    hooks::Hooks<files::InspectionFileHooks>::get().updateInspectionInfo = [] { UpdateIncpectionInfo(); };
}

} // namespace q7n::app

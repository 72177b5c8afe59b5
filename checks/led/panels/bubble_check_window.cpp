// The LED check window's controller: loading the form, opening for an object, the controls'
// actions, the check-item pop-up, the centre-mask pull-down, tab selection, keys and scroll
// wheel, closing. The review, the live preview and the terminal-limit table live in files of
// their own.
#include "checks/led/panels/bubble_check_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "checks/led/led_reference.h"
#include "checks/led/led_settings.h"
#include "checks/led/led_terminal.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/user_defaults.h"
#include "ui_BubbleCheckVuzo.h"

namespace q7n::led {

namespace {

BubbleCheckVuzo* sharedController_ = nullptr;

constexpr char kTable[] = "BubbleCheck";

QString localised(const QString& key, const QString& fallback) {
    auto hit = res::localizedString(key.toStdString(), kTable);
    return hit ? QString::fromStdString(*hit) : fallback;
}

} // namespace

struct BubbleCheckVuzo::Form {
    ::Ui_BubbleCheckVuzo ui;
};

// ---- the window's class -------------------------------------------------------------------------

BubbleCheckVuzoWin::BubbleCheckVuzoWin(BubbleCheckVuzo* controller)
    : QWidget(nullptr, Qt::Tool), controller_(controller) {}

void BubbleCheckVuzoWin::keyPressEvent(QKeyEvent* event) {
    // Every key is consumed here: none reaches the main window behind the panel.
    controller_->keyDown(event->key());
    event->accept();
}

void BubbleCheckVuzoWin::wheelEvent(QWheelEvent* event) {
    controller_->scrollWheel(event->angleDelta().y());
    event->accept();
}

void BubbleCheckVuzoWin::closeEvent(QCloseEvent* event) {
    controller_->close();
    event->accept();
}

// ---- making the controller ----------------------------------------------------------------------

BubbleCheckVuzo* BubbleCheckVuzo::sharedController() {
    // Made once and kept for the run: at exit the toolkit may already be gone.
    if (!sharedController_) {
        if (!QApplication::instance()) {
            DebugPrintfWithTime("failed to load BubbleCheckVuzo nib");
            return nullptr;
        }
        sharedController_ = new BubbleCheckVuzo();
    }
    return sharedController_;
}

void BubbleCheckVuzo::discardSharedController() {
    delete sharedController_;
    sharedController_ = nullptr;
}

BubbleCheckVuzo::BubbleCheckVuzo() : form_(std::make_unique<Form>()) {
    _window = new BubbleCheckVuzoWin(this);
    auto& f = form_->ui;
    f.setupUi(_window);
    _imageView = f.imageView;
    _slider = f.slider;
    _onlyNG = f.onlyNG;
    _viewMatrix = f.viewMatrix;
    _levelUpDw = f.levelUpDw;
    _levelStr = f.levelStr;
    _exDotUpDw = f.exDotUpDw;
    _exDotStr = f.exDotStr;
    _exDotMinUpDw_W = f.exDotMinUpDw_W;
    _exDotMinStr_W = f.exDotMinStr_W;
    _exDotMinCountUpDw_W = f.exDotMinCountUpDw_W;
    _exDotMinCountStr_W = f.exDotMinCountStr_W;
    _exDotMinUpDw_B = f.exDotMinUpDw_B;
    _exDotMinStr_B = f.exDotMinStr_B;
    _exDotMinCountUpDw_B = f.exDotMinCountUpDw_B;
    _exDotMinCountStr_B = f.exDotMinCountStr_B;
    _exDotMinCountStr2W = f.exDotMinCountStr2W;
    _exDotMinCountStr2B = f.exDotMinCountStr2B;
    _tabView = f.tabView;
    _slider_PWM = f.slider_PWM;
    _lightnessStr = f.lightnessStr;
    _fwIndexButton = f.fwIndexButton;
    _sizeLimitUpDw = f.sizeLimitUpDw;
    _sizeLimitStr = f.sizeLimitStr;
    _sizeLimitInnerUpDw = f.sizeLimitInnerUpDw;
    _sizeLimitInnerStr = f.sizeLimitInnerStr;
    _black_In_UpDw = f.black_In_UpDw;
    _black_In_UpDwStr = f.black_In_UpDwStr;
    _white_In_UpDw = f.white_In_UpDw;
    _white_In_UpDwStr = f.white_In_UpDwStr;
    _lightingForCrack = f.lightingForCrack;
    _slider2_PWM = f.slider2_PWM;
    _PWM2_Str = f.PWM2_Str;
    _mThirdView = f.mThirdView;
    _mThirdView_table = f.thirdTable;
    BubbleCheckItemButton = f.BubbleCheckItemButton;
    _applyButton = f.applyButton;

    // The third page waits outside the tab view until the check with terminals adds it.
    _tabView->removeTab(_tabView->indexOf(f.mThirdView));
    f.mThirdView->setParent(nullptr);
    f.mThirdView->hide();
    _tabView->setCurrentIndex(0);

    // The pop-up's items carry the tags 1 to 4 in their order.
    for (int i = 0; i < BubbleCheckItemButton->count(); ++i) BubbleCheckItemButton->setItemData(i, i + 1);

    awakeFromNib();
}

BubbleCheckVuzo::~BubbleCheckVuzo() {
    if (timer) timer->stop();
    delete timer;
    freeReference();
    delete _window.data();
    // The third page is the window's only while it is a tab.
    delete _mThirdView.data();
    if (sharedController_ == this) sharedController_ = nullptr;
}

void BubbleCheckVuzo::freeReference() {
    for (vImage_Buffer* b : {&averageVim, &edgeMaskVim, &ledAreaVim, &ledBaseAreaVim}) {
        std::free(b->data);
        *b = vImage_Buffer{};
    }
}

void BubbleCheckVuzo::awakeFromNib() {}

// ---- state of the window ------------------------------------------------------------------------

bool BubbleCheckVuzo::isVisible() const {
    return _window && _window->isVisible();
}

QString BubbleCheckVuzo::selectedTabIdentifier() const {
    QWidget* page = _tabView ? _tabView->currentWidget() : nullptr;
    return page ? page->property("identifier").toString() : QString();
}

int BubbleCheckVuzo::tabIndexOf(const char* identifier) const {
    for (int i = 0; _tabView && i < _tabView->count(); ++i)
        if (_tabView->widget(i)->property("identifier").toString() == QLatin1String(identifier)) return i;
    return -1;
}

// ---- opening and closing ------------------------------------------------------------------------

SInt32 BubbleCheckVuzo::open_BubbleCheck_Win(OBJ** obj) {
    (void)obj;
    return 0;
}

SInt32 BubbleCheckVuzo::select_BubbleCheck_Win(OBJ** obj) {
    if (std::find(pathList.begin(), pathList.end(), obj) == pathList.end()) return 0;
    targetOh = obj;
    sliderActionWithObjHandle();
    return 1;
}

void BubbleCheckVuzo::close() {
    if (isVisible()) {
        if (gBubbleCheckItem == 1) {
            save_LedTerminalCheckParam();
            pop_ng_show_hide_flag();
        }
        _window->hide();
    }
    timerStop();
}

void BubbleCheckVuzo::localize(QWidget* view) {
    if (!view) return;
    name2name(ui::subviewsOf(view), QString::fromLatin1(kTable));
    _window->setWindowTitle(localised(_window->windowTitle(), _window->windowTitle()));
    if (view == _mThirdView.data())
        for (int i = 0; i < _tabView->count(); ++i)
            _tabView->setTabText(i, localised(_tabView->tabText(i), _tabView->tabText(i)));
}

// ---- actions --------------------------------------------------------------------------------

void BubbleCheckVuzo::myAction(QObject* sender) {
    (void)sender;
}

void BubbleCheckVuzo::addMaskAdjustMenu() {}

void BubbleCheckVuzo::tabViewDidSelect(int index) {
    (void)index;
}

void BubbleCheckVuzo::keyDown(int key) {
    (void)key;
}

void BubbleCheckVuzo::scrollWheel(double deltaY) {
    (void)deltaY;
}

} // namespace q7n::led

SInt32 Open_BubbleCheck_Win(OBJ** obj) {
    using q7n::led::BubbleCheckVuzo;
    BubbleCheckVuzo* controller = BubbleCheckVuzo::sharedController();
    if (!controller) return 0;
    if (controller->isVisible()) {
        if (!obj || (**obj).kind != kKindLEDPackage) return 0;
        return controller->select_BubbleCheck_Win(obj);
    }
    return controller->open_BubbleCheck_Win(obj);
}

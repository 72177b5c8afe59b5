// The LED check window's controller: loading the form, opening for an object, the controls'
// actions, the check-item pop-up, the centre-mask pull-down, tab selection, keys and scroll
// wheel, closing. The review, the live preview and the terminal-limit table live in files of
// their own.
#include "checks/led/panels/bubble_check_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "calibration/panels/temp_calib_vuzo.h"
#include "checks/led/led_horizontal.h"
#include "checks/led/led_reference.h"
#include "checks/led/led_settings.h"
#include "checks/led/led_terminal.h"
#include "checks/matching/crack_detection.h"
#include "editor/boardview/obj_selection.h"
#include "machine/calibration_port.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/user_defaults.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui_BubbleCheckVuzo.h"

namespace q7n::led {

namespace {

// The one controller, held as a plain pointer. The destructor clears it when it points at the
// object being destroyed, so sharedController can build a fresh one afterwards.
BubbleCheckVuzo* sharedController_ = nullptr;

constexpr char kTable[] = "BubbleCheck";

// Looks the text up in the window's string table and answers the fallback when there is no entry.
// Callers that pass the same text as key and fallback can therefore run again on a translated
// text: it misses and stays as it is.
QString localised(const QString& key, const QString& fallback) {
    auto hit = res::localizedString(key.toStdString(), kTable);
    return hit ? QString::fromStdString(*hit) : fallback;
}

} // namespace

// Wraps the generated form class, whose header is included here. Code that creates or destroys a
// Form needs this definition in sight, which is why the constructor and destructor stay in this
// source file.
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

// The event arrives while the window is still visible, so close() takes its full path, with the
// limits saved and the NG display popped, before it hides the window itself.
void BubbleCheckVuzoWin::closeEvent(QCloseEvent* event) {
    controller_->close();
    event->accept();
}

// ---- making the controller ----------------------------------------------------------------------

BubbleCheckVuzo* BubbleCheckVuzo::sharedController() {
    // Made once and kept for the run: at exit the toolkit may already be gone.
    if (!sharedController_) {
        // A widget cannot be created without the application object. The pointer stays null in
        // that case, so a later call tries again, and callers have to check for null as
        // Open_BubbleCheck_Win does.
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

// The order matters: the form fills the window, the control pointers are taken from it, the third
// page is detached and the pop-up tags are set. awakeFromNib comes last because it uses all of
// these.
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
    // Removing a tab does not delete its page or free it from the tab view's ownership. Clearing
    // the parent does, which is why the destructor has to delete the page separately.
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
    // The window goes first because it destroys the pages it still owns; a third page without a
    // parent is left for the delete below.
    delete _window.data();
    // The third page is the window's only while it is a tab.
    delete _mThirdView.data();
    if (sharedController_ == this) sharedController_ = nullptr;
}

// Frees the reference pictures and empties their descriptions. The null data pointer left behind
// is what sliderAction and argbImage test for "no picture", and it makes a second call harmless,
// since free accepts null.
void BubbleCheckVuzo::freeReference() {
    for (vImage_Buffer* b : {&averageVim, &edgeMaskVim, &ledAreaVim, &ledBaseAreaVim}) {
        std::free(b->data);
        *b = vImage_Buffer{};
    }
}

void BubbleCheckVuzo::awakeFromNib() {
    // The check-item pop-up: the plain terminal item names its end, and the other end follows it.
    QComboBox* items = BubbleCheckItemButton;
    for (int i = 0; i < items->count(); ++i)
        if (items->itemData(i).toInt() == 2) items->setItemText(i, QStringLiteral("Item2R"));
    // The new entry continues the numbering: with four items from the form the last tag is 4, so
    // this one becomes 5, the highest tag checkItemAction accepts. It has to exist before index 4
    // can be selected below.
    const int lastTag = items->count() ? items->itemData(items->count() - 1).toInt() : 0;
    const QString picture = QString::fromStdString((res::folder() / "images" / "BubbleItem3.png").string());
    items->addItem(QIcon(picture), QStringLiteral("Item2L"), lastTag + 1);

    if (gBubbleCheckItem == 1) {
        addThirdPanel();
        // The inverse of checkItemAction, with the index one below the tag. With gLEDItem 0 and
        // gLED_Direction 1 the index is 1 + 1 = 2, which is tag 3; gLEDItem 1 gives index 3 (tag
        // 4) and gLEDItem 2 gives index 4 (tag 5).
        int index = 1 + (gLED_Direction != 0);
        if (gLEDItem & 1)
            index = 3;
        else if (gLEDItem & 2)
            index = 4;
        QSignalBlocker quiet(items);
        items->setCurrentIndex(index);
    } else {
        enableTab2Item(true);
    }

    // The same ceiling as in ledOpeningLevels, so an opening level fits the field. The four dust
    // fields below stop at 100, which keeps them inside the UInt8 members that myAction casts them
    // to.
    _exDotUpDw->setMaximum(9999);
    for (QSpinBox* s : {_exDotMinUpDw_W, _exDotMinCountUpDw_W, _exDotMinUpDw_B, _exDotMinCountUpDw_B})
        s->setMaximum(100);

    // Connected only after the ranges and starting values are in place, so that none of the
    // setting up above is taken for an operator's action.
    connectControls();
    localize(_window);
    // Runs once from the event loop, after the constructor has returned. With the controller as
    // context the call is dropped if the controller is destroyed first.
    QTimer::singleShot(100, this, [this] { addMaskAdjustMenu(); });
}

// Binds the sending control into each closure, because myAction tells the controls apart by their
// tag alone. A new control therefore needs both a tag and a case there.
void BubbleCheckVuzo::connectControls() {
    auto send = [this](QObject* sender) { return [this, sender] { myAction(sender); }; };
    // valueChanged also fires when code sets the value, not just on the operator's input. Code
    // that loads these fields must go through setQuietly, or it would run myAction in the middle
    // of loading.
    for (QSpinBox* s :
         {_levelUpDw, _exDotUpDw, _sizeLimitUpDw, _sizeLimitInnerUpDw, _black_In_UpDw, _white_In_UpDw,
          _exDotMinUpDw_W, _exDotMinCountUpDw_W, _exDotMinUpDw_B, _exDotMinCountUpDw_B})
        connect(s, &QSpinBox::valueChanged, this, send(s));
    connect(_slider, &QSlider::valueChanged, this, send(_slider));
    // A click on a cell is sent with the matrix as the sender, so myAction sees the matrix's tag
    // and then asks which row is selected.
    for (QObject* cell : ui::matrixCells(_viewMatrix))
        if (auto* b = qobject_cast<QAbstractButton*>(cell))
            connect(b, &QAbstractButton::clicked, this, send(_viewMatrix));
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(_applyButton), _onlyNG,
                               static_cast<QAbstractButton*>(_fwIndexButton), _lightingForCrack})
        connect(b, &QAbstractButton::clicked, this, send(b));
    // activated is sent for the operator's choice and not for a selection made by code. It also
    // comes when the current item is picked again, so checkItemAction must cope with a repeated
    // tag.
    connect(BubbleCheckItemButton, &QComboBox::activated, this, send(BubbleCheckItemButton));
    connect(_slider_PWM, &QSlider::valueChanged, this, [this] { calibAction(); });
    connect(_slider2_PWM, &QSlider::valueChanged, this, [this] { calibAction2(); });
    // This also fires when code changes the page; open_BubbleCheck_Win relies on that to restart
    // the preview.
    connect(_tabView, &QTabWidget::currentChanged, this, [this](int index) { tabViewDidSelect(index); });
    // The third view's buttons act through their own handler, also while the view is no tab.
    for (QAbstractButton* b : _mThirdView->findChildren<QAbstractButton*>())
        connect(b, &QAbstractButton::clicked, this, [this, b] { myAction3(b); });
}

// ---- helpers ------------------------------------------------------------------------------------

namespace {

// Sets the value without a valueChanged signal, so no action runs. The text beside the spin box is
// not updated by this; the caller sets it.
void setQuietly(QSpinBox* s, int value) {
    QSignalBlocker quiet(s);
    s->setValue(value);
}

// The size limits are held in hundredths of a millimetre: 15 shows as "0.15 mm".
QString millimetres(int units) {
    return QString::asprintf("%0.2f mm", units / 100.0);
}

QString hundredths(int value) {
    return QString::number(value / 100.0, 'f', 2);
}

bool isLedPackage(OBJ** o) {
    return o && *o && (**o).kind == kKindLEDPackage;
}

void storeDefault(const char* key, long value) {
    UserDefaults::standard().set(key, plist::Value{value});
}

} // namespace

// Sets both palette roles because labels draw with WindowText while edit fields draw with Text.
void setTextColour(QWidget* field, const QColor& colour) {
    if (!field) return;
    QPalette palette = field->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    field->setPalette(palette);
}

// Brings stored levels into the working ranges, 16 to 64 for detect and 1 to 9999 for dots. Zero,
// as passed for no object, gives 32 and 4. The order counts: 14 and below fall back to 32, while
// 15 is raised to 16; 80 becomes 64 and 12000 dots become 9999.
LedOpeningLevels ledOpeningLevels(SInt32 detect, SInt32 dots) {
    if (detect <= 14) detect = 32;
    if (dots <= 0) dots = 4;
    if (detect == 15) detect = 16;
    if (detect >= 65) detect = 64;
    if (dots >= 10000) dots = 9999;
    return {detect, dots};
}

// Copies a buffer of A, R, G, B bytes into a picture of its own, so the buffer may be freed
// afterwards. Each row starts from rowBytes and not from the width, since rows may be padded. An
// empty buffer gives a null image.
QImage argbImage(const vImage_Buffer& b) {
    if (!b.data || b.width == 0 || b.height == 0) return {};
    QImage image(int(b.width), int(b.height), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = static_cast<const UInt8*>(b.data) + std::size_t(y) * b.rowBytes;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x, row += 4) out[x] = qRgba(row[1], row[2], row[3], row[0]);
    }
    return image;
}

// An empty list gives sliderMaximum -1 while the slider itself keeps the range 0 to 0. Signals are
// blocked because a shrinking range can move the value, which would redraw before the caller has
// finished.
void BubbleCheckVuzo::setSliderCount(int count) {
    sliderMaximum = count - 1;
    QSignalBlocker quiet(_slider);
    _slider->setRange(0, std::max(0, sliderMaximum));
    _slider->setTickInterval(1);
}

// Clamps to the maximum first and to 0 last, so that a maximum of -1 still ends at 0. With five
// pictures, 7 becomes 4 and -1 becomes 0. A narrowed list has a shorter slider range, which then
// limits the value further. The caller redraws.
void BubbleCheckVuzo::setSliderIndex(int index) {
    index = std::max(std::min(index, int(sliderMaximum)), 0);
    QSignalBlocker quiet(_slider);
    _slider->setValue(index);
}

// Loads the fields quietly: a signal here would reach cases 8 and 9 of myAction, which write to
// the selected package and hold one limit against the other.
void BubbleCheckVuzo::setSizeLimitFields() {
    setQuietly(_sizeLimitUpDw, _sizeLimitLevel);
    setQuietly(_sizeLimitInnerUpDw, _sizeLimitInner);
    _sizeLimitStr->setText(millimetres(_sizeLimitLevel));
    _sizeLimitInnerStr->setText(millimetres(_sizeLimitInner));
}

void BubbleCheckVuzo::setDustFields() {
    const DustFindParam& d = dustFindParam;
    setQuietly(_black_In_UpDw, d.black_In);
    _black_In_UpDwStr->setText(QString::number(d.black_In));
    setQuietly(_white_In_UpDw, d.white_In);
    _white_In_UpDwStr->setText(QString::number(d.white_In));
    setQuietly(_exDotMinUpDw_W, d.exDotsMinW);
    _exDotMinStr_W->setText(hundredths(d.exDotsMinW));
    setQuietly(_exDotMinCountUpDw_W, d.exDotsMinCountW);
    _exDotMinCountStr_W->setText(QString::number(d.exDotsMinCountW));
    setQuietly(_exDotMinUpDw_B, d.exDotsMinB);
    _exDotMinStr_B->setText(hundredths(d.exDotsMinB));
    setQuietly(_exDotMinCountUpDw_B, d.exDotsMinCountB);
    _exDotMinCountStr_B->setText(QString::number(d.exDotsMinCountB));
}

// ---- state of the window ------------------------------------------------------------------------

bool BubbleCheckVuzo::isVisible() const {
    return _window && _window->isVisible();
}

// The page's identifier property, not its position, names the tab. Empty when there is no page or
// the page has no identifier.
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
    // Read before the tabs are touched, so that the preview can be brought back at the end if it
    // was the selected tab.
    const bool previewShown = selectedTabIdentifier() == QLatin1String("2");
    ng_show_hide_flag = 0;
    _imageView->clear();
    pathList.clear();
    detect_pathList.clear();
    for (vImage_Buffer* b : {&averageVim, &edgeMaskVim}) {
        std::free(b->data);
        *b = vImage_Buffer{};
    }

    const bool known = obj && *obj;
    const LedOpeningLevels levels = ledOpeningLevels(known ? obj::get<SInt16>(obj, kObjLedDetectLevel) : 0,
                                                     known ? obj::get<SInt16>(obj, kObjLedDotsLevel) : 0);
    _detectLevel = levels.detect;
    _exDotsLevel = levels.dots;
    setQuietly(_levelUpDw, _detectLevel);
    _levelStr->setText(QString::number(32 - _detectLevel));
    setQuietly(_exDotUpDw, _exDotsLevel);
    _exDotStr->setText(QString::number(_exDotsLevel));
    _lightnessStr->setText(QStringLiteral("50"));
    _window->show();
    _window->raise();

    // Fills the average picture, the edge mask and the list of objects together. The slider, the
    // only-NG analysis and the LED areas below all work from these, so it has to come before them.
    numOfImage = makeAverageVim(&averageVim, &edgeMaskVim, &pathList);
    if (!previewShown && numOfImage > 0) _imageView->setPixmap(QPixmap::fromImage(argbImage(averageVim)));

    setSliderCount(numOfImage);
    // Must be set before onlyNGAction, which ends by moving the slider to the picture of this
    // object.
    targetOh = obj;
    onlyNGAction();
    sliderActionWithObjHandle();
    // Going through the first tab makes the second call a real change. If the preview tab was
    // already current, selecting it again would send no signal, and the timer stopped by close()
    // would not start again.
    _tabView->setCurrentIndex(0);
    _tabView->setCurrentIndex(previewShown ? 1 : 0);

    if (known) {
        _sizeLimitLevel = obj::get<SInt16>(obj, kObjLedBubbleLimit);
        // A candidate size of 0 counts as not set. The default 15 (0.15 mm) is written into the
        // object itself, so merely opening the window changes such an object.
        if (obj::get<SInt16>(obj, kObjLedCandidateSize) == 0) obj::set<SInt16>(obj, kObjLedCandidateSize, 15);
        _sizeLimitInner = obj::get<SInt16>(obj, kObjLedCandidateSize);
    }
    setSizeLimitFields();

    if (known) dustFindParam = dustFindParamOf(obj);
    if (!known || dustFindParam.version == 0) {
        // A package never set up here starts from the evaluation's plain thresholds.
        dustFindParam = DustFindParam{};
        // Version 0 marks settings that were never stored. Setting 1 here lets applyToObjects hand
        // the packages settings that the next opening accepts. black_In starts at a quarter of the
        // detect level: 32 gives 8 and 64 gives 16.
        dustFindParam.version = 1;
        dustFindParam.black_In = SInt16((_detectLevel / 2) / 2);
    }
    // The window's copy carries no findings; applyToObjects puts each object's own bits back. The
    // clamp below keeps black_In equal to what its spin box can show, since the box would
    // otherwise limit the value silently.
    dustFindParam.NG_Bits = 0;
    dustFindParam.black_In =
        SInt16(std::clamp<int>(dustFindParam.black_In, _black_In_UpDw->minimum(), _black_In_UpDw->maximum()));
    setDustFields();

    if (numOfImage != 0) {
        for (vImage_Buffer* b : {&ledAreaVim, &ledBaseAreaVim}) {
            std::free(b->data);
            *b = vImage_Buffer{};
        }
        // Derives both area pictures from the average, so it runs only when there are pictures.
        // The threshold below is taken from the new area, and only while its count is 0; otherwise
        // the present value is kept.
        ledAreaVim_Rect = makeLedAreaVim(&averageVim, &ledAreaVim, &ledBaseAreaVim);
        if (_bubbleCheckThreshold_count == 0)
            _bubbleCheckThreshold = getBubbleCheckThreshold(&averageVim, &ledAreaVim);
    }
    return 0;
}

// Moves an open window to another object without rebuilding the reference. An object outside the
// full list changes nothing and gives 0. One that the only-NG list has left out becomes the
// target, but the slider stays where it is.
SInt32 BubbleCheckVuzo::select_BubbleCheck_Win(OBJ** obj) {
    if (std::find(pathList.begin(), pathList.end(), obj) == pathList.end()) return 0;
    targetOh = obj;
    sliderActionWithObjHandle();
    return 1;
}

// Saving and popping happen only while the window is shown, so a repeated call does no more than
// stop the timer. The limits are saved just for the check with terminals.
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

// The tab titles are translated here only when the third page is passed, because addThirdPanel
// gives its tab an untranslated title. Call this after the page has been added.
void BubbleCheckVuzo::localize(QWidget* view) {
    if (!view) return;
    name2name(ui::subviewsOf(view), QString::fromLatin1(kTable));
    _window->setWindowTitle(localised(_window->windowTitle(), _window->windowTitle()));
    if (view == _mThirdView.data())
        for (int i = 0; i < _tabView->count(); ++i)
            _tabView->setTabText(i, localised(_tabView->tabText(i), _tabView->tabText(i)));
}

// ---- actions --------------------------------------------------------------------------------

void BubbleCheckVuzo::applyToObjects() {
    // Gives the same settings to every LED package on the three side lists, not just to the one
    // the window was opened for. Objects of other kinds are passed over, since these offsets
    // belong to LED packages.
    for (long side = 0; side <= 2; ++side)
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) {
            if ((**o).kind != kKindLEDPackage) continue;
            obj::set<SInt16>(o, kObjLedDetectLevel, SInt16(_detectLevel));
            obj::set<SInt16>(o, kObjLedDotsLevel, SInt16(_exDotsLevel));
            obj::set<SInt16>(o, kObjLedSetUp, 1);
            obj::set<SInt16>(o, kObjLedBubbleLimit, SInt16(_sizeLimitLevel));
            obj::set<SInt16>(o, kObjLedCandidateSize, SInt16(_sizeLimitInner));
            // The result bits are the object's own finding, not a setting.
            DustFindParam p = dustFindParam;
            p.NG_Bits = dustFindParamOf(o).NG_Bits;
            setDustFindParam(o, p);
        }
    ++upeddata;
}

// The button does not exist until addMaskAdjustMenu has run. It belongs to view item 2 of the
// check with terminals, and bit 2 of gLEDItem rules it out.
void BubbleCheckVuzo::updateCentreMaskVisibility() {
    if (!maskLevelMenubutton) return;
    const bool shown = _viewItem == 2 && !(gLEDItem & 2) && gBubbleCheckItem == 1;
    maskLevelMenubutton->setVisible(shown);
}

// The single entry for the tagged controls. Most cases take the new value into the window's own
// state, refresh the text and redraw through sliderAction; the packages get these values when
// button 1 applies them.
void BubbleCheckVuzo::myAction(QObject* sender) {
    const int tag = ui::tagOf(sender);
    const bool option = checkKey(kKeyMaskOption) != 0;
    switch (tag) {
    case 1:
        if (option) {
            // With Option held, the button neither closes nor applies: it goes to the object whose
            // picture is shown and selects it. The bounds check matters for an empty list, where
            // the slider still reads 0.
            const auto& list = currentList();
            const int i = _slider->value();
            if (i >= 0 && std::size_t(i) < list.size()) {
                OBJ** shown = list[std::size_t(i)];
                Aptp((**shown).moveX, (**shown).moveY);
                boardview::selObj(shown);
            }
        } else {
            close();
            applyToObjects();
        }
        break;
    case 2:
        onlyNGAction();
        break;
    case 3:
        // The row is the view item: 0 shows the stored picture, 1 and 2 the evaluated one. It must
        // be taken over before the two calls below, which both read it.
        _viewItem = ui::MyDITL::selectedMatrixRow(_window, 3);
        updateCentreMaskVisibility();
        sliderAction();
        break;
    case 4:
        sliderAction();
        break;
    case 5:
        _detectLevel = _levelUpDw->value();
        // The text counts the other way round from the level, with 32 as zero: level 16 shows 16,
        // and level 64 shows -32.
        _levelStr->setText(QString::number(32 - _detectLevel));
        sliderAction();
        break;
    case 6:
        _exDotsLevel = _exDotUpDw->value();
        _exDotStr->setText(QString::number(_exDotsLevel));
        sliderAction();
        break;
    case 7:
        openCameraSetting();
        break;
    case 8: {
        // The outer limit may not fall below the inner one. With an inner limit of 15, entering 10
        // puts the spin box back to 15, quietly so that this case does not run again.
        int v = _sizeLimitUpDw->value();
        if (v < _sizeLimitInner) {
            v = _sizeLimitInner;
            setQuietly(_sizeLimitUpDw, v);
        }
        _sizeLimitLevel = v;
        _sizeLimitStr->setText(millimetres(v));
        // Unlike the levels, the size limits are written to the selected package at once, without
        // waiting for the apply button.
        if (isLedPackage(gSelObj)) obj::set<SInt16>(gSelObj, kObjLedBubbleLimit, SInt16(v));
        express_ = 30;
        break;
    }
    case 9: {
        // The mirror of case 8: the inner limit may not pass the outer one, so with an outer limit
        // of 40 an entry of 45 becomes 40.
        int v = _sizeLimitInnerUpDw->value();
        if (v > _sizeLimitLevel) {
            v = _sizeLimitLevel;
            setQuietly(_sizeLimitInnerUpDw, v);
        }
        _sizeLimitInner = v;
        _sizeLimitInnerStr->setText(millimetres(v));
        if (isLedPackage(gSelObj)) obj::set<SInt16>(gSelObj, kObjLedCandidateSize, SInt16(v));
        express_ = 30;
        break;
    }
    case 10:
        dustFindParam.black_In = SInt16(_black_In_UpDw->value());
        _black_In_UpDwStr->setText(QString::number(dustFindParam.black_In));
        sliderAction();
        break;
    case 11:
        dustFindParam.white_In = SInt16(_white_In_UpDw->value());
        _white_In_UpDwStr->setText(QString::number(dustFindParam.white_In));
        sliderAction();
        break;
    case 12:
        // With no current item the data converts to 0, which checkItemAction refuses.
        checkItemAction(BubbleCheckItemButton->currentData().toInt());
        break;
    case 13:
        dustFindParam.exDotsMinW = UInt8(_exDotMinUpDw_W->value());
        _exDotMinStr_W->setText(hundredths(dustFindParam.exDotsMinW));
        sliderAction();
        break;
    case 14:
        dustFindParam.exDotsMinCountW = UInt8(_exDotMinCountUpDw_W->value());
        _exDotMinCountStr_W->setText(QString::number(dustFindParam.exDotsMinCountW));
        sliderAction();
        break;
    case 15:
        dustFindParam.exDotsMinB = UInt8(_exDotMinUpDw_B->value());
        _exDotMinStr_B->setText(hundredths(dustFindParam.exDotsMinB));
        sliderAction();
        break;
    case 16:
        dustFindParam.exDotsMinCountB = UInt8(_exDotMinCountUpDw_B->value());
        _exDotMinCountStr_B->setText(QString::number(dustFindParam.exDotsMinCountB));
        sliderAction();
        break;
    case 17: {
        const bool on = _lightingForCrack->isChecked();
        set_Crack_DOAL_Enable(on ? 1 : 0);
        _slider2_PWM->setEnabled(on);
        // Option counts only while switching the lighting on, where it toggles the crack position
        // setting. The text then shows the state as enableTab2Item does: grey for off, blue for on
        // with the setting nonzero, black for on without it.
        if (on && option) set_matchingCrackPos(get_matchingCrackPos() ? 0 : 1);
        setTextColour(_PWM2_Str, !on                      ? QColor(Qt::gray)
                                 : get_matchingCrackPos() ? QColor(Qt::blue)
                                                          : QColor(Qt::black));
        break;
    }
    default:
        if (tag >= 100 && tag <= 107) centreMaskAction(sender);
        break;
    }
}

// Turns the pop-up's tag into three globals: tag 1 leaves the check with terminals, and tags 2 to
// 5 turn it on. Tag 2 means gLEDItem 0 with direction 0, tag 3 the same with direction 1, tag 4
// gLEDItem 1 and tag 5 gLEDItem 2, both with direction 1.
void BubbleCheckVuzo::checkItemAction(int itemTag) {
    if (itemTag < 1 || itemTag > 5) return;
    const int ledItemBefore = gLEDItem;
    auto addThird = [this] {
        // Two tabs mean that the third page is not in place. With three there is nothing to add,
        // so changing between tags 2, 3 and 4 keeps the page and its state.
        if (_tabView->count() == 2) {
            addThirdPanel();
            localize(_mThirdView);
            storeDefault(kBubbleCheckItemKey, 1);
        }
    };
    switch (itemTag) {
    case 1:
        gLEDItem = 0;
        if (gBubbleCheckItem == 1) {
            gBubbleCheckItem = 0;
            if (_tabView->count() == 3) {
                removeThirdPanel();
                storeDefault(kBubbleCheckItemKey, 0);
            }
        }
        break;
    case 2:
    case 3:
    case 4:
        gLEDItem = itemTag == 4 ? 1 : 0;
        gBubbleCheckItem = 1;
        addThird();
        gLED_Direction = itemTag == 2 ? 0 : 1;
        storeDefault(kLedDirectionKey, gLED_Direction);
        break;
    case 5:
        gLEDItem = 2;
        // The page is added even though its tab is taken off again below: adding it loads the
        // working limits and shows the crack lighting controls. Only the tab is removed there,
        // because removeThirdPanel would hide those controls again.
        if (gBubbleCheckItem == 0) {
            gBubbleCheckItem = 1;
            addThird();
        }
        gLED_Direction = 1;
        storeDefault(kLedDirectionKey, gLED_Direction);
        // The four-corner package has no terminal table of its own.
        if (_tabView->count() == 3) _tabView->removeTab(2);
        if (maskLevelMenubutton) maskLevelMenubutton->hide();
        break;
    }
    storeDefault(kLedItemKey, gLEDItem);
    updateCentreMaskVisibility();
    // The limits are read again only for a different gLEDItem. Going from tag 2 to tag 3 changes
    // just the direction, so limits being edited stay.
    if (gLEDItem != ledItemBefore) {
        Load_LedTerminalCheckParam(&ledTerminal);
        setLegArray(false);
    }
}

void BubbleCheckVuzo::addMaskAdjustMenu() {
    // The button is placed on the current page, so the review tab must be selected. An existing
    // button ends the call, which keeps it to one.
    if (selectedTabIdentifier() != QLatin1String("1") || maskLevelMenubutton) return;
    QWidget* page = _tabView->currentWidget();
    QWidget* matrix = nullptr;
    for (QObject* o : ui::subviewsOf(page))
        if (ui::classNameOf(o) == QLatin1String("NSMatrix")) matrix = qobject_cast<QWidget*>(o);
    if (!matrix) return;
    const QRect m = matrix->geometry();
    auto* button = new QPushButton(page);
    // Sits on the matrix's right edge: for a matrix at x 10 with width 200 it starts at 188 and
    // reaches 212, two pixels past the edge.
    button->setGeometry(m.x() + m.width() - 22, m.y(), 24, 22);
    button->setIcon(QIcon::fromTheme(QStringLiteral("NSActionTemplate")));
    button->setFlat(true);
    button->setAutoDefault(false);
    QFont font = button->font();
    font.setPointSize(12);
    button->setFont(font);
    maskLevelMenu = new QMenu(button);
    QAction* title = new QAction(QStringLiteral("NSActionTemplate"), maskLevelMenu);
    title->setProperty("tag", 99);
    QMenu* levels =
        maskLevelMenu->addMenu(localised(QStringLiteral("Center mask"), QStringLiteral("Center mask")));
    levels->menuAction()->setProperty("tag", 100);
    // The levels get the tags 101 (-30%) to 107 (30%), with 0% at 104. They must stay within the
    // range that myAction passes on to centreMaskAction.
    int tag = 101;
    for (int level : {-30, -20, -10, 0, 10, 20, 30}) {
        QAction* item = levels->addAction(QString::asprintf("%d%%", level));
        item->setProperty("tag", tag++);
        item->setCheckable(true);
        item->setChecked(level == gLEDCenterMaskLevel);
        connect(item, &QAction::triggered, this, [this, item] { myAction(item); });
    }
    button->setMenu(maskLevelMenu);
    maskLevelMenubutton = button;
    button->setVisible(ui::MyDITL::selectedMatrixRow(_window, 3) == 2);
}

void BubbleCheckVuzo::centreMaskAction(QObject* sender) {
    auto* item = qobject_cast<QAction*>(sender);
    if (!item) return;
    // The level is read back from the item's text, so "-20%" gives -20. The text must remain a
    // plain number with a percent sign; anything else would be read as 0.
    gLEDCenterMaskLevel = item->text().remove(QLatin1Char('%')).toInt();
    storeDefault(kLedCenterMaskLevelKey, gLEDCenterMaskLevel);
    // Keeps exactly the chosen level checked. Picking the level already checked would toggle its
    // mark off, and this loop sets it again.
    if (QMenu* levels = qobject_cast<QMenu*>(item->parent()))
        for (QAction* a : levels->actions()) a->setChecked(ui::tagOf(a) == ui::tagOf(item));
    if (rebuildEdgeMask(&averageVim, &edgeMaskVim)) sliderAction();
}

// The preview timer runs only for tab "2"; the other two tabs stop it and show the target object's
// picture again.
void BubbleCheckVuzo::tabViewDidSelect(int index) {
    QWidget* page = _tabView->widget(index);
    const QString id = page ? page->property("identifier").toString() : QString();
    if (id == QLatin1String("1") || id == QLatin1String("3")) {
        timerStop();
        sliderActionWithObjHandle();
        return;
    }
    if (id != QLatin1String("2")) return;
    startPreview();
    if (!isLedPackage(gSelObj)) return;
    const Rect r = (**gSelObj).rect;
    // An LED counts as lying only in the check without terminals and when it is wider than high:
    // 40 by 20 does, a square does not. The last answer is remembered, so the texts are replaced
    // only when it changes.
    const bool horizontal = gBubbleCheckItem == 0 && (r.right - r.left) > (r.bottom - r.top);
    if (horizontal == toHorizontalLED) return;
    toHorizontalLED = horizontal;
    // The two size texts speak of the LED's long side, which turns with the LED.
    auto text = [](const char* key) {
        auto hit = res::localizedString(key, kTable);
        return hit ? QString::fromStdString(*hit) : QString();
    };
    for (QObject* o : ui::subviewsOf(page)) {
        auto* field = qobject_cast<QLabel*>(o);
        if (!field || ui::classNameOf(o) != QLatin1String("NSTextField")) continue;
        // The two texts are recognised by their label heights, 34 and 29. Changing those heights
        // in the form would leave the texts as they are, with no error.
        if (field->height() == 34)
            field->setText(text(horizontal ? "small non-detection2" : "small non-detection"));
        else if (field->height() == 29)
            field->setText(text(horizontal ? "Inside is too big2" : "Inside is too big"));
    }
}

// The slider moves quietly and the picture is then drawn once. At either end the index stays put
// and the same picture is drawn again.
void BubbleCheckVuzo::stepPicture(int delta) {
    setSliderIndex(_slider->value() + delta);
    sliderAction();
}

// Keys act on the review tab, or when the page has no identifier. Space switches between the
// stored picture and row 1: from row 0 it goes to 1, from row 1 or 2 back to 0.
void BubbleCheckVuzo::keyDown(int key) {
    const QString id = selectedTabIdentifier();
    if (!id.isEmpty() && id != QLatin1String("1")) return;
    if (key == Qt::Key_Up) {
        stepPicture(1);
    } else if (key == Qt::Key_Down) {
        stepPicture(-1);
    } else if (key == Qt::Key_Space) {
        const int row = ui::MyDITL::selectedMatrixRow(_window, 3) == 0 ? 1 : 0;
        ui::MyDITL::selectMatrixRow(_window, 3, row);
        _viewItem = row;
        sliderAction();
    }
}

// Unlike the keys, the wheel also works on the limits tab, where stepping to another picture
// brings up that picture's results.
void BubbleCheckVuzo::scrollWheel(double deltaY) {
    if (selectedTabIdentifier() == QLatin1String("2")) return;
    stepPicture(deltaY > 0 ? 1 : -1);
}

} // namespace q7n::led

// A visible window is not reopened: it moves to an LED package from its list and ignores null or
// another kind with 0. A hidden window opens for whatever is passed, and null then gives the
// default levels.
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

void q7n::led::BubbleCheckVuzo::openCameraSetting() {
    // The template window of gain set 1, the set the LED check lights its packages with, over
    // this window.
    calibration::Open_TempCalibVuzo(_window.data(), 1, kLedCameraSettingDialog);
}

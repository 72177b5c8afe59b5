// The LED check window: one floating panel through which the engineer sets up the LED package
// check of the program's LED package objects (kind 136) and judges it on the pictures already
// stored. Tab "1" reviews the stored pictures, tab "2" is the live lighting preview, tab "3"
// ("Param", only for the check with terminals) the table of terminal limits.
//
// The window edits a working copy of one object's LED parameters, taken at opening; they reach
// objects only through apply (every LED package object of both sides and the stamps) or the two
// size-limit steppers (the selected object alone). One controller for the run, made on first use
// and never destroyed; its window is hidden, never closed for good. The reference pictures and
// lists are rebuilt at every opening.
//
// The form "BubbleCheckVuzo" holds every control; the controls the operator drives are found by
// their tag. The third tab's page is taken out of the tab view at set-up and kept as
// `_mThirdView` until the check with terminals adds it; its buttons reuse tags 1 to 3, 100 and 101,
// so they are looked up inside `_mThirdView`, never in the whole window. The picture slider
// (`_slider`) counts pictures; the side-lamp slider (`_slider_PWM`) runs 0 to 1000 for the levels
// 0.0 to 1.0; the crack-lighting slider (`_slider2_PWM`) runs 0 to 255. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "checks/led/led_dust.h"
#include "checks/led/led_terminal_table.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"
#include "ui/panels/my_ditl.h"

class QAbstractButton;
class QColor;
class QImage;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QTimer;

namespace q7n::led {

// A text field's (or label's) text colour; nothing for no field.
void setTextColour(QWidget* field, const QColor& colour);

class BubbleCheckVuzo;

// The window's class: keys and the scroll wheel go to the controller; the close box closes
// through it.
class BubbleCheckVuzoWin : public QWidget {
public:
    explicit BubbleCheckVuzoWin(BubbleCheckVuzo* controller);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    BubbleCheckVuzo* controller_;
};

class BubbleCheckVuzo : public QObject, public ui::MyDITL {
public:
    // The one controller, made on first use; null (after "failed to load BubbleCheckVuzo nib")
    // when no window can be made.
    static BubbleCheckVuzo* sharedController();
    // Destroys the one controller so that the next use makes it anew (tests only).
    static void discardSharedController();

    BubbleCheckVuzo();
    ~BubbleCheckVuzo() override;
    BubbleCheckVuzo(const BubbleCheckVuzo&) = delete;
    BubbleCheckVuzo& operator=(const BubbleCheckVuzo&) = delete;

    // Opening for any object; 0.
    SInt32 open_BubbleCheck_Win(OBJ** obj);
    // 1 and shown when the object is one of the listed pictures' objects, else 0.
    SInt32 select_BubbleCheck_Win(OBJ** obj);
    // Saves the terminal limits and takes the NG rows away (check with terminals), hides the
    // window; stops the live preview in every case.
    void close();
    // Localises the view's controls from the "BubbleCheck" table and retitles the window; for
    // the third view, also the tab labels.
    void localize(QWidget* view);
    // The controls' action, by the sender's tag.
    void myAction(QObject* sender);
    // Makes the centre-mask pull-down beside the view selector (only while tab "1" is shown).
    void addMaskAdjustMenu();
    // The tab view selected the page at index.
    void tabViewDidSelect(int index);
    // Keys and scroll wheel of the window (Qt key codes; vertical wheel delta).
    void keyDown(int key);
    void scrollWheel(double deltaY);

    // The window's visibility and the identifier of the selected tab ("1", "2", "3", empty).
    bool isVisible() const;
    QString selectedTabIdentifier() const;
    // Tab page by identifier (null when the tab view does not hold it).
    int tabIndexOf(const char* identifier) const;

    // The list the picture slider runs over: the NG pictures when the only-NG analysis found
    // some, else every stored picture.
    const std::vector<OBJ**>& currentList() const {
        return detect_pathList.empty() ? pathList : detect_pathList;
    }
    // The picture slider covers count entries (maximum count - 1, which may be -1; one tick each).
    void setSliderCount(int count);
    // The slider's index, clamped to 0..maximum (0 when the maximum is below 0), set without
    // sending the slider's action.
    void setSliderIndex(int index);

    // Stored picture review, tab "1".
    void sliderAction();
    void sliderActionWithObjHandle();
    SInt32 detect_difference(const std::vector<OBJ**>& list, SInt32 index);
    // The only-NG analysis (control tag 2).
    void onlyNGAction();

    // Live lighting preview, tab "2".
    void timerOpen();
    void timerLoop();
    void timerStop();
    Boolean calibration();
    void calibAction();
    void calibAction2();
    // Entering tab "2": lamp level, gain set, timer.
    void startPreview();

    // Terminal limits, tab "3".
    void addThirdPanel();
    void removeThirdPanel();
    void setLegArray(Boolean sixteen);
    QTableView* findTableView(const ui::ObjectList& views);
    void enableTab2Item(Boolean enable);
    void LimitChange();
    void myAction3(QObject* sender);
    Boolean ng_show_hide();
    void ng_show_hide_carryOut(SInt32 mask, Boolean show, Boolean hide);
    void pop_ng_show_hide_flag();
    // The values and NG flags are the check's copies (kLedTerminalCopyCount entries each).
    void setTerminalResult(const float* values, const SInt32* ngs, SInt32 item);
    // The rows of the terminal-limit table, and the table's model (made when the tab is first
    // added); the model mirrors the rows after every change.
    LedTerminalTable terminalTable;
    QStandardItemModel* _mThirdView_array = nullptr;

    // Outlets.
    QPointer<BubbleCheckVuzoWin> _window;
    QLabel* _imageView = nullptr;
    QSlider* _slider = nullptr;
    QAbstractButton* _onlyNG = nullptr;
    QWidget* _viewMatrix = nullptr;
    QSpinBox* _levelUpDw = nullptr;
    QLabel* _levelStr = nullptr;
    QSpinBox* _exDotUpDw = nullptr;
    QLabel* _exDotStr = nullptr;
    QSpinBox* _exDotMinUpDw_W = nullptr;
    QLabel* _exDotMinStr_W = nullptr;
    QSpinBox* _exDotMinCountUpDw_W = nullptr;
    QLabel* _exDotMinCountStr_W = nullptr;
    QSpinBox* _exDotMinUpDw_B = nullptr;
    QLabel* _exDotMinStr_B = nullptr;
    QSpinBox* _exDotMinCountUpDw_B = nullptr;
    QLabel* _exDotMinCountStr_B = nullptr;
    QLabel* _exDotMinCountStr2W = nullptr;
    QLabel* _exDotMinCountStr2B = nullptr;
    QTabWidget* _tabView = nullptr;
    QSlider* _slider_PWM = nullptr;
    QLabel* _lightnessStr = nullptr;
    QPushButton* _fwIndexButton = nullptr;
    QSpinBox* _sizeLimitUpDw = nullptr;
    QLabel* _sizeLimitStr = nullptr;
    QSpinBox* _sizeLimitInnerUpDw = nullptr;
    QLabel* _sizeLimitInnerStr = nullptr;
    QSpinBox* _black_In_UpDw = nullptr;
    QLabel* _black_In_UpDwStr = nullptr;
    QSpinBox* _white_In_UpDw = nullptr;
    QLabel* _white_In_UpDwStr = nullptr;
    QAbstractButton* _lightingForCrack = nullptr;
    QSlider* _slider2_PWM = nullptr;
    QLabel* _PWM2_Str = nullptr;
    QPointer<QWidget> _mThirdView;
    QTableView* _mThirdView_table = nullptr;
    QComboBox* BubbleCheckItemButton = nullptr;
    QPushButton* _applyButton = nullptr;
    QPointer<QPushButton> maskLevelMenubutton;
    QMenu* maskLevelMenu = nullptr;

    // Working state.
    std::vector<OBJ**> pathList;
    std::vector<OBJ**> detect_pathList;
    SInt32 numOfImage = 0;
    // The picture slider's maximum as the window counts it (-1 with no picture).
    SInt32 sliderMaximum = -1;
    SInt32 _viewItem = 0;
    OBJ** targetOh = nullptr;
    SInt32 _detectLevel = 32;
    SInt32 _exDotsLevel = 4;
    SInt32 _sizeLimitLevel = 0;
    SInt32 _sizeLimitInner = 0;
    DustFindParam dustFindParam{};
    SInt32 express_ = 0;
    UInt8 ng_show_hide_flag = 0;
    QTimer* timer = nullptr;
    vImage_Buffer averageVim{};
    vImage_Buffer edgeMaskVim{};
    vImage_Buffer ledAreaVim{};
    vImage_Buffer ledBaseAreaVim{};
    Rect ledAreaVim_Rect{};
    // Whether the LED of the live preview counted as horizontal when tab "2" was last entered.
    bool toHorizontalLED = false;

private:
    void awakeFromNib();
    void connectControls();
    // Tag 7: the camera-setting template window for this window.
    void openCameraSetting();
    // The dialog the camera-setting template window is asked for.
    static constexpr short kLedCameraSettingDialog = 197;
    void freeReference();
    void setSizeLimitFields();
    void setDustFields();
    void checkItemAction(int itemTag);
    void centreMaskAction(QObject* sender);
    void updateCentreMaskVisibility();
    void applyToObjects();
    void stepPicture(int delta);

    struct Form;
    std::unique_ptr<Form> form_;

    // The terminal-limit table's glue: the model from the rows, a button or an edit by tag, an
    // edited cell.
    void mirrorThirdRows();
    void thirdAction(int tag, std::vector<int> selection);
    void thirdEdited(int row, int column, const QString& text);
    bool mirroringThird_ = false;
};

// The detect and dots levels an object's stored levels open with: a detect level of 14 or less
// becomes 32, 15 becomes 16, 65 or more 64; a dots level of 0 or less becomes 4, 10000 or more 9999.
struct LedOpeningLevels {
    SInt32 detect;
    SInt32 dots;
};
LedOpeningLevels ledOpeningLevels(SInt32 storedDetect, SInt32 storedDots);

// A 32-bit A, R, G, B buffer as an image (a null image without pixels).
QImage argbImage(const vImage_Buffer& buffer);

} // namespace q7n::led

// Opens the window for the object, or while it is shown shows the object's picture; 0 when no
// window can be made or, while shown, for an object that is not an LED package (kind 136).
SInt32 Open_BubbleCheck_Win(OBJ** obj);

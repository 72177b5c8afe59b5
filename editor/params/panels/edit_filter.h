// The filter editor: the one shared panel in which an operator sets the filter and inspection
// parameters of one object or stamp. It floats as a palette that follows the board's selection,
// or runs modally for one object whose OK also gives the filter to the object's stamp and every
// frame of it. Every change goes into the object at once, is previewed on the live picture and,
// with real-time checking on, the object is inspected again. The stamp debugger lives in the same
// panel.
//
// EditFilter is a plain controller owning its window (made once, kept for the run). Its operations
// are grouped by concern, one source file each: the panel, opening, reading and writing the object,
// OK and Cancel (edit_filter.cpp), the live previews and sample drawings (edit_filter_previews.cpp),
// the buttons, sliders and slider modes (edit_filter_actions.cpp) and the stamp debugger
// (stamp_debugger.cpp). Main thread only.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "editor/params/filter_dictionary.h"
#include "editor/params/panels/stamp_debugger.h"
#include "inspection/judgement_watchers.h"
#include "inspection/run_state.h" // analyzeFromVuzo, which this panel writes
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw_types.h"

class QAbstractButton;
class QCheckBox;
class QEventLoop;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;

namespace q7n::params {

// The panel's window: it can become key; the Option key's state goes to the camera cursor.
class EditFilterWin : public QWidget {
public:
    explicit EditFilterWin(QWidget* parent = nullptr);
    bool canBecomeKeyWindow() const { return true; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The Option key's state and the mouse go to the camera cursor.
    void optionChanged(QKeyEvent* event);
};

// A text field of the pack judgement panel: every change sends its value and tag there.
class MyTextField : public QLineEdit {
public:
    explicit MyTextField(QWidget* parent = nullptr);
    void textDidChange();
};

class EditFilter final : public QObject {
public:
    // ---- Panel (main group): making, opening, reading and writing the object, OK, Cancel. ----
    static EditFilter* getSharedController();
    EditFilter();
    ~EditFilter() override;
    void awakeFromNib();
    long get(const std::string& key) const;
    long getRound(const std::string& key) const;
    void set(const std::string& key, long value);
    void setupUserKind();
    void New();
    void Clear();
    void limitForDebugging();
    bool mypossible(OBJ** obj) const;
    void setParamFromObj(OBJ** obj);
    void setArray2Obj(OBJ** obj);
    int open_EditFilter(OBJ** obj, int mode);
    int show_EditFilter(OBJ** obj);
    void okAction();
    void cancelAction();
    bool windowShouldClose();
    int hide_EditFilter(int code);
    OBJ** get_myoh(OBJ** obj);
    long debuggingMode(bool* isKeyWindow);
    // LOCALIZE group.
    void namesLocalize();
    void mTitle3_set(const QString& text);
    void mTitle4_set(const QString& text);
    void mOk_set(const QString& text);
    void setBoundTitle(const char* key, QAbstractButton* button, QLabel* label, const QString& text);
    // The layout by window face: "EditFilterL" for the faces 0x10 and 0x40, else "EditFilter".
    static const char* layoutName(long face);
    // Shows the dictionary's values in the controls bound to them.
    void refreshControls();

    // ---- Previews: the live preview of the filter and the sample drawings. ----
    void myTestFilters(int type);

    // ---- Actions: buttons, sliders, slider modes, checks. ----
    void myAction(int tag, QObject* sender = nullptr);
    void sliderAction(QSlider* slider);
    void sliderDeCheck(QSlider* slider);
    void checkObj();
    void recheck();
    void cocofindLimitEditDidEnd(int returnCode);
    void removeResult2PackInObj(OBJ** obj);
    void bumpSelect();
    void popMenuAction(int tag);
    void seekSelect();
    void gridSelect(int tag);
    void gridTypeAdjust();
    void set_fwGainIndexIcon();
    int cameraButtonMode() const;
    void setCameraButtonMode(int m);
    void setCameraCursor(bool option, QPoint point);
    void rollRectUpdate();
    void showUPSlider();
    void setDuringChecking(int c);
    void toNormal();
    void toLetter(int m);
    void toFillet(int m);
    void setH_gammaEnable(OBJ** obj);
    // The tail most buttons share: OK and Cancel enabled, the object's lighting, one check (or the
    // stamp tried again in debugging), the whole-filter preview of a modal run.
    void commonTail(int tag);

    // ---- Stamp debugger (Debugging and STAMP groups): the pool, trials, visits, apply. ----
    // On, the panel watches the run's judgements (inspection/judgement_watchers.h) until it is
    // switched off or goes.
    void swicth_debuggingMode(bool on, bool animate);
    // The debugging mode while the window is shown; 0 while it is hidden.
    long debuggingModeShown() const;
    int collection(OBJ** obj, GWorldPtr world, Rect rect);
    void updateWorldImage(const QString& stampName, GWorldPtr world, Rect rect, uint64_t objNum, long percent,
                          short angle, long flag);
    UInt32 checkByStamp(OBJ** stamp, const QImage& image, StampPictEntry& target);
    int checkByStamp(double seconds);
    int checkByStamp1(double seconds);
    int debugging();
    void jump2obj();
    void konoObjectDesuDraw();
    void resetJumpSelObj();
    bool PackInObj(bool show);
    bool switch_jumpSelObj(bool enter);
    void clearPool();
    void debugingProgress(double value, double min, double max);
    void apply2frames();
    long percentTransformer(OBJ** obj) const;
    OBJ** getSelectedStamp() const;
    void stampSelected();
    void sortting(std::vector<StampNameRow>& controller, const std::string& key, bool ascending);
    void sortting(std::vector<StampPictEntry>& controller, const std::string& key, bool ascending);
    // The tables' selections as the operator changes them: the stamp rows (the pictures shown
    // follow the first) and the picture rows.
    void selectStampRows(const std::vector<std::size_t>& rows);
    void selectPictRows(const std::vector<std::size_t>& rows);

    // ---- Fields: the panel's state (the window's controls and the edited object). ----
    QPointer<EditFilterWin> mWindow;
    QSlider* mSlider1 = nullptr;
    QSlider* mSlider2 = nullptr;
    QSlider* mSlider3 = nullptr;
    QSlider* mSlider4 = nullptr;
    QSlider* mSlider5 = nullptr;
    std::vector<FilterDictionary> mFilterArray; // exactly one dictionary, the controls bound to it
    QPushButton* mOk = nullptr;
    QPushButton* mCancel = nullptr;
    QPushButton* mButton1 = nullptr;
    QPushButton* mButton2 = nullptr;
    QPushButton* mButton3 = nullptr;
    QPushButton* mButton4 = nullptr;
    QPushButton* mButton5 = nullptr;
    QPushButton* mButton6 = nullptr;
    QPushButton* mButton7 = nullptr;
    QPushButton* mButton8 = nullptr;
    QPushButton* mButton9 = nullptr;
    QPushButton* mButton10 = nullptr;
    QPushButton* mButton11 = nullptr;
    QPushButton* mButton12 = nullptr;
    QCheckBox* mRealTimeCheck = nullptr;
    QLabel* mTitle3 = nullptr;
    QLabel* mTitle4 = nullptr;
    QLabel* mGridImage = nullptr;
    QProgressBar* mProgress = nullptr;
    OBJ** myoh = nullptr;
    OBJ** myoh2 = nullptr;
    SInt32 dialogMode = 0;
    SInt32 debuggingModeValue = 0; // the debugging mode (debuggingMode() reads it)
    SInt32 onlyNG = 0;
    UInt8 picChange = 0;
    QWidget* mPictsTableView = nullptr;
    QWidget* mStampTableView = nullptr;
    OBJ** jumpSelObj = nullptr;
    OBJ** packInObj = nullptr;
    std::vector<StampNameRow> stampNameController;
    std::vector<StampPictEntry> pictsController;
    EditFilterMemoryView* mMemoryView = nullptr;
    QPushButton* mAngleButton = nullptr;
    std::map<std::string, QString> nameController; // localised label texts
    QPushButton* mUpSwitch = nullptr;
    QPointer<QWidget> mUpWindow;
    SInt32 mUpSwitchHidden = 0;
    SInt32 clearActionCount = 0;
    // Stamp debugger: the selections of the stamp-name and picture controllers (row indexes).
    std::vector<std::size_t> stampSelection;
    std::vector<std::size_t> pictsSelection;
    // Stamp debugger: the panel's size before the debugger's tables were shown.
    QSize sizeOutsideDebugging;
    // Panel: the nested loop of a modal run (null outside one), and the controls bound to a key.
    QEventLoop* modalLoop = nullptr;
    std::map<std::string, QWidget*> boundControls;
    QLabel* sliderTitles[5] = {};
    // Panel: the main window's title when the debugging mode was last asked for.
    std::string mainTitle;
    bool mainTitleKnown = false;
    // Actions: the camera button's mode, 1 "camera_add" (a picture is added), 0 "camera" (the
    // picture must be taken anew); the button's image follows it.
    SInt32 cameraButtonAdd = 1;

    // Stamp debugger: what the run tells the panel while it watches. A stamp is being tried while
    // the shown panel debugs; each judged object (and the board's end) is collected.
    class JudgementWatch final : public inspection::JudgementWatcher {
    public:
        explicit JudgementWatch(EditFilter& panel) : panel_(panel) {}
        bool debuggingStamp() override;
        void judged(OBJ** obj, GWorldPtr world, Rect rect) override;

    private:
        EditFilter& panel_;
    };
    JudgementWatch judgementWatch{*this};
};

// Bits of the filter editor's preference word: the editor was used (its idle, collection and
// highlight work only then), real-time checking, and mode 3 as the default of a palette open.
inline constexpr SInt32 kFilterEditorUsed = 1;
inline constexpr SInt32 kFilterEditorRealTime = 2;
inline constexpr SInt32 kFilterEditorModal = 4;
bool filterEditorUsed();
// The object's flags word.
UInt32 objFlags(OBJ** obj);

// Module state of the panel.
extern bool gEditFilterOpen; // the panel-open flag
extern int isDuringChecking; // a check button's run is in progress
extern int returnTag;        // the last menu choice, -1 none
extern OBJ** gTestObj;       // the object the preview shows

// Plain entry points.
int Open_EidtFilter(OBJ** obj, int mode);
int isEidtFilter();
int Idle_EidtFilter(OBJ** selected);
void EditFilter_Close(int code);
// The picture of the panel the operator asks for with Shift-Command on Cancel: PNG data in the
// folder "Q7N_FilterWindowImages" of the user's pictures folder, named by the Japan time now
// ("%y%m%d_%H%M%S.png"), written atomically. The file's path, or nothing when none was written.
std::optional<std::filesystem::path> writeFilterWindowImage(QWidget& window, std::time_t now);
std::string filterWindowImageName(std::time_t now);
long isEditFilter_debuggingMode();
void EditFilter_DrawSelObj();

// Previews and sample drawings.
void clippingTv(int on);
void TestHueSatu(OBJ** obj, int hueWidth, int saturationWidth);
void showSampleReso(WindowPtr window, OBJ** obj, short gridWord);
void drawForResoLine(Rect rect, int grid, int type);
void drawForResoLineForMT266(Rect rect, int grid, int angle, int type);
void showSampleSeek(WindowPtr window, OBJ** obj, int seek);
void showSampleFindArea(WindowPtr window, OBJ** obj, long ticks);
bool MySetObjDPFilter(DialogPtr dialog, EventRecord* event, short* itemNumber);
void SetLampIcon(ControlRef control, bool on);
// The same lamp on a button of the newer panels (its image name).
void SetLampIcon(QWidget* control, bool on);
void SetLampIcon(DialogPtr dialog, short itemNumber, bool on);
void doLightItem(WindowPtr window, int screen);

} // namespace q7n::params

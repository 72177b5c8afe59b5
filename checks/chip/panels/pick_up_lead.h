// The IC lead editor: the one shared controller in which an operator sets up an IC object or the
// stamp it was placed from: the lead parameters, the lighting images, the body traps, with a live
// test of the lead core on the object's image after every change.
//
// PickUpLead is a plain controller owning its window (made once, kept for the run). The IC check
// entry also uses it as the home of the lead core's working values whether or not the window was
// ever shown. The window holds a tab view (tab 0 leads, tab 1 body adjust), a scrolling setting
// view with three stacked panes (leads, gaps, body), the path editor of the body traps with the
// list of its traps, and buttons and pop-ups whose values live in one dictionary (mUIControl):
// a control writes its key into the dictionary, and every change of the dictionary is observed.
//
// The widgets are built in pick_up_lead.cpp; the test, the lead lighting change and the modal run
// over an object in pick_up_lead_run.cpp. Main thread only.
#pragma once

#include <QListWidget>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/chip/ic_param.h"
#include "checks/chip/panels/ic_body_adjust.h"
#include "platform/cocoa/cocoa_types.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/vimage_buffer.h"
#include "ui/panels/path_editor.h"

struct OBJ;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QEventLoop;
class QLabel;
class QMimeData;
class QScrollArea;
class QTabWidget;

namespace q7n::chip {

// The tags of the editor's commands (myAction).
enum PickUpLeadTag : int {
    kPickUpLeadOK = 1,
    kPickUpLeadCancel = 2,
    kPickUpLeadDefault = 3,      // the record's defaults back into the controls
    kPickUpLeadFrameButton = 4,  // draw the lead result frames
    kPickUpLeadRecording = 5,    // the IC type store's recording switch
    kPickUpLeadScrollTop = 6,    // the setting view back to its top
    kPickUpLeadLighting = 8,     // the lead lighting pop-up
    kPickUpLeadWaveGraph = 1000, // the waveform selector (its clicked column)
};

// The five lead part boxes of the setting view carry the tags 1000 to 1004; the mouse over one of
// them outlines that part in the next test.
inline constexpr int kPickUpLeadPartBoxFirst = 1000;
inline constexpr int kPickUpLeadPartBoxLast = 1004;

// The tag of the control bound to a key of the control dictionary; 0 for a key no control shows.
int pickUpLeadControlTag(std::string_view key);

// The pasteboard type of dragged traps (the application's own).
inline constexpr const char* kPickUpLeadTrapDragType = "com.velkora.Q7N.ic-body-trap";
// The drop operation the trap list accepts: a move.
inline constexpr int kPickUpLeadDragOperationMove = 16;

class PickUpLead;

// The trap list: one row per trap of the path editor, rows dragged as archived trap records.
class TrapListView final : public QListWidget {
public:
    TrapListView(PickUpLead* owner, QWidget* parent);

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    Qt::DropActions supportedDropActions() const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    PickUpLead* owner_;
};

class PickUpLead final : public QObject, public BodyAdjustHost {
public:
    // The shared instance (the last one made), or null.
    static PickUpLead* getSharedController();
    // Makes the window ("failed to load PickUpLead nib" when it cannot be made), registers the
    // value transformers and becomes the shared instance.
    PickUpLead();
    ~PickUpLead() override;

    // ---- The window ----
    // The working values, the setting view, the observations and the labels.
    void awakeFromNib();
    // Body, gap and lead pane stacked upward in the setting view; the body adjust tab into tab 1.
    void buildSettingView();
    // The label dictionary, filled once with the localised text of each of its keys.
    void nameLocalize();
    // The close box: ends the modal run as OK.
    bool windowShouldClose();
    // Ends the modal run with the code (nothing when none runs).
    void endModal(int code);
    bool windowLoaded() const { return mWindow != nullptr; }
    int targetColor() const { return targetColor_; }
    void setTargetColor(int color) { targetColor_ = color; }
    ui::PathEditor* pathObject() const { return pathObject_.get(); }
    void setPathObject(std::unique_ptr<ui::PathEditor> editor);

    // ---- The record and the controls ----
    // The record into the control dictionary (a new dictionary when there is none).
    void check_param2mUIControl(const IC_Check_Param* param);
    // The control dictionary into the record; nothing when it is empty. The part ends are made to
    // rise and the dictionary follows.
    void mUIControl2check_param(IC_Check_Param* param);
    // numofLead from the side dictionaries of a result; the sides refused (chip::update_numofLead).
    int update_numofLead(const plist::Array& sides, IC_Check_Param* param);
    // The five part label colours and the balance label's from parts (ten values), or all black.
    void LeadPartColorChange(const int* parts);
    // The dictionary's value of a key (0 when absent) and a change of it, observed as a control's.
    int controlValue(std::string_view key) const;
    void setControlValue(std::string_view key, const plist::Value& value);
    // The control dictionary's one entry (empty before the first record is shown).
    plist::Array mUIControl;
    // The label dictionary's one entry.
    plist::Array mNameControl;

    // ---- Test and actions ----
    // The result archive of a test of the record on the object's image, or nothing. The name is
    // in parentheses so that a test framework's TEST macro leaves it alone; callers there write
    // (editor->TEST)(&record).
    std::optional<std::vector<std::uint8_t>>(TEST)(IC_Check_Param* param);
    // A changed key of the control dictionary.
    void observeValueForKeyPath(const std::string& key);
    // The traps' "match_limit" changed: masks green and out of their OR group, others orange.
    void observeMatchLimit();
    // The path editor's three notifications.
    void handleNotification(const std::string& name, const plist::Dict& userInfo);
    void myAction(int tag, QObject* sender = nullptr);
    // The lead lighting pop-up's choice as the lead lighting, with a new image and a test.
    void changeLeadLighting(int popUpIndex);
    // The lighting pop-ups enabled only on a machine with DOAL lighting while not recording.
    void LightingButtonEnable();
    // Runs the editor modally on the object and its image: 0 no window, 1 OK, 2 Cancel.
    int open_PickUpLead(vImage_Buffer* image, OBJ** oh);
    int show_PickUpLead();
    // The shown image's rectangle in global coordinates while the window is visible; else zero.
    CGRect PickUpViewGlobalBounds() const;
    bool isOpened() const { return loop_ != nullptr; }

    // ---- What the body adjust tab asks ----
    ui::PathEditor* pathEditor() override { return pathObject_.get(); }
    OBJ** editedObject() override { return myOh; }
    vImage_Buffer* masterImage() override { return vimMaster; }
    IC_Check_Param* editorRecord() override { return &myIC_Check_Param; }
    int& lockTab() override { return lockTab_; }
    int& bestMatchIndex() override { return bestMatchIndex_; }
    int& flipBodyDisplay() override { return flipBodyDisplay_; }
    int shownTab() const override;
    void selectTab(int tab) override;
    // Runs TEST on the record; the result is not kept.
    void runTest(IC_Check_Param* record) override;
    // Tab 1 (null without a window).
    BodyAdjustTab* bodyAdjustTab() const { return mBodyAdjustTab; }

    // ---- Trap dragging ----
    // The selected traps archived for the pasteboard; nothing for an empty selection.
    QMimeData* writeTrapsToPasteboard(const std::vector<std::size_t>& indexes) const;
    int validateTrapDrop() const { return kPickUpLeadDragOperationMove; }
    bool acceptTrapDrop(int index, const QMimeData* info);
    // The trap list shows the path editor's traps again.
    void reloadTrapList();

    // ---- Fields, in order. ----
    QPointer<QWidget> mWindow;
    QScrollArea* myScrollView = nullptr;
    QWidget* mySettingView = nullptr;
    QWidget* mLeadView2 = nullptr;
    QWidget* mGapView = nullptr;
    QWidget* mBodyView = nullptr;
    QWidget* mBodyAdjustView = nullptr;
    BodyAdjustTab* mBodyAdjustTab = nullptr; // mBodyAdjustView as the tab it is
    QAbstractButton* mDebugOnOff = nullptr;
    TrapListView* mTrapTableView = nullptr;
    QComboBox* mLightingButton = nullptr;
    QComboBox* mLightingButton_Body = nullptr; // the body adjust tab's
    QAbstractButton* mShowHideButton = nullptr;
    QButtonGroup* mWaveDebugViewRadio = nullptr;
    QWidget* mWaveDebugView = nullptr;
    QLabel* mHasNG = nullptr;
    QLabel* mNoLeads = nullptr; // the sides whose leads the last test could not learn
    QTabWidget* mTabView = nullptr;
    IC_Check_Param myIC_Check_Param{};
    OBJ** myOh = nullptr;
    vImage_Buffer* vimMaster = nullptr;
    int diplayLeadFrame = 1;
    int flipBodyDisplay_ = 0; // the body adjust tab's toggle counter
    int bestMatchIndex_ = -1; // reference image to select in the body adjust tab; -1 none
    float myLeadNGLevel = 0.75f;
    float rejectOutLeadLevel = 0.66f;
    float gapAllowLevel = 0;
    float rejectPatternLevel = 0.5f;
    float leadWidthPercentMin = 0.5f;
    float leadWidthPercentMax = 0.5f;
    int isRGBlight = 1;
    int gapBypassLevel = 2;
    int gapBothEnds = 0;
    float gapLeftP = 0;
    float gapRightP = 0;
    float LeadBodySideShrink = 0;
    int lockTab_ = 0; // 1: the next tab switch request is swallowed
    // One editing run: the object and its placement angle, the record as it was at opening.
    OBJ** oh_ = nullptr;
    int objAngle = 0;
    IC_Check_Param keptParam_{};

private:
    // The controls show the dictionary again (after the record was written into it).
    void showControlValues();
    std::unique_ptr<ui::PathEditor> pathObject_;
    int targetColor_ = 0;
    QEventLoop* loop_ = nullptr;
    QWidget* borderedBox_ = nullptr; // the lead part box the mouse is over
    bool showingValues_ = false;     // the controls are being set from the dictionary
    friend class TrapListView;
};

} // namespace q7n::chip

// Opens the lead editor on the board view's IC object: 1 OK, 2 cancelled, 0 no window.
int Open_PickUpLead(OBJ** obj);
// The rectangle of the image the editor shows, in global coordinates; zero while it is closed.
CGRect GetPickUpViewView();
// Whether the editor's modal run is on.
bool isOpened_PickUpLeadWin();

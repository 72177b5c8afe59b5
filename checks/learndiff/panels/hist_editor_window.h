// The histogram editor window (interface "HistDeCheck2") and the plain functions by which menus,
// the board view and the idle step open, show, hide and close it. The window holds no rule of its
// own: it shows the headless editor (checks/learndiff/hist_editor.h) and hands its buttons to it.
//
// Guarantees:
//  - Before StartUp_VuzoHistDe (or when the window could not be built: "failed to load HistDeCheck
//    xib" in the log) no window opens: Open_VuzoHistDe answers 0 and the state queries are false.
//  - A modal opening (after setHistdeNeedDialogType) answers 1 for OK and 2 for Cancel or the close
//    button, writes back only on OK, and leaves the window closed; the next opening is not modal.
//  - The one-time interface patch is made on the first opening only.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

class QCheckBox;
class QComboBox;
class QEventLoop;
class QListWidget;
class QPushButton;
class QSlider;
class QButtonGroup;
class QFrame;
class QTimer;

namespace q7n::hist {
class HistEditorFrames;
}

namespace q7n::learndiff {

class HistFrameTables;

// Tags of the window's controls.
enum HistEditorTag : int {
    kHistTagInsetSlider = 2, // the inset slider of the one-time patch (0..90)
    kHistTagExtra = 12,      // the extra settings button
    kHistTagOK = 100,
    kHistTagCancel = 101,
    kHistTagFindPix = 7,      // single search margin pop-up
    kHistTagSeekIn = 10,      // local search steps pop-up
    kHistTagPreFilter = 11,   // pre-filter check box
    kHistTagFindAgain = 8,    // find the selected object again on a new picture
    kHistTagContrast = 21,    // contrast check box
    kHistTagToolMatrix = 120, // the drawing tools, one button per tool kind
    kHistTagSampling = 113,   // NG sampling check box
    kHistTagDrawer1 = 114,
    kHistTagDrawer2 = 115,
    kHistTagPictures = 116, // the picture list
    kHistTagInsetButton = 20142,
};
// Tags of the frame tool buttons, handed to the frame operations: copy to the group, delete,
// trial, automatic window, wider, narrower, undo.
inline constexpr int kHistToolTags[] = {1, 2, 3, 4, 5, 6, 9};
// The window's frame autosave name.
inline constexpr const char* kHistWindowAutosave = "RGB_HIST_WIN_SAVE";

class HistEditorWindow : public QWidget {
public:
    HistEditorWindow();
    ~HistEditorWindow() override;

    // The entry points of the controller.
    int open_VuzoHistDe(OBJ** object);
    void show_VuzoHistDe();
    bool hide_VuzoHistDe();
    bool IsKeyWindow() const;
    bool isOpen() const { return open_; }
    void okButton();
    void cancel();
    void CloseDrawer();
    void OpenDrawer();
    // The pictures of the headless list shown again.
    void reloadPictures();
    // The mask-file buttons: the save panel over the frame list (nothing without frames) and the
    // open panel that replaces it; a cancelled panel keeps or puts back the list as the frame
    // operations say. True when a file was written or read.
    bool saveMaskFile();
    bool loadMaskFile();

    // ---- The drawing tools (kinds 1 rectangle .. 7 stretch) ----
    // The tool kind of the selected button.
    int getToolSelectItem() const;
    // Selects tool n's button and gives the drawing view that tool.
    void toolSelectAction(int n);
    int toolKind() const { return toolKind_; }
    int penSize() const { return penSize_; }
    // Told when the tool kind changes (the drawing view).
    std::function<void(int)> toolKindChanged;

    // ---- The inset control ----
    QFrame* getInsetBox() const;
    QPushButton* getInsetButton() const;
    // The box is shown and opaque (false while hidden or fading out).
    bool insetBoxShown() const;
    // One beat of the box's 0.05 s timer: a box left by the pointer fades out and the timer stops.
    void autoHide();
    bool autoHideRunning() const;

    // The frame and parameter tables again from the working list.
    void refreshFrames();
    HistFrameTables* frameTables() const { return tables_; }

    // Read by the tests and by the frame and extra-settings parts of the editor.
    QComboBox* findPix() const { return findPix_; }
    QComboBox* seekIn() const { return seekIn_; }
    QCheckBox* sampling() const { return sampling_; }
    QCheckBox* preFilter() const { return preFilter_; }
    QCheckBox* contrast() const { return contrast_; }
    QPushButton* extraButton() const { return extra_; }
    bool drawerOpen(int which) const;
    void setDrawerOpen(int which, bool open);
    int patchCount() const { return openVuzoHistCount_; }

    // The frame operations over the shared controller's working list.
    q7n::hist::HistEditorFrames& frames() { return *frames_; }

protected:
    void closeEvent(class QCloseEvent* event) override;
    void hideEvent(class QHideEvent* event) override;

private:
    void modify2014_2_6();
    void controlsToEditor();
    void editorToControls();
    void finish(int code);
    // Hands a tool control's tag to the frame operations with its value and the Option key's state.
    void runTool(int tag, int value);
    // The window's own tool tags: 8 finds the selected object again, 21 takes the filtered picture.
    void windowTool(int tag);
    // The inset button and slider.
    void InsetAction(QObject* sender);
    void fadeInsetBox(bool in);

    QComboBox* findPix_ = nullptr;
    QComboBox* seekIn_ = nullptr;
    QCheckBox* sampling_ = nullptr;
    QCheckBox* preFilter_ = nullptr;
    QCheckBox* contrast_ = nullptr;
    QButtonGroup* tools_ = nullptr;
    HistFrameTables* tables_ = nullptr;
    QTimer* insetTimer_ = nullptr;
    int toolKind_ = 1;
    int penSize_ = 8;
    QPushButton* extra_ = nullptr;
    QPushButton* drawerBt1_ = nullptr;
    QPushButton* drawerBt2_ = nullptr;
    QWidget* drawer1_ = nullptr;
    QWidget* drawer2_ = nullptr;
    QWidget* histView_ = nullptr;
    QListWidget* pictures_ = nullptr;
    std::unique_ptr<q7n::hist::HistEditorFrames> frames_;
    QEventLoop* modal_ = nullptr;
    int modalCode_ = 0;
    bool open_ = false;
    bool drawerStat1_ = false;
    bool drawerStat2_ = false;
    int openVuzoHistCount_ = 0;
};

// The window (null before StartUp_VuzoHistDe or when it could not be built).
HistEditorWindow* histEditorWindow();

Boolean StartUp_VuzoHistDe();
// Opens the editor for an object (or empty with none): the modal code in dialog mode, else 0.
int Open_VuzoHistDe(void* object);
Boolean Is_VuzoHistDe_OpenWin();
Boolean Is_VuzoHistDe_KeyWindow();
Boolean hide_VuzoHistDe_window();
void VuzoHistDe_CloseDrawer();
// Drops the window (tests and the end of the application).
void ShutDown_VuzoHistDe();
// Fills the editor's calls of the board view; called once by the application's start-up
// list.
void registerHistEditor();

} // namespace q7n::learndiff

// The marker setting panel: the window over the marker setting's rules (editor/tools/edit/
// marker_setting.h). One shared panel; it floats beside the board view and writes every edit into
// the marker object at once. In dialog mode (set by the robot-marker adjustment before it opens
// the panel) it runs modally with a 0.1 s timer that moves and resizes the selected marker by the
// keys, and ends when the panel closes; otherwise its timer runs every 0.5 s.
//
// While it is visible the machine's gMarkerEditOpened is 1 (its one writer). Main thread only.
#pragma once

#include <cstdint>

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "editor/tools/edit/marker_setting.h"
#include "editor/tools/panels/ditl_form.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

class QKeyEvent;

namespace q7n::edit {

// The panel's window: Command (Control) keys are consumed, Command-X cuts the selected marker
// (asking first); other keys are ignored.
class MarkerPanel : public QWidget {
public:
    explicit MarkerPanel(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

class MarkerSetting : public QObject {
public:
    MarkerSetting();
    ~MarkerSetting() override;
    // The shared panel, made on first use; null without an application ("failed to load
    // MarkerSetting nib" in the log).
    static MarkerSetting* shared();
    static MarkerSetting* sharedIfMade();

    // Opens the panel for the object: 1 (also when nothing could be shown).
    short open_MarkerSetting(OBJ** obj, long cm);
    // Hides the panel when visible: the timer stops, the side lamp goes off, nothing stays
    // selected, and in dialog mode the modal run ends with code 2.
    void close();
    bool visible() const;
    // A control by tag (matrices as the tag of their chosen cell).
    void myAction(SInt32 tag);
    // The level slider moved: one level adjustment; while it succeeds the timer repeats it as long
    // as the mouse button is held.
    void mySliderAction();
    // The centering button: one centering step; a miss turns the button off.
    void myCenteringAction();
    // The message colours and the centering progress as the model left them.
    void showResults();
    void timerLoop();
    // Flag 0 grows a shrunk panel (answers 0) or shrinks a grown one (answers 1); flag 1 only
    // shrinks a grown one.
    short windowResize(short flag);
    bool shrunk() const;

    void setMkRect(Rect r) { model_.setMkRect(r); }
    void setCantCentering(bool on);

    MarkerSettingModel& model() { return model_; }
    DitlForm& form() { return form_; }
    QWidget* window() const { return window_; }
    QTimer* timer() { return &timer_; }
    bool dialogMode() const { return dialogMode_; }
    // The binarised search window is shown while a marker test runs.
    static void setShowBinarised(bool on) { showBinarised_ = on; }
    static bool showBinarised() { return showBinarised_; }

private:
    void build();
    void matrixAction(SInt32 matrixTag);

    QPointer<MarkerPanel> window_;
    DitlForm form_;
    MarkerSettingModel model_;
    QTimer timer_;
    QEventLoop* modal_ = nullptr;
    bool dialogMode_ = false;
    bool tracking_ = false;
    bool loading_ = false;
    bool errorInverted_ = false;
    std::uint64_t refusedAt_ = 0;
    static inline bool showBinarised_ = false;
};

// The board view's entries.
short MarkerSettingVuzo(OBJ** obj, long cm);
bool isOpenedMarkerEditVuzo();
void CloseMarkerEditVuzo();
void MarkerEditResizeMarkerVuzo(Rect r);
void DisableCenteringVuzo();

// Fills the board view's, the markers' and the robot-marker editor's slots with the entries.
void registerMarkerSettingPanel();

} // namespace q7n::edit

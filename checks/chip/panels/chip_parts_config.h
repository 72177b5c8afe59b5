// The chip configuration panel: the program-wide fillet detection level (-20..20), the preference to
// change left and right together in the limit table, the capture dwell time, and the edited
// object's electrode detection option. Run modally from the chip editor; nothing is stored while
// it is open except through OK, which the editor applies. Releasing the level slider retests the
// editor with the panel's level and puts the stored level back; a preview shows the fillet strips
// as that level treats them.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

struct OBJ;
class QEventLoop;
class QTimer;

namespace q7n::ui {
class MySliderWidget;
}

namespace q7n::chip {

// The panel's one dictionary.
struct ChipConfigDictionary {
    double fillet_detect_level = 0; // typed values are rounded by filletDetectLevel()
    int fillet_detect_level_min = -20;
    int fillet_detect_level_max = 20;
    int change_LR_same = 0;
    int capture_dwell_time = 0; // in 10 ms steps
    int pole_detect_option = 0;
};

class ChipParts;

class ChipPartsConfig final : public QObject {
public:
    // Makes the panel ("failed to load ChipPartsConfig nib" when it cannot be made).
    ChipPartsConfig();
    ~ChipPartsConfig() override;

    // Fields, in order.
    QPointer<QWidget> window;
    ChipConfigDictionary configController;
    q7n::ui::MySliderWidget* mSlider1 = nullptr;
    QTimer* updateTimer = nullptr; // no operation starts it
    // The editor that made the panel: the retest and the preview work on its object.
    ChipParts* editor = nullptr;

    // Fills the dictionary from the configuration and the preferences.
    void awakeFromNib();
    // Runs the panel modally for the object: 1 OK, 0 Cancel.
    int openWindow(OBJ** obj);

    int filletDetectLevel() const;
    void setFilletDetectLevel(int level);
    int changeParamLRSameTime() const;
    int captureDelayCount() const;
    int poleDetectOption() const;
    QWidget* getWindow() const { return window.data(); }
    void setWindow(QWidget* w) { window = w; }

    // By the sender's tag: 1 OK, 2 Cancel, 10 preview, 11 retest; no sender counts as 11.
    void myAction(QObject* sender);
    void myAction(int tag);
    // The level slider was released.
    void sliderMouseUp();
    // The one-shot update timer's handler.
    void fireDisplay(QTimer* timer);

    // Tag 10: the fillet strips of the editor's object shown as the panel's level treats them.
    void previewFilletAreas();
    // Tag 11: the editor's test with the panel's level, the stored level put back afterwards.
    void retestWithPanelLevel();

    // The panel's controls show the dictionary.
    void showDictionary();

protected:
    // Closing the panel with its close box cancels it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QEventLoop* loop_ = nullptr;
    bool showing_ = false;
};

} // namespace q7n::chip

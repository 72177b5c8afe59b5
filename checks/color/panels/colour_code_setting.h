// The colour-code settings panel: a modal window over one object that shows how the object's
// pixels under its lighting spread over hue, saturation and lightness (three histogram level
// views), and paints every pixel of the selected objects whose colour lies inside all three
// selected level windows blue in a preview over layer 2 of the main window's live view. With
// Option held the preview also tries the integral-image search on the painted pixels and frames
// where the selected objects would be found in orange.
//
// The panel judges nothing and stores no level: the windows live in the views (and survive from
// one opening to the next). The only change to the object is its lighting kind chosen in the
// pop-up, which Cancel and the close box give back. One panel exists, made on first use and kept.
// Main thread only.
#pragma once

#include "ui/panels/panel_pieces.h"

#include <QDialog>

#include <array>
#include <cstdint>

#include "checks/color/panels/hist_level_view.h"
#include "model/objects/obj_record.h"
#include "platform/cocoa/notification_center.h"
#include "platform/system/property_list.h"
#include "ui/panels/my_ditl.h"

class QComboBox;
class QEventLoop;

namespace q7n::color {

// The panel's controls.
enum ColourCodeSettingTag : SInt32 {
    kColourCodeOK = 1,
    kColourCodeCancel = 2,
    kColourCodeLighting = 10, // the lighting pop-up: item index = lighting world kind
    kColourCodePipette = 20,
};

// The level views: hue, saturation, lightness (also their tags).
enum ColourCodeView : int {
    kColourCodeHueView = 0,
    kColourCodeSaturationView = 1,
    kColourCodeLightnessView = 2
};

// The trial search's arguments after the rectangles: pixel stride and the blue byte.
inline constexpr int kColourCodeSearchStride = 4;
inline constexpr int kColourCodeSearchByte = 3;
// Rectangles the trial search takes; the union of all selected objects is always the preview area.
inline constexpr int kColourCodeSearchRects = 10;

class ColorCodeSetting final : public ui::MyDITL, public ui::SharedPanel<ColorCodeSetting> {
public:
    // "failed to load ColorCodeSetting.xib" is logged and the panel has no window when it cannot be
    // built.
    ColorCodeSetting();
    ~ColorCodeSetting() override;

    // Switches to the object's lighting, loads the histograms and runs the panel modally: 1 OK,
    // 0 Cancel (0 at once without a window).
    int openEditor(OBJ** obj, int option);
    // Dispatch on a control's tag.
    void myAction(SInt32 tag);
    // Switches the lighting; when it switched, a work-image refresh and, with update, the live view
    // and the histograms.
    void switchWorld(int kind, bool update);
    // Reloads the three histograms from the object's rectangle of its lighting image.
    void updateHistgram();
    // A pick of one pixel's colour with the pipette; true when a colour was taken (it changes
    // nothing in the panel or the object).
    bool spuitAction();
    void addObserver();
    void removeObserver();
    // The colour preview for a level view's notification.
    void handleNotification(const plist::Value& info);

    QDialog* window() const { return window_; }
    HistLevelView* histView(int view) const { return views_[std::size_t(view)]; }
    OBJ** current_obj() const { return myoh_; }
    bool isWindowVisible() const;

private:
    void build();
    void endModal(int code);

    QDialog* window_ = nullptr;
    QComboBox* lighting_ = nullptr;
    std::array<HistLevelView*, 3> views_{};
    QEventLoop* loop_ = nullptr;
    OBJ** myoh_ = nullptr;
    cocoa::NotificationCenter::Token observer_ = 0;
    bool showing_ = false;
};

} // namespace q7n::color

// The panel on the object: 1 when it ended with OK, 2 otherwise (also without a window).
int openColorCodeEditor(OBJ** obj);

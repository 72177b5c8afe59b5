// The cell buttons beside the board overview map and the preview area: four picture buttons that
// act on the selected object (numbers 1 to 4, tags 201 to 204), the cell-edit menu button (9), the
// two map modes (10 normal, 11 zoom, never both on) and the blend-level menu button (12); the
// preview slider; the cell-edit and blend-level menus; the refresh of the map and the preview; and
// the hand-over of clicks on the main window's views to its mouse-down handling.
//
// The registry belongs to the main window controller that built it, like the command row's.
// Calls outward go through CellButtonServices. Main thread only.
#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

class QAction;
class QMenu;
struct OBJ;

// The index of the selected object's picture shown in the preview.
extern SInt16 gSelPicNum;

namespace q7n::app {

// Draws the overview map into its world (made again when the map rectangle dropsPicFrame
// changed) and copies it onto the main window: the global view image, the cells and the stage.
void drawOverviewMap();
// The map's world (null before the first drawing or without a map rectangle).
GWorldPtr overviewMapWorld();

// The edits of the cell-edit menu.
enum class CellEdit {
    Duplicate,
    Delete,
    Turn180,
    FlipHorizontal,
    FlipVertical,
    TurnPlus90,
    TurnMinus90,
    AssignBlock
};

struct CellButtonServices {
    static constexpr const char* kHookBag = "app.cellButtons";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    Slot<OBJ**()> selectedObject{"selectedObject", defaultSelectedObject};
    // The object's stored picture count.
    Slot<long(OBJ** object)> pictureCount{"pictureCount", [](OBJ**) { return 0L; }};
    // Whether the command row's button lock is in force.
    Slot<bool()> buttonLock{"pushPopButtonFlag", defaultButtonLock};
    Slot<bool()> isRoboType{"isRoboType", defaultIsRoboType};
    // The map's drawing (the robot layout refreshes its step table instead), the cell buttons of
    // the selected object, the live view's screen map, the picture shown in the preview area.
    Slot<void()> drawMap{"updateMap", [] { drawOverviewMap(); }};
    // The stage's position in board units.
    Slot<LongPoint()> stagePosition{"getRealPos", defaultStagePosition};
    Slot<void()> updateRoboTypeTable{"updateRoboTypeTable", [] {}};
    Slot<void(OBJ** object)> updateCellButtons{"updateCellButtons", [](OBJ**) {}};
    Slot<void()> drawScreenMap{"drawScreenMap", [] {}};
    Slot<void(OBJ** object, long index)> drawPreviewPicture{"preViewPic",
                                                            [](OBJ**, long) { Q7N_NOT_YET("preViewPic"); }};
    // The maker's in-line loader in use with window face 16: its window opens after a refresh.
    Slot<bool()> loaderWindowWanted{"loaderWindowWanted", [] { return false; }};
    Slot<void()> openLoaderWindow{"openLoaderWindow", [] {}};
    // The cell edits (true when done), the check of every cell, the same edit of the global view.
    Slot<bool(CellEdit edit)> editCells{"editCells", [](CellEdit) {
                                            Q7N_NOT_YET("editCells");
                                            return false;
                                        }};
    Slot<bool()> checkAllCells{"checkAllCells", [] { return false; }};
    Slot<void(CellEdit edit)> editGlobalView{"editGlobalView", [](CellEdit) {}};
    // Automatic cell arrangement: whether possible, a pass (method 1 or 2, mode 1 counts, 0
    // arranges; -1 out of memory), and the follow-up (lead fillets, stamp assignment, centres).
    Slot<bool()> canArrangeCells{"canArrangeCells", [] { return false; }};
    Slot<long(int method, int mode)> arrangeCells{"arrangeCells", [](int, int) { return 0L; }};
    Slot<void()> afterArrangement{"afterArrangement", [] {}};
    Slot<bool()> optionHeld{"optionHeld", [] { return false; }};
    // Alerts: a caution (the button pressed), a note, out of memory, an error text.
    Slot<short(short list, short item)> cautionAlert{"cautionAlert", defaultCautionAlert};
    Slot<void(short list, short item)> noteAlert{"noteAlert", defaultNoteAlert};
    Slot<void()> outOfMemory{"outOfMemory", [] {}};
    Slot<void(const char* text)> errorText{"errorText", defaultErrorText};
    // The blend level in the preference record and the record's change counter.
    Slot<long()> blendLevel{"blendLevel", defaultBlendLevel};
    Slot<void(long level)> setBlendLevel{"setBlendLevel", defaultSetBlendLevel};
    Slot<void()> raisePrefsChange{"raisePrefsChange", defaultRaisePrefsChange};
    // The operation log.
    Slot<bool()> operationLog{"operationLog", [] { return false; }};
    Slot<void(const char* line)> OutputOperationLog{"OutputOperationLog", [](const char*) {}};
    // Pop-ups of the map-side buttons: the blend-level menu (the chosen item, 0 none) and the
    // cell-edit menu (true when it changed something).
    Slot<short(Point global, long current)> popUpBlendMenu{"popUpBlendMenu",
                                                           [](Point, long) { return short(0); }};
    Slot<bool(Point where)> popUpCellEditMenu{"popUpCellEditMenu", [](Point) { return false; }};
    // Hand-over of clicks: the debug overlay, the mouse, the main window's own controls and its
    // mouse-down handling.
    // The image or picture preview: whether a stamp analysis of the editor runs, whether small
    // previews are enlarged, and the copy of the drawn world onto the main window's preview area.
    Slot<bool()> analyzeFromVuzo{"analyzeFromVuzo", [] { return false; }};
    Slot<bool()> enlargeSmallPreviews{"enlargeSmallPreviews", [] { return false; }};
    Slot<void(const QImage& world, const Rect& area)> copyPreviewToWindow{
        "copyPreviewToWindow", [](const QImage&, const Rect&) { Q7N_NOT_YET("copyPreviewToWindow"); }};
    Slot<void(const char* text)> debugOverlay{"debugOverlay", defaultDebugOverlay};
    Slot<Point()> mouseGlobal{"mouseGlobal", defaultMouseGlobal};
    Slot<bool(Point global)> carbonControlUnder{"carbonControlUnder", [](Point) { return false; }};
    Slot<void(Point global, short clicks)> mouseDownMain{"MainVuzoMouseDownMain", defaultMouseDownMain};

    static OBJ** defaultSelectedObject();
    static LongPoint defaultStagePosition();
    static bool defaultButtonLock();
    static bool defaultIsRoboType();
    static void defaultDebugOverlay(const char* text);
    static Point defaultMouseGlobal();
    static short defaultCautionAlert(short list, short item);
    static void defaultNoteAlert(short list, short item);
    static void defaultErrorText(const char* text);
    static long defaultBlendLevel();
    static void defaultSetBlendLevel(long level);
    static void defaultRaisePrefsChange();
    static void defaultMouseDownMain(Point global, short clicks);
};

inline CellButtonServices& cellButtonServices() {
    return hooks::Hooks<CellButtonServices>::get();
}

// The preview slider's setting.
struct PreviewSlider {
    double maximum = 3;
    int tickMarks = 4;
    double value = 0;
    bool hidden = true;
};
const PreviewSlider& previewSlider();

QWidget* getButtonByTag2(int tag);
QWidget* getButton2(short number);
void getButton2Rect(short number, Rect* r);
void hiliteButton2(short number, bool on);
bool getEnabled2(short number);
bool getButtonInactive(short number);
void setButtonInactive(short number, bool inactive);
short findButton2(Point where);
short dropHilite(Point where, short limit);
short getDropActiveItem();
short getCellEditGroupHiliteItem();
short updateCellEditGroupButton();
// Forgets the registry (the controller that built it goes away).
void releaseButtons2();

// Shows the picture buttons and the slider with an object, the map-side buttons without.
void button4Draw(OBJ** object);
// The group rule and the action of every cell button; the slider's moves come as moveSlider.
void Like_a_matrix2(QWidget* sender);
void button2Action(QWidget* sender);
void moveSlider(double value);
// The cell-edit menu's and the blend-level menu's choices (the item's represented object).
void CellMenuAction(const QString& represented);
void BlendLevelAction(QMenu* menu, QAction* chosen);
// The blend level of a menu title: "NO" 1, "12%" 2 ... "100%" 9; 0 for any other.
long blendLevelOfTitle(const QString& title);
// A click on the map-side buttons in window coordinates; true when a cell button was there.
bool MapEditButton(Point where);
// Redraws the overview map; the robot layout refreshes its step table instead.
void updateMap();
// Refreshes map, cell buttons, preview and slider; nothing under the button lock.
void updateDropFrame(short flag);
void preViewPic(OBJ** object, long index);
// Sets the slider for the object's pictures and selects index.
void DrawPreviewPictureSlider(OBJ** object, long index);
// The rectangle a source of the given size is shown in inside the preview area.
Rect previewPictureRect(const Rect& previewArea, const Rect& source, bool enlargeSmall);
// The preview area's background (red, green and blue).
inline constexpr UInt16 kPreviewBackground = 0xDE00;
// Shows an image in the preview area (gPreviewRect): a light grey world the area's size with the
// image fitted into it, copied onto the main window. Nothing while the editor analyses a stamp.
void preViewPicWdPic(const QImage& image);
// The world the last call drew (null before the first).
const QImage& previewPictureWorld();
// Hands a click on a view of the main window to its mouse-down handling.
void send2gMainWin(short clickCount);

} // namespace q7n::app

extern template class q7n::hooks::Hooks<q7n::app::CellButtonServices>;

// The cell buttons beside the board overview map and the preview area: four picture buttons that
// act on the selected object (numbers 1 to 4, tags 201 to 204), the cell-edit menu button (9), the
// two map modes (10 normal, 11 zoom, never both on) and the blend-level menu button (12); the
// preview slider; the cell-edit and blend-level menus; the refresh of the map and the preview; and
// the hand-over of clicks on the main window's views to its mouse-down handling.
//
// The registry belongs to the main window controller that built it, like the command row's.
// What the subsystems not built yet answer comes through app/unbuilt_port.h. Main thread only.
#pragma once

#include "editor/boardview/preview_strip.h"
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

#include "app/menu_model.h"
#include "app/unbuilt_port.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

class QAction;
class QMenu;
struct OBJ;

// The index of the selected object's picture shown in the preview.

namespace q7n::app {

// Draws the overview map into its world (made again when the map rectangle dropsPicFrame
// changed) and copies it onto the main window: the global view image, the cells and the stage.
void drawOverviewMap();
// The map's world (null before the first drawing or without a map rectangle).
GWorldPtr overviewMapWorld();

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
// The cell-edit menu's and the blend-level menu's choices (the item's represented object). The
// blend level's menu loses every check mark but the chosen item's.
void CellMenuAction(const QString& represented);
void BlendLevelAction(Menu& menu, MenuItem& chosen);
// The blend-level menu popped up at a global point with the current level checked: the chosen
// item's number (the level), 0 when none was chosen or there is no menu.
short popUpBlendMenu(Point global, long current);
// The cell-edit menu popped up at a point of the main window, the automatic arrangement (item 9)
// enabled or not: the chosen item, 0 when none was chosen or there is no menu.
short popUpCellEditMenu(Point local, bool arrangeEnabled);
// The cell buttons' enabled states saved and every one disabled (lock), or given back (release).
void lockCellButtons(bool lock);
// The map's stamp blend level (1 "NO" ... 9 "100%", 0 none chosen), kept while the program runs.
long stampBlendLevel();
void setStampBlendLevel(long level);
// The blend level of a menu title: "NO" 1, "12%" 2 ... "100%" 9; 0 for any other.
long blendLevelOfTitle(const QString& title);
// A click on the map-side buttons in window coordinates; true when a cell button was there.
bool MapEditButton(Point where);
// Redraws the overview map; the robot layout refreshes its step table instead.
void updateMap();
// Refreshes map, cell buttons, preview and slider; nothing under the button lock.
void updateDropFrame(short flag);
// Draws the object's preview (boardview::preViewPic2 at index) into the main window's port at
// gPreviewRect and shows it in the preview's view; nothing without a main window.
void preViewPic(OBJ** object, long index);
// Follows the mouse along the picture slider (the span of buttons 5 and 6) while the button is
// held, showing each picture passed; the last value (the given one without a slider).
long TrackPreviewPictureSlider(OBJ** object, long value);
// The rectangle a source of the given size is shown in inside the preview area.
Rect previewPictureRect(const Rect& previewArea, const Rect& source, bool enlargeSmall);
// The preview area's background (red, green and blue).
inline constexpr UInt16 kPreviewBackground = 0xDE00;
// Shows an image in the preview area (gPreviewRect): a light grey world the area's size with the
// image fitted into it, copied onto the main window. Nothing while the editor analyses a stamp.
void preViewPicWdPic(const QImage& image);
// The world the last call drew (null before the first).
const QImage& previewPictureWorld();
// Copies a world of the area's size onto the main window at the area (the preview's view).
void copyPreviewToWindow(const QImage& world, const Rect& area);
// Hands a click on a view of the main window to its mouse-down handling.
void send2gMainWin(short clickCount);

} // namespace q7n::app

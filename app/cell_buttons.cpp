// The cell buttons, the preview slider, the cell-edit and blend-level menus, the refresh of the
// map and the preview, and the hand-over of clicks on the main window's views.
#include "app/cell_buttons.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <array>
#include <optional>

#include "app/command_row.h"
#include "app/main_keys.h"
#include "app/main_my_view.h"
#include "app/main_window_controller.h"
#include "app/main_window_shell_steps.h"
#include "app/menu_dispatch.h"
#include "app/message_line.h"
#include "app/unbuilt_port.h"
#include "camera/live_capture.h"
#include "editor/boardview/cell_capture.h"
#include "editor/boardview/cell_map.h"
#include "editor/globalview/global_view.h"
#include "editor/tools/edit/auto_deal.h"
#include "files/program_repair.h"
#include "files/variation_menu.h"
#include "imaging/pixels/pixels.h"
#include "inspection/fillet/fillet_leads.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "machine/loader_channel.h"
#include "machine/panels/loader_panel_window.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/log/debug_log.h"
#include "platform/qd/view_ports.h"
#include "platform/system/clock.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alert_panels.h"
#include "ui/panels/toggle_button.h"

namespace q7n::app {

namespace {

// The button number used everywhere else is the tag minus 200, so these become buttons 1 to 4 and
// 9 to 12. Searches over the registry follow this order.
constexpr std::array<int, 8> kCellTags = {201, 202, 203, 204, 209, 210, 211, 212};
constexpr short kCellEditMenu = 9;
constexpr short kMapNormal = 10;
constexpr short kMapZoom = 11;
constexpr short kBlendMenu = 12;
constexpr short kNoArrangementList = 151;
constexpr short kNoArrangementItem = 3;
constexpr const char* kUndecidedLimit = "Because an undecided limit remains, I cannot carry it out.";
constexpr int kOptionKeyCode = 58;
// The cell-edit menu's items by their represented titles (item 9 the automatic arrangement).
constexpr std::array<const char*, 9> kCellEditTitles = {
    "Multi duplicate", "Delete Cell",   "Turn 180 Cell",   "Flip Horizontal Cell", "Flip Vertical Cell",
    "Turn +90 Cell",   "Turn -90 Cell", "Assign to Block", "Cell optimization"};
constexpr short kCellArrangeItem = 9;
constexpr std::array<const char*, 9> kBlendTitles = {"NO",  "12%", "25%", "40%", "50%",
                                                     "60%", "75%", "90%", "100%"};

// The widgets belong to the window, not to the registry. The QPointer turns null when its widget
// is destroyed, so a record can outlive its button and every use tests it first.
struct CellRecord {
    QPointer<QWidget> button;
    int tag = 0;
    int buttonID = 0;
    QPoint relative;             // offset from the preview view's origin (map-side buttons)
    std::optional<bool> enabled; // the enabled state saved by the button lock
};

// The owner ties the records to one window controller. The clicks object is the context of the
// button connections, so destroying it also cuts the signals connected through it.
struct CellRegistry {
    const WinQ7NController* owner = nullptr;
    std::vector<CellRecord> records;
    QPoint sliderRelative;
    std::unique_ptr<QObject> clicks;
} cellReg;

// A 1-based position in kBlendTitles: 1 is "NO", 4 is "40%", 9 is "100%". The value 0 arises when
// a menu title matches no entry.
SInt32 blendLevelNow = 1;
long arrangementCount = 0;

// Null unless the records were made for the controller that is current now. The lookups by number,
// tag or position go through here, so after a change of controller they find nothing until
// initButtons2 has run again.
std::vector<CellRecord>* cellRecords() {
    if (cellReg.owner == nullptr || cellReg.owner != myMainWinQ7N) return nullptr;
    return &cellReg.records;
}

CellRecord* cellRecordOf(short number) {
    auto* list = cellRecords();
    if (!list) return nullptr;
    for (auto& r : *list)
        if (r.buttonID == number) return &r;
    return nullptr;
}

QAbstractButton* cellAsButton(QWidget* w) {
    return qobject_cast<QAbstractButton*>(w);
}

bool cellIsOn(QWidget* w) {
    auto* b = cellAsButton(w);
    return b && b->isChecked();
}

void cellSetOn(QWidget* w, bool on) {
    if (auto* b = cellAsButton(w)) b->setChecked(on);
}

// The geometry is in the parent widget's coordinates. The bottom and right edges are computed from
// the size because QRect::bottom() names the last row inside, while a Rect's edge lies one past
// it: top 10 and height 20 give bottom 30, not 29.
Rect cellRectOf(const QWidget* w) {
    const QRect g = w->geometry();
    return Rect{short(g.top()), short(g.left()), short(g.top() + g.height()), short(g.left() + g.width())};
}

bool cellContains(const Rect& r, Point p) {
    return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}

void cellSetEnabled(short number, bool enabled) {
    if (QWidget* w = getButton2(number)) w->setEnabled(enabled);
}

void cellSetHidden(short number, bool hidden) {
    if (QWidget* w = getButton2(number)) w->setHidden(hidden);
}

// The mouse read with the main window's port current, then made global.
Point mouseGlobal() {
    // GetMouse and LocalToGlobal both work in the current port, so the main window's port must be
    // current for both calls. The earlier port comes back when this object leaves scope.
    const qd::SavedPort saved(nullptr, qd::IfNoneWasCurrent::leaveAsIs);
    if (gMainWin != nullptr) SetPort(GetWindowPort(gMainWin));
    Point p{};
    GetMouse(&p);
    LocalToGlobal(&p);
    return p;
}

void errorText(const char* text) {
    Str255 p{};
    CopyCStringToPascal(text, p);
    doError2_vuzo(p);
}

void raisePrefsChange() {
    prefs::setUpdateFlag(prefs::updateFlag() + 1);
}

} // namespace

// --- the map's blend level ---

long stampBlendLevel() {
    return blendLevelNow;
}

void setStampBlendLevel(long level) {
    blendLevelNow = SInt32(level);
}

// --- the registry ---

void initButtons2() {
    WinQ7NController* controller = myMainWinQ7N;
    // Without a controller the registry keeps whatever it held before; nothing is cleared.
    if (controller == nullptr) return;
    cellReg.owner = controller;
    cellReg.records.clear();
    gPreviewSlider = PreviewSlider{};
    // Replacing the object destroys the previous one, which drops the signal connections of an
    // earlier run, so a click is not delivered twice after a second initialization.
    cellReg.clicks = std::make_unique<QObject>();
    for (int tag : kCellTags) {
        QWidget* control = controller->searchTagID(tag);
        CellRecord record;
        record.tag = tag;
        record.buttonID = tag - 200;
        // A tag without a control still gets a record, with a null button. Lookups then answer
        // null for it, and the callers treat that as a button that is absent.
        record.button = control;
        if (control) {
            // A click on the button must not take the keyboard focus away from the widget that has
            // it.
            control->setFocusPolicy(Qt::NoFocus);
            if (auto* b = cellAsButton(control)) b->setCheckable(true);
            if (auto* toggle = dynamic_cast<ui::MyToggleButton*>(control); toggle && record.buttonID >= 9) {
                toggle->setDoNotTurnOff(1);
                // Buttons 9 and 12 open menus, so unlike 10 and 11 they get the two further toggle
                // settings.
                if (record.buttonID == kCellEditMenu || record.buttonID == kBlendMenu) {
                    toggle->setNotToggle(1);
                    toggle->setNotMenuDelay(1);
                }
            }
            // Each control gets exactly one route to button2Action: a toggle button through its
            // own target and action, any other button through the clicked signal. Connecting both
            // would run the action twice for one click.
            if (auto* toggle = dynamic_cast<ui::MyToggleButton*>(control)) {
                toggle->setTarget(cellReg.clicks.get());
                toggle->setAction(
                    [](QObject*, QObject* sender) { button2Action(qobject_cast<QWidget*>(sender)); });
            } else if (auto* b = cellAsButton(control)) {
                QObject::connect(b, &QAbstractButton::clicked, cellReg.clicks.get(),
                                 [b] { button2Action(b); });
            }
        }
        cellReg.records.push_back(record);
    }
    // Starts in the state without a selected object: buttons 1 to 4 disabled, 9 to 12 shown, the
    // slider marked hidden.
    button4Draw(nullptr);
}

void releaseButtons2() {
    // Assigning an empty registry clears the owner as well, so the lookups answer null or 0 from
    // here on until initButtons2 runs again.
    cellReg = CellRegistry{};
    gPreviewSlider = PreviewSlider{};
}

QWidget* getButtonByTag2(int tag) {
    auto* list = cellRecords();
    if (!list) return nullptr;
    for (auto& r : *list)
        if (r.tag == tag) return r.button;
    return nullptr;
}

QWidget* getButton2(short number) {
    CellRecord* r = cellRecordOf(number);
    return r ? r->button.data() : nullptr;
}

// Leaves the rectangle untouched when the button is absent, so the caller must give it a value
// beforehand.
void getButton2Rect(short number, Rect* r) {
    if (QWidget* w = getButton2(number); w && r) *r = cellRectOf(w);
}

void hiliteButton2(short number, bool on) {
    auto* b = cellAsButton(getButton2(number));
    if (!b) return;
    b->setDown(on);
    // Painted at once: the callers go on into modal menus before the event loop turns again.
    if (b->isVisible()) b->repaint();
}

bool getEnabled2(short number) {
    QWidget* w = getButton2(number);
    return w && w->isEnabled();
}

// Not the plain opposite of getEnabled2: for an absent button both answer false.
bool getButtonInactive(short number) {
    QWidget* w = getButton2(number);
    return w && !w->isEnabled();
}

void setButtonInactive(short number, bool inactive) {
    cellSetEnabled(number, !inactive);
}

// The point must be in the coordinates of the buttons' parent. Neither visibility nor the enabled
// state is tested, so a hidden or disabled button is found too. 0 means that no button lies there.
short findButton2(Point where) {
    auto* list = cellRecords();
    if (!list) return 0;
    for (auto& r : *list)
        if (r.button && cellContains(cellRectOf(r.button), where)) return short(r.buttonID);
    return 0;
}

// The limit restricts only the highlight, not the answer. With limit 5, a point over button 3
// highlights it and returns 3, while a point over button 10 returns 10 and highlights nothing.
short dropHilite(Point where, short limit) {
    const short number = findButton2(where);
    if (number > 0 && number < limit) hiliteButton2(number, true);
    return number;
}

// Looks at buttons 1 to 4 only and also requires that the button is not hidden;
// getCellEditGroupHiliteItem goes through the whole registry and does not test that.
short getDropActiveItem() {
    for (short n = 1; n <= 4; ++n) {
        QWidget* w = getButton2(n);
        if (w && w->isEnabled() && cellIsOn(w) && !w->isHidden()) return n;
    }
    return 0;
}

short getCellEditGroupHiliteItem() {
    auto* list = cellRecords();
    if (!list) return 0;
    for (auto& r : *list)
        if (r.button && r.button->isEnabled() && cellIsOn(r.button)) return short(r.buttonID);
    return 0;
}

short updateCellEditGroupButton() {
    return 0;
}

// Buttons 1 to 4 and buttons 9 to 12 trade places: with an object the first group is enabled and
// the second hidden, without one the reverse. An object counts as present only when both the
// handle and the pointer it holds are non-null.
void button4Draw(OBJ** object) {
    const bool withObject = object && *object;
    for (short n = 1; n <= 4; ++n) {
        if (auto* b = cellAsButton(getButton2(n))) b->setDown(false);
        cellSetEnabled(n, withObject);
    }
    for (short n = kCellEditMenu; n <= kBlendMenu; ++n) cellSetHidden(n, withObject);
    gPreviewSlider.hidden = !withObject;
}

// --- clicks ---

void Like_a_matrix2(QWidget* sender) {
    if (!sender) return;
    const int tag = sender->property("tag").toInt();
    // Buttons 1 to 4 act as push buttons although they are checkable: the checked state left by
    // the click is taken back at once.
    if (tag >= 201 && tag <= 204) {
        cellSetOn(sender, false);
        return;
    }
    // Buttons 10 and 11 exclude each other, so switching to one turns the other off.
    if (tag == 210) cellSetOn(getButton2(kMapZoom), false);
    if (tag == 211) cellSetOn(getButton2(kMapNormal), false);
}

// The checked states are settled before the click is passed on, so the main window's mouse
// handling already sees the new ones. What is passed on is the mouse position, not the button. Tag
// 209 stops after the first step.
void button2Action(QWidget* sender) {
    if (!sender || !sender->isEnabled()) return;
    Like_a_matrix2(sender);
    if (sender->property("tag").toInt() == 209) return;
    send2gMainWin(0);
}

// The value is held between 0 and the slider's maximum, which must not be negative. The picture
// index is the nearest whole number: with maximum 4, a value of 2.5 shows picture 3 and 6.3 shows
// picture 4.
void moveSlider(double value) {
    gPreviewSlider.value = std::clamp(value, 0.0, gPreviewSlider.maximum);
    if (OBJ** object = gSelObj; object && *object) preViewPic(object, long(gPreviewSlider.value + 0.5));
}

// --- menus ---

long blendLevelOfTitle(const QString& title) {
    // Compares the exact text and answers the position plus one, so "40%" gives 4. An unknown
    // title gives 0.
    for (std::size_t i = 0; i < kBlendTitles.size(); ++i)
        if (title == QLatin1String(kBlendTitles[i])) return long(i + 1);
    return 0;
}

// The marks are cleared first so that at most one item stays marked. The represented title decides
// the level when there is one, otherwise the visible title. With an unknown title no item is
// marked and level 0 is stored.
void BlendLevelAction(Menu& menu, MenuItem& chosen) {
    for (MenuItem& item : menu.items) item.state = 0;
    const long level = blendLevelOfTitle(QString::fromStdString(chosen.represented.value_or(chosen.title)));
    if (level != 0) chosen.state = 1;
    setStampBlendLevel(level);
    raisePrefsChange();
    updateMap();
}

// Takes a global point and returns the 1-based number of the chosen item, or 0 when the menu is
// dismissed. Separators are not counted, so the number can be used directly as a blend level.
short popUpBlendMenu(Point global, long current) {
    Menu* model = mainMenus().blendLevelMenu();
    if (model == nullptr) return 0;
    QMenu popup;
    std::vector<QAction*> numbered;
    for (const MenuItem& item : model->items) {
        if (item.separator) {
            popup.addSeparator();
            continue;
        }
        QAction* action = popup.addAction(QString::fromStdString(item.title));
        action->setCheckable(true);
        // The action is not in the list yet, so size plus one is its own number; the item equal to
        // the current level gets the check mark.
        action->setChecked(long(numbered.size() + 1) == current);
        numbered.push_back(action);
    }
    // A choice reaches the menu's triggered signal however it was made.
    QAction* chosen = nullptr;
    QObject::connect(&popup, &QMenu::triggered, &popup, [&chosen](QAction* action) { chosen = action; });
    // exec runs the menu modally and returns null on dismissal. A null result does not overwrite a
    // choice that the signal has already recorded.
    if (QAction* returned = popup.exec(QPoint(global.h, global.v))) chosen = returned;
    const auto found = std::find(numbered.begin(), numbered.end(), chosen);
    return found == numbered.end() ? short(0) : short(found - numbered.begin() + 1);
}

// Locking saves each button's enabled state and disables it; unlocking restores exactly that state
// and forgets it. An unlock without a lock therefore changes nothing. Locks must not be nested,
// since a second lock would save the already disabled state as the one to restore.
void lockCellButtons(bool lock) {
    auto* list = cellRecords();
    if (list == nullptr) return;
    for (CellRecord& r : *list) {
        if (!r.button) continue;
        if (lock) {
            r.enabled = r.button->isEnabled();
            r.button->setEnabled(false);
        } else if (r.enabled) {
            r.button->setEnabled(*r.enabled);
            r.enabled.reset();
        }
    }
}

namespace {

void arrangeAllCells() {
    if (!files::possibleAutoDeal()) {
        errorText(kUndecidedLimit);
        return;
    }
    // With the key held down the arrangement takes a single call to ArrangeCell2. Otherwise
    // ArrangeCell runs twice, first with 1 and then with 0, and the second call is made only when
    // the first answered neither 0 nor -1.
    if (input::inputState().keyDown(kOptionKeyCode)) {
        if (boardview::ArrangeCell2(1) == -1) {
            memLessMsg();
            return;
        }
    } else {
        arrangementCount = boardview::ArrangeCell(1);
        if (arrangementCount == 0) {
            doNote_vuzo(kNoArrangementList, kNoArrangementItem);
            return;
        }
        if (arrangementCount == -1 || boardview::ArrangeCell(0) == -1) {
            memLessMsg();
            return;
        }
    }
    // Reached only after a successful arrangement; each failure above has shown its message and
    // returned. The change counter at the end is therefore not raised by a failed attempt.
    ICLeadInFilletAdjust();
    edit::autoDealByCellOptimize();
    Renewal_original_object_center();
    ++upeddata;
}

short cellEditItemOfTitle(const QString& title) {
    for (std::size_t i = 0; i < kCellEditTitles.size(); ++i)
        if (title == QLatin1String(kCellEditTitles[i])) return short(i + 1);
    return 0;
}

} // namespace

// Item 9 is carried out here, the other known items by the board view. An unknown title does
// nothing itself, but the map is still redrawn.
void CellMenuAction(const QString& represented) {
    const short item = cellEditItemOfTitle(represented);
    if (item == kCellArrangeItem)
        arrangeAllCells();
    else if (item != 0)
        boardview::doCellEditItem(item);
    updateMap();
}

// Unlike popUpBlendMenu this takes a point local to the main window and converts it itself. The
// result follows the same rule: 1-based without separators, 0 for no choice.
short popUpCellEditMenu(Point local, bool arrangeEnabled) {
    Menu* model = mainMenus().cellEditMenu();
    if (model == nullptr) return 0;
    Point global = local;
    {
        // The inner block restores the earlier port before the menu opens, so whatever runs during
        // the modal menu does not find the port changed.
        const qd::SavedPort saved(nullptr, qd::IfNoneWasCurrent::leaveAsIs);
        if (gMainWin != nullptr) SetPort(GetWindowPort(gMainWin));
        LocalToGlobal(&global);
    }
    QMenu popup;
    std::vector<QAction*> numbered;
    for (const MenuItem& item : model->items) {
        if (item.separator) {
            popup.addSeparator();
            continue;
        }
        QAction* action = popup.addAction(QString::fromStdString(item.title));
        const short number = short(numbered.size() + 1);
        // Only item 9 depends on the flag; the others can always be chosen.
        action->setEnabled(number != kCellArrangeItem || arrangeEnabled);
        numbered.push_back(action);
    }
    QAction* chosen = nullptr;
    QObject::connect(&popup, &QMenu::triggered, &popup, [&chosen](QAction* action) { chosen = action; });
    if (QAction* returned = popup.exec(QPoint(global.h, global.v))) chosen = returned;
    const auto found = std::find(numbered.begin(), numbered.end(), chosen);
    return found == numbered.end() ? short(0) : short(found - numbered.begin() + 1);
}

// The point is local to the main window, whose port must be current, because the blend branch
// converts it without setting a port. The answer is true for any button under the point, including
// those for which nothing is done here.
bool MapEditButton(Point where) {
    const short number = findButton2(where);
    ::OutputOperationLog("       MapEditButton() item:%d", number);
    if (number == kBlendMenu) {
        hiliteButton2(kBlendMenu, true);
        Point global = where;
        LocalToGlobal(&global);
        // Mouse events still waiting in the queue are dropped before the modal menu opens.
        FlushEvents(mDownMask | mUpMask, 0);
        // Point takes the vertical value first. The menu opens five pixels to the right of the
        // click.
        const short item = popUpBlendMenu(Point{global.v, short(global.h + 5)}, stampBlendLevel());
        if (item != 0) {
            setStampBlendLevel(item);
            raisePrefsChange();
            updateMap();
        }
        hiliteButton2(kBlendMenu, false);
    } else if (number == kCellEditMenu) {
        hiliteButton2(kCellEditMenu, true);
        Rect r{};
        getButton2Rect(kCellEditMenu, &r);
        // The menu's point is the button's lower edge at the horizontal position of the click. The
        // drop frame is refreshed only when doEditCell answers true.
        if (boardview::doEditCell(Point{r.bottom, where.h})) updateDropFrame(1);
        hiliteButton2(kCellEditMenu, false);
    }
    return number != 0;
}

// --- map and preview ---

void updateMap() {
    if (isRoboType()) {
        updateRoboTypeTable();
        return;
    }
    drawOverviewMap();
}

namespace {
// The off-screen world is kept between drawings together with the rectangle it was made for, so
// that a change of the map's frame can be noticed.
struct MapWorld {
    GWorldPtr world = nullptr;
    Rect rect{0, 0, 0, 0};
} mapWorld;
} // namespace

// Null until a drawing has made the world. The pointer does not survive a change of the map's
// frame, because drawOverviewMap then disposes of the world.
GWorldPtr overviewMapWorld() {
    return mapWorld.world;
}

void drawOverviewMap() {
    const Rect map = dropsPicFrame;
    if (mapWorld.world && !EqualRect(&mapWorld.rect, &map)) {
        DisposeGWorld(mapWorld.world);
        mapWorld.world = nullptr;
    }
    if (!mapWorld.world && !EmptyRect(&map)) {
        // The world gets the map's own rectangle as its bounds, so it shares the window's
        // coordinates and the final copy can use the same rectangle on both sides.
        if (NewGWorld(&mapWorld.world, 32, &map, nullptr, nullptr, 0) != noErr) mapWorld.world = nullptr;
        mapWorld.rect = map;
    }
    // Without a world there is nothing to copy: the map stays as it was.
    if (!mapWorld.world) return;

    Rect inner = map;
    // The outermost pixel on each side is neither drawn into nor copied, which leaves a frame
    // around the map in the window untouched.
    InsetRect(&inner, 1, 1);
    {
        const qd::SavedGWorld drawing(mapWorld.world);
        EraseRect(&map);
        const LongPoint where = getRealPos();

        PenState pen{};
        GetPenState(&pen);
        PenSize(1, 1);
        OBJ** selected = gSelObj;
        PenPat(selected && *selected ? &kQDGray : &kQDBlack);

        // expMapScale works on a copy because the unchanged inner rectangle is still needed for
        // the clip and for the copy to the window.
        Rect board = inner;
        boardview::expMapScale(&board);
        RgnHandle savedClip = NewRgn();
        // The world is reused for the next drawing, so its clip and pen are put back at the end
        // instead of carrying over.
        if (savedClip) GetClip(savedClip);
        ClipRect(&inner);

        LongRect inspected{};
        if (getInspectRect(&inspected, 1, true) > 0) {
            // The picture covers the inspected area; the drawing narrows its rectangle to the picture,
            // which the cells below must not follow.
            Rect picture = board;
            ::drawScalingGV(mapWorld.world, &inspected, &picture, stampBlendLevel());
        }
        boardview::drawCellPoint(&board, where);

        SetPenState(&pen);
        if (savedClip) {
            SetClip(savedClip);
            DisposeRgn(savedClip);
        }
    }
    if (gMainWin != nullptr)
        if (CGrafPtr port = GetWindowPort(gMainWin))
            CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(mapWorld.world)),
                     reinterpret_cast<const BitMap*>(*GetPortPixMap(port)), &inner, &inner, srcCopy, nullptr);
}

void updateDropFrame(short) {
    // While this flag is set the whole refresh is skipped, the map included.
    if (pushPopButtonFlag()) return;
    updateMap();
    OBJ** object = gSelObj;
    for (const boardview::CellButtonStep& step : boardview::cellEditButtonSteps(object))
        setButtonInactive(step.number, step.inactive);
    updateCellEditGroupButton();
    // Runs after the button steps, so for buttons 1 to 4 the enabled state set here is the one
    // that stays.
    button4Draw(object);
    if (!object || !*object) {
        cameraPort().drawScreenMap();
    } else if (((*object)->flags & 1u) == 0) {
        const long count = (**object).picNum;
        // The selected picture may be left over from another object. With picNum 3 a selection of
        // 7 becomes 3; with picNum 0 it becomes 0.
        gSelPicNum = SInt16(std::clamp<long>(gSelPicNum, 0, std::max<long>(count, 0)));
        preViewPic(object, gSelPicNum);
        DrawPreviewPictureSlider(object, gSelPicNum);
    }
    // The in-line loader's panel on the window face that has room for it.
    if (GetVelkoraInlineType() != 0 && isRenewalWindowFace == 16) OpenCLoaderWindow();
}

namespace {

// The area of the port as an image (the port may hold 16-bit pixels: a 32-bit world of the area
// takes them first); null when no world could be made.
QImage portArea(CGrafPtr port, const Rect& area) {
    GWorldPtr world = nullptr;
    if (EmptyRect(&area) || NewGWorld(&world, 32, &area, nullptr, nullptr, 0) != noErr || world == nullptr)
        return QImage();
    PixMapHandle pixels = GetGWorldPixMap(world);
    CopyBits(reinterpret_cast<const BitMap*>(*GetPortPixMap(port)), reinterpret_cast<const BitMap*>(*pixels),
             &area, &area, srcCopy, nullptr);
    const int width = area.right - area.left, height = area.bottom - area.top;
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The world's bounds are the area itself, so pixels are addressed in the area's
            // coordinates while the image counts from 0. Byte 0 of a pixel is skipped; red, green
            // and blue follow it.
            const UInt8* p = pixelAddress(pixels, area.left + x, area.top + y);
            to[x] = qRgb(p[1], p[2], p[3]);
        }
    }
    DisposeGWorld(world);
    return image;
}

} // namespace

void preViewPic(OBJ** object, long index) {
    if (gMainWin == nullptr) return;
    CGrafPtr port = GetWindowPort(gMainWin);
    if (port == nullptr) return;
    const Rect area = gPreviewRect;
    Rect shown{};
    // The index is limited to the 16-bit range first, so the cast cannot wrap a large value round
    // to a different picture.
    boardview::preViewPic2(object, SInt16(std::clamp<long>(index, -32768, 32767)), area, &shown, 1, 1, port);
    // The picture has just been drawn into the window's port; it is read back from there and
    // handed to the view. If the area cannot be read, the image is null and the view keeps its
    // contents.
    copyPreviewToWindow(portArea(port, area), area);
}

long TrackPreviewPictureSlider(OBJ** object, long value) {
    Rect track{};
    bool found = false;
    for (short number : {short(5), short(6)}) {
        QWidget* w = getButton2(number);
        if (!w) continue;
        const Rect r = cellRectOf(w);
        if (found)
            UnionRect(&track, &r, &track);
        else
            track = r;
        found = true;
    }
    const int span = track.right - track.left - 1;
    if (!found || span <= 0 || !object || !*object) return value;
    const long last = long(gPreviewSlider.maximum);
    while (Button()) {
        Point mouse{};
        {
            const qd::SavedPort saved(nullptr, qd::IfNoneWasCurrent::leaveAsIs);
            if (gMainWin != nullptr) SetPort(GetWindowPort(gMainWin));
            GetMouse(&mouse);
        }
        const double at = double(mouse.h - track.left) * double(last) / double(span);
        const long passed = std::clamp(long(at + 0.5), 0L, last);
        if (passed != value) {
            value = passed;
            gPreviewSlider.value = double(value);
            preViewPic(object, value);
        }
        q7n::time::sleepTicks(1);
    }
    return value;
}

// Centres the source in the area less its margins: 16 pixels at the top, 2 on each other side. An
// area 204 wide and 168 high at the origin leaves 200 by 150. A 400 by 300 source without
// enlarging is halved to fill that, giving top 16, left 2, bottom 166, right 202.
Rect previewPictureRect(const Rect& previewArea, const Rect& source, bool enlargeSmall) {
    Rect target{short(previewArea.top + 15), previewArea.left, short(previewArea.bottom - 1),
                previewArea.right};
    target = Rect{short(target.top + 1), short(target.left + 2), short(target.bottom - 1),
                  short(target.right - 2)};
    const int tw = target.right - target.left, th = target.bottom - target.top;
    int sw = source.right - source.left, sh = source.bottom - source.top;
    if (tw <= 0 || th <= 0 || sw <= 0 || sh <= 0)
        return Rect{target.top, target.left, target.top, target.left};
    if (enlargeSmall) {
        const double scale = std::min(double(tw) / sw, double(th) / sh);
        // Whole-number ratios decide. In a 200 by 150 target a 40 by 30 source has ratio 5, so it
        // is tripled to 120 by 90; a 100 by 50 source is scaled by 2 to 200 by 100. One ratio of 4
        // is enough, so tripling can overshoot in the other direction, which the shrink step below
        // corrects.
        if (tw / sw >= 4 || th / sh >= 4) {
            sw *= 3;
            sh *= 3;
        } else {
            sw = int(sw * scale);
            sh = int(sh * scale);
        }
        sw -= 4;
        sh -= 4;
    }
    // Shrink to fit, never enlarge, keeping the proportions.
    if (sw > tw || sh > th) {
        const double shrink = std::min(double(tw) / sw, double(th) / sh);
        sw = std::max(1, int(sw * shrink));
        sh = std::max(1, int(sh * shrink));
    }
    // Taking off the 4 pixels can bring a very thin picture to zero or below; one pixel is the
    // least that is drawn.
    sw = std::max(sw, 1);
    sh = std::max(sh, 1);
    const short left = short(target.left + (tw - sw) / 2);
    const short top = short(target.top + (th - sh) / 2);
    return Rect{top, left, short(top + sh), short(left + sw)};
}

namespace {
// One image lives for the whole run, so a reference from previewPictureWorld shows the new
// contents after each call of preViewPicWdPic.
QImage& pictureWorld() {
    static QImage world;
    return world;
}
} // namespace

const QImage& previewPictureWorld() {
    return pictureWorld();
}

void preViewPicWdPic(const QImage& image) {
    if (analyzeFromVuzo != 0) return;
    const Rect area = gPreviewRect;
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return;
    QImage& world = pictureWorld();
    if (world.width() != width || world.height() != height)
        world = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    const int grey = kPreviewBackground >> 8;
    world.fill(QColor(grey, grey, grey));
    // A null image leaves just the grey background, so passing one clears the preview.
    if (!image.isNull()) {
        // The world has its own origin at 0,0; the area's position in the window is applied later
        // by copyPreviewToWindow.
        const Rect local{0, 0, short(height), short(width)};
        // Rect holds 16-bit values, so larger image sizes are capped before the conversion.
        const Rect source{0, 0, short(std::min(image.height(), 32767)),
                          short(std::min(image.width(), 32767))};
        const Rect r = previewPictureRect(local, source,
                                          (prefs::read<UInt32>(kPrefPreviewFlags) & kPreviewFitMode) != 0);
        QPainter painter(&world);
        // Source mode replaces the background instead of blending with it, transparent pixels
        // included.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), image);
    }
    copyPreviewToWindow(world, area);
}

void copyPreviewToWindow(const QImage& world, const Rect& area) {
    WinQ7NController* controller = myMainWinQ7N;
    if (controller == nullptr || world.isNull()) return;
    MainMyView* view = controller->getMainMyView(4);
    if (view == nullptr) return;
    view->reSizeCGImageRef();
    CGImageRef image = view->cgImageRef_;
    if (image == nullptr) return;
    // The world lands in the view's image (bytes A, R, G, B) where the area lies in the view; the
    // view then shows a snapshot of it.
    const Rect viewRect = controller->NSRect2Rect(view);
    auto* base = static_cast<UInt8*>(cg::imagePixels(image));
    const std::size_t rowBytes = CGImageGetBytesPerRow(image);
    const int width = int(CGImageGetWidth(image)), height = int(CGImageGetHeight(image));
    const QImage rgb = world.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; base != nullptr && y < rgb.height(); ++y) {
        // Moves from the area's coordinates to the view's: with the area's top at 300 and the
        // view's top at 280, row 0 lands in row 20. Rows and columns outside the view's image are
        // skipped, so the area may overlap it only partly.
        const int vy = area.top - viewRect.top + y;
        if (vy < 0 || vy >= height) continue;
        const auto* from = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const int vx = area.left - viewRect.left + x;
            if (vx < 0 || vx >= width) continue;
            // Rows are stepped by the image's own row length, which can be larger than four bytes
            // per pixel times the width.
            UInt8* to = base + std::size_t(vy) * rowBytes + std::size_t(vx) * 4;
            to[0] = 0xFF;
            to[1] = UInt8(qRed(from[x]));
            to[2] = UInt8(qGreen(from[x]));
            to[3] = UInt8(qBlue(from[x]));
        }
    }
    CGImageRef snapshot = CGImageCreateCopy(image);
    view->setLayerContents(view->rootLayer(), snapshot);
    // CGImageCreateCopy returns a reference owned here, so it is given up once the layer has been
    // handed the image.
    if (snapshot != nullptr) CGImageRelease(snapshot);
}

// --- the hand-over of clicks ---

void send2gMainWin(short clickCount) {
    // The counter stays raised while the click is handled. It is lowered only when still above
    // zero, so it cannot go negative if the handling has reset it.
    ++full_block_timer_idle;
    xc_printf("%s", " +");
    const Point mouse = mouseGlobal();
    // Clicks over a control found by carbonControlUnder are not passed on. The count is handed
    // over less one and never below 0: 0 and 1 both give 0, 2 gives 1.
    if (!boardViewPort().carbonControlUnder(mouse))
        MainVuzoMouseDownMain(mouse, clickCount > 0 ? short(clickCount - 1) : short(0));
    if (full_block_timer_idle > 0) --full_block_timer_idle;
}

// --- positions after a resize ---

void setRelativePosition2(const Rect& previewArea) {
    // Must run while buttons and preview still stand in their old places; rePositionCellButtons
    // then applies the offsets to the new origin. A button at 520,280 with the preview at 500,300
    // stores 20,-20 and moves to 620,330 when the preview goes to 600,350.
    const QPoint origin(previewArea.left, previewArea.top);
    for (auto& r : cellReg.records)
        if (r.buttonID >= kCellEditMenu && r.button && dynamic_cast<ui::MyToggleButton*>(r.button.data()))
            r.relative = r.button->pos() - origin;
}

void rePositionCellButtons() {
    if (isRoboType()) return;
    const QPoint origin(gPreviewRect.left, gPreviewRect.top);
    // The same buttons are chosen as when the offsets were stored. One whose offset was never
    // stored has 0,0 and would land on the preview's corner.
    for (auto& r : cellReg.records)
        if (r.buttonID >= kCellEditMenu && r.button && dynamic_cast<ui::MyToggleButton*>(r.button.data()))
            r.button->move(origin + r.relative);
}

} // namespace q7n::app

// The command row: the registry of its buttons, the group rule, the active command, the hit tests,
// the clicks and their follow-up, the tool and side pictures, the lock and the LAN icon.
//
// A control of the row is a toggle button (MyToggleButton) or, in a layout that has none, a plain
// button; both keep the on state as their checked state. Only toggle buttons take the behaviour
// settings (doNotTurnOff, NotToggle, ovalMask, popMenu, redMask) and send their action through
// their target; a plain button sends it with its click. The Run button's delay time is the toggle
// button's timer, or a property of the same name on a plain button. The picture names are kept as
// the properties "image" and "alternateImage"; a toggle button also shows the pictures.
#include "app/command_row.h"
#include "camera/live_capture.h"

#include <QAbstractButton>
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "app/cell_buttons.h"
#include "app/event_dispatch.h"
#include "app/main_my_view.h"
#include "app/main_window_controller.h"
#include "app/main_window_functions.h"
#include "app/message_line.h"
#include "app/unbuilt_port.h"
#include "camera/ab_continuous_check.h"
#include "camera/bulk_trigger.h"
#include "editor/boardview/move_areas.h"
#include "editor/globalview/panels/global_view_flow.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/system/run_loop.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_panels.h"
#include "platform/ui/command_buttons.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/toggle_button.h"

// Keeps one registry of the row's controls, built by initButtons1 for the current main window
// controller; once another controller takes over, the lookups find nothing until it is built
// again. A click reaches button1Action, which notes the last job, applies the group rule,
// publishes the button's number in trackButton_item and passes the click to send2gMainWin.
// trackButton acts on that published number, so it has a button to act on only during the
// hand-over. Code that changes the command without a click goes through hiliteButton, which has
// its own rules for the Run delay and the buttons outside the group.
char selectToolName[256] = {};
SInt32 gEjectTool = 0;
// The group member button1Action found on at the latest click, by button number. With 0,
// findCommandJob_Last asks for the present state instead.
SInt16 gLastJob = 0;
SInt16 trackButton_item = 0;
SInt32 JobIsLastRun = 0;
SInt16 tempStat = 0;

namespace q7n::app {

namespace {

// The order is also the scan order of findButton and findCommandJob, where the first match wins,
// so 111 and 110 are looked at before 105.
constexpr std::array<int, 11> kRegistryTags = {101, 102, 103, 104, 111, 110, 105, 106, 107, 108, 119};
// Button numbers, not tags. button1Action and hiliteButton walk this list to turn off the members
// that give way to another one.
constexpr std::array<short, 6> kGroup = {1, 2, 3, 6, 7, 8};
// The four-character code 'popM' of items the row adds to a menu at run time.
constexpr int kPopMenuItemTag = 1886351437;
constexpr int kImageScalingProportionally = 3;
constexpr EventKind kPostedShellCommandKind = 4;

// The application's own posted event (2 hides the stamp palette, 4 opens the global view): posted,
// not run, so that the command runs on the next turn of the run loop.
void postShellEvent(long command) {
    runloop::RunLoop::main().addTimer(0, 0, false, [command] {
        EventRecord event{};
        event.what = kPostedShellCommandKind;
        event.message = UInt32(command);
        handlePostEvent(event);
    });
}

// The current stamp's name (the stamp chosen for the stamp tool); empty when none.
std::string currentStampName() {
    // changeToTool and changeToStampTool take the empty string as a refusal and leave the current
    // tool as it is.
    OBJ** stamp = getShapeObj(1);
    if (!stamp) return std::string();
    char name[kStampNameBufferSize] = {};
    getStampNameText(stamp, name);
    return std::string(name);
}

// The owner is only compared with the current controller, never dereferenced. The menus are
// guarded pointers that turn null when Qt deletes the menu; releaseButtons leaves them set, while
// it clears the records, the owner, the lock flag and the click receiver.
struct Registry {
    const WinQ7NController* owner = nullptr;
    std::vector<ButtonRecord> records;
    QPointer<QMenu> toolMenu;
    QPointer<QMenu> ejectMenu;
    bool pushPopButtonFlag = false;
    // The receiver of the buttons' clicks: a new registry drops the connections of the old one.
    std::unique_ptr<QObject> clicks;
};
Registry reg;

// The row as the run, the machine, the editors and the alerts meet it, registered while the
// registry is built.
class RowOnScreen final : public ui::CommandButtons {
public:
    void activeRunButton() override { app::activeRunButton(); }
    void activeStopButton() override { app::hiliteButton(kButtonStop, 1); }
    void activePauseButton() override { app::hiliteButton(kButtonPause, 1); }
    short activeCommandJob() override { return findCommandJob(); }
    short getHilite(short number) override { return app::getHilite(number); }
    void hiliteButton(short number, short state) override { app::hiliteButton(number, state); }
};
RowOnScreen rowOnScreen;

// The registry when it belongs to the current main window controller.
std::vector<ButtonRecord>* records() {
    // A registry built for an earlier controller counts as absent, so the lookups return null
    // instead of that window's buttons.
    if (reg.owner == nullptr || reg.owner != myMainWinQ7N) return nullptr;
    return &reg.records;
}

bool inGroup(int number) {
    return std::find(kGroup.begin(), kGroup.end(), number) != kGroup.end();
}

// Null for a plain button and for a null control alike, so the result of getButton can be passed
// in unchecked.
ui::MyToggleButton* toggleOf(QWidget* control) {
    return dynamic_cast<ui::MyToggleButton*>(control);
}

bool isToggleButton(QWidget* control) {
    return toggleOf(control) != nullptr;
}

// A plain button without the property reads as 0, which hiliteButton takes as no delay pending.
double timerOf(QWidget* control) {
    if (control == nullptr) return 0;
    if (auto* t = toggleOf(control)) return t->timer();
    return control->property("timer").toDouble();
}

void setTimerOf(QWidget* control, double time) {
    if (control == nullptr) return;
    if (auto* t = toggleOf(control))
        t->setTimer(time);
    else
        control->setProperty("timer", time);
}

// Returns a null image when the resource is missing or does not load as a PNG; drawABCycle relies
// on this to try again later.
QImage pictureNamed(const QString& name) {
    QImage image;
    if (auto bytes = res::rawFile(name.toStdString()))
        image.loadFromData(bytes->data(), int(bytes->size()), "PNG");
    return image;
}

void setPictureNames(QWidget* control, const QString& normal, const QString& pressed) {
    control->setProperty("image", normal);
    control->setProperty("alternateImage", pressed);
    if (auto* t = toggleOf(control)) {
        t->setImage(pictureNamed(normal));
        if (!pressed.isEmpty()) t->setAlternateImage(pictureNamed(pressed));
    }
    control->update();
}

bool stateOf(const QWidget* control) {
    if (control == nullptr) return false;
    if (auto* b = qobject_cast<const QAbstractButton*>(control)) return b->isChecked();
    return control->property("state").toInt() != 0;
}

void setStateOf(QWidget* control, bool on) {
    if (control == nullptr) return;
    if (auto* b = qobject_cast<QAbstractButton*>(control)) {
        // Qt ignores setChecked on a button that is not checkable, so this has to come first. On a
        // plain button setChecked does not emit clicked, so setting a state from code does not run
        // button1Action.
        b->setCheckable(true);
        b->setChecked(on);
    } else {
        control->setProperty("state", on ? 1 : 0);
    }
}

// Seconds as a fraction, the unit of the Run button's timer: 2500000 microseconds give 2.5.
double absoluteNow() {
    return double(time::microseconds()) / 1e6;
}

int windowFace() {
    return int(isRenewalWindowFace);
}

bool faceHasDoubleSize(int face) {
    return face == 16 || face == 32 || face == 64;
}

Rect frameOf(const QWidget* control) {
    if (control == nullptr || myMainWinQ7N == nullptr) return Rect{0, 0, 0, 0};
    return myMainWinQ7N->NSRect2Rect(control);
}

Rect messageLineFrame() {
    if (myMainWinQ7N == nullptr) return Rect{0, 0, 0, 0};
    return frameOf(myMainWinQ7N->getMainMyView(1));
}

// The bottom and right edges lie outside: a rectangle from 0 to 10 takes 9 but not 10, so
// neighbours sharing an edge never both match. The empty rectangle frameOf gives for a missing
// control matches no point.
bool contains(const Rect& r, Point p) {
    return p.v >= r.top && p.v < r.bottom && p.h >= r.left && p.h < r.right;
}

void setPictures(QWidget* control, const char* base) {
    const bool scales = control->property("imageScaling").toInt() == kImageScalingProportionally;
    const bool robo = myMainWinQ7N != nullptr && myMainWinQ7N->isRoboType();
    control->setProperty("image",
                         QString::fromStdString(buttonPictureName(base, false, robo, windowFace(), scales)));
    control->setProperty("alternateImage",
                         QString::fromStdString(buttonPictureName(base, true, robo, windowFace(), scales)));
    control->update();
}

// Locking saves the present state and then forces the new one; releasing does nothing for a record
// that was never locked. Locks must not nest, because a second one would save the forced state in
// place of the original.
void setEnabledSaved(ButtonRecord& r, bool lock, bool enableInstead) {
    if (r.button == nullptr) return;
    if (lock) {
        r.enabled = r.button->isEnabled();
        r.button->setEnabled(enableInstead);
    } else if (r.enabled) {
        r.button->setEnabled(*r.enabled);
    }
}

} // namespace

const std::vector<ButtonRecord>* myButtoms1() {
    return records();
}

// The pointer leads into the registry's vector, so it must not be kept across initButtons1 or
// releaseButtons, which clear the records.
ButtonRecord* getDictionaryByBottonID(int number) {
    auto* rs = records();
    if (rs == nullptr) return nullptr;
    for (ButtonRecord& r : *rs)
        if (r.buttonID == number) return &r;
    return nullptr;
}

QWidget* getButtonByTag(int tag) {
    auto* rs = records();
    if (rs == nullptr) return nullptr;
    for (ButtonRecord& r : *rs)
        if (r.tag == tag) return r.button;
    return nullptr;
}

QWidget* getButton(short number) {
    ButtonRecord* r = getDictionaryByBottonID(number);
    return r == nullptr ? nullptr : r->button.data();
}

// Must run before initButtons1, which hands the menus to the Draw and Eject toggle buttons once,
// while it builds the registry. drawTool reads the tool menu from here at each call.
void setCommandMenus(QMenu* toolMenu, QMenu* ejectMenu) {
    reg.toolMenu = toolMenu;
    reg.ejectMenu = ejectMenu;
}

void initButtons1() {
    WinQ7NController* controller = myMainWinQ7N;
    if (controller == nullptr) return;
    // Set before any lookup: the getButton call at the end goes through records(), which returns
    // null until the owner matches the current controller.
    reg.owner = controller;
    reg.records.clear();
    ui::commandButtons().add(&rowOnScreen);
    reg.clicks = std::make_unique<QObject>();
    for (int tag : kRegistryTags) {
        QWidget* control = controller->searchTagID(tag);
        // A layout may lack some of the controls. They get no record, and getButton later returns
        // null for them.
        if (control == nullptr) continue;
        const int number = tag - 100;
        control->setFocusPolicy(Qt::NoFocus);
        if (auto* b = qobject_cast<QAbstractButton*>(control)) b->setCheckable(true);
        ui::MyToggleButton* toggle = toggleOf(control);
        // Numbers 4 and 10 are here although they are outside kGroup; 5, 11 and 19 are left out
        // and keep the toggle button's default.
        static constexpr std::array<int, 8> kStayOn = {1, 2, 3, 4, 6, 7, 8, 10};
        if (toggle != nullptr && std::find(kStayOn.begin(), kStayOn.end(), number) != kStayOn.end()) {
            toggle->setDoNotTurnOff(1);
            if (number == kButtonDraw) toggle->setPopMenu(reg.toolMenu);
            if (number == kButtonEject) {
                toggle->setPopMenu(reg.ejectMenu);
                toggle->setNotToggle(1);
            }
        }
        if (toggle != nullptr && windowFace() != 0 && number >= kButtonRunMode && number <= kButtonPause)
            toggle->setOvalMask(1);
        ButtonRecord record;
        record.button = control;
        record.tag = tag;
        record.buttonID = number;
        if (number == kButtonSide) record.switchSide = 0;
        reg.records.push_back(record);
        // Each control gets exactly one route to button1Action, the target for a toggle button or
        // the clicked signal for a plain one, so that one click is handled once.
        if (toggle != nullptr) {
            toggle->setTarget(reg.clicks.get());
            toggle->setAction(
                [](QObject*, QObject* sender) { button1Action(qobject_cast<QWidget*>(sender)); });
        } else if (auto* b = qobject_cast<QAbstractButton*>(control)) {
            QObject::connect(b, &QAbstractButton::clicked, reg.clicks.get(), [b] { button1Action(b); });
        }
    }
    // The row starts with Select on. The state is set directly, without hiliteButton's check of
    // the Run delay.
    setStateOf(getButton(kButtonSelect), true);
}

void releaseButtons() {
    ui::commandButtons().remove(&rowOnScreen);
    reg.records.clear();
    reg.owner = nullptr;
    reg.pushPopButtonFlag = false;
    reg.clicks.reset();
}

// Does nothing when another controller has built the registry since, so an old window going away
// does not take down the new window's row.
void releaseButtonsOf(const WinQ7NController* controller) {
    if (controller != nullptr && reg.owner == controller) releaseButtons();
}

short getHilite(short number) {
    return stateOf(getButton(number)) ? 1 : 0;
}

void hiliteButton(short number, short state) {
    if (records() == nullptr) return;
    if (number == kButtonSelect) {
        if (QWidget* run = getButton(kButtonRun)) {
            const double timer = timerOf(run);
            if (timer != 0) {
                if (timer > absoluteNow()) return;
                setTimerOf(run, 0.0);
            }
        }
    }
    if (number == kButtonEject || number == kButtonGlobalView || number == kButtonSide) {
        setStateOf(getButton(number), state != 0);
        return;
    }
    for (short member : kGroup) {
        if (member != number) setStateOf(getButton(member), false);
        // Asks for a repaint even when Stop is already on, since setting a checked state that
        // already holds does not repaint a Qt button.
        if (number == kButtonStop && member == kButtonStop)
            if (QWidget* stop = getButton(kButtonStop)) stop->update();
    }
    setStateOf(getButton(number), state != 0);
    // Covers Run turned on from code. A click sets the states without this function, so
    // trackButton posts the same event for it.
    if (number == kButtonRun && state != 0) postShellEvent(2);
}

void hiliteGpButton(short number, short state) {
    hiliteButton(number, state);
}
void activeRunButton() {
    hiliteButton(kButtonRun, 1);
}
void activeStopButton() {
    hiliteButton(kButtonStop, 1);
}
void activePauseButton() {
    hiliteButton(kButtonPause, 1);
}

// The time is a moment on absoluteNow's clock, not a duration: hiliteButton compares the two
// directly. Zero means no delay.
void delayRunButton(double time) {
    setTimerOf(getButton(kButtonRun), time);
}

double getButtonTimer(short number) {
    return timerOf(getButton(number));
}

// Saves only the state of Select. Other group members that go off here are not turned on again by
// removeTempHilite, and a second call before it overwrites the saved value.
void setTempHilite() {
    tempStat = getHilite(kButtonSelect);
    hiliteButton(kButtonSelect, 1);
}

void removeTempHilite() {
    hiliteButton(kButtonSelect, tempStat);
}

// Stop comes before Pause and Pause before Run; the other buttons follow in registry order. When
// nothing is on, the call has a side effect: it asks for Select to be turned on, yet still returns
// 0 this time.
short findCommandJob() {
    auto* rs = records();
    if (rs == nullptr) return 0;
    if (getHilite(kButtonStop)) return kButtonStop;
    if (getHilite(kButtonPause)) return kButtonPause;
    if (getHilite(kButtonRun)) return kButtonRun;
    for (const ButtonRecord& r : *rs) {
        const int n = r.buttonID;
        // Keeps the run mode from being reported as a command; the side button below is passed
        // over too, since its state shows the board side.
        if (n >= kButtonRunMode && n <= kButtonPause) continue;
        if (n == kButtonSide) continue;
        if (stateOf(r.button)) return short(n);
    }
    hiliteButton(kButtonSelect, 1);
    return 0;
}

short findCommandJob_Last() {
    return gLastJob != 0 ? gLastJob : findCommandJob();
}

short findButton(Point where) {
    if (auto* rs = records())
        for (const ButtonRecord& r : *rs)
            if (r.button != nullptr && contains(frameOf(r.button), where)) return short(r.buttonID);
    return findMessage_box(where);
}

short findMessage_box(Point where) {
    return contains(messageLineFrame(), where) ? kButtonMessageLine : 0;
}

void getButtonRect(short number, Rect* r) {
    if (r == nullptr) return;
    *r = number == kButtonMessageLine ? messageLineFrame() : frameOf(getButton(number));
}

// The area is the rectangle around both buttons, gap included: with Stop spanning 0 to 40 across
// and Pause 50 to 90, a point at 45 counts when its height fits. The rectangle is written only
// when r is not null.
bool checkStopButtonArea(Point where, Rect* r) {
    Rect stop{}, pause{}, both{};
    getButtonRect(kButtonStop, &stop);
    getButtonRect(kButtonPause, &pause);
    UnionRect(&stop, &pause, &both);
    if (r != nullptr) *r = both;
    return contains(both, where);
}

bool checkStopButtonArea2() {
    Rect r{};
    return checkStopButtonArea(mouseInMainWindow(), &r);
}

bool workerClickButton(const Point* where) {
    if (where == nullptr) return false;
    switch (findButton(*where)) {
    case kButtonRun:
    case kButtonStop:
    case kButtonGlobalView:
    case kButtonSide:
    case kButtonLan:
    case kButtonMessageLine:
        return true;
    default:
        return false;
    }
}

void button1Action(QWidget* sender) {
    if (sender == nullptr || records() == nullptr) return;
    // Read before the group rule below, which turns Run off when another member is clicked.
    JobIsLastRun = getHilite(kButtonRun) ? 1 : 0;
    // The group acts like a matrix: the last member that is on is the last job, and a click on a
    // member leaves it alone on.
    const int tag = ui::tagOf(sender);
    gLastJob = 0;
    // Later members overwrite earlier ones: with 1 and 3 both on, the last job becomes 3. This has
    // to precede the loop that turns the others off.
    for (short member : kGroup)
        if (getHilite(member)) gLastJob = member;
    if (inGroup(tag - 100))
        for (short member : kGroup)
            if (member != tag - 100) setStateOf(getButton(member), false);

    // Looked up by the control itself; a sender without a record leaves 0, for which trackButton
    // finds no button.
    short number = 0;
    for (const ButtonRecord& r : *records())
        if (r.button == sender) number = short(r.buttonID);

    if (gEjectTool != 0 && tag == 104 && isToggleButton(sender)) {
        // The pointer goes back where the button was pressed, so that the pop-up's choice does not
        // leave it over another button (the press location is already top-down).
        const QPointF at = toggleOf(sender)->mouseLocation();
        // Point takes the vertical coordinate first: a press at x 300, y 40 becomes Point{40,
        // 300}.
        input::inputState().moveMouse(Point{short(at.y()), short(at.x())});
    }
    if (tag == 107) ::StopTriggerSequence();
    // Valid only for the length of the send2gMainWin call. Whatever calls trackButton after it
    // returns sees 0 and gets no action.
    trackButton_item = number;
    send2gMainWin(0);
    trackButton_item = 0;
    // An eject choice lasts for one click; without this the next click on the button would repeat
    // it.
    gEjectTool = 0;
}

// The argument matters only for the message line, which returns 1 at once. Otherwise the button
// comes from trackButton_item, and a missing or disabled one returns 0. Buttons without a case of
// their own still return 1.
short trackButton(short number) {
    if (number == kButtonMessageLine) return 1;
    const short item = trackButton_item;
    QWidget* button = getButton(item);
    if (button == nullptr || !button->isEnabled()) return 0;
    switch (item) {
    case kButtonDraw:
        if (gEditMode != 1) sendStampPalette(1);
        break;
    case kButtonRunMode:
        if (getHilite(kButtonRunMode) && ::isHiSpeedMode() != 0) {
            doError_vuzo(128, 36);
            setStateOf(button, false);
        }
        // Read after the high-speed check has had its chance to turn the button off: a refused run
        // mode shows the alert, resets the button and stores 0 here.
        gRunMode = getHilite(kButtonRunMode);
        break;
    case kButtonRun:
        xc_printf("r");
        postShellEvent(2);
        break;
    case kButtonGlobalView:
        doGlobalView();
        break;
    case kButtonSide:
        sideButtonDraw();
        break;
    default:
        break;
    }
    return 1;
}

// The position in kTools is the tool number, so "Polygon" gives 2 and drawTool shows T22. An
// unknown string keeps the current tool and only redraws it.
void ToolChoiceAction(const QString& represented) {
    if (getButton(kButtonDraw) == nullptr) return;
    static const std::array<QString, 4> kTools = {"Rectangle", "Oval", "Polygon", "Stamp"};
    for (std::size_t i = 0; i < kTools.size(); ++i)
        if (represented == kTools[i]) gNowTool = SInt32(i);
    drawTool(gNowTool);
}

// Sets the code that button1Action checks and clears again after the click. An unknown string
// leaves 0, meaning no choice.
void EjectChoiceAction(const QString& represented) {
    gEjectTool = 0;
    if (represented == "Eject") gEjectTool = 1;
    if (represented == "Home") gEjectTool = 2;
    if (represented == "Origin") gEjectTool = 3;
    if (represented == "PCBWidthSetting") gEjectTool = 5;
}

// The robot prefix wins over the face, but the doubled suffix still depends on the face. For base
// T6, face 0 pressed gives VGA_T6_.png; face 16 with scaling gives "FHD2_T6 x2.png", or
// FHD2_T6_x2.png pressed; a robot layout at face 32 with scaling gives "ROBO_T6 x2.png".
std::string buttonPictureName(const char* base, bool pressed, bool roboType, int face, bool scalesImage) {
    std::string name = roboType ? "ROBO_" : face == 0 ? "VGA_" : faceHasDoubleSize(face) ? "FHD2_" : "";
    name += base;
    if (faceHasDoubleSize(face) && scalesImage)
        name += pressed ? "_x2" : " x2";
    else if (pressed)
        name += "_";
    return name + ".png";
}

void drawTool(int tool) {
    QWidget* button = getButton(kButtonDraw);
    if (button == nullptr) return;
    static constexpr std::array<const char*, 4> kBases = {"T2", "T21", "T22", "T23"};
    if (tool >= 0 && tool <= 3) setPictures(button, kBases[std::size_t(tool)]);
    QMenu* menu = reg.toolMenu;
    if (menu == nullptr) return;
    const QList<QAction*> items = menu->actions();
    if (selectToolName[0] != 0) {
        QAction* stamp = nullptr;
        // The entry count tells whether the stamp entry exists: three means it must be added,
        // while with four or more the one at index 3 is only renamed.
        if (items.size() == 3) {
            stamp = menu->addAction(QString());
            stamp->setData(QStringLiteral("Stamp"));
            stamp->setProperty("tag", kPopMenuItemTag);
            stamp->setEnabled(true);
            QObject::connect(stamp, &QAction::triggered, menu,
                             [] { ToolChoiceAction(QStringLiteral("Stamp")); });
        } else if (items.size() >= 4) {
            stamp = items[3];
        }
        if (stamp != nullptr) stamp->setText(QString::fromUtf8(selectToolName));
    } else if (items.size() == 4) {
        QAction* stamp = items[3];
        // removeAction only detaches the entry and the menu stays its parent, so it is deleted
        // separately to keep entries from piling up as the tool changes.
        menu->removeAction(stamp);
        delete stamp;
    }
}

bool changeToTool(short tool) {
    const std::string stamp = tool == 3 ? currentStampName() : std::string();
    if (tool == 3 && stamp.empty()) return false;
    gNowTool = tool;
    // The name is settled before drawTool, which reads it to add or drop the menu's stamp entry.
    // For tools 0 to 2 it stays empty and the entry goes.
    selectToolName[0] = 0;
    if (tool == 3) copyWholeCharacters(selectToolName, sizeof selectToolName, stamp);
    drawTool(tool);
    hiliteButton(kButtonDraw, 1);
    return true;
}

bool changeToStampTool() {
    const std::string stamp = currentStampName();
    if (stamp.empty()) return false;
    changeToTool(3);
    hiliteButton(kButtonDraw, 1);
    drawMsg(stamp);
    return true;
}

const char* getSelectToolName() {
    return selectToolName;
}

short setJobCus(short number) {
    if (!getHilite(number)) return 0;
    ::setCursor(number == kButtonDraw ? 150 : number == kButtonMove ? 128 : 0);
    return number;
}

void setSwitchSideImage(int mode) {
    QWidget* side = getButton(kButtonSide);
    if (side == nullptr) return;
    if (mode == 0 || mode == 1) {
        setPictures(side, "T6");
        setStateOf(side, mode == 1);
    } else if (mode == 2) {
        setPictures(side, "T7");
        setStateOf(side, false);
    }
}

namespace {
// switchSide is 1 while the editing picture is shown, so pictures change only at a transition.
// Entering edit mode sets picture mode 2 and the mark 1, further drawings change nothing, and
// leaving edit mode puts back the picture for gSide and the mark 0.
short sideButtonDrawState(ButtonRecord& r) {
    if (gEditMode == 1) {
        if (r.switchSide.value_or(0) == 0) {
            setSwitchSideImage(2);
            r.switchSide = 1;
        }
        return 2;
    }
    if (r.switchSide.value_or(0) == 1) {
        setSwitchSideImage(int(gSide));
        r.switchSide = 0;
    }
    const short state = getHilite(kButtonSide);
    return state < 3 ? state : 0;
}
} // namespace

short sideButtonDraw() {
    ButtonRecord* r = getDictionaryByBottonID(kButtonSide);
    if (r == nullptr || r->button == nullptr) return 0;
    const short state = sideButtonDrawState(*r);
    // The A/B picture over the button follows the mode, the side and the editing state.
    Rect bounds{};
    getButtonRect(kButtonSide, &bounds);
    DrawABContinuousButton(nullptr, &bounds);
    return state;
}

void displaySwitchSideButton() {
    if (QWidget* side = getButton(kButtonSide)) side->update();
}

void drawButton() {
    if (records() == nullptr) return;
    boardview::calcMoveButtonArea();
    DrawLANStatICon();
    drawMsg();
    updateDropFrame(1);
    sideButtonDraw();
}

// Stop keeps its state, and so does Pause for type 1; type 2 forces Select enabled.
// pop_ButtonForRealCheck needs the same type: after a push with 0 and a pop with 1, Pause would be
// skipped and stay disabled.
void push_ButtonForRealCheck(short type) {
    auto* rs = records();
    if (rs == nullptr) return;
    for (ButtonRecord& r : *rs) {
        if (r.buttonID == kButtonStop || (r.buttonID == kButtonPause && type == 1)) continue;
        setEnabledSaved(r, true, type == 2 && r.buttonID == kButtonSelect);
    }
    lockCellButtons(true);
    reg.pushPopButtonFlag = true;
    setMainWindowVuzoMoveable(false);
}

void pop_ButtonForRealCheck(short type) {
    auto* rs = records();
    if (rs == nullptr) return;
    for (ButtonRecord& r : *rs) {
        if (r.buttonID == kButtonStop || (r.buttonID == kButtonPause && type == 1)) continue;
        setEnabledSaved(r, false, false);
    }
    lockCellButtons(false);
    reg.pushPopButtonFlag = false;
    setMainWindowVuzoMoveable(true);
}

bool pushPopButtonFlag() {
    return records() != nullptr && reg.pushPopButtonFlag;
}

void button_redMask(short number, short mode) {
    if (auto* t = toggleOf(getButton(number))) {
        t->setRedMask(mode != 0);
        t->update();
    }
}

void DrawLANStatICon() {
    static long calls = 0;
    ++calls;
    if (myMainWinQ7N == nullptr) return;
    QWidget* icon = getButton(kButtonLan);
    if (icon == nullptr) return;
    // The first call hides the icon whatever the preference says; it can appear from the second
    // call on.
    if (prefs::read<SInt32>(kPrefReviewLanLink) != 0 && calls > 1) {
        icon->setVisible(true);
        const bool connected = gConnected == 1;
        // The state is on while the disconnected picture is set, so a picture is read only when
        // the connection changes, not at each call.
        if (connected && stateOf(icon)) {
            setPictureNames(icon, QStringLiteral("168.png"), QString());
            setStateOf(icon, false);
        } else if (!connected && !stateOf(icon)) {
            setPictureNames(icon, QStringLiteral("168_.png"), QString());
            setStateOf(icon, true);
        }
    } else {
        icon->setVisible(false);
    }
}

namespace {
bool drawABCycle(QPainter& painter, const QRectF& bounds) {
    if (prefs::read<SInt32>(kPrefABAlternating) == 0) return false;
    // Read once found; a missing picture is looked for again at the next drawing.
    static QImage picture;
    if (picture.isNull()) picture = pictureNamed(QStringLiteral("ABCycle.png"));
    if (picture.isNull()) return false;
    // Centres the picture at its own size: one 40 wide in bounds from 0 to 100 starts at 30.
    const QRectF at(bounds.center().x() - picture.width() / 2.0, bounds.center().y() - picture.height() / 2.0,
                    picture.width(), picture.height());
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(kABCycleOpacity);
    painter.drawImage(at, picture);
    painter.restore();
    return true;
}
} // namespace

// Returns true only when the picture was drawn. Without a painter it just asks the side button to
// repaint and returns false.
bool DrawABABsequenceX_vuzo(QPainter* painter, const QRectF& bounds) {
    if (prefs::read<SInt32>(kPrefABAlternating) == 0) return false;
    if (painter != nullptr) return drawABCycle(*painter, bounds);
    if (QWidget* side = getButton(kButtonSide)) side->update();
    return false;
}

} // namespace q7n::app

// The global view window; see the header.
#include "editor/globalview/panels/global_view_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QWidget>

#include <algorithm>
#include <cstring>

#include "camera/digital_zoom.h"
#include "camera/up_down_cam.h"
#include "editor/boardview/board_coords.h"
#include "editor/globalview/display_flow.h"
#include "editor/globalview/global_side.h"
#include "editor/globalview/global_view.h"
#include "editor/globalview/global_view_output.h"
#include "editor/globalview/global_view_port.h"
#include "editor/globalview/global_view_scan.h"
#include "editor/globalview/hd_image.h"
#include "editor/globalview/panels/whole_view.h"
#include "editor/globalview/result_drawing.h"
#include "files/open_panel.h"
#include "inspection/markers/position_aid.h"
#include "inspection/obj_selection.h"
#include "inspection/run_state.h"
#include "inspection/view_placing.h"
#include "machine/stage_moves.h"
#include "model/objects/board_display.h"
#include "model/objects/cell_pictures.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/settings/user_levels.h"
#include "model/stamps/qfbs_rules.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/log/message_strings.h"
#include "platform/qd/copy_bits.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/sound.h"
#include "platform/ui/click_counting.h"
#include "platform/ui/command_buttons.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/sounds.h"
#include "ui/panels/my_ditl.h"

// The destructor sets this back to null when it still points at the window being destroyed, so a
// newer window registered here is left alone.
q7n::globalview::CGlobalView* gCGlobalView = nullptr;

namespace q7n::globalview {
namespace {

// The preference words this window reads.
constexpr std::size_t kPrefHeldPastIndex = 758;
// Zero hides the yellow bar and its number. ViewNGPicture and confirmAt each act on one mode, so
// an object is counted either when its picture is shown or when it is clicked.
constexpr std::size_t kPrefConfirmationMode = 830;
constexpr SInt32 kLabelsWrittenFromVersion = 19;
// The main window's active command while a run goes on, and the framework dialogs' window kind.
constexpr short kCommandRun = 6;
// While a window of this kind is in front, Idle puts off closing the view at the start of a run.
constexpr short kFrameworkDialogKind = 2001;
constexpr UInt32 kBlinkTicks = 16;
// Pointing an object out lasts up to these ticks; the panel keeps this much of itself on screen.
constexpr long kPointingTicks = 600;
// The panel's left edge goes to the screen's right edge minus this value, so a strip 36 wide stays
// visible while an object is pointed out.
constexpr short kParkVisible = 36;
// The flash at the last confirmation.
constexpr short kConfirmedSound = 130;
constexpr long kFlashTicks = 6;
// Double clicks this close to the top of the unzoomed picture move nothing.
constexpr short kTopRowHeight = 12;
// Objects of these kinds never take the digital zoom.
constexpr short kNoZoomKinds[] = {134, 135};
// Flag bit 21: the machine was moved to the object from the global view.
constexpr UInt32 kObjFlagMovedFromGlobal = 0x200000;
constexpr short kCursorArrow = 0;
// The note that a held past board is no longer kept, and how long it stays.
constexpr short kPastMessageList = 129;
constexpr short kPastOutOfRange = 45;
constexpr long kPastOutOfRangeTicks = 90;

// Null without a panel, or when the tagged item is missing or is not a check box. Callers must
// test for it; Idle treats null like an unchecked box.
QCheckBox* noEraseBox() {
    if (wholeViewController == nullptr) return nullptr;
    return qobject_cast<QCheckBox*>(
        wholeViewController->searchTagID(wholeViewController->window(), kGlobalViewNoErase));
}

void enableTag(short tag, bool on) {
    if (wholeViewController) wholeViewController->setEnableItem(wholeViewController->window(), tag, on);
}

// Objects in the global side are copies, and this field leads back to the board's own object. It
// can be null, in which case GoToObject works on the copy itself.
OBJ** sourceOf(OBJ** copy) {
    return reinterpret_cast<OBJ**>(obj::field(copy, kObjFilterParam62));
}

} // namespace

// The order matters: the panel gives the window, the global side is filled, the blink list is
// built from its objects, and then CalcuWindowSize sizes everything before the first Update. SetUp
// follows with the parent, title and mode.
CGlobalView::CGlobalView() {
    OpenWholeView();
    if (wholeViewController != nullptr) {
        fWindow = wholeViewController->carbonWindow();
        // The kind and the reference to this object are both taken back in the destructor, because
        // the panel's window lives longer than this object.
        SetWindowKind(fWindow, ui::kCFDialogKind);
        ui::SetWRefCon(fWindow, this);
        fWindow->windowClass = 5; // floating
        minWidth_ = short(wholeViewController->window()->minimumWidth());
    }
    // Idle asks for a drawing on each call as long as this is 0.
    display_count = 0;
    // Starts from the whole picture at scale 1. CalcuWindowSize below may replace this with the
    // zoom kept from the previous window.
    clearGVsubScale();
    lastBlinkTick_ = time::ticks();
    if (CopyToGlobalSide() == 0) blinkList_ = getBlinkList(getGlobaHeadObj());
    if (wholeViewController)
        wholeViewController->setPopUpButtonIndex(wholeViewController->window(), kGlobalViewResultMode, 0);
    labelsDrawn_ = 0;
    CalcuWindowSize();
    EventRecord none{};
    Update(none);
}

CGlobalView::~CGlobalView() {
    // The second picture of the virtual screen does not outlive the window.
    if (secondPictureUses_ > 0 && secondPictureUses_ % 2 == 0)
        if (GlobalView* v = getNowGVPtr()) CopyVRWorld2GlobalView(v, 1);
    if (ngPicWorld_) DisposeGWorld(ngPicWorld_);
    if (pictureWorld_) DisposeGWorld(pictureWorld_);
    if (blinkList_) DisposeHandle(blinkList_);
    ngPicWorld_ = pictureWorld_ = nullptr;
    blinkList_ = nullptr;
    {
        // The flag has to be up before ClearGlobalSide runs. Its earlier value is put back instead
        // of 0, so a caller that had already raised it still finds it raised.
        const Boolean keep = gDontClearCellPicture;
        gDontClearCellPicture = 1;
        ClearGlobalSide();
        gDontClearCellPicture = keep;
    }
    // Hands the zoom, its picture rectangle and the mode to the next window. CalcuWindowSize takes
    // them up again if that window shows a picture with the same bounds.
    GlobalZoomMemory& kept = globalZoomMemory();
    kept.subScale = zoom_.scale;
    kept.getVrRect = zoom_.rect;
    kept.memVrRect = pictureRect_;
    kept.optionMem = SInt32(viewMode_);
    if (gCGlobalView == this) {
        gCGlobalView = nullptr;
        gGlobalViewShown = false;
    }
    if (wholeViewController) {
        wholeViewController->window()->hide();
        wholeViewController->yellowBarControl()->setValue(0);
        wholeViewController->yellowNumControl()->setText("0");
        wholeViewController->followWindow();
    }
    // The panel keeps its window for the next global view.
    if (fWindow) {
        SetWindowKind(fWindow, kApplicationWindowKind);
        ui::SetWRefCon(fWindow, nullptr);
    }
    fWindow = nullptr;
}

void CGlobalView::SetUp(WindowRef parent, const unsigned char* title, SInt32 mode) {
    parentWindow_ = parent;
    // This runs after the constructor, so the mode passed in replaces one that CalcuWindowSize may
    // have taken from the zoom memory.
    viewMode_ = UInt32(mode);
    if (prefs::read<SInt32>(kPrefHeldPastIndex) == 0 && title != nullptr && title[0] != 0) {
        // A Pascal string: the first byte is the length, so a title of 5 characters copies 6 bytes
        // and no closing zero. The longest title needs 256 bytes in holdTitle_.
        std::memcpy(holdTitle_, title, std::size_t(title[0]) + 1);
        SetWTitle_ForWholeView(fWindow, holdTitle_);
    }
    if (wholeViewController) wholeViewController->set3rd_button();
    // The checks frame no results in the main window behind it from now on.
    if (gCGlobalView == this) gGlobalViewShown = true;
    Draw();
}

// Unzoomed means scale 1.0 with the zoom rectangle equal to the whole picture. Without a picture
// world the rectangle is empty.
void CGlobalView::clearGVsubScale() {
    Rect bounds{};
    if (GWorldPtr w = getGVGWorldPtr()) GetPortBounds(w, &bounds);
    zoom_ = PictureZoom{1.0, bounds};
    zoomMemRect_ = Rect{};
}

void CGlobalView::CalcuWindowSize() {
    GWorldPtr world = getGVGWorldPtr();
    pictureRect_ = Rect{};
    if (world) GetPortBounds(world, &pictureRect_);
    const GlobalZoomMemory& kept = globalZoomMemory();
    // The kept rectangle is in picture coordinates, so it has meaning just for a picture with the
    // same bounds. Any other picture starts unzoomed, and a kept scale of 1.0 has nothing to
    // restore.
    if (kept.subScale != 1.0 && EqualRect(&kept.memVrRect, &pictureRect_)) {
        zoom_ = PictureZoom{kept.subScale, kept.getVrRect};
        viewMode_ = UInt32(kept.optionMem);
    } else {
        clearGVsubScale();
    }
    if (wholeViewController) wholeViewController->sizeContent(pictureRect_.right, pictureRect_.bottom);
    // Idle disables these same four items when a run starts with the window kept open, so they are
    // enabled again here.
    for (short tag : {kGlobalViewNew, kGlobalViewPrint, kGlobalViewResultMode, kGlobalViewNoErase})
        enableTag(tag, true);
    // Three states: 2 shows the box partly checked, any other nonzero value checked, 0 unchecked.
    noErase_ = SInt32(getGVNoErase(nullptr));
    if (QCheckBox* box = noEraseBox())
        box->setCheckState(noErase_ == 2 ? Qt::PartiallyChecked : noErase_ ? Qt::Checked : Qt::Unchecked);
    if (wholeViewController)
        wholeViewController->setHideItem(wholeViewController->window(), kGlobalViewNew, getUserLevel() == 1);
    if (wholeViewController) {
        wholeViewController->open_WholeView();
        if (holdTitle_[0] != 0) SetWTitle_ForWholeView(fWindow, holdTitle_);
        QWidget* w = wholeViewController->window();
        // Keeps the panel from sitting too high on the screen: a top of 20 is moved to 38, while
        // 38 or more stays. The left position is kept.
        if (w->geometry().top() <= 37) w->move(w->geometry().left(), 38);
        wholeViewController->followWindow();
    }
    input::inputState().showCursor(kCursorArrow);
    if (GlobalView* v = getNowGVPtr()) mirrorFlags_ = SInt32(getMirrorGVFlag(v) & 1);
    // Made once and reused for each NG picture until the destructor disposes it. On failure the
    // pointer is set to null, the user is told, and the window opens all the same.
    if (ngPicWorld_ == nullptr && NewGWorld(&ngPicWorld_, 16, &ngPicFrame_, nullptr, nullptr, 0) != noErr) {
        ngPicWorld_ = nullptr;
        memLessMsg();
    }
    drawGVButton(fWindow, getNowGVPtr());
    long pastShown = 0;
    bool outOfRange = false;
    // The board shown can differ from the one the preference asks for, so pastIndex_ is taken from
    // pastShown and not from the preference.
    nowPushed_ = SInt32(openPastBoard(prefs::read<SInt32>(kPrefHeldPastIndex),
                                      myConfig[gSide == kSideB ? 33 : 32], &pastShown, &outOfRange));
    // A held board no longer kept: the newest board is shown after a pause.
    if (outOfRange) showPastOutOfRange();
    pastIndex_ = SInt32(pastShown);
    ngTotal_ = 0;
    for (OBJ** o = getGlobaHeadObj(); o != nullptr; o = obj::next(o))
        if ((**o).flags & kObjFlagNG) ++ngTotal_;
    ngConfirmed_ = 0;
    if (wholeViewController) {
        QProgressBar* bar = wholeViewController->yellowBarControl();
        QLineEdit* number = wholeViewController->yellowNumControl();
        bar->setMinimum(0);
        bar->setValue(0);
        // With no NG object the maximum would be 0, and a QProgressBar whose minimum and maximum
        // are both 0 turns into a busy indicator. The hidden bar also tells updateYellowOval that
        // counting is off.
        const bool shown = prefs::read<SInt32>(kPrefConfirmationMode) != 0 && ngTotal_ != 0;
        if (shown) {
            bar->setMaximum(ngTotal_);
            number->setText(QString::number(ngTotal_));
        }
        bar->setVisible(shown);
        number->setVisible(shown);
    }
}

// Marks cached by getGloval1Rect depend on the zoom and the view, so they are made stale before
// the redraw. Anything that changes either should come through here or do the same two steps.
void CGlobalView::Update(EventRecord&) {
    setGloba1RectUpdate();
    Draw();
    if (prefs::read<SInt32>(kPrefSettingsVersion) >= kLabelsWrittenFromVersion) {
        // Each side keeps its own label flags, so switching sides does not overwrite the other
        // side's choice.
        if (GlobalView* v = getNowGVPtr())
            prefs::write<SInt32>(gSide == kSideA ? kPrefGlobalViewLabelsA : kPrefGlobalViewLabelsB,
                                 SInt32(v->labelFlags));
    }
}

// QWidget::update just schedules a repaint, so the screen has not changed yet when this returns.
// Code that needs the result at once calls repaint or drawView, as updateYellowOval and printWorld
// do.
void CGlobalView::Draw() {
    if (wholeViewController) wholeViewController->view()->update();
}

// Packs the window's state into a canvas for Draw2View and copies back what that may have changed.
// The caller owns the returned image, may get null, and must release it, as printWorld does.
CGImageRef CGlobalView::drawView() {
    GlobalViewCanvas canvas;
    canvas.pictureWorld = pictureWorld_;
    canvas.pictureRect = pictureRect_;
    canvas.zoom = zoom_;
    canvas.viewMode = viewMode_;
    canvas.pastIndex = pastIndex_;
    canvas.ngPicWorld = ngPicWorld_;
    canvas.ngPicRect = ngPicRect_;
    canvas.ngPicFrame = ngPicFrame_;
    canvas.ngPicPending = ngPicPending_ != 0;
    canvas.ngPicMode = ngPicMode_;
    if (fWindow)
        canvas.port = Rect{0, 0, short(fWindow->content.bottom - fWindow->content.top),
                           short(fWindow->content.right - fWindow->content.left)};
    canvas.labelsDrawn = labelsDrawn_ != 0;
    canvas.blinkList = blinkList_;
    const DrawnView drawn = Draw2View(canvas);
    // Draw2View can change the world pointer in the canvas. Without this line the member would
    // keep the earlier one, which the destructor later disposes.
    pictureWorld_ = canvas.pictureWorld;
    labelsDrawn_ = canvas.labelsDrawn;
    // A new NG picture is announced to one drawing; ViewNGPicture raises the flag again for the
    // next one.
    ngPicPending_ = 0;
    if (drawn.drawn) mirrorFlags_ = SInt32(canvas.mirrorFlags);
    if (drawn.drawn && wholeViewController) {
        QWidget* panel = wholeViewController->window();
        // Relies on the tags from kGlobalViewInfo to kGlobalViewAll being consecutive numbers.
        for (short tag = kGlobalViewInfo; tag <= kGlobalViewAll; ++tag) {
            auto* button = qobject_cast<QWidget*>(wholeViewController->searchTagID(panel, tag));
            // Equal values mean a mismatch, for example hidden is true while the buttons should be
            // shown. Buttons already in the right state are not touched, which avoids needless
            // layout work on each drawing.
            if (button != nullptr && button->isHidden() == drawn.buttonsShown)
                wholeViewController->setHideItem(panel, tag, !drawn.buttonsShown);
        }
    }
    return drawn.image;
}

void CGlobalView::drawBlinking(CGContextRef context, double height) {
    GlobalViewCanvas canvas;
    canvas.pictureRect = pictureRect_;
    // ngPicRect_ counts just while a picture is up; otherwise an empty rectangle is passed.
    canvas.ngPicRect = ngPicShown_ ? ngPicRect_ : Rect{};
    canvas.pastIndex = pastIndex_;
    canvas.blinkList = blinkList_;
    doBlinkingGVRect(context, canvas, height);
}

// May delete this object. The caller has to look at ui::gClassDeleted afterwards and must not use
// the window once it is set.
void CGlobalView::Idle() {
    if (display_count == 0) Draw();
    // Setting runState_ below makes this a one-time step per window. When a framework dialog is in
    // front it returns before that, so the next Idle tries again.
    if (ui::activeCommandJob() == kCommandRun && runState_ != kCommandRun) {
        if (getGVNoErase(nullptr) == 0) {
            WindowRef front = FrontWindow();
            if (front != nullptr && GetWindowKind(front) == kFrameworkDialogKind) return;
            delete this;
            ui::gClassDeleted = 1;
            return;
        }
        for (short tag : {kGlobalViewNew, kGlobalViewPrint, kGlobalViewResultMode, kGlobalViewNoErase})
            enableTag(tag, false);
        runState_ = kCommandRun;
    }
    // Search answers true when a double click was used to go somewhere. The window then closes
    // unless the box is checked or partly checked.
    if (FrontWindow() == fWindow && Search()) {
        QCheckBox* box = noEraseBox();
        if (box == nullptr || box->checkState() == Qt::Unchecked) {
            delete this;
            ui::gClassDeleted = 1;
            return;
        }
    }
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF8 to 8 gives 16.
    const UInt32 now = time::ticks();
    if (now - lastBlinkTick_ >= kBlinkTicks) {
        lastBlinkTick_ = now;
        // Blinking belongs to the newest board; a held past board shows no blink.
        if (pastIndex_ == 0)
            if (QWidget* layer = GetCALayer(2, kLayerBlink)) layer->update();
    }
}

void CGlobalView::showPastOutOfRange() {
    if (wholeViewController == nullptr) return;
    QLabel note(QString::fromLocal8Bit(getCStrings(kPastMessageList, kPastOutOfRange)),
                wholeViewController->view());
    QFont font = note.font();
    font.setPointSize(12);
    note.setFont(font);
    note.adjustSize();
    // Centred on the picture, never starting left of it.
    const int width = note.width();
    // With a picture from 0 to 400 and a note 500 wide, centring gives -50, so the note starts at
    // 0.
    const int left = std::max<int>(pictureRect_.left, (pictureRect_.left + pictureRect_.right - width) / 2);
    note.move(left, (pictureRect_.top + pictureRect_.bottom - note.height()) / 2);
    note.show();
    // The sleep below blocks the event loop, so the note has to be painted now. It disappears when
    // the label goes out of scope at the end of the function.
    QApplication::processEvents();
    time::sleepTicks(kPastOutOfRangeTicks);
}

// Turns the mouse from screen to window content coordinates, the ones the mark rectangles use.
// Without a window the screen point is returned unchanged.
Point CGlobalView::localMouse() const {
    const Point m = input::inputState().mouse();
    if (fWindow == nullptr) return m;
    return Point{short(m.v - fWindow->content.top), short(m.h - fWindow->content.left)};
}

Boolean CGlobalView::isInContent(Point global) const {
    return fWindow != nullptr && fWindow->visible && PtInRect(global, &fWindow->content);
}

bool CGlobalView::candidate(OBJ** object) const {
    return isGlobalCandidate(object, viewMode_, UInt32(prefs::read<SInt32>(kPrefGlobalExtraCandidates)));
}

// Here the copy's inspected field serves as a "rectangle is valid" flag and viewRect as the cached
// mark. Both hold until setGloba1RectUpdate is called, so a zoom change without that call would
// leave hits on the old places. The answer comes through r; the return value is just the object
// passed in.
OBJ** CGlobalView::getGloval1Rect(OBJ** object, Rect* r) {
    if (object == nullptr || r == nullptr) return object;
    if ((**object).inspected == 1) {
        *r = (**object).viewRect;
        return object;
    }
    const GlobalView* v = getNowGVPtr();
    *r = v ? globalMarkRect(*v, object, zoom_) : Rect{};
    (**object).viewRect = *r;
    (**object).inspected = 1;
    return object;
}

Boolean CGlobalView::unGlovalPoint(Point p, LongPoint* out) {
    const GlobalView* v = getNowGVPtr();
    return v != nullptr && q7n::globalview::unGlovalPoint(*v, p, zoom_, out);
}

// True means a double click was handled. Otherwise it shows the NG picture of the object under the
// mouse, or takes the picture away when there is none.
Boolean CGlobalView::Search() {
    if (fWindow == nullptr) return false;
    const Point global = input::inputState().mouse();
    if (!isInContent(global)) return false;
    const Point m = localMouse();
    // During a run a resting mouse does nothing, so objects arriving under it do not bring up
    // pictures.
    if (runState_ == kCommandRun && mouseRested(lastMouse_, m)) return false;
    lastMouse_ = m;
    bool shown = false;
    for (OBJ** o = getGlobaHeadObj(); o != nullptr; o = obj::next(o)) {
        if (!candidate(o)) continue;
        Rect mark{};
        getGloval1Rect(o, &mark);
        if (!PtInRect(m, &mark)) continue;
        // The double click is tried before the picture, and the first candidate under the mouse
        // uses it up. An object that is not NG answers 0 below, so the search goes on to others
        // overlapping it.
        if (GoToObject(o)) return true;
        if (ViewNGPicture(o, mark) != 0) {
            shown = true;
            break;
        }
    }
    if (GoToNoObject(m)) return true;
    // The rectangle must be emptied too; ViewNGPicture would otherwise take the same place for a
    // picture already showing and not bring it back.
    if (!shown && ngPicShown_) {
        ngPicShown_ = 0;
        ngPicRect_ = Rect{};
        Draw();
    }
    return false;
}

SInt32 CGlobalView::ViewNGPicture(OBJ** object, const Rect& mark) {
    if (((**object).flags & kObjFlagNG) == 0) return 0;
    Rect port{};
    if (fWindow)
        port = Rect{0, 0, short(fWindow->content.bottom - fWindow->content.top),
                    short(fWindow->content.right - fWindow->content.left)};
    const Rect placed = ngPicturePanelRect(mark, port, pictureRect_);
    Handle pictures = obj::field(object, kObjPicSlots);
    // The picture list as the 32-bit answer; never 0, which says the object is not NG.
    SInt32 answer = -1;
    if (pictures != nullptr) {
        // Narrowing a 64-bit pointer can give 0 or -1 by chance, for example 0x100000000 becomes
        // 0. Both have their own meaning here, so 1 is used instead.
        answer = SInt32(reinterpret_cast<std::intptr_t>(pictures));
        if (answer == 0 || answer == -1) answer = 1;
    }
    // The same place means the picture is already up. Idle calls this repeatedly while the mouse
    // stays on a mark, and this stops it from redrawing each time.
    if (EqualRect(&placed, &ngPicRect_)) return answer;
    ngPicShown_ = 1;
    // refCon 1 marks an object as counted, so pointing at it again does not raise the number.
    if (prefs::read<SInt32>(kPrefConfirmationMode) == kConfirmByPicture && (**object).refCon != 1) {
        updateYellowOval(ngTotal_, ngConfirmed_ + 1);
        (**object).refCon = 1;
    }
    drawResultView(object, ngPicWorld_, ngPicFrame_, viewMode_);
    ngPicRect_ = placed;
    ngPicPending_ = 1;
    ngPicMode_ = (**object).picNum != 0 ? 0 : 32;
    EventRecord none{};
    Update(none);
    return answer;
}

Boolean CGlobalView::updateYellowOval(SInt32 total, SInt32 confirmed) {
    static Boolean locksearch = 0;
    struct Lock {
        Boolean& flag;
        explicit Lock(Boolean& f) : flag(f) { flag = 1; }
        ~Lock() { flag = 0; }
    } lock(locksearch);
    if (wholeViewController == nullptr) return false;
    QProgressBar* bar = wholeViewController->yellowBarControl();
    if (bar->isHidden()) return false;
    // Nothing changed, so the bar is not redrawn and the final flash is not repeated.
    if (total == ngTotal_ && confirmed == ngConfirmed_) return true;
    // A count beyond the total is refused and the stored numbers stay as they were.
    if (confirmed > total) return false;
    bar->setMaximum(total);
    bar->setValue(confirmed);
    // The bar shows what is done and the number what is left: with 12 in total and 5 confirmed,
    // the bar stands at 5 and the number at 7.
    wholeViewController->yellowNumControl()->setText(QString::number(total - confirmed));
    ngTotal_ = total;
    ngConfirmed_ = confirmed;
    if (confirmed == total) {
        // repaint draws at once, while update would let the dimming and its removal merge into one
        // drawing after the sleep.
        if (QWidget* layer = GetCALayer(2, kLayerDim)) layer->repaint();
        QApplication::processEvents();
        doSound(kConfirmedSound);
        time::sleepTicks(kFlashTicks);
        if (QWidget* layer = GetCALayer(2, kLayerNothing)) layer->repaint();
    }
    return true;
}

// One click confirms at most one object. Those already confirmed are skipped, so where marks
// overlap a second click takes the next one.
void CGlobalView::confirmAt(Point p) {
    if (prefs::read<SInt32>(kPrefConfirmationMode) != kConfirmByClick) return;
    for (OBJ** o = getGlobaHeadObj(); o != nullptr; o = obj::next(o)) {
        if (((**o).flags & kObjFlagNG) == 0 || (**o).refCon == 1) continue;
        Rect mark{};
        getGloval1Rect(o, &mark);
        if (!PtInRect(p, &mark)) continue;
        updateYellowOval(ngTotal_, ngConfirmed_ + 1);
        (**o).refCon = 1;
        break;
    }
}

Boolean CGlobalView::GoToObject(OBJ** object) {
    if (!doubleClickCount) return false;
    // The double click is used up even if the checks below reject it, so GoToNoObject will not act
    // on it afterwards.
    doubleClickCount = 0;
    // The click point has to be read before resetClicks. It is in screen coordinates, as
    // isInContent expects.
    const Point click = getClicksPoint();
    resetClicks();
    if (!isInContent(click) || !candidate(object)) return false;
    // The camera, selection and flags work on the board's own object; the copy supplies the
    // position to move to.
    OBJ** board = sourceOf(object);
    if (board == nullptr) board = object;
    updateSubAid(board);
    busy_ = 1;
    cellUpDownCam2(board);
    // If the move fails, the selection and zoom steps are skipped, but the double click still
    // counts as handled.
    if (Aptp((**object).moveX, (**object).moveY)) {
        cellUpDownCame(board);
        inspection::selObj(board);
        Rect frame = (**board).rect;
        boardview::GetInTvObjeFrame(board, &frame, 0);
        const Rect tv = boardview::currentTvRect();
        // The zoom is used when the object is flagged for it, its frame fits the current camera
        // view and its kind allows it. In all other cases DZoom2(0) is called.
        const bool fits =
            frame.right - frame.left <= tv.right - tv.left && frame.bottom - frame.top <= tv.bottom - tv.top;
        const short kind = (**board).kind;
        const bool zoomKind = kind != kNoZoomKinds[0] && kind != kNoZoomKinds[1];
        camera::DZoom2(((**board).flags & kObjFlagZoomed) && fits && zoomKind ? 1 : 0);
        model::boardDisplay::updateDropFrame(true);
        (**board).flags |= kObjFlagMovedFromGlobal;
        ShowZoomObjFrame(board);
        if (!EmptyRect(&frame) && wholeViewController) {
            QWidget* w = wholeViewController->window();
            // The panel is parked at the screen edge while the object is pointed out, then returns
            // to this position.
            const QPoint was = w->pos();
            const Rect screen = ui::mainScreen();
            w->move(screen.right - kParkVisible, was.y());
            konoObjectDesu(board, kPointingTicks);
            w->move(was);
            wholeViewController->followWindow();
        }
    }
    busy_ = 0;
    return true;
}

Boolean CGlobalView::GoToNoObject(Point p) {
    if (!doubleClickCount) return false;
    doubleClickCount = 0;
    resetClicks();
    // In the unzoomed picture rows 0 to 11 are refused and 12 is the first accepted. The double
    // click is already used up by then.
    if (!zoom_.zoomed() && p.v < kTopRowHeight) return false;
    LongPoint to{};
    if (unGlovalPoint(p, &to)) {
        busy_ = 1;
        Aptp(to.h, to.v);
        inspection::selObj(nullptr);
        model::boardDisplay::updateDropFrame(true);
        busy_ = 0;
    }
    return true;
}

void CGlobalView::HandleClick_(EventRecord& event) {
    SelectWindow(fWindow);
    Point local = event.where;
    if (fWindow)
        local =
            Point{short(event.where.v - fWindow->content.top), short(event.where.h - fWindow->content.left)};
    // event.what carries the tag of the item hit here. After the delete no member may be touched,
    // hence the immediate return.
    if (HandleItemHit(event.what)) {
        delete this;
        return;
    }
    ScreenOperation(local);
}

// True asks HandleClick_ to delete the window; false lets the click go on to ScreenOperation.
Boolean CGlobalView::HandleItemHit(short item) {
    switch (item) {
    case kGlobalViewClose:
        // Command-Shift keeps a picture of the window in a file first.
        if (ui::CGKey(0x8000) && ui::CGKey(1)) doWinPrintToFile(fWindow);
        return true;
    case kGlobalViewNew: {
        if (wholeViewController) wholeViewController->window()->hide();
        busy_ = 1;
        // The flag is up for the makeGlobalView call alone and is cleared right after it.
        zMoveMapflag = ui::CGKey(4) ? 1 : 0;
        makeGlobalView(parentWindow_);
        zMoveMapflag = 0;
        RestSentGlobal(gSide);
        busy_ = 0;
        return true;
    }
    case kGlobalViewConfirm:
        confirmAt(localMouse());
        return false;
    case kGlobalViewPrint:
    case kGlobalViewResultMode:
    case kGlobalViewNoErase:
        return hitGlobalViewControl(item);
    case kGlobalViewClickItem:
        // In a zoomed picture a click starts a pan, so it confirms nothing; kGlobalViewConfirm
        // works in both cases.
        if (!zoom_.zoomed()) confirmAt(localMouse());
        return false;
    default:
        return false;
    }
}

void CGlobalView::hitRightGVButton(short tag) {
    switch (tag) {
    case kGlobalViewGrid:
        viewMode_ ^= kGVModeGrid;
        break;
    case kGlobalViewHistory:
        // Switching history off also switches "all" off, while switching it on leaves "all" as it
        // is. The next button works the same way the other way round.
        if (viewMode_ & kGVModeHistory)
            viewMode_ &= ~(kGVModeAll | kGVModeHistory);
        else
            viewMode_ |= kGVModeHistory;
        break;
    case kGlobalViewAll:
        if (viewMode_ & kGVModeAll)
            viewMode_ &= ~(kGVModeAll | kGVModeHistory);
        else
            viewMode_ |= kGVModeAll;
        break;
    case kGlobalViewSecond:
        // The first press, count 0, copies picture 1 and the second, count 1, copies picture 2. An
        // even count above 0 therefore means picture 2 is in the view, which is when the
        // destructor copies picture 1 back.
        if (GlobalView* v = getNowGVPtr())
            CopyVRWorld2GlobalView(v, short(secondPictureUses_++ % 2 == 0 ? 1 : 2));
        break;
    default:
        return;
    }
    EventRecord none{};
    Update(none);
}

void CGlobalView::DisposeBlink() {
    if (blinkList_) DisposeHandle(blinkList_);
    // Cleared so that the destructor does not dispose the handle a second time.
    blinkList_ = nullptr;
}

// Fills pictureWorld_ in two steps: the zoomed part is stretched from the ordinary picture, then
// overwritten with finer detail from the large picture if there is one. Without that, the
// stretched copy stands.
void CGlobalView::copyZoomedPicture() {
    GWorldPtr side = getGVGWorldPtr();
    if (side == nullptr || pictureWorld_ == nullptr) return;
    const auto bits = [](GWorldPtr w) { return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w)); };
    QDCopyBits(bits(side), bits(pictureWorld_), &zoom_.rect, &pictureRect_, srcCopy, nullptr);
    LongRect file{};
    const GlobalView* v = getNowGVPtr();
    // The source rectangle below is computed with no mirroring, so a mirrored view keeps the
    // stretched copy.
    if (v != nullptr && (getMirrorGVFlag(const_cast<GlobalView*>(v)) & 3) == 0 && HasBigGVWD(&file)) {
        Rect bounds{};
        GetPortBounds(side, &bounds);
        // Picture pixels are scaled to file pixels: with a file 8000 wide and a picture 800 wide,
        // sx is 10, and a zoom from 200 to 600 reads columns 2000 to 6000 from the file's left
        // edge.
        const double sx = double(file.right - file.left) / double(bounds.right - bounds.left);
        const double sy = double(file.bottom - file.top) / double(bounds.bottom - bounds.top);
        const LongRect src{SInt32(file.top + (zoom_.rect.top - bounds.top) * sy),
                           SInt32(file.left + (zoom_.rect.left - bounds.left) * sx),
                           SInt32(file.top + (zoom_.rect.bottom - bounds.top) * sy),
                           SInt32(file.left + (zoom_.rect.right - bounds.left) * sx)};
        ReadHDImage(pictureWorld_, pictureRect_, src);
    }
    setGloba1RectUpdate();
    Draw();
}

// Returns the window's own world, so the caller must not dispose it. It can be null when no world
// could be made.
GWorldPtr CGlobalView::printWorld() {
    if (pictureWorld_ == nullptr &&
        NewGWorld(&pictureWorld_, 32, &pictureRect_, nullptr, nullptr, 0) != noErr)
        pictureWorld_ = nullptr;
    copyZoomedPicture();
    if (CGImageRef image = drawView()) CGImageRelease(image);
    // The printout may place the marks for another zoom than the window's.
    setGloba1RectUpdate();
    return pictureWorld_;
}

// Runs its own loop until the button is released, so Idle does not run meanwhile; the loop
// therefore polls input and keeps the blinking going with the same lastBlinkTick_.
void CGlobalView::pan(Point start, UInt32 began) {
    if (pictureWorld_ == nullptr) {
        GWorldPtr side = getGVGWorldPtr();
        const short depth = side ? (**GetGWorldPixMap(side)).pixelSize : short(32);
        if (NewGWorld(&pictureWorld_, depth, &pictureRect_, nullptr, nullptr, 0) != noErr)
            pictureWorld_ = nullptr;
    }
    auto& input = input::inputState();
    globalview::ScreenOperation op(pictureRect_, zoom_, input.mouse(), began);
    (void)start;
    for (;;) {
        input.poll();
        const UInt32 now = time::ticks();
        if (now - lastBlinkTick_ >= kBlinkTicks) {
            lastBlinkTick_ = now;
            if (blinkList_ && pastIndex_ == 0)
                if (QWidget* layer = GetCALayer(2, kLayerBlink)) layer->update();
        }
        if (!input.button()) break;
        const PictureZoom before = op.zoom();
        op.moved(input.mouse(), now, ui::CGKey(1), ui::CGKey(4));
        input.showCursor(op.cursor());
        // Copying may read from the large picture, so it is done just when the visible part has
        // really moved.
        if (!EqualRect(&op.zoom().rect, &before.rect)) {
            zoom_ = op.zoom();
            copyZoomedPicture();
        }
        time::sleepTicks(1);
    }
    // The release can still change the zoom, so the final value is taken from here and not from
    // the last move.
    zoom_ = op.released(input.mouse(), time::ticks());
    if (op.longPress()) {
        EventRecord none{};
        Update(none);
    }
    input.showCursor(kCursorArrow);
}

// start must be in screen coordinates, like the mouse positions read in the loop.
void CGlobalView::dragWindow(Point start) {
    if (wholeViewController == nullptr) return;
    QWidget* w = wholeViewController->window();
    auto& input = input::inputState();
    const QPoint was = w->pos();
    Point last = start;
    while (input.button()) {
        input.poll();
        const Point m = input.mouse();
        // The offset is measured from the starting point and not from the last step, so no error
        // builds up: a window at 100 dragged from 300 to 340 lands at 140.
        if (m.h != last.h || m.v != last.v) w->move(was.x() + m.h - start.h, was.y() + m.v - start.v);
        last = m;
        time::sleepTicks(1);
    }
    wholeViewController->followWindow();
}

void CGlobalView::ScreenOperation(Point p) {
    // While an NG picture is up, clicks neither zoom nor move anything.
    if (ngPicShown_) return;
    const UInt32 began = time::ticks();
    // A zoomed picture is panned. Unzoomed, the key check comes first and drags the window; a
    // plain click goes to zoomForClick, which decides the new zoom and whether to beep.
    if (zoom_.zoomed()) {
        pan(p, began);
        return;
    }
    if (ui::CGKey(4)) {
        dragWindow(input::inputState().mouse());
        return;
    }
    Rect band{0, 0, 0, 0};
    if (wholeViewController) band = wholeViewController->view()->overlay()->getGrayRect(QPoint(p.h, p.v));
    const ClickZoom z =
        zoomForClick(pictureRect_, band, p, time::ticks() - began >= UInt32(kLongPressZoomTicks));
    if (z.beep) SysBeep(1);
    zoom_ = z.zoom;
    EventRecord none{};
    Update(none);
}

} // namespace q7n::globalview

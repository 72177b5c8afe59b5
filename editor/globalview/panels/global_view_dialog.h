// The global view window: the whole board of the current side as one picture with a mark on every
// object of interest, in the whole view panel's window. Pointing at a mark shows the NG picture
// panel beside it; a double click on a mark moves the machine to the object and selects it, a
// double click elsewhere moves it to the board place under the point; a rubber band or a long
// press zooms, a press in a zoomed picture pans it (with Option it moves the picture's origin); in
// confirmation mode the bar counts the NG objects the operator has seen or clicked.
//
// At most one window exists, in gCGlobalView; the opening code stores it there and calls SetUp.
// The window works on the global side (its own copy of the side's objects) and keeps its zoom for
// the next window over a picture of the same size. Window coordinates are the picture's (the board
// view's top-left is the window's content top-left). Main thread only; the presses run modal loops
// that poll the input state.
#pragma once

#include "editor/globalview/global_view_window.h"
#include "files/program_records.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/qd/cg_context.h"
#include "platform/toolbox/quickdraw_types.h"
#include "ui/window.h"

class QPushButton;

namespace q7n::globalview {

// The panel's controls by tag.
enum : short {
    kGlobalViewClose = 1,
    kGlobalViewNew = 2,
    kGlobalViewConfirm = 3,
    kGlobalViewPrint = 4,
    kGlobalViewResultMode = 5,
    kGlobalViewNoErase = 6,
    kGlobalViewClickItem = 7, // every press in the board view, before the press itself
    kGlobalViewInfo = 100,
    kGlobalViewFile = 101,
    kGlobalViewPast = 102,
    kGlobalViewGrid = 103,
    kGlobalViewHistory = 104,
    kGlobalViewAll = 105,
    kGlobalViewSecond = 106,
};

// Display mode bits.
enum : UInt32 { kGVModeAll = 1, kGVModeHistory = 2, kGVModeGrid = 4 };

// The confirmation modes of the preference word: confirmed when the NG picture is shown, or when
// the mark is clicked.
enum : SInt32 { kConfirmByPicture = 1, kConfirmByClick = 3 };

class CGlobalView : public ui::CFDialog {
public:
    // Opens the panel and takes its window; copies the side to the global side; sizes the window.
    CGlobalView();
    ~CGlobalView() override;

    void SetUp(WindowRef parent, const unsigned char* title, SInt32 mode);
    WindowRef GetClassWindow() const { return fWindow; }

    void Update(EventRecord& event) override;
    void Draw() override;
    void Idle() override;
    Boolean HandleItemHit(short item) override;
    virtual void HandleClick_(EventRecord& event);

    void CalcuWindowSize();
    // The hover search; true when the window must close.
    Boolean Search();
    void ScreenOperation(Point p);
    Boolean GoToObject(OBJ** object);
    Boolean GoToNoObject(Point p);
    // 0 for an object that is not NG; else its picture list, or -1 without one.
    SInt32 ViewNGPicture(OBJ** object, const Rect& mark);
    Boolean updateYellowOval(SInt32 total, SInt32 confirmed);
    OBJ** getGloval1Rect(OBJ** object, Rect* r);
    Boolean unGlovalPoint(Point p, LongPoint* out);
    void clearGVsubScale();
    void drawGVButton(WindowRef, GlobalView*) {}
    void DisposeBlink();
    // Tags 103 to 106: the mark buttons and the second picture; then Update.
    void hitRightGVButton(short tag);
    // Tags 4 to 6: print, the result display pop-up and the no-erase checkbox; true when the window
    // must close.
    Boolean hitGlobalViewControl(short tag);
    // Tags 100 to 102: the information, file and past menus popped up at the sending button; 2
    // after the past menu, 1 after the file menu, 0 otherwise.
    short hitLeftGVButton(short tag, QPushButton* sender);
    // The title naming the board shown: its NG count, its number and the side's board total.
    void modifyGVTitle(long pastIndex);
    // The board view's drawing: the image of the picture as shown (the caller releases it), or null.
    CGImageRef drawView();
    // One blink phase of the line-stop marks into a context of the given height over the picture.
    void drawBlinking(CGContextRef context, double height);
    // The picture as the window shows it, for a printout; null when it cannot be made.
    GWorldPtr printWorld();

    // The state the operator sees.
    Boolean busy() const { return busy_; }
    UInt32 viewMode() const { return viewMode_; }
    short runState() const { return runState_; }
    const PictureZoom& zoom() const { return zoom_; }
    void setZoom(const PictureZoom& zoom) { zoom_ = zoom; }
    const Rect& pictureRect() const { return pictureRect_; }
    const Rect& ngPicRect() const { return ngPicRect_; }
    Boolean ngPicShown() const { return ngPicShown_ != 0; }
    SInt32 ngTotal() const { return ngTotal_; }
    SInt32 ngConfirmed() const { return ngConfirmed_; }
    GWorldPtr pictureWorld() const { return pictureWorld_; }
    Handle blinkList() const { return blinkList_; }
    WindowRef parentWindow() const { return parentWindow_; }
    SInt32 pastIndex() const { return pastIndex_; }
    SInt32 noErase() const { return noErase_; }
    SInt32 nowPushed() const { return nowPushed_; }

private:
    // The note that the held past board is gone, over the picture for a moment.
    void showPastOutOfRange();
    void infoMenu(QPushButton* sender);
    void pastMenu(QPushButton* sender);
    // The mouse in window coordinates.
    Point localMouse() const;
    Boolean isInContent(Point global) const;
    bool candidate(OBJ** object) const;
    void confirmAt(Point p);
    void copyZoomedPicture();
    void pan(Point start, UInt32 began);
    void dragWindow(Point start);

    Boolean ngPicPending_ = 0;
    short ngPicMode_ = 0;
    Boolean labelsDrawn_ = 0;
    Boolean busy_ = 0;
    GWorldPtr pictureWorld_ = nullptr;
    WindowRef parentWindow_ = nullptr;
    UInt32 viewMode_ = 0;
    short runState_ = 0;
    Str255 holdTitle_{};
    Rect pictureRect_{};
    Rect ngPicRect_{};
    Rect ngPicFrame_{0, 0, kNGPicturePanelHeight, kNGPicturePanelWidth};
    GWorldPtr ngPicWorld_ = nullptr;
    SInt32 noErase_ = 0;
    SInt32 mirrorFlags_ = 0;
    SInt32 nowPushed_ = 0;
    SInt32 pastIndex_ = 0;
    Handle blinkList_ = nullptr;
    PictureZoom zoom_;
    Rect zoomMemRect_{};
    short ngPicShown_ = 0;
    Point lastMouse_{};
    UInt32 lastBlinkTick_ = 0;
    short minWidth_ = 0;
    SInt32 ngTotal_ = 0;
    SInt32 ngConfirmed_ = 0;
    // How often the second-picture button was used.
    long secondPictureUses_ = 0;
};

} // namespace q7n::globalview

extern q7n::globalview::CGlobalView* gCGlobalView;

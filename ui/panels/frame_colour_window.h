// The frame colour settings window ("MyFColor"): the four frame colours of the board view, the
// frame's pen size, the move mode, the blend level and the colour of frames in the digital-zoom
// view.
//
// The window edits a copy of the frame colour record of the preference record (+650, 32 bytes)
// and of the zoom colour word (+994, 0x00RRGGBB); only OK writes them back, and then adds 1 to
// the change counter (+682). Cancel and the close box end the run with 2 and write nothing.
//
// Controls by tag: 1 OK, 2 Cancel, 3 to 6 the colour wells of frame colours 1 to 4 (the right
// half of well 5 edits the zoom colour, edit tag 55), 7 and 8 pen size up and down (1 to 5), 9
// the move-mode check box, 10 the blend level's text and pop-up (level = item tag - 1).
//
// The colour panel is one non-native colour dialog, opened beside the window for the well being
// edited. Giving it its starting colour makes it report a change; the edit tag is kept negated
// until that report has come and been ignored, so that the well keeps its own colour. Main
// thread only.
#pragma once

#include <QPoint>

#include <memory>

#include "model/settings/prefers.h"
#include "platform/toolbox/quickdraw_types.h"
#include "ui/panels/my_ditl.h"

class QColor;
class QColorDialog;
class QEventLoop;
class QWidget;

namespace q7n::ui {

// Edit tag of the zoom colour (the right half of well 5).
inline constexpr SInt32 kZoomColourEditTag = 55;

// The zoom colour word 0x00RRGGBB and its colour (each byte the high byte of a 16-bit channel).
UInt32 zoomWordOf(const RGBColor& colour);
RGBColor zoomColourOf(UInt32 word);

class MyFColor : public MyDITL {
public:
    MyFColor();
    ~MyFColor() override;

    // Runs the window modally over the preference record's values: 1 after OK, 2 after Cancel or
    // the close box (and 2 at once without a preference record).
    int open_MyFColor();

    // The actions of the controls; point is the click in the control's own coordinates (only the
    // colour well 5 looks at it).
    void myAction(SInt32 tag, QPoint point = {});
    void MenuAction(SInt32 itemTag);
    // A change reported by the colour panel.
    void changeColor(const QColor& colour);
    // Paints the colour wells.
    void Draw();

    QWidget* window() const { return window_.get(); }
    // The colour panel while it is open, else null.
    QColorDialog* colorPanel() const { return colorPanel_; }
    // The edited copies.
    const MyFrameColor& fc() const { return fc_; }
    const RGBColor& ZoomFrameRgb() const { return zoomFrameRgb_; }
    SInt32 editTag() const { return editTag_; }

private:
    void openColorPanel(SInt32 editTag);
    void closeColorPanel();
    RGBColor colourOfEditTag(SInt32 tag) const;
    void showBlendText();
    void end(int code);

    std::unique_ptr<QWidget> window_;
    QColorDialog* panel_ = nullptr; // a child of the window
    QColorDialog* colorPanel_ = nullptr;
    SInt32 editTag_ = -1;
    MyFrameColor fc_{};
    RGBColor zoomFrameRgb_{};
    QEventLoop* running_ = nullptr;
};

// The shared window, made on first use (null without a Qt application).
MyFColor* sharedMyFColor();
// Opens the frame colour settings window; 1 after OK, 2 otherwise.
int setMyFrameColor();

} // namespace q7n::ui

// The editing view of the learned-difference mask and rectangle panel: one of a node's images
// scaled by the zoom factor with an overlay on top. Mouse drags become mask shapes (mode 1), extra
// matching rectangles and the matching width (mode 2); modes 3 and 4 read out the position, the
// pixel and the difference blob under the mouse.
//
// The view only shows and collects: the rules of each drag live in RectsSetupEdit
// (checks/learndiff/learndiff_view_geometry.h), fed one press, move and release at a time; the
// overlay is drawn into a 32-bit world of the learned image's size through the drawing layer, the
// same routine that burns new shapes into the node's difference worlds. Modifier keys come from
// the input-state service: Command is the Ctrl key, Control the Meta key, Option the Alt key.
// Main thread only.
#pragma once

#include <QWidget>

#include <memory>

#include "checks/learndiff/learndiff_view_geometry.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/cocoa/painter.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;

namespace q7n::learndiff {

// Tags of the view's controls.
enum RectsSetupViewTag : int {
    kViewClearChk = 201,    // show the detection image in the information modes
    kViewShowRectChk = 202, // frame the difference blobs
    kViewLineBtn = 203,
    kViewPenBtn = 204,
    kViewRectBtn = 205,
    kViewRoundBtn = 206,
    kViewPenSize = 207,     // pen width = item index + 1
    kViewSelectImage = 208, // mask-mode image: learned, difference, second difference
    kViewLabelInfo = 209,
    kViewPenAlpha = 210, // opacity slider, value / 100
    kViewSliderValue = 211,
    kViewUndoBtn = 212,
    kViewWriteMode = 213, // row 0 draws, row 1 erases
    kViewImage = 214,     // the view itself
};

// Which image is shown.
enum ViewImage : SInt16 {
    kShowOverlay = 0,
    kShowLearned = 1,
    kShowDiff = 2,
    kShowDiff2 = 3,
    kShowTarget = 4,
    kShowOrgTarget = 5,
    kShowDetect = 6,
    kShowTargetLowHigh = 7,
    kShowDetectLowHigh = 8,
};

class RectsSetupView final : public QWidget {
public:
    explicit RectsSetupView(QWidget* parent = nullptr);
    ~RectsSetupView() override;

    // The panel's controls of the view, in one widget the panel places beside the view.
    QWidget* controls() const { return controls_; }
    // The scroll area the view sits in; the image is centred in its visible part.
    void setScrollArea(QScrollArea* area) { scroll_ = area; }

    // Set-up.
    void setImageGWorld(GWorldPtr world);
    void setDiffGWorld(GWorldPtr world);
    void setDiffGWorld2(GWorldPtr world);
    void setTarGWorld(GWorldPtr world);
    void setOrgTarGWorld(GWorldPtr world);
    void setLearnDiff(ULearnDiff* node);
    void setSrcMaskData(ULearnDiffMaskData* list);
    void setStrMouseInfo(QLabel* field);
    void setEditMode(UInt16 mode);
    void setZoomRatio(float ratio);
    void setMatchingRect(const Rect& r);
    void setMatchingRect(const Rect* rects, unsigned short num);
    void getMatchingRect(Rect* rects, unsigned short* num) const;
    void setMatchingWidth(Point width);
    Point getMatchingWidth() const;
    void setMatchingWidthEditable(UInt8 editable);
    void makeDetectImage();
    void updateDiffGWorld(GWorldPtr world);
    void updateDiffGWorld2(GWorldPtr world);
    void updateMaskData(ULearnDiffMaskData* list);
    void freeAllocatedObjects();
    // Draws a shape list into the painter within the frame (image coordinates); forMask draws in
    // mask colours (white), otherwise in view colours (red, at most 0.8 opaque).
    static void drawMaskData(const ULearnDiffMaskData* list, cocoa::Painter* context, const Rect& frame,
                             bool forMask);

    // Actions of the controls.
    void PenBtnAction();
    void LineBtnAction();
    void RectBtnAction();
    void RoundBtnAction();
    void UndoBtnAction();
    void ClearChkBtnAction();
    void ShowRectChkBtnAction();
    void selectImageAction();
    // Modifier keys changed: redraw and refresh the information line.
    void flagsChanged();

    // The editing state (tool, stroke, rectangles, new shapes).
    const RectsSetupEdit& edit() const { return edit_; }
    SInt16 selectDispImage() const { return selectDispImage_; }
    UInt16 editMode() const { return edit_.editMode; }
    float zoomRatio() const { return zoomRatio_; }
    NSRect drawedRect() const { return drawedRect_; }
    const NSImagePtr& detectImage() const { return detectImage_; }
    const NSImagePtr& tarLowHiImage() const { return tarLowHiImage_; }
    const NSImagePtr& detectLowHiImage() const { return detectLowHiImage_; }
    UInt32 labelInfoNum() const { return labelInfoNum_; }
    // The texts of the blob line and of the mouse-information line.
    QString labelInfoLine() const;
    QString mouseInfoLine() const;
    // The controls, found by tag as the panel addresses them.
    QWidget* control(int tag) const;
    // The overlay world (32 bits, the learned image's size), null before a learned image.
    GWorldPtr overlay() const { return editWorld_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void myInit();
    void selectPenModeUpdate();
    void setupSelectImageMenu();
    void selectTool(UInt16 tool);
    void burnShapes(GWorldPtr world);
    void clearOverlay();
    void redrawOverlay();
    void maskOverlay();
    void rectsOverlay();
    void infoOverlay();
    ImagePos imagePosition(const QPoint& widgetPos) const;
    void dragEvent(const QPoint& widgetPos);
    void mouseInfo(const QPoint& widgetPos);

    struct Impl;
    std::unique_ptr<Impl> d_;
    QWidget* controls_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    RectsSetupEdit edit_;
    float zoomRatio_ = 1.0F;
    NSPoint imageOrigin_{};
    NSRect drawedRect_{};
    SInt16 selectDispImage_ = kShowOverlay;
    NSImagePtr detectImage_, tarLowHiImage_, detectLowHiImage_;
    GWorldPtr editWorld_ = nullptr;
    UInt32 labelInfoNum_ = 0;
};

} // namespace q7n::learndiff

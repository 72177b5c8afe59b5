// The histogram editor's drawing view: the picture with every frame's outline over it, the drawing
// tools, picking, moving, stretching, Option-drag copies, OR grouping by a band and the keys. The
// widget only turns window events into view coordinates (y up) for the headless view
// (checks/learndiff/hist_mask_view.h) and paints what one drawing answers.
//
// Keys: Delete and Backspace delete the picked frame; the arrows move it by one view point. The
// view takes the keyboard when the mouse enters it. The Alt key is the Option key.
#pragma once

#include <QWidget>

#include <memory>

namespace q7n::hist {
class HistEditorFrames;
class MaskViewModel;
} // namespace q7n::hist

namespace q7n::learndiff {

class MaskImageView : public QWidget {
public:
    // The view over the frame operations' working list and image.
    explicit MaskImageView(q7n::hist::HistEditorFrames& ops, QWidget* parent = nullptr);
    ~MaskImageView() override;

    q7n::hist::MaskViewModel& model() { return *model_; }

    void setToolKind(int kind);
    int toolKind() const;
    void setPenSize(int size);
    void newSelect(int n);
    int getselect() const;
    void selectArray2(int index);
    int deleteTo();
    long percentageHC() const;
    void setPercentageHC(long percentage);
    void SetRemoveImage(bool remove);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void syncBounds();
    void press(QMouseEvent* event, int clickCount);

    std::unique_ptr<q7n::hist::MaskViewModel> model_;
};

} // namespace q7n::learndiff

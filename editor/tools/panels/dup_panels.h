// The two duplicate panels, modal, one shared instance each, made on first use:
// - the array panel copies the selected objects a number of times along one direction (fields
//   by tag: 3 count, 4 X pitch, 5 Y pitch in the scale unit, box 6 copy the pictures), with the
//   copies' frames previewed on the board view while it is open;
// - the cell panel copies the active cell into a grid of further cells (3 X count, 4 Y count,
//   5 X pitch, 6 Y pitch, box 7 copy the pictures, 8 the snapping distance, label 18 the unit),
//   on whose map the operator clicks or drags over cells to leave them out.
// Both: 1 OK, 2 Cancel; the close box is Cancel. OK counts a change of the preference record.
#pragma once

#include <QDialog>
#include <QWidget>

#include "editor/tools/edit/dup_cell.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"
#include "ui/panels/my_ditl.h"

namespace q7n::edit {

class DupArrayObj : public QDialog, public ui::MyDITL {
public:
    DupArrayObj();
    // The shared panel, or null when none was made.
    static DupArrayObj* shared();

    void setUp();
    void drawArrayPreview();
    void myAction(int tag);
    // Runs the panel for the window's board view; 1.
    short open_DupArrayObj(WindowPtr window);

    double dupxp = 0.5;
    double dupyp = 0.0;
    long dupnum = 0;
    short dupcopyPicFlag = 0;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void erasePreview();
    WindowPtr window_ = nullptr;
    bool previewShown_ = false;
    long shownNum_ = 0;
    double shownX_ = 0, shownY_ = 0;
};

class DupCell;

class DupMapView : public QWidget {
public:
    DupMapView(DupCell* owner, QWidget* parent);
    // The cell last toggled by the mouse as (column << 16) | row, or -1.
    long xyPoint = -1;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    DupCell* owner_;
};

class DupCell : public QDialog, public ui::MyDITL {
public:
    DupCell();
    static DupCell* shared();

    void setUp();
    void myAction(int tag);
    // Copies the active cell with the fields' settings; option is the Option key.
    void dupWith(bool option);
    short open_DupCell(OBJ** obj);
    // The cell under a point of the map view, (column << 16) | row, or -1.
    long cellAt(QPoint p) const;
    // Toggles the cell under the point; false when there is none.
    bool updateDupInvalid(QPoint p);
    void updateDupMap();

    const DupCellSettings& settings() const { return s_; }
    const DupMapImage& mapImage() const { return map_; }
    DupMapView* mapView() const { return mapView_; }
    bool copyPic = true;
    OBJ** selobj = nullptr;
    // The duplication's questions; the operator's alerts unless a caller sets its own.
    DupCellQuestions* questions = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void readFields();
    DupCellSettings s_;
    DupMapImage map_;
    DupMapView* mapView_ = nullptr;
};

// The entry points of the program-model commands: 1, or 0 when no panel could be made.
short DupArrayObjVuzo(WindowPtr window);
short DupCellVuzo(OBJ** obj);

// Gives the program model's duplicate commands the two panels.
void registerDupPanels();

} // namespace q7n::edit

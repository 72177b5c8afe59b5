// The Matrix setting panel: a modal window over one Matrix object that edits the array's columns,
// rows, pitches and limits and shows the elements of the object's stamp on the current side as a
// map (MatrixImageView): each element a circle coloured by its verdict (red NG, blue good, black not
// judged), each link between neighbours a line with its distance, red when the coordinate
// difference along the link misses the pitch by more than the limit.
//
// The values live in MatrixModel, a dictionary keyed by the parameter names (lengths shown in
// millimetres). Nothing is written to the record before OK; OK writes the six fields (lengths to
// the nearest board unit) and hands them to every object of the stamp. One shared panel serves
// the program's run; the neighbour table lives only while the panel is open. Main thread only.
#pragma once

#include "checks/stampkinds/panels/stamp_kind_panel.h"
#include "ui/panels/panel_pieces.h"

#include <QDialog>
#include <QWidget>

#include "checks/stampkinds/matrix_stamp.h"
#include "model/objects/obj_record.h"
#include "platform/system/property_list.h"
#include "ui/panels/my_ditl.h"

class QEventLoop;

namespace q7n::stampkinds {

// The panel's controls by their tag.
enum MatrixTag : SInt32 {
    kMatrixTagOK = 1,
    kMatrixTagCancel = 2,
    kMatrixTagColumnN = 3,
    kMatrixTagRowN = 4,
    kMatrixTagColumnPich = 5,
    kMatrixTagRowPich = 6,
    kMatrixTagColumnLimit = 7,
    kMatrixTagRowLimit = 8,
    kMatrixTagCount = 9,
    kMatrixTagMap = 10,
};

// The window's title when the object has no stamp.
inline constexpr const char* kMatrixTitle = "Matrix Setting";

// The values the panel shows. Keys are the parameter names.
class MatrixModel : public PanelValues {
public:
    // The record's values (pitches and limits in millimetres) and the table's count.
    void fromObject(OBJ** obj, long count);
    // Writes the six fields into the record (lengths to the nearest board unit).
    void toObject(OBJ** obj) const;
};

// The map: the table's bounding rectangle fitted into the view, one circle per element, the links
// to the right and below with their distances.
class MatrixImageView final : public QWidget {
public:
    explicit MatrixImageView(QWidget* parent = nullptr);
    // The table and limits drawn; the table is the panel's and outlives the drawing.
    void setTable(const MatrixTable* table, double columnPich, double columnLimit, double rowPich,
                  double rowLimit);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const MatrixTable* table_ = nullptr;
    double columnPich_ = 0, columnLimit_ = 0, rowPich_ = 0, rowLimit_ = 0;
};

class Matrix final : public ui::MyDITL, public ui::SharedPanel<Matrix> {
public:
    // The one panel is defaultObject(), made on first use. Without an application the window
    // cannot be made: "failed to load Matrix nib" is logged and the panel has no window.
    Matrix();
    explicit Matrix(bool canMakeWindow);
    ~Matrix() override;

    // Runs the panel modally on the object: 1 after OK, 2 after Cancel or the close box, 0 without
    // a window (nothing changes).
    int open_Matrix_Win(OBJ** obj);
    // Tag 1 ends the run as OK, tag 2 as Cancel; other tags do nothing.
    void myAction(SInt32 tag);
    // The close box: ends the run as Cancel.
    bool windowShouldClose();
    // Builds the neighbour table of the current object and redraws the map.
    void matrix_objs();

    QDialog* window() const { return mWindow; }
    MatrixModel& model() { return model_; }
    const MatrixTable& table() const { return table_; }
    MatrixImageView* view() const { return mView; }

private:
    void build();
    void showValues();
    void showMap();
    void storeOK();
    void endModal(int code);

    QDialog* mWindow = nullptr;
    MatrixImageView* mView = nullptr;
    QEventLoop* loop_ = nullptr;
    OBJ** myoh_ = nullptr;
    MatrixModel model_;
    MatrixTable table_;
    bool isIgnoreChange_ = false;
};

} // namespace q7n::stampkinds

// Opens the shared panel on the object: its result (1 OK, 2 Cancel, 0 without a window).
short Open_Matrix_Win(OBJ** obj);

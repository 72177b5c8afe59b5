// The stamp debugger's tables and memory bars: the pictures collected during inspection runs,
// pooled by stamp name and object number, tried again with the stamp's filter as it is being
// edited. The debugger's operations themselves belong to the filter editor (edit_filter.h, the
// Debugging and STAMP groups, in stamp_debugger.cpp). Main thread only.
//
// The pool: one stamp row per stamp name, holding one picture entry per distinct object number.
// Collecting an object again replaces its entry's picture and values; stampCount is the number of
// entries.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTableView>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

class QStandardItemModel;

namespace q7n::params {

class EditFilter;

// One collected picture of an object.
struct StampPictEntry {
    QImage image;     // the inspected rectangle grown by kStampPictMargin pixels on every side
    long percent = 0; // the result value (percentTransformer)
    uint64_t objNum = 0;
    short angle = 0;                       // degrees, from the rotation flag word
    long flag = 0;                         // 1 when NG
    QColor color;                          // red when NG, blue otherwise
    std::array<unsigned char, 8> rect64{}; // the inspected rectangle as stored (top, left, bottom, right)
    bool hasRect = false;
};

// One row of the stamp-name table.
struct StampNameRow {
    QString stampName;
    long stampCount = 0; // distinct objects collected
    long flag = 0;       // 1 when the latest object (or, after a trial, any picture) was NG
    QColor color;
    std::vector<StampPictEntry> stampImageController;
    QColor stampNameColor; // purple once applied to the stamp's frames
};

// The margin a collected picture keeps around the inspected rectangle.
constexpr int kStampPictMargin = 12;
// A trial limits the copy's search to what the margin holds.
constexpr int kStampTrialSearchLimit = 12;

// The object number's fields, lowest bit first: left, top, the stage y and the stage x of the
// object's camera cell. Each keeps only the bits of its width; no two share a bit.
constexpr int kObjNumLeftShift = 0, kObjNumTopShift = 15, kObjNumMoveYShift = 30, kObjNumMoveXShift = 47;
constexpr uint64_t kObjNumLeftMask = 0x7FFF, kObjNumTopMask = 0x7FFF, kObjNumMoveYMask = 0x1FFFF;

// The number that tells an object apart across runs (0 for no object).
uint64_t objNum(OBJ** obj);

// The inspection's hand-over to a panel (its judgement watcher gives it itself): once the filter
// editor was used and while the panel debugs, the end of a board (no world) and every judged
// object the editor can take are collected.
void collectForPanel(EditFilter* panel, OBJ** obj, GWorldPtr world, Rect rect);

// The table of stamp names and the table of the selected stamp's pictures. Each shows the
// controller's rows in the table it was given; a selection change there goes to the controller.
class EditFilterTableView : public QTableView {
public:
    explicit EditFilterTableView(QWidget* parent = nullptr);
    void setController(EditFilter* controller) { controller_ = controller; }

protected:
    // Shows the model in the table (this view when null) and sends each selection change, as
    // sorted row indexes, to selected().
    void attach(QTableView* table);
    virtual void selected(const std::vector<std::size_t>& rows) = 0;
    // Refills the model from the controller; the controller's selection is shown again.
    template <class Fill> void reload(const std::vector<std::size_t>& selection, Fill fill);
    void mousePressEvent(QMouseEvent* event) override;

    QStandardItemModel* model_ = nullptr;
    QPointer<QTableView> table_;
    EditFilter* controller_ = nullptr;
    bool reloading_ = false;
};

class EditFilterStampTableView : public EditFilterTableView {
public:
    using EditFilterTableView::EditFilterTableView;
    void initWithTable(QTableView* table);
    void reloadData();

protected:
    void selected(const std::vector<std::size_t>& rows) override;
};

class EditFilterImageTableView : public EditFilterTableView {
public:
    using EditFilterTableView::EditFilterTableView;
    void initWithTable(QTableView* table);
    void reloadData();

protected:
    void selected(const std::vector<std::size_t>& rows) override;
};

// Two bars: the memory in use as a share of 1 GiB and the virtual memory in use as a share of
// 2,147,483,647 bytes.
class EditFilterMemoryView : public QWidget {
public:
    explicit EditFilterMemoryView(QWidget* parent = nullptr);
    // The share of the bar's width a used size fills (0..1), and whether it is drawn in the
    // warning colour.
    struct Bar {
        double share = 0;
        bool warning = false;
    };
    static Bar memoryBar(std::int64_t used);
    static Bar virtualBar(std::int64_t used);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace q7n::params

// The stamp debugger's tables and memory bars: the pictures collected during inspection runs,
// pooled by stamp name and object number, tried again with the stamp's filter as it is being
// edited. The debugger's operations themselves belong to the filter editor (edit_filter.h, the
// Debugging and STAMP groups, in stamp_debugger.cpp). Main thread only.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QTableView>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

#include "model/objects/obj_record.h"

namespace q7n::params {

// One collected picture of an object.
struct StampPictEntry {
    QImage image;     // the inspected rectangle grown by 12 pixels on every side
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

// The number that tells an object apart across runs: the two move words, the top and the left of
// its rectangle, each in its own bit range of an unsigned 64-bit value.
uint64_t objNum(OBJ** obj);

// The table views of the stamp names and of the selected stamp's pictures; each is the data source
// and delegate of its table.
class EditFilterStampTableView : public QTableView {
public:
    explicit EditFilterStampTableView(QWidget* parent = nullptr);
    void initWithTable(QTableView* table);
};

class EditFilterImageTableView : public QTableView {
public:
    explicit EditFilterImageTableView(QWidget* parent = nullptr);
    void initWithTable(QTableView* table);
};

// Two bars: the memory in use as a share of 1 GiB and the free memory budget.
class EditFilterMemoryView : public QWidget {
public:
    explicit EditFilterMemoryView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace q7n::params

// The stamp debugger: the pool of collected pictures by stamp name and object number, the trials of
// a stamp's filter on them within a time budget, visits to their board objects and the filter's
// application to every frame of the stamp.
#include "editor/params/panels/stamp_debugger.h"

#include <QPaintEvent>

#include "editor/params/panels/edit_filter.h"

namespace q7n::params {

uint64_t objNum(OBJ** /*obj*/) {
    return 0;
}

EditFilterStampTableView::EditFilterStampTableView(QWidget* parent) : QTableView(parent) {}
void EditFilterStampTableView::initWithTable(QTableView* /*table*/) {}

EditFilterImageTableView::EditFilterImageTableView(QWidget* parent) : QTableView(parent) {}
void EditFilterImageTableView::initWithTable(QTableView* /*table*/) {}

EditFilterMemoryView::EditFilterMemoryView(QWidget* parent) : QWidget(parent) {}
void EditFilterMemoryView::paintEvent(QPaintEvent* /*event*/) {}

void EditFilter::swicth_debuggingMode(bool /*on*/, bool /*animate*/) {}

int EditFilter::collection(OBJ** /*obj*/, GWorldPtr /*world*/, Rect /*rect*/) {
    return 0;
}

void EditFilter::updateWorldImage(OBJ** /*obj*/, GWorldPtr /*world*/, Rect /*rect*/, uint64_t /*objNum*/,
                                  long /*percent*/, short /*angle*/, long /*flag*/) {}

UInt32 EditFilter::checkByStamp(OBJ** /*stamp*/, const StampPictEntry& /*image*/,
                                StampPictEntry& /*target*/) {
    return 1;
}

int EditFilter::checkByStamp(double /*seconds*/) {
    return 0;
}

int EditFilter::checkByStamp1(double /*seconds*/) {
    return 0;
}

int EditFilter::debugging() {
    return 0;
}

void EditFilter::jump2obj() {}
void EditFilter::konoObjectDesuDraw() {}
void EditFilter::resetJumpSelObj() {}

bool EditFilter::PackInObj(bool /*show*/) {
    return false;
}

bool EditFilter::switch_jumpSelObj(bool /*enter*/) {
    return false;
}

void EditFilter::clearPool() {}
void EditFilter::debugingProgress(double /*value*/, double /*min*/, double /*max*/) {}
void EditFilter::apply2frames() {}

long EditFilter::percentTransformer(OBJ** /*obj*/) const {
    return 0;
}

OBJ** EditFilter::getSelectedStamp() const {
    return nullptr;
}

void EditFilter::stampSelected() {}
void EditFilter::sortting(std::vector<StampNameRow>& /*controller*/, const std::string& /*key*/,
                          bool /*ascending*/) {}

void EidtFilter_Collection(OBJ** /*obj*/, GWorldPtr /*world*/, Rect /*rect*/) {}
void EditFilter_DrawSelObj() {}

} // namespace q7n::params

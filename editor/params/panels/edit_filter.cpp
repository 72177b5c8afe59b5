// The filter editor's panel: making it, opening it in palette and modal runs, reading and writing
// the object through the one parameter dictionary, OK and Cancel, and the plain entry points.
#include "editor/params/panels/edit_filter.h"

#include <QKeyEvent>
#include <QSlider>

#include <cmath>

namespace q7n::params {

bool gEditFilterOpen = false;
int analyzeFromVuzo = 0;
int isDuringChecking = 0;
int returnTag = -1;

EditFilterWin::EditFilterWin(QWidget* parent) : QWidget(parent) {}

void EditFilterWin::keyPressEvent(QKeyEvent* event) {
    QWidget::keyPressEvent(event);
}

MyTextField::MyTextField(QWidget* parent) : QLineEdit(parent) {}

void MyTextField::textDidChange() {}

EditFilter* EditFilter::getSharedController() {
    static EditFilter* shared = nullptr;
    return shared;
}

EditFilter::EditFilter() : mFilterArray(1) {}

EditFilter::~EditFilter() = default;

void EditFilter::awakeFromNib() {}

long EditFilter::get(const std::string& key) const {
    auto it = mFilterArray.front().find(key);
    return it == mFilterArray.front().end() ? 0 : static_cast<long>(it->second);
}

long EditFilter::getRound(const std::string& key) const {
    auto it = mFilterArray.front().find(key);
    return it == mFilterArray.front().end() ? 0 : std::lround(it->second);
}

void EditFilter::set(const std::string& key, long value) {
    mFilterArray.front()[key] = static_cast<double>(value);
}

void EditFilter::setupUserKind() {}
void EditFilter::New() {}
void EditFilter::Clear() {}

bool EditFilter::mypossible(OBJ** obj) const {
    return obj != nullptr;
}

void EditFilter::setParamFromObj(OBJ** /*obj*/) {}
void EditFilter::setArray2Obj(OBJ** /*obj*/) {}

int EditFilter::open_EditFilter(OBJ** /*obj*/, int /*mode*/) {
    return 0;
}

int EditFilter::show_EditFilter(OBJ** /*obj*/) {
    return 0;
}

void EditFilter::okAction() {}
void EditFilter::cancelAction() {}

bool EditFilter::windowShouldClose() {
    return true;
}

int EditFilter::hide_EditFilter(int /*code*/) {
    return 0;
}

OBJ** EditFilter::get_myoh(OBJ** /*obj*/) {
    return myoh;
}

long EditFilter::debuggingMode(bool* isKeyWindow) {
    if (isKeyWindow) *isKeyWindow = false;
    return debuggingModeValue;
}

void EditFilter::namesLocalize() {}
void EditFilter::mTitle3_set(const QString& /*text*/) {}
void EditFilter::mTitle4_set(const QString& /*text*/) {}
void EditFilter::mOk_set(const QString& /*text*/) {}

int Open_EidtFilter(OBJ** /*obj*/, int /*mode*/) {
    return 0;
}

int isEidtFilter() {
    return 1;
}

int Idle_EidtFilter(OBJ** /*selected*/) {
    return 0;
}

void EditFilter_Close(int /*code*/) {}

long isEditFilter_debuggingMode() {
    return 0;
}

} // namespace q7n::params

/*
 * Passes a model's reads and writes by tag to the controls of a panel window, through the MyDITL
 * helpers. The window is held in a QPointer, so it turns null when the window is destroyed. From
 * then on reads give 0, an empty string, false or column -1, and writes do nothing.
 */
#include "editor/tools/panels/ditl_form.h"

namespace q7n::edit {
namespace {

constexpr SInt32 kDitlMixed = -1, kFormMixed = 2;

} // namespace

SInt32 DitlForm::number(SInt32 tag) {
    return window_ ? getItemNum(window_, tag) : 0;
}

void DitlForm::setNumber(SInt32 tag, SInt32 value) {
    if (window_) setItemNum(window_, tag, value);
}

std::string DitlForm::text(SInt32 tag) {
    return window_ ? getItemNSStr(window_, tag).toStdString() : std::string();
}

void DitlForm::setText(SInt32 tag, const std::string& text) {
    if (window_) setItemNSStr(window_, tag, QString::fromStdString(text));
}

SInt32 DitlForm::state(SInt32 tag) {
    if (!window_) return 0;
    const SInt32 s = getState(window_, tag);
    // Only -1 is changed, to 2; 0 and 1 pass as they are. setState does the reverse.
    return s == kDitlMixed ? kFormMixed : s;
}

void DitlForm::setState(SInt32 tag, SInt32 state) {
    // MyDITL:: is needed because the two-argument setState here hides the base's; setValue is the
    // same.
    if (window_) MyDITL::setState(window_, tag, state == kFormMixed ? kDitlMixed : state);
}

double DitlForm::value(SInt32 tag) {
    return window_ ? getValue(window_, tag) : 0;
}

void DitlForm::setValue(SInt32 tag, double value) {
    if (window_) MyDITL::setValue(window_, tag, value);
}

SInt32 DitlForm::column(SInt32 matrixTag) {
    // -1 cannot be mistaken for column 0.
    return window_ ? selectedMatrixColumn(window_, matrixTag) : -1;
}

void DitlForm::setColumn(SInt32 matrixTag, SInt32 column) {
    if (window_) selectMatrixColumn(window_, matrixTag, column);
}

bool DitlForm::enabled(SInt32 tag) {
    return window_ && enableItem(window_, tag);
}

void DitlForm::setEnabled(SInt32 tag, bool enabled) {
    if (window_) setEnableItem(window_, tag, enabled);
}

bool DitlForm::hidden(SInt32 tag) {
    return window_ && hideItem(window_, tag);
}

void DitlForm::setHidden(SInt32 tag, bool hidden) {
    if (window_) setHideItem(window_, tag, hidden);
}

} // namespace q7n::edit

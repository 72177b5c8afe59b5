// The three-state check box read and written as 0, 1 and 2.
#include "ui/panels/mix_check_box.h"

namespace q7n::ui {
namespace {

constexpr SInt32 kOff = 0;
constexpr SInt32 kOn = 1;
constexpr SInt32 kMixed = -1;

} // namespace

MixCheckBox012Cell::MixCheckBox012Cell(QWidget* parent) : MixCheckBox012Cell(QString(), parent) {}

MixCheckBox012Cell::MixCheckBox012Cell(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    setProperty("className", QStringLiteral("NSButton"));
}

void MixCheckBox012Cell::store(SInt32 state) {
    if (state == kMixed && isTristate())
        setCheckState(Qt::PartiallyChecked);
    else
        setCheckState(state != kOff && state != kMixed ? Qt::Checked : Qt::Unchecked);
}

SInt32 MixCheckBox012Cell::state() const {
    switch (checkState()) {
    case Qt::PartiallyChecked:
        return kMixed;
    case Qt::Checked:
        return kOn;
    default:
        return kOff;
    }
}

void MixCheckBox012Cell::setState(SInt32 state) {
    if (isTristate()) {
        if (state == kMixed)
            state = kOn;
        else if (state == kOff)
            state = kMixed;
        else if (state == kOn)
            state = kOff;
    }
    store(state);
}

SInt32 MixCheckBox012Cell::intValue() const {
    const SInt32 s = state();
    if (!isTristate()) return s;
    return s == kMixed ? 2 : s;
}

void MixCheckBox012Cell::setIntValue(SInt32 value) {
    if (!isTristate()) return store(value != 0 ? kOn : kOff);
    store(value == 2 ? kMixed : value);
}

// A click asks for the next state in the order on → off → mixed → on, and setState maps it, so
// clicks cycle off → on → mixed → off.
void MixCheckBox012Cell::nextCheckState() {
    if (!isTristate()) return QCheckBox::nextCheckState();
    const SInt32 s = state();
    setState(s == kOn ? kOff : s == kOff ? kMixed : kOn);
}

} // namespace q7n::ui

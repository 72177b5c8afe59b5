// The LED check window's terminal-limit table (tab "3", "Param"): the limits of the check with
// terminals, the results of the last evaluation beside them, and the NG rows that hide or show
// the LED package objects by NG kind.
#include "checks/led/panels/bubble_check_window.h"

#include <QTableView>

namespace q7n::led {

void BubbleCheckVuzo::addThirdPanel() {}

void BubbleCheckVuzo::removeThirdPanel() {}

void BubbleCheckVuzo::setLegArray(Boolean sixteen) {
    (void)sixteen;
}

QTableView* BubbleCheckVuzo::findTableView(const ui::ObjectList& views) {
    (void)views;
    return nullptr;
}

void BubbleCheckVuzo::enableTab2Item(Boolean enable) {
    (void)enable;
}

void BubbleCheckVuzo::LimitChange() {}

void BubbleCheckVuzo::myAction3(QObject* sender) {
    (void)sender;
}

Boolean BubbleCheckVuzo::ng_show_hide() {
    return false;
}

void BubbleCheckVuzo::ng_show_hide_carryOut(SInt32 mask, Boolean show, Boolean hide) {
    (void)mask;
    (void)show;
    (void)hide;
}

void BubbleCheckVuzo::pop_ng_show_hide_flag() {}

void BubbleCheckVuzo::setTerminalResult(const float* values, const SInt32* ngs, SInt32 item) {
    (void)values;
    (void)ngs;
    (void)item;
}

} // namespace q7n::led

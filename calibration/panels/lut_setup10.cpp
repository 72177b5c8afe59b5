/*
 * Opens tone-curve editors over the calibration's own preference entry and holds them in one list
 * until disposeLutSetUp10 empties it.
 */
#include "calibration/panels/lut_setup10.h"

#include <memory>
#include <vector>

namespace q7n::calibration {

namespace {

// Holding pointers keeps references from openLutSetUp10 valid when the list grows;
// disposeLutSetUp10 ends them.
std::vector<std::unique_ptr<camera::lutSetup>>& editors() {
    static std::vector<std::unique_ptr<camera::lutSetup>> all;
    return all;
}

} // namespace

camera::lutSetup& openLutSetUp10() {
    auto editor = std::make_unique<camera::lutSetup>(kLutSetup10PreferName);
    editor->setExportLogNames("Q7N_TeliU3LUTparam", "Q7N_TeliU3_LUTparam");
    editor->expandPanel(0);
    editor->showWindow();
    editors().push_back(std::move(editor));
    return *editors().back();
}

void disposeLutSetUp10() {
    editors().clear();
}

} // namespace q7n::calibration

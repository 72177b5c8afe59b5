// The save panel of the position data export: a non-native save panel for "NCD" files with the
// extension shown and an accessory view ("SavePosDataDialogIB3") holding the output-form pop-up,
// its texts taken from the table "SavePosDataDialog".
#pragma once

#include <string>

#include "platform/base/mac_types.h"

class QFileDialog;

namespace q7n::boardview {

// The panel with the pop-up at *form and the default name (UTF-8); *form becomes the pop-up's
// choice, also when cancelled, and path the chosen file on OK. True on OK.
Boolean getSaveOutportNCNameVuzo(short* form, const std::string& defaultName, std::string* path);
// The panel while it runs (null otherwise), for whoever drives it.
QFileDialog* openPositionSavePanel();
// The export's panel slot filled.
void registerPositionSavePanel();

} // namespace q7n::boardview

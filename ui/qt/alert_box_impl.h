// The message box of the alert panel now open, for the tests that drive it with QTest.
#pragma once

class QMessageBox;

namespace q7n::ui {

// Null when no panel is open.
QMessageBox* openAlertBox();

} // namespace q7n::ui

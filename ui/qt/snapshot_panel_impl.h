// The snapshot save or open panel while it is open, for the tests that drive it.
#pragma once

class QFileDialog;

namespace q7n::ui {

// Null when no panel is open.
QFileDialog* openSnapshotPanel();

} // namespace q7n::ui

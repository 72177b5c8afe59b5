// The snapshot save or open panel while it is open, for the tests that drive it.
#pragma once

#include <functional>

class QFileDialog;
class QWidget;

namespace q7n::ui {

// Null when no panel is open.
QFileDialog* openSnapshotPanel();

// The save panel's accessory: the label "The format of the picture" and the pop-up of the five
// formats (item tag = index) with typeIndex selected, in one view whose left and top margins
// give way when the panel is resized. chosen hears the index of each choice.
QWidget* snapshotFormatChooser(QWidget* parent, int typeIndex, std::function<void(int)> chosen);
// The extension each format requires, and it set as the panel's default suffix with the chosen
// name's extension changed to it.
void requireSnapshotExtension(QFileDialog* panel, int typeIndex);

} // namespace q7n::ui

// The widgets that show the progress models, for the tests.
#pragma once

class QWidget;
class MyProgressWindow;

namespace q7n::ui {

// Null when none is shown.
QWidget* olderProgressWidget();
QWidget* progressWindowWidget(const MyProgressWindow* window);

} // namespace q7n::ui

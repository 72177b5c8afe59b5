// The drag feedback window of trackRect_Vuzo while it is open, for the tests.
#pragma once

class QWidget;

namespace q7n::ui {

// Null when no drag is under way.
QWidget* dragFeedbackWidget();

} // namespace q7n::ui

// The board view's windows' answers for the layers below them.
#pragma once

namespace q7n::boardview {

// Fills the slots the windows answer; called once by the application's start-up list.
void registerBoardViewPanels();

} // namespace q7n::boardview

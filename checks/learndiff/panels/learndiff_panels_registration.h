// The learned-difference panels' answers for the Extra Part check below them: the panels' one-time
// start, the parameter panel and the mask painting panel of an EP object's node.
#pragma once

namespace q7n::learndiff {

// Fills the slots; called once by the application's start-up list.
void registerLearnDiffPanels();

} // namespace q7n::learndiff

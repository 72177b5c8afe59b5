// The teaching code's answers for the layers below it.
#pragma once

namespace q7n::teach {

// Fills the slots; called once by the application's start-up list.
void registerTeach();

} // namespace q7n::teach

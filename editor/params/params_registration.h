// The filter parameters' answers for the layers below them.
#pragma once

namespace q7n::params {

// Fills the slots; called once by the application's start-up list.
void registerFilterParams();

} // namespace q7n::params

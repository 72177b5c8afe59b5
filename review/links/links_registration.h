// The companion links' answers for the layers below them.
#pragma once

namespace q7n::review {

// Fills the message hub's and the run's slots that the links answer; called once by the
// application's start-up list.
void registerLinks();

} // namespace q7n::review

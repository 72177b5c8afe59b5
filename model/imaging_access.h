// What the image layer reads and writes of the object store (the image cache's field, pictures,
// side lists and preference switch; the bump judgement's settings, result and NG picture; the
// picture diagnostics' side lists and first pictures), filled in at start-up into the image
// layer's access slots.
#pragma once

namespace q7n::model {

// Fills the image cache's, the labelling's and the picture diagnostics' access slots with the
// object store's functions. The application calls it once at start-up; tests call it to cache and
// judge real objects.
void installImagingAccess();

} // namespace q7n::model

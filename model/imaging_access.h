// What the image layer reads and writes of the object store (the image cache's field, pictures,
// side lists and preference switch; the bump judgement's settings, result and NG picture),
// handed down at start-up through the image layer's access records.
#pragma once

namespace q7n::model {

// Registers the object store's functions with the image cache and the labelling. The
// application calls it once at start-up; tests call it to cache and judge real objects.
void installImagingAccess();

} // namespace q7n::model

// What the image layer reads and writes of the object store (the bump judgement's settings, result
// and NG picture; the picture diagnostics' side lists and first pictures; the number of pictures
// of the NG list's cells), filled in at start-up into the image layer's access slots. The image
// cache of an object is kept by the store itself (model/objects/obj_cache.h).
#pragma once

namespace q7n::model {

// Fills the labelling's, the picture diagnostics' and the NG list's access slots with the object
// store's functions. The application calls it once at start-up; tests call it to judge real
// objects.
void installImagingAccess();

} // namespace q7n::model

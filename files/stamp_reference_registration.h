// Registers the borrowed stamp pictures with the model below: the object store's borrowed-picture
// calls and the stamp code's picture filling and refreshing.
#pragma once

namespace q7n::files {

void registerStampReferencePictures();

} // namespace q7n::files

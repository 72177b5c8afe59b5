// Registers the borrowed stamp pictures with the model below (the object store's borrowed-picture
// calls, the stamp code's picture filling and refreshing) and the program load's stamp renumbering.
#pragma once

namespace q7n::files {

void registerStampReferencePictures();

} // namespace q7n::files

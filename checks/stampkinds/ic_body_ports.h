// What the paths answer to the IC body traps of the chip check below them: a trap is a path, so
// its place comes from the path record's conversions, its 64 x 64 preview from the image
// utilities and its verdict from the path check over the whole trap image.
#pragma once

namespace q7n::stampkinds {

// Fills the IC body traps' slots; called once by the application's start-up list.
void registerICBodyPorts();

} // namespace q7n::stampkinds

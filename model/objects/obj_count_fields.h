// Fields of the object record that the board counts read and write, by meaning. They lie in the
// tail of the kind-specific parameters (+464), where no check keeps a parameter.
#pragma once

#include <cstddef>

namespace q7n::obj::count {

enum Offset : std::size_t {
    kPackNoFlash = 1230, // SInt16: of a pack, not 0 when it is judged without flash
    kPassCounter = 1232, // SInt32: boards on which the object was passed without inspection
};

} // namespace q7n::obj::count

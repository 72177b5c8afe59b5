// Registration of the picture search and colour replacement in the matching services, through
// which the inspection run reaches them.
#pragma once

namespace q7n::matching {

void registerSearchServices();

} // namespace q7n::matching

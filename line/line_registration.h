// The links' answers to the ports of the layers below: the review server's LAN link and the
// remote-control entry points, filled once at start-up.
#pragma once

namespace q7n::line {

void registerLine();

} // namespace q7n::line

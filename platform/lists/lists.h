// The system's own list containers: the intrusive, doubly linked CChain of CNode entries, and the
// named TmChain of TmNode entries.
#pragma once

#include "platform/lists/chain.h"

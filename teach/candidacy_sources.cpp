// The one instance of the candidates window's source bag.
#include "teach/candidacy_sources.h"

Q7N_HOOK_BAG(q7n::teach::CandidacySourceHooks)

/*
 * Provides the ChecksPort hook bag that checksPort() hands out.
 */
#include "inspection/run/checks_port.h"

// Matches the header's extern template, which suppresses implicit instantiation.
Q7N_HOOK_BAG(q7n::inspection::ChecksPort)

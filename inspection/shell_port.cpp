/*
 * Defines the port's hook bag and records whether a warning shows, without opening or closing one.
 */
#include "inspection/shell_port.h"

Q7N_HOOK_BAG(q7n::inspection::ShellPort)

namespace q7n::inspection {
namespace {
bool warningShown = false;
} // namespace

bool warningMessageShown() {
    return warningShown;
}

void setWarningMessageShown(bool shown) {
    warningShown = shown;
}

} // namespace q7n::inspection

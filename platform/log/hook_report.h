// The start-up report of the upward calls that no owner filled.
#pragma once

namespace q7n {

// Writes one log line per hook bag that has unset slots ("[hooks] files.boardView unset: a, b"),
// the first time it is called in a process; later calls write nothing. The application calls it
// once its subsystems have registered their hooks.
void logUnsetHooks();

} // namespace q7n

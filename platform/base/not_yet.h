// Marks the body of a function that only logs its name and answers its failure result, and
// reports faults of input that must reach the log.
//
// Q7N_NOT_YET("name") writes one log line per name and process ("not yet built: name") and lets
// the caller return its failure result. Every use is a debt listed in the issue that left it.
#pragma once

#include <string>
#include <string_view>

namespace q7n {

void notYet(std::string_view name);

// A line for the log that names its module ("[resources] unreadable ..."). Until the log is open
// the lines go to standard error.
void reportFault(std::string_view module, std::string_view message);

// Where notYet and reportFault send their lines; the log installs itself here when it opens.
using LineSink = void (*)(std::string_view line);
void setLineSink(LineSink sink);

} // namespace q7n

#define Q7N_NOT_YET(name) ::q7n::notYet((name))

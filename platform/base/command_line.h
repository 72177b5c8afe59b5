// What every program of the system does with its command line before its own work: --help (or
// -h) prints the program's usage on standard output and ends it well; a wrong command line gets one
// line on standard error that names the fault and points at --help, and ends the program with 2,
// the shell's status for wrong usage, so that a script can tell a mistyped call from a failed run.
#pragma once

#include <optional>
#include <string_view>

namespace q7n::cli {

// The exit status of a wrong command line.
inline constexpr int kUsageStatus = 2;

// Whether the argument asks for the usage.
bool asksForHelp(std::string_view arg);
// Writes the usage (ending it with a new line when it has none) on standard output; 0.
int printUsage(std::string_view usage);
// "<program>: <why> (try --help)" on standard error; kUsageStatus.
int usageError(std::string_view program, std::string_view why);
// "<program>: unknown option <arg> (try --help)" on standard error; kUsageStatus.
int unknownOption(std::string_view program, std::string_view arg);
// The command line of a program that takes no arguments: nothing when it has none (the program
// runs); else the status to end with, 0 after the usage for a lone --help, kUsageStatus for
// anything else.
std::optional<int> endWithoutArguments(int argc, char** argv, std::string_view program,
                                       std::string_view usage);

} // namespace q7n::cli

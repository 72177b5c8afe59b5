/*
 * Parses just enough of a command line to end a program early. endWithoutArguments is the entry
 * for programs without arguments: it picks one of the printing functions and passes on their
 * status, or returns nothing so that the program runs.
 */
#include "platform/base/command_line.h"

#include <cstdio>

namespace q7n::cli {

bool asksForHelp(std::string_view arg) {
    return arg == "--help" || arg == "-h";
}

int printUsage(std::string_view usage) {
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    if (!usage.ends_with('\n')) std::fputc('\n', stdout);
    std::fflush(stdout);
    return 0;
}

int usageError(std::string_view program, std::string_view why) {
    std::fprintf(stderr, "%.*s: %.*s (try --help)\n", int(program.size()), program.data(), int(why.size()),
                 why.data());
    return kUsageStatus;
}

int unknownOption(std::string_view program, std::string_view arg) {
    std::fprintf(stderr, "%.*s: unknown option %.*s (try --help)\n", int(program.size()), program.data(),
                 int(arg.size()), arg.data());
    return kUsageStatus;
}

std::optional<int> endWithoutArguments(int argc, char** argv, std::string_view program,
                                       std::string_view usage) {
    if (argc <= 1) return std::nullopt;
    // A help request at any position wins over a wrong argument before it: "x --help" prints the
    // usage and gives 0, "x -v" gives kUsageStatus.
    for (int i = 1; i < argc; ++i)
        if (asksForHelp(argv[i])) return printUsage(usage);
    const std::string_view first = argv[1];
    if (first.starts_with('-')) return unknownOption(program, first);
    return usageError(program, "takes no arguments");
}

} // namespace q7n::cli

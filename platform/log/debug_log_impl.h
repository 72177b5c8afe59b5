// Inner parts of the log, for the rotation and for tests.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

inline constexpr long long kLogRotateSize = 5'242'880; // a larger log is rotated
inline constexpr int kLogGenerations = 50;

// The full path of a file of the log folder (created when missing) in buffer; false when the
// folder cannot be made or the path does not fit capacity.
bool getFullPathOfLogFile(const char* fileName, char* buffer, std::size_t capacity);
// The path of generation n, "LogQ7N.%02d.log"; nothing when it cannot be built.
std::optional<std::string> logFilePathAtIndex(int n);

namespace q7n::log {
// Whether the log file is open now.
bool isOpen();
// Syncs of the log file to disk since start-up, those of the helper thread included.
long syncCount();
} // namespace q7n::log

// The rules of a new stamp folder name as the operator types it: the cut to the byte limit and
// the checks that keep the palette's folder paths sound. Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace q7n::params {

// The typed text when it fits the limit, else cut before the first character that no longer fits
// whole (a byte of 127 or more begins a two-byte character of the stored encoding).
std::string takeFolderNameText(std::string_view typed, std::size_t limit);

// Whether a folder may take the name: not only blanks (ASCII or full-width), not the name of an
// existing palette entry, not empty, neither beginning nor ending with the separator, and
// without two separators in a row.
bool folderNameAcceptable(std::string_view name, char separator,
                          const std::function<bool(const std::string& name)>& entryExists);

} // namespace q7n::params

// What every fuzz target shares: the libFuzzer entry point, a folder root of its own, a memory
// budget no guard refuses, and the check that an input leaves no handle alive.
//
// Each target is one small program per reader of outside bytes. Built with clang and Q7N_FUZZ, it
// is a libFuzzer program; in the ordinary build it is linked with replay_main.cpp and replays the
// files and folders named on its command line, which CTest runs over the seed corpus and the
// findings kept in fuzz/findings/.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/toolbox/file_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace q7n::fuzz {

// Once per process: a fresh temporary folder as Q7N_ROOT (removed at exit), a memory budget that
// leaves every allocation guard satisfied, the log closed; under the fuzzer, fault lines dropped.
void setUp();
const std::filesystem::path& root();

// The input written into a file of the root (replacing an earlier one of that name).
FSSpec inputFile(std::string_view name, std::span<const std::uint8_t> data);

// The same as a file of the Finder type given, with the resource fork given (none when null): a
// file of that name from an earlier input goes first, so that no fork of it stays. Nothing when
// the file system cannot keep a fork that large (extended attributes are a few kilobytes on most),
// and the input is then of no use.
std::optional<FSSpec> inputFile(std::string_view name, std::span<const std::uint8_t> data, OSType type,
                                const std::span<const std::uint8_t>* fork);

// The handles alive now. Handles live in a process-wide table that LeakSanitizer sees as
// reachable, so a reader that forgets one, or frees one twice, is caught by counting instead.
std::size_t liveHandles();
// Ends the process with a message naming the target when the count is not `before` again.
void expectHandlesBack(std::size_t before, std::string_view target);

// Every side of the program in memory cleared.
void clearProgram();
// Ends the process with a message naming the target when an object of the side is not whole (its
// record shorter than its layout asks).
void expectSideWhole(long side, std::string_view target);

// The end of one column of a stamp-table row in the stamp_record target's input.
inline constexpr std::string_view kStampRecordColumnEnd{"\0Q7N\0", 5};

// The end of one file in the input of a target that reads several files at once (a map's data
// and resource forks, the maps of a set, a record and its cell image).
inline constexpr std::string_view kFileEnd{"\0Q7F\0", 5};
// The input cut at kFileEnd into at most `most` files, the last one taking what is left.
std::vector<std::span<const std::uint8_t>> splitFiles(std::span<const std::uint8_t> data, std::size_t most);
// The files joined as splitFiles cuts them (for the seeds).
std::vector<std::uint8_t> joinFiles(const std::vector<std::vector<std::uint8_t>>& files);

// The program the model-variation targets and their seeds share: objects on sides A and B whose
// ids are fixed, so that files made from it name objects the targets have again.
void variationProgram();
// The ids of those objects, side A's first.
std::vector<std::array<std::uint8_t, 16>> variationRowIds();

} // namespace q7n::fuzz

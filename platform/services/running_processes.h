// Finding running processes by the name of their executable.
//
// A process is named by the last component of the path of its executable, as the kernel shows it
// in /proc/<pid>/exe, compared exactly (case-sensitive). Processes whose executable cannot be read
// (those of other users, ones that ended during the walk) are skipped. The process table's folder
// can be moved for tests.
#pragma once

#include <filesystem>

// 1 when a process of that name runs, else 0.
int FindLaunchedApp(const char* name);
// Without the count flag as above; with it, the number of processes of that name (0 when none or
// when the process table cannot be read).
int FindLaunchedApp(const char* name, int count);

namespace q7n {

// The folder of the process table ("/proc" unless a test moved it).
const std::filesystem::path& processTableRoot();
void setProcessTableRoot(std::filesystem::path root);

} // namespace q7n

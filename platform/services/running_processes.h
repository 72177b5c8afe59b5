// Finding running processes by the name of their executable.
//
// A process is named by the last component of the path of its executable, as the kernel shows it
// in /proc/<pid>/exe, compared exactly (case-sensitive). Processes whose executable cannot be read
// (those of other users, ones that ended during the walk) are skipped; a process whose executable
// file was replaced or removed while it runs still counts under the file's name. The process table's folder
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

// One running copy per installation: an exclusive lock on "<runtime folder>/<name>.lock", kept
// until the process ends or releases it. The runtime folder follows the installation's root, so
// copies of other installations (another Q7N_ROOT, another clone) never meet this lock. True when
// this process holds the lock (also when it already held it); false when another process does, or
// the file cannot be opened (then the lock's path is logged).
bool lockInstallationCopy(const char* name);
void releaseInstallationCopy();

} // namespace q7n

// The watch the main idle runs on every pass: memory page-outs (an alert, and a pause of a
// running inspection) and a remote-screen connection (which slows the event loop's polling); and
// the free-memory figure.
//
// A remote-screen connection is a connected TCP endpoint on the local port 5900 (screen sharing
// and remote desktop), found in the kernel's tables "net/tcp" and "net/tcp6"; page-outs are the
// kernel's count of pages swapped out ("pswpout" of "vmstat"). Both are read from /proc.
#pragma once

#include <filesystem>

#include "platform/base/mac_types.h"

// 5 while a remote-screen connection exists, else 0; the event waits use it as their sleep time.
extern SInt32 gIsARD_Connected;

// 1 when a remote-screen connection exists, else 0.
short CheckRemoteContol();
// Does nothing; 0.
short CheckRemoteControlFuncInit();
// The idle watch with the preference record's watch flags: bit value 1 the remote-screen watch
// (every three minutes), bit value 2 the page-out watch (every three seconds, at most two alerts
// per run of the program), the sign bit re-baselines the page-out watch. -41 right after a
// page-out alert, else 0.
short checkRemoteContol(long flags);
// Pages written out to the backing store since boot; 0 when unknown.
UInt32 getVMPageouts();
// Free memory in bytes: the memory budget less the process's resident size, 0 when none is left.
UInt64 getSystemFree();

enum : short { kPageoutAlertResult = -41 };

namespace q7n::watch {
// Where the kernel's tables are read ("/proc"; tests point it at a folder of their own).
void setProcRoot(const std::filesystem::path& root);
// Forgets the watch's samples and alerts, as at start-up (tests).
void resetWatchState();
} // namespace q7n::watch

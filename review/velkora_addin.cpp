// Threading: main thread only.
#include "review/velkora_addin.h"

#include <cstdio>
#include <string>

#include <filesystem>
#include <system_error>

#include "platform/cocoa/desktop_launch.h"
#include "platform/services/running_processes.h"
#include "platform/system/message_port_client.h"

Q7N_HOOK_BAG(q7n::review::AddinHooks)

namespace q7n::review {

namespace {

// The framework version the add-in variants start from.
constexpr int kFirstAddinVersion = 11;

struct AddinName {
    bool chosen = false;
    int version = kFirstAddinVersion;
    std::string process = "VelkoraAddin";
};

AddinName& addinName() {
    static AddinName n;
    return n;
}

void chooseAddinName() {
    AddinName& n = addinName();
    if (n.chosen) return;
    n.chosen = true;
    int major = 0, minor = 0, revision = 0;
    if (addinHooks().HalconFrameworkVersion(&major, &minor, &revision) == 1 && major > kFirstAddinVersion)
        n.version = major;
    if (n.version > kFirstAddinVersion) n.process = "VelkoraAddin" + std::to_string(n.version);
}

} // namespace

const char* velkoraAddinProcessName() {
    chooseAddinName();
    return addinName().process.c_str();
}

int velkoraAddinVersion() {
    chooseAddinName();
    return addinName().version;
}

bool find_VelkoraAddin_app(unsigned char launch) {
    const char* name = velkoraAddinProcessName();
    // An add-in counts as this system's only while its port lies where this system asks (looked at,
    // not connected to): one that another instance started under another runtime folder (a demo
    // run beside a test) is not, and this system starts its own.
    std::error_code ec;
    const bool ours = std::filesystem::is_socket(msgport::portPath(kVelkoraAddinPortName), ec);
    const bool running = FindLaunchedApp(name) != 0 && ours;
    if (!launch || running) return running;
    // "<resources>/<name>.app", started without being brought to the front.
    return launchMyResourceApp(name) != 0;
}

} // namespace q7n::review

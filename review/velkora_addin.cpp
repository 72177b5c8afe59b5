// Threading: main thread only.
#include "review/velkora_addin.h"

#include <cstdio>
#include <string>

#include "platform/cocoa/desktop_launch.h"
#include "platform/services/running_processes.h"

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
    const bool running = FindLaunchedApp(name) != 0;
    if (!launch || running) return running;
    // "<resources>/<name>.app", started without being brought to the front.
    return launchMyResourceApp(name) != 0;
}

} // namespace q7n::review

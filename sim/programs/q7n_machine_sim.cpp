// The simulated controller board for the demo: opens a pseudo-terminal, answers on it as the board
// of the chosen profile, prints the slave path (one line on stdout) for the system to open as its
// controller port, and runs until SIGTERM or SIGINT.
//
//     q7n_machine_sim [profile]      (default MMCB-198; --list prints the profiles)
#include "sim/sim.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <pthread.h>
#include <string_view>

int main(int argc, char** argv) {
    std::string_view name = argc > 1 ? std::string_view(argv[1]) : std::string_view("MMCB-198");
    if (name == "--list") {
        for (const auto& p : q7n::sim::boardProfiles())
            std::printf("%s\t%s\n", p.name.c_str(), p.verReply.c_str());
        return 0;
    }
    const q7n::sim::BoardProfile* profile = q7n::sim::findBoardProfile(name);
    if (!profile) {
        std::fprintf(stderr, "q7n_machine_sim: no board profile \"%.*s\" (--list shows them)\n",
                     static_cast<int>(name.size()), name.data());
        return 2;
    }

    // Blocked before the simulator's thread starts, so that only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        q7n::sim::MachineSimulator sim(*profile);
        std::printf("%s\n", sim.slavePath().c_str());
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stopSignals, &signal);
        sim.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "q7n_machine_sim: %s\n", e.what());
        return 1;
    }
    return 0;
}

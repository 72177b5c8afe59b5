/*
 * Constructors here change process-wide state, the Q7N_ROOT variable and the installed clock;
 * destructors restore the variable and uninstall the clock.
 */
#include "tests/support/test_support.h"

#include <cstdlib>
#include <random>
#include <system_error>

#include "platform/resources/resources.h"
#include "platform/system/folders.h"

namespace q7n::test {
namespace fs = std::filesystem;

TempRoot::TempRoot() {
    std::random_device rd;
    for (;;) {
        path_ = fs::temp_directory_path() / ("q7n-test-" + std::to_string(rd()));
        std::error_code ec;
        // False for a name that already exists, so the folder removed later is one made here.
        if (fs::create_directory(path_, ec)) break;
    }
    if (const char* p = std::getenv("Q7N_ROOT")) {
        // Copied before setenv, which may invalidate the pointer from getenv.
        previous_ = p;
        hadPrevious_ = true;
    }
    setenv("Q7N_ROOT", path_.c_str(), 1);
    folders::reset();
}

TempRoot::~TempRoot() {
    if (hadPrevious_) {
        setenv("Q7N_ROOT", previous_.c_str(), 1);
    } else {
        unsetenv("Q7N_ROOT");
    }
    folders::reset();
    std::error_code ec;
    // The error_code overload reports failure without throwing from the destructor.
    fs::remove_all(path_, ec);
}

FakeClock::FakeClock(std::int64_t unixSeconds, std::int32_t utcOffset)
    : wallBase_(unixSeconds * 1'000'000), offset_(utcOffset) {
    time::setClock(this);
}

FakeClock::~FakeClock() {
    // Passes null, not an earlier clock, so fake clocks do not nest.
    time::setClock(nullptr);
}

} // namespace q7n::test

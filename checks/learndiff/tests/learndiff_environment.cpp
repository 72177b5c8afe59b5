// The pool kernels the learned-difference calculation reaches, registered for every test the way
// the application's start-up registers them: the envelope blur comes from the matching checks and
// the banded learn update from this library. Lines for the log are kept for the whole run, so a
// test can tell that no calculation reached a function still waiting to be built. The node's
// shared-memory worlds get names of this process only: test programs running side by side would
// otherwise open, resize and remove each other's segments.
#include "checks/learndiff/tests/learndiff_environment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "checks/learndiff/learndiff_update.h"
#include "checks/matching/pool_jobs.h"
#include "imaging/sharedmem/sharemem.h"
#include "platform/base/not_yet.h"

namespace q7n::learndiff::test {
namespace {

std::mutex gLinesMutex;
std::vector<std::string> gLines;

void keepLine(std::string_view line) {
    {
        std::lock_guard lock(gLinesMutex);
        gLines.emplace_back(line);
    }
    std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
}

class LearnDiffEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        q7n::setLineSink(keepLine);
        q7n::matching::registerPoolJobs();
        q7n::learndiff::registerPoolJobs();
    }
    void TearDown() override {
        q7n::setLineSink(nullptr);
        ShareMem_CleanAll();
    }
};

[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new LearnDiffEnvironment);

} // namespace

std::vector<std::string> loggedLines() {
    std::lock_guard lock(gLinesMutex);
    return gLines;
}

} // namespace q7n::learndiff::test

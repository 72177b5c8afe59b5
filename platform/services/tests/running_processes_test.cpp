#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/services/running_processes.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// A process table of its own: one folder per pid whose "exe" link points at the executable's path
// (the paths need not exist, as the table's links of ended executables do not).
class FakeProcessTable {
public:
    explicit FakeProcessTable(const fs::path& root) : root_(root / "proc") {
        fs::create_directories(root_);
        q7n::setProcessTableRoot(root_);
    }
    ~FakeProcessTable() { q7n::setProcessTableRoot("/proc"); }
    FakeProcessTable(const FakeProcessTable&) = delete;
    FakeProcessTable& operator=(const FakeProcessTable&) = delete;

    void add(const std::string& executable) {
        fs::path folder = root_ / std::to_string(nextPid_++);
        fs::create_directories(folder);
        fs::create_symlink(executable, folder / "exe");
    }
    // A process whose executable cannot be read (another user's).
    void addUnreadable() { fs::create_directories(root_ / std::to_string(nextPid_++)); }
    // Entries of the table that are no processes.
    void addOther(const std::string& name) { fs::create_directories(root_ / name); }

private:
    fs::path root_;
    int nextPid_ = 100;
};

TEST(FindLaunchedApp, CountsExactBasenamesOfExecutables) {
    q7n::test::TempRoot root;
    FakeProcessTable table(root.path());
    table.add("/opt/q7n/bin/Q7NX_OLT");
    table.add("/home/op/Q7NX_OLT");
    table.add("/opt/q7n/bin/q7nx_olt");     // another case is another name
    table.add("/opt/q7n/bin/Q7NX_OLT.old"); // a longer name is another name
    table.add("/opt/Q7NX_OLT/bin/viewer");  // the name in a folder does not count
    table.add("Q7NX");                      // a path without a folder is its own last component
    table.addUnreadable();
    table.addOther("self_status");
    table.addOther("Q7NX_OLT");

    struct Case {
        const char* name;
        int plain;
        int counted;
    };
    const std::vector<Case> cases = {
        {"Q7NX_OLT", 1, 2},  {"q7nx_olt", 1, 1}, {"Q7NX", 1, 1},
        {"Q7NX_i386", 0, 0}, {"viewer", 1, 1},   {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindLaunchedApp(c.name), c.plain);
        EXPECT_EQ(FindLaunchedApp(c.name, 0), c.plain);
        EXPECT_EQ(FindLaunchedApp(c.name, 1), c.counted);
    }
    EXPECT_EQ(FindLaunchedApp(nullptr, 1), 0);
}

TEST(FindLaunchedApp, UnreadableTableFindsNothing) {
    q7n::test::TempRoot root;
    q7n::setProcessTableRoot(root.path() / "missing");
    EXPECT_EQ(FindLaunchedApp("Q7NX_OLT", 1), 0);
    EXPECT_EQ(FindLaunchedApp("Q7NX_OLT"), 0);
    q7n::setProcessTableRoot("/proc");
}

TEST(FindLaunchedApp, FindsThisProcessInTheSystemTable) {
    std::string self = fs::read_symlink("/proc/self/exe").filename().string();
    EXPECT_GE(FindLaunchedApp(self.c_str(), 1), 1);
    EXPECT_EQ(FindLaunchedApp(self.c_str()), 1);
}

} // namespace

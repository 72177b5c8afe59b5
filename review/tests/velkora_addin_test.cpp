// Finding and starting the code-reading add-in by its process name and its bundle in the resource
// folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/resources/resources.h"
#include "platform/services/running_processes.h"
#include "review/velkora_addin.h"
#include "tests/support/test_support.h"

namespace {

using namespace q7n;
namespace fs = std::filesystem;

class VelkoraAddinFinding : public ::testing::Test {
protected:
    void SetUp() override {
        table_ = root_.path() / "proc";
        fs::create_directories(table_);
        setProcessTableRoot(table_);
        savedResources_ = res::folder();
        res::setFolder(root_.path() / "resources");
    }
    void TearDown() override {
        setProcessTableRoot("/proc");
        res::setFolder(savedResources_);
    }
    void listProcess(const std::string& pid, const std::string& executable) {
        fs::create_directories(table_ / pid);
        fs::create_symlink(executable, table_ / pid / "exe");
    }

    test::TempRoot root_;
    fs::path table_, savedResources_;
};

TEST_F(VelkoraAddinFinding, ARunningAddinIsFoundByItsExactProcessName) {
    EXPECT_STREQ(review::velkoraAddinProcessName(), "VelkoraAddin");
    EXPECT_FALSE(review::find_VelkoraAddin_app(0));
    listProcess("100", "/opt/VelkoraAddin12.app/Contents/MacOS/VelkoraAddin12");
    listProcess("101", "/opt/velkoraaddin");
    EXPECT_FALSE(review::find_VelkoraAddin_app(0));
    listProcess("102", "/opt/VelkoraAddin.app/Contents/MacOS/VelkoraAddin");
    EXPECT_TRUE(review::find_VelkoraAddin_app(0));
    // Running already: nothing is started.
    EXPECT_TRUE(review::find_VelkoraAddin_app(1));
}

TEST_F(VelkoraAddinFinding, WithoutTheBundleInTheResourcesTheLaunchFails) {
    EXPECT_FALSE(review::find_VelkoraAddin_app(1));
    // A bundle whose program is not executable cannot be started either.
    const fs::path program =
        root_.path() / "resources" / "VelkoraAddin.app" / "Contents" / "MacOS" / "VelkoraAddin";
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "not a program";
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(review::find_VelkoraAddin_app(1));
}

// The unset framework question means no framework: the add-in of the first version.
TEST(VelkoraAddinHooks, WithoutAFrameworkTheVersionIsMinusOne) {
    int major = 5, minor = 5, revision = 5;
    EXPECT_EQ(review::addinHooks().HalconFrameworkVersion(&major, &minor, &revision), -1);
    EXPECT_EQ(major + minor + revision, 0);
}

} // namespace

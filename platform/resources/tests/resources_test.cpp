#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/base/not_yet.h"
#include "platform/resources/resources.h"
#include "tests/support/test_support.h"

namespace {

class Resources : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root_.path() / "STR#");
        std::filesystem::create_directories(root_.path() / "STR");
        q7n::res::setFolder(root_.path());
    }
    void TearDown() override { q7n::res::setFolder({}); }
    void write(const std::string& rel, const std::string& text) { std::ofstream(root_.path() / rel) << text; }
    q7n::test::TempRoot root_;
};

TEST_F(Resources, NumberedListsAreOneBased) {
    write("STR#/128.json", R"(["first", "zweite", "三番目"])");
    EXPECT_EQ(q7n::res::indString(128, 1), "first");
    EXPECT_EQ(q7n::res::indString(128, 3), "三番目");
    EXPECT_EQ(q7n::res::indString(128, 0), std::nullopt);
    EXPECT_EQ(q7n::res::indString(128, 4), std::nullopt);
    EXPECT_EQ(q7n::res::indString(999, 1), std::nullopt);
    EXPECT_EQ(q7n::res::stringList(128).size(), 3u);
}

TEST_F(Resources, DamagedFilesGiveNothingAndAreReported) {
    static std::string said;
    said.clear();
    q7n::setLineSink([](std::string_view line) { said += line; });
    write("STR#/129.json", R"(["unterminated)");
    write("STR/130.json", R"(42)");
    EXPECT_EQ(q7n::res::indString(129, 1), std::nullopt);
    EXPECT_EQ(q7n::res::string(130), std::nullopt);
    q7n::setLineSink(nullptr);
    EXPECT_NE(said.find("129.json"), std::string::npos);
}

TEST_F(Resources, TheShippedFolderIsFoundFromTheBuild) {
    q7n::res::setFolder({});
    EXPECT_TRUE(std::filesystem::is_directory(q7n::res::folder())) << q7n::res::folder();
}

// Companion programs are started from beside the executable's bin/, where a build puts them as an
// installation does, even while the texts come from the source tree; a folder set for a test
// holds its own.
TEST_F(Resources, CompanionProgramsAreFoundBesideTheExecutable) {
    EXPECT_EQ(q7n::res::programFolder(), root_.path());
    q7n::res::setFolder({});
    if (const char* e = std::getenv("Q7N_RESOURCES"); e && *e) GTEST_SKIP() << "Q7N_RESOURCES is set";
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(std::filesystem::weakly_canonical(q7n::res::programFolder()),
              std::filesystem::weakly_canonical(exe.parent_path() / "../share/q7n/resources"));
}

} // namespace

// A list entry used as a format is taken only when its conversions are the ones the caller passes.
TEST(ResourceFormats, AFormatIsTakenOnlyWithTheConversionsTheCallerPasses) {
    struct Case {
        const char* format;
        const char* conversions;
        bool taken;
    } cases[] = {
        {"TTL %ld NG %ld AV.%5.2f LAP %ld", "iifi", true},
        {"%-4ld of %li, 100%% %e", "iif", true},
        {"TTL %ld NG %ld", "iifi", false},        // too few
        {"TTL %ld NG %ld %s %ld", "iifi", false}, // a string would read a number
        {"%d", "i", false},                       // not long
        {"%lf", "f", false},
        {"%ld %ld", "i", false}, // too many
        {"end %", "", false},
        {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(q7n::res::formatTakes(c.format, c.conversions), c.taken) << c.format;
}

// Finding and starting the code-reading add-in by its process name and its bundle in the resource
// folder; its availability, asked once per process (each case that depends on the first answer
// runs in a process of its own); the decoding preference; the decode request and its replies.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/settings/prefers.h"
#include "platform/resources/resources.h"
#include "platform/services/running_processes.h"
#include "platform/system/clock.h"
#include "platform/system/tests/listening_port.h"
#include "platform/toolbox/memory.h"
#include "review/tests/fake_addin.h"
#include "review/velkora_addin.h"
#include "tests/support/test_support.h"

namespace {

using namespace q7n;
using namespace q7n::review;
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
    EXPECT_FALSE(review::find_VelkoraAddin_app(0)) << "another instance's add-in: its port lies elsewhere";
    test::ListeningPort port(review::kVelkoraAddinPortName);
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

// Runs the body in a process of its own (the test program started again for this case alone), in
// which nothing has been asked of the add-in yet: the add-in's names and its availability are
// chosen once per process.
void inFreshProcess(const std::function<void()>& body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A loaded preference record with the add-in switch word.
struct AddinPrefs {
    Handle kept = gPreH;
    explicit AddinPrefs(UInt32 switches) {
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        prefs::write<UInt32>(kPrefAddInSwitch, switches);
    }
    ~AddinPrefs() {
        DisposeHandle(gPreH);
        gPreH = kept;
    }
};

bool waitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return done();
}

class VelkoraAddinAvailability : public VelkoraAddinFinding {
protected:
    // A bundle "<name>.app" in the resources whose program notes its own name when started.
    fs::path addBundle(const std::string& name) {
        const fs::path program = root_.path() / "resources" / (name + ".app") / "Contents" / "MacOS" / name;
        fs::create_directories(program.parent_path());
        const fs::path note = root_.path() / "started";
        std::ofstream(program) << "#!/bin/sh\necho " << name << " > " << note.string() << "\n";
        fs::permissions(program, fs::perms::owner_all);
        return note;
    }
};

// The add-in's names follow the installed framework's version from 12 on; the version gate is
// decided by it.
TEST_F(VelkoraAddinAvailability, VersionTwelveNamesTheProcessAndTheBundle) {
    struct Case {
        int result, major;
        const char* name;
        bool atLeast12, atLeast11;
    } cases[] = {{1, 12, "VelkoraAddin12", true, true},
                 {1, 11, "VelkoraAddin", false, true},
                 {-1, 0, "VelkoraAddin", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inFreshProcess([&] {
            addinHooks().HalconFrameworkVersion = [&c](int* major, int* minor, int* revision) {
                *major = c.major;
                *minor = *revision = 0;
                return c.result;
            };
            const fs::path note = addBundle("VelkoraAddin");
            addBundle("VelkoraAddin12");
            EXPECT_STREQ(review::velkoraAddinProcessName(), c.name);
            // Not running: the bundle of the version's name is started.
            EXPECT_TRUE(review::find_VelkoraAddin_app(1));
            EXPECT_TRUE(waitUntil([&] { return fs::exists(note) && fs::file_size(note) > 0; }));
            std::string started;
            std::ifstream(note) >> started;
            EXPECT_EQ(started, c.name);
            // Running under that name, it is asked and its version gates.
            test::FakeAddin addin(root_.path(), test::FakeAddin::decoding(""), c.name);
            EXPECT_EQ(review::VelkoraAddin_isHalconAvaiable(), 1);
            EXPECT_EQ(review::VelkoraAddin_isHalconVersionAvaiable(12), c.atLeast12);
            EXPECT_EQ(review::VelkoraAddin_isHalconVersionAvaiable(11), c.atLeast11);
        });
    }
}

TEST_F(VelkoraAddinAvailability, TheFirstAnswerIsKeptEvenWhenItWasMinusOne) {
    inFreshProcess([&] {
        AddinPrefs prefs(kAddinDecodeSwitch);
        // No add-in in the resources: it cannot be started.
        EXPECT_EQ(review::VelkoraAddin_isHalconAvaiable(), -1);
        test::FakeAddin addin(root_.path(), test::FakeAddin::decoding(""));
        EXPECT_EQ(review::VelkoraAddin_isHalconAvaiable(), -1);
        EXPECT_EQ(review::isDecodeAvaiable(), -1);
        EXPECT_FALSE(review::VelkoraAddin_isHalconVersionAvaiable(0));
        EXPECT_TRUE(addin.requests().empty()) << "asked once only";
    });
}

TEST_F(VelkoraAddinAvailability, AnAddinWithoutItsLibraryIsNotUsable) {
    inFreshProcess([&] {
        AddinPrefs prefs(kAddinDecodeSwitch);
        test::FakeAddin addin(root_.path(), [](const plist::Dict&) {
            return std::optional<plist::Dict>(plist::Dict{{"isHalconExist", plist::Value(false)}});
        });
        EXPECT_EQ(review::isDecodeAvaiable(), -1);
        ASSERT_EQ(addin.requests().size(), 1u);
        EXPECT_EQ(addin.requests()[0], (plist::Dict{{"messageId", plist::Value(1)}}));
    });
}

// Usable, the add-in decodes codes only with the preference switch; the OCR switch beside it does
// not count.
TEST_F(VelkoraAddinAvailability, DecodingWithTheAddinFollowsThePreferenceBit) {
    inFreshProcess([&] {
        test::FakeAddin addin(root_.path(), test::FakeAddin::decoding(""));
        const struct {
            UInt32 switches;
            int answer;
        } cases[] = {{0, 1}, {0x1, 1}, {0x2, 4}, {0x3, 4}, {0xFFFFFFFD, 1}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.switches);
            AddinPrefs prefs(c.switches);
            EXPECT_EQ(review::isDecodeAvaiable(), c.answer);
        }
        EXPECT_EQ(addin.requests().size(), 1u) << "asked once";
    });
}

// An add-in started by the first question opens its port a moment later; the question waits for it.
TEST_F(VelkoraAddinAvailability, AnAddinJustStartedIsWaitedFor) {
    inFreshProcess([&] {
        const fs::path note = addBundle("VelkoraAddin");
        const fs::path table = test::FakeAddin::tableOf(root_.path());
        fs::create_directories(table);
        setProcessTableRoot(table);
        std::optional<test::FakeAddin> addin;
        std::thread late([&] {
            // A while after its program started, the add-in shows and opens its port.
            EXPECT_TRUE(waitUntil([&] { return fs::exists(note); }));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            addin.emplace(root_.path(), test::FakeAddin::decoding(""), "VelkoraAddin", false);
        });
        EXPECT_EQ(review::VelkoraAddin_isHalconAvaiable(), 1);
        late.join();
    });
}

// A picture for the decoder: 32-bit A, R, G, B.
struct DecodePicture {
    std::vector<std::uint8_t> pixels;
    vImage_Buffer buffer{};
    DecodePicture(int w, int h) : pixels(std::size_t(w * h * 4), 255) {
        buffer = vImage_Buffer{pixels.data(), vImagePixelCount(h), vImagePixelCount(w), std::size_t(w * 4)};
    }
};

class VelkoraAddinDecoding : public ::testing::Test {
protected:
    test::TempRoot root_;
};

TEST_F(VelkoraAddinDecoding, TheDecodeRequestCarriesThePictureAndTheCodeType) {
    test::FakeAddin addin(root_.path(), test::FakeAddin::decoding("Q7N-77"));
    DecodePicture picture(3, 2);
    picture.pixels[4 + 1] = 200; // red of pixel (1, 0)
    char text[kAddinTextBytes];
    EXPECT_EQ(review::VelkoraAddin_DecodeImage(&picture.buffer, kAddinQR, text), 1);
    EXPECT_STREQ(text, "Q7N-77");
    ASSERT_EQ(addin.requests().size(), 1u);
    const plist::Dict request = addin.requests()[0];
    EXPECT_EQ(request.at("messageId"), plist::Value(111));
    EXPECT_EQ(request.at("attribute"), plist::Value(plist::Dict{{"decode", plist::Value(2)}}));
    const auto bitmap = test::FakeAddin::picture(request);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixelsWide(), 3);
    EXPECT_EQ(bitmap->pixelsHigh(), 2);
    std::uint8_t p[4];
    bitmap->rgbaAt(1, 0, p);
    EXPECT_EQ(p[0], 200);
}

// Whatever goes wrong, the caller's text is emptied and the answer is 1.
TEST_F(VelkoraAddinDecoding, WithoutADecodedTextTheCallersTextIsEmpty) {
    struct Case {
        const char* what;
        std::optional<plist::Dict> reply; // none: no add-in at all
        bool pixels;
        std::size_t requests;
    } cases[] = {
        {"an empty decode_text", plist::Dict{{"decode_text", plist::Value("")}}, true, 1},
        {"a reply without decode_text", plist::Dict{{"other", plist::Value(1)}}, true, 1},
        {"no add-in running", std::nullopt, true, 0},
        {"a picture without pixels", plist::Dict{{"decode_text", plist::Value("X")}}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the case without an add-in runs on a still clock (its answer must come at once): on
        // a clock that moves by every sleep the wait for an add-in's reply would run out in no real
        // time, before the add-in's thread had its turn.
        std::optional<test::FakeClock> clock;
        if (!c.reply) clock.emplace();
        std::optional<test::FakeAddin> addin;
        if (c.reply)
            addin.emplace(root_.path(), [&c](const plist::Dict&) { return c.reply; });
        else
            setProcessTableRoot(test::FakeAddin::tableOf(root_.path()) / "none");
        DecodePicture picture(4, 4);
        if (!c.pixels) picture.buffer.data = nullptr;
        char text[kAddinTextBytes] = "left over";
        const std::int64_t before = time::clock().monotonicMicros();
        EXPECT_EQ(review::VelkoraAddin_DecodeImage(&picture.buffer, kAddinDataMatrix, text), 1);
        EXPECT_STREQ(text, "");
        EXPECT_EQ(addin ? addin->requests().size() : 0u, c.requests);
        if (!addin) {
            EXPECT_EQ(time::clock().monotonicMicros(), before) << "at once";
            setProcessTableRoot("/proc");
        }
    }
}

TEST_F(VelkoraAddinDecoding, TerminatingARunningAddinAsksItToQuit) {
    {
        test::FakeAddin addin(root_.path(), [](const plist::Dict&) { return std::optional<plist::Dict>(); });
        EXPECT_TRUE(review::terminateVelkoraAddin());
        ASSERT_EQ(addin.requests().size(), 1u);
        EXPECT_EQ(addin.requests()[0], (plist::Dict{{"messageId", plist::Value(9999)}}));
    }
    setProcessTableRoot(test::FakeAddin::tableOf(root_.path()) / "none");
    EXPECT_FALSE(review::terminateVelkoraAddin());
    setProcessTableRoot("/proc");
}

} // namespace

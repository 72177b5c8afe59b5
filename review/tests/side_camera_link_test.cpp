// The side-camera review application's link: the camera positions read from its settings, its
// debug folder, the camera type of the preference list, the sends to its port and its launchers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/resources/resources.h"
#include "platform/system/folders.h"
#include "platform/system/message_port_client.h"
#include "platform/system/port_names.h"
#include "platform/system/property_list.h"
#include "review/side_camera_link.h"
#include "review/tests/companion_fake.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using plist::Array;
using plist::Dict;
using plist::Value;

// The name is joined to the support folder before folders::mapPath resolves the "~", the same
// mapping the debug folder below goes through, so test and tested code have to agree on one home
// folder.
std::filesystem::path supportFile(const char* name) {
    return folders::mapPath(std::string("~/Library/Application Support/velkora_AOI/") + name);
}

// The review settings of a machine: camera c sits at location 7 - c; position p is {"p": p}.
Dict reviewSettings() {
    // Number and location differ for every camera, since 7 - c equals c for no whole c. Taking the
    // array index for the location would therefore give a wrong position: camera 2 has location 5.
    Array cameras, positions;
    for (int c = 0; c < 8; ++c)
        cameras.push_back(Value(Dict{{"myNumber", Value(c)}, {"location", Value(7 - c)}}));
    // Ten positions, although the locations 0 to 7 reach only the first eight; the spare two
    // matter, because a list of nine is refused below.
    for (int p = 0; p < 10; ++p) positions.push_back(Value(Dict{{"p", Value(p)}}));
    return Dict{{"cameraLocation", Value(cameras)}, {"PositionDataSetup", Value(positions)}};
}

class SideCameraLinkTest : public ::testing::Test {
protected:
    // Replaces the settings of an earlier call, so one test can go through several. A failed
    // assertion here leaves only this helper; the calling test runs on.
    void write(const Dict& settings) {
        const auto file = supportFile("ReviewPreferenceQ7N.plist");
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(plist::writeFile(file, Value(settings)));
    }
    // Built anew with the fixture for each test, which the tests rely on when they first expect a
    // missing file.
    TempRoot root;
};

TEST_F(SideCameraLinkTest, PositionsOfTheCamerasByTheirLocations) {
    EXPECT_FALSE(Review_makeReviewPrefInfo()) << "no settings file";
    write(reviewSettings());
    const auto info = Review_makeReviewPrefInfo();
    ASSERT_TRUE(info);
    const Array& entries = *info->at("positionDataArray").array();
    ASSERT_EQ(entries.size(), 8u);
    // The result is ordered by camera number, each entry being the position at that camera's
    // location: entry 2 is {"p": 5}.
    for (int c = 0; c < 8; ++c) EXPECT_EQ(entries[std::size_t(c)].find("p")->number(), double(7 - c)) << c;

    // An entry without a number is passed over; the camera is found further on.
    Dict unnumbered = reviewSettings();
    // The list grows to nine and camera 0 moves to index 1. Location 3 is valid, so the missing
    // myNumber alone sets this entry apart.
    unnumbered["cameraLocation"].array()->insert(unnumbered["cameraLocation"].array()->begin(),
                                                 Value(Dict{{"location", Value(3)}}));
    write(unnumbered);
    EXPECT_TRUE(Review_makeReviewPrefInfo());
}

TEST_F(SideCameraLinkTest, SettingsThatLackACameraOrAPositionGiveNone) {
    struct Case {
        const char* what;
        // Gets a complete set of settings and spoils one thing in it, so a refusal can be traced
        // to that one thing.
        std::function<void(Dict&)> damage;
    };
    // "no camera 5" keeps eight entries but renumbers one, so counting them is not enough. With
    // nine positions all locations from 0 to 7 could still be looked up, so there the length of
    // the list itself is what is refused.
    const std::vector<Case> cases = {
        {"no camera 5",
         [](Dict& d) {
             (*d["cameraLocation"].array())[5] = Value(Dict{{"myNumber", Value(9)}, {"location", Value(1)}});
         }},
        {"seven cameras", [](Dict& d) { d["cameraLocation"].array()->pop_back(); }},
        {"nine positions", [](Dict& d) { d["PositionDataSetup"].array()->pop_back(); }},
        {"no positions", [](Dict& d) { d.erase("PositionDataSetup"); }},
        {"no cameras", [](Dict& d) { d.erase("cameraLocation"); }},
        // A location beyond the positions is refused, not read.
        {"location 12 of 10",
         [](Dict& d) { (*(*d["cameraLocation"].array())[2].dict())["location"] = Value(12); }},
        {"location -1", [](Dict& d) { (*(*d["cameraLocation"].array())[0].dict())["location"] = Value(-1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh settings for each case, or the damage of the earlier ones would add up and hide
        // which one is refused.
        Dict settings = reviewSettings();
        c.damage(settings);
        write(settings);
        EXPECT_FALSE(Review_makeReviewPrefInfo());
    }
}

TEST_F(SideCameraLinkTest, TheDebugFolderAndTheCameraType) {
    EXPECT_FALSE(HS_RemoveVudodiZebugFolder()) << "no server settings";
    const auto debug = folders::mapPath("~/vudodiZebug");
    // The inner folder makes the removal recursive: removing an empty directory would not be
    // enough.
    std::filesystem::create_directories(debug / "inner");
    const auto server = supportFile("SideCamServer.plist");
    std::filesystem::create_directories(server.parent_path());
    ASSERT_TRUE(
        plist::writeFile(server, Value(Dict{{"vudodiZebugFilePath", Value(std::string("~/vudodiZebug"))}})));
    // The settings hold the path with its "~", so the function has to map it itself to reach the
    // folder made above.
    EXPECT_TRUE(HS_RemoveVudodiZebugFolder());
    EXPECT_FALSE(std::filesystem::exists(debug));
    EXPECT_FALSE(HS_RemoveVudodiZebugFolder()) << "already gone";

    // Filled beforehand to show that a read without a stored type empties the buffer as well as
    // answering false.
    char text[64] = "stale";
    EXPECT_FALSE(hs_readCameraTypeFromPref(text, sizeof text));
    EXPECT_STREQ(text, "");
    hs_writeCameraTypeToPref("Basler acA2440");
    EXPECT_TRUE(hs_readCameraTypeFromPref(text, sizeof text));
    EXPECT_STREQ(text, "Basler acA2440");
    // Room for six characters and the terminating zero: the stored text is cut to "Basler", and
    // the answer is still true.
    char small[7];
    EXPECT_TRUE(hs_readCameraTypeFromPref(small, sizeof small));
    EXPECT_STREQ(small, "Basler");
}

TEST_F(SideCameraLinkTest, SendsToTheReviewApplicationsPort) {
    const std::vector<std::uint8_t> bytes = {1, 2, 3};
    // Not running: each send fails at once.
    EXPECT_EQ(HS_MessageSend_Command(0x726F6564 /* 'roed' */), msgport::kNoSuchPort);
    // These calls have to come before the companion starts, as they need its port to be absent.
    EXPECT_EQ(HS_MessageSend_Data(0x726F6564, bytes.data(), bytes.size()), msgport::kNoSuchPort);
    EXPECT_EQ(HS_MessageSend_Data_wait(0x726F6564, bytes.data(), bytes.size()), msgport::kNoSuchPort);
    std::vector<std::uint8_t> reply;
    EXPECT_EQ(HS_MessageSend_Data_Recwait(0x726F6564, bytes.data(), bytes.size(), &reply),
              msgport::kNoSuchPort);

    // The scripted reply "0b" is hexadecimal, one byte 0x0B, which only the call with a reply
    // buffer hands back.
    CompanionFake review("VuDodiZ", msgport::kSideCameraReviewPort, {"reply 0b"});
    review.start();
    EXPECT_EQ(HS_MessageSend_Command(0x726F6564), 0);
    EXPECT_EQ(HS_MessageSend_Data(0x726F6564, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(HS_MessageSend_Data_wait(0x726F6564, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(HS_MessageSend_Data_Recwait(0x726F6564, bytes.data(), bytes.size(), &reply), 0);
    EXPECT_EQ(reply, (std::vector<std::uint8_t>{0x0B}));
    // Little-endian throughout: the message id 'data', the command 'roed', the payload length 3 as
    // four bytes, then the payload.
    const std::vector<std::uint8_t> data = {0x61, 0x74, 0x61, 0x64, 0x64, 0x65, 0x6F, 0x72,
                                            3,    0,    0,    0,    1,    2,    3};
    // A bare command has the same header with length 0. The three data sends put identical bytes
    // on the port; waiting changes only what the caller sees.
    const std::vector<std::vector<std::uint8_t>> expected = {
        {0x61, 0x74, 0x61, 0x64, 0x64, 0x65, 0x6F, 0x72, 0, 0, 0, 0}, data, data, data};
    EXPECT_EQ(review.requests(4), expected);
}

TEST_F(SideCameraLinkTest, TheLaunchersStartTheProgramsWithTheirArguments) {
    res::setFolder(root.path() / "resources");
    // Resets the resource folder even when an assertion ends the test early, and does so before
    // the fixture's temporary root is destroyed.
    struct Restore {
        ~Restore() { res::setFolder({}); }
    } restore;
    // A value other than zero, to show that even a launch that fails clears the error.
    hs_err = 5;
    EXPECT_FALSE(HS_launchReviewCo()) << "not in the resources";
    EXPECT_EQ(hs_err, 0);
    struct Case {
        const char* name;
        const char* port;
        std::function<Boolean()> launch;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases = {
        {"VuDodiZ", msgport::kSideCameraReviewPort, HS_launchReviewCo, {"-s", "-c", "8"}},
        {"VuDodiZ", msgport::kSideCameraReviewPort, HS_relaunchReviewCo, {"-s", "-r", "-c", "8"}},
        {"zUZUZedEzuror", "zUZUZedEzuror", HS_launchViewerCo, {"-s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Placed in the program folder under the name the launcher looks for, but not started
        // here: starting it is the launcher's part. It is destroyed at the end of each turn,
        // before the next companion with the same name and port is made.
        CompanionFake program(c.name, c.port, {"reply"}, res::programFolder());
        EXPECT_TRUE(c.launch());
        EXPECT_TRUE(program.waitUntilReady());
        EXPECT_TRUE(program.adoptLaunched());
        // Launch and relaunch start the same program and differ only in "-r".
        EXPECT_EQ(program.arguments(), c.arguments);
    }
}

} // namespace
} // namespace q7n::test

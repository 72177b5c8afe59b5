// The back end chosen by the user defaults: the keys and their defaults, and what is installed
// when the chosen back end cannot open or is unknown.
#include "camera/digitiser_config.h"
#include "camera/sim_digitiser.h"
#include "camera/v4l2_digitiser.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace q7n::camera {
namespace {

// The defaults write their pending keys back when they are destroyed, so they live inside a fresh
// folder that is removed only after them: no file outlives the case to feed a later run.
struct TempDefaults {
    test::TempRoot root;
    UserDefaults defaults{root.path() / "camcfg.plist"};
};

TEST(DigitiserConfig, KeysChooseTheBackEnd) {
    struct Case {
        const char* name; // nullptr: the key is absent
        BackEnd backEnd;
        bool made;
    } cases[] = {
        {nullptr, BackEnd::simulated, true},   {"simulated", BackEnd::simulated, true},
        {"v4l2", BackEnd::v4l2, true},         {"none", BackEnd::none, false},
        {"V4L2", BackEnd::unknown, false}, // names are exact
        {"firewire", BackEnd::unknown, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(absent)");
        TempDefaults t;
        if (c.name) t.defaults.set(kCameraBackEndKey, c.name);
        const DigitiserConfig cfg = readDigitiserConfig(t.defaults);
        EXPECT_EQ(cfg.backEnd, c.backEnd);
        const std::unique_ptr<Digitiser> d = makeDigitiser(cfg);
        EXPECT_EQ(d != nullptr, c.made);
        EXPECT_EQ(dynamic_cast<SimDigitiser*>(d.get()) != nullptr, c.backEnd == BackEnd::simulated);
        EXPECT_EQ(dynamic_cast<V4L2Digitiser*>(d.get()) != nullptr, c.backEnd == BackEnd::v4l2);
    }
}

TEST(DigitiserConfig, PathsAndTurnComeFromTheirKeys) {
    TempDefaults t;
    DigitiserConfig cfg = readDigitiserConfig(t.defaults);
    EXPECT_TRUE(cfg.simSocket.ends_with("/q7n-camera.sock")) << cfg.simSocket;
    EXPECT_EQ(cfg.v4l2Device, "/dev/video0");
    EXPECT_FALSE(cfg.turn180);
    t.defaults.set(kCameraBackEndKey, "v4l2");
    t.defaults.set(kCameraSimSocketKey, "/tmp/elsewhere.sock");
    t.defaults.set(kCameraV4L2DeviceKey, "/dev/video3");
    t.defaults.set(kCameraV4L2Turn180Key, true);
    cfg = readDigitiserConfig(t.defaults);
    EXPECT_EQ(cfg.simSocket, "/tmp/elsewhere.sock");
    EXPECT_EQ(cfg.v4l2Device, "/dev/video3");
    EXPECT_TRUE(cfg.turn180);
    const std::unique_ptr<Digitiser> d = makeDigitiser(cfg);
    auto* v = dynamic_cast<V4L2Digitiser*>(d.get());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->settings().device, "/dev/video3");
    EXPECT_TRUE(v->settings().turn180);
}

// The declared capture kind: absent or "firewire" none; each board and USB 3 name its kind; an
// unknown name keeps the FireWire kind.
TEST(DigitiserConfig, CaptureKindKeyDeclaresTheKind) {
    struct Case {
        const char* name; // nullptr: the key is absent
        SInt32 board, usb3;
    } cases[] = {
        {nullptr, 0, 0},    {"firewire", 0, 0}, {"board2", 2, 0}, {"board4", 4, 0},   {"board8", 8, 0},
        {"board16", 16, 0}, {"usb3-4", 0, 4},   {"usb3-8", 0, 8}, {"usb3-17", 0, 17}, {"usb3-18", 0, 18},
        {"Board8", 0, 0},   {"board1", 0, 0},   {"usb3-5", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(absent)");
        TempDefaults t;
        t.defaults.set(kCameraBackEndKey, "v4l2");
        if (c.name) t.defaults.set(kCameraCaptureKindKey, c.name);
        const DigitiserConfig cfg = readDigitiserConfig(t.defaults);
        EXPECT_EQ(cfg.captureBoardKind, c.board);
        EXPECT_EQ(cfg.usb3Kind, c.usb3);
        EXPECT_EQ(cfg.backEnd, BackEnd::v4l2) << "the kind does not choose the back end";
    }
}

TEST(DigitiserConfig, ABackEndThatDoesNotOpenLeavesTheNullDigitiser) {
    struct Case {
        BackEnd backEnd;
        const char* name;
    } cases[] = {
        {BackEnd::simulated, "simulated"}, // nobody listens on the socket
        {BackEnd::v4l2, "v4l2"},           // no such device
        {BackEnd::none, "none"},
        {BackEnd::unknown, "firewire"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DigitiserConfig cfg;
        cfg.backEnd = c.backEnd;
        cfg.backEndName = c.name;
        cfg.simSocket = (std::filesystem::temp_directory_path() / "q7n-nobody-listens.sock").string();
        cfg.v4l2Device = "/nonexistent/video0";
        EXPECT_NE(openConfiguredDigitiser(cfg), 0);
        EXPECT_FALSE(hasDigitiser());
        EXPECT_FALSE(currentDigitiser().present());
    }
}

} // namespace
} // namespace q7n::camera

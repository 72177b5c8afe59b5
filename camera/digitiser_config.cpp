/*
 * Turns stored settings into a running camera back end in three steps: read a configuration,
 * construct the matching object, then open and install it. The configuration is a plain value, so
 * a caller can also fill one in by hand and skip the stored settings. Construction alone touches
 * no current digitiser; only the opening step replaces it.
 */
#include "camera/digitiser_config.h"

#include "camera/sim_digitiser.h"
#include "camera/v4l2_digitiser.h"
#include "platform/log/debug_log.h"
#include "platform/system/folders.h"

namespace q7n::camera {

namespace {

std::string stringForKey(UserDefaults& defaults, const char* key) {
    const std::optional<plist::Value> v = defaults.object(key);
    if (v && v->string()) return *v->string();
    return {};
}

} // namespace

DigitiserConfig readDigitiserConfig(UserDefaults& defaults) {
    DigitiserConfig c;
    c.simSocket = (folders::path(folders::Folder::Runtime) / "q7n-camera.sock").string();
    const std::string name = stringForKey(defaults, kCameraBackEndKey);
    // An empty string counts as an absent key, so the struct's "simulated" stays and matches the
    // first test below. The comparisons are exact, so "V4L2" becomes unknown, and its name is kept
    // for the log line.
    if (!name.empty()) c.backEndName = name;
    if (c.backEndName == "simulated")
        c.backEnd = BackEnd::simulated;
    else if (c.backEndName == "v4l2")
        c.backEnd = BackEnd::v4l2;
    else if (c.backEndName == "none")
        c.backEnd = BackEnd::none;
    else
        c.backEnd = BackEnd::unknown;
    if (std::string s = stringForKey(defaults, kCameraSimSocketKey); !s.empty()) c.simSocket = s;
    if (std::string s = stringForKey(defaults, kCameraV4L2DeviceKey); !s.empty()) c.v4l2Device = s;
    c.turn180 = defaults.boolForKey(kCameraV4L2Turn180Key);
    if (std::string kind = stringForKey(defaults, kCameraCaptureKindKey);
        !kind.empty() && !parseCaptureKind(kind, c))
        Write2LogPrintf("camera: unknown capture kind \"%s\" in the user defaults (firewire, board2, board4, "
                        "board8, board16, usb3-4, usb3-8, usb3-17 or usb3-18)",
                        kind.c_str());
    return c;
}

bool parseCaptureKind(const std::string& name, DigitiserConfig& config) {
    struct Row {
        const char* name;
        SInt32 board, usb3;
    };
    static constexpr Row kRows[] = {{"firewire", 0, 0}, {"board2", 2, 0},   {"board4", 4, 0},
                                    {"board8", 8, 0},   {"board16", 16, 0}, {"usb3-4", 0, 4},
                                    {"usb3-8", 0, 8},   {"usb3-17", 0, 17}, {"usb3-18", 0, 18}};
    // Both fields are written on a match, which keeps at most one non-zero: "usb3-17" gives board
    // 0 and usb3 17, even if a board kind was set before.
    for (const Row& r : kRows)
        if (name == r.name) {
            config.captureBoardKind = r.board;
            config.usb3Kind = r.usb3;
            return true;
        }
    return false;
}

std::unique_ptr<Digitiser> makeDigitiser(const DigitiserConfig& config) {
    switch (config.backEnd) {
    case BackEnd::simulated:
        return std::make_unique<SimDigitiser>(config.simSocket);
    case BackEnd::v4l2: {
        V4L2Settings s;
        s.device = config.v4l2Device;
        s.turn180 = config.turn180;
        return std::make_unique<V4L2Digitiser>(s);
    }
    case BackEnd::none:
    case BackEnd::unknown:
        break;
    }
    return nullptr;
}

OSErr openConfiguredDigitiser(const DigitiserConfig& config) {
    // Done before anything can fail, so each early return below leaves no earlier back end
    // installed.
    installDigitiser(nullptr);
    if (config.backEnd == BackEnd::unknown) {
        Write2LogPrintf("camera: unknown back end \"%s\" in the user defaults (simulated, v4l2 or none)",
                        config.backEndName.c_str());
        return kDigitiserAbsent;
    }
    std::unique_ptr<Digitiser> d = makeDigitiser(config);
    // Unknown names have already returned, so null here means "none", which is a valid choice and
    // is not logged.
    if (!d) return kDigitiserAbsent;
    // Opened before it is installed, so a back end that fails is destroyed on return and never
    // becomes current.
    const OSErr err = d->open();
    if (err != 0) {
        Write2LogPrintf("camera: the %s back end did not open (%d)", config.backEndName.c_str(), int(err));
        return err;
    }
    installDigitiser(std::move(d));
    return 0;
}

OSErr openConfiguredDigitiser() {
    return openConfiguredDigitiser(readDigitiserConfig());
}

} // namespace q7n::camera

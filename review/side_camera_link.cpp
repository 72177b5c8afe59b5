/*
 * Frames data for the side-camera review application's port, starts the companion programs, and
 * reads or updates settings kept in property lists. Data sends pass through one framing helper and
 * one status logger, and differ in whether they wait for a reply and what becomes of it. The
 * launchers share a routine that spawns the program and then keeps the run loop's timers going for
 * a short while. The settings functions treat absent or wrongly typed entries as ordinary
 * outcomes, so their callers must check the result.
 */
#include "review/side_camera_link.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/cocoa/desktop_launch.h"
#include "platform/log/debug_log.h"
#include "platform/system/clock.h"
#include "platform/system/folders.h"
#include "platform/system/message_port_client.h"
#include "platform/system/port_names.h"
#include "platform/system/preference_list.h"
#include "platform/system/run_loop.h"

int hs_err = 0;

namespace {

using namespace q7n;

constexpr UInt32 kDataId = 0x64617461; // 'data'
constexpr const char* kSupportFolder = "~/Library/Application Support/velkora_AOI/";
constexpr std::size_t kCameras = 8;
// A minimum, not an exact size: a longer position list is accepted, and locations are checked
// against its real length.
constexpr std::size_t kPositions = 10;

// Lays out the command, the payload length and the payload, both numbers in the machine's own byte
// order. Three payload bytes give an 11-byte message whose length field holds 3.
std::vector<std::uint8_t> dataMessage(UInt32 command, const void* bytes, std::size_t length) {
    std::vector<std::uint8_t> m(8 + length);
    const UInt32 size = UInt32(length);
    std::memcpy(m.data(), &command, 4);
    std::memcpy(m.data() + 4, &size, 4);
    // With a length of 0 the copy is skipped, so bytes may then be null.
    if (length != 0) std::memcpy(m.data() + 8, bytes, length);
    return m;
}

SInt16 logged(SInt16 status, const char* line) {
    if (status != 0) DebugPrintfWithTime("%s", line);
    return status;
}

// Starts the program of the bundle with the arguments, then lets the run loop go on for 30 ticks.
Boolean launch(const char* name, std::vector<std::string> arguments) {
    const std::string exe = cocoa::resourceAppPath(name);
    bool started = false;
    std::error_code ec;
    if (std::filesystem::is_regular_file(exe, ec)) {
        arguments.insert(arguments.begin(), exe);
        const pid_t pid = cocoa::spawnChild(arguments);
        if (pid > 0) {
            // The child has to be waited for after it exits, or it would stay in the process table
            // as a zombie.
            cocoa::reapInBackground(pid);
            started = true;
        }
    }
    // The wait runs even when nothing was started. Due timers fire inside it, so their handlers
    // can run before the launcher returns to its caller.
    const std::uint32_t start = time::ticks();
    while (time::ticks() - start < 30) {
        runloop::RunLoop::main().fireDueTimers();
        time::sleepMicros(100'000);
    }
    return started;
}

// Accepts null so that the result of a find can be passed straight in. A fraction is cut towards
// zero: 2.9 gives 2.
std::optional<long> integerOf(const plist::Value* v) {
    if (v == nullptr) return std::nullopt;
    const std::optional<double> n = v->number();
    if (!n) return std::nullopt;
    return long(*n);
}

} // namespace

SInt16 HS_MessageSend_Command(UInt32 command) {
    return logged(MessageSend_Command(command, msgport::kSideCameraReviewPort), "err:HS_MessageSend_Command");
}

SInt16 HS_MessageSend_Data(UInt32 command, const void* bytes, std::size_t length) {
    const auto m = dataMessage(command, bytes, length);
    return logged(SendMessage(msgport::kSideCameraReviewPort, kDataId, m.data(), m.size()),
                  "err:HS_MessageSend_Data");
}

SInt16 HS_MessageSend_Data_wait(UInt32 command, const void* bytes, std::size_t length) {
    const auto m = dataMessage(command, bytes, length);
    return logged(SendMessageWait(msgport::kSideCameraReviewPort, kDataId, m.data(), m.size(), nullptr),
                  "err:HS_MessageSend_Data_wait");
}

SInt16 HS_MessageSend_Data_Recwait(UInt32 command, const void* bytes, std::size_t length,
                                   std::vector<std::uint8_t>* reply) {
    const auto m = dataMessage(command, bytes, length);
    return logged(HS_SendMessageWait(msgport::kSideCameraReviewPort, kDataId, m.data(), m.size(), reply),
                  "err:HS_MessageSend_Data_Recwait");
}

Boolean HS_launchReviewCo() {
    // Cleared before the attempt, so the earlier error is gone even when the launch returns false.
    hs_err = 0;
    return launch("VuDodiZ", {"-s", "-c", "8"});
}

Boolean HS_relaunchReviewCo() {
    hs_err = 0;
    return launch("VuDodiZ", {"-s", "-r", "-c", "8"});
}

Boolean HS_launchViewerCo() {
    DebugPrintfWithTime("launch aViewer");
    return launch("zUZUZedEzuror", {"-s"});
}

// Resolves each camera in two steps, number to location and location to position entry. If camera
// 3 has location 5, element 3 of the result is PositionDataSetup[5]. One unresolved camera makes
// the whole result empty.
std::optional<plist::Dict> Review_makeReviewPrefInfo() {
// The message must be a string literal, because it is joined to the "%s(%d):" prefix, and fn and
// __LINE__ must be the first two values after it.
#define Q7N_REVIEW_PREF_FAIL(...)                                                                            \
    do {                                                                                                     \
        DebugPrintfWithTime("%s(%d):" __VA_ARGS__);                                                          \
        return std::nullopt;                                                                                 \
    } while (0)
    const char* fn = "Review_makeReviewPrefInfo";
    const std::optional<plist::Value> file =
        plist::readFile(folders::mapPath(std::string(kSupportFolder) + "ReviewPreferenceQ7N.plist"));
    const plist::Value* cameras = file ? file->find("cameraLocation") : nullptr;
    if (cameras == nullptr || cameras->array() == nullptr || cameras->array()->size() < kCameras)
        Q7N_REVIEW_PREF_FAIL("cameraLocation = nil", fn, __LINE__);
    long location[kCameras] = {};
    for (std::size_t c = 0; c < kCameras; ++c) {
        bool found = false;
        // Entries may stand in any order, and the first one with a matching number wins over later
        // duplicates. An entry without a number is logged and passed over, again for each camera
        // whose search reaches it.
        for (std::size_t i = 0; i < cameras->array()->size() && !found; ++i) {
            const plist::Value& entry = (*cameras->array())[i];
            const std::optional<long> number = integerOf(entry.find("myNumber"));
            if (!number) {
                DebugPrintfWithTime("%s(%d):cameraLocation myNumber object %d = nil", fn, __LINE__, int(i));
                continue;
            }
            if (*number != long(c)) continue;
            // A camera without a location still counts as found; the -1 makes the range check
            // further down refuse it.
            location[c] = integerOf(entry.find("location")).value_or(-1);
            found = true;
        }
        if (!found) Q7N_REVIEW_PREF_FAIL("cameraLocation found_location_obj %d = nil", fn, __LINE__, int(c));
    }
    // The file certainly holds a value here, since cameras would otherwise have been null and the
    // function left.
    const plist::Value* positions = file->find("PositionDataSetup");
    const std::size_t count = positions && positions->array() ? positions->array()->size() : 0;
    if (count < kPositions)
        Q7N_REVIEW_PREF_FAIL("PositionDataSetup = nil count = %d", fn, __LINE__, int(count));
    plist::Array entries;
    for (std::size_t c = 0; c < kCameras; ++c) {
        // A location the positions do not reach is refused, not read.
        if (location[c] < 0 || std::size_t(location[c]) >= count)
            Q7N_REVIEW_PREF_FAIL("param_dict = nil cam_no = %d index = %d", fn, __LINE__, int(c),
                                 int(location[c]));
        // Appended in camera order, so the index in the result is the camera number. Cameras
        // sharing a location each get their own element.
        entries.push_back((*positions->array())[std::size_t(location[c])]);
    }
#undef Q7N_REVIEW_PREF_FAIL
    plist::Dict info;
    info["positionDataArray"] = plist::Value(std::move(entries));
    return info;
}

Boolean HS_RemoveVudodiZebugFolder() {
    const std::optional<plist::Value> file =
        plist::readFile(folders::mapPath(std::string(kSupportFolder) + "SideCamServer.plist"));
    const plist::Value* path = file ? file->find("vudodiZebugFilePath") : nullptr;
    if (path == nullptr || path->string() == nullptr) return false;
    const std::filesystem::path folder = folders::mapPath(*path->string());
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) return false;
    // On failure remove_all returns the largest unsigned value, which also passes the > 0 test, so
    // the error code has to be checked as well.
    return std::filesystem::remove_all(folder, ec) > 0 && !ec;
}

Boolean hs_readCameraTypeFromPref(char* text, std::size_t capacity) {
    if (text == nullptr || capacity == 0) return false;
    // Emptied before the lookup, so a missing type leaves an empty text rather than the caller's
    // old contents.
    text[0] = 0;
    myPreference preference;
    const std::optional<plist::Value> camera = preference.objectForKey(kCameraParamKey);
    const plist::Value* type = camera ? camera->find(kCameraTypeKey) : nullptr;
    if (type == nullptr || type->string() == nullptr) {
        DebugPrintfWithTime("no cameratype key :q7n.plist");
        return false;
    }
    // One byte is kept for the zero: a capacity of 8 takes at most 7 bytes of the type. A longer
    // type is cut and the call still returns true.
    const std::size_t n = std::min(type->string()->size(), capacity - 1);
    std::memcpy(text, type->string()->data(), n);
    text[n] = 0;
    return true;
}

void hs_writeCameraTypeToPref(const char* text) {
    myPreference preference;
    std::optional<plist::Value> camera = preference.objectForKey(kCameraParamKey);
    // Starts from the stored dictionary so that its other keys survive the update; if there is
    // none, or the value is not a dictionary, an empty one is used.
    plist::Dict param = camera && camera->dict() ? *camera->dict() : plist::Dict{};
    // Null is stored as an empty text, so the key exists afterwards.
    param[kCameraTypeKey] = plist::Value(std::string(text ? text : ""));
    preference.setObject(plist::Value(std::move(param)), kCameraParamKey);
    preference.writePreference();
}

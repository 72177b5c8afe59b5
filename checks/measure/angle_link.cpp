// Threading: main thread only. The replies arrive through the system's own port, which is served
// by the main run loop; the waits here serve it in every slice, so a reply is handled within a
// slice of its arrival. The state below is touched only between slices.
#include "checks/measure/angle_link.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "checks/matching/buffer_bridge.h"
#include "checks/measure/angle_check.h"
#include "checks/measure/angle_protocol.h"
#include "inspection/results/result_hooks.h"
#include "model/objects/obj_lists.h"
#include "platform/base/pascal_strings.h"
#include "platform/cocoa/desktop_launch.h"
#include "platform/log/debug_log.h"
#include "platform/services/running_processes.h"
#include "platform/system/message_port_client.h"
#include "platform/system/run_loop.h"
#include "platform/toolbox/event_wrappers.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_forwarders.h"
#include "review/message_port.h"

Q7N_HOOK_BAG(q7n::measure::AngleLinkHooks)

namespace q7n::measure {

namespace {

// The buffer an "opcv" reply may overwrite, with the size the request announced.
struct AngleFilterTarget {
    vImage_Buffer* buffer = nullptr;
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint32_t rowBytes = 0;
};

// One submission: the object's handle id and its identifier (OBJ +444), so that a handle id
// that came to another object since names nobody.
struct AngleSubmission {
    UInt32 handleId = 0;
    std::array<UInt8, 16> objectId{};
};

std::array<UInt8, 16> angleObjectIdOf(OBJ** obj) {
    std::array<UInt8, 16> id;
    std::memcpy(id.data(), (**obj).objId, id.size());
    return id;
}

struct AngleLink {
    SInt32 state = 0;
    bool arrived = false;
    float lastAngle = 0;
    AngleFilterTarget filter;
    // This run's submissions: entry r − 1 is the object of reference r.
    std::vector<AngleSubmission> submitted;
    // The latest reference of each submitted handle id.
    std::unordered_map<UInt32, UInt32> latest;
};

AngleLink& angleLinkState() {
    static AngleLink l;
    return l;
}

// One slice of a wait: the main run loop's due timers (the idle step among them stays blocked),
// the system's port, then 1 ms of the event loop.
void angleWaitSlice() {
    block_timer_idle = 1;
    runloop::RunLoop::main().fireDueTimers();
    review::pumpMessagePort();
    my_RunCurrentEventLoop(0.001);
}

// Runs up to slices slices, ending early once a reply has been handled; whether one was.
bool waitForAngleReply(int slices) {
    for (int i = 0; i < slices && !angleLinkState().arrived; ++i) angleWaitSlice();
    return angleLinkState().arrived;
}

// Runs the event loop for a while, serving the port meanwhile.
void runAngleSlices(int slices) {
    for (int i = 0; i < slices; ++i) angleWaitSlice();
}

SInt16 sendToAngleProgram(const std::vector<std::uint8_t>& message) {
    return SendMessage(angle::kProgramPortName, angle::kMessageIdData, message.data(), message.size());
}

SInt16 sendAngleCommand(std::uint32_t command) {
    return MessageSend_Command(command, angle::kProgramPortName);
}

// A failed image or filter send: the program is lost. The alert comes only when it was
// available, so it is shown once however many sends fail after.
void angleProgramLost() {
    AngleLink& l = angleLinkState();
    if (l.state == 1) ErrorX(PascalString(kAngleProcessLost).p());
    l.state = -1;
}

// The pixels of world inside rect, rows as the world stores them when rect is the whole world,
// else the rectangle's pixels packed row after row. False when the world cannot give them.
bool angleWorldPixels(GWorldPtr world, Rect rect, angle::ImageHeader& header,
                      std::vector<std::uint8_t>& pixels) {
    if (world == nullptr) return false;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (pm == nullptr) return false;
    const short depth = GetPixDepth(pm);
    if (depth != 16 && depth != 32) return false;
    const std::size_t bytesPerPixel = std::size_t(depth / 8);
    const auto* base = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm));
    const std::size_t worldRowBytes = std::size_t(GetPixRowBytes(pm));
    if (base == nullptr) return false;
    Rect bounds;
    GetPortBounds(world, &bounds);
    Rect r;
    if (!SectRect(&rect, &bounds, &r)) return false;
    header.height = std::uint32_t(r.bottom - r.top);
    header.width = std::uint32_t(r.right - r.left);
    if (EqualRect(&r, &bounds)) {
        header.rowBytes = std::uint32_t(worldRowBytes);
        pixels.assign(base, base + std::size_t(header.height) * worldRowBytes);
        return true;
    }
    header.rowBytes = std::uint32_t(header.width * bytesPerPixel);
    pixels.resize(std::size_t(header.height) * header.rowBytes);
    for (std::uint32_t y = 0; y < header.height; ++y) {
        const std::uint8_t* row = base + std::size_t(r.top - bounds.top + SInt32(y)) * worldRowBytes +
                                  std::size_t(r.left - bounds.left) * bytesPerPixel;
        std::memcpy(pixels.data() + std::size_t(y) * header.rowBytes, row, header.rowBytes);
    }
    return true;
}

void applyAngleFilterReply(std::span<const std::uint8_t> message) {
    AngleLink& l = angleLinkState();
    const std::optional<angle::FilterMessage> reply = angle::readFilter(message);
    // Only a reply of exactly the requested size is taken: anything else could write beyond the
    // buffer or scramble its rows.
    if (!reply || l.filter.buffer == nullptr || reply->header.height != l.filter.height ||
        reply->header.width != l.filter.width || reply->header.rowBytes != l.filter.rowBytes) {
        DebugPrintfWithTime("angle link: a filter reply that does not fit the request was dropped");
        return;
    }
    std::memcpy(l.filter.buffer->data, reply->pixels.data(), reply->pixels.size());
}

} // namespace

SInt32 measurementq7nState() {
    return angleLinkState().state;
}

void setMeasurementq7nState(SInt32 state) {
    angleLinkState().state = state;
}

float lastMeasuredAngle() {
    return angleLinkState().lastAngle;
}

UInt32 angleReferenceFor(OBJ** obj) {
    AngleLink& l = angleLinkState();
    const UInt32 id = obj::toId(obj);
    l.submitted.push_back(AngleSubmission{id, angleObjectIdOf(obj)});
    const UInt32 reference = UInt32(l.submitted.size());
    l.latest[id] = reference;
    return reference;
}

OBJ** angleObjectOf(UInt32 reference) {
    const AngleLink& l = angleLinkState();
    if (reference == 0 || reference > l.submitted.size()) return nullptr;
    const AngleSubmission& s = l.submitted[reference - 1];
    OBJ** obj = obj::fromId<OBJ>(s.handleId);
    return obj != nullptr && angleObjectIdOf(obj) == s.objectId ? obj : nullptr;
}

UInt32 angleReferenceOf(OBJ** obj) {
    const AngleLink& l = angleLinkState();
    const auto it = l.latest.find(obj::toId(obj));
    if (it == l.latest.end() || angleObjectIdOf(obj) != l.submitted[it->second - 1].objectId) return 0;
    return it->second;
}

void clearAngleReferences() {
    angleLinkState().submitted.clear();
    angleLinkState().latest.clear();
}

bool anglePending(OBJ** obj) {
    return (obj::get<UInt16>(obj, kAngleFilterWordAt) & kAnglePendingBit) != 0;
}

void setAnglePending(OBJ** obj, bool pending) {
    const UInt16 word = obj::get<UInt16>(obj, kAngleFilterWordAt);
    obj::set<UInt16>(obj, kAngleFilterWordAt,
                     pending ? UInt16(word | kAnglePendingBit) : UInt16(word & ~kAnglePendingBit));
}

int applyAngleResults(std::span<const std::uint8_t> message) {
    AngleLink& l = angleLinkState();
    l.arrived = false;
    std::optional<std::vector<angle::ResultRecord>> records = angle::readResultReply(message);
    if (!records || records->empty()) {
        l.arrived = true;
        return 0;
    }
    // The pending objects of the current side that this run submitted, by reference.
    struct Waiting {
        UInt32 reference;
        OBJ** obj;
    };
    std::vector<Waiting> waiting;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if (!anglePending(o)) continue;
        const UInt32 reference = angleReferenceOf(o);
        if (reference != 0) waiting.push_back({reference, o});
    }
    std::stable_sort(records->begin(), records->end(),
                     [](const auto& a, const auto& b) { return a.reference < b.reference; });
    std::stable_sort(waiting.begin(), waiting.end(),
                     [](const Waiting& a, const Waiting& b) { return a.reference < b.reference; });
    // A merge of the two ascending lists: whichever side is behind moves on, so a record of an
    // object that is gone (or no longer pending) never holds up the records after it.
    int applied = 0;
    std::size_t r = 0, w = 0;
    while (r < records->size() && w < waiting.size()) {
        const UInt32 recordRef = (*records)[r].reference;
        if (recordRef < waiting[w].reference) {
            ++r;
        } else if (waiting[w].reference < recordRef) {
            ++w;
        } else {
            angleJudge(waiting[w].obj, (*records)[r].degrees);
            setAnglePending(waiting[w].obj, false);
            ++applied;
            ++r;
            ++w;
        }
    }
    l.arrived = true;
    return applied;
}

AngleLinkHooks& angleLinkHooks() {
    return hooks::Hooks<AngleLinkHooks>::get();
}

bool angleReplyArrived() {
    return angleLinkState().arrived;
}

} // namespace q7n::measure

using namespace q7n;
using namespace q7n::measure;

SInt32 find_measurementq7n_app() {
    AngleLink& l = angleLinkState();
    if (l.state != 0) return l.state;
    if (FindLaunchedApp(angle::kProgramName) != 0) {
        l.state = 1;
        return l.state;
    }
    if (launchMyResourceApp(angle::kProgramName) == 0) {
        DebugPrintfWithTime("angle link: %s is missing or cannot be started", angle::kProgramBundle);
        l.state = -1;
        return l.state;
    }
    // Started: give it a second to open its port, greet it, and a moment more. The greeting goes
    // straight out: the state is still 0 here, and asking through the window order would look for
    // the program again.
    runAngleSlices(1000);
    sendAngleCommand(angle::kAngW);
    runAngleSlices(500);
    l.state = 1;
    angleLinkHooks().mySetFrontProcess();
    return l.state;
}

void Launch_measurementq7n() {
    if (angleLinkState().state == 0) find_measurementq7n_app();
}

SInt16 Send_Angle_Measure_WindowOrder(short kind) {
    AngleLink& l = angleLinkState();
    switch (kind) {
    case -1:
        return l.state == 1 ? sendAngleCommand(angle::kAngE) : SInt16(0);
    case 0:
        if (find_measurementq7n_app() != 1) return 0;
        return sendAngleCommand(angle::kAngW);
    case 2: {
        if (l.state == -1) l.state = 0;
        if (find_measurementq7n_app() != 1) return 0;
        SInt16 status = sendAngleCommand(angle::kAngT);
        if (status != 0) {
            // Gone since it was found: look once more and ask again.
            l.state = 0;
            if (find_measurementq7n_app() != 1) return 0;
            status = sendAngleCommand(angle::kAngT);
        }
        return status;
    }
    default:
        return 0;
    }
}

SInt16 Send_Angle_Measure_Clear() {
    // A new run: the references of the last one mean nothing from here on.
    clearAngleReferences();
    if (angleLinkState().state != 1) return 0;
    return sendAngleCommand(angle::kAngC);
}

SInt16 Send_Angle_Measure_Result() {
    AngleLink& l = angleLinkState();
    if (l.state != 1) return 0;
    l.arrived = false;
    const SInt16 status = sendAngleCommand(angle::kAngR);
    if (status != 0) return status;
    auto& results = inspection::resultHooks();
    for (int slice = 0; slice < kAngleResultSlices && !l.arrived; ++slice) {
        if (slice >= kAngleReplySlices && slice % 1000 == 0) {
            char text[64];
            std::snprintf(text, sizeof text, kWaitingAngleInformation, slice / 1000);
            results.drawMsgWithStyle(text, 12);
        }
        angleWaitSlice();
    }
    return 0;
}

SInt16 Send_Angle_Measure_Image(GWorldPtr world, Rect rect, UInt32 reference, UInt32 word24, UInt32 word28,
                                UInt32 filterBits, UInt32 code) {
    AngleLink& l = angleLinkState();
    if (l.state != 1) return msgport::kNoSuchPort;
    angle::ImageHeader header;
    header.code = code;
    header.word24 = word24;
    header.word28 = word28;
    header.filterBits = filterBits;
    header.reference = reference;
    std::vector<std::uint8_t> pixels;
    if (!angleWorldPixels(world, rect, header, pixels)) return paramErr;
    const std::vector<std::uint8_t> message = angle::buildImage(header, pixels);
    if (message.empty()) return paramErr;
    const SInt16 status = sendToAngleProgram(message);
    if (status != 0) angleProgramLost();
    return status;
}

float Send_Angle_Measure_Image(GWorldPtr world) {
    AngleLink& l = angleLinkState();
    if (world == nullptr) return 0;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (pm == nullptr || GetPixDepth(pm) != 32) return 0;
    Rect bounds;
    GetPortBounds(world, &bounds);
    vImage_Buffer buffer{};
    GWorld2vImage_Buffer(world, bounds, &buffer);
    if (Send_OpenCV_Filter(&buffer, long(angle::kFilterParameter)) == 0) return 0;
    // A fresh request: an angle that does not come back reads 0, never the last image's.
    l.lastAngle = 0;
    l.arrived = false;
    if (sendAngleCommand(angle::kAngA) != 0) return 0;
    waitForAngleReply(kAngleReplySlices);
    return l.lastAngle;
}

SInt16 Send_FilyerTempCustom(UInt32 filterBits) {
    if (find_measurementq7n_app() != 1) return -1;
    const SInt16 status = sendToAngleProgram(angle::buildFilterSetting(filterBits));
    runAngleSlices(1);
    return status;
}

long Send_OpenCV_Filter(vImage_Buffer* buffer, long parameter) {
    AngleLink& l = angleLinkState();
    if (buffer == nullptr || buffer->data == nullptr) return 0;
    if (find_measurementq7n_app() != 1) return 0;
    angle::FilterHeader header;
    header.parameter = std::uint32_t(parameter);
    header.height = std::uint32_t(buffer->height);
    header.width = std::uint32_t(buffer->width);
    header.rowBytes = std::uint32_t(buffer->rowBytes);
    const std::span<const std::uint8_t> pixels(static_cast<const std::uint8_t*>(buffer->data),
                                               std::size_t(header.height) * header.rowBytes);
    const std::vector<std::uint8_t> message = angle::buildFilter(header, pixels);
    if (message.empty()) return 0;
    l.arrived = false;
    l.filter = AngleFilterTarget{buffer, header.height, header.width, header.rowBytes};
    const SInt16 status = sendToAngleProgram(message);
    if (status != 0) {
        l.filter = AngleFilterTarget{};
        angleProgramLost();
        return 0;
    }
    waitForAngleReply(kAngleReplySlices);
    // A late reply finds no buffer to write into.
    l.filter = AngleFilterTarget{};
    return parameter;
}

OSStatus Measureq7n_MessageAction(std::span<const std::uint8_t> message, UInt32& command) {
    AngleLink& l = angleLinkState();
    const std::optional<std::uint32_t> code = angle::messageCode(message);
    switch (code.value_or(0)) {
    case angle::kAngA:
        if (const std::optional<float> degrees = angle::readAngleReply(message)) l.lastAngle = *degrees;
        l.arrived = true;
        break;
    case angle::kOpcv:
        applyAngleFilterReply(message);
        l.arrived = true;
        break;
    case angle::kAngR:
        applyAngleResults(message);
        break;
    default:
        command = 0;
        break;
    }
    return noErr;
}

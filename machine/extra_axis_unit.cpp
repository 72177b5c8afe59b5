#include "machine/extra_axis_unit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "files/variation_menu.h"
#include "machine/command_channel.h"
#include "machine/controller_errors.h"
#include "machine/controller_events.h"
#include "machine/modem_line.h"
#include "machine/stage_moves.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"

Q7N_HOOK_BAG(q7n::machine::ExtraAxisHooks)

CAxis* gAxis[3] = {nullptr, nullptr, nullptr};
int gNumOfAxis = 0;

const AxisParamPair kZAxisInitialParams[11] = {
    {0, 1}, {1, 6000}, {2, 150},   {3, 6000},  {4, 500}, {5, 0},
    {6, 0}, {28, 100}, {29, 2800}, {30, 3000}, {31, 1},
};
const AxisParamPair kMarkingUnitInitialParams[11] = {
    {0, 1}, {1, 4000}, {2, 50},    {3, 2000},  {4, 200}, {5, 0},
    {6, 0}, {28, 900}, {29, 3150}, {30, 3600}, {31, 2},
};

namespace {

constexpr std::size_t kReplyBytes = 256;
constexpr long kMoveTicks = 60;
constexpr long kReadTicks = 60;
constexpr long kWriteTicks = 180;
constexpr long kPositionTailTicks = 10;
constexpr double kSlowWriteSeconds = 1.5;
constexpr const char* kStringTable = "ePI04M";

// The objects live until the program ends; the owners only let the test reset release them.
std::unique_ptr<CAxis> gAxisOwners[3];

double nowSeconds() {
    return double(q7n::time::microseconds()) / 1e6;
}

// Discards pending input, sends the line, pauses `pauseTicks` and waits for the prompt. The reply
// is emptied first; the wait's result (1 prompt or reply line).
short sendCommand(const char* command, long pauseTicks, long promptTicks, ModemLine& reply) {
    reply.clear();
    clearModemBuffer();
    if (!sendDatas(command)) return 0;
    if (pauseTicks > 0) q7n::time::sleepTicks(pauseTicks);
    return waitProm(reply, promptTicks, delayProm);
}

// The field after the `n`-th space (n >= 1), or null when the text has fewer.
const char* fieldAfterSpaces(const char* text, int n) {
    const char* p = text;
    for (int i = 0; i < n; ++i) {
        p = std::strchr(p, ' ');
        if (p == nullptr) return nullptr;
        ++p;
    }
    return p;
}

// A field counts when it is there and does not begin with the line's end.
bool readField(const char* text, int n, int* out) {
    const char* f = fieldAfterSpaces(text, n);
    if (f == nullptr || *f == 0 || *f == ' ' || *f == '\r' || *f == '\n') return false;
    *out = int(std::strtol(f, nullptr, 10));
    return true;
}

enum class MoveEnd { Ended, Failed, TimedOut };

// Waits for the end of a move whose command got its prompt. An event line of the controller
// during the wait (its error report, a stop) ends the wait as failed: the move did not end as
// commanded. The error report still goes to the controller's error handler.
MoveEnd waitMoveEnd(const char* promptLine, double timeout) {
    if (promptLine[0] == '>' && promptLine[1] == 'E') return MoveEnd::Ended;
    const double deadline = nowSeconds() + timeout;
    char line[kReplyBytes];
    while (nowSeconds() < deadline) {
        line[0] = 0;
        q7n::machine::extraAxisHooks().idleLine(line);
        line[kReplyBytes - 1] = 0;
        if (line[0] == 'E') return MoveEnd::Ended;
        if (line[0] == 0x14) {
            const q7n::machine::EventLine ev = q7n::machine::parseEventLine(line);
            if (ev.isError) doSDXError(short(ev.code), ev.text.c_str());
            gSerialEvent = 0;
            return MoveEnd::Failed;
        }
        if (line[0] == 0) q7n::machine::waitModemInput();
    }
    return MoveEnd::TimedOut;
}

// A move or origin command: 1 ended, 0 no prompt or failed, `timedOut` when the end never came.
int moveCommand(int axis, int command, int argument, double timeout, int timedOut) {
    char text[64];
    std::snprintf(text, sizeof text, "EX %d %d %d\r\n", axis, command, argument);
    ModemLine reply;
    if (sendCommand(text, 0, kMoveTicks, reply) == 0) return 0;
    switch (waitMoveEnd(reply.c_str(), timeout)) {
    case MoveEnd::Ended:
        return 1;
    case MoveEnd::Failed:
        return 0;
    case MoveEnd::TimedOut:
        break;
    }
    return timedOut;
}

} // namespace

namespace q7n::machine {

void ExtraAxisHooks::defaultIdleLine(char* line) {
    char buffer[kReplyBytes] = {};
    if (GetModemLineWithMaxLen(buffer, int(kReplyBytes) - 1)) std::memcpy(line, buffer, kReplyBytes);
}

ExtraAxisHooks& extraAxisHooks() {
    return hooks::Hooks<ExtraAxisHooks>::get();
}

void resetExtraAxesForTest() {
    for (int i = 0; i < 3; ++i) {
        gAxis[i] = nullptr;
        gAxisOwners[i].reset();
    }
    gNumOfAxis = 0;
}

} // namespace q7n::machine

// ---- the function layer ---------------------------------------------------------------------

unsigned char ePI04M_Origin(int axis, int originMode, double timeout) {
    return static_cast<unsigned char>(moveCommand(axis, 1, originMode, timeout, 255));
}

int ePI04M_Iptp(int axis, int pulses, double timeout) {
    return moveCommand(axis, 2, pulses, timeout, -1);
}

int ePI04M_Aptp(int axis, int pulses, double timeout) {
    return moveCommand(axis, 3, pulses, timeout, -1);
}

bool ePI04M_setParam2(int axis, int command, int first, int second) {
    char text[96];
    std::snprintf(text, sizeof text, "EX %d %d %d %d\r\n", axis, command, first, second);
    ModemLine reply;
    clearModemBuffer();
    if (!sendDatas(text)) return false;
    q7n::time::sleepTicks(1);
    const double start = nowSeconds();
    const short r = waitProm(reply, kWriteTicks, delayProm);
    const double took = nowSeconds() - start;
    if (took > kSlowWriteSeconds) DebugPrintfWithTime("[W] t=%0.3f", took);
    return r != 0;
}

bool ePI04M_setSpeed(int axis, int speed, int acceleration) {
    return ePI04M_setParam2(axis, 4, speed, acceleration);
}

bool ePI04M_setSoftwareLimit(int axis, int upper, int lower) {
    return ePI04M_setParam2(axis, 6, upper, lower);
}

bool ePI04M_setAxisParameter(int axis, int index, int value) {
    return ePI04M_setParam2(axis, 99, index, value);
}

bool ePI04M_getParam2(int axis, int command, int* first, int* second) {
    if (first) *first = 0;
    if (second) *second = 0;
    char text[64];
    std::snprintf(text, sizeof text, "EX %d %d\r\n", axis, command);
    ModemLine reply;
    const short r = sendCommand(text, 1, kReadTicks, reply);
    if (r != 0) {
        int value = 0;
        if (first && readField(reply.c_str(), 3, &value)) *first = value;
        if (second && readField(reply.c_str(), 4, &value)) *second = value;
    }
    clearModemBuffer();
    return r != 0;
}

bool ePI04M_getSpeed(int axis, int* speed, int* acceleration) {
    return ePI04M_getParam2(axis, 4, speed, acceleration);
}

bool ePI04M_getSoftwareLimit(int axis, int* upper, int* lower) {
    return ePI04M_getParam2(axis, 6, upper, lower);
}

namespace {
// One parameter of an axis: false when the controller does not answer; a reply that stops before
// the value gives 0 and sets *shortReply.
bool readParamAtIndex(int axis, int index, int* value, bool* shortReply) {
    char text[64];
    std::snprintf(text, sizeof text, "EX %d 99 %d\r\n", axis, index);
    ModemLine reply;
    if (sendCommand(text, 1, kReadTicks, reply) == 0) return false;
    // The prompt behind the reply line goes too, so that it does not stand before the next command.
    clearModemBuffer();
    int read = 0;
    const bool whole = readField(reply.c_str(), 4, &read);
    if (value) *value = whole ? read : 0;
    if (shortReply) *shortReply = !whole;
    return true;
}
} // namespace

bool ePI04M_getParamAtIndex(int axis, int index, int* value) {
    bool shortReply = false;
    if (!readParamAtIndex(axis, index, value, &shortReply)) return false;
    if (shortReply) DebugPrintfWithTime("[ePI04M] axis %d gave no value for parameter %d", axis, index);
    return true;
}

void ePI04M_parseCommandParam(const char* reply, int* values, int count) {
    if (reply == nullptr || values == nullptr) return;
    const char* p = fieldAfterSpaces(reply, 4);
    int stored = 0;
    while (p != nullptr && stored < count) {
        if (*p == 0) break;
        values[stored++] = int(std::strtol(p, nullptr, 10));
        p = std::strchr(p, ' ');
        if (p) ++p;
    }
}

bool ePI04M_getAxisParameters(int axis, int* values, int count) {
    char text[64];
    std::snprintf(text, sizeof text, "EX %d 99\r\n", axis);
    ModemLine reply;
    const short r = sendCommand(text, 1, kReadTicks, reply);
    if (r != 0) ePI04M_parseCommandParam(reply.c_str(), values, count);
    clearModemBuffer();
    return r != 0;
}

bool ePI04M_getPosition(int axis, int* position) {
    char text[64];
    std::snprintf(text, sizeof text, "EX %d E\r\n", axis);
    ModemLine line;
    if (sendCommand(text, 1, kReadTicks, line) == 0) return false;
    const char* reply = line.c_str();
    if (reply[0] == 'E') {
        char* end = nullptr;
        const long number = std::strtol(reply + 1, &end, 10);
        int value = 0;
        if (end != reply + 1 && number == axis && readField(reply, 1, &value) && position) *position = value;
    }
    ModemLine tail;
    waitProm(tail, kPositionTailTicks, delayProm);
    return true;
}

// ---- the registry ---------------------------------------------------------------------------

int ePI04M_DetectAxis(int kind) {
    for (int axis = 0; axis < 3; ++axis) {
        int value = -1;
        bool shortReply = false;
        if (readParamAtIndex(axis, kAxisParamKind, &value, &shortReply) && value == kind) return axis;
    }
    // A machine without the unit (or without this kind on it) asks at every start-up: one line
    // that says so, not one per axis asked.
    DebugPrintfWithTime("[ePI04M] no %s among the extra axes 0 to 2: the machine works without it",
                        kind == kExtraAxisKindZ ? "Z axis" : "marking unit");
    return -1;
}

void ePI04M_AddAxis(int kind, int axis) {
    if (kind != kExtraAxisKindZ && kind != kExtraAxisKindMarking) return;
    if (gAxis[kind] != nullptr) return;
    std::unique_ptr<CAxis> object;
    if (kind == kExtraAxisKindZ)
        object = std::make_unique<CZAxis>(axis);
    else
        object = std::make_unique<CMarkingUnit>(axis);
    // An axis whose parameters cannot be read keeps its construction values and is used all the same.
    object->LoadParameters();
    gAxis[kind] = object.get();
    gAxisOwners[kind] = std::move(object);
    ++gNumOfAxis;
}

CAxis* ePI04M_HasAxis(int kind) {
    if (kind != kExtraAxisKindZ && kind != kExtraAxisKindMarking) return nullptr;
    return gAxis[kind];
}

CAxis* ePI04M_AxisObjOf(int axis) {
    for (CAxis* a : gAxis)
        if (a != nullptr && a->axisNumber() == axis) return a;
    return nullptr;
}

int ePI04M_NumberOfAxis() {
    return gNumOfAxis;
}

bool ePI04M_ErrorMessage(short code, char* text, long size, const char* report) {
    if (code < kExtraAxisFirstError || code > kExtraAxisLastError) return false;
    static constexpr const char* kKeys[] = {
        "Parameter Error",           "Received motion command while moving",
        "No reply from %s",          "Receive NACK from %s",
        "Receive BCC error from %s",
    };
    const std::optional<std::string> localized =
        q7n::res::localizedString(kKeys[code - kExtraAxisFirstError], kStringTable);
    if (!localized) return false;
    DebugPrintfWithTime("[ePI04M] reply:%s", report ? report : "");
    std::string message = *localized;
    const std::size_t at = message.find("%s");
    if (at != std::string::npos) {
        // The axis the report names; one that is not registered (or no number at all) is shown by
        // its number in the default form of an axis's name, never as the bare placeholder.
        std::string name = "axis(?)";
        const char* space = report ? std::strchr(report, ' ') : nullptr;
        if (space != nullptr && space[1] != 0) {
            char* end = nullptr;
            const long number = std::strtol(space + 1, &end, 10);
            if (const CAxis* axis = ePI04M_AxisObjOf(int(number)))
                name = axis->name();
            else if (end != space + 1)
                name = "axis(" + std::to_string(number) + ")";
        }
        message.replace(at, 2, name);
    }
    if (text == nullptr || size <= 0) return false;
    // Never split a character: cut back to the start of a UTF-8 sequence.
    std::size_t n = message.size();
    if (n > std::size_t(size - 1)) {
        n = std::size_t(size - 1);
        while (n > 0 && (static_cast<unsigned char>(message[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(text, message.data(), n);
    text[n] = 0;
    return true;
}

// ---- the axis objects -----------------------------------------------------------------------

CAxis::CAxis(int axis) : axis_(axis) {
    std::snprintf(name_, sizeof name_, "axis(%d)", axis);
}

CAxis::~CAxis() = default;

void CAxis::setName(const char* name) {
    std::snprintf(name_, sizeof name_, "%s", name);
}

int CAxis::unitsToPulses(int units) const {
    if (travelPerTurn_ == 0) return 0;
    return int(static_cast<long long>(units) * pulsesPerTurn_ / travelPerTurn_);
}

int CAxis::pulsesToUnits(int pulses) const {
    return int(static_cast<long long>(pulses) * travelPerTurn_ / pulsesPerTurn_);
}

unsigned char CAxis::Origin(double timeout) {
    return ePI04M_Origin(axis_, originMode_, timeout);
}

bool CAxis::Iptp(int units) {
    return ePI04M_Iptp(axis_, unitsToPulses(units), moveTimeout_) == 1;
}

bool CAxis::Aptp(int units) {
    return ePI04M_Aptp(axis_, unitsToPulses(units), moveTimeout_) == 1;
}

bool CAxis::LoadParameters() {
    int values[kExtraAxisParameterCount] = {};
    if (!ePI04M_getAxisParameters(axis_, values, kExtraAxisParameterCount)) return false;
    originMode_ = values[kAxisParamOriginMode];
    stroke_ = values[kAxisParamStroke];
    zeroPoint_ = values[kAxisParamZeroPoint];
    travelPerTurn_ = values[kAxisParamTravelPerTurn];
    pulsesPerTurn_ = values[kAxisParamStepMode] == 1 ? 400 : 200;
    moveTimeout_ = values[kAxisParamMoveTimeout] > 0 ? values[kAxisParamMoveTimeout] / 10.0 : 3.0;
    return setParameters(values);
}

int CAxis::currentPosition(unsigned char raw) {
    int value = 0;
    const bool prompt = ePI04M_getPosition(axis_, &value);
    if (raw != 0 || !prompt) return value;
    // The unit reports pulses; the zero point is in user units. Converting back first makes the
    // result the height a move with Iptp was given (taking the pulses as units would read a
    // height of 200 as -2400 on the standard Z axis).
    return zeroPoint_ - pulsesToUnits(value);
}

int CAxis::isSupported(int) {
    return 0;
}

bool CAxis::writeParam(int index, int value) {
    return ePI04M_setParam2(axis_, 99, index, value);
}

bool CAxis::readParam(int index, int* value) {
    return ePI04M_getParamAtIndex(axis_, index, value);
}

bool CAxis::setParameters(int*) {
    return true;
}

bool CAxis::setZeroPoint(int zero) {
    const bool ok = writeParam(kAxisParamZeroPoint, zero);
    if (ok) zeroPoint_ = zero;
    return ok;
}

bool CAxis::sendSoftwareLimits(int fallback) {
    int upper = fallback;
    if (travelPerTurn_ != 0 && stroke_ != 0)
        upper = int(static_cast<long long>(stroke_) * pulsesPerTurn_ / travelPerTurn_);
    return ePI04M_setSoftwareLimit(axis_, upper, 0);
}

namespace {

bool writeInitialList(int axis, const AxisParamPair (&list)[11]) {
    bool result = false;
    for (const AxisParamPair& p : list) result = ePI04M_setAxisParameter(axis, p.index, p.value);
    return result;
}

} // namespace

CZAxis::CZAxis(int axis) : CAxis(axis) {
    setName("Z Axis");
}

unsigned char CZAxis::Origin(double timeout) {
    const unsigned char r = CAxis::Origin(timeout);
    if (r == 1) q7n::hooks::Hooks<q7n::files::VariationShellHooks>::get().refreshLiveView();
    return r;
}

bool CZAxis::Iptp(int height) {
    return CAxis::Aptp(zeroPoint_ - height);
}

bool CZAxis::setParameters(int*) {
    return sendSoftwareLimits(6000);
}

bool CZAxis::writeInitialParam(int axis) {
    return writeInitialList(axis, kZAxisInitialParams);
}

CMarkingUnit::CMarkingUnit(int axis) : CAxis(axis) {
    setName("Marking Unit");
}

bool CMarkingUnit::setParameters(int*) {
    return sendSoftwareLimits(3600);
}

bool CMarkingUnit::writeInitialParam(int axis) {
    return writeInitialList(axis, kMarkingUnitInitialParams);
}

namespace {

bool strokeWithEnd(CMarkingUnit& unit, int end) {
    unit.Aptp(unit.stroke());
    q7n::time::sleepMicros(100'000);
    Iptp(-30, 0);
    Iptp(30, 0);
    return unit.Aptp(end);
}

} // namespace

bool CMarkingUnit::moveStroke() {
    return strokeWithEnd(*this, 0);
}

bool CMarkingUnit::moveShortStroke() {
    return strokeWithEnd(*this, zeroPoint_);
}

bool CMarkingUnit::setLiftupStroke(int s) {
    const bool ok = writeParam(kAxisParamZeroPoint, stroke_ - s);
    if (ok) zeroPoint_ = stroke_ - s;
    return ok;
}

/*
 * Asks the controller board for its identity and turns the answer into the variant flags that
 * command senders read. getControlerType sends "VER", works through the bit rates until something
 * answers, and picks the set-up steps by marks in the upper-cased reply. For an MMCB board those
 * steps parse the firmware version first, then read the configuration words, and then send the
 * set-up that depends on both. Results are spread over global flags, the file's upDownType and the
 * CMMCB singleton, so the order of the steps matters. The caller keeps the returned type through
 * setControlerType.
 */
#include "machine/controller_identity.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "files/file_hooks.h"
#include "machine/board_parameters.h"
#include "machine/camera_kind_flag.h"
#include "machine/command_channel.h"
#include "machine/controller_events.h"
#include "machine/controller_flags.h"
#include "machine/controller_setup.h"
#include "machine/extra_axis_unit.h"
#include "machine/lighting_state.h"
#include "machine/loader_channel.h"
#include "machine/loader_sequencer.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/run_port.h"
#include "machine/serial_ports.h"
#include "machine/stage_readback.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/settings/temp_gain_record.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/system/clock.h"
#include "platform/system/user_defaults.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

namespace {

CMMCB gMMCB;
// Reset and derived anew each time the configuration words are applied; mmcbSteps reads it only
// after that.
long upDownType = 0;

// Text length of a plain line buffer; such a buffer is declared one larger to leave room for the
// terminating zero.
constexpr std::size_t kLine = 256;

q7n::machine::IdentificationHooks& upward() {
    return q7n::hooks::Hooks<q7n::machine::IdentificationHooks>::get();
}

// The unsigned subtraction survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 still
// counts as 32 ticks. ticks must not be negative, since the cast would turn it into a very long
// wait.
void waitIdentTicks(long ticks) {
    const std::uint32_t start = q7n::time::ticks();
    while (std::uint32_t(q7n::time::ticks() - start) < std::uint32_t(ticks)) {
        delayProm();
        q7n::time::sleepMicros(1000);
    }
}

// One second of the main loop while the board is silent, so that windows stay responsive.
void runEventsFor(long ticks) {
    const std::uint32_t start = q7n::time::ticks();
    while (std::uint32_t(q7n::time::ticks() - start) < std::uint32_t(ticks)) {
        systemTask();
        q7n::time::sleepMicros(2000);
    }
}

void bitRate(short code) {
    DebugPrintfWithTime("[VER] no answer: bit rate code %d", int(code));
    setSerialBitRate(code);
}

// Waits up to `ticks` for a complete controller line; the partial text is left in line.
bool readIdentLine(ModemLine& line, long ticks) {
    const std::uint32_t start = q7n::time::ticks();
    for (;;) {
        // Reading comes before the time check, so there is at least one attempt even with ticks 0,
        // and a line that arrives right at the limit is still taken.
        if (GetModemLine(line)) return true;
        if (std::uint32_t(q7n::time::ticks() - start) >= std::uint32_t(ticks)) return false;
        delayProm();
        q7n::machine::waitModemInput();
    }
}

// The ready output's status query: true when the answer holds "(1".
bool readyOutputOn() {
    // Old text is dropped first so that it cannot be taken for the status answer.
    clearModemBuffer();
    waitIdentTicks(2);
    PutModemPort("/@18=4\r\n");
    waitIdentTicks(1);
    ModemLine line;
    readIdentLine(line, 6);
    // The wait's result is not looked at: a partial line that already holds "(1" counts as on,
    // while silence reads as off.
    const bool on = std::strstr(line.c_str(), "(1") != nullptr;
    clearModemBuffer();
    return on;
}

// The configuration bits only switch flags on, so a variant from an earlier identification would
// persist without this reset. gHasNewMarkingUint is left out on purpose of order:
// detectMarkingUnit sets it before the words are applied, and clearing it here would lose that
// finding.
void clearVariantFlags() {
    gHasSideLamp = 0;
    gHasDOAL = 0;
    gHasDOAL2 = 0;
    gMMCBIs198 = 0;
    gMMCBIs198_RGB = 0;
    gMMCBIsCLdeLED = 0;
    gMMCBIsMQ7NF = 0;
    gMMCBIsP2 = 0;
    gNoWaitForFastInline = 0;
    // Only the eject and door bits are taken out; other bits of gMachineFlags keep their state.
    gMachineFlags &= ~(0x10 | 0x40);
    gIsOstrimDesktop = 0;
    gHasBarcodeReader = 0;
    gMMCBIsTHT = 0;
    gMMCBIsXYAxisReversal = 0;
    gMMCBIsXAxisReversal = 0;
    gTurnOffWLED = 0;
    gDontOriginSlow = 0;
    gIsCameraReversing = 0;
    gBarcodeReceivedSignal = 0;
    gMMCBIsLinearMotor = 0;
    gMMCBHasPCBCheckSensor = 0;
    gIsLowCostModel = 0;
    gHasUSB3Repeater = 0;
    gHasRedWhiteSideLED = 0;
    // Takes back the pair of limits that the linear-motor bit hands over.
    UseMMCBStoredMaxPPS(0, 0);
}

// Marking unit: parameter 26 of the third axis tells its kind; a missing short-stroke macro is
// written.
void detectMarkingUnit() {
    ModemLine line;
    // Cleared before the query and again after it, so that an event flag raised around it does not
    // outlive it.
    gSerialEvent = 0;
    sendDatas("/@39=26\r\n");
    const bool came = readIdentLine(line, 29);
    gSerialEvent = 0;
    if (!came) return;
    // An event line that came in place of the answer carries no kind and is passed over. Otherwise
    // the number behind the first space is a bit set: 6 (2 + 4) sets both the marking unit kind 2
    // and the new-unit flag, and a line without a space counts as 0.
    if (line.c_str()[0] != kControllerEventByte) {
        const char* space = std::strchr(line.c_str(), ' ');
        const long bits = space ? std::strtol(space + 1, nullptr, 10) : 0;
        if (bits & 0x2) q7n::machine::runPort().setHasMarkingUnit(2);
        if (bits & 0x4) gHasNewMarkingUint = 1;
    }
    // Takes the prompt behind the answer, so that it is not read as the reply to the macro query
    // below.
    waitProm(line, 6, delayProm);
    if (q7n::machine::runPort().hasMarkingUnit() != 0 || gHasNewMarkingUint) {
        sendDatas("/@mcd4\r\n");
        waitIdentTicks(3);
        char reply[kLine + 1] = {};
        GetModemLine(reply);
        // A prompt straight away means that the macro listing is empty, and the macro is written.
        // With a listing, or with silence (the buffer starts zeroed), nothing is written; the wait
        // lets the rest arrive before the buffer is cleared.
        if (reply[0] == '>') {
            clearModemBuffer();
            WriteMMCBPenUpStroke();
            doNote2(
                q7n::PascalString("I wrote in short stroke macroinstruction at a marking procedure.").bytes);
        } else {
            waitIdentTicks(30);
        }
    }
    clearModemBuffer();
}

// Runs the MMCB set-up in dependency order and returns type 2. The version must be parsed before
// isMMCBSupportedEX is asked, and the configuration words applied before the step resolution, the
// travel limits and the extra axes, which all test flags from them.
long mmcbSteps(const std::string& reply) {
    const bool isT = reply.find("MMCB-T") != std::string::npos;
    if (reply.find("-4AS") != std::string::npos) SetMMCBStoredVersion(true);
    if (reply.find("2.02I") != std::string::npos || reply.find("2.1") != std::string::npos) SetMMCBVersion(1);
    if (isT) {
        SetMMCBStoredVersion(true);
        SetMMCBVersion(3);
    }

    // The stored lamp level is moved into the range of the board found: 5 becomes 116 on an
    // MMCB-T, and 40 becomes 8 on the others. Levels 9 to 15 are kept on both.
    const SInt32 lamp = q7n::prefs::read<SInt32>(kPrefSideLampLevel);
    if (isT && lamp <= 8) q7n::prefs::write<SInt32>(kPrefSideLampLevel, 116);
    if (!isT && lamp >= 16) q7n::prefs::write<SInt32>(kPrefSideLampLevel, 8);

    CMMCB::singleton->setVersStr(reply.c_str());
    const bool ex = isMMCBSupportedEX();
    ModemLine line;
    waitProm(line, 30, delayProm);

    detectMarkingUnit();
    ReadMMCBOriginSpeed();

    // Axis index 3 does not address a motion axis here: its fields 20 and 21 hold the variant
    // bits.
    const auto w20 = std::uint32_t(GetMMCBValue(3, 20));
    const auto w21 = std::uint32_t(GetMMCBValue(3, 21));
    q7n::machine::applyMMCBConfigurationWords(w20, w21);

    if (gMMCBIs198) {
        // A user speed counts only from 500 to 20000, which also fits SInt16. With 20001 the speed
        // becomes 10000 and the preference is reset to 0.
        const SInt32 user = q7n::prefs::read<SInt32>(kPrefOriginSlowSpeed);
        if (user >= 500 && user <= 20000) {
            DebugPrintfWithTime(
                "MMCBIs198 OriginSlowSpeed was changed from %d to %ld by settlement of a, user.\n", 10000,
                long(user));
            gOriginSlowSpeed = SInt16(user);
        } else {
            gOriginSlowSpeed = 10000;
            q7n::prefs::write<SInt32>(kPrefOriginSlowSpeed, 0);
        }
    }

    // The order decides which resolution is handed over last: a board with both the 198 and the
    // MQ7NF flag ends with 100.36. These calls also come after those made while the words were
    // applied.
    if (!isMicroStepMMCB()) SetMMCBStoredVersion(false);
    if (gMMCBIs198) SetMicroStepVersion(198.0f);
    if (gMMCBIsMQ7NF || gIsLowCostModel) SetMicroStepVersion(100.36f);

    // The board gives the lower limits as positive distances, hence the negation: 500 in field 12
    // becomes a minimum of -500. The swap needs the reversal flag, so it cannot move ahead of the
    // configuration words.
    mmcb_max_X = GetMMCBValue(0, 11);
    mmcb_max_Y = GetMMCBValue(1, 11);
    mmcb_min_X = -GetMMCBValue(0, 12);
    mmcb_min_Y = -GetMMCBValue(1, 12);
    if (gMMCBIsXYAxisReversal) {
        std::swap(mmcb_max_X, mmcb_max_Y);
        std::swap(mmcb_min_X, mmcb_min_Y);
    }
    CheckFixedHeadType();

    // The extension is asked for only on firmware with the EX commands. The flag must be set
    // before the SetPWMParam calls below, which send nothing without it.
    if (ex && CheckEVER(60)) gHasMMCB_WPWM = 1;
    if (gHasMMCB_WPWM) {
        SetPWMParam(1, 90);
        SetPWMParam(2, 0);
        if (CMMCB::singleton->getVers() >= 1.0f && isUSB3Video == 18) SetPWMParam(3, 1);
        if (CMMCB::singleton->isSupportCommand(CMMCB::kSupportTPWM)) {
            // Starts the board with all eight trigger values at zero; lastTPWM_ then holds the
            // same set.
            const unsigned zero[8] = {};
            CMMCB::singleton->setTPWMCommand(zero);
        }
    }

    const long upDown = q7n::machine::upDownCameraType();
    // Unit 1 is looked for with up-down type 3 and unit 2 with a marking unit; a negative axis
    // number adds nothing.
    if (ex) {
        if (upDown == 3) {
            const int axis = ePI04M_DetectAxis(1);
            if (axis >= 0) ePI04M_AddAxis(1, axis);
        }
        if (q7n::machine::runPort().hasMarkingUnit() != 0) {
            const int axis = ePI04M_DetectAxis(2);
            if (axis >= 0) ePI04M_AddAxis(2, axis);
        }
    }

    // Needs both firmware support and bit 1 of the in-line type, which the configuration words
    // set. The command sent reads "COM2=01H".
    if (CMMCB::singleton->isSupportCommand(CMMCB::kSupportCOM2) && (GetVelkoraInlineType() & 1)) {
        char cmd[32];
        std::snprintf(cmd, sizeof cmd, "COM2=%02XH\r\n", 1u);
        if (sendToRobot(cmd, 60) == 0) DebugPrintfWithTime("COM2=%XH res:%d", 1u, 0);
    }

    if (upDown == 3) {
        getSequensorVersion();
        if (gMMCBIsTHT) {
            gZdeMovableLimit = 1;
            setZdeMovableLimit();
        }
        gGotoOriginDeZAxisZeroPos = 1;
    }
    // The camera flip has no register on the cameras this system drives: nothing to set.
    return 2;
}

// "Q7NINLINE-<origin>/<marking kind>": the origin end and the marking unit.
void inlineSdxMarks(const std::string& reply) {
    // For "Q7NINLINE-2/1" the number after the dash ends at the slash, giving origin 2, and the
    // one after the slash gives marking kind 1. A missing origin number parses as 0 and so selects
    // 1; 3 or more leaves gInlineOrigin as it was.
    const std::size_t dash = reply.find('-');
    if (dash != std::string::npos) {
        const long origin = std::strtol(reply.c_str() + dash + 1, nullptr, 10);
        if (origin < 2)
            gInlineOrigin = 1;
        else if (origin == 2)
            gInlineOrigin = 2;
    }
    const std::size_t slash = reply.find('/');
    if (slash != std::string::npos) {
        const long kind = std::strtol(reply.c_str() + slash + 1, nullptr, 10);
        if (kind == 1 || kind == 2) q7n::machine::runPort().setHasMarkingUnit(kind);
    }
}

} // namespace

// ---- CMMCB

CMMCB* const CMMCB::singleton = &gMMCB;

// Called from the constructor, where an override in a derived class would not run yet. lastTPWM_
// is not reset here; its own initializer zeroes it.
void CMMCB::initMembers() {
    version_ = 0;
    supported_ = 0;
    boardWord_ = 0;
    spare_ = 0;
}

void CMMCB::setVersStr(const char* reply) {
    if (!reply || !std::strstr(reply, "MMCB-T")) return;
    const std::size_t len = std::strlen(reply);
    std::string generation;
    // Takes up to four characters at fixed offsets, so the reply must begin with "MMCB-T". Both
    // "MMCB-T3-V0.33" ("3") and "MMCB-T3_T1-V0.33" ("3_T1") give 3, since atoi stops at the first
    // non-digit.
    for (std::size_t i = 6; i < len && i < 10 && reply[i] != '-'; ++i) generation += reply[i];
    const int t = std::atoi(generation.c_str());
    if (t < 3) return;
    if (t > 3) {
        DebugPrintfWithTime("[VER] T%d ver:???", t);
        // For a later generation every command counts as supported, but version_ is not set, so
        // tests on getVers() still see the earlier value.
        supported_ = ~0u;
        return;
    }
    static const char* const kMarks[] = {"MMCB-T3_T1-V", "MMCB-T3_T2-V", "MMCB-T3-V"};
    for (const char* mark : kMarks) {
        if (!std::strstr(reply, mark)) continue;
        const std::size_t at = std::strlen(mark);
        // The number directly follows the mark. "MMCB-T3-V0.33" has a mark of 9 characters and
        // parses as 0.33, which switches on EX and COM2 but not TPWM.
        version_ = at < len ? std::strtof(reply + at, nullptr) : 0.0f;
        DebugPrintfWithTime("[VER] T%d ver:%.2f", t, double(version_));
        if (version_ >= 0.18f) supported_ |= kSupportEX;
        if (version_ >= 0.33f) supported_ |= kSupportCOM2;
        if (version_ >= 1.0f) supported_ |= kSupportTPWM;
        return;
    }
}

void CMMCB::setSupportCommand(unsigned bits, bool on) {
    if (on)
        supported_ |= bits;
    else
        supported_ &= ~bits;
}

// Changes only the stored bit that hasUVSideLighting reads; gHasDOAL was derived from it when the
// words were applied and does not follow.
void CMMCB::setUVSideLighting(bool on) {
    if (on)
        boardWord_ |= 0x200;
    else
        boardWord_ &= ~0x200u;
}

// The set needs room for eight values when it goes on to setTPWMCommand, yet at most the first six
// are written here, and only three without RGB. The caller must fill the rest beforehand. A null
// set, a negative mode and mode 2 change nothing.
unsigned* CMMCB::setupTPWMParam(unsigned* set, int mode) {
    if (!set || mode < 0 || mode == 2) return set;
    const bool rgb = gHasDOAL2 && gMMCBIs198_RGB;
    if (mode == 0) {
        const unsigned rgbValues[] = {1, 0, 0, 1, 1};
        const unsigned otherValues[] = {0, 0, 1};
        if (rgb)
            std::copy(std::begin(rgbValues), std::end(rgbValues), set);
        else
            std::copy(std::begin(otherValues), std::end(otherValues), set);
        return set;
    }
    if (mode == 1) {
        const unsigned rgbValues[] = {3, 6, 0, 1, 1, 1};
        const unsigned otherValues[] = {2, 6, 1};
        if (rgb)
            std::copy(std::begin(rgbValues), std::end(rgbValues), set);
        else
            std::copy(std::begin(otherValues), std::end(otherValues), set);
        return set;
    }
    // Modes 3 to 10 select custom sets 0 to 7, so mode 5 reads set 2; a mode above 10 falls back
    // to set 0.
    const std::size_t base =
        kConfigCustomSets + std::size_t(mode <= 10 ? mode - 3 : 0) * kConfigCustomSetSize;
    if (rgb) {
        const auto w = std::uint32_t(q7n::config::get<SInt32>(base + kTempGainFlag));
        const std::uint32_t lamps = w & 0x700;
        // All three lamp bits or none means no single choice, and the three outputs get one common
        // value. For example 0x100 lights only set[0], 0 lights all three, and 0xF00 turns them
        // off and sets set[1] and set[5] instead.
        if (lamps == 0x700 || lamps == 0) {
            const unsigned v = (w & 0x800) ? 0 : 1;
            set[0] = set[3] = set[4] = v;
        } else {
            set[0] = (w & 0x100) ? 1 : 0;
            set[3] = (w & 0x200) ? 1 : 0;
            set[4] = (w & 0x400) ? 1 : 0;
        }
        set[1] = set[5] = (w & 0x800) ? 1 : 0;
        set[2] = 0;
    } else {
        set[2] = 1;
        if (q7n::config::get<SInt32>(base + kTempGainSideLamp) != 0) {
            set[0] = 1;
            set[1] = 0;
            set[2] = 1;
        }
        // Tested last so that white-off wins: with the side lamp also configured the set starts 1,
        // 0, 0.
        if (q7n::config::get<std::uint32_t>(base + kTempGainFlag) & kTempGainWhiteOff) set[2] = 0;
    }
    return set;
}

bool CMMCB::setTPWMCommand(const unsigned* set) {
    return setTPWMCommandX(set, false);
}

// Reads exactly eight values from set.
bool CMMCB::setTPWMCommandX(const unsigned* set, bool fromThread) {
    if (!set) return false;
    char cmd[160];
    std::snprintf(cmd, sizeof cmd, "TPWM %d,%d,%d,%d,%d,%d,%d,%d\r\n", int(set[0]), int(set[1]), int(set[2]),
                  int(set[3]), int(set[4]), int(set[5]), int(set[6]), int(set[7]));
    // Recorded before sending, so getLastTPWMValue returns the last set requested even when the
    // board did not accept it.
    std::copy(set, set + 8, lastTPWM_.begin());
    // The thread mark is raised only around the send and put back to its former value, so a caller
    // that had already set it keeps it.
    const UInt8 before = gCallFromThread;
    if (fromThread) gCallFromThread = 1;
    const bool ok = sendToRobot(cmd, 60) != 0;
    if (fromThread) gCallFromThread = before;
    return ok;
}

void CMMCB::getLastTPWMValue(unsigned* set) const {
    if (set) std::copy(lastTPWM_.begin(), lastTPWM_.end(), set);
}

// ---- identification

long getControlerType() {
    // A type already settled is returned without any traffic; 0 or a value above 3 starts a new
    // identification.
    if (gContType == -1 || (gContType >= 1 && gContType <= 3)) return gContType;

    ModemLine line;
    sendDatas("VER\r\n");
    waitIdentTicks(1);
    const bool clean = checkNocumErrs();
    // With receive errors the present rate is given up at once: the question is repeated at code
    // 4, and the loop below skips its quiet retry.
    if (!clean) {
        setCursor(212);
        clearModemBuffer();
        waitIdentTicks(1);
        setSerialBitRate(4);
        sendDatas("VER\r\n");
    }
    short got = waitProm(line, 30, delayProm);
    short cursor = 210;
    bool firstPass = true;
    bool tried4 = false;
    bool tried1 = false;
    // A silent board without receive errors gets a repeat at the same rate, then code 4, then code
    // 1, and the fourth pass ends with -1. Each pass first gives the main loop 60 ticks.
    while (got == 0) {
        setCursor(cursor);
        cursor = cursor >= 215 ? 210 : short(cursor + 1);
        runEventsFor(60);
        if (firstPass && clean) {
            waitIdentTicks(30);
            clearModemBuffer();
        } else if (!tried4 && gSerialEvent == 0) {
            tried4 = true;
            bitRate(4);
        } else if (gSerialEvent != 0) {
            const short answer = doCaution(129, 25);
            bitRate(10);
            if (answer != 1) return -1;
            // Without this reset the next silent pass would come back to this branch and ask the
            // operator again.
            gSerialEvent = 0;
        } else if (!tried1) {
            tried1 = true;
            bitRate(1);
        } else {
            bitRate(10);
            return -1;
        }
        firstPass = false;
        sendDatas("VER\r\n");
        got = waitProm(line, 30, delayProm);
    }
    if (isUSB_DirectSerial()) setCursor(192);

    std::string reply(line.view());
    // The marks are compared in capitals. The cast is needed because toupper is undefined for
    // negative char values.
    for (char& c : reply) c = char(std::toupper(static_cast<unsigned char>(c)));
    DebugPrintfWithTime("[VER]:%s", reply.c_str());

    if (reply.find("MODELQ7N") != std::string::npos) {
        SDXRemoveMacro();
        return 1;
    }
    if (reply.find("MMCB-4") != std::string::npos || reply.find("MMCB-T") != std::string::npos)
        return mmcbSteps(reply);
    if (reply.find("Q7NINLINE-") != std::string::npos) {
        inlineSdxMarks(reply);
        return 3;
    }
    // Something answered but carried no known mark; the type stays unidentified.
    return 0;
}

void setControlerType(long type) {
    // Storing 0 makes the next getControlerType ask the board again; storing -1 or 1 to 3 settles
    // the answer.
    gContType = type;
}

bool CheckEVER(unsigned long ticks) {
    // The state of the ready output is noted before the query so that it can be switched on again
    // at the end.
    const bool readyWasOn = readyOutputOn();
    sendDatas("EVER\r\n");
    bool result = false;
    const std::uint32_t start = q7n::time::ticks();
    ModemLine line;
    while (std::uint32_t(q7n::time::ticks() - start) < ticks) {
        if (!GetModemLine(line)) {
            delayProm();
            q7n::machine::waitModemInput();
            continue;
        }
        // An event line with '!' interrupts the query: the buffer is emptied, "S" is sent and the
        // extension counts as absent. Running out of time gives false as well.
        if (std::strchr(line.c_str(), kControllerEventByte) && std::strchr(line.c_str(), '!')) {
            clearModemBuffer();
            sendToRobot("S\r\n", 60);
            waitIdentTicks(5);
            result = false;
            break;
        }
        if (line.empty()) continue;
        DebugPrintfWithTime("%s buf:%s", "CheckEVER", line.c_str());
        result = std::strstr(line.c_str(), "WG322") != nullptr;
        // The answer ends with its line feed and the prompt: both taken here, so that no prompt
        // is left standing before the next command.
        ModemLine prompt;
        waitPromptOnly(prompt, 6, delayProm);
        break;
    }
    if (readyWasOn && sendToRobot("O4\r\n", 60) == 0) DebugPrintfWithTime("[CheckEVER] ReadyOn NG(%d)", 0);
    return result;
}

bool CheckFixedHeadType() {
    gIsHeadFixedType = GetMMCBValue(0, 13) == 0 ? 1 : 0;
    return gIsHeadFixedType != 0;
}

bool isMMCBSupportedEX() {
    return CMMCB::singleton->isSupportCommand(CMMCB::kSupportEX);
}

bool SDXRemoveMacro() {
    if (gContType != 0) return true;
    clearModemBuffer();
    sendDatas("MR32\r\n>");
    ModemLine line;
    bool incomplete = false;
    for (int n = 1; n <= 20; ++n) {
        if (!readIdentLine(line, 180)) return true;
        if ((n == 14 || n == 15) && line.view().size() < 5) incomplete = true;
    }
    if (incomplete) {
        // From here the type counts as known, so a further call returns at once at the check
        // above.
        gContType = 1;
        sendToRobot("SDXINI\r\n", 60);
        waitIdentTicks(30);
        clearModemBuffer();
        if (q7n::prefs::read<float>(kPrefRoboCornerX) > 30000.0f)
            sendToRobot("M660 [L-20,-20,8600,7000]\r\n", 60);
        upward().sendDistortionPrm();
        doNote(129, 61);
    } else {
        waitIdentTicks(30);
    }
    clearModemBuffer();
    return true;
}

bool SetPWMParam(int channel, int value) {
    if (!gHasMMCB_WPWM) return true;
    char cmd[48];
    std::snprintf(cmd, sizeof cmd, "SPWM %d %d\r\n", channel, value);
    return sendToRobot(cmd, 60) != 0;
}

namespace q7n::machine {

long upDownCameraType() {
    return upDownType;
}

// Bits are applied in a fixed order because later ones correct earlier ones. With w20 = 0x1100 and
// w21 = 0x10 the 198 and MQ7NF flags are set and then withdrawn for the low-cost model, while
// gNoWaitForFastInline stays 1.
void applyMMCBConfigurationWords(std::uint32_t w20, std::uint32_t w21) {
    clearVariantFlags();
    upDownType = 0;
    if (w20 & 0x0008) gHasSideLamp = 1;

    if (w20 & 0x0080) {
        gHasDOAL2 = 1;
        gHasDOAL = 1;
    }
    if (w20 & 0x0100) gMMCBIs198 = 1;
    if (w20 & 0x0200) gMMCBIs198_RGB = 1;
    if (w20 & 0x0400) gMMCBIsCLdeLED = 1;
    if (w20 & 0x1000) {
        gMMCBIsMQ7NF = 1;
        gNoWaitForFastInline = 1;
        DebugPrintfWithTime("kIsMQ7NFType::gNoWaitForFastInline:%d", int(gNoWaitForFastInline));
    }
    if (w20 & 0x8000) gMMCBIsP2 = 1;

    // Despite the method's name the word kept is w21; it must be stored before hasUVSideLighting
    // is asked below.
    CMMCB::singleton->setValue20(w21);
    if (w21 & 0x01) {
        gMMCBIsTHT = 1;
        gMMCBIsXYAxisReversal = 1;
        gTurnOffWLED = 1;
        gDontOriginSlow = 1;
        gIsCameraReversing = 1;
        gMMCBIsMQ7NF = 1;
        gBarcodeReceivedSignal = 1;
        const auto sleep = SInt32(getDOALGamma("WLED_SLEEP_PWM"));
        // A gamma entry of 0 is replaced by 3.
        gWLED_Sleep_PWM = sleep == 0 ? 3 : sleep;
    }
    if (w21 & 0x02) {
        gMMCBIsLinearMotor = 1;
        gNoWaitForFastInline = 1;
        DebugPrintfWithTime("kIsLinearMotor::gNoWaitForFastInline:%d", int(gNoWaitForFastInline));
        gDontOriginSlow = 1;
        UseMMCBStoredMaxPPS(2000000, 1000000);
        hooks::Hooks<IdentificationHooks>::get().setSidePriorityFastor(4);
        IsUnderDevelopmentMMCB(true);
    }
    if (w21 & 0x04) gMMCBHasPCBCheckSensor = 1;
    if (w21 & 0x08) gMMCBIsXAxisReversal = 1;
    if (w21 & 0x10) {
        gMMCBIs198 = 0;
        gMMCBIsMQ7NF = 0;
        gOriginSlowSpeed = 10000;
        gIsLowCostModel = 1;
    }
    if (w21 & 0x20) gHasUSB3Repeater = 1;
    if (w21 & 0x40) gHasRedWhiteSideLED = 1;
    if (w21 & 0x80) gIsDoubleSideModel = (prefs::read<SInt32>(kPrefDoubleSideOptions) & 0x4) ? 2 : 1;
    if (CMMCB::singleton->hasUVSideLighting()) gHasDOAL = 1;

    auto& up = hooks::Hooks<IdentificationHooks>::get();
    // Bit 0x0001 decides how the other bits are read: 0x0800 means up-down type 1 on an in-line
    // machine, but the desktop variant otherwise.
    if (w20 & 0x0001) {
        // Keeps bits 0x02, 0x04 and 0x10 and always sets 1. For w20 = 0x0835 this gives 0x15, and
        // the two tests below make it 0x835.
        long type = long(w20 & 0x16) | 1;
        if (w20 & 0x0020) {
            type |= 0x20;
            gHasBarcodeReader = 1;
        }
        if (w20 & 0x0800) {
            type |= 0x800;
            upDownType = 1;
        }
        // Placed after the 0x0800 test so that type 3 wins when both bits are set.
        if (w20 & 0x4000) upDownType = 3;
        SetVelkoraInlineType(type);
        SetMicroStepVersion(fMMCBResolution);
    } else {
        if (w20 & 0x0010) gMachineFlags |= 0x10;
        if (w20 & 0x0040) gMachineFlags |= 0x40;
        if (w20 & 0x0800) gIsOstrimDesktop = 1;
        if (w20 & 0x2000) upDownType = 2;
        if (w20 & 0x4000) upDownType = 3;
        // This third word is read from the board only when the machine is not in-line.
        const long w24 = GetMMCBValue(3, 24);
        if (w24 & 0x2) SetMicroStepVersion(fMMCBResolution);
        if (w24 & 0x10) up.SetCS5260Camera();
    }
    if (upDownType != 0) hooks::Hooks<files::CameraFileHooks>::get().setHasUpDownCam(short(upDownType));
}

} // namespace q7n::machine

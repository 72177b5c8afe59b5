// The controller set-up for service staff. The machine data comes from the resource file; the
// uploads follow the dialog's stages: the base list (or a question-decided complete set), the
// item's own lists and programs, the stores, the micro-step and in-line additions, and the
// configuration word.

#include "machine/service_setup.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "files/program_file.h"
#include "machine/board_parameters.h"
#include "machine/camera_kind_flag.h"
#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/extra_axis_unit.h"
#include "machine/loader_channel.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/run_port.h"
#include "model/settings/prefers.h"
#include "model/settings/user_levels.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/file_wrappers.h"
#include "platform/ui/alerts.h"
#include "platform/ui/control_utilities.h"

Q7N_HOOK_BAG(q7n::machine::ServiceSetupHooks)

namespace {

// All waits in this set-up are counted in the ticks of q7n::time::ticks(). A macro line has 60
// ticks to be answered and is looked for every 3 ticks.
constexpr long kMacroLineTicks = 60;
constexpr long kMacroPollTicks = 3;
constexpr long kPenLineTicks = 6;
constexpr const char* kIncomplete = "The transmission of parameters is incomplete.";

// Calls delayProm() on each pass and sleeps a millisecond between looks, so the wait does not
// spin. The unsigned 32-bit difference stays right when the tick counter wraps: a start at
// 0xFFFFFFFE and a reading of 4 give 6. The argument must not be negative, since it would turn
// into a huge unsigned limit.
void waitSetupTicks(long ticks) {
    const std::uint32_t start = q7n::time::ticks();
    while (std::uint32_t(q7n::time::ticks() - start) < std::uint32_t(ticks)) {
        delayProm();
        q7n::time::sleepMicros(1000);
    }
}

void note(const char* text) {
    doNote2(q7n::PascalString(text).p());
}

void stopAlert(const char* text) {
    myAlert(text);
}

// Only button 1, YES, counts as yes; every other result of the alert takes the caller's NO branch.
bool askYes(const char* question) {
    return myAlert(question, "YES", "NO", nullptr) == 1;
}

bool send(const std::string& text) {
    return sendToRobot(text.c_str()) != 0;
}

// Each text with "\r\n" through the command channel; false at the first failure.
bool sendList(std::span<const std::string> list) {
    // An empty list counts as sent, so a list that is absent from the machine data does not stop
    // an upload.
    for (const std::string& text : list)
        if (!send(text + "\r\n")) return false;
    return true;
}

// Writes a text and waits up to 60 ticks, looking every 3 ticks, for a line holding the prompt.
bool putAwaitingPrompt(const std::string& text) {
    if (!PutModemPort(text.c_str())) return false;
    const std::uint32_t start = q7n::time::ticks();
    for (;;) {
        ModemLine line;
        GetModemLine(line);
        // The prompt may stand anywhere in the line. An older '>' still waiting would be taken for
        // this line's answer, which is why callers empty the modem buffer after each answered
        // line.
        if (line.view().find('>') != std::string_view::npos) return true;
        // The limit is tested after the look, so at least one look happens even when the write
        // itself took long.
        if (std::uint32_t(q7n::time::ticks() - start) >= std::uint32_t(kMacroLineTicks)) return false;
        waitSetupTicks(kMacroPollTicks);
    }
}

// Reading ends at the first entry that is empty or not a string, and what follows is dropped:
// ["a", "", "b"] gives just "a". Anything but an array gives an empty list.
ServiceList readList(const nlohmann::json& j) {
    ServiceList out;
    if (!j.is_array()) return out;
    for (const auto& t : j) {
        if (!t.is_string()) break;
        std::string s = t.get<std::string>();
        if (s.empty()) break;
        out.push_back(std::move(s));
    }
    return out;
}

// The two key names differ by kind of program: "macro10" and "macro11" for the doors, "in" and
// "out" for the tables. A part that is absent stays empty and later counts as sent.
MMCBSetupData::Program readProgram(const nlohmann::json& j, const char* first, const char* second) {
    MMCBSetupData::Program p;
    if (!j.is_object()) return p;
    if (j.contains("main")) p.main = readList(j["main"]);
    if (j.contains(first)) p.first = readList(j[first]);
    if (j.contains(second)) p.second = readList(j[second]);
    return p;
}

// The loaded flag is set only when the file exists and its root is an object; upload() refuses to
// send anything without it. Single absent keys do not clear it, they just leave their lists empty.
MMCBSetupData loadSetupData() {
    MMCBSetupData d;
    const auto bytes = q7n::res::rawFile("MMCBSetup.json");
    if (!bytes) {
        DebugPrintf("MMCBSetup.json is missing\n");
        return d;
    }
    // The last argument turns parser exceptions off. Damaged text then gives a discarded value,
    // which is not an object and so fails the next test.
    const nlohmann::json j = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!j.is_object()) {
        DebugPrintf("MMCBSetup.json is damaged\n");
        return d;
    }
    // The document is const, and operator[] on a const object may not be given an absent key, so
    // each access is preceded by contains().
    auto list = [&](const char* key) { return j.contains(key) ? readList(j[key]) : ServiceList{}; };
    d.base = list("base");
    d.inlineList = list("inline");
    d.inlineList2 = list("inline2");
    d.full16 = list("full16");
    d.full17 = list("full17");
    d.full18 = list("full18");
    d.microStep = list("microStep");
    d.origin = list("origin");
    if (j.contains("doorA")) d.doorA = readProgram(j["doorA"], "macro10", "macro11");
    if (j.contains("doorB")) d.doorB = readProgram(j["doorB"], "macro10", "macro11");
    if (j.contains("tables") && j["tables"].is_object()) {
        const auto& t = j["tables"];
        if (t.contains("350")) d.table350 = readProgram(t["350"], "in", "out");
        if (t.contains("650")) d.table650 = readProgram(t["650"], "in", "out");
        if (t.contains("9350")) d.table9350 = readProgram(t["9350"], "in", "out");
    }
    if (j.contains("models") && j["models"].is_object()) {
        for (const auto& [item, blocks] : j["models"].items()) {
            MMCBSetupData::ModelSet set;
            set.item = std::atoi(item.c_str());
            if (!blocks.is_object()) continue;
            // The library's default object type keeps its keys sorted, so the blocks are stored,
            // and later sent, in the text order of their keys and not in file order: "100" would
            // come before "19". Key "19" becomes the block "/@19"; a value that is not a string is
            // skipped.
            for (const auto& [block, line] : blocks.items())
                if (line.is_string()) set.blocks.emplace_back("/@" + block, line.get<std::string>());
            d.models.push_back(std::move(set));
        }
    }
    d.loaded = true;
    return d;
}

// The model set of an item, block by block; false at the first failure.
bool sendModelSet(int item) {
    // An item without a model set is a failure, unlike an empty list, so secondStage() does not go
    // on to the item's other lists.
    const MMCBSetupData::ModelSet* set = mmcbSetupData().model(item);
    if (!set) return false;
    for (const auto& [block, line] : set->blocks)
        if (!sendMMCBStringsParam(block.c_str(), line.c_str())) return false;
    return true;
}

// The parts go out in the order main, first, second, and the first unanswered line keeps the later
// parts from being sent.
bool sendProgram(const MMCBSetupData::Program& p) {
    return sendingDoorMacro2(p.main) && sendingDoorMacro2(p.first) && sendingDoorMacro2(p.second);
}

// The numbered list as one program line per entry, up to its first empty entry.
ServiceList penProgram(int listId) {
    ServiceList out;
    for (const std::string& s : q7n::res::stringList(listId)) {
        if (s.empty()) break;
        out.push_back(s);
    }
    return out;
}

// Sends the program header and, after its prompt, every line, each answered with '>'; then 6
// ticks. False when a line went unanswered.
bool sendPenProgram(const char* header, int listId) {
    // Old input is dropped before the header goes out, so that a '>' left from an earlier command
    // cannot pass for the header's answer.
    clearModemBuffer();
    if (!putAwaitingPrompt(header)) return false;
    clearModemBuffer();
    for (const std::string& line : penProgram(listId)) {
        if (!putAwaitingPrompt(line + "\r\n")) return false;
        clearModemBuffer();
    }
    waitSetupTicks(kPenLineTicks);
    return true;
}

// The marking programs of the newer camera path (capture board or USB3 camera) or new marking
// unit; the dialog's in-line check box forces the older ones.
bool gForceOldMarkingPrograms = false;
// Set by markingParameters() for the length of one marking upload. It lets the operator's choice
// select the newer programs even when none of the three hardware flags does.
bool gNewMarkingUnitChosen = false;

bool newMarkingPrograms() {
    // The force flag is tested first and wins over the hardware flags and the operator's choice
    // alike.
    if (gForceOldMarkingPrograms) return false;
    return isPCIVideo != 0 || isUSB3Video != 0 || gHasNewMarkingUint != 0 || gNewMarkingUnitChosen;
}

// These two programs are for boards with gMMCBIs198 set. The header is the first line, and each
// line carries its own "\r\n" because Write_mcd_3_4() sends the text unchanged.
const char* const kPen3Program[] = {"/@mcd3=10\r\n", "O -16\r\n", "O -15\r\n", "O -13\r\n",
                                    "T 10\r\n",      "O 13\r\n",  "LB 1\r\n",  "I 19 L*\r\n",
                                    "LP 1,\r\n",     "T 5\r\n",   "SE\r\n"};
const char* const kPen4Program[] = {"/@mcd4=10\r\n", "O -13\r\n", "O -16\r\n", "O -15\r\n",
                                    "T 5\r\n",       "O 15\r\n",  "LB 1\r\n",  "I 19 L*\r\n",
                                    "LP 1,\r\n",     "O -15\r\n", "T 20\r\n",  "SE\r\n"};

} // namespace

// The result points into the models vector. It stays valid because the only instance
// mmcbSetupData() hands out is never changed after loading. With duplicate item numbers the first
// set wins.
const MMCBSetupData::ModelSet* MMCBSetupData::model(int item) const {
    for (const ModelSet& m : models)
        if (m.item == item) return &m;
    return nullptr;
}

const MMCBSetupData& mmcbSetupData() {
    // The file is read at the first call and the result kept for the rest of the run, a failed
    // load included; a file put in place later is seen only after a restart.
    static const MMCBSetupData data = loadSetupData();
    return data;
}

// Splits the line at single spaces and sends each field under its own index: block "/@19" with "5
// 7" sends "/@19=0 5" and then "/@19=1 7". Two spaces in a row make an empty field that still uses
// up an index, so spacing in the data matters. A failure part way leaves the earlier fields
// already sent.
bool sendMMCBStringsParam(const char* block, const char* line) {
    if (!block || !line) return false;
    std::string_view rest(line);
    int n = 0;
    for (;;) {
        const std::size_t space = rest.find(' ');
        const std::string field(rest.substr(0, space));
        // Block, index, field and line ending must fit in 299 characters, because snprintf cuts
        // off the rest, line ending first.
        char cmd[300];
        std::snprintf(cmd, sizeof cmd, "%s=%d %s\r\n", block, n, field.c_str());
        if (sendToRobot(cmd) == 0) return false;
        // The end is tested after sending, so the last field, or a line without any space, still
        // goes out.
        if (space == std::string_view::npos) break;
        rest.remove_prefix(space + 1);
        ++n;
    }
    return true;
}

bool sendingDoorMacro2(std::span<const std::string> list) {
    for (const std::string& text : list) {
        if (!putAwaitingPrompt(text + "\r\n")) {
            char message[300];
            // The message shows the first line of the list, which identifies the program, and not
            // the line that went unanswered.
            std::snprintf(message, sizeof message, "Door macro Error:%s", list.front().c_str());
            doErrorOut2(q7n::PascalString(message).p());
            clearModemBuffer();
            return false;
        }
        clearModemBuffer();
    }
    // The steps from here on run once per list, after its last answered line, and for an empty
    // list too. The pause lets late output arrive before the buffer is emptied, so that the next
    // program starts without leftovers.
    long code = 0;
    q7n::hooks::Hooks<q7n::machine::ShellHooks>::get().termEvent(&code);
    waitSetupTicks(30);
    clearModemBuffer();
    return true;
}

bool sendingMacroList(std::span<const std::string> list) {
    return sendingDoorMacro2(list);
}

bool sendingTableMacro(int type) {
    const MMCBSetupData& d = mmcbSetupData();
    switch (type) {
    case 350:
        return sendProgram(d.table350);
    case 650:
        return sendProgram(d.table650);
    case 9350:
        return sendProgram(d.table9350);
    // A type without a table program has nothing to send, which is not a failure.
    default:
        return true;
    }
}

bool AddMicroStepTypeList() {
    if (!sendList(mmcbSetupData().microStep)) {
        stopAlert(kIncomplete);
        return false;
    }
    return true;
}

// Does not wait for prompts; the lines are paced by 6 ticks each. With the closing wait, the 11
// lines of program 3 take at least 72 ticks and the 12 lines of program 4 at least 78. Another
// program number sends nothing but still waits once and empties the buffer.
void Write_mcd_3_4(int program) {
    std::span<const char* const> lines;
    if (program == 3)
        lines = kPen3Program;
    else if (program == 4)
        lines = kPen4Program;
    for (const char* line : lines) {
        PutModemPort(line);
        waitSetupTicks(kPenLineTicks);
    }
    waitSetupTicks(kPenLineTicks);
    clearModemBuffer();
}

bool WriteMMCBPenUpStroke() {
    // This path reads no answers, so its true means only that the lines were written out, not that
    // the board accepted them.
    if (gMMCBIs198) {
        Write_mcd_3_4(4);
        return true;
    }
    // A non-zero in-line type selects the older list 153 here even when newMarkingPrograms() is
    // true.
    const bool older = gVelkoraInlineType != 0 || !newMarkingPrograms();
    return sendPenProgram("/@mcd4=13\r\n", older ? 153 : 163);
}

// Writes mcd3, mcd4 and mcd2 in that order. An unanswered mcd3 program ends the upload before the
// other two; a failed mcd4 program does not keep mcd2 from being sent.
void sendingMCBMarkingParam() {
    const bool newer = newMarkingPrograms();
    if (gMMCBIs198) {
        Write_mcd_3_4(3);
    } else if (!sendPenProgram("/@mcd3=13\r\n", newer ? 161 : 149)) {
        return;
    }
    WriteMMCBPenUpStroke();
    sendPenProgram("/@mcd2=4\r\n", newer ? 162 : 150);
    clearModemBuffer();
}

int SetMMCBPenUpStroke(double mm) {
    // The cast gives null both when there is no such axis and when the unit is of another class,
    // so one test covers both.
    auto* pen = dynamic_cast<CMarkingUnit*>(ePI04M_HasAxis(kExtraAxisKindMarking));
    if (!pen) return 0;
    // The stroke is handed over in hundredths of a millimetre with the remainder cut off, not
    // rounded: 2.5 becomes 250 and 1.259 becomes 125.
    return pen->setLiftupStroke(int(mm * 100.0)) ? 1 : 0;
}

int GetMarkPenLiftUpStroke() {
    auto* pen = dynamic_cast<CMarkingUnit*>(ePI04M_HasAxis(kExtraAxisKindMarking));
    if (!pen) return 0;
    // Integer division drops the last digit: 255 gives 25. A result of 0 can also mean that no
    // marking unit was found.
    return pen->liftupStroke() / 10;
}

namespace q7n::machine {

ServiceSetupHooks& serviceSetupHooks() {
    return hooks::Hooks<ServiceSetupHooks>::get();
}

namespace {

// The position of a name is its address: entry i labels the 32-bit setting at byte offset i * 4.
// Inserting, removing or reordering a name would put every later label on the wrong value.
constexpr const char* kConfigNames1[] = {
    "1cmDot",         "WaitRobot",        "SeekCount",      "ObjMinDot",     "ObjMaxDot",
    "DCellSize",      "CellAllowPercent", "LowCellPer",     "SeekOutM",      "SeekOutMExp",
    "SeekOutLStep",   "MojiDiffs",        "PutPCBX",        "PutPCBY",       "CalibPosX",
    "CalibPosY",      "ScalePosX",        "ScalePosY",      "DebugLevel",    "CarrierMarkerX",
    "CarrierMarkerY", "CarrierMarkerW",   "CarrierMarkerH", "MoveMaxX",      "MoveMaxY",
    "PrintItem",      "HueDiffLevel",     "SatuDiffLevel",  "HelpLightness", "LampHour",
    "InterOrg",       "HidePercent",      "AutoPause",      "SysConLast",    "LampTime",
    "CanSizeChang",   "XWinmm",           "YWinmm"};
// The same rule holds here, counted from kPrefSyscon2: entry 2, "PenOffX" being entry 6, lies at
// kPrefSyscon2 + 8.
constexpr const char* kConfigNames2[] = {
    "1cmDot2",         "1cmDotForDist",    "HomeSpeed",      "GeneSpeed",
    "MMCBResv1",       "MMCBResv2",        "PenOffX",        "PenOffY",
    "PenWait",         "kPenResv",         "PastLimit",      "GVMirror",
    "FilePreview",     "FileResv",         "QFBSActive",     "QFBSLineStop",
    "QFBSNGs",         "QFBSNGsTTL",       "PastLock",       "QFBSNGsResv",
    "M2MOffsetX",      "M2MOffsetY",       "PenHomePosX",    "PenHomePosY",
    "BadMarkLimit",    "LampIntervalNote", "StampFrequency", "UpDateMarkStampList",
    "MoveMinusLimitX", "MoveMinusLimitY",  "CellBlendLevel"};
// The counts are fixed at compile time, so a name added or lost by accident stops the build
// instead of shifting the export.
static_assert(std::size(kConfigNames1) == 38);
static_assert(std::size(kConfigNames2) == 31);

void configLine(std::string& out, const char* name, std::size_t offset) {
    char line[96];
    std::snprintf(line, sizeof line, "%s\t%ld\r", name, long(prefs::read<SInt32>(offset)));
    out += line;
}

// Writes all of text to an open descriptor; false on any error.
bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        // write() may accept only part of the text, so the loop goes on with the remainder. A
        // result of 0 counts as an error, which keeps the loop from running forever.
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0) return false;
        text.remove_prefix(std::size_t(n));
    }
    return true;
}

} // namespace

// Gives 71 lines, each a name, a tab, a value and a carriage return: the 38 first names, the
// settings version, the password line and the 31 names of the second block.
std::string configText() {
    std::string out;
    for (std::size_t i = 0; i < std::size(kConfigNames1); ++i) configLine(out, kConfigNames1[i], i * 4);
    configLine(out, "SysConVersion", kPrefSettingsVersion);
    char password[256] = {};
    out += "PassWord\t";
    out += getMyPassWord(password, 1) && password[0] ? password : "????";
    out += "\r";
    for (std::size_t i = 0; i < std::size(kConfigNames2); ++i)
        configLine(out, kConfigNames2[i], kPrefSyscon2 + i * 4);
    return out;
}

OSErr exportConfigTXT(const std::filesystem::path& path) {
    FSSpec target{};
    if (stringToFSSpec(path.c_str(), &target) != 0) return diskError(dirNFErr);
    // The text goes into a hidden file beside the target first: the old file is replaced only by a
    // complete new one.
    std::filesystem::path temp = path;
    // "Config.txt" is written as ".Config.txt.part" in the same folder, so the later replacement
    // stays within one directory.
    temp.replace_filename("." + path.filename().string() + ".part");
    const std::string text = configText();
    OSErr err = noErr;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        err = errno == ENOENT ? dirNFErr : ioErr;
    } else {
        // The data is forced to disk before the old file is replaced; otherwise a power loss could
        // leave the new name with incomplete contents.
        const bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
        // errno is saved at once because close() may overwrite it, and the choice between a full
        // disk and a general error depends on it.
        const int errnoAfter = errno;
        ::close(fd);
        if (!ok) err = errnoAfter == ENOSPC || errnoAfter == EFBIG ? dskFulErr : ioErr;
    }
    if (err == noErr) {
        fm::writeFinderCodes(temp, FOUR_CHAR_CODE("TEXT"), FOUR_CHAR_CODE("ttxt"));
        FSSpec from{};
        err = fm::makeSpec(temp, &from);
        if (err == noErr) err = fm::replaceFile(from, target);
    }
    if (err != noErr) {
        std::error_code ec;
        // The overload with an error code does not throw, so a failed clean-up cannot hide the
        // error that is reported and returned.
        std::filesystem::remove(temp, ec);
        diskError(err);
        return err;
    }
    return noErr;
}

QvlStaffSetup::QvlStaffSetup() {
    // Micro step starts checked, so an upload adds its parameters unless the box is cleared or the
    // set is complete.
    checks_[kQvlMicroStep] = true;
}

// Item numbers count from 1 and index the array directly. Numbers outside the range read as
// unchecked, and setChecked() ignores them without a notification.
bool QvlStaffSetup::checked(short item) const {
    return item > 0 && item <= kQvlItemCount && checks_[std::size_t(item)];
}

void QvlStaffSetup::setChecked(short item, bool on) {
    if (item <= 0 || item > kQvlItemCount) return;
    checks_[std::size_t(item)] = on;
    notify();
}

void QvlStaffSetup::notify() {
    if (changed) changed();
}

// Returns true only for the leaving item, after leave() has done its work. The option key matters
// for the marking item alone.
bool QvlStaffSetup::hit(short item, bool optionKey) {
    switch (item) {
    case kQvlLeave:
        leave();
        return true;
    case kQvlExport:
        exportConfig();
        return false;
    case kQvlMarking:
        markingParameters(optionKey);
        return false;
    case kQvlMicroStep:
    case kQvlInline:
    case kQvlOption9:
    case kQvlOption10:
    case kQvlOption11:
    case kQvlOption14:
    case kQvlOption15:
    case kQvlOption20:
    case kQvlHasZAxis:
        setChecked(item, !checked(item));
        return false;
    case kQvlUpload3:
    case kQvlUpload4:
    case kQvlUpload5:
    case kQvlUpload13:
    case kQvlFull16:
    case kQvlFull17:
    case kQvlFull18:
    case kQvlDoorA:
    case kQvlUpload21:
    case kQvlModel22:
    case kQvlModel23:
    case kQvlModel24:
    case kQvlDoorB:
        upload(item);
        return false;
    default:
        return false;
    }
}

// The first stage of the question-decided items: whether the upload is a complete set, and the
// configuration word the answers give.
bool QvlStaffSetup::complete(short item, long* word) {
    *word = 0;
    switch (item) {
    case kQvlModel22:
    case kQvlModel23:
        // The box is set, not just assumed, because upload() reads it again when it sends
        // "/@49=23".
        setChecked(kQvlMicroStep, true);
        // The answers add up to one word: RGB with an automatic table gives 0x310 + 0x40 = 0x350;
        // neither RGB nor DOAL and no table leaves 0x510.
        if (askYes("Is this a type RGB LED ?"))
            *word = 0x310;
        else
            *word = askYes("Is it a DOAL lighting type?") ? 0x190 : 0x510;
        if (askYes("Is it an automatic table-type?")) *word += 0x40;
        return true;
    case kQvlModel24:
        setChecked(kQvlMicroStep, true);
        *word = checked(kQvlInline) ? 0x1110 : 0x1100;
        if (askYes("Is this a type RGB LED ?"))
            *word += 0x200;
        else
            *word += askYes("Is it a DOAL lighting type?") ? 0x80 : 0x400;
        if (askYes("Is it an automatic table-type?")) *word += 0x40;
        return true;
    case kQvlDoorB:
        // These boxes add their own bits later in upload(). With RGB, and the in-line box and
        // option 11 clear, the word grows from 0x9340 by 0x10, 0x80 and 0x4000 to 0xD3D0, sent as
        // 54224.
        for (short i : {kQvlMicroStep, kQvlOption14, kQvlOption20, kQvlHasZAxis}) setChecked(i, true);
        *word = askYes("Is this a type RGB LED ?") ? 0x9340 : 0x9140;
        return true;
    case kQvlFull16:
    case kQvlFull17:
    case kQvlFull18:
        return true;
    default:
        return false;
    }
}

// The item's own lists and programs; false when a command failed (the rest of the stage is left).
bool QvlStaffSetup::secondStage(short item, long word) {
    const MMCBSetupData& d = mmcbSetupData();
    switch (item) {
    case kQvlUpload3:
        return send("/@19=10 43005\r\n") && send("/@29=10 35005\r\n");
    case kQvlUpload4:
        return send("/@19=10 33500\r\n") && send("/@29=10 30000\r\n");
    case kQvlUpload5:
        for (const char* c : {"/@19=10 50005\r\n", "/@29=10 43205\r\n", "/@19=4 15400\r\n",
                              "/@29=4 15400\r\n", "/@29=7 170\r\n", "/@29=8 170\r\n"})
            if (!send(c)) return false;
        return true;
    case kQvlUpload13:
        return sendList(d.inlineList2);
    case kQvlFull16:
        return sendList(d.full16);
    case kQvlFull17:
        return sendList(d.full17);
    case kQvlFull18:
        return sendList(d.full18);
    case kQvlDoorA:
        if (!sendModelSet(item) || !sendProgram(d.doorA)) return false;
        waitSetupTicks(15);
        clearModemBuffer();
        // The setting is changed only after the model set and the door program both went through.
        prefs::write<SInt32>(kPrefUseDCommand, 1);
        return true;
    case kQvlUpload21:
        return sendModelSet(item);
    case kQvlModel22:
    case kQvlModel23:
    case kQvlModel24: {
        if (!sendModelSet(item) || !sendList(d.origin)) return false;
        // None of the starting words in complete() contains bit 0x40, so it tells exactly whether
        // the automatic table question was answered with yes.
        if ((word & 0x40) == 0) return true;
        return sendingTableMacro(item == kQvlModel22 ? 350 : item == kQvlModel23 ? 650 : 9350);
    }
    case kQvlDoorB:
        if (!sendModelSet(item) || !sendList(d.origin) || !sendProgram(d.doorB)) return false;
        waitSetupTicks(15);
        clearModemBuffer();
        return true;
    default:
        return true;
    }
}

void QvlStaffSetup::upload(short item) {
    // Without the machine data nothing is sent: stores and a configuration word after no
    // configuration would leave the board with its old axes under a new machine's options.
    if (!mmcbSetupData().loaded) {
        stopAlert(kIncomplete);
        return;
    }
    // Set before the first command, so that even an upload that breaks off makes leave() identify
    // the controller again.
    sent_ = true;
    long word = 0;
    // complete() stands first in the condition so that it runs for every item: besides its result
    // it asks the questions, sets check boxes and fills in the word.
    const bool completeSet = complete(item, &word) || item == kQvlDoorA || item == kQvlUpload21;
    // This differs from completeSet: kQvlDoorA and kQvlUpload21 skip the later additions as
    // complete sets do, but they still need the base list first.
    const bool questioned = item == kQvlModel22 || item == kQvlModel23 || item == kQvlModel24 ||
                            item == kQvlDoorB || item == kQvlFull16 || item == kQvlFull17 ||
                            item == kQvlFull18;
    if (!questioned && !sendList(mmcbSetupData().base)) {
        stopAlert(kIncomplete);
        return;
    }
    secondStage(item, word);

    send("/@19=99\r\n");
    send("/@29=99\r\n");
    send("/@39=99\r\n");
    note("completed setting of parameters.");

    if (!completeSet && checked(kQvlMicroStep)) {
        note("Next add micro step version parameters.");
        if (AddMicroStepTypeList()) {
            send("/@19=99\r\n");
            send("/@29=99\r\n");
            send("/@49=99\r\n");
            note("completed setting of micro step parameters.");
        }
    }

    char cmd[64];
    if (checked(kQvlInline)) {
        if (!completeSet) {
            sendList(mmcbSetupData().inlineList);
            // For this item the second list already went out in secondStage(). It goes again here
            // so that it comes after the in-line list.
            if (item == kQvlUpload13) sendList(mmcbSetupData().inlineList2);
        }
        prefs::write<SInt32>(kPrefDistanceSpeed, 1);
        // Each box adds a separate bit: options 9 and 14 give 1 + 2 + 0x10 = 19, sent as "/@49=19
        // 19".
        long w = 1;
        if (checked(kQvlOption9)) w += 2;
        if (checked(kQvlOption10)) w += 4;
        if (checked(kQvlOption11)) w += 8;
        if (checked(kQvlOption14)) w += 0x10;
        if (checked(kQvlOption15)) w += 0x20;
        if (checked(kQvlOption20)) w += 0x80;
        send("/@49=23 1000\r\n");
        if (checked(kQvlHasZAxis)) w += 0x4000;
        word_ = w;
        std::snprintf(cmd, sizeof cmd, "/@49=19 %ld\r\n", w);
        send(cmd);
        send("/@49=99\r\n");
        return;
    }
    std::snprintf(cmd, sizeof cmd, "/@49=23 %d\r\n", checked(kQvlMicroStep) ? 1 : 0);
    send(cmd);
    // Starts from the word the questions gave, 0 for items without any. Options 9, 10 and 15 have
    // no effect on this path. kQvlDoorA with no option checked gives 0x40, sent as 64.
    long w = word;
    if (checked(kQvlOption11)) w += 8;
    if (checked(kQvlOption14)) w += 0x10;
    if (checked(kQvlOption20)) w += 0x80;
    if (item == kQvlDoorA) w += 0x40;
    if (checked(kQvlHasZAxis)) w += 0x4000;
    word_ = w;
    std::snprintf(cmd, sizeof cmd, "/@49=19 %ld\r\n", w);
    send(cmd);
    send("/@49=99\r\n");
    // secondStage() sent 50005 for the same parameter; with option 11 the value 52005 replaces it,
    // followed by its own "/@19=99". The in-line path returns earlier and does not get here.
    if (item == kQvlUpload5 && checked(kQvlOption11)) {
        send("/@19=10 52005\r\n");
        send("/@19=99\r\n");
    }
}

void QvlStaffSetup::markingParameters(bool option) {
    sent_ = true;
    // Must be set before sendingMCBMarkingParam(), which reads it through newMarkingPrograms() to
    // choose between the newer and older lists.
    gNewMarkingUnitChosen = option;
    if (option)
        note("A new marking unit is fitted.");
    else
        note("An old marking unit is fitted.");
    // This first command also serves as the test of the board: when it fails, no marking program
    // is sent and the choice is taken back.
    if (!send(option ? "/@39=26 3\r\n" : "/@39=26 1\r\n")) {
        note("Is this old MCB unit ?");
        gNewMarkingUnitChosen = false;
        return;
    }
    // With the in-line box checked the older programs are sent even if the operator chose the new
    // unit. Both flags are cleared afterwards, so that later calls from elsewhere go by the
    // hardware flags again.
    gForceOldMarkingPrograms = checked(kQvlInline);
    sendingMCBMarkingParam();
    gForceOldMarkingPrograms = false;
    gNewMarkingUnitChosen = false;
    send("/@39=99\r\n");
    note("completed setting of marking parameters.");
}

void QvlStaffSetup::exportConfig() {
    const auto path = hooks::Hooks<ui::UtilityHooks>::get().chooseDestination(kConfigFileName);
    // No path means that no destination was chosen, and nothing is written. The export's result is
    // not needed here, as exportConfigTXT() reports its errors itself.
    if (!path) return;
    exportConfigTXT(*path);
}

// After an upload the remembered identity may no longer match the board, so all of it is reset
// before getControlerType() asks again. The buffer is emptied first so that leftover upload
// answers are not read as the identification, and once more after a pause for late output.
// Clearing sent_ makes a second call do nothing.
void QvlStaffSetup::leave() {
    if (!sent_) return;
    gContType = 0;
    runPort().setHasMarkingUnit(0);
    gIsMicroStepMMCB = false;
    gVelkoraInlineType = 0;
    gMachineFlags = 0;
    clearModemBuffer();
    gContType = getControlerType();
    waitSetupTicks(12);
    clearModemBuffer();
    sent_ = false;
}

} // namespace q7n::machine

void forQvlStaff() {
    q7n::machine::serviceSetupHooks().runQvlStaffDialog();
}

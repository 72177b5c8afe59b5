// The controller set-up for service staff: the dialog that loads a controller board with the
// machine's configuration (axis parameter blocks, input and output definitions, the door, table
// and marking-pen macro programs, the configuration word of the machine's options), its upload
// operations, the export of the main settings to "Config.TXT" and the marking pen's lift-up
// stroke.
//
// The board's configuration for each machine model is machine data, not code: the setting lists,
// model parameter sets, door and table programs are read from the resource file "MMCBSetup.json",
// the marking-pen programs of boards other than the 198 type from the numbered lists 149, 150,
// 153, 161, 162 and 163.
//
// Commands go through the command channel (sendToRobot waits for the prompt); a macro program
// goes line by line straight onto the controller line, each line awaited for its prompt '>' for
// 60 ticks. A line left unanswered ends that program with "Door macro Error:%s" (the program's
// first line); the rest of it is not sent.
//
// QvlStaffSetup is the dialog without its window: the check boxes by item, the questions (asked
// through the alert calls) and the uploads. The window (machine/panels) shows it and hands item
// hits back. Leaving re-identifies the controller only when something was sent. Main thread only.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

// Items of dialog 155.
enum : short {
    kQvlLeave = 1,
    kQvlExport = 2,
    kQvlUpload3 = 3,
    kQvlUpload4 = 4,
    kQvlUpload5 = 5,
    kQvlMarking = 6,
    kQvlMicroStep = 7,
    kQvlInline = 8,
    kQvlOption9 = 9,
    kQvlOption10 = 10,
    kQvlOption11 = 11,
    kQvlHistory = 12,
    kQvlUpload13 = 13,
    kQvlOption14 = 14,
    kQvlOption15 = 15,
    kQvlFull16 = 16,
    kQvlFull17 = 17,
    kQvlFull18 = 18,
    kQvlDoorA = 19,
    kQvlOption20 = 20,
    kQvlUpload21 = 21,
    kQvlModel22 = 22,
    kQvlModel23 = 23,
    kQvlModel24 = 24,
    kQvlHasZAxis = 25,
    kQvlDoorB = 26,
    kQvlItemCount = 26,
};

// The version history shown in item 12.
inline constexpr const char* kQvlVersionHistory =
    "Version 3.2   03.11.11\rVersion 3.3   04.4.8\rVersion 3.4   "
    "05.1.28\rVersion 3.4.6   06.3.3\rVersion 4.7.3   13.3.22";
// The file name the export proposes.
inline constexpr const char* kConfigFileName = "Config.TXT";

// A list of command texts (the empty text that ends a stored list is not part of it).
using ServiceList = std::vector<std::string>;

// The machine data of the set-up, read once from "MMCBSetup.json".
struct MMCBSetupData {
    struct Program {
        ServiceList main, first, second; // door: main, macro 10, macro 11; table: main, in, out
    };
    ServiceList base, inlineList, inlineList2, full16, full17, full18, microStep, origin;
    Program doorA, doorB, table350, table650, table9350;
    // Model parameter sets by item (19, 21, 22, 23, 24, 26): block ("/@19" ...) and its line.
    struct ModelSet {
        int item = 0;
        std::vector<std::pair<std::string, std::string>> blocks;
    };
    std::vector<ModelSet> models;
    const ModelSet* model(int item) const;
    bool loaded = false;
};
const MMCBSetupData& mmcbSetupData();

// Splits line at each space and sends field n as "%s=%d %s\r\n" (block, n, field) with
// sendToRobot; false at the first command that fails.
bool sendMMCBStringsParam(const char* block, const char* line);
// Each text with "\r\n" on the controller line, each awaited for '>' (polled every 3 ticks for 60
// ticks); a text left unanswered: the error alert "Door macro Error:%s" with the list's first text
// and false (the rest is not sent). The line buffer is cleared after each text; at the end pending
// button presses are handled, 30 ticks pass and the buffer is cleared.
bool sendingDoorMacro2(std::span<const std::string> list);
// The same, for the service terminal.
bool sendingMacroList(std::span<const std::string> list);
// Table type 350, 650 or 9350: its main, table-in and table-out lists, stopping at the first
// failure; other values send nothing (true).
bool sendingTableMacro(int type);
// The micro-step list with sendToRobot; the stop alert "The transmission of parameters is
// incomplete." and false at the first failure.
bool AddMicroStepTypeList();
// The marking-pen programs: pen 3 on the 198-type board, else lists 161 or 149; the pen-up
// program; then lists 162 or 150.
void sendingMCBMarkingParam();
// Pen program 3 or 4 of the 198-type board, 6 ticks after each line.
void Write_mcd_3_4(int program);
// The pen-up program; true when every line was answered.
bool WriteMMCBPenUpStroke();
// The marking pen's lift-up stroke through the extra-axis unit's marking axis: set to mm x 100
// (truncated), the unit's result; read back in tenths of a millimetre. 0 without the axis.
int SetMMCBPenUpStroke(double mm);
int GetMarkPenLiftUpStroke();

namespace q7n::machine {

// The 71 lines of "Config.TXT", each "%s\t%ld\r" (the password line "PassWord\t<password>\r",
// "????" when none is stored).
std::string configText();
// Writes configText() to path: into a temporary file beside it, then renamed over it, so that a
// failed export leaves the previous file as it was. Type 'TEXT', creator 'ttxt'. A file error is
// reported by the disk-error alert and returned; noErr on success.
OSErr exportConfigTXT(const std::filesystem::path& path);

// What the dialog asks of the window toolkit above the machine. Until the window registers, the
// dialog does not open. (The export's save dialog is the platform's file-destination question.)
struct ServiceSetupHooks {
    static constexpr const char* kHookBag = "machine.serviceSetup";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Runs dialog 155 modally until item 1.
    Slot<void()> runQvlStaffDialog{"runQvlStaffDialog", [] {}};
};
ServiceSetupHooks& serviceSetupHooks();

class QvlStaffSetup {
public:
    // Item 7 checked; every other check box off.
    QvlStaffSetup();

    bool checked(short item) const;
    void setChecked(short item, bool on);

    // An item hit: check boxes toggle, buttons run their operation. Item 1 leaves (true).
    bool hit(short item, bool optionKey = false);
    // The uploads of items 3 to 5, 13, 16 to 19, 21 to 24 and 26.
    void upload(short item);
    // Item 6; option selects the new marking unit.
    void markingParameters(bool option);
    // Item 2: the save dialog, then the export.
    void exportConfig();
    // Item 1: re-identifies the controller when anything was sent.
    void leave();

    bool sentAnything() const { return sent_; }
    // The configuration word last sent with "/@49=19" (-1 before any).
    long configurationWord() const { return word_; }
    // Told after every change of the check boxes.
    std::function<void()> changed;

private:
    bool complete(short item, long* word);
    bool secondStage(short item, long word);
    void notify();

    std::array<bool, kQvlItemCount + 1> checks_{};
    bool sent_ = false;
    long word_ = -1;
};

} // namespace q7n::machine

// Runs the dialog (the window registered by the machine's panels).
void forQvlStaff();

extern template class q7n::hooks::Hooks<q7n::machine::ServiceSetupHooks>;

// Invariants: rows with a configuration id always hold the preference record's values (they are
// refreshed whenever the rows come from the file and stored from the rows only by OK). While
// nowEditting_ is set the table is changing its own marks, and the mark observer does nothing.
#include "machine/loader_manual.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "machine/loader_channel.h"
#include "machine/loader_panel.h"
#include "machine/loader_sequencer.h"
#include "machine/machine_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/base/not_yet.h"
#include "platform/system/folders.h"
#include "platform/system/property_list.h"
#include "platform/ui/command_buttons.h"
#include "platform/ui/sounds.h"

namespace q7n::machine {
namespace {

constexpr long kLoaderManualMinSpeed = 10;
constexpr long kLoaderManualMaxSpeed = 590;
constexpr SInt32 kLoaderManualMaxClamp = 500;
constexpr long kLoaderManualPlateWaitTicks = 30;
constexpr short kLoaderManualRunCommand = 6;
constexpr short kLoaderManualButtonTag = 7;
// Highest configuration id accepted from the stored file. It has to grow together with
// kLoaderManualPrefRows and the switches in loaderManualPrefValue and saveData, or a saved table
// with the new row is refused as a whole.
constexpr int kLoaderManualLastPrefRow = 6;

// A row backed by the preference record. An empty command means the loader is never asked for that
// value, so it comes from the preferences alone.
struct LoaderManualPrefRow {
    int id;
    const char* name;
    const char* command;
};

constexpr LoaderManualPrefRow kLoaderManualPrefRows[] = {
    {1, "Import speed", "LS1"}, {2, "export speed", "LS2"}, {3, "clamping", ""},
    {4, "Board thickness", ""}, {5, "pin drop", ""},        {6, "A pin rises after board maintenance", ""},
};

struct LoaderManualSwitchRow {
    const char* name;
    int value;
};

// The names are the loader's own texts: the double spaces line the short values up.
constexpr LoaderManualSwitchRow kLoaderManualSW1Rows[] = {
    {"SW1=1  Conveyer R->L", 1},
    {"SW1=5  Conveyer R->L, SMEMA", 5},
    {"SW1=9  Conveyer R->L, Sensor Stop", 9},
    {"SW1=13 Conveyer R->L, SMEMA, Sensor Stop", 13},
    {"SW1=17 Conveyer L->R", 17},
    {"SW1=21 Conveyer L->R, SMEMA", 21},
    {"SW1=25 Conveyer L->R, Sensor Stop", 25},
    {"SW1=29 Conveyer L->R, SMEMA, Sensor Stop", 29},
};

SInt32 loaderPref(std::size_t offset) {
    return prefs::read<SInt32>(offset);
}

void setLoaderPref(std::size_t offset, SInt32 value) {
    prefs::write<SInt32>(offset, value);
}

// The value a preference row shows.
double loaderManualPrefValue(int id) {
    // Clamping and board thickness are stored negative and shown positive, so a stored -150 shows
    // as 1.5. The pin drop keeps its sign: a stored -300 shows as -3.0. saveData reverses these
    // signs, so both must change together.
    switch (id) {
    case 1:
        return loaderPref(kPrefLoaderInSpeed);
    case 2:
        return loaderPref(kPrefLoaderOutSpeed);
    case 3:
        return -double(loaderPref(kPrefLoaderClampAllowance)) / 100.0;
    case 4:
        return -double(loaderPref(kPrefLoaderBoardThickness)) / 100.0;
    case 5:
        return double(loaderPref(kPrefLoaderPinDrop)) / 100.0;
    case 6:
        return (loaderPref(kPrefInlineFlags) & 1) != 0 ? 1.0 : 0.0;
    default:
        return 0;
    }
}

// Millimetres shown to 0.01 mm units; rounded, so that 0.29 mm is 29 and not 28.
SInt32 loaderManualUnits(double mm, double scale) {
    // The scale carries the sign as well: 1.5 mm with -100 gives -150, and with 100 it gives 150.
    return SInt32(std::lround(mm * scale));
}

long clampSpeed(long speed) {
    return std::clamp(speed, kLoaderManualMinSpeed, kLoaderManualMaxSpeed);
}

// Stores a conveyor speed and sends it; the speed stored.
long storeSpeed(long typed, std::size_t offset, const char* word) {
    // Limited before it is stored, so the record, the frame and the returned value agree: 700
    // typed becomes 590 in all three. Without an in-line type no frame goes out, but the
    // preference is still stored.
    const long speed = clampSpeed(typed);
    setLoaderPref(offset, SInt32(speed));
    char frame[32];
    std::snprintf(frame, sizeof frame, "%s=%ld", word, speed);
    sendVelkoraInlineFrame(frame);
    return speed;
}

// Rejects both the empty command of the preference rows and the one-character "?" of a newly added
// row, so neither is ever sent or asked.
bool hasLoaderWord(const std::string& command) {
    return command.size() >= 2;
}

// One stored row, or the reason it is refused.
std::optional<LoaderCommandRow> rowFromValue(const plist::Value& v, std::string& why) {
    const plist::Dict* d = v.dict();
    if (!d) {
        why = "a row is not a dictionary";
        return std::nullopt;
    }
    LoaderCommandRow row;
    const plist::Value* name = v.find("ItemName");
    const plist::Value* command = v.find("command");
    const plist::Value* value = v.find("value");
    const plist::Value* editable = v.find("editable");
    const plist::Value* id = v.find("sysconID");
    if (!name || !name->string()) {
        why = "a row has no name";
        return std::nullopt;
    }
    row.ItemName = *name->string();
    if (command && !command->string()) {
        why = "the command of \"" + row.ItemName + "\" is not a text";
        return std::nullopt;
    }
    if (command) row.command = *command->string();
    // The finite test keeps NaN and infinity out of the table, since values are later converted to
    // whole numbers for the frames and the preferences.
    if (!value || !(value->isInteger() || value->isReal()) || !std::isfinite(*value->number())) {
        why = "the value of \"" + row.ItemName + "\" is not a number";
        return std::nullopt;
    }
    row.value = *value->number();
    if (editable && !editable->isBool()) {
        why = "the editable mark of \"" + row.ItemName + "\" is not a Boolean";
        return std::nullopt;
    }
    row.editable = editable && std::get<bool>(editable->storage());
    // isInteger has to come before std::get, which throws when the value holds another type. An id
    // outside 0 to 6 would have no preference behind it.
    if (!id || !id->isInteger() || std::get<std::int64_t>(id->storage()) < 0 ||
        std::get<std::int64_t>(id->storage()) > kLoaderManualLastPrefRow) {
        why = "the configuration id of \"" + row.ItemName + "\" is not 0 to 6";
        return std::nullopt;
    }
    row.sysconID = int(std::get<std::int64_t>(id->storage()));
    // Both marks are optional, but their type is checked here because the reads below use
    // std::get<bool>, which would throw on anything else.
    for (const char* key : {"registered", "last_registered"}) {
        const plist::Value* mark = v.find(key);
        if (mark && !mark->isBool()) {
            why = std::string("the ") + key + " mark of \"" + row.ItemName + "\" is not a Boolean";
            return std::nullopt;
        }
    }
    if (const plist::Value* mark = v.find("registered")) row.registered = std::get<bool>(mark->storage());
    // Left empty when the key is absent: empty is a state of its own, used for rows that lost
    // their mark to another row.
    if (const plist::Value* mark = v.find("last_registered"))
        row.last_registered = std::get<bool>(mark->storage());
    return row;
}

plist::Value valueFromRow(const LoaderCommandRow& row) {
    plist::Dict d;
    d["ItemName"] = row.ItemName;
    d["command"] = row.command;
    d["value"] = row.value;
    d["editable"] = row.editable;
    d["sysconID"] = row.sysconID;
    d["registered"] = row.registered;
    // Written only when set, so an empty last mark is still empty after saving and loading.
    if (row.last_registered) d["last_registered"] = *row.last_registered;
    return d;
}

} // namespace

// ---- the manual command table ----

std::filesystem::path LoaderManual::dataPath() {
    return folders::mapPath("~/Library/Application Support/velkora_AOI/LoaderParam");
}

// The order matters. Clearing comes first because initialize_controller appends, and a second
// opening would otherwise double the rows. The switch rows must be in place before the loader is
// asked, because its answer decides which of them is marked.
void LoaderManual::open() {
    rows_.clear();
    if (!loadData()) initialize_controller();
    addCommand_SW1();
    initialize_from_loader();
}

bool LoaderManual::loadData() {
    const std::filesystem::path path = dataPath();
    plist::ReadStatus status = plist::ReadStatus::Ok;
    // A file that is no property list is reported (and kept aside) by the reader itself.
    std::optional<plist::Value> stored = plist::readSettingsFile(path, "LoaderParam", &status);
    if (!stored) return false;
    const plist::Array* list = stored->array();
    if (!list) {
        reportFault("LoaderParam",
                    "refused " + path.string() + ": not a list of rows; going on with the defaults");
        return false;
    }
    // Rows are collected aside and swapped in only when every one has passed, so one bad row
    // refuses the whole file and leaves rows_ untouched for the defaults.
    std::vector<LoaderCommandRow> read;
    for (const plist::Value& v : *list) {
        std::string why;
        auto row = rowFromValue(v, why);
        if (!row) {
            reportFault("LoaderParam",
                        "refused " + path.string() + ": " + why + "; going on with the defaults");
            return false;
        }
        read.push_back(std::move(*row));
    }
    if (read.empty()) return false;
    rows_ = std::move(read);
    // The file's values for rows with an id are overwritten here; the preference record wins over
    // an older table file.
    refreshPreferenceRows();
    return true;
}

void LoaderManual::refreshPreferenceRows() {
    for (LoaderCommandRow& row : rows_)
        if (row.sysconID != 0) row.value = loaderManualPrefValue(row.sysconID);
}

// Stores the preferences and sends the speeds first, then writes the file. A failed write
// therefore returns false with the preferences already changed.
bool LoaderManual::saveData() {
    for (LoaderCommandRow& row : rows_) {
        switch (row.sysconID) {
        case 1:
            // The limited speed goes back into the row, so the file holds what was stored: 600.7
            // is cut to 600 and then limited to 590.
            row.value = double(storeSpeed(long(row.value), kPrefLoaderInSpeed, "LS1"));
            break;
        case 2:
            row.value = double(storeSpeed(long(row.value), kPrefLoaderOutSpeed, "LS2"));
            break;
        case 3:
            setLoaderPref(kPrefLoaderClampAllowance, loaderManualUnits(row.value, -100.0));
            break;
        case 4:
            setLoaderPref(kPrefLoaderBoardThickness, loaderManualUnits(row.value, -100.0));
            break;
        case 5:
            setLoaderPref(kPrefLoaderPinDrop, loaderManualUnits(row.value, 100.0));
            break;
        case 6: {
            const SInt32 flags = loaderPref(kPrefInlineFlags);
            // Only bit 0 belongs to this row. The other bits must survive, as bit 0x2 of the same
            // word decides whether a speed change counts as a program change.
            setLoaderPref(kPrefInlineFlags, row.value != 0 ? (flags | 1) : (flags & ~1));
            break;
        }
        default:
            break;
        }
    }
    plist::Array list;
    for (const LoaderCommandRow& row : rows_) list.push_back(valueFromRow(row));
    const std::filesystem::path path = dataPath();
    std::error_code ec;
    // The error code form does not throw; a folder that could not be made shows up as a failed
    // write just below.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (plist::writeFile(path, plist::Value(std::move(list)))) return true;
    reportFault("LoaderParam", "could not write " + path.string());
    return false;
}

void LoaderManual::initialize_controller() {
    for (const LoaderManualPrefRow& p : kLoaderManualPrefRows) {
        LoaderCommandRow row;
        row.ItemName = p.name;
        row.command = p.command;
        row.sysconID = p.id;
        row.editable = false;
        rows_.push_back(std::move(row));
    }
    refreshPreferenceRows();
}

void LoaderManual::addCommand_SW1() {
    for (const LoaderManualSwitchRow& s : kLoaderManualSW1Rows) {
        // Matched by name, not by value, so rows from the file keep their marks. A renamed switch
        // row no longer matches, and its default is added again at the next opening.
        const bool present = std::any_of(rows_.begin(), rows_.end(),
                                         [&](const LoaderCommandRow& r) { return r.ItemName == s.name; });
        if (present) continue;
        LoaderCommandRow row;
        row.ItemName = s.name;
        row.command = "SW1";
        row.value = s.value;
        row.editable = true;
        row.sysconID = 0;
        rows_.push_back(std::move(row));
    }
}

void LoaderManual::initialize_from_loader() {
    for (LoaderCommandRow& row : rows_) {
        if (row.sysconID == 0 || !hasLoaderWord(row.command)) continue;
        // Applies to the two speed rows, "LS1" and "LS2". The answer replaces only the value
        // shown; the preference follows when saveData runs. Without a reply the preference's value
        // stays.
        const short answer = GetVelkoraInlineNum((row.command + "=").c_str());
        if (answer != -1) row.value = answer;
    }
    // Each distinct word is asked once, because a query may wait up to 0.5 s: the eight "SW1" rows
    // cost one query instead of eight.
    std::vector<std::string> words;
    for (const LoaderCommandRow& row : rows_)
        if (row.sysconID == 0 && hasLoaderWord(row.command) &&
            std::find(words.begin(), words.end(), row.command) == words.end())
            words.push_back(row.command);
    nowEditting_ = true;
    for (const std::string& word : words) {
        const short answer = GetVelkoraInlineNum((word + "=").c_str());
        // No reply leaves the word's marks as they came from the file.
        if (answer == -1) continue;
        for (LoaderCommandRow& row : rows_) {
            if (row.command != word) continue;
            // An answer of 13 marks the "SW1" row with value 13 and unmarks the others. If no row
            // has the answered value, the word is left without a mark.
            const bool chosen = long(row.value) == answer;
            row.registered = chosen;
            // The last mark is set along with the mark, so that registeredChanged does not take
            // the loader's answer for an operator's change and send it back.
            row.last_registered = chosen ? std::optional<bool>(true) : std::nullopt;
        }
    }
    nowEditting_ = false;
}

void LoaderManual::addobject() {
    LoaderCommandRow row;
    char name[64];
    // The number is the row count plus one: with 14 rows the new one is "Unknow name15". It can
    // repeat after rows have been removed.
    std::snprintf(name, sizeof name, "Unknow name%d", int(rows_.size()) + 1);
    row.ItemName = name;
    row.command = "?";
    row.value = 0.0;
    row.editable = true;
    row.sysconID = 0;
    rows_.push_back(std::move(row));
}

void LoaderManual::removebject(std::vector<std::size_t> indices) {
    // Sorted, freed of duplicates and erased from the back, so that an erase never shifts an index
    // still to come. For 5, 2, 5 row 5 goes first, then row 2; a repeated 5 would have taken its
    // neighbour too.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (auto it = indices.rbegin(); it != indices.rend(); ++it)
        if (*it < rows_.size()) rows_.erase(rows_.begin() + long(*it));
}

void LoaderManual::setRegistered(std::size_t row, bool on) {
    if (row >= rows_.size() || rows_[row].registered == on) return;
    rows_[row].registered = on;
    registeredChanged();
}

void LoaderManual::setValue(std::size_t row, double value) {
    if (row < rows_.size() && std::isfinite(value)) rows_[row].value = value;
}

void LoaderManual::setItemName(std::size_t row, std::string name) {
    if (row < rows_.size()) rows_[row].ItemName = std::move(name);
}

void LoaderManual::setCommand(std::size_t row, std::string command) {
    if (row < rows_.size()) rows_[row].command = std::move(command);
}

// Finds the first row whose mark differs from its last mark and settles it against the rows with
// the same word. With 5 marked for "SW1", marking 13 unmarks 5 and sends "SW1=13". Unmarking 13
// while no other row is marked puts the mark back and sends the frame again.
void LoaderManual::registeredChanged() {
    if (nowEditting_) return;
    nowEditting_ = true;
    // An empty last mark counts as unmarked: the rows that lost their mark are not changes.
    auto changed = std::find_if(rows_.begin(), rows_.end(), [](const LoaderCommandRow& r) {
        return r.registered != r.last_registered.value_or(false);
    });
    if (changed != rows_.end()) {
        LoaderCommandRow& row = *changed;
        bool othersMarked = false;
        for (LoaderCommandRow& other : rows_) {
            if (&other == &row || other.command != row.command || !other.registered) continue;
            othersMarked = true;
            if (row.registered) {
                other.registered = false;
                // Without this reset the row would differ from its last mark and be found as a
                // change on the next call.
                other.last_registered.reset();
            }
        }
        // A word always keeps one chosen value.
        if (!row.registered && !othersMarked) row.registered = true;
        row.last_registered = row.registered;
        // A row that ends unmarked sends nothing, and rows with an id are left out because
        // saveData sends their speeds.
        if (row.registered && row.sysconID == 0 && hasLoaderWord(row.command)) {
            char frame[64];
            std::snprintf(frame, sizeof frame, "%s=%d", row.command.c_str(), int(SInt8(long(row.value))));
            sendVelkoraInlineFrame(frame);
        }
    }
    nowEditting_ = false;
}

bool LoaderManual::plateTestOffered(const std::vector<std::size_t>& selection) const {
    if (selection.size() != 1 || selection.front() >= rows_.size()) return false;
    const int id = rows_[selection.front()].sysconID;
    return id == 4 || id == 5;
}

void LoaderManual::plateTest(const std::vector<std::size_t>& selection) {
    if (!plateTestOffered(selection)) return;
    const LoaderCommandRow& row = rows_[selection.front()];
    // Moves to the value in the row, stored or not, so a height can be tried before it is saved.
    // The signs match the preferences: thickness 1.5 gives -150, pin drop -3.0 gives -300.
    moveBackUpPlate(loaderManualUnits(row.value, row.sysconID == 5 ? 100.0 : -100.0));
    delay(kLoaderManualPlateWaitTicks);
}

LoaderManual& sharedLoaderManual() {
    static LoaderManual table;
    return table;
}

// ---- the manual operation panel ----

void LoaderManu::setUp() {
    // The loader's own speeds replace the stored ones before the fields are filled, so the panel
    // opens with what the loader runs at. A reply of -1 keeps the preference.
    if (const short speed = GetVelkoraInlineNum("LS1="); speed != -1)
        setLoaderPref(kPrefLoaderInSpeed, speed);
    if (const short speed = GetVelkoraInlineNum("LS2="); speed != -1)
        setLoaderPref(kPrefLoaderOutSpeed, speed);
    fields_.inSpeed = loaderPref(kPrefLoaderInSpeed);
    fields_.outSpeed = loaderPref(kPrefLoaderOutSpeed);
    // The fields hold whole hundredths of a millimetre, not the millimetres of the table. Clamping
    // and thickness are negated here and again when myAction stores them.
    fields_.clamp = -loaderPref(kPrefLoaderClampAllowance);
    fields_.thickness = -loaderPref(kPrefLoaderBoardThickness);
    fields_.pinDrop = loaderPref(kPrefLoaderPinDrop);
    fields_.pinRises = (loaderPref(kPrefInlineFlags) & 1) != 0;
    fields_.plateControls = (GetVelkoraInlineType() & 0x2) != 0;
}

// Returns true for the two close tags only. The other tags take the value from fields_, correct it
// there and store it, so the caller has to fill the field before the call and show it again
// afterwards.
bool LoaderManu::myAction(short tag) {
    const SInt32 pin = loaderPref(kPrefLoaderPinHeight);
    switch (tag) {
    case kClose1:
    case kClose2:
        return true;
    case kInSpeed:
    case kOutSpeed: {
        const bool in = tag == kInSpeed;
        SInt32& field = in ? fields_.inSpeed : fields_.outSpeed;
        field = SInt32(storeSpeed(field, in ? kPrefLoaderInSpeed : kPrefLoaderOutSpeed, in ? "LS1" : "LS2"));
        // The speeds kept with the program: the program has changed.
        if ((loaderPref(kPrefInlineFlags) & 0x2) != 0) ++upeddata;
        return false;
    }
    case kClamp:
        fields_.clamp = std::clamp<SInt32>(fields_.clamp, 0, kLoaderManualMaxClamp);
        setLoaderPref(kPrefLoaderClampAllowance, -fields_.clamp);
        return false;
    case kThickness:
        // Limited to the pin height: with a height of 800, a thickness of 900 becomes 800 and is
        // stored as -800.
        if (fields_.thickness > pin) {
            sysbeep();
            fields_.thickness = pin;
        }
        setLoaderPref(kPrefLoaderBoardThickness, -fields_.thickness);
        // The stored height has changed, so the plate can no longer be shown as standing at either
        // position until it is moved again.
        fields_.plateAtThickness = fields_.plateAtPinDrop = false;
        return false;
    case kPinDrop:
        // Allowed from minus the pin height to 0. A value off either end falls to the lowest
        // position, not the nearest: with a height of 800, both 50 and -900 become -800.
        if (fields_.pinDrop > 0 || fields_.pinDrop < -pin) {
            sysbeep();
            fields_.pinDrop = -pin;
        }
        setLoaderPref(kPrefLoaderPinDrop, fields_.pinDrop);
        fields_.plateAtThickness = fields_.plateAtPinDrop = false;
        return false;
    case kPlateAtThickness:
    case kPlateAtPinDrop: {
        const bool thickness = tag == kPlateAtThickness;
        fields_.plateAtThickness = thickness;
        fields_.plateAtPinDrop = !thickness;
        // Uses the stored height, not the field, so a newly typed value counts only after its own
        // action has run.
        moveBackUpPlate(loaderPref(thickness ? kPrefLoaderBoardThickness : kPrefLoaderPinDrop));
        delay(kLoaderManualPlateWaitTicks);
        return false;
    }
    case kPinRises: {
        const SInt32 flags = loaderPref(kPrefInlineFlags);
        setLoaderPref(kPrefInlineFlags, fields_.pinRises ? (flags | 1) : (flags & ~1));
        return false;
    }
    default:
        return false;
    }
}

// Repeats the speed and clamping actions so that a value typed but not yet confirmed is still
// limited, stored and, for the speeds, sent. Thickness and pin drop are not repeated.
void LoaderManu::close() {
    ::SetLoaderButton(kLoaderManualButtonTag, 0);
    myAction(kInSpeed);
    myAction(kOutSpeed);
    myAction(kClamp);
}

// True only while the panel is visible and the Run command is the active job.
bool LoaderManu::timerLoop(bool visible) {
    return visible && q7n::ui::activeCommandJob() == kLoaderManualRunCommand;
}

} // namespace q7n::machine

// Programs kept in memory: the snapshot of the current program's globals, the switches between
// kept programs, their release, the programs menu and the save offer at quit.
//
// The ownership rules of the object lists are written in the header; every function here that
// moves lists between the globals and a node goes through store(), restore() and emptyCurrent(),
// which keep them.
#include "files/program_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "files/barcode_change.h"
#include "files/file_hooks.h"
#include "files/program_file.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/undo.h"
#include "model/settings/prefers.h"
#include "model/settings/system_levels.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/base/fixed_text.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/message_strings.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/alerts.h"
#include "platform/ui/sounds.h"

Q7N_HOOK_BAG(q7n::files::ProgListHooks)

q7n::files::ProgList* gProgList = nullptr;

namespace {

using q7n::files::Hooks;
using q7n::files::ProgListHooks;

constexpr int kOptionKeyCode = 58;
constexpr long kProgMenuItems = 50;

bool programsInMemory() {
    return q7n::prefs::read<SInt32>(kPrefProgramsInMemory) != 0;
}

std::string titleOf(WindowRef window) {
    return Hooks<q7n::WindowToolkitHooks>::get().windowTitle(window);
}

WindowRef mainWindow() {
    return gMainWin;
}

void setTitle(WindowRef window, std::string_view title) {
    Hooks<q7n::files::MainWindowFileHooks>::get().titleWindow(window, title);
}

std::string fileNameOf(const FSSpec& spec) {
    return q7n::fromPascal(spec.name);
}

// Frees one program's seven lists. The undo copies go first, so that no object of the other
// sides names a copy that is gone.
void freeLists(OBJ** (&lists)[kSideCount]) {
    for (int side : {int(kSideUndo), 0, 1, 2, 3, 5, 6}) {
        OBJ** head = lists[side];
        lists[side] = nullptr;
        if (!head) continue;
        if (gNowStampObj) {
            for (OBJ** o = head; o; o = q7n::obj::next(o))
                if (o == gNowStampObj) {
                    clearNowStampObj();
                    break;
                }
        }
        clearObj(head);
    }
}

// The node that mirrors the shown program, if any.
ProgNode* mirrorNode() {
    return gProgList ? gProgList->shown : nullptr;
}

// Copies the current program's globals into the node; the node becomes the mirror of the shown
// program.
void store(ProgNode& node, std::string_view name) {
    q7n::putFieldText(node.name, name);
    node.side = gSide > 1 ? 0 : SInt32(gSide);
    node.file = gFs;
    node.upeddata = upeddata;
    node.upedconfig = upedconfig;
    node.undoJob = undoJob;
    node.undoRobotPosition = undoRobotPosition;
    node.undoswitch = undoswitch;
    node.undoJobSave = undoJobSave;
    node.sideUndoSide = sideUndoSide;
    std::memcpy(node.config, myConfig, sizeof node.config);
    node.print = gMyTPrint;
    std::memcpy(node.markers, marker, sizeof node.markers);
    std::memcpy(node.globalViews, gGView, sizeof node.globalViews);

    // The node's own program is replaced: when it held one, nothing else reaches it any more.
    if (node.holdsLists) freeLists(node.lists);
    // Another node that still names the shown program's lists is a stale copy of it (the program
    // was kept again under another name); it must not free or restore them.
    if (ProgNode* other = mirrorNode(); other && other != &node)
        std::fill(std::begin(other->lists), std::end(other->lists), nullptr);
    for (int side = 0; side < kSideCount; ++side) node.lists[side] = gObj[side];
    node.holdsLists = false;
    gProgList->shown = &node;
}

// The shown program is about to be replaced in the globals: its mirror node takes it over with
// the heads of this moment; a program no node keeps is freed.
void handOverShownProgram() {
    if (ProgNode* mirror = mirrorNode()) {
        for (int side = 0; side < kSideCount; ++side) mirror->lists[side] = gObj[side];
        mirror->holdsLists = true;
        gProgList->shown = nullptr;
        return;
    }
    OBJ** lists[kSideCount];
    for (int side = 0; side < kSideCount; ++side) lists[side] = gObj[side];
    if (std::none_of(std::begin(lists), std::end(lists), [](OBJ** head) { return head != nullptr; })) return;
    clearUndo(nullptr);
    for (int side = 0; side < kSideCount; ++side) lists[side] = gObj[side];
    freeLists(lists);
    for (OBJ**& head : gObj) head = nullptr;
}

// The objects of another program are not the selection, the object under the mouse or the
// current stamp of this one.
void forgetObjectRefs() {
    gSelObj = nullptr;
    gHitObj = nullptr;
    gLastCellAidObj = nullptr;
    if (gNowStampObj) {
        bool inStamps = false;
        for (OBJ** o = gObj[kSideStamp]; o && !inStamps; o = q7n::obj::next(o)) inStamps = o == gNowStampObj;
        if (!inStamps) gNowStampObj = nullptr;
    }
}

// The node's modified counters and undo state, put back after the main window's flush.
void putBackState(const ProgNode& node) {
    upeddata = node.upeddata;
    upedconfig = node.upedconfig;
    undoJob = node.undoJob;
    undoRobotPosition = node.undoRobotPosition;
    undoswitch = node.undoswitch;
    undoJobSave = node.undoJobSave;
    sideUndoSide = node.sideUndoSide;
}

void restore(ProgNode& node) {
    handOverShownProgram();
    gSide = node.side;
    gFs = node.file;
    putBackState(node);
    std::memcpy(myConfig, node.config, sizeof node.config);
    gMyTPrint = node.print;
    std::memcpy(marker, node.markers, sizeof node.markers);
    std::memcpy(gGView, node.globalViews, sizeof node.globalViews);
    for (int side = 0; side < kSideCount; ++side) gObj[side] = node.lists[side];
    node.holdsLists = false;
    gProgList->shown = &node;
    forgetObjectRefs();
}

// Empties the current program without freeing anything: its lists now belong to the node that
// keeps it.
void emptyCurrent(ProgNode* keeper) {
    gFs.name[0] = 0;
    resetMarkerTable();
    for (GlobalView& view : gGView) view = GlobalView{};
    for (OBJ**& head : gObj) head = nullptr;
    if (keeper) keeper->holdsLists = true;
    if (gProgList) gProgList->shown = nullptr;
    gSelObj = nullptr;
    gHitObj = nullptr;
    gLastCellAidObj = nullptr;
    gNowStampObj = nullptr;
}

// Clears the shown program with the list detached, so that the clearing does not keep it again.
void clearShownProgram() {
    ProgList* list = gProgList;
    gProgList = nullptr;
    q7n::hooks::Hooks<q7n::files::BoardViewFileHooks>::get().clearAllObj();
    gProgList = list;
}

// Restores the node of that name, titles and flushes the main window and puts back the node's
// counters and undo state. False when it could not be restored.
bool showKept(WindowRef window, const char* name) {
    char buffer[256];
    q7n::putFieldText(buffer, name ? name : "");
    const bool restored = LoadProg(buffer) == 0;
    setTitle(window, restored ? std::string_view(buffer) : std::string_view(kNoNameFile));
    Hooks<ProgListHooks>::get().flushMainWindow(window);
    if (restored)
        if (const ProgNode* node = FindProgNode(buffer)) putBackState(*node);
    return restored;
}

// Keeps the window's program and shows the kept program of that name.
bool switchTo(WindowRef window, const char* name) {
    SaveProg(titleOf(window).c_str());
    return showKept(window, name);
}

} // namespace

namespace q7n::files {

ProgNode::ProgNode() {
    name[0] = 0;
    number[0] = 0;
    side = 0;
    file = FSSpec{};
    upeddata = 0;
    upedconfig = 0;
    std::memset(config, 0, sizeof config);
    print = TPrint{};
    std::memset(markers, 0, sizeof markers);
    std::memset(globalViews, 0, sizeof globalViews);
    std::fill(std::begin(lists), std::end(lists), nullptr);
    keepSize = currentKeepSize();
    undoJob = 0;
    undoRobotPosition = LongPoint{};
    undoswitch = 0;
    undoJobSave = 0;
    sideUndoSide = 0;
}

ProgNode::~ProgNode() {
    if (auto* list = static_cast<ProgList*>(owner); list && list->shown == this) list->shown = nullptr;
    if (holdsLists) freeLists(lists);
}

ProgList::~ProgList() {
    ClearNode();
    if (gProgList == this) gProgList = nullptr;
}

SInt64 currentKeepSize() {
    auto& edit = Hooks<q7n::model::ObjectEditHooks>::get();
    return edit.sideObjSize(kSideA) + edit.sideObjSize(kSideB) + edit.sideObjSize(kSideStamp);
}

std::vector<std::string> PLListLines() {
    std::vector<std::string> lines{kPLListHeader};
    if (!gProgList) return lines;
    for (CNode* n = gProgList->GetNode(-1); n; n = gProgList->PrevNode(n)) {
        const auto* node = static_cast<const ProgNode*>(n);
        char line[128];
        std::snprintf(line, sizeof line, "%-16.16s %-16.16s %03d %03d", node->name,
                      fileNameOf(node->file).c_str(), int(node->upeddata), int(node->upedconfig));
        lines.emplace_back(line);
    }
    return lines;
}

} // namespace q7n::files

ProgList* OpenProgListClass(bool create) {
    if (!gProgList && create) gProgList = new (std::nothrow) ProgList;
    return gProgList;
}

void DisposeProgListClass() {
    delete gProgList;
    gProgList = nullptr;
}

short SaveProg(const char* name) {
    if (!gProgList || !name) return -1;
    ProgNode* node = FindProgNode(name);
    if (!node) {
        node = new (std::nothrow) ProgNode;
        if (!node) return -1;
        gProgList->AddNode(node);
    }
    store(*node, name);
    return 0;
}

short UpdateProg(const char* name) {
    if (!gProgList || !name) return -1;
    ProgNode* node = FindProgNode(name);
    if (!node) return -1;
    store(*node, name);
    return 0;
}

short UpdateProg(const FSSpec* spec) {
    if (!spec) return -1;
    return UpdateProg(fileNameOf(*spec).c_str());
}

short LoadProg(char* name) {
    if (!gProgList || !name) return -1;
    ProgNode* node = FindProgNode(name);
    if (!node) return -1;
    restore(*node);
    std::memcpy(name, node->name, sizeof node->name);

    using q7n::files::CameraFileHooks;
    auto& camera = Hooks<CameraFileHooks>::get();
    long level = GetDOALSysRestrainLevel();
    if (const auto own = q7n::config::get<SInt8>(kConfigRestrainLevel); own != 0) level = own;
    camera.setRestrainWhitePercent(level);
    camera.setDOALSideFromConfig(q7n::config::get<UInt8>(kConfigDoalSide));
    UInt8 options = q7n::prefs::read<UInt8>(kPrefProgramOptions1838);
    if (q7n::config::get<UInt8>(kConfigByte2126) != 0)
        options |= 0x2;
    else
        options &= UInt8(~0x2);
    q7n::prefs::write<UInt8>(kPrefProgramOptions1838, options);
    Hooks<q7n::files::LearnedDifferenceFileHooks>::get().clearHistDeAnalyze();
    Hooks<q7n::files::InspectionFileHooks>::get().updateInspectionInfo();
    Hooks<q7n::files::MainWindowFileHooks>::get().setMainWindowProxy(mainWindow(), &gFs);
    return 0;
}

ProgNode* FindProgNode(const char* name) {
    if (!gProgList || !name) return nullptr;
    for (CNode* n = gProgList->GetNode(0); n; n = gProgList->NextNode(n)) {
        auto* node = static_cast<ProgNode*>(n);
        if (std::strncmp(node->name, name, sizeof node->name) == 0) return node;
    }
    return nullptr;
}

long GetProgKeepSize() {
    if (!gProgList) return 0;
    long sum = 0;
    for (CNode* n = gProgList->GetNode(0); n; n = gProgList->NextNode(n))
        sum += long(std::uint32_t(static_cast<ProgNode*>(n)->keepSize));
    return sum;
}

bool SwitchMemFile(WindowRef window, const char* code, short* wildcards) {
    if (wildcards) *wildcards = 0;
    if (!programsInMemory()) {
        DeleteProgNode(window);
        DisposeProgListClass();
        return false;
    }
    if (!OpenProgListClass(true) || !code) return false;
    ProgNode* target = nullptr;
    for (CNode* n = gProgList->GetNode(0); n && !target; n = gProgList->NextNode(n)) {
        auto* node = static_cast<ProgNode*>(n);
        const std::string_view number = q7n::fieldText(node->number);
        if (wildcards) *wildcards = short(std::count(number.begin(), number.end(), '*'));
        if (q7n::files::selectsCode(number, code)) target = node;
    }
    if (!target) return false;
    const std::string title = titleOf(window);
    if (title == q7n::fieldText(target->name)) return false;
    if (FindProgNode(title.c_str())) UpdateProg(title.c_str());
    const std::string name(q7n::fieldText(target->name));
    return switchTo(window, name.c_str());
}

void DeleteProgNode(const char* name) {
    if (!gProgList || !name) return;
    char buffer[256];
    q7n::putFieldText(buffer, name);
    if (LoadProg(buffer) != 0) return;
    clearShownProgram();
    if (ProgNode* node = FindProgNode(buffer)) gProgList->DelNode(node);
}

void DeleteProgNode(const FSSpec* spec) {
    if (spec) DeleteProgNode(fileNameOf(*spec).c_str());
}

void DeleteProgNode(WindowRef window) {
    if (!gProgList) return;
    const std::string title = titleOf(window);
    if (SaveProg(title.c_str()) != 0) return;
    while (true) {
        ProgNode* other = nullptr;
        for (CNode* n = gProgList->GetNode(0); n && !other; n = gProgList->NextNode(n))
            if (q7n::fieldText(static_cast<ProgNode*>(n)->name) != title) other = static_cast<ProgNode*>(n);
        if (!other) break;
        const long before = gProgList->GetNumOfNode();
        const std::string name(q7n::fieldText(other->name));
        DeleteProgNode(name.c_str());
        // A node that cannot be restored cannot be discarded the usual way: drop it with what it
        // holds, so that the loop ends.
        if (gProgList->GetNumOfNode() == before)
            if (ProgNode* stuck = FindProgNode(name.c_str())) gProgList->DelNode(stuck);
    }
    char buffer[256];
    q7n::putFieldText(buffer, title);
    if (LoadProg(buffer) == 0) setTitle(window, buffer);
    Hooks<ProgListHooks>::get().flushMainWindow(window);
}

void ReleaseProgNode(const char* name) {
    if (!gProgList || !name) return;
    DeleteProgNode(name);
    WindowRef window = mainWindow();
    const ProgNode* first = gProgList ? gProgList->node(0) : nullptr;
    const std::string next = first ? std::string(q7n::fieldText(first->name)) : std::string();
    showKept(window, first ? next.c_str() : nullptr);
}

void CutProgNode(const FSSpec* spec) {
    if (!gProgList || !spec) return;
    ProgNode* node = FindProgNode(fileNameOf(*spec).c_str());
    if (!node) return;
    // The shown program's lists stay the globals'; a program not shown goes with its node.
    if (!node->holdsLists) std::fill(std::begin(node->lists), std::end(node->lists), nullptr);
    gProgList->DelNode(node);
}

void SaveAndClear(WindowRef window) {
    if (!gProgList) return;
    if (!gObj[kSideA] && !gObj[kSideB] && !gObj[kSideStamp]) return;
    const FSSpec remembered = gFs;
    const std::string title = titleOf(window);
    const std::string file = fileNameOf(gFs);
    if (!file.empty() && file != title) {
        if (const ProgNode* kept = FindProgNode(title.c_str()))
            gFs = kept->file;
        else
            gFs.name[0] = 0;
    }
    SaveProg(title.c_str());
    emptyCurrent(FindProgNode(title.c_str()));
    gFs = remembered;
}

long AttendBarCodeNumber(const char* name, const char* number) {
    if (!gProgList || !name) return 0;
    long existed = 1;
    ProgNode* node = FindProgNode(name);
    if (!node) {
        existed = 0;
        if (SaveProg(name) != 0) return 0;
        node = gProgList->node(0);
    }
    q7n::putFieldText(node->number, number ? number : "");
    return existed;
}

short UpdateProgListMenu(WindowRef window, std::vector<RecentMenuItem>* menu) {
    const bool on = programsInMemory();
    if (!menu || !gProgList) {
        if (on && !gProgList) OpenProgListClass(true);
        return 0;
    }
    if (!on) {
        DeleteProgNode(window);
        DisposeProgListClass();
        return 0;
    }
    gProgList->releaseMode = q7n::input::inputState().keyDown(kOptionKeyCode) ? 1 : 0;
    menu->clear();
    const std::string title = titleOf(window);
    std::size_t longest = 0;
    if (gProgList->releaseMode)
        for (CNode* n = gProgList->GetNode(0); n; n = gProgList->NextNode(n))
            longest = std::max(longest, q7n::fieldText(static_cast<ProgNode*>(n)->number).size());
    long index = 0;
    for (CNode* n = gProgList->GetNode(0); n && index < kProgMenuItems; n = gProgList->NextNode(n), ++index) {
        const auto* node = static_cast<const ProgNode*>(n);
        const std::string name(q7n::fieldText(node->name));
        std::string text = name;
        if (gProgList->releaseMode) {
            std::string number(q7n::fieldText(node->number));
            number.resize(longest, '*');
            text = "[" + number + "]" + name;
        }
        if (!text.empty() && text[0] == '-') text = "." + text;
        RecentMenuItem item;
        item.text = std::move(text);
        item.italic = node->number[0] != 0;
        const bool shown = name == title;
        item.enabled = !shown;
        item.checked = shown;
        menu->push_back(std::move(item));
    }
    return 1;
}

namespace {

// The kept program an item of the menu names: the item's text without the "." added before a
// leading "-" and, in release mode, without the "[number]" prefix (all prefixes have one length).
std::string nameOfItem(std::string text) {
    if (!gProgList) return text;
    if (gProgList->releaseMode) {
        std::size_t longest = 0;
        for (CNode* n = gProgList->GetNode(0); n; n = gProgList->NextNode(n))
            longest = std::max(longest, q7n::fieldText(static_cast<ProgNode*>(n)->number).size());
        const std::size_t prefix = longest + 2;
        const std::size_t dotted = text.size() > prefix && text[0] == '.' && text[1] == '[' ? 1 : 0;
        if (text.size() >= prefix + dotted && text[dotted] == '[' && text[dotted + prefix - 1] == ']')
            return text.substr(dotted + prefix);
        return text;
    }
    if (text.size() > 1 && text[0] == '.' && text[1] == '-') text.erase(0, 1);
    return text;
}

} // namespace

bool DoMenuItemProg(const std::vector<RecentMenuItem>& menu, short item, char* currentName) {
    if (item <= 0 || !gProgList || std::size_t(item) > menu.size() || !currentName) return false;
    const std::string name = nameOfItem(menu[std::size_t(item) - 1].text);
    if (!gProgList->releaseMode) {
        SaveProg(currentName);
        q7n::putFieldText(currentName, 256, name);
        return LoadProg(currentName) == 0;
    }
    if (name == currentName || !FindProgNode(name.c_str())) {
        ::sysbeep();
        return false;
    }
    Str255 message{};
    Str255 who{};
    q7n::toPascal(getCStrings(133, 12), message, 255);
    q7n::toPascal(name, who, 255);
    if (doCaution2(who, message) == 1) ReleaseProgNode(name.c_str());
    return false;
}

void SaveAllMemFiles() {
    WindowRef window = mainWindow();
    while (gProgList && gProgList->GetNumOfNode() > 0) {
        ProgNode* first = gProgList->node(0);
        char buffer[256];
        std::memcpy(buffer, first->name, sizeof buffer);
        if (LoadProg(buffer) != 0) break;
        ProgList* list = gProgList;
        gProgList = nullptr;
        setTitle(window, buffer);
        Hooks<ProgListHooks>::get().flushMainWindow(window);
        putBackState(*first);
        if (upeddata != 0 || upedconfig != 0) {
            const std::string file = fileNameOf(gFs);
            if (file.empty() || file == buffer) {
                Hooks<ProgListHooks>::get().offerSave(window);
            } else {
                // The program was kept under another name than its file's: saving it to that file
                // would overwrite another program. Its edits are offered a file of their own.
                if (myAlert(kNameDifferentNotSaved, "Save As...", "Don't Save", "") == 1)
                    Hooks<ProgListHooks>::get().saveAs(window);
            }
        }
        gProgList = list;
        gProgList->DelNode(first);
    }
}

// The recent-file list: the nodes, the merge by file name, the menu, and the list file.
//
// The list file is written through the preference-file writer, which writes only while the
// preference record's change counter is raised. Nothing raises that counter when a program is
// opened, so the list keeps its own changed flag and lends the writer a raised counter whenever
// the list changed; the writer replaces the file whole and atomically.
#include "files/recent_files.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "files/file_hooks.h"
#include "files/program_list.h"
#include "model/settings/preference_files.h"
#include "model/settings/prefers.h"
#include "model/settings/prefers_convert.h"
#include "model/settings/sys_config.h"
#include "platform/base/fixed_text.h"
#include "platform/base/pascal_strings.h"
#include "platform/system/clock.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/window_toolkit.h"

RecentList* gRecentList = nullptr;
FSSpec gRecentPreferFile{};

namespace {

constexpr std::size_t kFullPathMax = 255;
constexpr std::size_t kLotMax = 31;
constexpr short kRepairYearFloor = 1996;
constexpr short kRepairYearLimitBefore2010 = 2010;
// How far past the repair limit a stored date is still taken as written.
constexpr short kFutureYearsKept = 10;

bool gRecentChanged = false;

// A text read from a file may lack its terminator: it ends at its field.
template <std::size_t N> void terminate(char (&field)[N]) {
    field[N - 1] = 0;
}

UInt32 reversedBytes(UInt32 t) {
    return (t >> 24) | ((t >> 8) & 0xFF00u) | ((t << 8) & 0xFF0000u) | (t << 24);
}

// The date a stored record means. A date from the floor year to the limit is taken as stored. A
// record written in the other byte order by another build reads as some other date; its bytes
// reversed give its true date, which lies within those years, so a date outside them is reversed
// only when the reversed date lands within them. Any other reading would only invent a date: a
// date up to ten years past the limit is a record saved while the clock ran ahead of today's (or
// before it was set back) and stays as it is, and so does a damaged date that reverses to nothing
// sensible.
UInt32 meantDate(UInt32 stored, short limit) {
    const auto yearOf = [](UInt32 t) { return q7n::time::macSecondsToDate(t).year; };
    const auto plausible = [&](UInt32 t) {
        const short y = yearOf(t);
        return y >= kRepairYearFloor && y <= limit;
    };
    if (plausible(stored)) return stored;
    const short year = yearOf(stored);
    if (year > limit && year <= limit + kFutureYearsKept) return stored;
    const UInt32 reversed = reversedBytes(stored);
    return plausible(reversed) ? reversed : stored;
}

RecentList& list() {
    if (!gRecentList) gRecentList = std::make_unique<RecentList>().release();
    return *gRecentList;
}

std::string nameKey(const char* name) {
    return name[0] == '/' ? FilenameFromFullPath(name) : std::string(name);
}

std::string programNameOf(WindowRef window) {
    return q7n::hooks::Hooks<q7n::WindowToolkitHooks>::get().windowTitle(window);
}

} // namespace

using q7n::files::Hooks;

namespace q7n::files {

RecentNode::RecentNode() {
    param.fullPath[0] = 0;
    param.number[0] = 0;
    param.note[0] = 0;
    param.noteB[0] = 0;
    param.reserve[0] = 0;
    param.vRefNum = 0;
    param.parID = 0;
    param.date_time = 0;
    param.outRecentFileNote = 0;
}

long CompareDateTime(const RecentParamStruct& a, const RecentParamStruct& b) {
    // Wider than the dates: every date of this century lies beyond 2^31 seconds after 1904, and
    // a difference of two dates taken as 32-bit signed numbers overflows as soon as they are
    // more than 68 years apart (a damaged record against a good one), which would sort at random.
    return long(b.date_time) - long(a.date_time);
}

void RecentList::SortNode() {
    std::vector<RecentNode*> nodes;
    for (CNode* n = GetNode(0); n; n = NextNode(n)) nodes.push_back(static_cast<RecentNode*>(n));
    std::vector<RecentParamStruct> records;
    records.reserve(nodes.size());
    for (RecentNode* n : nodes) records.push_back(n->param);
    std::stable_sort(
        records.begin(), records.end(),
        [](const RecentParamStruct& a, const RecentParamStruct& b) { return CompareDateTime(a, b) < 0; });
    for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i]->param = records[i];
}

} // namespace q7n::files

void DisposeRecentListClass() {
    delete gRecentList;
    gRecentList = nullptr;
    gRecentChanged = false;
    gRecentPreferFile = FSSpec{};
}

bool recentListChanged() {
    return gRecentChanged;
}

std::string FilenameFromFullPath(const char* path) {
    if (!path) return {};
    if (path[0] != '/') return path;
    const std::string_view text(path);
    const std::size_t slash = text.find_last_of('/');
    return std::string(text.substr(slash + 1));
}

void set_node_fsspec(RecentParamStruct* record, const FSSpec* spec) {
    if (!record || !spec) return;
    if (auto path = q7n::fm::pathOf(*spec); path && path->string().size() <= kFullPathMax) {
        q7n::putFieldText(record->fullPath, path->string());
        record->vRefNum = 0;
        record->parID = 0;
        return;
    }
    q7n::putFieldText(record->fullPath, q7n::fromPascal(spec->name));
    record->vRefNum = spec->vRefNum;
    record->parID = spec->parID;
}

void set_fsspec(const RecentNode* node, FSSpec* spec) {
    if (!node || !spec) return;
    const char* stored = node->param.fullPath;
    *spec = FSSpec{};
    if (stored[0] != '/') {
        spec->vRefNum = node->param.vRefNum;
        spec->parID = node->param.parID;
        q7n::toPascal(stored, spec->name, 63);
        return;
    }
    const OSErr err = q7n::fm::makeSpec(std::filesystem::path(stored), spec);
    if (err == noErr || err == fnfErr) return;
    *spec = FSSpec{};
    q7n::toPascal(FilenameFromFullPath(stored), spec->name, 63);
}

RecentNode* FindRecentFNameNode(const char* name) {
    if (!gRecentList || !name) return nullptr;
    const std::string key = nameKey(name);
    for (CNode* n = gRecentList->GetNode(0); n; n = gRecentList->NextNode(n)) {
        auto* node = static_cast<RecentNode*>(n);
        if (FilenameFromFullPath(node->param.fullPath) == key) return node;
    }
    return nullptr;
}

void AddRecentList(const FSSpec* spec) {
    if (!spec) return;
    RecentParamStruct record{};
    set_node_fsspec(&record, spec);

    static UInt32 lastDateTime = 0;
    UInt32 now = q7n::time::macSecondsNow();
    // Each add is later than the one before, so that the newest-first order is the order of
    // use even for three or more adds within one second. Only a short lead is kept: after the
    // clock was set back, adds take the clock's time again instead of counting on from a time
    // that lies ahead of it.
    constexpr UInt32 kLeadLimit = 60;
    if (now <= lastDateTime && lastDateTime - now < kLeadLimit) now = lastDateTime + 1;
    lastDateTime = now;
    record.date_time = now;

    using q7n::config::bytes;
    const auto* configNote = reinterpret_cast<const char*>(bytes() + kConfigNoteText);
    q7n::putFieldText(record.note, std::string_view(configNote, strnlen(configNote, 256)));
    std::memset(bytes() + kConfigNote2Text, 0, 256);
    bytes()[kConfigLotText + kLotMax] = 0;
    q7n::putFieldText(record.lot, std::string_view(reinterpret_cast<const char*>(bytes() + kConfigLotText)),
                      kLotMax);
    AddRecentList(&record);
}

void AddRecentList(const RecentParamStruct* incoming) {
    if (!incoming) return;
    RecentList& chain = list();
    RecentParamStruct record = *incoming;
    RecentNode* node = FindRecentFNameNode(record.fullPath);
    if (node) {
        const RecentParamStruct& old = node->param;
        std::memcpy(record.number, old.number, sizeof record.number);
        record.outRecentFileNote = old.outRecentFileNote;
        if (!record.note[0]) std::memcpy(record.note, old.note, sizeof record.note);
        if (!record.noteB[0]) std::memcpy(record.noteB, old.noteB, sizeof record.noteB);
        if (!record.lot[0]) std::memcpy(record.lot, old.lot, sizeof record.lot);
        std::memcpy(record.reserve, old.reserve, sizeof record.reserve);
    } else {
        node = static_cast<RecentNode*>(chain.AddNode(std::make_unique<RecentNode>().release()));
    }
    std::memset(record.noteB, 0, sizeof record.noteB);
    node->param = record;
    gRecentChanged = true;
    ::AttendBarCodeNumber(FilenameFromFullPath(record.fullPath).c_str(),
                          std::string(q7n::fieldText(record.number)).c_str());
}

void DeleteRecentList(const char* name) {
    if (RecentNode* node = FindRecentFNameNode(name)) {
        gRecentList->DelNode(node);
        gRecentChanged = true;
    }
}

short UpdateRecentListMenu(std::string_view currentName, std::vector<RecentMenuItem>& menu) {
    menu.clear();
    RecentList& chain = list();
    chain.SortNode();
    if (chain.GetNumOfNode() == 0) return 0;
    long index = 0;
    for (CNode* n = chain.GetNode(0); n;) {
        CNode* following = chain.NextNode(n);
        if (index < kRecentMenuItems) {
            const auto& p = static_cast<RecentNode*>(n)->param;
            RecentMenuItem item;
            const std::string name = FilenameFromFullPath(p.fullPath);
            item.text = (!name.empty() && name[0] == '-') ? "." + name : name;
            item.italic = p.number[0] != 0;
            const bool shown = !currentName.empty() && name == currentName;
            item.enabled = !shown;
            item.checked = shown;
            menu.push_back(std::move(item));
        } else if (index == kRecentKeepNodes) {
            chain.DelNode(n);
            gRecentChanged = true;
        }
        ++index;
        n = following;
    }
    return 1;
}

void OpenRecentList() {
    FSSpec spec{};
    const bool found = doFindPreferFile(&spec, gRecentPreferName);
    gRecentPreferFile = spec;
    q7n::UniqueHandle data(found ? doLoadPrefer(&spec, kPreferKindRecentList) : nullptr);
    if (data.get()) {
        list().ClearNode();
        const short year = q7n::time::macSecondsToDate(q7n::time::macSecondsNow()).year;
        const short limit = year < kRepairYearLimitBefore2010 ? kRepairYearLimitBefore2010 : short(year + 1);
        const long size = GetHandleSize(data.get());
        bool repaired = false;
        // Records are added oldest last in the file order, so that index 0 keeps the file's first.
        std::vector<RecentParamStruct> records;
        for (long at = 0; at + long(kRecentRecordSize) <= size; at += long(kRecentRecordSize)) {
            RecentParamStruct r{};
            std::memcpy(&r, *data.get() + at, kRecentRecordSize);
            if (const UInt32 meant = meantDate(r.date_time, limit); meant != r.date_time) {
                r.date_time = meant;
                repaired = true;
            }
            if (r.reserve[0] != kRecentLayoutMark) {
                std::memset(r.reserve, 0, sizeof r.reserve);
                repaired = true;
            }
            r.reserve[0] = kRecentLayoutMark;
            terminate(r.fullPath);
            terminate(r.number);
            terminate(r.lot);
            terminate(r.note);
            terminate(r.noteB);
            records.push_back(r);
        }
        for (auto it = records.rbegin(); it != records.rend(); ++it) AddRecentList(&*it);
        gRecentChanged = repaired;
    }
    if (q7n::prefs::read<SInt32>(kPrefProgramsInMemory) != 0) ::OpenProgListClass(true);
}

Boolean SaveRecentList() {
    if (!gRecentList || gRecentList->GetNumOfNode() == 0) return kFalse;
    if (!gRecentPreferFile.name[0]) doFindPreferFile(&gRecentPreferFile, gRecentPreferName);
    const long count = gRecentList->GetNumOfNode();
    q7n::UniqueHandle data(NewHandle(count * long(kRecentRecordSize)));
    if (!data.get()) return kFalse;
    long at = 0;
    for (CNode* n = gRecentList->GetNode(0); n; n = gRecentList->NextNode(n), at += long(kRecentRecordSize))
        std::memcpy(*data.get() + at, &static_cast<RecentNode*>(n)->param, kRecentRecordSize);

    const SInt32 remembered = q7n::prefs::updateFlag();
    if (gRecentChanged && remembered == 0) q7n::prefs::setUpdateFlag(1);
    const Boolean written = doSavePrefer(&gRecentPreferFile, data.get(), kPreferKindRecentList);
    const bool wrote = written && q7n::prefs::updateFlag() == 0;
    q7n::prefs::setUpdateFlag(remembered);
    if (wrote) gRecentChanged = false;
    return written;
}

namespace q7n::files {

RecentNode* writeNoteLotOf(const std::string& programName) {
    RecentNode* node = FindRecentFNameNode(programName.c_str());
    if (!node) return nullptr;
    std::memset(node->param.noteB, 0, sizeof node->param.noteB);
    using q7n::config::bytes;
    std::memcpy(bytes() + kConfigNoteText, node->param.note, 256);
    std::memcpy(bytes() + kConfigNote2Text, node->param.noteB, 256);
    std::memcpy(bytes() + kConfigLotText, node->param.lot, 32);
    bytes()[kConfigNoteText + 255] = 0;
    bytes()[kConfigLotText + kLotMax] = 0;
    return node;
}

void setRecentNumber(RecentNode* node, std::string_view number) {
    if (!node) return;
    q7n::putFieldText(node->param.number, number);
    gRecentChanged = true;
}

void setRecentLocation(RecentNode* node, const FSSpec& spec) {
    if (!node) return;
    RecentParamStruct located{};
    set_node_fsspec(&located, &spec);
    std::memcpy(node->param.fullPath, located.fullPath, sizeof located.fullPath);
    node->param.vRefNum = located.vRefNum;
    node->param.parID = located.parID;
    gRecentChanged = true;
}

} // namespace q7n::files

RecentNode* WriteNoteLot2myConfig(WindowRef window) {
    return WriteNoteLot2myConfig2(window, false);
}

RecentNode* WriteNoteLot2myConfig2(WindowRef window, bool /*useWindowTitle*/) {
    // The window's program name and its title are one text here: the title names the program.
    return q7n::files::writeNoteLotOf(programNameOf(window));
}

void* IsRecentFileEdit() {
    return nullptr;
}
void CloseRecentFileEdit() {}
void typingRecentFileEdit(char*) {}

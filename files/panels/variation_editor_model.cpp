/*
 * Reads the variations of the saved program into memory, edits them there and writes them back on
 * request. open comes first: it fills rows_ with the side's objects and records_ with the readable
 * variation files, and later calls address both by index. Showing or hiding goes through two flags
 * per record and syncColumns into columns_, while a tick goes straight into a record's id list for
 * the row's side. Deleting and importing only mark or append records, and saveVariationData turns
 * the result into file changes. Sorting reorders rows_ in place, so a row index holds only until
 * the next sort.
 */
#include "files/panels/variation_editor_model.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "files/file_hooks.h"
#include "files/program_file.h"
#include "files/program_save.h"
#include "files/variation_csv.h"
#include "files/variation_menu.h"
#include "inspection/run_results.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/stamp_store.h"
#include "platform/system/text_encoding.h"

namespace q7n::files {

namespace {

// Stamp numbers the stamp table holds (indexed by the number's absolute value).
constexpr std::size_t kStampTableSize = 65535;

VariationShellHooks& editorShell() {
    return hooks::Hooks<VariationShellHooks>::get();
}

// Keeps two cases apart that callers treat differently: nullopt for a null handle or an object
// without an information record, and an empty string for a record whose symbol is blank. The
// result is in the program's text encoding, not UTF-8.
std::optional<std::string> symbolBytes(OBJ** obj) {
    if (obj == nullptr || getObjInfoHandle(obj) == nullptr) return std::nullopt;
    char symbol[kObjSymbolMax + 1] = {};
    getObjSymbol(obj, symbol);
    return std::string(symbol);
}

// Gives nullopt when the bytes do not convert; the comparisons then answer 0, while the display
// and export code falls back to the raw bytes.
std::optional<std::string> shownText(std::string_view bytes) {
    return enc::toUTF8(bytes, GetCurrentEncoding());
}

int signOf(long v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

bool contains(const std::vector<ObjectId>& ids, const ObjectId& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The error_code overload keeps remove from throwing, so a file that is already gone does not stop
// the remaining records from being written.
void deleteVariationFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

} // namespace

// Tries three rules in turn: two non-empty symbols compare as names, two symbols of which at least
// one is empty compare as bytes, and a missing information record on either side leads to board
// positions. In the byte case an empty symbol comes before "R1", and two empty ones are equal.
int compareSymbols(OBJ** a, OBJ** b) {
    const auto sa = symbolBytes(a);
    const auto sb = symbolBytes(b);
    if (sa && sb && !sa->empty() && !sb->empty()) {
        const auto ta = shownText(*sa);
        const auto tb = shownText(*sb);
        if (!ta || !tb) return 0;
        return compareVariationNames(*ta, *tb);
    }
    if (sa && sb) return signOf(long(sa->compare(*sb)));
    const LongPoint pa = editorShell().realPosition(a);
    const LongPoint pb = editorShell().realPosition(b);
    if (pa.h != pb.h) return pa.h < pb.h ? -1 : 1;
    if (pa.v != pb.v) return pa.v < pb.v ? -1 : 1;
    return 0;
}

int compareStampNames(std::string_view a, std::string_view b) {
    const auto ta = shownText(a);
    const auto tb = shownText(b);
    if (!ta || !tb) return 0;
    return compareVariationNames(*ta, *tb);
}

// The larger value counts as first, so an ascending sort brings the left-out objects (1) above the
// others (0 or unset).
int compareVariationValues(const VariationObjectRow& a, const VariationObjectRow& b) {
    const int va = a.variation.value_or(0);
    const int vb = b.variation.value_or(0);
    return va == vb ? 0 : (va > vb ? -1 : 1);
}

std::optional<std::string> symbolNameTransformer(OBJ** obj) {
    const auto symbol = symbolBytes(obj);
    if (!symbol) return std::nullopt;
    if (!symbol->empty()) return shownText(*symbol).value_or(*symbol);
    // A blank symbol still needs a label that tells objects apart, so the position stands in,
    // vertical first: v 120 and h 45 give "--- (120,45)".
    const LongPoint p = editorShell().realPosition(obj);
    char text[64];
    std::snprintf(text, sizeof text, "--- (%ld,%ld)", long(p.v), long(p.h));
    return std::string(text);
}

bool isCurrentVariationTransformer(std::string_view path) {
    const auto current = ModelVariation::defaultObject().variationPath();
    return current && *current == path;
}

VariationEditorModel::VariationEditorModel() = default;
VariationEditorModel::~VariationEditorModel() = default;

void VariationEditorModel::open() {
    rows_.clear();
    records_.clear();
    columns_.clear();
    stampList_.clear();
    side_ = int(gSide);
    ::clearFinsh();
    // Ids come before the save and before any list is read, because ticks, export and import all
    // match objects by ObjectId.
    for (OBJ** o = getHeadObj(); o != nullptr; o = obj::next(o)) addObjectId(o);
    // The ids and the current variation's flags are on disk before any list names them.
    doForceSave();
    for (OBJ** o = getHeadObj(); o != nullptr; o = obj::next(o)) rows_.push_back({o, side_, std::nullopt});

    const auto entries = ModelVariation::variationFilesOfInspectionFSSpec(&gFs);
    // Without a list of variation files the editor still has its object rows, just no records.
    if (!entries) return;
    const auto current = ModelVariation::defaultObject().variationPath();
    for (const VariationEntry& entry : *entries) {
        const auto archive = readVariationArchive(entry.path);
        if (!archive) continue;
        VariationRecord record;
        record.name = entry.name;
        record.path = entry.path;
        // An archive without a "variation" entry still becomes a record, with both lists empty,
        // meaning no object is left out.
        if (const auto v = archive->find("variation"); v != archive->end()) {
            record.ids[0] = idsOfList(v->second.find("0"));
            record.ids[1] = idsOfList(v->second.find("1"));
        }
        records_.push_back(std::move(record));
        if (current && *current == entry.path) {
            // The index counts records, not entries, since unreadable files are skipped: with A,
            // an unreadable B and C, the record for C has index 1.
            const int index = int(records_.size()) - 1;
            // Both flags are set together with the direct addColumn, so syncColumns later sees no
            // pending change for this record.
            records_.back().editting = records_.back().lastEditting = true;
            addColumn(index);
        }
    }
}

int VariationEditorModel::countNotRemoved() const {
    return int(
        std::count_if(records_.begin(), records_.end(), [](const VariationRecord& r) { return !r.removed; }));
}

bool VariationEditorModel::mayAdd() const {
    return countNotRemoved() < ModelVariation::variationLimit();
}

std::vector<std::string> VariationEditorModel::takenNames() const {
    std::vector<std::string> names;
    for (const VariationRecord& r : records_) names.push_back(r.name);
    return names;
}

// The path stays empty, which marks the record as new until saveVariationData gives it a file.
// Neither the limit nor a repeated name is checked here; mayAdd and takenNames answer those
// questions.
int VariationEditorModel::addVariation(const std::string& name) {
    VariationRecord record;
    record.name = name;
    record.editting = record.lastEditting = true;
    records_.push_back(std::move(record));
    const int index = int(records_.size()) - 1;
    addColumn(index);
    return index;
}

bool VariationEditorModel::mayDelete(int index) const {
    if (index < 0 || std::size_t(index) >= records_.size()) return false;
    const std::string& path = records_[std::size_t(index)].path;
    // An empty path belongs to a variation added in this session, which has no file yet and so
    // cannot be the current one.
    return path.empty() || !isCurrentVariationTransformer(path);
}

// The record stays in place so that the indices in columns_ keep their meaning, and its path is
// kept because saveVariationData needs it to delete the file. Clearing both flags stops
// syncColumns from bringing the column back.
void VariationEditorModel::deleteVariation(int index) {
    if (index < 0 || std::size_t(index) >= records_.size()) return;
    VariationRecord& r = records_[std::size_t(index)];
    removeColumn(index);
    r.ids[0].clear();
    r.ids[1].clear();
    r.removed = true;
    r.editting = r.lastEditting = false;
}

// The check for an existing entry keeps each record to one column, however often it is shown.
void VariationEditorModel::addColumn(int index) {
    if (std::find(columns_.begin(), columns_.end(), index) == columns_.end()) columns_.push_back(index);
}

void VariationEditorModel::removeColumn(int index) {
    std::erase(columns_, index);
}

// Compares the wanted state with the applied one and moves only the records that differ, so
// columns already shown keep their place. With three records and columns {2}, showAll yields {2,
// 0, 1}.
void VariationEditorModel::syncColumns() {
    for (std::size_t i = 0; i < records_.size(); ++i) {
        VariationRecord& r = records_[i];
        if (r.editting == r.lastEditting) continue;
        if (r.editting)
            addColumn(int(i));
        else
            removeColumn(int(i));
        r.lastEditting = r.editting;
    }
}

void VariationEditorModel::setEditting(int index, bool shown) {
    if (index < 0 || std::size_t(index) >= records_.size() || records_[std::size_t(index)].removed) return;
    records_[std::size_t(index)].editting = shown;
    syncColumns();
}

void VariationEditorModel::showAll() {
    for (VariationRecord& r : records_)
        if (!r.removed) r.editting = true;
    syncColumns();
}

void VariationEditorModel::hideAll() {
    for (VariationRecord& r : records_)
        if (!r.removed) r.editting = false;
    syncColumns();
}

// A tick means the object is left out of the variation. Side 0 uses the first list and every other
// side value the second; an index out of range reads as not ticked.
bool VariationEditorModel::ticked(std::size_t row, int index) const {
    if (row >= rows_.size() || index < 0 || std::size_t(index) >= records_.size()) return false;
    const VariationObjectRow& r = rows_[row];
    return contains(records_[std::size_t(index)].ids[r.side == 0 ? 0 : 1], objectIdOf(r.obj));
}

void VariationEditorModel::setTicked(std::size_t row, int index, bool leftOut) {
    if (row >= rows_.size() || index < 0 || std::size_t(index) >= records_.size()) return;
    const VariationObjectRow& r = rows_[row];
    std::vector<ObjectId>& ids = records_[std::size_t(index)].ids[r.side == 0 ? 0 : 1];
    const ObjectId id = objectIdOf(r.obj);
    if (leftOut)
        ids.push_back(id);
    else
        std::erase(ids, id);
}

// Each row's value is reset first, as it may stem from a sort by another variation. The sort is
// stable, so rows with equal values keep the order of the previous sort, for example by symbol.
void VariationEditorModel::sortByVariation(int index, bool ascending) {
    if (index < 0 || std::size_t(index) >= records_.size()) return;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i].variation.reset();
        if (ticked(i, index)) rows_[i].variation = 1;
    }
    std::stable_sort(rows_.begin(), rows_.end(),
                     [ascending](const VariationObjectRow& a, const VariationObjectRow& b) {
                         const int c = compareVariationValues(a, b);
                         return ascending ? c < 0 : c > 0;
                     });
}

void VariationEditorModel::sortBySymbol(bool ascending) {
    std::stable_sort(rows_.begin(), rows_.end(),
                     [ascending](const VariationObjectRow& a, const VariationObjectRow& b) {
                         const int c = compareSymbols(a.obj, b.obj);
                         return ascending ? c < 0 : c > 0;
                     });
}

void VariationEditorModel::sortByStampName(bool ascending) {
    // Names are looked up once per row and sorted along with a copy of the row, rather than looked
    // up again in every comparison.
    std::vector<std::pair<std::string, VariationObjectRow>> keyed;
    keyed.reserve(rows_.size());
    for (const VariationObjectRow& r : rows_) keyed.emplace_back(stampName(r.obj), r);
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
        const int c = compareStampNames(a.first, b.first);
        return ascending ? c < 0 : c > 0;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) rows_[i] = keyed[i].second;
}

// Built on first use and kept until open clears it. The table is non-empty even when there are no
// stamps, so the emptiness test also works as the "already built" test.
const std::vector<OBJ**>& VariationEditorModel::stampList() {
    if (!stampList_.empty()) return stampList_;
    stampList_.assign(kStampTableSize, nullptr);
    for (OBJ** s = getHeadObjSide(kSideStamp); s != nullptr; s = obj::next(s)) {
        const std::size_t number = std::size_t(std::abs(int((**s).stampNo)));
        // Numbers 5 and -5 share slot 5, and the first stamp in the list order keeps it.
        if (number < kStampTableSize && stampList_[number] == nullptr) stampList_[number] = s;
    }
    return stampList_;
}

std::string VariationEditorModel::stampName(OBJ** obj) {
    if (obj == nullptr || (**obj).stampNo == 0) return {};
    const short number = (**obj).stampNo;
    const std::size_t index = std::size_t(std::abs(int(number)));
    OBJ** stamp = nullptr;
    if (index >= 1 && index < kStampTableSize - 1) stamp = stampList()[index];
    // A number the table has no stamp for is looked up directly, this time with its sign.
    if (stamp == nullptr) stamp = getShapeObj2(number);
    if (stamp == nullptr) return {};
    char name[kStampNameBufferSize] = {};
    getStampNameText(stamp, name);
    GetLastName(name);
    return name;
}

void VariationEditorModel::saveVariationData() {
    ModelVariation& mv = ModelVariation::defaultObject();
    for (VariationRecord& r : records_) {
        // A new record gets its path only now. If none can be made, the record is skipped and the
        // others are still written.
        if (!r.removed && r.path.empty()) {
            const auto path = mv.makeVariationFilePath(r.name);
            if (!path) continue;
            r.path = *path;
        }
        // A path still empty here means the variation was both added and removed in this session,
        // so there is no file to delete.
        if (r.path.empty()) continue;
        if (r.removed) {
            deleteVariationFile(r.path);
            continue;
        }
        // The keys "0" and "1" are the two sides, the same ones open reads back.
        plist::Dict lists;
        lists["0"] = plist::Value(listOfIds(r.ids[0]));
        lists["1"] = plist::Value(listOfIds(r.ids[1]));
        mv.updateObjectData(lists, r.path);
    }
    // The objects still carry the flags from before the edit, so the current variation is loaded
    // again from its new file.
    if (const auto current = mv.variationPath()) mv.loadObjectDataAtPath(*current);
}

std::string VariationEditorModel::exportText(const std::vector<std::size_t>& rowsShown,
                                             const std::vector<int>& shown) {
    return variationCsvText(localizedCsvHeader(), csvColumns(shown), csvRows(rowsShown));
}

std::vector<CsvVariationColumn> VariationEditorModel::csvColumns(const std::vector<int>& shown) const {
    std::vector<CsvVariationColumn> columns;
    for (int index : shown) {
        if (index < 0 || std::size_t(index) >= records_.size()) continue;
        const VariationRecord& r = records_[std::size_t(index)];
        columns.push_back({r.name, {r.ids[0], r.ids[1]}});
    }
    return columns;
}

// Goes through rowsShown rather than rows_, so the lines follow the caller's order and filter; an
// index out of range or a row without an object is dropped.
std::vector<CsvObjectRow> VariationEditorModel::csvRows(const std::vector<std::size_t>& rowsShown) {
    std::vector<CsvObjectRow> lines;
    for (std::size_t i : rowsShown) {
        if (i >= rows_.size() || rows_[i].obj == nullptr) continue;
        const VariationObjectRow& row = rows_[i];
        const auto stamp = stampName(row.obj);
        lines.push_back({row.side, objectIdOf(row.obj), symbolNameTransformer(row.obj).value_or(""),
                         shownText(stamp).value_or(stamp)});
    }
    return lines;
}

bool VariationEditorModel::exportFile(const std::filesystem::path& path,
                                      const std::vector<std::size_t>& rowsShown,
                                      const std::vector<int>& shown) {
    return exportVariationCsv(path, localizedCsvHeader(), csvColumns(shown), csvRows(rowsShown));
}

std::vector<ObjectId> VariationEditorModel::rowIds() const {
    std::vector<ObjectId> ids;
    for (const VariationObjectRow& r : rows_) ids.push_back(objectIdOf(r.obj));
    return ids;
}

bool VariationEditorModel::importFile(const std::filesystem::path& path) {
    return applyImport(importVariationCsv(path, side_, rowIds()));
}

bool VariationEditorModel::importText(std::string_view text) {
    return applyImport(parseVariationCsv(text, side_, rowIds()));
}

// Without data it returns before touching any record, so a useless file leaves the table as it
// was. Otherwise the old records are marked first and the new ones appended after them, which
// keeps the deletions ahead of the creations on accept.
bool VariationEditorModel::applyImport(const CsvImport& read) {
    if (!read.hasData) return false;
    // The replaced variations are only marked: their files go on accept, so a cancel keeps them.
    for (std::size_t i = 0; i < records_.size(); ++i)
        if (!records_[i].removed) deleteVariation(int(i));
    for (const CsvImportedVariation& v : read.variations) {
        const int index = addVariation(v.name);
        // Only the list of the side the editor was opened on is filled, as the rows matched
        // against the text all belong to that side.
        records_[std::size_t(index)].ids[side_ == 0 ? 0 : 1] = v.leftOut;
    }
    return true;
}

} // namespace q7n::files

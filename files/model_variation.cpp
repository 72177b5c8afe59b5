// Model variation files: the folder beside a program, its listing, the archived dictionaries and
// the applying of a variation to the program in memory.
//
// Invariants:
//  - every file of the folder is replaced whole (writeVariationArchive): a reader sees the old
//    file or the new one, never a part;
//  - nothing here moves or removes a file over another one: renames that would replace an
//    existing item are left undone;
//  - gVariationFilePath names a file of the current program's folder or nothing.
#include "files/model_variation.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <system_error>

#include "files/file_hooks.h"
#include "files/program_file.h"
#include "files/recent_files.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "platform/base/natural_compare.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/atomic_file.h"
#include "platform/system/text_encoding.h"
#include "platform/system/typed_stream.h"
#include "platform/ui/alerts.h"

// Stores and applies variants of one inspection program: each variation file records which objects
// are left out, together with the check counters and past results that belong to that variant.
// Objects in memory and entries in a file are matched by an id kept in the object record, so an
// object without an id cannot be found again. Loading goes through loadVariationFile, which first
// secures the present history in the folder's master file and then lets loadDataAtPath replace
// counters and flags. Saving goes through saveVariationFile, which follows a renamed program and
// then writes to the open variation or, with none open, to an existing master. The functions share
// gFs, gVariationFilePath, myConfig and the object lists of sides 0 and 1.
Q7N_HOOK_BAG(q7n::files::VariationWindowHooks)

namespace fs = std::filesystem;

namespace q7n::files {

// Empty while no variation is open, which includes the time after a master file was loaded.
// saveVariationFile picks its target by it, so a stale path here would send the program's counters
// into the wrong file.
std::optional<std::string> gVariationFilePath;

namespace {

using plist::Array;
using plist::Data;
using plist::Dict;
using plist::Value;

// The engine is seeded once per run from two draws of the random device joined into 64 bits; later
// ids only advance it.
ObjectId newObjectId() {
    static std::random_device device;
    static std::mt19937_64 engine{(std::uint64_t(device()) << 32) ^ device()};
    ObjectId id{};
    // Each step writes eight bytes, so the id size has to stay a multiple of 8 or the last copy
    // would run past the array.
    for (std::size_t i = 0; i < id.size(); i += 8) {
        const std::uint64_t v = engine();
        std::memcpy(id.data() + i, &v, 8);
    }
    // The UUID layout: version 4, variant 10.
    id[6] = std::uint8_t((id[6] & 0x0F) | 0x40);
    // With random bytes FF and FF the two lines give 4F and BF. The fixed bits also mean a new id
    // can't be all zero, the state hasObjectId reads as "no id".
    id[8] = std::uint8_t((id[8] & 0x3F) | 0x80);
    return id;
}

// Overwrites whatever id the object has and counts no change; obj must not be null. addObjectId is
// the guarded way in.
void writeObjectId(OBJ** obj, const ObjectId& id) {
    std::memcpy((**obj).objId, id.data(), kObjectIdSize);
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A name without the extension comes back as it is, so callers can compare the result with the
// original to see whether a legacy file is at hand.
std::string withoutLegacyExtension(std::string name) {
    if (endsWith(name, kLegacyVariationExtension))
        name.resize(name.size() - std::strlen(kLegacyVariationExtension));
    return name;
}

// The temporary files of writeFileAtomically ("<name>.tmp.<pid>.<n>") left by a killed write:
// they carry the codes of the file they were to become, but are no variation.
bool isTemporaryName(std::string_view name) {
    // For "A_1.tmp.812.3", last is the dot before 3 and middle the dot before 812; the five
    // characters from middle - 4 are then ".tmp.", and both numbers consist of digits.
    const std::size_t last = name.rfind('.');
    if (last == std::string_view::npos || last + 1 == name.size()) return false;
    // With the only dot at position 0, last - 1 wraps to npos and the search finds that same dot
    // again; the test middle < 4 below then answers false.
    const std::size_t middle = name.rfind('.', last - 1);
    if (middle == std::string_view::npos || middle + 1 == last || middle < 4) return false;
    const auto digits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // An empty piece would pass digits, which is why the tests above refuse names where nothing
    // stands after either dot.
    return name.substr(middle - 4, 5) == ".tmp." && digits(name.substr(middle + 1, last - middle - 1)) &&
           digits(name.substr(last + 1));
}

// Moves `from` to `to` unless `to` exists (a plain rename would replace it).
bool moveWithoutReplacing(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as an
    // existing item and is kept.
    if (fs::exists(fs::symlink_status(to, ec))) return false;
    fs::rename(from, to, ec);
    return !ec;
}

// Reads a counter leniently: a missing value or one of another type gives 0, and an integer keeps
// its low 32 bits, so -1 becomes 4294967295.
std::uint32_t u32Of(const Value* v) {
    if (!v) return 0;
    if (v->isInteger()) return static_cast<std::uint32_t>(std::get<std::int64_t>(v->storage()));
    if (v->isBool()) return std::get<bool>(v->storage()) ? 1 : 0;
    if (v->isReal()) {
        const double d = std::get<double>(v->storage());
        // Written as a negated range so that NaN, for which both comparisons are false, gives 0
        // too. 4294967296.0 is just outside and also gives 0.
        if (!(d > -2147483649.0 && d < 4294967296.0)) return 0;
        // The step through a signed 64-bit integer is needed because converting a negative double
        // straight to an unsigned type is undefined; -1.0 becomes 4294967295 this way.
        return static_cast<std::uint32_t>(static_cast<std::int64_t>(d));
    }
    return 0;
}

// A missing key and a value of another type both give null, so callers treat a malformed entry
// like an absent one. The result points into d and lives no longer than it.
const Dict* dictAt(const Dict& d, std::string_view key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : it->second.dict();
}

const Array* arrayAt(const Dict& d, std::string_view key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : it->second.array();
}

// Every side other than 0 maps to "1". The callers loop over sides 0 and 1 only; the stamp side
// has no entry in a variation file.
const char* sideKey(long side) {
    return side == 0 ? "0" : "1";
}

bool sameId(const Value& v, const ObjectId& id) {
    const Data* d = v.data();
    // The size is compared first because std::equal reads as many bytes from id as the data holds.
    return d && d->bytes.size() == kObjectIdSize && std::equal(d->bytes.begin(), d->bytes.end(), id.begin());
}

// Sets the flag of every object of the side whose id is in the list; each list entry marks one
// object at most.
void flagListed(long side, Array list) {
    // Only sets flags and clears none, so the caller must have cleared the side before:
    // replaceHistory does it for loadDataAtPath, and loadObjectDataAtPath does it itself. The list
    // is taken by value because entries are used up during the walk.
    for (OBJ** o = getHeadObjSide(side); o; o = q7n::obj::next(o)) {
        if (!hasObjectId(o)) continue;
        const ObjectId id = objectIdOf(o);
        auto match = std::find_if(list.begin(), list.end(), [&](const Value& v) { return sameId(v, id); });
        if (match == list.end()) continue;
        setVariationFlag(o, true);
        // Removes every entry with this id, duplicates included. If two objects share an id, the
        // first in list order gets the flag and the second stays as it was.
        std::erase_if(list, [&](const Value& v) { return sameId(v, id); });
    }
}

// Used when a variation is loaded and when one is closed, so that the texts entered for one
// variant don't stay on under the next.
void clearConfigTexts() {
    config::set<UInt8>(kConfigNoteText, 0);
    config::set<UInt8>(kConfigNote2Text, 0);
    config::set<UInt8>(kConfigLotText, 0);
}

// Length in the current system encoding, where a character can take a different number of bytes
// than in UTF-8. Text that this encoding can't express is measured by its UTF-8 length instead.
std::size_t encodedLength(std::string_view utf8) {
    if (auto s = enc::fromUTF8(utf8, GetCurrentEncoding())) return s->size();
    return utf8.size();
}

// The longest start of text, cut between UTF-8 characters, whose encoded length is at most max.
std::string fittingStart(std::string_view text, std::size_t max) {
    // Shortens from the end one character at a time and measures again after each step; when not
    // even the first character fits, the result is empty.
    std::size_t end = text.size();
    while (end > 0) {
        if (encodedLength(text.substr(0, end)) <= max) break;
        // Bytes of the form 10xxxxxx continue a character, so the loop goes back to a lead byte.
        // For "aé" (61 C3 A9) end goes from 3 over 2 to 1, leaving "a" and no half character.
        do {
            --end;
        } while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
    }
    return std::string(text.substr(0, end));
}

// Copies a folder tree with the Finder codes of its files. False (and nothing left) on failure.
bool copyFolder(const fs::path& from, const fs::path& to) {
    // The target must not exist beforehand: fs::copy is given no overwrite option, and the error
    // branch below removes the whole target folder, including anything that was there earlier.
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive, ec);
    if (!ec) {
        // A second walk reads the type and creator of each source file and writes them to its
        // copy, because variationFilesOfInspectionFile lists only files that carry both codes.
        // Files with neither code need no write.
        for (auto it = fs::recursive_directory_iterator(from, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            OSType type = 0, creator = 0;
            fm::readFinderCodes(it->path(), &type, &creator);
            if (type == 0 && creator == 0) continue;
            if (fm::writeFinderCodes(to / fs::relative(it->path(), from), type, creator) != noErr) {
                ec = std::make_error_code(std::errc::io_error);
            }
        }
    }
    if (ec) {
        std::error_code ignored;
        fs::remove_all(to, ignored);
        return false;
    }
    return true;
}

} // namespace

// ---- Object ids and the variation flag ------------------------------------------------------

void clearObjectId(OBJ** obj) {
    if (!obj) return;
    // All bytes zero is the "no id" state that hasObjectId tests for.
    std::memset((**obj).objId, 0, kObjectIdSize);
}

void addObjectId(OBJ** obj) {
    // An existing id is kept: variation files refer to the object by it, and a new one would cut
    // the object off from its stored counters and its left-out mark.
    if (!obj || hasObjectId(obj)) return;
    writeObjectId(obj, newObjectId());
    // The id is part of the object record, so giving one counts as a change to the program.
    ++upeddata;
}

// A null object gives the all-zero id, the same answer as for an object that has none.
ObjectId objectIdOf(OBJ** obj) {
    ObjectId id{};
    if (obj) std::memcpy(id.data(), (**obj).objId, kObjectIdSize);
    return id;
}

bool hasObjectId(OBJ** obj) {
    if (!obj) return false;
    const UInt8* b = (**obj).objId;
    return std::any_of(b, b + kObjectIdSize, [](UInt8 x) { return x != 0; });
}

// The mark is one bit of the second flag byte. setVariationFlag changes that bit alone, so the
// other flags in the byte survive.
bool isVariationObj(OBJ** obj) {
    return obj && ((**obj).flagBytes262[1] & kObjModelVariationMark) != 0;
}

void setVariationFlag(OBJ** obj, bool leftOut) {
    // Counts no change, since loading sets and clears marks through here as well; an edit by the
    // user adds to the counters itself, as toggleVariationFlagOfSelObj does.
    if (!obj) return;
    if (leftOut)
        (**obj).flagBytes262[1] |= kObjModelVariationMark;
    else
        (**obj).flagBytes262[1] &= UInt8(~kObjModelVariationMark);
}

// ---- Archive helpers ---------------------------------------------------------------------------

std::optional<Dict> readVariationArchive(const fs::path& path) {
    // A file that can't be read, one that can't be decoded and one whose root is no dictionary all
    // give nullopt; callers that must tell them apart look at the file themselves.
    auto bytes = readWholeFile(path);
    if (!bytes) return std::nullopt;
    auto root = typedstream::unarchive(*bytes);
    if (!root || !root->isDict()) return std::nullopt;
    return std::move(*root->dict());
}

// `typed` decides whether the file gets the variation codes. The master is written without them,
// so the listing and the first test of isVariationFile don't take it for a variation.
bool writeVariationArchive(const fs::path& path, const Dict& dict, bool typed) {
    const std::vector<std::uint8_t> bytes = typedstream::archive(Value(dict));
    std::function<bool(const fs::path&)> finish;
    if (typed) {
        // A failure to set the codes is not the write's failure: readers without them judge by
        // content, as on a file system without extended attributes.
        finish = [](const fs::path& temp) {
            // The codes go on the temporary file, so they are part of what is moved into place
            // under the final name.
            fm::writeFinderCodes(temp, kVariationFileType, kVariationCreator);
            return true;
        };
    }
    return writeFileAtomically(path, bytes, finish);
}

// Entries that aren't data of exactly the id size are skipped; order and duplicates are kept.
// listOfIds is the reverse direction.
std::vector<ObjectId> idsOfList(const Value* list) {
    std::vector<ObjectId> ids;
    const Array* a = list ? list->array() : nullptr;
    if (!a) return ids;
    for (const Value& v : *a) {
        const Data* d = v.data();
        if (!d || d->bytes.size() != kObjectIdSize) continue;
        ObjectId id{};
        std::copy(d->bytes.begin(), d->bytes.end(), id.begin());
        ids.push_back(id);
    }
    return ids;
}

Array listOfIds(std::span<const ObjectId> ids) {
    Array a;
    a.reserve(ids.size());
    for (const ObjectId& id : ids) a.emplace_back(Data{std::vector<std::uint8_t>(id.begin(), id.end())});
    return a;
}

int compareVariationNames(std::string_view a, std::string_view b) {
    return q7n::compareNumerically(a, b);
}

// ---- The shared instance -------------------------------------------------------------------------

ModelVariation& ModelVariation::defaultObject() {
    // The count of unsaved variation changes lives in the object, so load, edit and save have to
    // go through this one instance to see the same count.
    static ModelVariation shared;
    return shared;
}

FSSpec* ModelVariation::inspectionFileFSSpec() {
    // Hands out the address of the global itself: writing through the pointer changes the current
    // program.
    return &gFs;
}

std::optional<std::vector<VariationEntry>>
ModelVariation::variationFilesOfInspectionFile(const char* programPath) {
    if (!programPath || !*programPath) return std::nullopt;
    const fs::path program(programPath);
    // For a program "/P/board" the folder is "/P/board" plus the suffix, and its variations start
    // with "board_", so "board_A" is listed under the name "A".
    const fs::path folder(std::string(programPath) + kVariationFolderSuffix);
    const std::string prefix = program.filename().string() + "_";
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return std::nullopt;

    std::vector<VariationEntry> entries;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!startsWith(name, prefix)) continue;
        const std::string base = withoutLegacyExtension(name);
        // "board_" alone has no variation name. The length is tested on the name without the
        // legacy extension, so a file consisting of prefix and extension is passed over too.
        if (base.size() <= prefix.size() || isTemporaryName(name)) continue;
        OSType type = 0, creator = 0;
        fm::readFinderCodes(it->path(), &type, &creator);
        // Both codes must match. This leaves out the master and stray files that merely begin with
        // the program's name.
        if (type != kVariationFileType || creator != kVariationCreator) continue;
        fs::path path = it->path();
        // Legacy files are renamed on disk while listing. If the short name is already taken or
        // the rename fails, the entry keeps the old path but still shows the name without
        // extension.
        if (base != name && moveWithoutReplacing(path, folder / base)) path = folder / base;
        entries.push_back({base.substr(prefix.size()), path.string()});
        if (entries.size() >= std::size_t(variationLimit())) break;
    }
    // A folder without variations answers like a missing folder, so a caller that gets a list can
    // count on at least one entry.
    if (entries.empty()) return std::nullopt;
    std::stable_sort(entries.begin(), entries.end(), [](const VariationEntry& a, const VariationEntry& b) {
        return compareVariationNames(a.name, b.name) < 0;
    });
    return entries;
}

std::optional<std::vector<VariationEntry>>
ModelVariation::variationFilesOfInspectionFSSpec(const FSSpec* program) {
    // The first byte of an FSSpec name is its length; 0 means that no file is set.
    if (!program || program->name[0] == 0) return std::nullopt;
    auto path = fm::pathOf(*program);
    if (!path) return std::nullopt;
    return variationFilesOfInspectionFile(path->c_str());
}

std::optional<std::string> ModelVariation::variationName() const {
    auto name = variationFileName();
    if (!name) return std::nullopt;
    return withoutLegacyExtension(*name);
}

std::optional<std::string> ModelVariation::variationFileName() const {
    if (!gVariationFilePath) return std::nullopt;
    return fs::path(*gVariationFilePath).filename().string();
}

std::optional<std::string> ModelVariation::variationFileNameForLan() const {
    auto name = variationName();
    if (!name) return std::nullopt;
    // Only a name too long for the limit needs the folder scan below.
    if (encodedLength(*name) <= kLanNameBytes) return name;

    // No short name on this file system: each long name of the folder, in name order, gets its
    // start and "~<n>" with the first n that no other name of the folder holds, so that two long
    // names never share a short one.
    const fs::path folder = fs::path(*gVariationFilePath).parent_path();
    std::set<std::string> taken;
    std::vector<std::string> longNames;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const std::string other = withoutLegacyExtension(it->path().filename().string());
        if (encodedLength(other) <= kLanNameBytes)
            taken.insert(other);
        else
            longNames.push_back(other);
    }
    // The open file may not have turned up in the scan, for example when the folder couldn't be
    // read; it still needs a place among the long names.
    if (std::find(longNames.begin(), longNames.end(), *name) == longNames.end()) longNames.push_back(*name);
    // Numbers are given in sorted order, so the same set of files yields the same short names
    // whatever order the directory is read in.
    std::sort(longNames.begin(), longNames.end());
    longNames.erase(std::unique(longNames.begin(), longNames.end()), longNames.end());
    for (const std::string& other : longNames) {
        std::string candidate;
        for (unsigned n = 1;; ++n) {
            const std::string suffix = "~" + std::to_string(n);
            // The suffix counts against the limit. If the limit were 10, "board_longer" would give
            // "board_lo~1" and "board_longname" then "board_lo~2"; from n = 10 on the start loses
            // one more byte.
            candidate = fittingStart(other, kLanNameBytes - suffix.size()) + suffix;
            if (!taken.contains(candidate)) break;
        }
        taken.insert(candidate);
        if (other == *name) return candidate;
    }
    return name;
}

std::optional<std::string> ModelVariation::variationPath() const {
    return gVariationFilePath;
}

// Changes the path alone. The window title follows only when addVariationNameToWindow is called
// afterwards, as load and save do.
void ModelVariation::setVariationPath(std::optional<std::string> path) {
    gVariationFilePath = std::move(path);
}

void ModelVariation::toggleVariationFlagOfSelObj(OBJ** reference) {
    if (!reference) return;
    // The new state comes from the reference object and is given to the whole selection of the
    // current side. If the reference is not left out but another selected object is, all selected
    // objects end up left out. The reference itself changes only if it is selected.
    const bool leftOut = !isVariationObj(reference);
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if ((**o).flags & kObjFlagSelected) setVariationFlag(o, leftOut);
    }
    ++upeddata;
    // Counts changes to the variation, beside upeddata for the program; loading or successfully
    // saving a variation sets it back to 0.
    ++_changeCount;
}

std::string ModelVariation::variationDirectoryPath(const char* programPath) const {
    return std::string(programPath ? programPath : "") + kVariationFolderSuffix;
}

std::optional<std::string> ModelVariation::inspectionFilePath() const {
    if (gFs.name[0] == 0) return std::nullopt;
    auto path = fm::pathOf(gFs);
    if (!path) return std::nullopt;
    return path->string();
}

// Besides building the path, this brings a legacy master to the present name when that name is
// free. The returned path says nothing about the file's existence, so callers test for it.
std::string ModelVariation::masterFilePathAtDirectoryPath(const std::string& folder) const {
    const fs::path master = fs::path(folder) / kMasterFileName;
    const fs::path legacy = fs::path(folder) / kLegacyMasterFileName;
    std::error_code ec;
    if (fs::exists(legacy, ec) && moveWithoutReplacing(legacy, master)) {
        // The codes are blanked after the rename so that the master isn't taken for a variation by
        // its codes. A failure is only logged; the path remains usable.
        if (const OSErr err = fm::writeFinderCodes(master, kBlankFinderCode, kBlankFinderCode); err != noErr)
            DebugPrintfWithTime("%s %d", master.c_str(), int(err));
    }
    return master.string();
}

// nullopt means no program or no variation folder. With a folder the path is returned even if no
// master has been written yet.
std::optional<std::string> ModelVariation::pathOfMasterVariationFromFSSpec(const FSSpec* program) const {
    if (!program || program->name[0] == 0) return std::nullopt;
    auto path = fm::pathOf(*program);
    if (!path) return std::nullopt;
    const std::string folder = variationDirectoryPath(path->c_str());
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return std::nullopt;
    return masterFilePathAtDirectoryPath(folder);
}

void ModelVariation::makeSimpleVariationFile(const std::string& path) const {
    // A file with neither history nor lists: loading it sets all counters to 0 and leaves no
    // object out.
    writeVariationArchive(path, Dict{{"version", Value(0)}}, true);
}

std::optional<std::string> ModelVariation::makeVariationFilePath(const std::string& variationName) const {
    // A name is one path component: a separator would put the file outside the folder.
    if (variationName.empty() || variationName.find('/') != std::string::npos ||
        variationName.find('\0') != std::string::npos)
        return std::nullopt;
    auto program = inspectionFilePath();
    if (!program) return std::nullopt;
    const fs::path folder = variationDirectoryPath(program->c_str());
    std::error_code ec;
    // An existing folder is no error here; the check after it catches a plain file standing under
    // that name.
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) return std::nullopt;
    const fs::path path = folder / (fs::path(*program).filename().string() + "_" + variationName);
    // An existing variation of this name keeps its contents; only a new one gets the empty
    // starting file.
    if (!fs::exists(fs::symlink_status(path, ec))) makeSimpleVariationFile(path.string());
    return path.string();
}

void ModelVariation::replaceHistory(const Dict* history) {
    // Null leaves everything untouched, whereas an empty dictionary resets everything.
    // loadDataAtPath passes an empty one for a file without history.
    if (!history) return;
    for (std::size_t i = 0; i < 8; ++i) {
        auto it = history->find(kHistoryCounterKeys[i]);
        // A counter missing from the file becomes 0, so no value of the previous variant remains.
        myConfig[kConfigLogFirst + i] = SInt32(u32Of(it == history->end() ? nullptr : &it->second));
    }
    for (long side = 0; side < 2; ++side) {
        const Array* stored = arrayAt(*history, sideKey(side));
        // A working copy, because matched entries are taken out as the walk goes on.
        Array entries = stored ? *stored : Array{};
        for (OBJ** o = getHeadObjSide(side); o; o = q7n::obj::next(o)) {
            // Clearing comes before the id test, so objects without an id or without an entry also
            // lose the previous variant's counters, past results and left-out mark. The marks of
            // the new variant must therefore be set after this method, not before.
            clearTTLNGCounter(o);
            clearPast(o);
            setVariationFlag(o, false);
            if (!hasObjectId(o)) continue;
            const ObjectId id = objectIdOf(o);
            auto match = std::find_if(entries.begin(), entries.end(), [&](const Value& e) {
                const Dict* d = e.dict();
                return d && d->find("objectID") != d->end() && sameId(d->find("objectID")->second, id);
            });
            if (match == entries.end()) continue;
            const Dict& entry = *match->dict();
            const auto number = [&](const char* key) {
                auto it = entry.find(key);
                return u32Of(it == entry.end() ? nullptr : &it->second);
            };
            setTTLCounter(o, number("totalCheck"), number("totalNG"));
            if (auto it = entry.find("pastHandle"); it != entry.end() && it->second.data()) {
                const std::vector<std::uint8_t>& bytes = it->second.data()->bytes;
                if (Handle past = q7n::obj::pastResult(o)) {
                    // Copies the shortest of the stored bytes, the record size and the handle's
                    // own size, so neither buffer is overrun. A shorter stored record leaves the
                    // remaining bytes as clearPast left them.
                    const std::size_t n = std::min(
                        {bytes.size(), std::size_t(kPastResultSize), std::size_t(GetHandleSize(past))});
                    std::memcpy(*past, bytes.data(), n);
                }
            }
            // Copied out first: std::erase takes the value by reference and moves elements while
            // erasing, so a reference into the same array could change halfway through.
            const Value found = *match;
            std::erase(entries, found);
        }
    }
}

Dict ModelVariation::currentHistory() {
    Dict history;
    // The signed counters pass through an unsigned 32-bit value, so -1 is stored as 4294967295;
    // u32Of and the cast in replaceHistory turn it back into -1.
    for (std::size_t i = 0; i < 8; ++i)
        history[kHistoryCounterKeys[i]] = Value(std::int64_t(std::uint32_t(myConfig[kConfigLogFirst + i])));
    for (long side = 0; side < 2; ++side) {
        Array entries;
        for (OBJ** o = getHeadObjSide(side); o; o = q7n::obj::next(o)) {
            // An entry is useful only if its object can be found again, so objects without an id
            // get one here. Collecting the history can thus change object records.
            if (!hasObjectId(o)) writeObjectId(o, newObjectId());
            const ObjectId id = objectIdOf(o);
            Dict entry;
            entry["objectID"] = Value(Data{std::vector<std::uint8_t>(id.begin(), id.end())});
            entry["totalCheck"] = Value(std::int64_t(getTtlChecks(o)));
            entry["totalNG"] = Value(std::int64_t(getTtlNgs(o)));
            // Objects without a past result get no "pastHandle" key, and replaceHistory then
            // leaves the cleared state.
            if (Handle past = q7n::obj::pastResult(o)) {
                const auto* p = reinterpret_cast<const std::uint8_t*>(*past);
                entry["pastHandle"] = Value(Data{std::vector<std::uint8_t>(p, p + GetHandleSize(past))});
            }
            entries.emplace_back(std::move(entry));
        }
        history[sideKey(side)] = Value(std::move(entries));
    }
    return history;
}

// Order matters: the file is read and its version tested before anything in memory changes, then
// the history is replaced, which clears all marks, and only then are the listed objects marked.
void ModelVariation::loadDataAtPath(const std::string& path) {
    _changeCount = 0;
    auto file = readVariationArchive(path);
    if (!file) {
        std::error_code ec;
        // A file that doesn't exist is passed over silently; one that exists but can't be read is
        // logged. In both cases objects and counters stay as they were.
        if (fs::exists(path, ec))
            DebugPrintfWithTime("[File Operation] variation file unreadable: %s", path.c_str());
        return;
    }
    if (auto it = file->find("version"); it != file->end()) {
        // The files written here carry version 0, so a higher number means a newer format; the
        // load is refused and the objects stay untouched.
        if (auto v = it->second.number(); v && *v > 0) {
            const std::string text = res::localizedString(kNewerVariationText).value_or(kNewerVariationText);
            _Q7N_NSRunAlertPanel("", text.c_str(), "OK", nullptr, nullptr);
            return;
        }
    }
    const Dict* history = dictAt(*file, "history");
    const Dict none;
    replaceHistory(history ? history : &none);
    if (const Dict* lists = dictAt(*file, "variation")) {
        for (long side = 0; side < 2; ++side) {
            if (const Array* list = arrayAt(*lists, sideKey(side))) flagListed(side, *list);
        }
    }
    // The master stands for the program without a variation, so it enters neither the recent list
    // nor the window title, and the path of the open variation isn't set to it.
    if (fs::path(path).filename() == kMasterFileName) return;
    addRecentOf(path, true);
    setVariationPath(path);
    addVariationNameToWindow();
}

// Takes over only the left-out marks. Counters, past results, the open path, the title and the
// change count stay as they are, unlike with loadDataAtPath.
void ModelVariation::loadObjectDataAtPath(const std::string& path) {
    auto file = readVariationArchive(path);
    if (!file) return;
    const Dict* lists = dictAt(*file, "variation");
    for (long side = 0; side < 2; ++side) {
        for (OBJ** o = getHeadObjSide(side); o; o = q7n::obj::next(o)) setVariationFlag(o, false);
        // A side without a list ends with no marks, since the line above has already cleared them.
        if (const Array* list = lists ? arrayAt(*lists, sideKey(side)) : nullptr) flagListed(side, *list);
    }
}

void ModelVariation::saveDataToPath(const std::string& path) {
    if (path.empty()) return;
    Dict lists;
    for (long side = 0; side < 2; ++side) {
        std::vector<ObjectId> ids;
        for (OBJ** o = getHeadObjSide(side); o; o = q7n::obj::next(o)) {
            if (isVariationObj(o)) ids.push_back(objectIdOf(o));
        }
        lists[sideKey(side)] = Value(listOfIds(ids));
    }
    const Dict file{{"version", Value(0)}, {"history", Value(currentHistory())}, {"variation", Value(lists)}};
    const bool master = fs::path(path).filename() == kMasterFileName;
    if (!writeVariationArchive(path, file, !master)) {
        // The old file stays whole; the edits stay counted, so nothing claims they were kept.
        DebugPrintfWithTime("[File Operation] variation file not written: %s", path.c_str());
        return;
    }
    if (!master) {
        addRecentOf(path, false);
        WriteNoteLot2myConfig2(gMainWin, false);
        // Done only after the write succeeded, so saving to a new path makes that file the open
        // variation while a failed save keeps the former one.
        setVariationPath(path);
        addVariationNameToWindow();
    }
    _changeCount = 0;
}

// Edits the lists in the file without touching the objects in memory. History and other keys of
// the file are written back as read.
void ModelVariation::updateObjectData(const Dict& lists, const std::string& path) {
    auto file = readVariationArchive(path);
    if (!file) return;
    Dict variation;
    if (const Dict* old = dictAt(*file, "variation")) variation = *old;
    for (long side = 0; side < 2; ++side) {
        const Array* list = arrayAt(lists, sideKey(side));
        // A side missing from `lists` is emptied, not kept, so callers must pass both sides.
        variation[sideKey(side)] = Value(list ? *list : Array{});
    }
    (*file)["variation"] = Value(std::move(variation));
    if (!writeVariationArchive(path, *file, true)) {
        DebugPrintfWithTime("[File Operation] variation file not written: %s", path.c_str());
        return;
    }
    ++upeddata;
    ++_changeCount;
}

bool ModelVariation::copyInspectionFileFrom(const char* fromProgramPath, const char* toProgramPath) {
    if (!fromProgramPath || !toProgramPath) return false;
    const fs::path source = variationDirectoryPath(fromProgramPath);
    const fs::path target = variationDirectoryPath(toProgramPath);
    // Without this test the same folder would be both source and target, and the removal below
    // would delete the only copy.
    if (source == target) return false;
    std::error_code ec;
    // An existing target is deleted only when a source exists to take its place.
    if (fs::exists(source, ec) && fs::exists(target, ec)) {
        fs::remove_all(target, ec);
        if (ec) {
            DebugPrintfWithTime("copyInspectionFrom:removeItemAtPath error:%s", ec.message().c_str());
            return false;
        }
    }
    // Reached with the target still there when the source has no folder; the target's variations
    // are then kept and the answer is false.
    if (fs::exists(fs::symlink_status(target, ec))) return false;

    if (fs::exists(source, ec) && copyFolder(source, target)) {
        const std::string oldPrefix = fs::path(fromProgramPath).filename().string() + "_";
        const std::string newPrefix = fs::path(toProgramPath).filename().string() + "_";
        // The names are gathered before any rename, because changing a folder while iterating over
        // it leaves open which entries the iterator still delivers.
        std::vector<std::string> names;
        for (auto it = fs::directory_iterator(target, ec); !ec && it != fs::directory_iterator();
             it.increment(ec))
            names.push_back(it->path().filename().string());
        const std::optional<std::string> current = variationPath();
        for (const std::string& name : names) {
            if (name.size() <= oldPrefix.size() || !startsWith(name, oldPrefix)) continue;
            // Going from "board" to "panel", the copied "board_A" becomes "panel_A". Without this
            // the listing, which goes by the new program's prefix, would not show it. Files
            // without the old prefix keep their names.
            const fs::path to = target / (newPrefix + name.substr(oldPrefix.size()));
            if (!moveWithoutReplacing(target / name, to)) continue;
            // If the open variation lay in the source folder, it now names its renamed copy, so
            // the save that follows goes to the new program's folder.
            if (current && fs::path(*current) == source / name) setVariationPath(to.string());
        }
    }
    return true;
}

bool ModelVariation::backupMasterVariation(const std::string& pathInFolder) {
    const std::string master = masterFilePathAtDirectoryPath(fs::path(pathInFolder).parent_path().string());
    std::error_code ec;
    // An existing master is kept. When switching from one variation to another, memory holds the
    // first variation's counters, and writing them here would overwrite the history of the program
    // without variation.
    if (fs::exists(fs::symlink_status(master, ec))) return false;
    return writeVariationArchive(master, Dict{{"history", Value(currentHistory())}}, false);
}

void ModelVariation::addRecentOf(const std::string& path, bool clearInfo) {
    FSSpec spec{};
    // When no spec can be made for the path, neither the texts nor the recent list change.
    if (fm::makeSpec(path, &spec) != noErr) return;
    if (clearInfo) clearConfigTexts();
    AddRecentList(&spec);
}

void ModelVariation::addVariationNameToWindow() const {
    if (!gVariationFilePath) return;
    Hooks<VariationWindowHooks>::get().setDisplayTitle(variationName());
}

// ---- Plain functions ---------------------------------------------------------------------------

short isVariationFile(FSSpec* file, FSSpec* program) {
    // Answers 1 in two cases: the file is itself a variation inside a program's folder, or it is a
    // program whose folder holds a master.
    if (!file || file->name[0] == 0) return 0;
    auto path = fm::pathOf(*file);
    if (!path) return 0;
    ModelVariation& mv = ModelVariation::defaultObject();

    OSType type = 0, creator = 0;
    fm::readFinderCodes(*path, &type, &creator);
    const fs::path folder = path->parent_path();
    const std::string folderName = folder.filename().string();
    const std::string suffix = kVariationFolderSuffix;
    // For a file "board_A" in the folder "/P/board" plus suffix, cutting the suffix gives the
    // program "/P/board". The program must exist and its name must begin the file's name,
    // otherwise the second case is tried.
    if (creator == kVariationCreator && type == kVariationFileType && endsWith(folderName, suffix) &&
        folderName.size() > suffix.size()) {
        const std::string programName = folderName.substr(0, folderName.size() - suffix.size());
        const std::string programPath = folder.string().substr(0, folder.string().size() - suffix.size());
        std::error_code ec;
        if (startsWith(path->filename().string(), programName + "_") && fs::exists(programPath, ec)) {
            if (program && fm::makeSpec(programPath, program) != noErr) return 0;
            return 1;
        }
    }

    // The second case takes the file as a program and looks for its own folder beside it.
    const std::string ownFolder = mv.variationDirectoryPath(path->c_str());
    std::error_code ec;
    if (fs::is_directory(ownFolder, ec)) {
        const std::string master = mv.masterFilePathAtDirectoryPath(ownFolder);
        FSSpec masterSpec{};
        if (fs::exists(master, ec) && fm::makeSpec(master, &masterSpec) == noErr) {
            // The roles are exchanged: the caller's program becomes the given file, and file
            // becomes the master to load after it. Without a program argument nothing is exchanged
            // and only the answer is given.
            if (program) {
                *program = *file;
                *file = masterSpec;
            }
            return 1;
        }
    }
    return 0;
}

void loadVariationFile(const FSSpec* file) {
    if (!file) return;
    auto path = fm::pathOf(*file);
    if (!path) return;
    ModelVariation& mv = ModelVariation::defaultObject();
    // Must come before the load, which overwrites the counters in memory. When the file to load is
    // the master itself, the backup finds it in place and writes nothing.
    mv.backupMasterVariation(path->string());
    mv.loadDataAtPath(path->string());
}

void saveVariationFile(const FSSpec* before, const FSSpec* now) {
    if (!before || !now) return;
    auto from = fm::pathOf(*before);
    auto to = fm::pathOf(*now);
    if (!from || !to) return;
    ModelVariation& mv = ModelVariation::defaultObject();
    // Copying comes before the target is read, because it can move the open variation's path to
    // the new program's folder.
    if (*from != *to) mv.copyInspectionFileFrom(from->c_str(), to->c_str());
    std::optional<std::string> target = mv.variationPath();
    if (!target) {
        std::error_code ec;
        // With no variation open the counters go to the master only if one exists; a program that
        // never used variations gets no file.
        if (auto master = mv.pathOfMasterVariationFromFSSpec(now); master && fs::exists(*master, ec))
            target = master;
    }
    if (target) mv.saveDataToPath(*target);
}

void closeVariationFile() {
    // The texts are cleared only if a variation was open, so those of a plain program survive this
    // call. Nothing is saved here, and marks and counters of the objects stay as they are.
    if (gVariationFilePath) {
        gVariationFilePath.reset();
        clearConfigTexts();
    }
    Hooks<VariationWindowHooks>::get().setDisplayTitle(std::nullopt);
    gVariationFilePath.reset();
}

// Exchanges sides 0 and 1 in the listed variation files of the current program. It works on the
// files alone; objects in memory are not touched.
void swapValicationData() {
    auto entries = ModelVariation::variationFilesOfInspectionFSSpec(&gFs);
    if (!entries) return;
    const auto swapKeys = [](Dict& d, const char* a, const char* b) {
        // Both values are taken out before either is put back, so neither overwrites the other. If
        // only "0" exists it moves to "1" and "0" is gone afterwards.
        auto na = d.extract(std::string(a));
        auto nb = d.extract(std::string(b));
        if (nb) d.emplace(a, std::move(nb.mapped()));
        if (na) d.emplace(b, std::move(na.mapped()));
    };
    for (const VariationEntry& entry : *entries) {
        auto file = readVariationArchive(entry.path);
        if (!file) continue;
        if (auto it = file->find("history"); it != file->end() && it->second.dict()) {
            Dict& history = *it->second.dict();
            // The eight counters are handled as neighbouring pairs, keys 0 and 1, 2 and 3 and so
            // on, each pair changing places.
            for (std::size_t i = 0; i < 8; i += 2)
                swapKeys(history, kHistoryCounterKeys[i], kHistoryCounterKeys[i + 1]);
            swapKeys(history, "0", "1");
        }
        if (auto it = file->find("variation"); it != file->end() && it->second.dict())
            swapKeys(*it->second.dict(), "0", "1");
        writeVariationArchive(entry.path, *file, true);
    }
}

} // namespace q7n::files

#include "editor/globalview/program_folders.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "camera/doal_lighting.h"
#include "editor/globalview/hd_image.h"
#include "editor/globalview/map_making.h"
#include "editor/globalview/real_pos.h"
#include "files/program_file.h"
#include "imaging/formats/jpeg_memory.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/base/not_yet.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/atomic_file.h"
#include "platform/system/clock.h"
#include "platform/system/folders.h"
#include "platform/system/system_info.h"
#include "platform/system/text_encoding.h"
#include "platform/system/user_defaults.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_panels.h"
#include "platform/ui/alerts.h"

Q7N_HOOK_BAG(q7n::globalview::ProgramFolderHooks)

namespace fs = std::filesystem;
namespace plist = q7n::plist;

// The helpers sit in a namespace of their own: the library's sources are compiled in batches.
namespace q7n::globalview::programfolders {
namespace {

// Japan has kept one offset from UTC, without summer time, since 1951: the dated names of maps and
// desktop pictures are that wall time, whatever zone this process runs in.
constexpr std::int64_t kJstOffsetSeconds = 9 * 3600;
// JPEG quality of the desktop picture (compression factor 0.5).
constexpr short kDesktopJpegQuality = 50;
constexpr OSType kDesktopPictureType = FOUR_CHAR_CODE("JPEG");
constexpr OSType kDesktopPictureCreator = FOUR_CHAR_CODE("prvw");
// While always-saved maps are made no old map folder is deleted.
constexpr SInt32 kKeepEveryMap = 0x7FFFFFFF;
// The free space an always-saved map needs, in map sizes.
constexpr SInt64 kAlwaysMapSpaceFactor = 4;
constexpr const char* kDefaultMountInfo = "/proc/self/mountinfo";

// The working state: the map folder prepared last (for its deletion when its map fails), the
// chosen volume's display name for the process, the mount table read and the move fault of tests.
struct State {
    std::string foldernameForDeleteTime;
    std::string volumeName;
    fs::path mountInfo = kDefaultMountInfo;
    ScopedFolderMoveFault::Fault moveFault;
};

State& state() {
    static State s;
    return s;
}

std::string jstText(const char* format) {
    const std::int64_t unixSeconds = q7n::time::clock().wallMicros() / 1'000'000;
    const std::time_t jst = std::time_t(unixSeconds + kJstOffsetSeconds);
    std::tm parts{};
    gmtime_r(&jst, &parts);
    char text[64] = {};
    return std::strftime(text, sizeof text, format, &parts) ? std::string(text) : std::string();
}

std::string localized(const char* key) {
    return q7n::res::localizedString(key).value_or(key);
}

// The POSIX path of a program's file record; nothing (error -43) for an empty name.
std::optional<fs::path> programPathOf(const FSSpec* spec, int* err) {
    *err = fnfErr;
    if (!spec || spec->name[0] == 0) return std::nullopt;
    auto p = q7n::fm::pathOf(*spec);
    if (!p) return std::nullopt;
    *err = noErr;
    return p;
}

char sideLetter(long side) {
    return side != kSideA ? 'B' : 'A';
}

bool isDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool entryExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// One move of an entry between folders of a volume (rename(2), which keeps Finder information); a
// folder on another volume is reached by a copy of the entry and the removal of the original.
std::error_code moveEntry(const fs::path& from, const fs::path& to) {
    if (const auto& fault = state().moveFault) {
        if (std::error_code ec = fault(from, to)) return ec;
    }
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec != std::errc::cross_device_link) return ec;
    ec.clear();
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(to, ignored);
        return ec;
    }
    fs::remove_all(from, ec);
    return ec;
}

// Moves done so far, so that a failure can put every entry back where it was.
class MoveJournal {
public:
    bool move(const fs::path& from, const fs::path& to) {
        if (moveEntry(from, to)) {
            Write2Log("not move");
            return false;
        }
        done_.emplace_back(from, to);
        return true;
    }
    // Puts every moved entry back, last first.
    void undo() {
        for (auto it = done_.rbegin(); it != done_.rend(); ++it)
            if (moveEntry(it->second, it->first)) Write2Log("not move");
        done_.clear();
    }

private:
    std::vector<std::pair<fs::path, fs::path>> done_;
};

// The entries of a folder; nothing when it cannot be listed.
std::optional<std::vector<fs::directory_entry>> listFolder(const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        entries.push_back(*it);
    if (ec) return std::nullopt;
    return entries;
}

bool sameVolume(const fs::path& a, const fs::path& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// The emptied scratch folder for the entries of a program in folder D: the system's scratch
// folder, or a hidden one inside D when that lies on another volume, so that the moves stay
// renames. removeAfter tells the caller to remove the hidden one after use.
std::optional<fs::path> emptyScratch(const fs::path& folder, const std::string& name, bool* removeAfter) {
    fs::path scratch = q7n::folders::mapPath(kProgramFolderScratch);
    std::error_code ec;
    fs::create_directories(scratch, ec);
    *removeAfter = false;
    if (!sameVolume(scratch, folder)) {
        scratch = folder / (".q7n_folder_" + name);
        *removeAfter = true;
    }
    fs::remove_all(scratch, ec);
    fs::create_directories(scratch, ec);
    if (!isDirectory(scratch)) return std::nullopt;
    return scratch;
}

// Whether the entry belongs to program N: its name is N, or N followed by "_" and more.
bool belongsTo(const std::string& entry, const std::string& name) {
    return entry.starts_with(name) && (entry.size() == name.size() || entry[name.size()] == '_');
}

// A plain file of a program's own folder that goes into a side folder.
bool goesToSideFolder(const fs::directory_entry& e) {
    const std::string n = e.path().filename().string();
    if (!n.empty() && (n.starts_with(".") || n.starts_with("Icon"))) return false;
    std::error_code ec;
    return !e.is_directory(ec);
}

OSErr specFor(const fs::path& path, FSSpec* spec) {
    const OSErr err = q7n::fm::makeSpec(path, spec);
    return err == fnfErr ? OSErr(noErr) : err;
}

// "\040" and the like of the mount table back to their characters.
std::string unescapeMountField(std::string_view field) {
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
            octal(field[i + 3])) {
            out.push_back(char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
            continue;
        }
        out.push_back(field[i]);
    }
    return out;
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ') ++at;
        const std::size_t end = std::min(line.find(' ', at), line.size());
        if (end > at) fields.push_back(line.substr(at, end - at));
        at = end;
    }
    return fields;
}

// A mounted volume the maps may go to: a block device's file system mounted read-write on a folder
// other than "/" that this process may write into.
struct MountedVolume {
    fs::path mountPoint;
};

std::optional<MountedVolume> writableLocalVolume(std::string_view line) {
    const auto fields = splitFields(line);
    // id, parent, device, root, mount point, options, optional fields..., "-", type, source, ...
    const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
    if (fields.size() < 6 || dash == fields.end() || fields.end() - dash < 3) return std::nullopt;
    const std::string_view source = *(dash + 2);
    const std::string mountPoint = unescapeMountField(fields[4]);
    if (mountPoint == "/" || !source.starts_with("/dev/")) return std::nullopt;
    const std::string_view options = fields[5];
    if (!(options == "rw" || options.starts_with("rw,"))) return std::nullopt;
    struct statvfs st {};
    if (::statvfs(mountPoint.c_str(), &st) != 0 || (st.f_flag & ST_RDONLY)) return std::nullopt;
    if (!isDirectory(mountPoint) || ::access(mountPoint.c_str(), W_OK) != 0) return std::nullopt;
    return MountedVolume{mountPoint};
}

// The program's name as the always-saved maps' working file: ".", "/" and ":" become "_".
std::string alwaysMapProgramName() {
    std::string name = q7n::fromPascal(gFs.name);
    if (name.empty()) return "noName";
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '.' || c == '/' || c == ':'; }, '_');
    return name;
}

void alertOK(const std::string& text) {
    myAlertWithNSString(text, 0);
}

// The keep count of map folders; an empty word becomes the default and is stored.
SInt32 autoMapKeepCount() {
    SInt32 keep = q7n::prefs::read<SInt32>(kPrefMapKeepCount);
    if (keep == 0) {
        keep = kDefaultAutoMapKeepCount;
        q7n::prefs::write<SInt32>(kPrefMapKeepCount, keep);
    }
    return keep;
}

} // namespace
} // namespace q7n::globalview::programfolders

namespace q7n::globalview {

void setMountInfoPath(std::filesystem::path path) {
    programfolders::state().mountInfo =
        path.empty() ? fs::path(programfolders::kDefaultMountInfo) : std::move(path);
}

ScopedFolderMoveFault::ScopedFolderMoveFault(Fault fault) : before_(programfolders::state().moveFault) {
    programfolders::state().moveFault = std::move(fault);
}

ScopedFolderMoveFault::~ScopedFolderMoveFault() {
    programfolders::state().moveFault = std::move(before_);
}

} // namespace q7n::globalview

short MakeSubFolder(FSSpec* program, int force) {
    using namespace q7n::globalview::programfolders;
    if (!force && !gIsNewHDImage[0] && !gIsNewHDImage[1]) return 0;
    int err = 0;
    const auto path = programPathOf(program, &err);
    if (!path) return -1;

    // The components of the path: at least a folder and the file.
    std::vector<std::string> parts;
    for (const auto& c : path->relative_path()) parts.push_back(c.string());
    if (parts.size() < 2) return -1;
    const std::string name = parts.back();
    const std::string parent = parts[parts.size() - 2];
    if (parent == name) return 0;
    if (gIsDoubleSideModel && parts.size() >= 3 && parts[parts.size() - 3] == name &&
        parent == std::string(1, sideLetter(gSide)))
        return 0;

    const fs::path folder = path->parent_path();
    bool removeScratch = false;
    const auto scratch = emptyScratch(folder, name, &removeScratch);
    const auto entries = listFolder(folder);
    if (!entries || !scratch) {
        std::error_code ec;
        if (scratch && removeScratch) fs::remove_all(*scratch, ec);
        return entries ? short(-1) : short(1);
    }

    // Every entry of the program into the scratch folder, then into the new folder D/N: all or
    // nothing, so that the answer never names a program file that stayed where it was.
    std::vector<std::string> moved;
    MoveJournal out;
    auto giveUp = [&](MoveJournal* in, bool madeFolder) {
        if (in) in->undo();
        std::error_code ec;
        if (madeFolder) fs::remove(folder / name, ec);
        out.undo();
        if (removeScratch) fs::remove_all(*scratch, ec);
        return short(-1);
    };
    for (const auto& e : *entries) {
        const std::string entry = e.path().filename().string();
        if (!belongsTo(entry, name)) continue;
        if (!out.move(e.path(), *scratch / entry)) return giveUp(nullptr, false);
        moved.push_back(entry);
    }
    const fs::path own = folder / name;
    bool madeFolder = false;
    if (!entryExists(own)) {
        std::error_code ec;
        madeFolder = fs::create_directory(own, ec);
        if (!madeFolder) return giveUp(nullptr, false);
        // Finder icons and hidden name extensions have no counterpart on this system.
        Write2LogPrintf("[File Operation] folder icon skipped (path = %s)", own.c_str());
    }
    MoveJournal in;
    for (const std::string& entry : moved)
        if (!in.move(*scratch / entry, own / entry)) return giveUp(&in, madeFolder);
    if (removeScratch) {
        std::error_code ec;
        fs::remove_all(*scratch, ec);
    }
    specFor(own / name, program);
    return 2;
}

short MakeFolderForDoubleSide(FSSpec* program, int side) {
    using namespace q7n::globalview::programfolders;
    int err = 0;
    const auto path = programPathOf(program, &err);
    if (!path) {
        Write2LogPrintf("[DoubleSide] MakeFolderForDoubleSide err:%d", err);
        return -1;
    }
    const std::string name = path->filename().string();
    const fs::path folder = path->parent_path();
    const std::string letter(1, sideLetter(side));
    if (folder.filename().string() != name) return folder.filename().string() == letter ? 0 : -1;

    const fs::path sideFolder = folder / letter;
    std::error_code ec;
    fs::create_directories(sideFolder, ec);
    if (!isDirectory(sideFolder)) return -1;
    const auto entries = listFolder(folder);
    if (!entries) return -1;
    MoveJournal moves;
    for (const auto& e : *entries) {
        if (!goesToSideFolder(e)) continue;
        if (!moves.move(e.path(), sideFolder / e.path().filename())) {
            moves.undo();
            return -1;
        }
    }
    specFor(sideFolder / name, program);
    return 1;
}

Boolean ExistFileForDoubleSide(FSSpec* program, int otherSide) {
    using namespace q7n::globalview::programfolders;
    int err = 0;
    const auto path = programPathOf(program, &err);
    if (!path) {
        Write2LogPrintf("[DoubleSide] ExistFileForDoubleSide err:%d", err);
        return true;
    }
    const fs::path otherFolder = path->parent_path().parent_path() / std::string(1, sideLetter(otherSide));
    std::error_code ec;
    if (!isDirectory(otherFolder)) fs::create_directories(otherFolder, ec);
    const fs::path other = otherFolder / path->filename();
    if (isDirectory(other)) {
        Write2LogPrintf("[File Operation] reverseSide becomes directory(path = %s)", other.c_str());
        std::string text =
            localized("%@ data is in multiple folder hierarchy. Please review the folder structure.");
        const std::string sideName = localized(gSide == kSideA ? "Side B" : "Side A");
        if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, sideName);
        Caution(text.c_str(), localized("OK").c_str(), nullptr, nullptr, nullptr);
        return true;
    }
    return entryExists(other);
}

OSErr GetForAutoVR_FSSpec(FSSpec* program, const char* name, SInt64* freeBytes) {
    using namespace q7n::globalview::programfolders;
    if (freeBytes) *freeBytes = -1;
    state().foldernameForDeleteTime.clear();
    int err = 0;
    const auto path = programPathOf(program, &err);
    if (!path) return -1;

    const fs::path maps = path->string() + kAutoMapFolderSuffix;
    std::error_code ec;
    if (!isDirectory(maps)) fs::create_directories(maps, ec);
    // An empty name is no name: the folder must never be the map folder itself, which a failed map
    // would delete whole.
    const std::string folderName = name && *name ? GetNSStringFromCString(name) : jstText("%y%m%d_%H%M%S_vs");
    const fs::path folder = maps / folderName;
    if (!isDirectory(folder)) fs::create_directory(folder, ec);
    state().foldernameForDeleteTime = folder.string();

    FSSpec file{};
    OSErr created = q7n::fm::makeSpec(folder / path->filename(), &file);
    if (created == noErr) {
        FSpDelete(&file); // an earlier map file of the same name starts empty again
        created = fnfErr;
    }
    if (created == fnfErr) created = FSpCreate(&file, kAutoMapFileCreator, kAutoMapFileType, 0);

    ::deleteOldFiles(maps.string(), int(autoMapKeepCount()));

    if (created != noErr) {
        myAlert(localized("A file couldn't be made.").c_str(), localized("OK").c_str(),
                localized("Cancel").c_str(), "");
        return created;
    }
    *program = file;
    if (freeBytes) *freeBytes = SInt64(getDiskSpace(folder));
    return noErr;
}

void delete_AutoVR_Folder() {
    using namespace q7n::globalview::programfolders;
    std::string& last = state().foldernameForDeleteTime;
    if (last.empty()) return;
    std::error_code ec;
    fs::remove_all(last, ec);
    last.clear();
}

q7n::plist::Array getVolumelistArray() {
    using namespace q7n::globalview::programfolders;
    plist::Array volumes;
    std::ifstream in(state().mountInfo);
    std::vector<fs::path> seen;
    for (std::string line; std::getline(in, line);) {
        const auto volume = writableLocalVolume(line);
        if (!volume || std::find(seen.begin(), seen.end(), volume->mountPoint) != seen.end()) continue;
        seen.push_back(volume->mountPoint);
        plist::Dict entry;
        entry["rName"] = volume->mountPoint.string();
        entry["sName"] = volume->mountPoint.filename().string();
        entry["freeSize"] = std::int64_t(q7n::fm::freeBytesAt(volume->mountPoint).value_or(0));
        volumes.emplace_back(std::move(entry));
    }
    return volumes;
}

Boolean SaveVR_always() {
    using namespace q7n::globalview::programfolders;
    const UInt32 flags = UInt32(q7n::prefs::read<SInt32>(kPrefMapFlags));
    if (!(flags & kAutoMapSaveAlways)) return false;
    const SInt64 mapSize = virtualMapSize();
    if (mapSize == 0) return false;

    auto& defaults = q7n::UserDefaults::standard();
    std::string& volumeName = state().volumeName;
    if (volumeName.empty()) {
        const auto stored = defaults.object(kExternalStorageNameKey);
        if (stored && stored->string()) {
            volumeName = *stored->string();
        } else {
            volumeName = kDefaultExternalStorage;
            defaults.set(kExternalStorageNameKey, volumeName);
            defaults.synchronize();
        }
    }
    const std::string programName = alwaysMapProgramName();

    const plist::Array volumes = getVolumelistArray();
    if (volumes.empty()) {
        alertOK(localized("A storage except the Startup Disk was not found."));
        return false;
    }
    auto textOf = [](const plist::Value& v, const char* key) {
        if (const plist::Dict* d = v.dict())
            if (const auto it = d->find(key); it != d->end() && it->second.string())
                return *it->second.string();
        return std::string();
    };
    auto chosen = std::find_if(volumes.begin(), volumes.end(),
                               [&](const plist::Value& v) { return textOf(v, "sName") == volumeName; });
    if (chosen == volumes.end()) {
        const int number =
            q7n::hooks::Hooks<q7n::globalview::ProgramFolderHooks>::get().Open_SelectStorage_Win(
                localized("Please choose the storage"), volumes, gMainWin);
        if (number < 1 || std::size_t(number) > volumes.size()) return false;
        chosen = volumes.begin() + (number - 1);
        volumeName = textOf(*chosen, "sName");
        defaults.set(kExternalStorageNameKey, volumeName);
        defaults.synchronize();
    }
    const plist::Dict& volume = *chosen->dict();
    const auto freeSize = volume.find("freeSize");
    const double free = freeSize != volume.end() ? freeSize->second.number().value_or(0) : 0;
    if (free < double(kAlwaysMapSpaceFactor * mapSize)) {
        alertOK(localized("Short of Disk Space."));
        return false;
    }

    const fs::path folder = fs::path(textOf(*chosen, "rName")) / kAlwaysMapFolderName;
    std::error_code ec;
    if (!isDirectory(folder)) fs::create_directories(folder, ec);
    const SInt32 keep = q7n::prefs::read<SInt32>(kPrefMapKeepCount);
    q7n::prefs::write<SInt32>(kPrefMapKeepCount, kKeepEveryMap);
    const fs::path workPath = folder / programName;
    FSSpec work{};
    OSErr err = q7n::fm::makeSpec(workPath, &work);
    if (err == noErr) FSpDelete(&work);
    if (err == noErr || err == fnfErr) err = FSpCreate(&work, kQ7NCreator, kAutoMapFileType, 0);
    Boolean made = false;
    if (err != noErr) {
        _Q7N_NSRunAlertPanel(localized("Couldn't initialize a file for maps.").c_str(), workPath.c_str(),
                             localized("OK").c_str(), "", "");
    } else {
        FSSpec map = work;
        SInt64 freeBytes = -1;
        if (GetForAutoVR_FSSpec(&map, nullptr, &freeBytes) != noErr) {
            Write2Log("!GetForAutoVR_FSSpec");
        } else {
            SwitchWorld(0);
            const SInt32 sideLamp = gHasSideLamp, doal = gHasDOAL;
            if (!(flags & kAutoMapWithSideLights)) gHasSideLamp = gHasDOAL = 0;
            makeVR_ForAlways(&map);
            gHasSideLamp = sideLamp;
            gHasDOAL = doal;
            made = true;
        }
    }
    fs::remove(workPath, ec);
    q7n::prefs::write<SInt32>(kPrefMapKeepCount, keep);
    return made;
}

Boolean IsMakeVRAtInspection() {
    const UInt32 flags = UInt32(q7n::prefs::read<SInt32>(kPrefMapFlags));
    return (flags & (kAutoMapSaveAlways | kAutoMapAtInspection)) == kAutoMapAtInspection && gFs.name[0] != 0;
}

short SaveGWorldImage(GWorldPtr w) {
    using namespace q7n::globalview::programfolders;
    if (!w) return 0;
    Rect bounds{};
    GetPortBounds(w, &bounds);
    UInt32 length = 0;
    Ptr jpeg = IJG_GWorld2jpeg(w, bounds, kDesktopJpegQuality, &length);
    if (!jpeg) return 0;
    const fs::path file = q7n::folders::mapPath("~/Desktop/") / jstText("%y%m%d_%H%M%S.jpg");
    std::error_code made;
    fs::create_directories(file.parent_path(), made);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(jpeg), length);
    if (!q7n::writeFileAtomically(file, bytes, [](const fs::path& temp) {
            q7n::fm::writeFinderCodes(temp, kDesktopPictureType, kDesktopPictureCreator);
            return true;
        }))
        Write2LogPrintf("SaveGWorldImage: not written (path = %s)", file.c_str());
    DisposePtr(jpeg);
    return 0;
}

void makeVR_ForAlways(FSSpec*) {
    Q7N_NOT_YET("makeVR_ForAlways");
}

// The preference file, its backups and the file services of the Preferences and
// application-support folders.
#include "model/settings/preference_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/settings/prefers.h"
#include "model/settings/settings_hooks.h"
#include "model/settings/sys_config.h"
#include "platform/base/not_yet.h"
#include "platform/base/pascal_strings.h"
#include "platform/system/atomic_file.h"
#include "platform/system/folders.h"
#include "platform/system/system_info.h"
#include "platform/toolbox/file_wrappers.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace fs = std::filesystem;
using q7n::model::showSettingsError;

namespace {

// The message is stored as a Pascal string whose length byte is the leading blank; what the
// operator reads is the 32 characters after it.
constexpr std::string_view kChecksumErrorText = "Preference file check sum Error!";
constexpr std::string_view kNoPreferencesFolder = "No find PreferencesFolder";
constexpr std::string_view kFileLocked = "FILE LOCKED";
constexpr std::string_view kNoSuchVolume = "no such volume";
constexpr std::string_view kSaveFailed = "DO NOT SUCCESS Preferences SAVE";

using Bytes = std::vector<std::uint8_t>;

std::span<std::uint8_t> bytesOf(Handle h) {
    if (!h || !*h) return {};
    return {reinterpret_cast<std::uint8_t*>(*h), std::size_t(GetHandleSize(h))};
}

// The FSSpec of a named item in a folder given by path: the File Manager's answer
// (noErr when it exists, fnfErr when only the folder does).
OSErr specIn(const fs::path& folder, std::string_view name, FSSpec* spec) {
    Str255 pname{};
    if (name.empty() || name.size() > 255) return bdNamErr;
    q7n::toPascal(name, pname, 255);
    return xFSMakeFSSpec(kQ7NVolumeRefNum, q7n::fm::dirIdOf(folder), pname, spec);
}

// Whether the item exists and is locked against writing.
bool isLocked(const FSSpec& spec) {
    CInfoPBRec pb{};
    Str63 name{};
    std::memcpy(name, spec.name, sizeof name);
    pb.hFileInfo.ioNamePtr = name;
    pb.hFileInfo.ioVRefNum = spec.vRefNum;
    pb.hFileInfo.ioDirID = spec.parID;
    pb.hFileInfo.ioFDirIndex = 0;
    if (PBGetCatInfoSync(&pb) != noErr) return false;
    return (pb.hFileInfo.ioFlAttrib & kioFlAttribLockedMask) != 0;
}

bool exists(const FSSpec& spec) {
    FInfo info{};
    return xFSpGetFInfo(&spec, &info) == noErr;
}

// Replaces the file whole: a temporary file in the same folder, forced to disk, given the Finder
// type and creator, renamed over the old one. The type and creator go on before the rename, so
// that a kill after it never leaves the file without them. The old file stays intact on any
// failure.
OSErr replaceFile(const FSSpec& spec, std::span<const std::uint8_t> bytes, OSType type) {
    const auto path = q7n::fm::pathOf(spec);
    if (!path) return dirNFErr;
    const auto typed = [type](const fs::path& temp) {
        FSSpec tempSpec{};
        if (q7n::fm::makeSpec(temp, &tempSpec) != noErr) return false;
        const FInfo info{type, kQ7NCreator, 0, {0, 0}, 0};
        return xFSpSetFInfo(&tempSpec, &info) == noErr;
    };
    if (!q7n::writeFileAtomically(*path, bytes, typed)) return ioErr;
    return noErr;
}

// A copy of the handle's bytes converted to file order by kind; nothing when the kind cannot be
// converted.
std::optional<Bytes> fileImage(Handle data, unsigned long kind) {
    auto src = bytesOf(data);
    Handle copy = nullptr;
    if (PtrToHand(src.data(), &copy, long(src.size())) != noErr || !copy) return std::nullopt;
    q7n::UniqueHandle owner(copy);
    if (!q7n::prefs::convertPreferKind(copy, kind)) return std::nullopt;
    auto out = bytesOf(copy);
    return Bytes(out.begin(), out.end());
}

// The record as its backups store it: big-endian, with updateflag 0.
std::optional<Bytes> backupImage() {
    auto image = fileImage(gPreH, kPreferKindRecord);
    if (image) q7n::prefs::put<SInt32>(*image, kPrefUpdateFlag, 0);
    return image;
}

// The folder "velkora_AOI" of the application-support folder, made when missing.
std::optional<fs::path> velkoraFolder() {
    auto folder = pathOfVelkora_AOI();
    if (!folder) return std::nullopt;
    FSSpec spec{};
    const OSErr err = q7n::fm::makeSpec(*folder, &spec);
    if (err == noErr) return folder;
    if (err != fnfErr) return std::nullopt;
    Str255 pname{};
    q7n::toPascal(q7n::kVelkoraAOIFolderName, pname, 255);
    SInt32 created = 0;
    const OSErr made = xDirCreate(kQ7NVolumeRefNum, q7n::fm::dirIdOf(folder->parent_path()), pname, &created);
    if (made != noErr && made != dupFNErr) return std::nullopt;
    return folder;
}

// Length of a UTF-8 name in UTF-16 units.
std::size_t utf16Length(std::string_view name) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = std::uint8_t(name[i]);
        if ((c & 0xC0) == 0x80) continue; // continuation byte
        units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

std::string backupName(long index) {
    char name[32];
    std::snprintf(name, sizeof name, kPreferBackupFormat, int(index));
    return name;
}

OSErr writeAppSupport(std::span<const std::uint8_t> bytes, const char* name) {
    FSSpec spec{};
    const OSErr found = GetPreferenceFromApplicationSupport(&spec, name);
    if (found == nsvErr) showSettingsError(kNoSuchVolume);
    if (found != noErr && found != fnfErr) return found;
    if (found == noErr && isLocked(spec)) {
        showSettingsError(kFileLocked);
        return fLckdErr;
    }
    const OSErr err = replaceFile(spec, bytes, kPreferFileType);
    if (err != noErr) q7n::reportFault("settings", std::string("backup not written: ") + name);
    return err;
}

} // namespace

// =============================================================================================
// Files of the Preferences folder

Boolean FindPreferFile(short volume, long folder, FSSpec* spec) {
    if (!spec) return kFalse;
    Str63 wanted{};
    std::memcpy(wanted, spec->name, sizeof wanted);
    for (short index = 1; index > 0; ++index) {
        CInfoPBRec pb{};
        Str255 name{};
        pb.hFileInfo.ioNamePtr = name;
        pb.hFileInfo.ioVRefNum = volume;
        pb.hFileInfo.ioDirID = SInt32(folder);
        pb.hFileInfo.ioFDirIndex = index;
        if (PBGetCatInfoSync(&pb) != noErr) break;
        if (pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask) continue;
        if (!EqualString(name, wanted, kFalse, kFalse)) continue;
        FSSpec found{};
        if (xFSMakeFSSpec(volume, SInt32(folder), name, &found) != noErr) continue;
        if (pb.hFileInfo.ioFlFndrInfo.fdFlags & kIsAlias) {
            // A broken alias still names the file found.
            FSSpec target = found;
            Boolean isFolder = kFalse, wasAliased = kFalse;
            if (xResolveAliasFile(&target, kTrue, &isFolder, &wasAliased) == noErr) found = target;
        }
        *spec = found;
        return kTrue;
    }
    return kFalse;
}

Boolean doFindPreferFile(FSSpec* spec, const char* name) {
    if (!spec || !name) return kFalse;
    const fs::path folder = q7n::folders::path(q7n::folders::Folder::Preferences);
    FSSpec folderSpec{};
    if (folder.empty() || q7n::fm::makeSpec(folder, &folderSpec) != noErr) {
        showSettingsError(kNoPreferencesFolder);
        return kFalse;
    }
    const OSErr err = specIn(folder, name, spec);
    if (err != noErr && err != fnfErr) return kFalse;
    return FindPreferFile(spec->vRefNum, spec->parID, spec);
}

Handle doLoadPrefer(const FSSpec* spec, unsigned long kind) {
    if (!spec) return nullptr;
    short ref = 0;
    if (xFSpOpenDF(spec, fsRdPerm, &ref) != noErr) return nullptr;
    long size = 0;
    Handle data = nullptr;
    if (xGetEOF(ref, &size) == noErr && size >= 0) data = NewHandle(size);
    q7n::UniqueHandle owner(data);
    long count = size;
    // A short or failed read is no record: it is not handed on as one.
    const bool read = data && (size == 0 || (xFSRead(ref, &count, *data) == noErr && count == size));
    xFSClose(ref);
    if (!read) return nullptr;
    if (!q7n::prefs::convertPreferKind(data, kind)) return nullptr;
    return owner.release();
}

Boolean doSavePrefer(const FSSpec* spec, Handle data, unsigned long kind) {
    const SInt32 remembered = q7n::prefs::updateFlag();
    if (remembered == 0) return kTrue;
    q7n::prefs::setUpdateFlag(0);
    auto fail = [remembered](std::string_view message) {
        showSettingsError(message);
        q7n::prefs::setUpdateFlag(remembered);
        return kFalse;
    };
    if (!spec || !spec->name[0] || !data) return fail(kSaveFailed);
    if (exists(*spec) && isLocked(*spec)) return fail(kFileLocked);
    auto image = fileImage(data, kind);
    if (!image) return fail(kSaveFailed);
    if (replaceFile(*spec, *image, kPreferFileType) != noErr) return fail(kSaveFailed);
    return kTrue;
}

// =============================================================================================
// Files of the application-support folder

OSErr GetPreferenceFromApplicationSupport(FSSpec* spec, const char* name) {
    if (!spec || !name) return paramErr;
    if (utf16Length(name) > 256) return kPreferNameTooLongErr;
    auto folder = velkoraFolder();
    if (!folder) return dirNFErr;
    return specIn(*folder, name, spec);
}

OSErr MakePreferenceFromApplicationSupport(FSSpec* spec, const char* name) {
    OSErr err = GetPreferenceFromApplicationSupport(spec, name);
    if (err == fnfErr) err = xFSpCreate(spec, kQ7NCreator, kPreferFileType, 0);
    return err;
}

OSErr WritePreferenceFromApplicationSupport(Handle data, const char* name) {
    if (!name) return paramErr;
    return writeAppSupport(bytesOf(data), name);
}

short OpenApplicationSupportFile(const char* name, OSType type) {
    FSSpec spec{};
    const OSErr found = GetPreferenceFromApplicationSupport(&spec, name);
    if (found != noErr && found != fnfErr) return -1;
    if (found == noErr) {
        const OSErr err = xFSpDelete(&spec);
        if (err != noErr && err != fnfErr) return -1;
    }
    if (xFSpCreate(&spec, kQ7NCreator, type, 0) != noErr) return -1;
    short ref = 0;
    if (xFSpOpenDF(&spec, fsRdWrPerm, &ref) != noErr) return -1;
    return ref;
}

Boolean LoadPreferenceFromApplicationSupport() {
    auto record = bytesOf(gPreH);
    if (record.empty()) return kFalse;
    for (long index = 0; index < 2; ++index) {
        FSSpec spec{};
        if (GetPreferenceFromApplicationSupport(&spec, backupName(index).c_str()) != noErr) continue;
        short ref = 0;
        if (xFSpOpenDF(&spec, fsRdPerm, &ref) != noErr) continue;
        long size = 0;
        xGetEOF(ref, &size);
        long count = std::min<long>(size, long(record.size()));
        // The stored checksum must come from the backup itself: a backup that cannot supply a
        // whole record is no record, however its bytes happen to sum.
        if (count < long(kPrefersSize)) {
            xFSClose(ref);
            continue;
        }
        Bytes candidate(record.begin(), record.end());
        const long wanted = count;
        const OSErr err = xFSRead(ref, &count, candidate.data());
        xFSClose(ref);
        if (err != noErr || count != wanted) continue;
        PrefersConvertToHost(reinterpret_cast<Ptr>(candidate.data()), count);
        if (q7n::prefs::checksum(candidate) != q7n::prefs::get<SInt32>(candidate, kPrefChecksum)) continue;
        // Only a backup that passes replaces the record; one that fails leaves it as it was.
        record = bytesOf(gPreH);
        std::memcpy(record.data(), candidate.data(), std::min(record.size(), candidate.size()));
        return kTrue;
    }
    return kFalse;
}

// =============================================================================================
// The preference record

Boolean doLoadPreferFile() {
    auto& hooks = q7n::hooks::Hooks<q7n::model::SettingsHooks>::get();
    Boolean madeDefaults = kFalse;

    FSSpec spec{};
    const bool found = doFindPreferFile(&spec, kPreferFileName);
    Handle loaded = found ? doLoadPrefer(&spec, kPreferKindRecord) : nullptr;
    if (loaded) {
        if (gPreH) DisposeHandle(gPreH);
        gPreH = loaded;
        const long size = GetHandleSize(gPreH);
        if (size >= long(kPrefersSize)) {
            q7n::prefs::setUpdateFlag(0);
            const SInt32 stored = q7n::prefs::read<SInt32>(kPrefChecksum);
            if (q7n::prefs::checksumOf(gPreH) != stored &&
                q7n::prefs::read<SInt32>(kPrefAcceptChecksum) != 5) {
                if (LoadPreferenceFromApplicationSupport()) {
                    // The damaged file is replaced by the backup's record at the next save.
                    q7n::prefs::setUpdateFlag(1);
                } else if (stored != 0) {
                    showSettingsError(kChecksumErrorText);
                }
            }
        } else {
            // An older, shorter record: grown with zeros.
            SetHandleSize(gPreH, long(kPrefersSize));
            if (MemError() == noErr) {
                std::memset(*gPreH + size, 0, kPrefersSize - std::size_t(size));
                if (q7n::prefs::read<SInt32>(kPrefSettingsVersion) > 17)
                    q7n::prefs::write<SInt32>(kPrefSettingsVersion, 18);
                q7n::prefs::setUpdateFlag(1);
            }
        }
        updateXYWinmmSysConfig();
        updateSysConVersion();
    } else {
        if (gPreH) DisposeHandle(gPreH);
        gPreH = NewHandleClear(long(kPrefersSize));
        if (LoadPreferenceFromApplicationSupport()) {
            // Rebuilt from a backup: written at once, like a record made from defaults.
            q7n::prefs::setUpdateFlag(1);
        } else {
            iniSysConfig();
            setStdConfig();
            hooks.iniRobotMarkers(4);
            hooks.iniFrameColor();
            q7n::prefs::write<SInt16>(kPrefVdcSetNeed, 1);
            q7n::prefs::setUpdateFlag(1);
            madeDefaults = kTrue;
        }
        // A file that exists but could not be read is left for the operator to look at; the
        // exit save replaces it.
        if (!found && doSavePrefer(&spec, gPreH, kPreferKindRecord)) q7n::prefs::setUpdateFlag(0);
    }

    q7n::prefs::write<SInt32>(kPrefStartupCleared, 0);
    q7n::prefs::write<SInt32>(kPrefStartupSet902, 1);
    q7n::prefs::write<SInt32>(kPrefStartupSet1010, 1);
    hooks.loadRecentFiles();
    return madeDefaults;
}

Boolean doSavePrefer() {
    if (!q7n::prefs::record()) return kFalse;
    const SInt32 remembered = q7n::prefs::updateFlag();
    q7n::hooks::Hooks<q7n::model::SettingsHooks>::get().saveRecentFiles();

    // The conversion to file order clears the marker records' run-time words; clearing them
    // first makes the checksum describe the bytes that reach the files.
    q7n::prefs::clearRunTimeFields(bytesOf(gPreH));
    q7n::prefs::setUpdateFlag(0);
    const SInt32 sum = q7n::prefs::checksumOf(gPreH);
    q7n::prefs::setUpdateFlag(remembered);
    q7n::prefs::write<SInt32>(kPrefChecksum, sum);
    const SInt32 counter = q7n::prefs::read<SInt32>(kPrefSaveCounter) + 1;
    q7n::prefs::write<SInt32>(kPrefSaveCounter, counter);

    FSSpec spec{};
    doFindPreferFile(&spec, kPreferFileName);
    const Boolean result = spec.name[0] ? doSavePrefer(&spec, gPreH, kPreferKindRecord) : kFalse;

    if (auto image = backupImage()) {
        writeAppSupport(*image, backupName(counter & 1).c_str());
        if ((counter & 0xFF) == 1) writeAppSupport(*image, kPreferFileName);
    }
    return result;
}

void HS_prefBackUpSave() {
    if (auto image = fileImage(gPreH, kPreferKindRecord)) writeAppSupport(*image, kPreferRequestBackupName);
}

long setControlersPrefer(long mode) {
    if (mode != 2 && mode != 3) return mode;
    for (std::size_t at = kPrefStageLimitFirst; at <= kPrefStageLimitLast; at += 4)
        q7n::prefs::write<SInt32>(at, 0);
    if (mode == 3) {
        q7n::prefs::write<SInt32>(kPrefStageTravelX, 33000);
        q7n::prefs::write<SInt32>(kPrefStageTravelY, 35000);
    } else {
        struct Row {
            double limitX, limitY;
            SInt32 travelX, travelY, areaX, areaY;
        };
        static constexpr Row kRows[] = {
            {33500, 30000, 29500, 29500, 26000, 24500},
            {43005, 35005, 43000, 35000, 36000, 29500},
            {50005, 43205, 50000, 43000, 46500, 39000},
        };
        auto& hooks = q7n::hooks::Hooks<q7n::model::SettingsHooks>::get();
        const double x = double(hooks.readMMCBMoveLimit(0));
        const double y = double(hooks.readMMCBMoveLimit(1));
        auto near = [](double read, double row) { return read > 0.9 * row && read < 1.1 * row; };
        for (const Row& r : kRows) {
            if (!near(x, r.limitX) || !near(y, r.limitY)) continue;
            q7n::prefs::write<SInt32>(kPrefStageTravelX, r.travelX);
            q7n::prefs::write<SInt32>(kPrefStageTravelY, r.travelY);
            q7n::prefs::write<SInt32>(kPrefStageAreaX, r.areaX);
            q7n::prefs::write<SInt32>(kPrefStageAreaY, r.areaY);
            break;
        }
    }
    q7n::prefs::setUpdateFlag(1);
    return mode;
}

/*
 * Hands file calls on to the File Manager; the one-line forwards leave arguments and result codes
 * unchanged. Reading, writing, end-of-file and positioning go to the fork calls instead and
 * convert between the callers' long and fixed-width types. stringToFSSpec works in steps: it makes
 * the path absolute, checks the parent folder, gets that folder's id and builds the record from
 * the last component. No state is kept here; open files and folder ids live behind the calls.
 */
#include "platform/toolbox/file_wrappers.h"

#include <algorithm>
#include <filesystem>

#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/sound.h"

OSErr xFSClose(short refNum) {
    return FSClose(refNum);
}
OSErr xFSMakeFSSpec(short vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* spec) {
    return FSMakeFSSpec(vRefNum, dirID, fileName, spec);
}
OSErr xFSpCreate(const FSSpec* spec, OSType creator, OSType fileType, short scriptTag) {
    return FSpCreate(spec, creator, fileType, scriptTag);
}
OSErr xFSpDelete(const FSSpec* spec) {
    return FSpDelete(spec);
}
OSErr xFSpGetFInfo(const FSSpec* spec, FInfo* fndrInfo) {
    return FSpGetFInfo(spec, fndrInfo);
}
OSErr xFSpOpenDF(const FSSpec* spec, SInt8 permission, short* refNum) {
    return FSpOpenDF(spec, permission, refNum);
}
OSErr xFSpSetFInfo(const FSSpec* spec, const FInfo* fndrInfo) {
    return FSpSetFInfo(spec, fndrInfo);
}
OSErr xFSpRename(const FSSpec* spec, ConstStr255Param newName) {
    return FSpRename(spec, newName);
}
OSErr xSetEOF(short refNum, long logEOF) {
    return SetEOF(refNum, logEOF);
}
OSErr xGetVRefNum(short fileRefNum, short* vRefNum) {
    return GetVRefNum(fileRefNum, vRefNum);
}
OSErr xPBGetCatInfoAsync(CInfoPBPtr paramBlock) {
    return PBGetCatInfoAsync(paramBlock);
}
OSErr xPBHMoveRenameSync(HParmBlkPtr paramBlock) {
    return PBHMoveRenameSync(paramBlock);
}
OSErr xPBXGetVolInfoSync(XVolumeParamPtr paramBlock) {
    return PBXGetVolInfoSync(paramBlock);
}
OSErr xDirCreate(short vRefNum, SInt32 parentDirID, ConstStr255Param directoryName, SInt32* createdDirID) {
    return DirCreate(vRefNum, parentDirID, directoryName, createdDirID);
}
OSErr xHDelete(short vRefNum, SInt32 dirID, ConstStr255Param fileName) {
    return HDelete(vRefNum, dirID, fileName);
}
OSErr xHGetFInfo(short vRefNum, SInt32 dirID, ConstStr255Param fileName, FInfo* fndrInfo) {
    return HGetFInfo(vRefNum, dirID, fileName, fndrInfo);
}
OSErr xHGetVol(StringPtr volName, short* vRefNum, SInt32* dirID) {
    return HGetVol(volName, vRefNum, dirID);
}
OSErr xHSetVol(ConstStr63Param volName, short vRefNum, SInt32 dirID) {
    return HSetVol(volName, vRefNum, dirID);
}
OSErr xIsAliasFile(const FSSpec* fileFSSpec, Boolean* aliasFileFlag, Boolean* folderFlag) {
    return IsAliasFile(fileFSSpec, aliasFileFlag, folderFlag);
}
OSErr xResolveAlias(const FSSpec* fromFile, AliasHandle alias, FSSpec* target, Boolean* wasChanged) {
    return ResolveAlias(fromFile, alias, target, wasChanged);
}
OSErr xResolveAliasFile(FSSpec* theSpec, Boolean resolveAliasChains, Boolean* targetIsFolder,
                        Boolean* wasAliased) {
    return ResolveAliasFile(theSpec, resolveAliasChains, targetIsFolder, wasAliased);
}

// The count is a 32-bit long of the old program: a negative one asks for nothing.
static UInt32 requestOf(long count) {
    // Caps the request at 0x7FFFFFFF: where long has 64 bits, 0x80000000 becomes 0x7FFFFFFF, so
    // the caller must go by the count it gets back.
    return count <= 0 ? 0 : UInt32(std::min<long>(count, 0x7FFFFFFF));
}

OSErr xFSRead(short refNum, long* count, void* buffPtr) {
    if (!count) return paramErr;
    // Starts at 0 because *count is overwritten even when the call fails, so a failure that
    // transfers nothing reports 0 and not the requested size.
    UInt32 actual = 0;
    const OSErr err = FSReadFork(refNum, fsAtMark, 0, requestOf(*count), buffPtr, &actual);
    *count = long(actual);
    return err;
}

OSErr xFSWrite(short refNum, long* count, const void* buffPtr) {
    if (!count) return paramErr;
    UInt32 actual = 0;
    const OSErr err = FSWriteFork(refNum, fsAtMark, 0, requestOf(*count), buffPtr, &actual);
    *count = long(actual);
    return err;
}

OSErr xGetEOF(short refNum, long* logEOF) {
    SInt64 size = 0;
    const OSErr err = FSGetForkSize(refNum, &size);
    // A size of 0x140000000 (5 GiB) is stored as 0x40000000. After an error *logEOF keeps its old
    // value.
    if (logEOF && err == noErr) *logEOF = long(UInt32(UInt64(size)));
    return err;
}

OSErr xSetFPos(short refNum, short posMode, long posOff) {
    // The cast through UInt32 drops the sign before widening: -1 becomes 4294967295.
    return FSSetForkPosition(refNum, UInt16(posMode), SInt64(UInt64(UInt32(posOff))));
}

short stringToFSSpec(const char* path, FSSpec* spec) {
    // These cases return without a beep or a console line.
    if (path == nullptr || spec == nullptr || *path == 0) return -1;
    std::error_code ec;
    // Normalising is purely lexical: "/a/b/../c" becomes "/a/c" even if b is a symbolic link.
    const std::filesystem::path full =
        std::filesystem::absolute(std::filesystem::path(path), ec).lexically_normal();
    const std::filesystem::path parent = full.parent_path();
    FSRef ref{};
    Boolean isFolder = false;
    // ec is tested first, so a path that could not be made absolute never reaches FSPathMakeRef
    // and counts as fnfErr.
    OSErr err =
        ec ? OSErr(fnfErr) : FSPathMakeRef(reinterpret_cast<const UInt8*>(parent.c_str()), &ref, &isFolder);
    if (err != noErr) {
        SysBeep(1);
        DebugPrintf("FSPathMakeRef:Error!(%d)\n", int(err));
        return -1;
    }
    // FSPathMakeRef also succeeds for a plain file, so the folder flag needs its own test.
    if (!isFolder) {
        SysBeep(1);
        DebugPrintf("FSGetCatalogInfo:Error!(%d)\n", int(dirNFErr));
        return -1;
    }
    // For "/a/b/c.txt", ref describes b inside "/a", so ref.parID is not the id needed here;
    // dirIdOf gives that of "/a/b".
    const SInt32 folderID = q7n::fm::dirIdOf(parent);
    const std::string leaf = full.filename().string();
    Str255 name = {};
    // A Pascal string's length byte stops at 255, so longer names are not converted. Names of 64
    // to 255 bytes pass here and are left to FSMakeFSSpec's 63-byte limit.
    const bool fits = leaf.size() <= 255;
    if (fits) q7n::toPascal(leaf, name);
    err = fits ? FSMakeFSSpec(kQ7NVolumeRefNum, folderID, name, spec) : OSErr(bdNamErr);
    if (err == noErr || err == fnfErr) return 0;
    SysBeep(1);
    DebugPrintf("FSMakeFSSpec:Error(%d)\n", int(err));
    return -1;
}

// Our own File Manager on POSIX: FSSpec records, Finder information, open files by
// reference number, folders by directory id, one volume, and symbolic links as aliases.
//
// Mapping to the Linux file system:
//  - One volume, reference number kQ7NVolumeRefNum (-1), whose root is "/". Volume reference
//    0 means the default volume, which is the same one. Any other volume number is nsvErr.
//  - Directory ids: fsRtParID (1) is the parent of the root, fsRtDirID (2) is "/". Every other
//    folder gets an id from a process-wide table the first time a call meets it (ids from 100
//    up, never reused while the process lives); the table maps ids to absolute, lexically
//    normal paths. A folder renamed or moved through these calls keeps its id (and the ids of
//    folders inside it follow); a folder renamed behind the program's back loses it (dirNFErr).
//  - Directory id 0 means the default directory: the folder set by HSetVol, at first the
//    process's working directory.
//  - Names are the program's UTF-8 bytes. A name may also be a path: one starting with '/' is
//    absolute (the volume and directory arguments are then ignored), one holding '/' is
//    relative to the directory given. The last component goes into FSSpec::name, which holds at
//    most 63 bytes; a longer one is bdNamErr. A ':' is an ordinary character.
//  - Open files: a reference number is an index into a process-wide table of open POSIX
//    descriptors (numbers from 1000 up). A number that is not in the table is rfNumErr; a
//    descriptor is never taken for a reference number. Each open file keeps its own mark.
//  - Finder type and creator: the extended attribute "user.finderinfo", 8 bytes, type then
//    creator, big-endian. Where the file system has no extended attributes they are absent
//    (read as 0) and setting them quietly does nothing; readers then judge files by content.
//  - Aliases: a symbolic link is an alias file; its target is the link's target.
//
// Writing never truncates a file: only SetEOF makes a file shorter.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/base/mac_types.h"

// Result codes of the File Manager beyond the common ones of mac_types.h.
enum : OSErr {
    badMovErr = -122,
    notAFileErr = -1302,
};

// Permissions of FSpOpenDF.
enum : SInt8 {
    fsCurPerm = 0,
    fsRdPerm = 1,
    fsWrPerm = 2,
    fsRdWrPerm = 3,
    fsRdWrShPerm = 4,
};

// Position modes of SetFPos and the fork calls.
enum : UInt16 {
    fsAtMark = 0,
    fsFromStart = 1,
    fsFromLEOF = 2,
    fsFromMark = 3,
};

enum : SInt32 {
    fsRtParID = 1,
    fsRtDirID = 2,
};

constexpr short kQ7NVolumeRefNum = -1;
// The volume's name as the volume calls report it.
constexpr const char* kQ7NVolumeName = "System";

// Finder flags used here.
enum : UInt16 {
    kIsAlias = 0x8000,
    kIsInvisible = 0x4000,
};

// Catalogue attribute bits (ioFlAttrib).
enum : SInt8 {
    kioFlAttribLockedMask = 0x01,
    kioFlAttribDirMask = 0x10,
};

using ConstStr63Param = const unsigned char*;

// An FSSpec: volume, parent directory id and the item's name (UTF-8, at most 63
// bytes). An in-memory record only (never stored as bytes), so it keeps its natural alignment
// and its fields can be passed by pointer.
struct FSSpec {
    short vRefNum;
    SInt32 parID;
    Str63 name;
};

// Finder information of a file.
struct FInfo {
    OSType fdType;
    OSType fdCreator;
    UInt16 fdFlags;
    Point fdLocation;
    SInt16 fdFldr;
};

// Finder information of a folder (kept for the catalogue record; always zero here).
struct DInfo {
    Rect frRect;
    UInt16 frFlags;
    Point frLocation;
    SInt16 frView;
};

static_assert(sizeof(FInfo) == 16);

using FSSpecPtr = FSSpec*;

// A reference to an existing item that, unlike an FSSpec, keeps a name of any length: the volume,
// its folder's id (the file manager's table) and its whole name, UTF-8 (NUL-ended). An in-memory
// record only.
struct FSRef {
    short vRefNum;
    SInt32 parID;
    char name[256];
};

// A long file name in UTF-16 units.
struct HFSUniStr255 {
    UInt16 length;
    UInt16 unicode[255];
};

// Parameter blocks of the catalogue, rename and volume calls, with the fields those calls use.
using ParmBlkPtr = void*;
using IOCompletionUPP = void (*)(ParmBlkPtr paramBlock);

// Fields common to every parameter block.
#define Q7N_PB_HEADER                                                                                        \
    void* qLink;                                                                                             \
    short qType;                                                                                             \
    short ioTrap;                                                                                            \
    Ptr ioCmdAddr;                                                                                           \
    IOCompletionUPP ioCompletion;                                                                            \
    volatile OSErr ioResult;                                                                                 \
    StringPtr ioNamePtr;                                                                                     \
    short ioVRefNum;

struct HFileInfo {
    Q7N_PB_HEADER
    short ioFRefNum;
    SInt8 ioFVersNum;
    SInt8 filler1;
    short ioFDirIndex;
    SInt8 ioFlAttrib;
    SInt8 ioACUser;
    FInfo ioFlFndrInfo;
    SInt32 ioDirID;
    UInt16 ioFlStBlk;
    SInt32 ioFlLgLen;
    SInt32 ioFlPyLen;
    UInt16 ioFlRStBlk;
    SInt32 ioFlRLgLen;
    SInt32 ioFlRPyLen;
    UInt32 ioFlCrDat;
    UInt32 ioFlMdDat;
    UInt32 ioFlBkDat;
    SInt32 ioFlParID;
    SInt32 ioFlClpSiz;
};

struct DirInfo {
    Q7N_PB_HEADER
    short ioFRefNum;
    SInt8 ioFVersNum;
    SInt8 filler1;
    short ioFDirIndex;
    SInt8 ioFlAttrib;
    SInt8 ioACUser;
    DInfo ioDrUsrWds;
    SInt32 ioDrDirID;
    UInt16 ioDrNmFls;
    short filler3[9];
    UInt32 ioDrCrDat;
    UInt32 ioDrMdDat;
    UInt32 ioDrBkDat;
    SInt32 ioDrParID;
};

union CInfoPBRec {
    HFileInfo hFileInfo;
    DirInfo dirInfo;
};
using CInfoPBPtr = CInfoPBRec*;

struct HIOParam {
    Q7N_PB_HEADER
    short ioRefNum;
    SInt8 ioVersNum;
    SInt8 ioPermssn;
    Ptr ioMisc;
    Ptr ioBuffer;
    SInt32 ioReqCount;
    SInt32 ioActCount;
    short ioPosMode;
    SInt32 ioPosOffset;
};

struct HFileParam {
    Q7N_PB_HEADER
    short ioFRefNum;
    SInt8 ioFVersNum;
    SInt8 filler1;
    short ioFDirIndex;
    SInt8 ioFlAttrib;
    SInt8 ioFlVersNum;
    FInfo ioFlFndrInfo;
    SInt32 ioDirID;
};

// Move-and-rename: the item (ioNamePtr in ioDirID) goes into the folder named by ioNewName in
// ioNewDirID, renamed to ioCopyName when that is given and not empty.
struct CopyParam {
    Q7N_PB_HEADER
    short ioDstVRefNum;
    short filler8;
    StringPtr ioNewName;
    StringPtr ioCopyName;
    SInt32 ioNewDirID;
    SInt32 filler14;
    SInt32 filler15;
    SInt32 ioDirID;
};

union HParamBlockRec {
    HIOParam ioParam;
    HFileParam fileParam;
    CopyParam copyParam;
};
using HParmBlkPtr = HParamBlockRec*;

// Volume information with 64-bit sizes.
struct XVolumeParam {
    Q7N_PB_HEADER
    UInt32 ioXVersion;
    short ioVolIndex;
    UInt32 ioVCrDate;
    UInt32 ioVLsMod;
    short ioVAtrb;
    UInt16 ioVNmFls;
    UInt16 ioVBitMap;
    UInt16 ioAllocPtr;
    UInt16 ioVNmAlBlks;
    UInt32 ioVAlBlkSiz;
    UInt32 ioVClpSiz;
    UInt16 ioAlBlSt;
    UInt32 ioVNxtCNID;
    UInt16 ioVFrBlk;
    UInt16 ioVSigWord;
    short ioVDrvInfo;
    short ioVDRefNum;
    short ioVFSID;
    UInt32 ioVBkUp;
    short ioVSeqNum;
    UInt32 ioVWrCnt;
    UInt32 ioVFilCnt;
    UInt32 ioVDirCnt;
    SInt32 ioVFndrInfo[8];
    UInt64 ioVTotalBytes;
    UInt64 ioVFreeBytes;
};
using XVolumeParamPtr = XVolumeParam*;

#undef Q7N_PB_HEADER

// An alias record: the header of the toolbox's record followed by the target's path in UTF-8
// (absolute, or relative to the folder of the file the alias is resolved from). aliasSize
// counts the header and the path.
#pragma pack(push, 2)
struct AliasRecord {
    OSType userType;
    UInt16 aliasSize;
};
#pragma pack(pop)
static_assert(sizeof(AliasRecord) == 6);
using AliasPtr = AliasRecord*;
using AliasHandle = AliasRecord**;

// --- FSSpec records and Finder information ---
OSErr FSMakeFSSpec(short vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* spec);
OSErr FSpCreate(const FSSpec* spec, OSType creator, OSType fileType, short scriptTag);
OSErr FSpDelete(const FSSpec* spec);
OSErr FSpRename(const FSSpec* spec, ConstStr255Param newName);
OSErr FSpGetFInfo(const FSSpec* spec, FInfo* fndrInfo);
// The reference of the item at a UTF-8 path: fnfErr when it does not exist (the reference is then
// not made), dirNFErr without its folder, bdNamErr for a name longer than 255 bytes; isDirectory
// (may be null) tells a folder.
OSErr FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory);
// The FSSpec of a reference, its name the display name of `path` (the same item)
// from release 10.12 on (gOSVersion), else the catalogue's; either cut to 63 bytes at a whole
// character. The catalogue's error unchanged (fnfErr for an item that went away).
OSErr FSRefToFSSpec(const FSRef* ref, const char* path, FSSpec* spec);
OSErr FSpSetFInfo(const FSSpec* spec, const FInfo* fndrInfo);
OSErr FSpOpenDF(const FSSpec* spec, SInt8 permission, short* refNum);

// --- Open files ---
OSErr FSClose(short refNum);
OSErr FSRead(short refNum, long* count, void* buffPtr);
OSErr FSWrite(short refNum, long* count, const void* buffPtr);
OSErr GetEOF(short refNum, long* logEOF);
OSErr SetEOF(short refNum, long logEOF);
OSErr GetFPos(short refNum, long* filePos);
OSErr SetFPos(short refNum, short posMode, long posOff);
OSErr GetVRefNum(short fileRefNum, short* vRefNum);
// The fork calls with 64-bit positions, on which FSRead and friends are built.
OSErr FSReadFork(short forkRefNum, UInt16 positionMode, SInt64 positionOffset, UInt32 requestCount,
                 void* buffer, UInt32* actualCount);
OSErr FSWriteFork(short forkRefNum, UInt16 positionMode, SInt64 positionOffset, UInt32 requestCount,
                  const void* buffer, UInt32* actualCount);
OSErr FSGetForkSize(short forkRefNum, SInt64* forkSize);
OSErr FSSetForkSize(short forkRefNum, UInt16 positionMode, SInt64 positionOffset);
OSErr FSGetForkPosition(short forkRefNum, SInt64* position);
OSErr FSSetForkPosition(short forkRefNum, UInt16 positionMode, SInt64 positionOffset);
// Forces the file's data to the disk (fsync).
OSErr FSFlushFork(short forkRefNum);

// --- Folders and the default directory ---
OSErr DirCreate(short vRefNum, SInt32 parentDirID, ConstStr255Param directoryName, SInt32* createdDirID);
OSErr HDelete(short vRefNum, SInt32 dirID, ConstStr255Param fileName);
OSErr HGetFInfo(short vRefNum, SInt32 dirID, ConstStr255Param fileName, FInfo* fndrInfo);
OSErr HGetVol(StringPtr volName, short* vRefNum, SInt32* dirID);
OSErr HSetVol(ConstStr63Param volName, short vRefNum, SInt32 dirID);

// --- Parameter-block calls (run synchronously; the asynchronous form calls its completion
// routine before it returns) ---
OSErr PBGetCatInfoSync(CInfoPBPtr paramBlock);
OSErr PBGetCatInfoAsync(CInfoPBPtr paramBlock);
OSErr PBHMoveRenameSync(HParmBlkPtr paramBlock);
OSErr PBXGetVolInfoSync(XVolumeParamPtr paramBlock);

// --- Aliases ---
OSErr IsAliasFile(const FSSpec* fileFSSpec, Boolean* aliasFileFlag, Boolean* folderFlag);
OSErr ResolveAlias(const FSSpec* fromFile, AliasHandle alias, FSSpec* target, Boolean* wasChanged);
OSErr ResolveAliasFile(FSSpec* theSpec, Boolean resolveAliasChains, Boolean* targetIsFolder,
                       Boolean* wasAliased);

namespace q7n::fm {

// The POSIX path of an FSSpec; nothing for an unknown volume or directory id.
std::optional<std::filesystem::path> pathOf(const FSSpec& spec);
// The POSIX path of a folder id (0 is the default directory).
std::optional<std::filesystem::path> pathOfDir(SInt32 dirID);
// The id of a folder, allocated on first sight (the folder need not exist).
SInt32 dirIdOf(const std::filesystem::path& folder);
// An FSSpec for a POSIX path: noErr when the item exists, fnfErr when only its folder
// does (the FSSpec is still made), dirNFErr, bdNamErr as FSMakeFSSpec.
OSErr makeSpec(const std::filesystem::path& path, FSSpec* spec);
// The POSIX path of an open file; nothing for an unknown reference number.
std::optional<std::filesystem::path> pathOfRefNum(short refNum);
// Puts the file `from` in the place of `to` in one step (rename(2), which replaces an existing
// file atomically within a volume) and forces the folder entry to disk. Both must name items in
// the same folder tree of the one volume; the moved file keeps its Finder information.
OSErr replaceFile(const FSSpec& from, const FSSpec& to);
// Free bytes, for an unprivileged writer, of the file system that holds `path` (a file or a
// folder); nothing when it cannot be asked.
std::optional<std::uint64_t> freeBytesAt(const std::filesystem::path& path);
// The question the free bytes are asked of the operating system (statvfs), for freeBytesAt and
// the volume information. Tests put in a fuller disk here, as they put in a fake clock; an empty
// function restores statvfs. Install it before starting the code under test.
using FreeSpaceQuery = std::function<std::optional<std::uint64_t>(const std::filesystem::path& path)>;
void setFreeSpaceQuery(FreeSpaceQuery query);
// The file's resource fork (the extended attribute "user.resourcefork", in the classic
// resource-fork layout): its bytes, empty when the file has none; nothing when the file cannot
// be read.
std::optional<std::vector<std::uint8_t>> readResourceFork(const FSSpec& spec);
// Replaces the file's resource fork; an error where the file system keeps no extended attributes.
OSErr writeResourceFork(const FSSpec& spec, std::span<const std::uint8_t> bytes);
// The Finder type and creator of a file by path (any name length): both 0 when it has none.
void readFinderCodes(const std::filesystem::path& path, OSType* type, OSType* creator);
// Sets them; noErr also where the file system keeps no extended attributes (nothing is kept).
OSErr writeFinderCodes(const std::filesystem::path& path, OSType type, OSType creator);
// How many files are open through the table (tests look for leaks).
std::size_t openFileCount();

} // namespace q7n::fm

// Our own File Manager on POSIX. The header states the mapping of volumes, directory ids,
// reference numbers, Finder information and aliases; this file keeps the two process-wide
// tables behind it:
//  - the folder table (id <-> absolute lexically normal path), ids never reused;
//  - the open-file table (reference number -> descriptor, path, identity, access, mark).
#include "platform/toolbox/file_manager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <stdio.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "platform/base/pascal_strings.h"
#include "platform/system/byte_order.h"
#include "platform/system/clock.h"
#include "platform/system/system_globals.h"
#include "platform/system/system_info.h"
#include "platform/toolbox/memory.h"

namespace fs = std::filesystem;

namespace {

// Both values are Linux extended attributes of the file itself, so the codes and the resource fork
// stay with it through a rename. Changing either name orphans what earlier runs stored.
constexpr const char* kFinderInfoAttr = "user.finderinfo";
constexpr const char* kResourceForkAttr = "user.resourcefork";
// The limit counts bytes, not characters, so a name in multi-byte UTF-8 reaches it with fewer than
// 63 characters.
constexpr std::size_t kMaxNameBytes = 63;
constexpr short kFirstRefNum = 1000;
// The first id handed out lies above the reserved ones that pathOfDir answers itself: 0 for the
// default directory, and fsRtParID and fsRtDirID for the root.
constexpr SInt32 kFirstDirID = 100;

// ---------------------------------------------------------------------------------------------
// Paths

fs::path normalPath(const fs::path& p) {
    std::error_code ec;
    fs::path a = p.is_absolute() ? p : fs::absolute(p, ec);
    // With no working directory to build on, a relative path is taken from the root, so the result
    // is still absolute.
    if (ec) a = fs::path("/") / p;
    a = a.lexically_normal();
    // Lexical normalising keeps a trailing slash: "/a/b/" has an empty filename and becomes "/a/b"
    // here. Without this step one folder could stand in the folder table under two spellings and
    // get two ids. The root has no filename either and must stay as it is.
    if (!a.has_filename() && a != a.root_path()) a = a.parent_path();
    return a;
}

// Compares whole path components, and both arguments must already be normal. "/a/b/c" is under
// "/a/b" because the character at index 4 is a slash; "/a/bc" shares the four bytes but has 'c'
// there, so it is not. A path counts as under itself.
bool isUnder(const std::string& p, const std::string& base) {
    return p == base ||
           (p.size() > base.size() && p.compare(0, base.size(), base) == 0 && p[base.size()] == '/');
}

bool volumeOk(short vRefNum) {
    // 0 stands for the default volume, and as there is just one volume both accepted numbers mean
    // the same place.
    return vRefNum == 0 || vRefNum == kQ7NVolumeRefNum;
}

// ---------------------------------------------------------------------------------------------
// The folder table

struct FolderTable {
    // Guards all the fields below. It is not recursive, so code that holds it uses the functions
    // ending in Locked and must not call pathOfDir or dirIdOf, which take it themselves.
    std::mutex mu;
    // byId and byPath mirror each other and change together in idOfLocked and followMove. Deleting
    // a folder leaves its entry in both, so a folder made again at the same path gets its former
    // id back.
    std::unordered_map<SInt32, std::string> byId;
    std::map<std::string, SInt32> byPath;
    SInt32 next = kFirstDirID;
    std::string defaultDir; // empty until first use: then the working directory
};

// The free-space question a test put in; empty: statvfs.
q7n::fm::FreeSpaceQuery& freeSpaceQuery() {
    static q7n::fm::FreeSpaceQuery query;
    return query;
}

FolderTable& folderTable() {
    static FolderTable t;
    return t;
}

// The caller holds t.mu. The working directory is read once, at the first question, and the answer
// is kept, so a later chdir does not shift directory id 0; HSetVol and followMove are what change
// it.
std::string defaultDirLocked(FolderTable& t) {
    if (t.defaultDir.empty()) {
        std::error_code ec;
        fs::path cwd = fs::current_path(ec);
        t.defaultDir = ec ? std::string("/") : normalPath(cwd).string();
    }
    return t.defaultDir;
}

// Returns the id of a path, handing out the next one on first sight: the first folder asked for
// gets 100, the second 101. The caller holds t.mu and passes a normal path, since the lookup is an
// exact string match. Whether the folder exists is not checked here.
SInt32 idOfLocked(FolderTable& t, const std::string& p) {
    if (p == "/") return fsRtDirID;
    if (auto it = t.byPath.find(p); it != t.byPath.end()) return it->second;
    const SInt32 id = t.next++;
    t.byPath.emplace(p, id);
    t.byId.emplace(id, p);
    return id;
}

// ---------------------------------------------------------------------------------------------
// The open-file table

struct OpenFile {
    int fd = -1;
    // Rewritten by followMove and read by pathOfRefNum, both under FileTable::mu rather than this
    // record's own mutex.
    fs::path path;
    // Device and inode identify the file whatever path leads to it, so two hard links to one file
    // count as the same open file. Both are set before the record enters the table and stay fixed,
    // which lets isOpen compare them under the table lock alone.
    dev_t dev = 0;
    ino_t ino = 0;
    bool canRead = false;
    bool canWrite = false;
    // True only for an open with fsRdWrShPerm. openPath lets a second writer in only when both
    // opens have it.
    bool shared = false;
    std::mutex mu; // guards mark and the descriptor's use
    // The toolbox mark is kept here because reads and writes go through pread and pwrite, which
    // leave the descriptor's own offset alone.
    std::uint64_t mark = 0;
};

struct FileTable {
    std::mutex mu;
    std::map<short, std::shared_ptr<OpenFile>> files;
    short next = kFirstRefNum;
};

FileTable& files() {
    static FileTable t;
    return t;
}

// Returns shared ownership, so a record stays alive for a call that is using it even if FSClose
// takes it out of the table meanwhile. The table lock is released on return; callers then take the
// record's own mutex.
std::shared_ptr<OpenFile> findFile(short refNum) {
    FileTable& t = files();
    std::lock_guard lock(t.mu);
    auto it = t.files.find(refNum);
    return it == t.files.end() ? nullptr : it->second;
}

// After a rename or move through these calls, folder ids and open files follow the item.
void followMove(const fs::path& from, const fs::path& to) {
    const std::string f = from.string(), n = to.string();
    {
        // This block ends before the file table is locked, so the two table mutexes are never held
        // together here and no lock order arises between them.
        FolderTable& t = folderTable();
        std::lock_guard lock(t.mu);
        std::vector<std::pair<std::string, SInt32>> moved;
        for (auto it = t.byPath.begin(); it != t.byPath.end();) {
            if (isUnder(it->first, f)) {
                // Only the leading part is exchanged: after moving "/a/b" to "/c", the entry
                // "/a/b/x" becomes "/c" plus "/x". New keys are collected first and inserted after
                // the loop, so the scan does not walk over keys it has just written.
                moved.emplace_back(n + it->first.substr(f.size()), it->second);
                it = t.byPath.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& [p, id] : moved) {
            t.byPath[p] = id;
            t.byId[id] = p;
        }
        // The default directory is held as a path, not an id, so it has to be rewritten as well
        // when it or a folder above it moves.
        if (isUnder(t.defaultDir, f)) t.defaultDir = n + t.defaultDir.substr(f.size());
    }
    FileTable& ft = files();
    std::lock_guard lock(ft.mu);
    for (auto& [ref, file] : ft.files) {
        const std::string p = file->path.string();
        if (isUnder(p, f)) file->path = n + p.substr(f.size());
    }
}

// Matches by device and inode, so a file opened through one hard link is found as open through
// another.
bool isOpen(const struct stat& st) {
    FileTable& t = files();
    std::lock_guard lock(t.mu);
    return std::any_of(t.files.begin(), t.files.end(), [&](const auto& e) {
        return e.second->dev == st.st_dev && e.second->ino == st.st_ino;
    });
}

// ---------------------------------------------------------------------------------------------
// Errors

OSErr errnoToOSErr(int e, OSErr notFound = fnfErr) {
    // The same ENOENT can mean a missing file or a missing folder, so the caller chooses its
    // meaning through notFound. Anything not listed becomes ioErr, including EBADF, which a call
    // gets when it finds the descriptor already closed.
    switch (e) {
    case 0:
        return noErr;
    case ENOENT:
        return notFound;
    case EEXIST:
        return dupFNErr;
    case ENOTEMPTY:
    case EBUSY:
        return fBsyErr;
    case EACCES:
    case EPERM:
        return permErr;
    case EROFS:
        return wPrErr;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return dskFulErr;
    case ENAMETOOLONG:
        return bdNamErr;
    case ENOTDIR:
        return dirNFErr;
    case EISDIR:
        return notAFileErr;
    case EMFILE:
    case ENFILE:
        return tmfoErr;
    case EINVAL:
        return paramErr;
    default:
        return ioErr;
    }
}

bool isDirectory(const fs::path& p) {
    // stat follows links, so a link to a folder counts as a folder here. Callers that must tell
    // the two apart use lstat themselves.
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The error for an item that is not there: fnfErr when its folder exists, else dirNFErr.
OSErr missingError(const fs::path& p) {
    return isDirectory(p.parent_path()) ? fnfErr : dirNFErr;
}

// Accepts a single path component that fits an FSSpec. "." and ".." are refused because they name
// existing folders, and a slash because the name would then reach into another folder.
bool validLeaf(std::string_view name) {
    return !name.empty() && name.size() <= kMaxNameBytes && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && name != "." && name != "..";
}

// ---------------------------------------------------------------------------------------------
// Naming: volume, directory id and name to a path

OSErr resolve(short vRefNum, SInt32 dirID, std::string_view name, fs::path& out) {
    // Turns the toolbox's triple into a normal path without touching the disk, so success does not
    // mean the item exists. A name starting with a slash is taken as a full path and dirID is
    // ignored. An empty name gives the folder itself, which is why calls that act on an item
    // inside the folder reject empty names first.
    if (!volumeOk(vRefNum)) return nsvErr;
    if (!name.empty() && name.front() == '/') {
        out = normalPath(fs::path(std::string(name)));
        return noErr;
    }
    auto base = q7n::fm::pathOfDir(dirID);
    if (!base) return dirNFErr;
    // The joined path is normalised by text alone: "../x" in the folder "/a/b" gives "/a/x".
    out = name.empty() ? *base : normalPath(*base / std::string(name));
    return noErr;
}

// The path of an FSSpec that names an item (an empty name names nothing).
OSErr specPath(const FSSpec* spec, fs::path& out) {
    if (!spec) return paramErr;
    if (!volumeOk(spec->vRefNum)) return nsvErr;
    // The root's parent id stands for the volume itself, so the name in the spec is not looked at
    // and the result is "/".
    if (spec->parID == fsRtParID) {
        out = "/";
        return noErr;
    }
    const std::string_view name = q7n::pascalView(spec->name);
    if (name.empty()) return bdNamErr;
    return resolve(spec->vRefNum, spec->parID, name, out);
}

// ---------------------------------------------------------------------------------------------
// Finder information in the extended attribute

void readFinderInfo(const fs::path& p, OSType& type, OSType& creator) {
    unsigned char buf[8];
    type = creator = 0;
    // Only an attribute of exactly eight bytes counts: the type in the first four, the creator in
    // the last four, both big-endian, so that the stored bytes do not depend on the host. A
    // missing, shorter or longer attribute leaves both codes 0.
    if (::getxattr(p.c_str(), kFinderInfoAttr, buf, sizeof buf) == ssize_t(sizeof buf)) {
        type = q7n::getBE32(buf);
        creator = q7n::getBE32(buf + 4);
    }
}

OSErr writeFinderInfo(const fs::path& p, OSType type, OSType creator) {
    unsigned char buf[8];
    q7n::putBE32(buf, type);
    q7n::putBE32(buf + 4, creator);
    if (::setxattr(p.c_str(), kFinderInfoAttr, buf, sizeof buf, 0) == 0) return noErr;
    // Without extended attributes the codes are simply absent.
    if (errno == ENOTSUP || errno == EOPNOTSUPP) return noErr;
    return errnoToOSErr(errno);
}

// ---------------------------------------------------------------------------------------------
// Operations on paths, shared by the FSSpec and the H calls

OSErr createFile(const fs::path& p, OSType creator, OSType fileType) {
    // The parameters come as creator then type, as in FSpCreate, while writeFinderInfo takes type
    // then creator; the call at the end swaps them.
    if (!validLeaf(p.filename().string())) return bdNamErr;
    // O_EXCL makes the existence test and the creation one step, so an existing file is never
    // opened or cut but gives dupFNErr.
    const int fd = ::open(p.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    // With O_CREAT, ENOENT means that the folder is missing and not the file, hence dirNFErr.
    if (fd < 0) return errnoToOSErr(errno, dirNFErr);
    ::close(fd);
    return writeFinderInfo(p, fileType, creator);
}

OSErr deletePath(const fs::path& p) {
    struct stat st {};
    // lstat makes the call work on an alias itself and not on its original. ENOENT needs the
    // second look in missingError to tell a missing file from a missing folder.
    if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT ? missingError(p) : errnoToOSErr(errno);
    if (S_ISDIR(st.st_mode)) {
        // rmdir removes empty folders only. POSIX lets a full folder be reported as EEXIST or
        // ENOTEMPTY; the general table would turn EEXIST into dupFNErr, so it is caught here and
        // both give fBsyErr.
        if (::rmdir(p.c_str()) != 0) return errno == EEXIST ? OSErr(fBsyErr) : errnoToOSErr(errno);
        return noErr;
    }
    // An open file stays until it is closed, as the toolbox required.
    if (isOpen(st)) return fBsyErr;
    if (::unlink(p.c_str()) != 0) return errnoToOSErr(errno);
    return noErr;
}

OSErr getInfo(const fs::path& p, FInfo* info) {
    if (!info) return paramErr;
    // Two looks at the item: lst tells whether it is an alias, st what it leads to. An alias to a
    // folder therefore gives fnfErr, while a broken one falls back to its own record and is
    // reported as a file with kIsAlias set.
    struct stat lst {};
    if (::lstat(p.c_str(), &lst) != 0) return errno == ENOENT ? missingError(p) : errnoToOSErr(errno);
    struct stat st = lst;
    const bool link = S_ISLNK(lst.st_mode);
    if (link && ::stat(p.c_str(), &st) != 0) st = lst; // a broken alias is still a file
    if (S_ISDIR(st.st_mode)) return fnfErr;            // Finder information of files only
    *info = FInfo{};
    readFinderInfo(p, info->fdType, info->fdCreator);
    if (link) info->fdFlags |= kIsAlias;
    if (p.filename().string().starts_with('.')) info->fdFlags |= kIsInvisible;
    return noErr;
}

OSErr setInfo(const fs::path& p, const FInfo* info) {
    if (!info) return paramErr;
    struct stat st {};
    // stat follows links, so for an alias the existence and folder tests concern the original.
    // Only type and creator are stored; getInfo works the flags out afresh from the link and the
    // leading dot.
    if (::stat(p.c_str(), &st) != 0) return errno == ENOENT ? missingError(p) : errnoToOSErr(errno);
    if (S_ISDIR(st.st_mode)) return fnfErr;
    return writeFinderInfo(p, info->fdType, info->fdCreator);
}

// Renames without ever replacing an existing item.
OSErr renameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return noErr;
    // A folder into itself is refused before we come here, so EINVAL means the file system does
    // not know the no-replace flag: test first there.
    if (errno != EINVAL && errno != ENOSYS) return errnoToOSErr(errno);
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return dupFNErr;
    if (::rename(from.c_str(), to.c_str()) != 0)
        return errno == EINVAL ? OSErr(badMovErr) : errnoToOSErr(errno);
    return noErr;
}

OSErr movePath(const fs::path& from, const fs::path& to) {
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) return errno == ENOENT ? missingError(from) : errnoToOSErr(errno);
    // Renaming an item to its own name succeeds without doing anything. Left to renameNoReplace,
    // it would fail with dupFNErr, because the item itself already holds that name.
    if (from == to) return noErr;
    // This has to come before the rename: renameNoReplace reads EINVAL as a file system without
    // the no-replace flag, and a folder moved into itself would give the same errno.
    if (S_ISDIR(st.st_mode) && isUnder(to.string(), from.string())) return badMovErr;
    if (const OSErr err = renameNoReplace(from, to)) return err;
    // The tables are changed only once the disk has changed, so a failed move leaves ids and open
    // files on the old path.
    followMove(from, to);
    return noErr;
}

// Goes in three steps: look for a writer already in the table, open the descriptor with the access
// that is still wanted, then enter the record under a new number. On success refNum holds that
// number. It is 0 after the failures except opWrErr, where it holds the number of the open writer.
OSErr openPath(const fs::path& p, SInt8 permission, short* refNum) {
    if (!refNum) return paramErr;
    *refNum = 0;
    if (permission < fsCurPerm || permission > fsRdWrShPerm) return paramErr;
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return errno == ENOENT ? missingError(p) : errnoToOSErr(errno);
    if (S_ISDIR(st.st_mode)) return fnfErr;

    bool wantWrite = permission != fsRdPerm;
    const bool shared = permission == fsRdWrShPerm;
    // One writer per file unless every writer shares: a second one gets the first one's number.
    {
        FileTable& t = files();
        std::lock_guard lock(t.mu);
        for (const auto& [ref, f] : t.files) {
            // Reading is never refused: the test bites only when this open wants to write and the
            // file, matched by device and inode, has a writer. Two opens with fsRdWrShPerm pass
            // each other; one with fsRdWrShPerm and one with fsRdWrPerm do not.
            if (f->dev == st.st_dev && f->ino == st.st_ino && f->canWrite && !(f->shared && shared) &&
                wantWrite) {
                // fsCurPerm asks for whatever access can be had, so beside an existing writer it
                // settles for reading instead of failing.
                if (permission == fsCurPerm) {
                    wantWrite = false;
                    break;
                }
                *refNum = ref;
                return opWrErr;
            }
        }
    }

    int fd = -1;
    bool canRead = true, canWrite = false;
    if (wantWrite) {
        fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
        canWrite = fd >= 0;
        // The mark calls need no read access, so a write-only request on a file that may be
        // written but not read is retried with O_WRONLY. Such a file answers FSReadFork with
        // permErr.
        if (fd < 0 && errno == EACCES && permission == fsWrPerm) {
            fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
            canRead = false;
            canWrite = fd >= 0;
        }
    }
    // Reached directly for fsRdPerm, and as the fallback for fsCurPerm when writing was ruled out
    // or the read-write open failed. The other permissions keep their failure and its errno.
    if (fd < 0 && (permission == fsCurPerm || permission == fsRdPerm)) {
        fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        canRead = fd >= 0;
        canWrite = false;
    }
    if (fd < 0) return errnoToOSErr(errno);

    auto f = std::make_shared<OpenFile>();
    f->fd = fd;
    f->path = normalPath(p);
    f->dev = st.st_dev;
    f->ino = st.st_ino;
    f->canRead = canRead;
    f->canWrite = canWrite;
    f->shared = shared;

    FileTable& t = files();
    std::lock_guard lock(t.mu);
    // Numbers run upwards and wrap, so that a number just closed is not handed out again at once.
    for (int tries = 0; tries < 32768 - kFirstRefNum; ++tries) {
        const short ref = t.next;
        t.next = t.next == 32767 ? kFirstRefNum : short(t.next + 1);
        if (!t.files.count(ref)) {
            t.files.emplace(ref, std::move(f));
            *refNum = ref;
            return noErr;
        }
    }
    ::close(fd);
    // The descriptor was closed just above because no table entry owns it: OpenFile has no
    // destructor that would close it.
    return tmfoErr;
}

// ---------------------------------------------------------------------------------------------
// Fork positions

OSErr forkSize(OpenFile& f, std::uint64_t& size) {
    struct stat st {};
    // Asks the descriptor and not the path, so the size is right after a rename or after another
    // writer has changed the file.
    if (::fstat(f.fd, &st) != 0) return errnoToOSErr(errno);
    size = std::uint64_t(st.st_size);
    return noErr;
}

// The position a mode and offset name, before any end-of-file test.
OSErr positionFor(OpenFile& f, UInt16 mode, SInt64 offset, SInt64& pos) {
    std::uint64_t size = 0;
    // Only the two low bits choose the base; higher bits of the mode are dropped. fsAtMark ignores
    // the offset. The caller holds f.mu, as the mark is read here. With the mark at 100,
    // fsFromMark and -150 gives -50 and so posErr; a position past the end passes, and each caller
    // decides what that means.
    switch (mode & 3) {
    case fsAtMark:
        pos = SInt64(f.mark);
        break;
    case fsFromStart:
        pos = offset;
        break;
    case fsFromMark:
        pos = SInt64(f.mark) + offset;
        break;
    case fsFromLEOF:
        if (const OSErr err = forkSize(f, size)) return err;
        pos = SInt64(size) + offset;
        break;
    }
    return pos < 0 ? posErr : noErr;
}

std::uint32_t macTimeOf(const timespec& ts) {
    return q7n::time::unixToMacSeconds(ts.tv_sec);
}

} // namespace

// =============================================================================================
// FSSpec records and Finder information

OSErr FSMakeFSSpec(short vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* spec) {
    if (!spec) return paramErr;
    fs::path p;
    // An empty name yields the spec of the folder dirID itself.
    if (const OSErr err = resolve(vRefNum, dirID, q7n::pascalView(fileName), p)) return err;
    // fnfErr from here still comes with a filled spec, which can go straight to FSpCreate.
    return q7n::fm::makeSpec(p, spec);
}

OSErr FSpCreate(const FSSpec* spec, OSType creator, OSType fileType, short /*scriptTag*/) {
    fs::path p;
    if (const OSErr err = specPath(spec, p)) return err;
    return createFile(p, creator, fileType);
}

OSErr FSpDelete(const FSSpec* spec) {
    fs::path p;
    if (const OSErr err = specPath(spec, p)) return err;
    // The root's spec resolves to "/", which is reported as busy before any removal is tried.
    if (p == "/") return fBsyErr;
    return deletePath(p);
}

OSErr FSpRename(const FSSpec* spec, ConstStr255Param newName) {
    fs::path p;
    if (const OSErr err = specPath(spec, p)) return err;
    const std::string_view leaf = q7n::pascalView(newName);
    if (!validLeaf(leaf) || p == "/") return bdNamErr;
    // The new path is built in the item's own folder, and validLeaf has ruled out slashes, so this
    // call can rename but not move to another folder.
    return movePath(p, p.parent_path() / std::string(leaf));
}

OSErr FSpGetFInfo(const FSSpec* spec, FInfo* fndrInfo) {
    fs::path p;
    if (const OSErr err = specPath(spec, p)) return err;
    return getInfo(p, fndrInfo);
}

OSErr FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectoryFlag) {
    if (!path || !ref) return paramErr;
    const fs::path p = normalPath(fs::path(reinterpret_cast<const char*>(path)));
    // The root has no filename, so it carries the volume's name and fsRtParID as its parent.
    // FSRefToFSSpec recognises it by that parent id.
    const std::string leaf = p == "/" ? std::string(kQ7NVolumeName) : p.filename().string();
    // The name is stored with a closing zero byte, so it must be at least one byte shorter than
    // the field.
    if (leaf.size() >= sizeof ref->name) return bdNamErr;
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return errno == ENOENT ? missingError(p) : errnoToOSErr(errno);
    *ref = FSRef{kQ7NVolumeRefNum, p == "/" ? SInt32(fsRtParID) : q7n::fm::dirIdOf(p.parent_path()), {}};
    std::memcpy(ref->name, leaf.c_str(), leaf.size() + 1);
    if (isDirectoryFlag) *isDirectoryFlag = S_ISDIR(st.st_mode);
    return noErr;
}

OSErr FSRefToFSSpec(const FSRef* ref, const char* path, FSSpec* spec) {
    if (!ref || !spec) return paramErr;
    // The catalogue's FSSpec: the item must still be there.
    const std::string_view leaf(ref->name, ::strnlen(ref->name, sizeof ref->name));
    fs::path p;
    // The root is recognised by its parent id alone; its leaf is the volume's name and would not
    // resolve to a path.
    if (ref->parID == fsRtParID) {
        p = "/";
    } else if (const OSErr err = resolve(ref->vRefNum, ref->parID, leaf, p)) {
        return err;
    }
    struct stat st {};
    // lstat accepts an alias whose original is gone, since the alias is itself the item.
    if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT ? missingError(p) : errnoToOSErr(errno);
    FSSpec made{ref->vRefNum, ref->parID, {}};
    q7n::toPascal(leaf, made.name, kMaxNameBytes);
    // From 10.12 on the name is the one the user sees: a name longer than an FSSpec holds
    // is cut before the character that would not fit whole, so the name stays valid UTF-8.
    if (gOSVersion >= 0x10C0 && path) {
        char display[1024] = {};
        displayNameAtPath(path, display);
        // An empty display name keeps the catalogue name set above. A display name replaces only
        // the text, so the resulting spec need not lead back to the item on disk.
        if (display[0] != 0) q7n::toPascal(display, made.name, kMaxNameBytes);
    }
    *spec = made;
    return noErr;
}

OSErr FSpSetFInfo(const FSSpec* spec, const FInfo* fndrInfo) {
    fs::path p;
    if (const OSErr err = specPath(spec, p)) return err;
    return setInfo(p, fndrInfo);
}

OSErr FSpOpenDF(const FSSpec* spec, SInt8 permission, short* refNum) {
    // Cleared before the spec is examined, so a caller that ignores the error is left with no
    // number rather than an old value.
    if (refNum) *refNum = 0;
    fs::path p;
    if (const OSErr err = specPath(spec, p)) return err;
    return openPath(p, permission, refNum);
}

// =============================================================================================
// Open files

OSErr FSClose(short refNum) {
    // The entry leaves the table first, so no new call can find the number. Taking the record's
    // mutex then waits for a read or write under way before the descriptor is closed. A call that
    // fetched the record earlier but gets the mutex later finds fd -1, and its system call fails
    // instead of touching a descriptor number reused by another open.
    std::shared_ptr<OpenFile> f;
    {
        FileTable& t = files();
        std::lock_guard lock(t.mu);
        auto it = t.files.find(refNum);
        if (it == t.files.end()) return rfNumErr;
        f = std::move(it->second);
        t.files.erase(it);
    }
    std::lock_guard lock(f->mu);
    const int rc = ::close(f->fd);
    f->fd = -1;
    return rc == 0 ? noErr : ioErr;
}

OSErr FSReadFork(short forkRefNum, UInt16 positionMode, SInt64 positionOffset, UInt32 requestCount,
                 void* buffer, UInt32* actualCount) {
    if (actualCount) *actualCount = 0;
    auto f = findFile(forkRefNum);
    if (!f) return rfNumErr;
    if (!buffer && requestCount) return paramErr;
    std::lock_guard lock(f->mu);
    if (!f->canRead) return permErr;
    SInt64 pos = 0;
    if (const OSErr err = positionFor(*f, positionMode, positionOffset, pos)) return err;
    std::uint64_t done = 0;
    OSErr err = noErr;
    auto* out = static_cast<unsigned char*>(buffer);
    // pread may return less than asked, so the loop goes on until the request is met, the end is
    // reached or an error comes. In a 100-byte file, 20 bytes asked at position 90 bring 10 and
    // then 0: the call returns eofErr with actualCount 10. A request for 0 bytes does not enter
    // the loop and gives noErr even at the end.
    while (done < requestCount) {
        const ssize_t n = ::pread(f->fd, out + done, requestCount - done, off_t(std::uint64_t(pos) + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errnoToOSErr(errno);
            break;
        }
        if (n == 0) {
            err = eofErr;
            break;
        }
        done += std::uint64_t(n);
    }
    // The mark moves past what was really read, after an error as well, so it agrees with
    // actualCount.
    f->mark = std::uint64_t(pos) + done;
    if (actualCount) *actualCount = UInt32(done);
    return err;
}

OSErr FSWriteFork(short forkRefNum, UInt16 positionMode, SInt64 positionOffset, UInt32 requestCount,
                  const void* buffer, UInt32* actualCount) {
    if (actualCount) *actualCount = 0;
    auto f = findFile(forkRefNum);
    if (!f) return rfNumErr;
    if (!buffer && requestCount) return paramErr;
    std::lock_guard lock(f->mu);
    if (!f->canWrite) return wrPermErr;
    SInt64 pos = 0;
    if (const OSErr err = positionFor(*f, positionMode, positionOffset, pos)) return err;
    std::uint64_t done = 0;
    OSErr err = noErr;
    const auto* in = static_cast<const unsigned char*>(buffer);
    // Partial writes are continued just as in FSReadFork. A start past the end is allowed: the
    // file grows and the gap reads as zeros.
    while (done < requestCount) {
        const ssize_t n = ::pwrite(f->fd, in + done, requestCount - done, off_t(std::uint64_t(pos) + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errnoToOSErr(errno);
            break;
        }
        // A write that makes no progress is taken as a full disk; trying again could loop without
        // end.
        if (n == 0) {
            err = dskFulErr;
            break;
        }
        done += std::uint64_t(n);
    }
    f->mark = std::uint64_t(pos) + done;
    if (actualCount) *actualCount = UInt32(done);
    return err;
}

OSErr FSGetForkSize(short forkRefNum, SInt64* size) {
    auto f = findFile(forkRefNum);
    if (!f) return rfNumErr;
    if (!size) return paramErr;
    std::lock_guard lock(f->mu);
    std::uint64_t s = 0;
    if (const OSErr err = forkSize(*f, s)) return err;
    *size = SInt64(s);
    return noErr;
}

OSErr FSSetForkSize(short forkRefNum, UInt16 positionMode, SInt64 positionOffset) {
    auto f = findFile(forkRefNum);
    if (!f) return rfNumErr;
    std::lock_guard lock(f->mu);
    if (!f->canWrite) return wrPermErr;
    SInt64 pos = 0;
    if (const OSErr err = positionFor(*f, positionMode, positionOffset, pos)) return err;
    // Works both ways: a smaller size cuts the file, a larger one extends it with zeros.
    if (::ftruncate(f->fd, off_t(pos)) != 0) return errnoToOSErr(errno);
    // Cutting the file pulls the mark back to the new end; extending it leaves the mark alone.
    // With the mark at 80, a new size of 50 sets it to 50 and a new size of 200 keeps 80.
    if (f->mark > std::uint64_t(pos)) f->mark = std::uint64_t(pos);
    return noErr;
}

OSErr FSGetForkPosition(short forkRefNum, SInt64* position) {
    auto f = findFile(forkRefNum);
    if (!f) return rfNumErr;
    if (!position) return paramErr;
    std::lock_guard lock(f->mu);
    *position = SInt64(f->mark);
    return noErr;
}

OSErr FSSetForkPosition(short forkRefNum, UInt16 positionMode, SInt64 positionOffset) {
    auto f = findFile(forkRefNum);
    if (!f) return rfNumErr;
    std::lock_guard lock(f->mu);
    SInt64 pos = 0;
    if (const OSErr err = positionFor(*f, positionMode, positionOffset, pos)) return err;
    std::uint64_t size = 0;
    if (const OSErr err = forkSize(*f, size)) return err;
    // Past the end the mark stops at the end, and the caller hears of it.
    if (std::uint64_t(pos) > size) {
        f->mark = size;
        return eofErr;
    }
    f->mark = std::uint64_t(pos);
    return noErr;
}

OSErr FSFlushFork(short forkRefNum) {
    auto f = findFile(forkRefNum);
    if (!f) return rfNumErr;
    std::lock_guard lock(f->mu);
    // A signal can interrupt the flush before it is done, so only EINTR is tried again.
    while (::fsync(f->fd) != 0) {
        if (errno != EINTR) return errnoToOSErr(errno);
    }
    return noErr;
}

OSErr FSRead(short refNum, long* count, void* buffPtr) {
    if (!count) return paramErr;
    if (*count < 0) {
        *count = 0;
        return paramErr;
    }
    // count is both request and result. actual starts at 0, so a call refused early, for example
    // for a bad reference number, reports 0 bytes moved. A request above 0x7FFFFFFF is cut to it,
    // and the caller sees the smaller count.
    UInt32 actual = 0;
    const OSErr err =
        FSReadFork(refNum, fsAtMark, 0, UInt32(std::min<long>(*count, 0x7FFFFFFF)), buffPtr, &actual);
    *count = long(actual);
    return err;
}

OSErr FSWrite(short refNum, long* count, const void* buffPtr) {
    if (!count) return paramErr;
    if (*count < 0) {
        *count = 0;
        return paramErr;
    }
    UInt32 actual = 0;
    const OSErr err =
        FSWriteFork(refNum, fsAtMark, 0, UInt32(std::min<long>(*count, 0x7FFFFFFF)), buffPtr, &actual);
    *count = long(actual);
    return err;
}

OSErr GetEOF(short refNum, long* logEOF) {
    SInt64 size = 0;
    const OSErr err = FSGetForkSize(refNum, &size);
    if (err == noErr && logEOF) *logEOF = long(UInt32(std::uint64_t(size)));
    return logEOF ? err : OSErr(paramErr);
}

OSErr SetEOF(short refNum, long logEOF) {
    // A bad reference number takes precedence over a bad size, so the table is consulted before
    // paramErr is returned.
    if (logEOF < 0) return findFile(refNum) ? paramErr : rfNumErr;
    return FSSetForkSize(refNum, fsFromStart, SInt64(logEOF));
}

OSErr GetFPos(short refNum, long* filePos) {
    SInt64 pos = 0;
    const OSErr err = FSGetForkPosition(refNum, &pos);
    if (err == noErr && filePos) *filePos = long(UInt32(std::uint64_t(pos)));
    return filePos ? err : OSErr(paramErr);
}

OSErr SetFPos(short refNum, short posMode, long posOff) {
    return FSSetForkPosition(refNum, UInt16(posMode), SInt64(posOff));
}

OSErr GetVRefNum(short fileRefNum, short* vRefNum) {
    if (!findFile(fileRefNum)) return rfNumErr;
    if (!vRefNum) return paramErr;
    *vRefNum = kQ7NVolumeRefNum;
    return noErr;
}

// =============================================================================================
// Folders and the default directory

OSErr DirCreate(short vRefNum, SInt32 parentDirID, ConstStr255Param directoryName, SInt32* createdDirID) {
    fs::path p;
    const std::string_view name = q7n::pascalView(directoryName);
    if (name.empty()) return bdNamErr;
    if (const OSErr err = resolve(vRefNum, parentDirID, name, p)) return err;
    // resolve accepts names with several components, so the last component is tested after
    // resolving, when "." and ".." have been worked out of the path.
    if (!validLeaf(p.filename().string())) return bdNamErr;
    // ENOENT from mkdir means that the parent is missing, hence dirNFErr.
    if (::mkdir(p.c_str(), 0777) != 0) return errnoToOSErr(errno, dirNFErr);
    // The id is entered in the folder table even when the caller does not ask for it.
    const SInt32 id = q7n::fm::dirIdOf(p);
    if (createdDirID) *createdDirID = id;
    return noErr;
}

OSErr HDelete(short vRefNum, SInt32 dirID, ConstStr255Param fileName) {
    // A folder is deleted by its name only: an empty name never takes the folder dirID itself.
    const std::string_view name = q7n::pascalView(fileName);
    if (name.empty()) return bdNamErr;
    fs::path p;
    if (const OSErr err = resolve(vRefNum, dirID, name, p)) return err;
    if (p == "/") return fBsyErr;
    return deletePath(p);
}

OSErr HGetFInfo(short vRefNum, SInt32 dirID, ConstStr255Param fileName, FInfo* fndrInfo) {
    const std::string_view name = q7n::pascalView(fileName);
    if (name.empty()) return bdNamErr;
    fs::path p;
    if (const OSErr err = resolve(vRefNum, dirID, name, p)) return err;
    return getInfo(p, fndrInfo);
}

OSErr HGetVol(StringPtr volName, short* vRefNum, SInt32* dirID) {
    if (volName) q7n::toPascal(kQ7NVolumeName, volName);
    if (vRefNum) *vRefNum = kQ7NVolumeRefNum;
    if (dirID) {
        FolderTable& t = folderTable();
        // Both helpers run under one lock, so the default directory cannot change between reading
        // its path and taking its id.
        std::lock_guard lock(t.mu);
        *dirID = idOfLocked(t, defaultDirLocked(t));
    }
    return noErr;
}

OSErr HSetVol(ConstStr63Param volName, short vRefNum, SInt32 dirID) {
    const std::string_view name = q7n::pascalView(volName);
    if (!name.empty() && name != kQ7NVolumeName) return nsvErr;
    if (!volumeOk(vRefNum)) return nsvErr;
    // Directory 0 with the volume names the volume's root.
    std::optional<fs::path> dir =
        dirID == 0 ? std::optional<fs::path>(fs::path("/")) : q7n::fm::pathOfDir(dirID);
    // Checked before the table is locked, because pathOfDir takes the same mutex itself. Only an
    // existing folder can become the default directory.
    if (!dir || !isDirectory(*dir)) return dirNFErr;
    FolderTable& t = folderTable();
    std::lock_guard lock(t.mu);
    t.defaultDir = dir->string();
    return noErr;
}

// =============================================================================================
// Parameter-block calls

OSErr PBGetCatInfoSync(CInfoPBPtr pb) {
    // ioFDirIndex selects the item: above 0 it is the n-th entry of the folder ioDirID, at 0 it is
    // the item ioNamePtr names, and below 0 the folder ioDirID itself, whose name is written back.
    // After that all three share one path. finish stores each outcome in ioResult as well as
    // returning it.
    if (!pb) return paramErr;
    HFileInfo& fi = pb->hFileInfo;
    DirInfo& di = pb->dirInfo;
    auto finish = [&](OSErr err) {
        fi.ioResult = err;
        return err;
    };

    fs::path p;
    if (fi.ioFDirIndex > 0) {
        // The n-th item of the folder, in byte order of the names.
        auto dir = q7n::fm::pathOfDir(fi.ioDirID);
        if (!volumeOk(fi.ioVRefNum)) return finish(nsvErr);
        if (!dir || !isDirectory(*dir)) return finish(dirNFErr);
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(*dir, ec)) names.push_back(e.path().filename().string());
        if (ec) return finish(errnoToOSErr(ec.value()));
        // The directory iterator promises no order. Sorting gives each entry a stable index, so a
        // caller can count 1, 2, 3 and so on and meet each item once, as long as the folder does
        // not change in between.
        std::sort(names.begin(), names.end());
        // An index one past the last name gives fnfErr, which is how a caller stepping through the
        // folder learns that it is done: with three items, index 4 ends the walk.
        if (std::size_t(fi.ioFDirIndex) > names.size()) return finish(fnfErr);
        p = *dir / names[std::size_t(fi.ioFDirIndex) - 1];
        if (fi.ioNamePtr) q7n::toPascal(p.filename().string(), fi.ioNamePtr, kMaxNameBytes);
    } else {
        const std::string_view name =
            fi.ioFDirIndex == 0 ? q7n::pascalView(fi.ioNamePtr) : std::string_view();
        if (const OSErr err = resolve(fi.ioVRefNum, fi.ioDirID, name, p)) return finish(err);
        if (fi.ioFDirIndex < 0 && fi.ioNamePtr) {
            q7n::toPascal(p == "/" ? std::string(kQ7NVolumeName) : p.filename().string(), fi.ioNamePtr,
                          kMaxNameBytes);
        }
    }

    struct stat st {};
    // lstat makes an alias appear as a file, even when it leads to a folder.
    if (::lstat(p.c_str(), &st) != 0) return finish(errno == ENOENT ? missingError(p) : errnoToOSErr(errno));
    const SInt32 parentId = p == "/" ? SInt32(fsRtParID) : q7n::fm::dirIdOf(p.parent_path());
    fi.ioFRefNum = 0;
    fi.ioACUser = 0;
    fi.ioFlAttrib = 0;
    // Only EACCES sets the lock bit; other reasons for the refusal, such as a read-only file
    // system, leave it clear.
    if (::access(p.c_str(), W_OK) != 0 && errno == EACCES) fi.ioFlAttrib |= kioFlAttribLockedMask;
    if (S_ISDIR(st.st_mode)) {
        fi.ioFlAttrib |= kioFlAttribDirMask;
        di.ioDrUsrWds = DInfo{};
        di.ioDrDirID = q7n::fm::dirIdOf(p);
        std::size_t count = 0;
        std::error_code ec;
        // The ec forms keep the iterator from throwing. An error ends the count, so a folder that
        // cannot be read reports the items counted until then, possibly 0.
        for (auto it = fs::directory_iterator(p, ec); !ec && it != fs::directory_iterator();
             it.increment(ec)) {
            ++count;
        }
        // The field has 16 bits, so a folder with 70000 items reports 65535 instead of wrapping to
        // 4464.
        di.ioDrNmFls = UInt16(std::min<std::size_t>(count, 0xFFFF));
        // struct stat holds no creation time, so the modification time serves for both dates, here
        // and for files below.
        di.ioDrCrDat = macTimeOf(st.st_mtim);
        di.ioDrMdDat = macTimeOf(st.st_mtim);
        di.ioDrBkDat = 0;
        di.ioDrParID = parentId;
    } else {
        getInfo(p, &fi.ioFlFndrInfo);
        // This overwrites the folder id the caller passed in. A caller walking a folder by index
        // must therefore set ioDirID again before each call. The mask keeps the low 31 bits of the
        // inode, so the number is never negative.
        fi.ioDirID = SInt32(st.st_ino & 0x7FFFFFFF); // the file's number
        fi.ioFlStBlk = 0;
        fi.ioFlLgLen = SInt32(UInt32(std::uint64_t(st.st_size)));
        // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are
        // 4096 bytes.
        fi.ioFlPyLen = SInt32(UInt32(std::uint64_t(st.st_blocks) * 512));
        fi.ioFlRStBlk = 0;
        fi.ioFlRLgLen = 0;
        fi.ioFlRPyLen = 0;
        fi.ioFlCrDat = macTimeOf(st.st_mtim);
        fi.ioFlMdDat = macTimeOf(st.st_mtim);
        fi.ioFlBkDat = 0;
        fi.ioFlParID = parentId;
        fi.ioFlClpSiz = 0;
    }
    return finish(noErr);
}

OSErr PBGetCatInfoAsync(CInfoPBPtr pb) {
    // The work is finished before the completion routine runs, on the caller's own thread and
    // before this call returns, so the routine finds ioResult set. It runs after failures too.
    const OSErr err = PBGetCatInfoSync(pb);
    if (pb && pb->hFileInfo.ioCompletion) pb->hFileInfo.ioCompletion(pb);
    return err;
}

OSErr PBHMoveRenameSync(HParmBlkPtr pb) {
    if (!pb) return paramErr;
    CopyParam& cp = pb->copyParam;
    auto finish = [&](OSErr err) {
        cp.ioResult = err;
        return err;
    };
    const std::string_view srcName = q7n::pascalView(cp.ioNamePtr);
    if (srcName.empty()) return finish(bdNamErr);
    fs::path src, dstDir;
    if (const OSErr err = resolve(cp.ioVRefNum, cp.ioDirID, srcName, src)) return finish(err);
    // ioNewName names the destination folder, starting from ioNewDirID; when it is empty,
    // ioNewDirID is itself the destination. The item's new name comes from ioCopyName, and an
    // empty one keeps the old name. Moving "/a/x" to the folder "/b" with ioCopyName "y" gives
    // "/b/y".
    if (const OSErr err = resolve(cp.ioVRefNum, cp.ioNewDirID, q7n::pascalView(cp.ioNewName), dstDir)) {
        return finish(err);
    }
    if (!isDirectory(dstDir)) return finish(dirNFErr);
    const std::string_view copyName = q7n::pascalView(cp.ioCopyName);
    const std::string leaf = copyName.empty() ? src.filename().string() : std::string(copyName);
    // This also stops a move of the root: its filename is empty and so not a valid leaf.
    if (!validLeaf(leaf)) return finish(bdNamErr);
    return finish(movePath(src, dstDir / leaf));
}

OSErr PBXGetVolInfoSync(XVolumeParamPtr pb) {
    if (!pb) return paramErr;
    auto finish = [&](OSErr err) {
        pb->ioResult = err;
        return err;
    };
    // Index 1 is the one volume and needs no further test. Index 0 goes by ioVRefNum, and a
    // negative index by name first, falling back to ioVRefNum when the name is empty. A caller
    // counting upwards is stopped by nsvErr at 2.
    if (pb->ioVolIndex > 1) return finish(nsvErr);
    if (pb->ioVolIndex <= 0) {
        const std::string_view name =
            pb->ioVolIndex < 0 ? q7n::pascalView(pb->ioNamePtr) : std::string_view();
        if (!name.empty() && name != kQ7NVolumeName) return finish(nsvErr);
        if (name.empty() && !volumeOk(pb->ioVRefNum)) return finish(nsvErr);
    }
    // The one volume's free space is measured where the program keeps its files: at the default
    // directory.
    std::string where;
    {
        // The path is copied under the lock, so that statvfs and the free-space query run without
        // holding it.
        FolderTable& t = folderTable();
        std::lock_guard lock(t.mu);
        where = defaultDirLocked(t);
    }
    struct statvfs sv {};
    if (::statvfs(where.c_str(), &sv) != 0) return finish(ioErr);
    // statvfs counts its blocks in f_frsize units; f_bsize steps in only when that is 0.
    const std::uint64_t unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    pb->ioVRefNum = kQ7NVolumeRefNum;
    if (pb->ioNamePtr) q7n::toPascal(kQ7NVolumeName, pb->ioNamePtr, 27);
    pb->ioVCrDate = 0;
    pb->ioVLsMod = q7n::time::macSecondsNow();
    pb->ioVAtrb = (sv.f_flag & ST_RDONLY) ? short(0x8000) : short(0);
    pb->ioVNmFls = 0;
    pb->ioVAlBlkSiz = UInt32(unit);
    // The block counts have 16 bits and stop at 65535, so on a larger disk count times block size
    // falls short. The true figures are in ioVTotalBytes and ioVFreeBytes.
    pb->ioVNmAlBlks = UInt16(std::min<std::uint64_t>(sv.f_blocks, 0xFFFF));
    pb->ioVFrBlk = UInt16(std::min<std::uint64_t>(sv.f_bavail, 0xFFFF));
    pb->ioVSigWord = 0x482B;
    pb->ioVDRefNum = kQ7NVolumeRefNum;
    pb->ioVTotalBytes = std::uint64_t(sv.f_blocks) * unit;
    pb->ioVFreeBytes = std::uint64_t(sv.f_bavail) * unit;
    // A query that has been put in replaces the free byte count alone; ioVFrBlk above still comes
    // from statvfs.
    if (const q7n::fm::FreeSpaceQuery& query = freeSpaceQuery()) {
        const auto free = query(where);
        if (!free) return finish(ioErr);
        pb->ioVFreeBytes = *free;
    }
    return finish(noErr);
}

// =============================================================================================
// Aliases

OSErr IsAliasFile(const FSSpec* fileFSSpec, Boolean* aliasFileFlag, Boolean* folderFlag) {
    fs::path p;
    if (const OSErr err = specPath(fileFSSpec, p)) return err;
    struct stat st {};
    // lstat looks at the link itself, so an alias to a folder reports alias true and folder false.
    // ResolveAliasFile tells what the original is.
    if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT ? missingError(p) : errnoToOSErr(errno);
    if (aliasFileFlag) *aliasFileFlag = S_ISLNK(st.st_mode) ? kTrue : kFalse;
    if (folderFlag) *folderFlag = S_ISDIR(st.st_mode) ? kTrue : kFalse;
    return noErr;
}

OSErr ResolveAliasFile(FSSpec* theSpec, Boolean resolveAliasChains, Boolean* targetIsFolder,
                       Boolean* wasAliased) {
    fs::path p;
    if (const OSErr err = specPath(theSpec, p)) return err;
    if (wasAliased) *wasAliased = kFalse;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT ? missingError(p) : errnoToOSErr(errno);
    bool aliased = false;
    // Follows one link per turn. Up to 40 links are followed; if the item is then still a link,
    // the chain is given up. Without resolveAliasChains the loop stops after the first link, even
    // if that leads to another alias.
    for (int hops = 0; S_ISLNK(st.st_mode); ++hops) {
        if (hops >= 40) return fnfErr; // a loop of links
        std::error_code ec;
        fs::path target = fs::read_symlink(p, ec);
        if (ec) return ioErr;
        // A relative target counts from the folder that holds the link, not from the working
        // directory.
        p = normalPath(target.is_absolute() ? target : p.parent_path() / target);
        aliased = true;
        if (::lstat(p.c_str(), &st) != 0) return fnfErr; // the original item is gone
        if (!resolveAliasChains) break;
    }
    // theSpec is rewritten only after the target's spec was made without error, so on failure the
    // caller still has the alias it passed in. An item that is no alias leaves it unchanged.
    if (aliased) {
        FSSpec resolved{};
        if (const OSErr err = q7n::fm::makeSpec(p, &resolved)) return err;
        *theSpec = resolved;
    }
    // stat follows what is left of a chain, so after a single hop that ends on another link this
    // still tells whether the final item is a folder.
    if (targetIsFolder) *targetIsFolder = ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? kTrue : kFalse;
    if (wasAliased) *wasAliased = aliased ? kTrue : kFalse;
    return noErr;
}

OSErr ResolveAlias(const FSSpec* fromFile, AliasHandle alias, FSSpec* target, Boolean* wasChanged) {
    if (!alias || !*alias || !target) return paramErr;
    if (wasChanged) *wasChanged = kFalse;
    const Handle h = reinterpret_cast<Handle>(alias);
    const Size size = GetHandleSize(h);
    if (size < Size(sizeof(AliasRecord))) return paramErr;
    const std::size_t declared = (**alias).aliasSize;
    // The path runs from the end of the fixed record to the declared size, held between the
    // record's own size and the handle's. With a handle of 60 bytes, a declared size of 50 ends
    // the path at byte 50 and one of 90 ends it at 60. A declared size below the record gives an
    // empty path and paramErr.
    const std::size_t end = std::min<std::size_t>(std::size_t(size), std::max(declared, sizeof(AliasRecord)));
    std::string path(*h + sizeof(AliasRecord), *h + end);
    if (path.empty()) return paramErr;
    fs::path p(path);
    if (!p.is_absolute()) {
        // A relative path counts from the folder of fromFile, or from the default directory when
        // none is given.
        auto base = fromFile ? q7n::fm::pathOfDir(fromFile->parID) : q7n::fm::pathOfDir(0);
        if (!base) return dirNFErr;
        p = *base / p;
    }
    p = normalPath(p);
    FSSpec resolved{};
    const OSErr err = q7n::fm::makeSpec(p, &resolved);
    // target is filled only when the item exists: fnfErr from makeSpec leaves it untouched here,
    // unlike in FSMakeFSSpec.
    if (err == noErr) *target = resolved;
    return err;
}

// =============================================================================================
// Paths for the program's own code

namespace q7n::fm {

std::optional<fs::path> pathOfDir(SInt32 dirID) {
    // Answered before locking, as the root is not stored in the table.
    if (dirID == fsRtDirID || dirID == fsRtParID) return fs::path("/");
    FolderTable& t = folderTable();
    std::lock_guard lock(t.mu);
    if (dirID == 0) return fs::path(defaultDirLocked(t));
    auto it = t.byId.find(dirID);
    // An id that was never given out has no path, which callers report as dirNFErr. The path of a
    // known id may belong to a folder that has since been deleted; callers that need it to exist
    // test that themselves.
    if (it == t.byId.end()) return std::nullopt;
    return fs::path(it->second);
}

SInt32 dirIdOf(const fs::path& folder) {
    // Normalising comes before the lock: it may ask the system for the working directory, and
    // idOfLocked needs the one exact spelling.
    const std::string p = normalPath(folder).string();
    FolderTable& t = folderTable();
    std::lock_guard lock(t.mu);
    return idOfLocked(t, p);
}

std::optional<fs::path> pathOf(const FSSpec& spec) {
    fs::path p;
    if (specPath(&spec, p) != noErr) return std::nullopt;
    return p;
}

OSErr makeSpec(const fs::path& path, FSSpec* spec) {
    if (!spec) return paramErr;
    const fs::path p = normalPath(path);
    if (p == "/") {
        *spec = FSSpec{kQ7NVolumeRefNum, fsRtParID, {}};
        toPascal(kQ7NVolumeName, spec->name, kMaxNameBytes);
        return noErr;
    }
    const std::string leaf = p.filename().string();
    if (leaf.size() > kMaxNameBytes) return bdNamErr;
    // Without its parent folder an item cannot be described, so spec stays untouched here. From
    // the next statement on spec is filled, and the only error left is fnfErr for a name that is
    // still free.
    if (!isDirectory(p.parent_path())) return dirNFErr;
    *spec = FSSpec{kQ7NVolumeRefNum, dirIdOf(p.parent_path()), {}};
    toPascal(leaf, spec->name, kMaxNameBytes);
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? noErr : fnfErr;
}

OSErr replaceFile(const FSSpec& from, const FSSpec& to) {
    fs::path a, b;
    if (const OSErr err = specPath(&from, a)) return err;
    if (const OSErr err = specPath(&to, b)) return err;
    struct stat st {};
    if (::lstat(a.c_str(), &st) != 0) return errno == ENOENT ? missingError(a) : errnoToOSErr(errno);
    if (S_ISDIR(st.st_mode)) return notAFileErr;
    // A plain rename replaces an existing target in one step, so other processes see either the
    // old file or the new one. This is the difference from movePath, which refuses an existing
    // target.
    if (::rename(a.c_str(), b.c_str()) != 0) return errnoToOSErr(errno);
    followMove(a, b);
    // The rename is durable only once the folder's entry is on disk.
    const int dir = ::open(b.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The rename has already happened, so a folder that cannot be opened for syncing does not turn
    // the result into an error.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return noErr;
}

std::optional<std::uint64_t> freeBytesAt(const fs::path& path) {
    if (const FreeSpaceQuery& query = freeSpaceQuery()) return query(path);
    struct statvfs sv {};
    if (::statvfs(path.c_str(), &sv) != 0) return std::nullopt;
    const std::uint64_t unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    // f_bavail counts the blocks open to ordinary users, without the reserve for the superuser:
    // 1000 blocks of 4096 bytes give 4096000.
    return std::uint64_t(sv.f_bavail) * unit;
}

void setFreeSpaceQuery(FreeSpaceQuery query) {
    freeSpaceQuery() = std::move(query);
}

std::optional<std::vector<std::uint8_t>> readResourceFork(const FSSpec& spec) {
    fs::path p;
    if (specPath(&spec, p) != noErr) return std::nullopt;
    // With a size of 0 getxattr only reports the length, which sizes the buffer for the second
    // call.
    const ssize_t n = ::getxattr(p.c_str(), kResourceForkAttr, nullptr, 0);
    if (n < 0) {
        // No attribute, or a file system without attributes, is an empty fork and not a failure;
        // nullopt is kept for real errors.
        if (errno == ENODATA || errno == ENOTSUP) return std::vector<std::uint8_t>{};
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
    // The attribute may change between the two calls. If it grew, this call fails with ERANGE and
    // the result is nullopt; if it shrank, the buffer is cut to what arrived.
    const ssize_t got = ::getxattr(p.c_str(), kResourceForkAttr, bytes.data(), bytes.size());
    if (got < 0) return std::nullopt;
    bytes.resize(std::size_t(got));
    return bytes;
}

OSErr writeResourceFork(const FSSpec& spec, std::span<const std::uint8_t> bytes) {
    fs::path p;
    if (const OSErr err = specPath(&spec, p)) return err;
    // Unlike in writeFinderInfo, a file system without extended attributes is an error here, since
    // the fork's data would otherwise be lost without notice.
    if (::setxattr(p.c_str(), kResourceForkAttr, bytes.data(), bytes.size(), 0) != 0)
        return errno == ENOENT ? missingError(p) : errnoToOSErr(errno);
    return noErr;
}

std::optional<fs::path> pathOfRefNum(short refNum) {
    auto f = findFile(refNum);
    if (!f) return std::nullopt;
    // findFile has released the table's mutex by now, so it can be taken again. It is needed
    // because followMove rewrites path under it.
    FileTable& t = files();
    std::lock_guard lock(t.mu);
    return f->path;
}

void readFinderCodes(const fs::path& path, OSType* type, OSType* creator) {
    OSType t = 0, c = 0;
    // Codes that are missing or unreadable come back as 0, with no error to tell the cases apart.
    readFinderInfo(path, t, c);
    if (type) *type = t;
    if (creator) *creator = c;
}

OSErr writeFinderCodes(const fs::path& path, OSType type, OSType creator) {
    return writeFinderInfo(path, type, creator);
}

std::size_t openFileCount() {
    FileTable& t = files();
    std::lock_guard lock(t.mu);
    return t.files.size();
}

} // namespace q7n::fm

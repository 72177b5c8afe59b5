// Saving a program, automatic saving and the shared file services.
//
// The order of a save: refusals and the name first (nothing touched), then a new file beside the
// old one, the objects hidden for the moment shown, the configuration words, then one walk that
// counts each object for the free-space test, prepares it (mask, broken pictures) and writes it,
// the hidden objects removed, flush and fsync, and the rename over the old file. The free-space
// test is decided before the rename: the walk stops as soon as the count passes the free space
// found before it began, and the new file is then deleted, so that a program that does not fit
// leaves the old file as it was. Only after the rename do the change counters drop to 0 and the
// companion files follow.
#include "files/program_save.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "files/file_hooks.h"
#include "files/model_variation.h"
#include "files/open_panel.h"
#include "files/program_records.h"
#include "files/program_writer.h"
#include "files/recent_files.h"
#include "files/uuid_dict_file.h"
#include "files/version_resource.h"
#include "imaging/fill/image_regions.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "model/objects/group_names.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/temp_hide.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "model/stamps/main_mode.h"
#include "platform/base/not_yet.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/log/message_strings.h"
#include "platform/qd/pictures.h"
#include "platform/qd/region_masks.h"
#include "platform/resources/resources.h"
#include "platform/system/atomic_file.h"
#include "platform/system/clock.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/alerts.h"
#include "platform/ui/control_utilities.h"

UInt32 gNextSaveTime = 0;
Boolean gNowAutoSaving = false;

using namespace q7n::obj;

namespace q7n::files {

namespace {
ScopedSaveWriteFault::Fault& saveWriteFault() {
    static ScopedSaveWriteFault::Fault fault;
    return fault;
}
OSErr faultBeforeWrite(std::uint64_t position, std::size_t count) {
    const ScopedSaveWriteFault::Fault& fault = saveWriteFault();
    return fault ? fault(position, count) : OSErr(noErr);
}
} // namespace

ScopedSaveWriteFault::ScopedSaveWriteFault(Fault fault) : before_(saveWriteFault()) {
    saveWriteFault() = std::move(fault);
}
ScopedSaveWriteFault::~ScopedSaveWriteFault() {
    saveWriteFault() = std::move(before_);
}
void ScopedSaveWriteFault::set(Fault fault) {
    saveWriteFault() = std::move(fault);
}

bool plainExistFileForDoubleSide(const FSSpec& file, bool sideA) {
    const auto path = q7n::fm::pathOf(file);
    if (!path) return true;
    const std::string folder = path->parent_path().filename().string();
    if (folder != "A" && folder != "B") return true;
    std::error_code ec;
    return std::filesystem::exists(path->parent_path().parent_path() / (sideA ? "B" : "A") / path->filename(),
                                   ec);
}

namespace {

// Preference places the saver reads.
constexpr std::size_t kPrefAutoSaveMinutes = 2047; // signed byte
constexpr std::size_t kPrefAutoSaveGate = 1530;    // bit 0: the word at 2046 may forbid auto save
constexpr std::size_t kPrefAutoSaveGateWord = 2046;
constexpr std::size_t kPrefDoalSideWord = 1726;
// Configuration words the saver sets (byte offsets).
constexpr std::size_t kConfigControllerType = 116;
constexpr std::size_t kConfigTravelX = 120;
constexpr std::size_t kConfigTravelY = 124;
constexpr std::size_t kConfigProcessorTag = 2118;
constexpr std::size_t kConfigLiveWidth = 2078;
constexpr std::size_t kConfigLiveHeight = 2082;
constexpr std::size_t kConfigSaveDate = 48;
// The three texts of the configuration table that the barcode code fills for a save, one run.
constexpr std::size_t kConfigTextsFirst = kConfigNoteText;
constexpr std::size_t kConfigTextsEnd = kConfigLotText + 32;
// Extra bytes the size pass counts per object and per side.
constexpr std::int64_t kObjectOverhead = 16;
constexpr std::int64_t kSideOverhead = 5648;
constexpr long kProgressDelayTicks = 61;
constexpr std::size_t kWriteBuffer = 1 << 20;

std::string savePathText(const FSSpec& spec) {
    if (auto p = q7n::fm::pathOf(spec)) return p->string();
    return q7n::fromPascal(spec.name);
}

void showText(const std::string& text) {
    Str255 p;
    q7n::toPascal(text, p);
    doErrorOut2(p);
}

// Writes through the File Manager in large blocks: the writer hands over many small pieces, and
// builds each stored object right in the buffer. Each block handed to the file is also handed to
// the disk at once (the kernel starts writing it back), so that the disk writes while the rest of
// the program is built and the final fsync waits only for the last blocks; how much reaches the
// disk, and when it is forced there, does not change.
class FileSink final : public BufferSink {
public:
    explicit FileSink(short ref) : ref_(ref) {
        // The room of the last save's buffer is taken over: fresh room would be new pages for the
        // kernel to clear on every save.
        buf_.swap(spare());
        buf_.clear();
        buf_.reserve(2 * kWriteBuffer);
        if (const auto path = q7n::fm::pathOfRefNum(ref))
            writeback_ = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~FileSink() override {
        if (writeback_ >= 0) ::close(writeback_);
        buf_.clear();
        spare().swap(buf_);
    }
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    bool write(const void* data, std::size_t n) override {
        if (err_ != noErr) return false;
        if (const OSErr e = faultBeforeWrite(pos_, n); e != noErr) {
            err_ = e;
            return false;
        }
        if (buf_.size() + n > kWriteBuffer && !flush()) return false;
        if (n >= kWriteBuffer) {
            if (!put(data, n)) return false;
        } else {
            const auto* b = static_cast<const std::uint8_t*>(data);
            buf_.insert(buf_.end(), b, b + n);
        }
        pos_ += n;
        return true;
    }
    std::vector<std::uint8_t>& buffer() override { return buf_; }
    bool commit(std::size_t from) override {
        const std::size_t n = buf_.size() - from;
        if (err_ == noErr) {
            if (const OSErr e = faultBeforeWrite(pos_, n); e != noErr) err_ = e;
        }
        if (err_ != noErr) {
            buf_.resize(from);
            return false;
        }
        pos_ += n;
        return buf_.size() < kWriteBuffer || flush();
    }
    void discard(std::size_t from) override { buf_.resize(from); }
    bool flush() {
        if (err_ != noErr) return false;
        if (buf_.empty()) return true;
        const bool ok = put(buf_.data(), buf_.size());
        buf_.clear();
        return ok;
    }
    OSErr error() const { return err_; }
    std::uint64_t position() const { return pos_; }

private:
    bool put(const void* data, std::size_t n) {
        UInt32 done = 0;
        const OSErr e = FSWriteFork(ref_, fsAtMark, 0, UInt32(n), data, &done);
        if (e != noErr || done != n) {
            err_ = e != noErr ? e : OSErr(dskFulErr);
            return false;
        }
        // Only a start: a failure here is found by the fsync that ends the save.
        if (writeback_ >= 0)
            ::sync_file_range(writeback_, off64_t(written_), off64_t(n), SYNC_FILE_RANGE_WRITE);
        written_ += n;
        return true;
    }

    // Kept between saves; a save inside another (the other side's empty program) finds it empty.
    static std::vector<std::uint8_t>& spare() {
        thread_local std::vector<std::uint8_t> room;
        return room;
    }

    short ref_;
    int writeback_ = -1; // the new file, for starting the write-back of the blocks handed over
    std::vector<std::uint8_t> buf_;
    std::uint64_t pos_ = 0;
    std::uint64_t written_ = 0; // bytes handed to the file
    OSErr err_ = noErr;
};

// The old file's memory and blocks are let go away from the save. A rename over a file frees the
// replaced file's cached pages and its blocks in the rename itself, some milliseconds for every ten
// megabytes; with the old file held open over the rename, that work falls to the last close
// instead, which a helper thread makes. Nothing of the save waits for it, and the new file is on
// disk before the rename either way.
class OldFileRelease {
public:
    explicit OldFileRelease(const FSSpec& target) {
        if (const auto path = q7n::fm::pathOf(target))
            fd_ = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    ~OldFileRelease() {
        if (fd_ < 0) return;
        const int fd = fd_;
        try {
            std::thread([fd] { ::close(fd); }).detach();
        } catch (const std::system_error&) {
            ::close(fd);
        }
    }
    OldFileRelease(const OldFileRelease&) = delete;
    OldFileRelease& operator=(const OldFileRelease&) = delete;

private:
    int fd_ = -1;
};

// The new file beside the target, made with the program's creator and type so that the final
// file carries its Finder information from the start.
struct TempFile {
    FSSpec spec{};
    short ref = 0;
};

// The temporary files that saves of the target killed before their end left behind
// (".<name>.saving-<pid>-<n>" of a process that no longer runs) go at the target's next save. The
// files of a running process, perhaps saving this moment, stay.
void removeStaleSaves(const FSSpec& target, const std::string& name) {
    const auto path = q7n::fm::pathOf(target);
    if (!path) return;
    for (const auto& p : q7n::removeStaleTempFiles(path->parent_path(), "." + name + ".saving-", '-'))
        DebugPrintfWithTime("[File Operation] stale save removed: %s", p.filename().c_str());
}

OSErr openTempBeside(const FSSpec& target, OSType type, TempFile* out) {
    static std::atomic<unsigned> counter{0};
    const std::string name = q7n::fromPascal(target.name);
    removeStaleSaves(target, name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp =
            "." + name + ".saving-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
        Str255 pname;
        q7n::toPascal(temp, pname);
        FSSpec spec{};
        OSErr err = FSMakeFSSpec(target.vRefNum, target.parID, pname, &spec);
        if (err != fnfErr) return err == noErr ? OSErr(dupFNErr) : err;
        err = FSpCreate(&spec, gMyProgramCreater, type, 0);
        if (err == dupFNErr) continue;
        if (err != noErr) return err;
        short ref = 0;
        if ((err = FSpOpenDF(&spec, fsWrPerm, &ref)) != noErr) {
            FSpDelete(&spec);
            return err;
        }
        out->spec = spec;
        out->ref = ref;
        return noErr;
    }
    return dupFNErr;
}

bool isWritableFile(const FSSpec& spec) {
    const auto path = q7n::fm::pathOf(spec);
    if (!path) return false;
    if (::access(path->c_str(), F_OK) == 0) return ::access(path->c_str(), W_OK) == 0;
    const auto folder = path->parent_path();
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

bool programType(OSType t) {
    return t == kProgramTypeQ7D3 || t == kProgramTypeQ7D4 || t == kProgramTypeQ7D5 || t == kProgramTypeQ7D6;
}

// What a failed save puts back.
struct Snapshot {
    std::vector<std::uint8_t> table;
    short uped = 0;
    SInt16 upedConfig = 0;
    void take() {
        table.assign(q7n::config::bytes(), q7n::config::bytes() + kMyConfigSize);
        uped = upeddata;
        upedConfig = upedconfig;
    }
    void restore() const {
        std::memcpy(q7n::config::bytes(), table.data(), kMyConfigSize);
        upeddata = uped;
        upedconfig = upedConfig;
    }
};

void recordDatabaseState() {
    const std::optional<StampDatabaseState> state = Hooks<StampDatabaseHooks>::get().stampDatabaseState();
    if (!state) return;
    const StampDatabaseState& s = *state;
    if (s.latestUpdate != 0) q7n::config::set<double>(kConfigDBTime, s.latestUpdate);
    for (auto [at, text] : {std::pair{kConfigDBName, &s.name}, std::pair{kConfigDBCategory, &s.category}}) {
        std::uint8_t* p = q7n::config::bytes() + at;
        std::memset(p, 0, kConfigTextSize);
        std::memcpy(p, text->data(), std::min(text->size(), kConfigTextSize - 1));
    }
}

// Stamps whose rotated-rectangle angle has no rotated rectangle lose the angle. Whether a stamp
// makes the file a 'Q7D6' one, told on the way.
bool clearStrayStampAngles() {
    bool typeQ7D6 = false;
    for (OBJ** o = getHeadObjSide(kSideStamp); o; o = next(o)) {
        if ((**o).rollAngle != 0 && (**o).rollRectFlag == 0 && (**o).kind != kKindLBADM) (**o).rollAngle = 0;
        typeQ7D6 = typeQ7D6 || needsTypeQ7D6(o);
    }
    return typeQ7D6;
}

// The addresses the last walk of each side met, as hints for the next walk. A walk follows the
// links of the records, so each step waits for the memory of the one before, and a program's
// records are too many to stay in the caches from walk to walk (the file's bytes pass through them
// in between). The order of the objects seldom changes between walks, also from one save to the
// next, so the handle slot and the record that the last walk met a few steps further on are
// fetched ahead. They are only prefetched, never read: an address that is stale by now costs a
// wasted fetch and nothing else.
class WalkHints {
public:
    // Told of the object at `position` of `side` in this walk. `whole`: the walk reads the whole
    // record (the writer), not only the lines of its links and flags.
    void step(long side, std::size_t position, OBJ** o, bool whole = false) {
        std::vector<Seen>& seen = seen_[std::size_t(side)];
        if (position >= seen.size()) seen.resize(position + 1);
        seen[position] = Seen{reinterpret_cast<std::uintptr_t>(o), reinterpret_cast<std::uintptr_t>(*o)};
        if (position + kAhead >= seen.size()) return;
        const Seen& ahead = seen[position + kAhead];
        __builtin_prefetch(reinterpret_cast<const void*>(ahead.slot));
        if (whole) {
            for (std::uintptr_t at = 0; at < std::uintptr_t(kObjBaseSize); at += 64)
                __builtin_prefetch(reinterpret_cast<const void*>(ahead.record + at));
            return;
        }
        // The lines of the record that every walk reads: the link and flags, the picture count,
        // the second flag word.
        for (std::uintptr_t at : {std::uintptr_t(0), std::uintptr_t(96), std::uintptr_t(204)})
            __builtin_prefetch(reinterpret_cast<const void*>(ahead.record + at));
    }

private:
    struct Seen {
        std::uintptr_t slot = 0;
        std::uintptr_t record = 0;
    };
    static constexpr std::size_t kAhead = 16;
    std::array<std::vector<Seen>, kProgramSideCount> seen_;
};

// Saves run one at a time on the thread of the program's window.
WalkHints& walkHints() {
    thread_local WalkHints hints;
    return hints;
}

// Objects hidden for the moment are saved visible; in an edit mode or an automatic save they are
// marked to be hidden again afterwards. Tells whether a board object makes the file a 'Q7D6'
// one, judged before anything is shown.
bool showObjectsHiddenForMoment() {
    const bool hideAgain = gNowAutoSaving || Hooks<BoardViewFileHooks>::get().editMode();
    bool typeQ7D6 = false;
    WalkHints& hints = walkHints();
    for (long side : {kSideA, kSideB}) {
        std::size_t position = 0;
        for (OBJ** o = getHeadObjSide(side); o; o = next(o)) {
            hints.step(side, position++, o);
            typeQ7D6 = typeQ7D6 || needsTypeQ7D6(o);
            // Only a record that carries the mark is written to: the walk leaves the others' memory
            // unchanged, so nothing has to be written back.
            if ((**o).flags204 & kObjFlags204HideAfterSave)
                (**o).flags204 &= UInt16(~kObjFlags204HideAfterSave);
            if (!((**o).flags & kObjFlagHiddenForMoment)) continue;
            (**o).flags &= ~(kObjFlagHiddenForMoment | kObjFlagHidden);
            if (hideAgain) (**o).flags204 |= kObjFlags204HideAfterSave;
        }
    }
    Hooks<BoardViewFileHooks>::get().hideZoomObjects();
    ::PopTempHide();
    return typeQ7D6;
}

void hideAgainIfMarked(OBJ** o);

void hideMarkedObjectsAgain() {
    for (long side : {kSideA, kSideB})
        for (OBJ** o = getHeadObjSide(side); o; o = next(o)) hideAgainIfMarked(o);
}

// A gray picture of the object's rectangle in place of a broken one.
PicHandle grayPicture(const Rect& rect) {
    Rect bounds{0, 0, SInt16(std::max(1, rect.bottom - rect.top)),
                SInt16(std::max(1, rect.right - rect.left))};
    GWorldPtr world = nullptr;
    if (MyNewGWorld(&world, 32, &bounds) != noErr || !world) return nullptr;
    {
        const q7n::qd::SavedGWorld saved(world);
        const RGBColor gray{19661, 19661, 19661}; // 0.3 of full scale
        RGBForeColor(&gray);
        PaintRect(&bounds);
    }
    PicHandle pic = GWorld2PicHandle(world, &bounds);
    MyDisposeGWorld(world);
    return pic;
}

std::string brokenPictureName(OBJ** o, long side) {
    auto text = [](Handle h) -> std::string {
        if (!h || GetHandleSize(h) <= 0) return {};
        const char* p = *h;
        return std::string(p, strnlen(p, std::size_t(GetHandleSize(h))));
    };
    if (side == kSideStamp) {
        std::string n = text(dataHandle(o));
        if (!n.empty()) return n;
    }
    for (OBJ** st = getHeadObjSide(kSideStamp); st && (**o).stampNo != 0; st = next(st))
        if ((**st).stampNo == (**o).stampNo) return text(dataHandle(st));
    return "no stamp";
}

long handleSize(Handle h) {
    return h ? GetHandleSize(h) : 0;
}

// The free-space count: the bytes the file will need. An object that is not hidden counts its
// handles, pictures and attachments and a small overhead, each side its whole-board picture and a
// fixed overhead, each stamp the names that follow a group stamp's record. The count is made
// object by object in the writer's walk (space and file grow together), and finished by the same
// rules where the walk ends early.
struct SpaceCount {
    std::int64_t needed = 0;
    std::string report; // the names of the objects whose broken pictures were replaced
    bool logged = false;
    long hidden[3] = {}; // hidden objects met, by side
};

// The sides' own part of the count (no object is visited).
void countSides(SpaceCount& c) {
    for (long side : {kSideA, kSideB, kSideStamp})
        c.needed += std::int64_t(Hooks<WholeBoardFileHooks>::get().worldData(side).size()) + kSideOverhead;
}

// One object of the count: an object hidden for the moment is made visible (it is saved), a broken
// picture is replaced by a gray one. False for a hidden object, which is not saved.
bool countObject(OBJ** o, long side, SpaceCount& c, bool names = true) {
    if (side == kSideStamp && names) c.needed += GetGroupNameAddSize(o);
    if ((**o).flags & kObjFlagHiddenForMoment) (**o).flags &= ~(kObjFlagHiddenForMoment | kObjFlagHidden);
    if (isHidden(o)) {
        ++c.hidden[side];
        return false;
    }
    c.needed += handleSize(asHandle(o)) + GetRegionSize_mm(maskRgn(o)) + handleSize(dataHandle(o)) +
                handleSize(reinterpret_cast<Handle>(poly(o))) + handleSize(blockMarker(o)) +
                handleSize(pastResult(o)) + getObjUniversalHandleSize(o);
    const short count = std::min<short>((**o).picNum, short(picSlotCapacity(o)));
    for (short i = 0; i < count; ++i) {
        Handle pic = reinterpret_cast<Handle>(picSlot(o, i));
        long size = handleSize(pic);
        if (size >= kBrokenPictureSize) {
            const std::string name = brokenPictureName(o, side);
            if (!c.logged) DebugPrintfWithTime("doSave invalid picHandle Size!");
            c.logged = true;
            DebugPrintfWithTime("[%d] %p[%p] z:%d type:%d num:%d/%d size:%ld name:%s", int(side),
                                static_cast<void*>(pic), static_cast<void*>(*pic), int((**o).stampNo),
                                int((**o).kind), int(i), int(count), size, name.c_str());
            c.report += name + "\n";
            const Rect rect = (**o).rect;
            PicHandle gray = grayPicture(rect);
            DisposeHandle(pic);
            setPicSlot(o, i, gray);
            size = handleSize(reinterpret_cast<Handle>(gray));
        }
        c.needed += size;
    }
    c.needed += kObjectOverhead;
    return true;
}

// The count of the objects after `after` of `side` (all of the side when null) and of every later
// side. `namesCounted`: the stamps' names are in the count already.
void countRest(long side, OBJ** after, SpaceCount& c, bool namesCounted = false) {
    for (long s = side; s < kProgramSideCount; ++s)
        for (OBJ** o = s == side && after ? next(after) : getHeadObjSide(s); o; o = next(o))
            countObject(o, s, c, !namesCounted);
}

void showBrokenPictures(const SpaceCount& c) {
    if (c.report.empty()) return;
    Hooks<PanelFileHooks>::get().showTextDocument(
        "Master Stamp pictures broken!! Pictures are replaced by gray images", c.report);
}

// The configuration words that travel with every save.
void setSavedConfigWords() {
    using q7n::config::set;
    using q7n::prefs::read;
    auto& inlineType = Hooks<MachineFileHooks>::get().inlineLoaderType;
    if (inlineType() != 0) {
        const std::size_t from[4] = {kPrefConfigWord43, kPrefConfigWord44, kPrefConfigWord45,
                                     kPrefConfigWord46};
        for (int i = 0; i < 4; ++i)
            set<SInt32>(kConfigInlineWords + 4 * std::size_t(i), read<SInt32>(from[i]));
        if (read<UInt8>(kPrefInlineFlags) & 0x2) {
            set<SInt32>(kConfigInlineWord2718, read<SInt32>(kPrefInlineWord1274));
            set<SInt32>(kConfigInlineWord2722, read<SInt32>(kPrefInlineWord1278));
        }
    }
    set<SInt32>(kConfigControllerType, SInt32(-(Hooks<MachineFileHooks>::get().controllerType())));
    set<SInt32>(kConfigTravelX, read<SInt32>(kPrefStageTravelX));
    set<SInt32>(kConfigTravelY, read<SInt32>(kPrefStageTravelY));
    set<UInt32>(kConfigFeatureWordByte, kFeatureAllWritten);
    set<UInt8>(kConfigRestrainLevel, Hooks<CameraFileHooks>::get().restrainWhitePercent());
    std::memcpy(q7n::config::bytes() + kConfigProcessorTag, "i386", 4);
    set<SInt32>(kConfigDoalSide, read<SInt32>(kPrefDoalSideWord));
    set<SInt32>(kConfigLiveWidth, SInt32(Hooks<CameraFileHooks>::get().liveViewWidth()));
    set<SInt32>(kConfigLiveHeight, SInt32(Hooks<CameraFileHooks>::get().liveViewHeight()));
    set<UInt32>(kConfigSaveDate, q7n::time::macSecondsNow());
    UInt16 revision = q7n::config::get<UInt16>(kConfigRevision);
    if (revision != 0xFFFF) ++revision;
    set<UInt16>(kConfigRevision, revision);
    Write2LogPrintf("[File Operation] Revision=%d", int(revision));
}

// Hidden objects are not saved, and leave the program with the save; a side where the count met
// none is not walked again.
void removeHiddenObjects(const long* hidden) {
    for (long side : {kSideA, kSideB, kSideStamp}) {
        if (hidden[side] == 0) continue;
        SideScope scope(side);
        disposeHideObj(nullptr);
    }
}

// The stamps' names counted, and the hidden stamps removed (a stamp hidden for the moment is shown
// and stays).
void removeHiddenStamps(SpaceCount& c) {
    long hidden = 0;
    for (OBJ** o = getHeadObjSide(kSideStamp); o; o = next(o)) {
        c.needed += GetGroupNameAddSize(o);
        if ((**o).flags & kObjFlagHiddenForMoment) (**o).flags &= ~(kObjFlagHiddenForMoment | kObjFlagHidden);
        hidden += isHidden(o);
    }
    if (hidden == 0) return;
    SideScope scope(kSideStamp);
    disposeHideObj(nullptr);
}

// The preparations of one object, made in the writer's walk right before it is written: IC lead
// results freed, the mask rebuilt, the variation id given, a stamp's object id cleared for good.
void prepareObject(OBJ** o, long side) {
    disposePointMemHandle(o); // the IC lead results of the last inspection
    remakeMaskHandle(o);
    if (side == kSideStamp)
        std::memset((**o).objId, 0, sizeof(**o).objId);
    else
        addObjectId(o);
}

// An object of a board side hidden for the moment before the save is hidden again.
void hideAgainIfMarked(OBJ** o) {
    if (!((**o).flags204 & kObjFlags204HideAfterSave)) return;
    (**o).flags |= kObjFlagHidden | kObjFlagHiddenForMoment;
    (**o).flags204 &= UInt16(~kObjFlags204HideAfterSave);
}

// The objects that the rest of the walk will write: those after `after` of `side` and of every
// later side that are not hidden.
long savedObjectsAfter(long side, OBJ** after) {
    long n = 0;
    for (long s = side; s < kProgramSideCount; ++s)
        for (OBJ** o = s == side ? next(after) : getHeadObjSide(s); o; o = next(o)) n += !isHidden(o);
    return n;
}

// The progress window of a long save: shown once a second has passed with less than half of the
// objects written. The number of objects is counted only then, so that a short save spends no walk
// on it.
struct Progress {
    std::uint32_t start = 0;
    long total = 0;
    long done = 0;
    bool started = false;
    bool refused = false;
    void step(OBJ** written, long side) {
        ++done;
        if (refused) return;
        if (!started) {
            if (long(q7n::time::ticks() - start) < kProgressDelayTicks) return;
            total = done + savedObjectsAfter(side, written);
            if (done * 2 >= total) {
                refused = true;
                return;
            }
            started = true;
        }
        plainShowProgress(2, done, total);
    }
};

// How the write of the program ended.
struct WriteOutcome {
    OSErr err = noErr;   // the first write error
    bool tooBig = false; // the count passed the free space: the walk stopped there
    bool walked = false; // the walk reached every object
};

// The program's bytes into the open file, counted for the free-space test as they go. Each
// object is counted, prepared right before it is written and, once written, hidden again when it
// was hidden for the moment: one walk. The walk stops as soon as the count passes `free`, so that
// a program too big for the volume fills it no further than the free space it found; the count is
// then finished over the objects the walk did not reach, as it is after a write error, so that
// `space` always holds the whole count.
WriteOutcome writeProgram(short ref, std::int64_t free, SpaceCount& space, OSType type) {
    WriteOutcome outcome;
    FileSink sink(ref);
    Progress progress;
    progress.start = q7n::time::ticks();
    long side = 0, index = -1;
    long countedSide = kSideA;
    OBJ** counted = nullptr; // the last object counted (of countedSide)
    WalkHints& hints = walkHints();
    std::size_t positions[kProgramSideCount] = {};
    ObjectVisit visit;
    visit.before = [&](OBJ** o, long s) {
        hints.step(s, positions[s]++, o, true);
        const bool saved = countObject(o, s, space, false);
        countedSide = s;
        counted = o;
        if (space.needed > free) return VisitAnswer::stop;
        if (!saved) return VisitAnswer::skip;
        prepareObject(o, s);
        return VisitAnswer::write;
    };
    // The hidden stamps go before any stamp is written: the names that follow a group stamp's
    // record are looked up among the stamps by number, and must never come from a hidden one.
    bool stampsStarted = false; // the stamps' names are counted
    visit.sideStart = [&](long s) {
        if (s != kSideStamp) return;
        removeHiddenStamps(space);
        stampsStarted = true;
    };
    visit.after = [&](OBJ** o, long s, long i) {
        if (s != kSideStamp) hideAgainIfMarked(o);
        side = s;
        index = i;
        progress.step(o, s);
    };
    const short result = space.needed > free ? short(-1) : writeProgramImage(sink, visit, type);
    outcome.walked = result == 0;
    const bool flushed = outcome.walked && sink.flush();
    if (!outcome.walked) countRest(countedSide, counted, space, stampsStarted);
    outcome.tooBig = space.needed > free;
    if ((result == 0 && flushed) || outcome.tooBig) return outcome;
    outcome.err = sink.error() != noErr ? sink.error() : OSErr(ioErr);
    DebugPrintfWithTime("doSave write err:%d [%ld,%ld][len:%lu size:%lu]", int(outcome.err), side, index + 1,
                        static_cast<unsigned long>(sink.position()),
                        static_cast<unsigned long>(sink.position()));
    return outcome;
}

// The move of the ".1" file into the other side's folder under the program's own name.
OSErr moveToOtherSide(const FSSpec& dotOne, const FSSpec& file) {
    const auto path = q7n::fm::pathOf(file);
    if (!path) return fnfErr;
    const auto programFolder = path->parent_path().parent_path();
    Str255 otherFolder;
    q7n::toPascal(gSide == kSideA ? "B" : "A", otherFolder);
    HParamBlockRec pb{};
    pb.copyParam.ioVRefNum = dotOne.vRefNum;
    pb.copyParam.ioDirID = dotOne.parID;
    pb.copyParam.ioNamePtr = const_cast<StringPtr>(dotOne.name);
    pb.copyParam.ioNewName = otherFolder;
    pb.copyParam.ioNewDirID = q7n::fm::dirIdOf(programFolder);
    pb.copyParam.ioCopyName = const_cast<StringPtr>(file.name);
    return PBHMoveRenameSync(&pb);
}

bool otherSideExists(const FSSpec& file, bool sideA) {
    return Hooks<WholeBoardFileHooks>::get().existFileForDoubleSide(file, sideA);
}

// An empty program of the other side of a double-sided board, when it has none yet.
void saveOtherSide(const FSSpec& file) {
    if (otherSideExists(file, gSide == kSideA)) return;
    const std::string name = q7n::fromPascal(file.name);
    FSSpec dotOne{};
    Str255 pname;
    q7n::toPascal(name + ".1", pname);
    if (OSErr e = FSMakeFSSpec(file.vRefNum, file.parID, pname, &dotOne); e != noErr && e != fnfErr) return;
    std::array<OBJ**, 3> kept{};
    for (long s = 0; s < 3; ++s) {
        kept[std::size_t(s)] = getHeadObjSide(s);
        setHeadObjSide(nullptr, int(s));
    }
    const UInt8 saved = doSaveSub(gMainWin, &dotOne, kSaveInnerDoubleSide);
    for (long s = 0; s < 3; ++s) setHeadObjSide(kept[std::size_t(s)], int(s));
    if (saved != 1) return;
    if (const OSErr err = moveToOtherSide(dotOne, file); err != noErr) {
        char text[64];
        std::snprintf(text, sizeof text, "error %d", int(err));
        Write2LogPrintf("[doSaveSub] DoubleSide A->B moveFile error:%s", text);
        FSpDelete(&dotOne);
    }
}

// The companion files of a save and the program's own and side folders; the program file where
// those steps left it (a step that moved it answers its new place: 1 to 3 for the own folder, 1
// for the side folder).
FSSpec companionFiles(const FSSpec& before, const FSSpec& file) {
    auto& board = Hooks<WholeBoardFileHooks>::get();
    board.writeBigGlobalView(file);
    const short copied = board.copyBigGlobalViewFiles(before, file);
    FSSpec now = file;
    FSSpec moved = now;
    if (const short r = board.makeSubFolder(&moved, gIsDoubleSideModel ? 1 : copied); r >= 1 && r <= 3)
        now = moved;
    if (!gIsDoubleSideModel) return now;
    moved = now;
    if (board.makeFolderForDoubleSide(&moved, gSide) == 1) now = moved;
    saveOtherSide(now);
    return now;
}

} // namespace

} // namespace q7n::files

using namespace q7n::files;

UInt8 doSave(WindowRef window, FSSpec* spec) {
    return doSaveSub(window, spec, 0);
}

UInt8 doSaveSub(WindowRef window, FSSpec* spec, short flags) {
    if (!spec) return 0;
    // The save's log lines reach the file as they are written; their sync to disk is made once
    // after the save, away from it (the program file itself is synced before its rename).
    q7n::log::DeferredSync logSync;
    const bool inner = flags & kSaveInnerDoubleSide;
    if (!plainSymbolEditingAllowsSave()) return 0;

    const FSSpec before = *spec;
    Snapshot snapshot;
    snapshot.take();
    recordDatabaseState();
    const std::vector<std::uint8_t> texts(q7n::config::bytes() + kConfigTextsFirst,
                                          q7n::config::bytes() + kConfigTextsEnd);
    auto putTextsBack = [&] {
        std::memcpy(q7n::config::bytes() + kConfigTextsFirst, texts.data(), texts.size());
    };
    ::WriteNoteLot2myConfig2(window, true);
    Hooks<BoardViewFileHooks>::get().refreshGoldStampPictures();

    // The file type (programFileType) is judged in the walks of the save itself: the stamps' here,
    // the board objects' in the walk that shows the objects hidden for the moment.
    const bool stampsNeedQ7D6 = clearStrayStampAngles();

    auto fail = [&] {
        snapshot.restore();
        return UInt8(0);
    };
    if (spec->name[0] != 0) {
        if (!isWritableFile(*spec)) {
            const std::string key = "Unable to write in this file.";
            myAlertWithNSString(q7n::res::localizedString(key).value_or(key), 0);
            return fail();
        }
    } else {
        FSSpec chosen{};
        if (window) q7n::toPascal(Hooks<q7n::WindowToolkitHooks>::get().windowTitle(window), chosen.name, 63);
        if (!getSaveFileName(&chosen, nullptr, programFileType())) {
            putTextsBack();
            return fail();
        }
        *spec = chosen;
        upedconfig = 1;
    }
    if (spec->name[0] >= kProgramNameLimit) {
        diskError(bdNamErr);
        DebugPrintfWithTime("openNewDF_bdNamErr > 31 %d", int(spec->name[0]));
        return fail();
    }

    upeddata = 1;
    Write2LogPrintf("[File Operation] path:%s", savePathText(*spec).c_str());
    TempFile temp;
    if (const OSErr err = openTempBeside(*spec, kProgramTypeQ7D5, &temp); err != noErr) {
        diskError(err);
        DebugPrintfWithTime("openNewDF_FSpCreate %d", int(err));
        return fail();
    }
    const FSSpec file = *spec;

    const OSType type = showObjectsHiddenForMoment() || stampsNeedQ7D6 ? kProgramTypeQ7D6 : kProgramTypeQ7D5;
    if (type != kProgramTypeQ7D5) {
        FInfo info{};
        FSpGetFInfo(&temp.spec, &info);
        info.fdType = type;
        info.fdCreator = gMyProgramCreater;
        FSpSetFInfo(&temp.spec, &info);
    }
    SpaceCount space;
    countSides(space);

    bool success = false;
    bool walked = false; // the writer's walk reached every object
    const std::int64_t free = getDiskFree(temp.ref);
    bool tooBig = false;
    if (free < 0) {
        countRest(kSideA, nullptr, space);
        showBrokenPictures(space);
    } else {
        Hooks<InspectionFileHooks>::get().markersToStoredForm();
        setSavedConfigWords();
        const WriteOutcome written = writeProgram(temp.ref, free, space, type);
        walked = written.walked;
        tooBig = written.tooBig;
        showBrokenPictures(space);
        OSErr err = written.err;
        if (!tooBig) {
            removeHiddenObjects(space.hidden);
            if (err == noErr) err = FSFlushFork(temp.ref);
            if (err == noErr) {
                success = true;
            } else {
                diskError(err);
            }
        }
    }
    if (tooBig) {
        std::string text = getCStrings(140, 1);
        const std::string name = q7n::fromPascal(file.name);
        if (auto at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, name);
        else
            text += " " + name;
        showText(text);
    }
    if (const OSErr err = FSClose(temp.ref); err != noErr) {
        DebugPrintfWithTime("doSave FSClose err:%d [refNum:%d success:%d]", int(err), int(temp.ref),
                            int(success));
        success = false;
    }
    // The version resource goes onto the new file before it takes the program's name, so that no
    // moment shows the program without it.
    if (success) WriteVersionResource(&temp.spec, type);
    if (success) {
        const OldFileRelease release(file);
        if (const OSErr err = q7n::fm::replaceFile(temp.spec, file); err != noErr) {
            DebugPrintfWithTime("doSave FlushVol err:%d [volumeName:%d]", int(err), int(file.vRefNum));
            diskError(err);
            success = false;
        }
    }
    if (!success) FSpDelete(&temp.spec);
    FSSpec saved = file; // where the program lies after its folders were arranged
    if (success) {
        upeddata = 0;
        upedconfig = 0;
        if (!inner) *spec = saved = companionFiles(before, file);
    }
    plainCloseProgress();
    if (success && window) Hooks<MainWindowFileHooks>::get().windowSaved(window, saved);
    if (!walked) hideMarkedObjectsAgain();
    if (success) {
        ::deleteDictFSSpec(&saved);
    }
    if (!inner) {
        if (success) AddRecentList(&saved);
        if (success) saveVariationFile(&before, &saved);
    }
    if (!success) snapshot.restore();
    if (!inner) {
        putTextsBack();
        updateSaveTime();
    }
    return success ? 1 : 0;
}

void doForceSave() {
    gNowAutoSaving = true;
    OutputOperationLog("-----> doForceSave()");
    const UInt8 result = doSaveSub(gMainWin, &gFs, 0);
    if (result != 1) updateSaveTime();
    OutputOperationLog("<----- doForceSave() ret:%d", int(result));
    gNowAutoSaving = false;
}

void doAutoSave() {
    if (gNextSaveTime == 0 || q7n::time::macSecondsNow() < gNextSaveTime) return;
    const bool running = Hooks<InspectionFileHooks>::get().nowRun() == 1;
    const bool mode3 = GetMainMode() == 3;
    const bool kept = q7n::prefs::read<SInt32>(kPrefProgramsInMemory) != 0;
    const bool gated = (q7n::prefs::read<UInt8>(kPrefAutoSaveGate) & 0x1) &&
                       (q7n::prefs::read<SInt32>(kPrefAutoSaveGateWord) & 0x1);
    if (gFs.name[0] != 0 && upeddata != 0 && !running && !mode3 && !kept && !gated)
        doForceSave();
    else
        updateSaveTime();
}

void updateSaveTime() {
    const SInt8 minutes = q7n::prefs::read<SInt8>(kPrefAutoSaveMinutes);
    gNextSaveTime = minutes <= 0 ? 0 : q7n::time::macSecondsNow() + UInt32(minutes) * 60;
}

Boolean getSaveFileName(FSSpec* spec, void* /*unused*/, OSType fileType) {
    if (!spec) return false;
    FSSpec chosen{};
    if (!PutFile(&chosen, spec->name, fileType, gMyProgramCreater)) return false;
    *spec = chosen;
    return true;
}

Boolean getOpenFileName(FSSpec* spec, short kind) {
    if (!spec) return false;
    FSSpec chosen{};
    if (!Hooks<PanelFileHooks>::get().selectFile(&chosen, kind)) return false;
    *spec = chosen;
    return true;
}

short openNewDF(FSSpec* spec, OSType fileType) {
    if (!spec) return 0;
    short ref = 0;
    bool created = false;
    if (FSpOpenDF(spec, fsWrPerm, &ref) == noErr) {
        if (checkFileType(spec) == fileType && programType(fileType)) {
            SetFPos(ref, fsFromStart, 0);
            SetEOF(ref, 0);
        } else {
            FSClose(ref);
            ref = 0;
        }
    }
    if (ref == 0) {
        if (spec->name[0] >= kProgramNameLimit) {
            diskError(bdNamErr);
            DebugPrintfWithTime("openNewDF_bdNamErr > 31 %d", int(spec->name[0]));
            return 0;
        }
        if (const OSErr err = FSpDelete(spec); err != noErr && err != fnfErr) {
            diskError(err);
            DebugPrintfWithTime("openNewDF_FSpDelete %d", int(err));
            return 0;
        }
        if (const OSErr err = FSpCreate(spec, gMyProgramCreater, fileType, 0); err != noErr) {
            diskError(err);
            DebugPrintfWithTime("openNewDF_FSpCreate %d", int(err));
            return 0;
        }
        created = true;
        if (const OSErr err = FSpOpenDF(spec, fsWrPerm, &ref); err != noErr) {
            diskError(err);
            DebugPrintfWithTime("openNewDF_FSpOpenDF %d %d", int(err), int(created));
            return 0;
        }
    }
    return ref;
}

namespace {

// The free bytes where the reference points: an open file's folder, or the volume.
std::optional<std::uint64_t> freeBytes(short refNum, OSErr* err) {
    if (auto path = q7n::fm::pathOfRefNum(refNum)) {
        auto bytes = q7n::fm::freeBytesAt(path->parent_path());
        if (!bytes) *err = ioErr;
        return bytes;
    }
    XVolumeParam pb{};
    pb.ioVRefNum = refNum;
    *err = PBXGetVolInfoSync(&pb);
    // A volume number the File Manager does not know: the volume numbers from the smaller of the
    // reference and -5 up are tried, as the platform's volume list was walked.
    for (short v = std::min<short>(refNum, -5); *err == nsvErr && v <= 0; ++v) {
        pb = XVolumeParam{};
        pb.ioVRefNum = v;
        *err = PBXGetVolInfoSync(&pb);
    }
    if (*err != noErr) return std::nullopt;
    return pb.ioVFreeBytes;
}

} // namespace

long getDiskFree(short refNum) {
    OSErr err = noErr;
    const auto bytes = freeBytes(refNum, &err);
    if (!bytes) {
        diskError(err);
        return -1;
    }
    return *bytes > 0x7FFFFFFEull ? 0x7FFFFFFFL : long(*bytes);
}

SInt64 GetDiskSpace(short refNum) {
    OSErr err = noErr;
    const auto bytes = freeBytes(refNum, &err);
    return bytes ? SInt64(*bytes) : -1;
}

void DumpHandle(Handle h, const char* name) {
    const long size = h ? GetHandleSize(h) : 0;
    std::string hex;
    const long shown = std::min<long>(size, 32);
    for (long i = 0; i < shown; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02X", unsigned(static_cast<unsigned char>((*h)[i])));
        hex += b;
    }
    DebugPrintfWithTime("[DumpHandle] %s(%d):%s%s", name ? name : "", int(size), hex.c_str(),
                        size > 32 ? "..." : "");
}

void clearAllICLegResultHandle() {
    for (long side : {kSideA, kSideB, kSideStamp})
        for (OBJ** o = getHeadObjSide(side); o; o = next(o)) disposePointMemHandle(o);
}

namespace {

// A region of exactly ten bytes whose size word says ten: a rectangle in its final form.
bool storedAsRectangle(RgnHandle region) {
    if (GetHandleSize(reinterpret_cast<Handle>(region)) != 10) return false;
    SInt16 word = 0;
    std::memcpy(&word, *region, sizeof word);
    return word == 10;
}

} // namespace

long remakeMaskHandle(OBJ** obj) {
    if (!obj) return 0;
    RgnHandle mask = maskRgn(obj);
    if (!mask) return 0;
    Rect bounds{};
    GetRegionBounds_mm(mask, &bounds);
    const bool empty = bounds.bottom <= bounds.top || bounds.right <= bounds.left;
    GWorldPtr world = nullptr;
    bool own = false;
    if (gVDWorld) {
        Rect capture{};
        GetPortBounds(gVDWorld, &capture);
        if (bounds.top >= capture.top && bounds.left >= capture.left && bounds.bottom <= capture.bottom &&
            bounds.right <= capture.right)
            world = gVDWorld;
    }
    // A rectangle is already in the form the rebuild gives (ten bytes with its bounds); painting
    // it into a world of its own bounds and reading it back changes nothing, so that work is
    // spared for the many rectangular masks of a program.
    if (!world && !empty && storedAsRectangle(mask)) return GetRegionSize_mm(mask);
    if (!world && !empty) {
        if (MyNewGWorld(&world, 16, &bounds) != noErr || !world) {
            DebugPrintfWithTime("remakeMaskHandle(0x%x) error maskr:{%d,%d,%d,%d}",
                                unsigned(reinterpret_cast<std::uintptr_t>(gVDWorld)), int(bounds.top),
                                int(bounds.left), int(bounds.bottom), int(bounds.right));
            disposeMaskHandle(obj);
            return 0;
        }
        own = true;
    }
    if (!world) return GetRegionSize_mm(mask);
    {
        const q7n::qd::SavedGWorld saved(world);
        EraseRect(&bounds);
        ForeColor(blackColor);
        PaintRgn(mask);
    }
    RgnHandle rebuilt = myBitMapToRegion(GetGWorldPixMap(world), bounds, kRgnSelectNotWhite);
    if (own) MyDisposeGWorld(world);
    // A rebuild that lost the painted area would erase the mask: the stored one is kept then.
    if (rebuilt && EmptyRgn(rebuilt) && !EmptyRgn(mask)) {
        DisposeRgn(rebuilt);
        rebuilt = nullptr;
    }
    if (!rebuilt) return GetRegionSize_mm(mask);
    DisposeRgn(mask);
    (**obj).maskRgn = q7n::HandleToId(reinterpret_cast<Handle>(rebuilt));
    return GetRegionSize_mm(rebuilt);
}

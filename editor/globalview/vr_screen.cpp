// The whole-board map record, the current-map state and the map file.
//
// Invariants:
//  - vrscreenptr is null or points at vrscreen; while it is null no map world exists.
//  - A record's world fields hold ids of the world table below (0 none), never addresses.
//  - The map worlds read into memory are shared-memory worlds, locked around every pixel access.
//  - A direct-read slot holds an open data fork only while its map is loaded.
//  - A map file is never replaced by a partly written one: raw and JPEG maps are written into a
//    hidden temporary file beside the target and renamed over it once complete.
#include "editor/globalview/vr_screen.h"

#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "camera/camera_kind.h"
#include "editor/globalview/map_sets.h"
#include "files/program_file.h"
#include "files/version_resource.h"
#include "files/world_ids.h"
#include "imaging/formats/jpeg_files.h"
#include "imaging/formats/jpeg_library_impl.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "imaging/pixels/side_led.h"
#include "imaging/sharedmem/sharemem.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/lighting_state.h"
#include "machine/plate_map.h"
#include "model/settings/prefers.h"
#include "platform/base/not_yet.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/system/atomic_file.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory_wrappers.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/ui/alerts.h"

SInt32 gPcbOriginXYEn = 0, gPcbOriginX = 0, gPcbOriginY = 0, gHueDiffLevel = 0, gSatuDiffLevel = 0,
       gIsModel = 0, gIsMaped800 = 0, gVRSolderBall_RBW = 0;

Boolean gIsBig = false;
short gGVTempRef = 0;
FSSpec gGVTempFS{};
SInt64 gBigFileSize = 0;
vImage_Buffer vimage{};

namespace q7n::globalview {

namespace {

// The ids behind the map records' 32-bit world fields.
files::WorldIds& mapWorldIds() {
    static files::WorldIds ids;
    return ids;
}

} // namespace

GWorldPtr vrWorldOf(UInt32 id) {
    return mapWorldIds().worldOf(id);
}

UInt32 vrWorldId(GWorldPtr world) {
    return mapWorldIds().idOf(world);
}

} // namespace q7n::globalview

using namespace q7n::globalview;

namespace {

void swapBytesAt(void* base, std::size_t offset, std::size_t width) {
    auto* p = static_cast<std::uint8_t*>(base) + offset;
    std::reverse(p, p + width);
}

OSType fourCC(const char (&s)[5]) {
    return FOUR_CHAR_CODE(s);
}

// The machine's camera code as the header's isModel stores it.
OSType headerModelCode() {
    OSType code = fourCC("FHD0");
    if (isPCIVideo == 16) code = fourCC("FHD2");
    if (isUSB3Video == 4) code = fourCC("4203");
    if (isUSB3Video == 17) code = fourCC("T302");
    if (isUSB3Video == 18) code = fourCC("T505");
    return code;
}

// Closes a direct-read slot's file. Its frame world is the record's world of the slot's lighting
// (or the DOAL world) and goes with that field.
void closeSlot(ReadDirectlyFile& slot) {
    if (slot.refNum != 0) FSClose(slot.refNum);
    slot = ReadDirectlyFile{};
}

// Disposes a map world of any allocator: a shared-memory world, a world that owns its pixels, or
// one whose pixel block the system allocated itself (the map maker's own worlds); a direct-read
// slot whose frame world it is closes with it.
void disposeMapWorld(GWorldPtr w) {
    if (!w) return;
    for (ReadDirectlyFile& slot : currentMap().readDirectly)
        if (slot.smallWorld == w) closeSlot(slot);
    mapWorldIds().forget(w);
    if (FoundShareMemRec(w) || w->ownedPixels)
        ShareMem_DisposeGWorld(w);
    else
        MyDisposeGWorld(w);
}
void disposeMapWorld(UInt32 id) {
    disposeMapWorld(vrWorldOf(id));
}

void disposeCurrentWorlds() {
    CurrentMap& m = currentMap();
    if (m.vrscreenptr) {
        disposeMapWorld(m.vrscreen.mainWorld);
        disposeMapWorld(m.vrscreen.secondWorld);
        std::memset(&m.vrscreen, 0, sizeof m.vrscreen);
        m.vrscreenptr = nullptr;
        disposeMapWorld(m.vrscreenForDOAL);
        m.vrscreenForDOAL = nullptr;
    }
    for (ReadDirectlyFile& slot : m.readDirectly) closeSlot(slot);
}

} // namespace

VRScreen* VRScreenConvertToHost(VRScreen* record) {
    if (!record) return record;
    swapBytesAt(record, 4, 8);
    swapBytesAt(record, 12, 8);
    for (std::size_t off = 20; off <= 44; off += 4) swapBytesAt(record, off, 4);
    for (std::size_t off : {54u, 56u, 58u}) swapBytesAt(record, off, 2);
    for (std::size_t off = 60; off <= 76; off += 4) swapBytesAt(record, off, 4);
    return record;
}

void VRScreenFileHeaderConvertToHost(VRScreenFileHeader* header) {
    if (!header) return;
    std::uint8_t* b = header->bytes;
    swapBytesAt(b, vrh::kVersion, 4);
    VRScreen screen;
    std::memcpy(&screen, b + vrh::kScreen, sizeof screen);
    VRScreenConvertToHost(&screen);
    std::memcpy(b + vrh::kScreen, &screen, sizeof screen);
    for (std::size_t i = 0; i < 4; ++i) swapBytesAt(b, vrh::kPortRect + 2 * i, 2);
    for (std::size_t off : {vrh::kPcbOriginX, vrh::kPcbOriginY, vrh::kBigMark, vrh::kBigHeight,
                            vrh::kBigWidth, vrh::kBigRowBytes, vrh::kImageSize})
        swapBytesAt(b, off, 4);
}

void DisposeVRWorlds() {
    disposeCurrentWorlds();
    RemoveMachineParams();
}

void DisposeVRWorlds_ForMakeVR() {
    disposeCurrentWorlds();
}

VRScreen* GetVRScreenPtr() {
    return currentMap().vrscreenptr;
}

long IsModelOfOLT() {
    return gIsModel;
}

OSType GetCameraModelSignature() {
    OSType code = gMMCBIs198_RGB && gHasDOAL2 ? fourCC("HML0") : fourCC("NONE");
    if (isPCIVideo == 8) code = fourCC("FHD0");
    if (isPCIVideo == 16) code = fourCC("FHD2");
    if (isUSB3Video == 4) code = fourCC("4203");
    if (isUSB3Video == 17) code = fourCC("T302");
    if (isUSB3Video == 18) code = fourCC("T505");
    return code;
}

namespace {

constexpr std::size_t kHeaderSize = sizeof(VRScreenFileHeader);
constexpr SInt32 kMinVersion = 2;
constexpr UInt8 kMark198 = 0xC6;
constexpr UInt8 kOriginFlag = 28;
constexpr int kCapsLockKey = 57;
constexpr int kJpegQuality = 95;
// The save dialog's answer when the operator cancels.
constexpr short kSaveCancelled = -27;
constexpr short kCursorRawRead = 173, kCursorJpegRead = 175, kCursorRawWrite = 172, kCursorJpegWrite = 174;

template <typename T> T field(const VRScreenFileHeader& h, std::size_t offset) {
    T v{};
    std::memcpy(&v, h.bytes + offset, sizeof v);
    return v;
}
template <typename T> void setField(VRScreenFileHeader& h, std::size_t offset, T v) {
    std::memcpy(h.bytes + offset, &v, sizeof v);
}

void alert(const std::string& text) {
    doErrorOut2(q7n::PascalString(text).p());
}

void showCursor(short number) {
    q7n::input::inputState().showCursor(number);
}

// The rectangle of the header's PortRect (top, left, bottom, right).
Rect portRectOf(const VRScreenFileHeader& h) {
    Rect r;
    r.top = field<SInt16>(h, vrh::kPortRect);
    r.left = field<SInt16>(h, vrh::kPortRect + 2);
    r.bottom = field<SInt16>(h, vrh::kPortRect + 4);
    r.right = field<SInt16>(h, vrh::kPortRect + 6);
    return r;
}
void setPortRect(VRScreenFileHeader& h, const Rect& r) {
    setField<SInt16>(h, vrh::kPortRect, r.top);
    setField<SInt16>(h, vrh::kPortRect + 2, r.left);
    setField<SInt16>(h, vrh::kPortRect + 4, r.bottom);
    setField<SInt16>(h, vrh::kPortRect + 6, r.right);
}

bool modelIsFHD(SInt32 model) {
    return OSType(model) == fourCC("FHD0") || OSType(model) == fourCC("FHD2");
}

bool modelKeepsColourLevels(SInt32 model) {
    for (const OSType code :
         {fourCC("FHD0"), fourCC("FHD2"), fourCC("4203"), fourCC("T302"), fourCC("T505"), fourCC("HU31")})
        if (OSType(model) == code) return true;
    return false;
}

// An open data fork, closed at scope end unless released.
class OpenFork {
public:
    OpenFork() = default;
    ~OpenFork() {
        if (ref_ != 0) FSClose(ref_);
    }
    OpenFork(const OpenFork&) = delete;
    OpenFork& operator=(const OpenFork&) = delete;
    short* out() { return &ref_; }
    short ref() const { return ref_; }
    short release() {
        const short r = ref_;
        ref_ = 0;
        return r;
    }

private:
    short ref_ = 0;
};

OSErr readAt(short ref, SInt64 offset, void* buffer, std::size_t count) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        const UInt32 chunk = UInt32(std::min<std::size_t>(count, 1u << 30));
        UInt32 got = 0;
        const OSErr err = FSReadFork(ref, fsFromStart, offset, chunk, p, &got);
        if (got != chunk) return err != noErr ? err : OSErr(eofErr);
        p += chunk;
        offset += chunk;
        count -= chunk;
    }
    return noErr;
}

OSErr writeAt(short ref, SInt64 offset, const void* buffer, std::size_t count) {
    auto* p = static_cast<const std::uint8_t*>(buffer);
    while (count > 0) {
        const UInt32 chunk = UInt32(std::min<std::size_t>(count, 1u << 30));
        UInt32 put = 0;
        const OSErr err = FSWriteFork(ref, fsFromStart, offset, chunk, p, &put);
        if (err != noErr) return err;
        if (put != chunk) return OSErr(dskFulErr);
        p += chunk;
        offset += chunk;
        count -= chunk;
    }
    return noErr;
}

// Where a raw map's pixels lie in its file, and the world they go to, as judged from the header
// before anything is changed: a header that does not describe its own pixels is refused whole.
struct RawLayout {
    bool bigLayout = false; // the 32-bit size fields describe the pixels (file-backed map)
    SInt32 width = 0, height = 0;
    SInt64 fileRowBytes = 0; // stride of the rows in the file
};

bool judgeRawLayout(const VRScreenFileHeader& h, const Rect& port, OSType type, SInt32 depth, SInt64 forkSize,
                    RawLayout* out) {
    const SInt32 bpp = depth / 8;
    const UInt32 imageSize = field<UInt32>(h, vrh::kImageSize);
    RawLayout l;
    l.bigLayout = field<OSType>(h, vrh::kBigMark) == fourCC("isbg") || type == kVRBigFileType ||
                  port.bottom - port.top <= 0;
    if (l.bigLayout) {
        l.width = field<SInt32>(h, vrh::kBigWidth);
        l.height = field<SInt32>(h, vrh::kBigHeight);
        l.fileRowBytes = field<SInt32>(h, vrh::kBigRowBytes);
        if (l.width <= 0 || l.height <= 0 || l.fileRowBytes < SInt64(l.width) * bpp) return false;
        // The stored size is the low 32 bits of the pixel bytes of a map that may exceed 4 GiB.
        if (UInt32(std::uint64_t(l.fileRowBytes) * std::uint64_t(l.height)) != imageSize) return false;
    } else {
        l.width = port.right - port.left;
        l.height = port.bottom - port.top;
        if (l.width <= 0 || l.height <= 0 || imageSize % UInt32(l.height) != 0) return false;
        l.fileRowBytes = imageSize / UInt32(l.height);
        if (l.fileRowBytes < SInt64(l.width) * bpp) return false;
    }
    if (forkSize < SInt64(kHeaderSize) + l.fileRowBytes * l.height) return false;
    *out = l;
    return true;
}

// Applies the header's values of the making machine as this machine's state.
void applyHeaderMachineState(const VRScreenFileHeader& h) {
    gMMCBIs198 = h.bytes[vrh::kIs198Model] == kMark198;
    gMMCBIs198_RGB = h.bytes[vrh::kIs198ModelRGB] == kMark198;
    gHasDOAL2 = h.bytes[vrh::kIsHasDOAL2] == kMark198;
    gSideLedIsBlue = h.bytes[vrh::kIsSideIsRorB] == 'B';
    if (h.bytes[vrh::kIsPcbOriginXYEn] == kOriginFlag) {
        gPcbOriginX = field<SInt32>(h, vrh::kPcbOriginX);
        gPcbOriginY = field<SInt32>(h, vrh::kPcbOriginY);
        gPcbOriginXYEn = 1;
    } else {
        gPcbOriginXYEn = 0;
    }
}

void logHeader(const VRScreenFileHeader& h, const Rect& port) {
    const std::string slashes(50, '/');
    DebugPrintfWithTime("%s", slashes.c_str());
    DebugPrintfWithTime("is198Model:%d", int(h.bytes[vrh::kIs198Model]));
    DebugPrintfWithTime("is198Model_RGB:%d", int(h.bytes[vrh::kIs198ModelRGB]));
    DebugPrintfWithTime("isPcbOriginXYEn:%d", int(h.bytes[vrh::kIsPcbOriginXYEn]));
    DebugPrintfWithTime("isHasDOAL2:%d", int(h.bytes[vrh::kIsHasDOAL2]));
    DebugPrintfWithTime("isSideIsRorB:%d", int(h.bytes[vrh::kIsSideIsRorB]));
    DebugPrintfWithTime("PortRect:{%d,%d,%d,%d}", int(port.left), int(port.top), int(port.right),
                        int(port.bottom));
    DebugPrintfWithTime("isModel:%d", int(field<SInt32>(h, vrh::kIsModel)));
    DebugPrintfWithTime("HueDiffLevel:%d", int(field<SInt32>(h, vrh::kHueDiffLevel)));
    DebugPrintfWithTime("SatuDiffLevel:%d", int(field<SInt32>(h, vrh::kSatuDiffLevel)));
    DebugPrintfWithTime("isMaped800:%d", int(field<SInt16>(h, vrh::kIsMaped800)));
    DebugPrintfWithTime("addMappingDataSize:%d", int(field<SInt32>(h, vrh::kAddMappingDataSize)));
    DebugPrintfWithTime("solderBall_RBW:%d", int(field<SInt32>(h, vrh::kSolderBallRBW)));
    DebugPrintfWithTime("machineFlags:%d", int(field<SInt32>(h, vrh::kMachineFlags)));
    DebugPrintfWithTime("%s", slashes.c_str());
}

// The model-dependent values: colour levels, mapping, solder balls, head and double-side kinds,
// UV side lighting.
void applyHeaderModelState(const VRScreenFileHeader& h, const Rect& port, FSSpec* file) {
    const SInt32 model = field<SInt32>(h, vrh::kIsModel);
    gHueDiffLevel = gSatuDiffLevel = 0;
    if (modelKeepsColourLevels(model)) {
        gHueDiffLevel = field<SInt32>(h, vrh::kHueDiffLevel);
        gSatuDiffLevel = field<SInt32>(h, vrh::kSatuDiffLevel);
    }
    gIsModel = model;
    gIsMaped800 = h.bytes[vrh::kIsMaped800];
    setMappingPaletteEnable(0);
    if (field<SInt32>(h, vrh::kAddMappingDataSize) != 0) reNewMachineMappingData(file);
    gVRSolderBall_RBW = field<SInt32>(h, vrh::kSolderBallRBW);

    const UInt32 flags = field<UInt32>(h, vrh::kMachineFlags);
    gIsHeadFixedType = modelIsFHD(model) && (flags & 1) != 0;
    gIsDoubleSideModel = 0;
    if (modelIsFHD(model)) {
        if (flags <= 4 && (flags & 6) != 6) {
            if (flags & 4) gIsDoubleSideModel = 2;
            if (flags & 2) gIsDoubleSideModel = 1;
            DebugPrintfWithTime("[VirtualScreen] gIsDoubleSideModel:%d", int(gIsDoubleSideModel));
        } else {
            logHeader(h, port);
        }
    }
    CMMCB::singleton->setUVSideLighting((flags & 8) != 0 && OSType(model) == fourCC("T505"));
}

// Reads the header of a JPEG map from resource 'VRSc' 1 of its fork.
short readJpegHeader(const FSSpec& file, VRScreenFileHeader* h) {
    const auto fork = q7n::fm::readResourceFork(file);
    if (!fork) return -1;
    const auto resources = q7n::files::parseResourceFork(*fork);
    if (!resources || fork->empty()) {
        alert("The resource file of virtual JPEG wasn't opened.");
        return -1;
    }
    for (const auto& r : *resources)
        if (r.type == kVRHeaderResType && r.id == 1 && r.data.size() >= kHeaderSize) {
            std::memcpy(h->bytes, r.data.data(), kHeaderSize);
            VRScreenFileHeaderConvertToHost(h);
            return 0;
        }
    return -1;
}

// Reads the raw pixels into a locked world: one block when the strides agree, else row by row
// into the world's wider rows.
OSErr readRawPixels(short ref, GWorldPtr world, const RawLayout& l) {
    PixMapHandle pm = GetGWorldPixMap(world);
    ShareMem_Lock(world);
    auto* base = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm));
    const SInt64 worldRowBytes = GetPixRowBytes(pm);
    OSErr err = noErr;
    if (worldRowBytes == l.fileRowBytes) {
        err = readAt(ref, SInt64(kHeaderSize), base, std::size_t(l.fileRowBytes * l.height));
    } else {
        // Only the bytes both rows hold: a file row wider than the world's keeps its padding.
        const std::size_t rowLen = std::size_t(std::min(worldRowBytes, l.fileRowBytes));
        for (SInt32 y = 0; y < l.height && err == noErr; ++y)
            err = readAt(ref, SInt64(kHeaderSize) + SInt64(y) * l.fileRowBytes, base + y * worldRowBytes,
                         rowLen);
    }
    ShareMem_Unlock(world);
    return err;
}

// The map's picture, decoded whole and of the size its header names; null when it cannot be read
// or is of another size or depth.
GWorldPtr readJpegPicture(const FSSpec& file, const Rect& port) {
    GWorldPtr picture = nullptr;
    if (ReadJPEG(&file, &picture) != noErr || !picture) return nullptr;
    PixMapHandle src = GetGWorldPixMap(picture);
    const Rect pr = (**src).bounds;
    if (pr.right - pr.left != port.right - port.left || pr.bottom - pr.top != port.bottom - port.top ||
        (**src).pixelSize != 32) {
        DisposeGWorld(picture);
        return nullptr;
    }
    return picture;
}

// Draws the map's picture into the target world. Each decoded channel goes to the nearest 5-bit
// level (a plain shift would drop every channel the codec left a little low by one level).
void copyJpegPixels(GWorldPtr picture, GWorldPtr world) {
    PixMapHandle src = GetGWorldPixMap(picture);
    const Rect pr = (**src).bounds;
    const int width = pr.right - pr.left, height = pr.bottom - pr.top;
    PixMapHandle dst = GetGWorldPixMap(world);
    ShareMem_Lock(world);
    const Rect dr = (**dst).bounds;
    if ((**dst).pixelSize == 16) {
        auto level = [](UInt8 v) { return (unsigned(v) * 31 + 127) / 255; };
        for (int y = 0; y < height; ++y) {
            const UInt8* in = pixelAddress(src, pr.left, pr.top + y);
            UInt8* out = pixelAddress(dst, dr.left, dr.top + y);
            for (int x = 0; x < width; ++x, in += 4, out += 2)
                store16(out, UInt16(level(in[1]) << 10 | level(in[2]) << 5 | level(in[3])));
        }
    } else {
        CopyBits(reinterpret_cast<const BitMap*>(*src), reinterpret_cast<const BitMap*>(*dst), &pr, &dr,
                 srcCopy, nullptr);
    }
    ShareMem_Unlock(world);
}

// The decoded picture of a JPEG map, given back on every way out.
struct PictureHold {
    GWorldPtr world = nullptr;
    PictureHold() = default;
    PictureHold(const PictureHold&) = delete;
    PictureHold& operator=(const PictureHold&) = delete;
    ~PictureHold() {
        if (world) DisposeGWorld(world);
    }
};

UInt32& targetField(VRScreen* record) {
    return currentMap().saveLoadToWorld2 ? record->secondWorld : record->mainWorld;
}

int directSlotIndex() {
    const CurrentMap& m = currentMap();
    return (m.saveLoadToWorldDOAL ? 1 : 0) + (m.saveLoadToWorld2 ? 1 : 0);
}

} // namespace

short loadVirtualScreen(VRScreen* record, FSSpec* file) {
    CurrentMap& m = currentMap();
    FSSpec chosen{};
    if (file) {
        record = &m.vrscreen;
        m.vrscreenptr = record;
    } else {
        long kind = 0;
        if (const short st = OpenVirtualScreenFile(&chosen, &kind); st != 0) return st;
        file = &chosen;
    }
    if (!record) return paramErr;
    FInfo info{};
    if (const OSErr err = FSpGetFInfo(file, &info); err != noErr) return err;
    const OSType type = info.fdType;
    if (type != kVRBigFileType && type != kVRRawFileType && type != kVRJpegFileType) return -2;

    // The header, judged whole before anything changes.
    VRScreenFileHeader h{};
    OpenFork fork;
    SInt64 forkSize = 0;
    if (type == kVRJpegFileType) {
        if (readJpegHeader(*file, &h) != 0) return -1;
    } else {
        if (FSpOpenDF(file, fsRdPerm, fork.out()) != noErr) return -1;
        if (readAt(fork.ref(), 0, h.bytes, kHeaderSize) != noErr) return -1;
        FSGetForkSize(fork.ref(), &forkSize);
        VRScreenFileHeaderConvertToHost(&h);
        if (field<SInt32>(h, vrh::kVersion) < kMinVersion &&
            !q7n::input::inputState().keyDown(kCapsLockKey)) {
            char text[96];
            std::snprintf(text, sizeof text, "An older version than %ld couldn't be read.",
                          long(kMinVersion));
            doErrorOut2NoIdle(q7n::PascalString(text).p());
            return -1;
        }
    }
    VRScreen stored;
    std::memcpy(&stored, h.bytes + vrh::kScreen, sizeof stored);
    const Rect port = portRectOf(h);
    const SInt32 depth = stored.depth;
    if (depth != 16 && depth != 32) return -1;
    RawLayout layout;
    if (type != kVRJpegFileType) {
        if (!judgeRawLayout(h, port, type, depth, forkSize, &layout)) return -1;
    } else if (port.right - port.left <= 0 || port.bottom - port.top <= 0) {
        return -1;
    }
    // A JPEG map's picture is decoded before the map's world is made: a header that names more
    // than the picture holds is refused without taking the memory it names.
    PictureHold picture;
    if (type == kVRJpegFileType) {
        showCursor(kCursorJpegRead);
        picture.world = readJpegPicture(*file, port);
        showCursor(0);
        if (!picture.world) {
            alert("JPEG File read error or memory less");
            DisposeVRWorlds();
            return memFullErr;
        }
    }

    // A file-backed map is read straight from its file from now on; only a map accepted says so,
    // a refused one leaves the machine's setting as it was.
    if (type == kVRBigFileType) q7n::prefs::write<SInt32>(kPrefReadMapsDirectly, 1);
    if (stored.isSecondMap) m.saveLoadToWorld2 = true;
    UInt32& target = targetField(record);
    disposeMapWorld(target);
    target = 0;

    applyHeaderMachineState(h);
    const SInt64 need = SInt64(port.right - port.left) * (depth / 8) * (port.bottom - port.top) + 108;
    const SInt64 freeBytes = FreeMem();

    // The record as stored, with this process's world in the field that is not the target.
    const bool toSecond = m.saveLoadToWorld2;
    const UInt32 keep = toSecond ? record->mainWorld : record->secondWorld;
    *record = stored;
    record->mainWorld = toSecond ? keep : 0;
    record->secondWorld = toSecond ? 0 : keep;
    if (record->frameWidth == 0) record->frameWidth = 320;
    if (record->frameHeight == 0) record->frameHeight = 240;
    applyHeaderModelState(h, port, file);
    record->directSlot = 0;

    const bool sameViewWorld = gWorld == gVDWorld;
    if (type != kVRJpegFileType && sameViewWorld) q7n::prefs::write<SInt32>(kPrefReadMapsDirectly, 0);
    const bool direct =
        type != kVRJpegFileType && !sameViewWorld && q7n::prefs::read<SInt32>(kPrefReadMapsDirectly);

    auto memoryLimit = [&] {
        char text[128];
        std::snprintf(text, sizeof text, "Was canceled because a memory was a limit. (%ld M bytes)",
                      long((freeBytes - need) / (1024 * 1024)));
        DebugPrintfWithTime("%s", text);
        alert(text);
        return short(memFullErr);
    };

    GWorldPtr world = nullptr;
    if (direct) {
        const int index = directSlotIndex();
        ReadDirectlyFile& slot = m.readDirectly[index];
        closeSlot(slot);
        const Rect frame = (**GetGWorldPixMap(gVDWorld)).bounds;
        if (NewGWorld(&world, short(depth), &frame, nullptr, nullptr, 0) != noErr || !world)
            return memoryLimit();
        slot.rowBytes = SInt32(layout.fileRowBytes);
        slot.refNum = fork.release();
        slot.spec = *file;
        slot.dataOffset = SInt32(kHeaderSize);
        slot.mapRect = layout.bigLayout ? LongRect{0, 0, layout.width, layout.height}
                                        : LongRect{port.left, port.top, port.right, port.bottom};
        slot.lastRect = LongRect{};
        slot.smallWorld = world;
        record->directSlot = index + 1;
        target = vrWorldId(world);
        return 0;
    }

    // Read into memory: a file-backed map by its 32-bit sizes, whose rows are wider in the world.
    Rect bounds = port;
    if (type != kVRJpegFileType && layout.bigLayout) {
        if (layout.width > 32767 || layout.height > 32767) return -1;
        bounds = Rect{0, 0, SInt16(layout.height), SInt16(layout.width)};
    }
    const SInt64 worldNeed =
        SInt64(bounds.right - bounds.left) * (depth / 8) * (bounds.bottom - bounds.top) + 108;
    if (worldNeed > freeBytes) return memoryLimit();
    if (ShareMem_NewGWorld(&world, short(depth), &bounds) != noErr || !world) return memoryLimit();
    PixMapHandle pm = GetGWorldPixMap(world);
    if (GetPixRowBytes(pm) == 0) {
        ShareMem_DisposeGWorld(world);
        return -1;
    }
    if (type != kVRJpegFileType) {
        // A map made in memory holds rows of exactly the world's stride.
        if (!layout.bigLayout && layout.fileRowBytes != GetPixRowBytes(pm)) {
            ShareMem_DisposeGWorld(world);
            return -1;
        }
        showCursor(kCursorRawRead);
        const OSErr err = readRawPixels(fork.ref(), world, layout);
        showCursor(0);
        if (err != noErr) {
            ShareMem_DisposeGWorld(world);
            return -1;
        }
        target = vrWorldId(world);
        return 0;
    }
    copyJpegPixels(picture.world, world);
    target = vrWorldId(world);
    return 0;
}

short loadVirtualScreen(FSSpec* file) {
    CurrentMap& m = currentMap();
    if (!m.vrscreenptr) m.vrscreen.mainWorld = m.vrscreen.secondWorld = 0;
    const short result = loadVirtualScreen(&m.vrscreen, file);
    m.vrscreenptr = &m.vrscreen;
    // Without memory the record holds no map, unless the other world still holds one (a record
    // pointer dropped over a live world would lose it for good).
    if (result == memFullErr && !vrWorldOf(m.vrscreen.mainWorld) && !vrWorldOf(m.vrscreen.secondWorld))
        m.vrscreenptr = nullptr;
    return result;
}

namespace {

// A hidden file beside the target that takes the target's place once it is complete.
struct TempBeside {
    FSSpec spec{};
    bool made = false;
    ~TempBeside() {
        if (made) FSpDelete(&spec);
    }
};

OSErr makeTempBeside(const FSSpec& target, OSType creator, OSType type, bool create, TempBeside* out) {
    static unsigned counter = 0;
    const std::string name = q7n::fromPascal(target.name);
    // What saves killed before their end left beside the map (of processes that no longer run) goes
    // with the next save, as a program's do.
    if (const auto path = q7n::fm::pathOf(target))
        for (const std::string& prefix : {"." + name + ".saving-", std::string(".map.saving-")})
            for (const auto& p : q7n::removeStaleTempFiles(path->parent_path(), prefix, '-'))
                DebugPrintfWithTime("[saveVirtualScreen] stale save removed: %s", p.filename().c_str());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp =
            "." + name + ".saving-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        if (temp.size() > 63)
            temp = ".map.saving-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        FSSpec spec{};
        OSErr err = FSMakeFSSpec(target.vRefNum, target.parID, q7n::PascalString(temp).p(), &spec);
        if (err == noErr) continue;
        if (err != fnfErr) return err;
        if (create) {
            err = FSpCreate(&spec, creator, type, 0);
            if (err == dupFNErr) continue;
            if (err != noErr) return err;
            out->made = true;
        }
        out->spec = spec;
        return noErr;
    }
    return dupFNErr;
}

// The header values of this machine (bytes 84 to 191 and the size), host order.
void fillMachineHeader(VRScreenFileHeader& h) {
    h.bytes[vrh::kIs198Model] = gMMCBIs198 ? kMark198 : 0;
    h.bytes[vrh::kIs198ModelRGB] = gMMCBIs198_RGB ? kMark198 : 0;
    h.bytes[vrh::kIsPcbOriginXYEn] = kOriginFlag;
    h.bytes[vrh::kIsHasDOAL2] = gMMCBIs198_RGB && gHasDOAL2 ? kMark198 : 0;
    h.bytes[vrh::kIsSideIsRorB] = q7n::prefs::read<SInt32>(kPrefSideLedIsBlue) != 0 ? 'B' : 'R';
    setField<SInt32>(h, vrh::kPcbOriginX, q7n::prefs::read<SInt32>(kPrefPcbOriginX));
    setField<SInt32>(h, vrh::kPcbOriginY, q7n::prefs::read<SInt32>(kPrefPcbOriginY));
    setField<OSType>(h, vrh::kIsModel, headerModelCode());
    setField<SInt32>(h, vrh::kHueDiffLevel, q7n::prefs::read<SInt32>(kPrefHueDiffLevel));
    setField<SInt32>(h, vrh::kSatuDiffLevel, q7n::prefs::read<SInt32>(kPrefSatuDiffLevel));
    setField<SInt16>(
        h, vrh::kIsMaped800,
        SInt16(hasMapTable800() && q7n::prefs::read<SInt32>(kPrefStageTravelX) >= 80000 ? 1 : 0));
    UInt32 flags = 0;
    if (gIsHeadFixedType) flags |= 1;
    if (gIsDoubleSideModel == 1) flags |= 2;
    if (gIsDoubleSideModel == 2) flags |= 4;
    if (CMMCB::singleton->hasUVSideLighting()) flags |= 8;
    setField<UInt32>(h, vrh::kMachineFlags, flags);
}

// The header in file order, its record taken from the caller's.
VRScreenFileHeader fileOrder(VRScreenFileHeader h, VRScreen record) {
    record.swapOff = 0; // a map file always serves the camera
    std::memcpy(h.bytes + vrh::kScreen, &record, sizeof record);
    VRScreenFileHeaderConvertToHost(&h);
    return h;
}

// Adds or replaces a resource in the file's fork, keeping the others.
OSErr putResource(const FSSpec& file, q7n::files::ForkResource res) {
    std::vector<q7n::files::ForkResource> all;
    if (auto fork = q7n::fm::readResourceFork(file); fork && !fork->empty())
        if (auto parsed = q7n::files::parseResourceFork(*fork)) all = std::move(*parsed);
    std::erase_if(all, [&](const auto& r) { return r.type == res.type && r.id == res.id; });
    all.push_back(std::move(res));
    return q7n::fm::writeResourceFork(file, q7n::files::buildResourceFork(all));
}

// Writes the whole map world as a baseline JPEG at the quality, streamed to the file (a map may be
// far larger than its compressed copy should be in memory). The colour is kept at full resolution:
// pads and silkscreen are a few pixels wide, and halving the colour would smear them into the
// solder mask.
OSErr writeMapJpeg(const std::filesystem::path& path, GWorldPtr world, int quality) {
    const Rect b = (**GetGWorldPixMap(world)).bounds;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return ioErr;
    jpeg_compress_struct cinfo{};
    q7n::jpeg::ErrorManager err;
    q7n::jpeg::installErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), &err);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::fclose(out);
        return ioErr;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    q7n::jpeg::compressWorldRect(&cinfo, world, b, quality, true);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(out) == 0 ? OSErr(noErr) : OSErr(ioErr);
}

short saveJpeg(const VRScreen& record, GWorldPtr world, const FSSpec& file, VRScreenFileHeader h) {
    std::string name = q7n::fromPascal(file.name) + ".jpg";
    FSSpec target{};
    if (OSErr err = FSMakeFSSpec(file.vRefNum, file.parID, q7n::PascalString(name).p(), &target);
        err != noErr && err != fnfErr)
        return err;
    TempBeside temp;
    if (const OSErr err = makeTempBeside(target, gMyProgramCreater, kVRJpegFileType, false, &temp);
        err != noErr)
        return err;
    const auto tempPath = q7n::fm::pathOf(temp.spec);
    if (!tempPath) return fnfErr;
    showCursor(kCursorJpegWrite);
    ShareMem_Lock(world);
    const OSErr err = writeMapJpeg(*tempPath, world, kJpegQuality);
    ShareMem_Unlock(world);
    temp.made = true;
    showCursor(0);
    if (err != noErr) {
        char text[64];
        std::snprintf(text, sizeof text, "JPEG Save error %ld", long(err));
        alert(text);
        return err;
    }
    q7n::fm::writeFinderCodes(*tempPath, kVRJpegFileType, gMyProgramCreater);

    PixMapHandle pm = GetGWorldPixMap(world);
    const Rect bounds = (**pm).bounds;
    setPortRect(h, bounds);
    setField<UInt32>(h, vrh::kImageSize,
                     UInt32(std::uint64_t(GetPixRowBytes(pm)) * std::uint64_t(bounds.bottom - bounds.top)));
    setField<SInt32>(h, vrh::kVersion, 1);
    setField<SInt32>(h, vrh::kAddMappingDataSize,
                     addMachineMappingRes(&temp.spec, gMyProgramCreater, kVRJpegFileType));
    const VRScreenFileHeader stored = fileOrder(h, record);
    q7n::files::ForkResource res;
    res.type = kVRHeaderResType;
    res.id = 1;
    res.name = kVRHeaderResName;
    res.data.assign(stored.bytes, stored.bytes + kHeaderSize);
    if (const OSErr e = putResource(temp.spec, std::move(res)); e != noErr) return e;
    if (const OSErr e = q7n::fm::replaceFile(temp.spec, target); e != noErr) return e;
    temp.made = false;
    return 0;
}

// The header of a file-backed map goes in front of its pixels, already in place in its open file.
short saveFileBacked(const VRScreen& record, VRScreenFileHeader h) {
    const SInt32 height = SInt32(vimage.height), width = SInt32(vimage.width);
    const SInt32 rowBytes = SInt32(vimage.rowBytes);
    setPortRect(h, Rect{0, 0, SInt16(height), SInt16(width)});
    setField<OSType>(h, vrh::kBigMark, fourCC("isbg"));
    setField<SInt32>(h, vrh::kBigHeight, height);
    setField<SInt32>(h, vrh::kBigWidth, width);
    setField<SInt32>(h, vrh::kBigRowBytes, rowBytes);
    setField<UInt32>(h, vrh::kImageSize, UInt32(std::uint64_t(vimage.height) * vimage.rowBytes));
    setField<SInt32>(h, vrh::kVersion, kMinVersion);
    setField<SInt32>(h, vrh::kSolderBallRBW, q7n::prefs::read<SInt32>(kPrefBallRedSense));
    if (const SInt32 size = addMachineMappingRes(&gGVTempFS, gMyProgramCreater, kVRBigFileType); size != 0)
        setField<SInt32>(h, vrh::kAddMappingDataSize, size);
    showCursor(kCursorRawWrite);
    const VRScreenFileHeader stored = fileOrder(h, record);
    OSErr err = writeAt(gGVTempRef, 0, stored.bytes, kHeaderSize);
    if (err == noErr) err = FSFlushFork(gGVTempRef);
    FSClose(gGVTempRef);
    gGVTempRef = 0;
    showCursor(0);
    return err;
}

short saveRaw(const VRScreen& record, GWorldPtr world, const FSSpec& file, VRScreenFileHeader h) {
    PixMapHandle pm = GetGWorldPixMap(world);
    const Rect bounds = (**pm).bounds;
    const std::uint64_t pixelBytes =
        std::uint64_t(GetPixRowBytes(pm)) * std::uint64_t(bounds.bottom - bounds.top);
    setPortRect(h, bounds);
    setField<UInt32>(h, vrh::kImageSize, UInt32(pixelBytes));
    setField<SInt32>(h, vrh::kVersion, kMinVersion);
    setField<SInt32>(h, vrh::kSolderBallRBW, q7n::prefs::read<SInt32>(kPrefBallRedSense));

    TempBeside temp;
    if (const OSErr err = makeTempBeside(file, gMyProgramCreater, kVRRawFileType, true, &temp); err != noErr)
        return err;
    if (const SInt32 size = addMachineMappingRes(&temp.spec, gMyProgramCreater, kVRRawFileType); size != 0)
        setField<SInt32>(h, vrh::kAddMappingDataSize, size);
    const auto folder = q7n::fm::pathOf(temp.spec);
    const auto free = folder ? q7n::fm::freeBytesAt(folder->parent_path()) : std::nullopt;
    if (!free) {
        alert("Disk Error");
        return dskFulErr;
    }
    if (*free < pixelBytes + 188) {
        alert("No disk space");
        return dskFulErr;
    }
    OpenFork out;
    if (const OSErr err = FSpOpenDF(&temp.spec, fsWrPerm, out.out()); err != noErr) return err;
    showCursor(kCursorRawWrite);
    const VRScreenFileHeader stored = fileOrder(h, record);
    OSErr err = writeAt(out.ref(), 0, stored.bytes, kHeaderSize);
    if (err == noErr) {
        ShareMem_Lock(world);
        err = writeAt(out.ref(), SInt64(kHeaderSize), GetPixBaseAddr(pm), std::size_t(pixelBytes));
        ShareMem_Unlock(world);
    }
    if (err == noErr) err = FSFlushFork(out.ref());
    const OSErr closed = FSClose(out.release());
    showCursor(0);
    if (err == noErr) err = closed;
    if (err != noErr) return err;
    if (const OSErr e = q7n::fm::replaceFile(temp.spec, file); e != noErr) return e;
    temp.made = false;
    return 0;
}

} // namespace

short saveVirtualScreen(VRScreen* record, FSSpec* file, const char* name) {
    (void)name;
    if (!record) return paramErr;
    const CurrentMap& m = currentMap();
    GWorldPtr world = vrWorldOf(m.saveLoadToWorld2 ? record->secondWorld : record->mainWorld);
    const bool fileBacked = !world && gGVTempRef != 0;
    if (!world && !fileBacked) return paramErr;
    if (!file && !fileBacked) {
        // The save dialog belongs to the navigation dialogs, which are not built yet.
        Q7N_NOT_YET("saveVirtualScreen: save dialog");
        return kSaveCancelled;
    }
    VRScreenFileHeader h{};
    fillMachineHeader(h);
    if (m.jpegType && world) return saveJpeg(*record, world, *file, h);
    if (fileBacked) return saveFileBacked(*record, h);
    return saveRaw(*record, world, *file, h);
}

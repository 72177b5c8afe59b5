// Map sets and the making machine's parameters.
//
// Invariants:
//  - gSaved.inForce is true exactly while the preference record holds a map's machine values;
//    the machine's own values are then in gSaved, taken when the first of those maps was applied.
//  - After LoadVSForFile the current-map record either holds a world (vrscreenptr set) or no map
//    is loaded (vrscreenptr null): a set whose loads all failed leaves nothing applied.
//  - A DOAL world exists only beside a second world of the same bounds and depth.
#include "editor/globalview/map_sets.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "camera/live_capture.h"
#include "editor/globalview/global_view.h"
#include "editor/globalview/real_pos.h"
#include "files/file_hooks.h"
#include "files/program_file.h"
#include "imaging/labelling/gold_pattern.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/side_led.h"
#include "imaging/sharedmem/sharemem.h"
#include "inspection/run/run_arming.h"
#include "machine/lighting_state.h"
#include "machine/plate_map.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "model/settings/system_levels.h"
#include "platform/base/pascal_strings.h"
#include "platform/cocoa/small_controls.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw.h"

SInt32 gXWinmm = 0;
SInt32 gYWinmm = 0;

namespace {

namespace fs = std::filesystem;
using q7n::globalview::currentMap;
using q7n::globalview::CurrentMap;
using q7n::globalview::vrWorldId;
using q7n::globalview::vrWorldOf;

constexpr OSType kTypeQ7VR = FOUR_CHAR_CODE("Q7VR");
constexpr OSType kTypeQ7VF = FOUR_CHAR_CODE("Q7VF");
constexpr OSType kTypeQ7VJ = FOUR_CHAR_CODE("Q7VJ");
constexpr OSType kTypeVsvs = FOUR_CHAR_CODE("vsvs");
constexpr OSType kTypeCscs = FOUR_CHAR_CODE("cscs");
constexpr short kVirtualScreenOpenList = 302;
constexpr OSErr kCancelled = -27;
constexpr OSErr kWrongType = -2;
// A travel at or above this reaches the 800 move-point table.
constexpr SInt32 kMapTable800Travel = 80000;
// The flag bit of the object a cell record's stage position belongs to.
constexpr UInt32 kCellRecordAnchorFlag = 0x200000;

// The machine's own values while a map's are in force.
struct SavedMachineValues {
    bool inForce = false;
    SInt32 mmOfDot = 0, machineX = 0, machineY = 0, machineX0 = 0, machineY0 = 0;
    SInt32 putPCBX = 0, putPCBY = 0, calibPosX = 0, calibPosY = 0, scalePosX = 0, scalePosY = 0;
    SInt32 cornerActive = 0;
    std::array<std::uint8_t, kPrefTempGainSize> tempGain{};
    SInt32 pcbOriginX = 0, pcbOriginY = 0;
    SInt32 sideLampColor = 0;
    SInt32 hueDiffLevel = 0, satuDiffLevel = 0;
    SInt32 solderBallRBW = 0, solderBallRBW2 = 0;
};
SavedMachineValues gSaved;

template <typename T> T pref(std::size_t offset) {
    return q7n::prefs::read<T>(offset);
}
template <typename T> void setPref(std::size_t offset, T value) {
    q7n::prefs::write<T>(offset, value);
}

void saveMachineValues() {
    gSaved.mmOfDot = pref<SInt32>(kPrefResolution);
    gSaved.machineX = pref<SInt32>(kPrefStageTravelX);
    gSaved.machineY = pref<SInt32>(kPrefStageTravelY);
    gSaved.machineX0 = pref<SInt32>(kPrefMachineOriginX);
    gSaved.machineY0 = pref<SInt32>(kPrefMachineOriginY);
    gSaved.putPCBX = pref<SInt32>(kPrefBoardPutX);
    gSaved.putPCBY = pref<SInt32>(kPrefBoardPutY);
    gSaved.calibPosX = pref<SInt32>(kPrefCalibPosX);
    gSaved.calibPosY = pref<SInt32>(kPrefCalibPosY);
    gSaved.scalePosX = pref<SInt32>(kPrefScalePosX);
    gSaved.scalePosY = pref<SInt32>(kPrefScalePosY);
    gSaved.cornerActive = pref<SInt32>(kPrefCornerActive);
    gSaved.tempGain = pref<std::array<std::uint8_t, kPrefTempGainSize>>(kPrefTempGain);
    gSaved.pcbOriginX = pref<SInt32>(kPrefPcbOriginX);
    gSaved.pcbOriginY = pref<SInt32>(kPrefPcbOriginY);
    gSaved.sideLampColor = pref<SInt32>(kPrefSideLedIsBlue);
    gSaved.hueDiffLevel = pref<SInt32>(kPrefHueDiffLevel);
    gSaved.satuDiffLevel = pref<SInt32>(kPrefSatuDiffLevel);
    gSaved.solderBallRBW = pref<SInt32>(kPrefSolderBallRBW);
    gSaved.solderBallRBW2 = pref<SInt32>(kPrefSolderBallRBW2);
}

// The live view's size in pixels: the main window's camera view, else the board world's bounds.
std::pair<double, double> cameraFieldPixels() {
    Rect tv = ::tvRect;
    if ((tv.right <= tv.left || tv.bottom <= tv.top) && gWorld) GetPortBounds(gWorld, &tv);
    return {double(tv.right - tv.left), double(tv.bottom - tv.top)};
}

std::string nameOf(const FSSpec& spec) {
    return q7n::fromPascal(spec.name);
}

// The item named `name` in the folder of `spec`; nothing when the name cannot be a file name.
std::optional<FSSpec> sibling(const FSSpec& spec, std::string_view name) {
    const auto path = q7n::fm::pathOf(spec);
    if (!path) return std::nullopt;
    FSSpec out{};
    const OSErr err = q7n::fm::makeSpec(path->parent_path() / std::string(name), &out);
    if (err != noErr && err != fnfErr) return std::nullopt;
    return out;
}

// The map file of a set: base + suffix, else base + suffix + ".jpg".
std::optional<FSSpec> findSetFile(const FSSpec& program, std::string_view suffix) {
    const std::string base = nameOf(program) + std::string(suffix);
    for (const std::string& name : {base, base + ".jpg"}) {
        const auto spec = sibling(program, name);
        if (spec && FindFile_mm(&*spec)) return spec;
    }
    return std::nullopt;
}

bool recordHasWorld(const VRScreen& record) {
    return vrWorldOf(record.mainWorld) != nullptr || vrWorldOf(record.secondWorld) != nullptr;
}

// The first load of a set drops the map there was.
void startSet(CurrentMap& map, bool& loaded) {
    if (loaded) return;
    DisposeVRWorlds();
    map.vrscreenptr = &map.vrscreen;
    loaded = true;
}

// Locked access to a world's pixels for the life of the object.
class LockedPixels {
public:
    explicit LockedPixels(GWorldPtr world) : world_(world) {
        ShareMem_Lock(world_);
        PixMapHandle pm = GetGWorldPixMap(world_);
        base_ = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm));
        rowBytes_ = std::size_t(GetPixRowBytes(pm));
        Rect r{};
        GetPortBounds(world_, &r);
        height_ = r.bottom > r.top ? std::size_t(r.bottom - r.top) : 0;
    }
    ~LockedPixels() { ShareMem_Unlock(world_); }
    LockedPixels(const LockedPixels&) = delete;
    LockedPixels& operator=(const LockedPixels&) = delete;
    bool usable() const { return base_ && base_ != reinterpret_cast<std::uint8_t*>(kShareMemNotMapped); }
    std::uint8_t* row(std::size_t y) const { return base_ + y * rowBytes_; }
    std::size_t rowBytes() const { return rowBytes_; }
    std::size_t height() const { return height_; }

private:
    GWorldPtr world_;
    std::uint8_t* base_ = nullptr;
    std::size_t rowBytes_ = 0;
    std::size_t height_ = 0;
};

// Copies the pixels of `from` into `to` (exchanges them when `exchange`); both worlds have the
// same bounds and depth. Shared-memory worlds go page-wise through their segments; a map read
// directly has a plain one-frame world, copied row by row.
bool copyWorldPixels(GWorldPtr from, GWorldPtr to, bool exchange) {
    if (!from || !to || from == to) return false;
    if (ShareMem_SwapCopyWorld(from, to, exchange)) return true;
    LockedPixels a(from), b(to);
    if (!a.usable() || !b.usable() || a.height() != b.height()) return false;
    const std::size_t n = std::min(a.rowBytes(), b.rowBytes());
    std::vector<std::uint8_t> keep(exchange ? n : 0);
    for (std::size_t y = 0; y < a.height(); ++y) {
        if (exchange) std::memcpy(keep.data(), b.row(y), n);
        std::memcpy(b.row(y), a.row(y), n);
        if (exchange) std::memcpy(a.row(y), keep.data(), n);
    }
    return true;
}

// The DOAL map: the second world's "_vs2" pixels are kept in a new DOAL world while "_vs3" is read
// into the second world, then the two exchange their pixels. When the third map cannot be read,
// the kept copy becomes the second world again, so the "_vs2" map is never lost.
void loadDOALMap(CurrentMap& map, const FSSpec& third) {
    GWorldPtr second = vrWorldOf(map.vrscreen.secondWorld);
    if (!second) return;
    if (map.vrscreenForDOAL) {
        ShareMem_DisposeGWorld(map.vrscreenForDOAL);
        map.vrscreenForDOAL = nullptr;
    }
    Rect bounds{};
    GetPortBounds(second, &bounds);
    GWorldPtr doal = nullptr;
    if (ShareMem_NewGWorld(&doal, short(map.vrscreen.depth), &bounds) != noErr || !doal) return;
    if (!copyWorldPixels(second, doal, false)) {
        ShareMem_DisposeGWorld(doal);
        return;
    }
    map.vrscreenForDOAL = doal;
    map.saveLoadToWorld2 = true;
    map.saveLoadToWorldDOAL = true;
    FSSpec file = third;
    const short status = loadVirtualScreen(&map.vrscreen, &file);
    map.saveLoadToWorld2 = false;
    map.saveLoadToWorldDOAL = false;
    GWorldPtr thirdWorld = vrWorldOf(map.vrscreen.secondWorld);
    Rect thirdBounds{};
    if (thirdWorld) GetPortBounds(thirdWorld, &thirdBounds);
    const bool sameShape = thirdWorld && std::memcmp(&thirdBounds, &bounds, sizeof(Rect)) == 0 &&
                           GetPixDepth(GetGWorldPixMap(thirdWorld)) == GetPixDepth(GetGWorldPixMap(doal));
    if (status != noErr || !sameShape || !copyWorldPixels(thirdWorld, doal, true)) {
        // The second world holds the "_vs2" map again; no DOAL map.
        // (A frame world of a direct-read slot stays with its slot, which the disposal closes.)
        const bool slotWorld =
            std::any_of(std::begin(map.readDirectly), std::end(map.readDirectly),
                        [thirdWorld](const auto& slot) { return slot.smallWorld == thirdWorld; });
        if (thirdWorld && !slotWorld) ShareMem_DisposeGWorld(thirdWorld);
        map.vrscreen.secondWorld = vrWorldId(doal);
        map.vrscreenForDOAL = nullptr;
        return;
    }
    gHasDOAL2 = 1;
    gHasDOAL = 1;
    gHasSideLamp = 1;
    gWLED_PWM = SInt32(GetWLEDSysLevel());
    gDOAL_PWM = SInt32(GetDOALSysLevel());
    gRestrainWhitePercent = SInt32(GetDOALSysRestrainLevel());
}

// Drops a record that ended without a world.
void dropEmptyRecord(CurrentMap& map) {
    if (map.vrscreenptr && !recordHasWorld(map.vrscreen)) {
        DisposeVRWorlds();
        map.vrscreenptr = nullptr;
    }
}

// A name ending in "_vs" and one character names a map of a set; its base is the rest.
std::optional<std::string> setBaseName(std::string_view name) {
    if (name.size() < 4 || name.substr(name.size() - 4, 3) != "_vs") return std::nullopt;
    return std::string(name.substr(0, name.size() - 4));
}

short loadSetNamed(const FSSpec& chosen, std::string_view base) {
    const auto spec = sibling(chosen, base);
    if (!spec) return 0;
    LoadVSForFile(&*spec);
    return short(ReadRealPosRecord(&*spec));
}

// A cell record opened as a virtual board: the cell-image state starts again from the record, and
// the stage position of its anchor object is tied to that object's board position.
void openCellRecord(const FSSpec& file) {
    clearCellImagePath();
    clearCellImagePostion();
    clearPostionCorrespondence();
    gDrawCellByBlueAtLeastOneFinsh = 1;
    ReadRealPosRecordForVR(&file);
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if ((q7n::obj::get<UInt32>(o, kObjFlags) & kCellRecordAnchorFlag) == 0) continue;
        const LongPoint here = getRealPos();
        Aptp(here.h, here.v);
        addPostionCorrespondence(getRealPos(), q7n::obj::get<LongPoint>(o, kObjMoveX));
        break;
    }
}

// The partner of a single map named with "_vs1" or "_vs2": the name cut before that mark, the other
// mark, and ".jpg" when the name had it.
std::optional<FSSpec> partnerOf(const FSSpec& file, std::string_view mark, std::string_view other) {
    const std::string name = nameOf(file);
    const std::size_t at = name.find(mark);
    if (at == std::string::npos) return std::nullopt;
    std::string partner = name.substr(0, at) + std::string(other);
    if (name.find(".jpg") != std::string::npos) partner += ".jpg";
    auto spec = sibling(file, partner);
    if (!spec || !FindFile_mm(&*spec)) return std::nullopt;
    return spec;
}

void loadSingle(FSSpec file, bool second) {
    CurrentMap& map = currentMap();
    map.saveLoadToWorld2 = second;
    loadVirtualScreen(&file);
    map.saveLoadToWorld2 = false;
}

} // namespace

Boolean FindFile_mm(const FSSpec* file) {
    if (!file) return false;
    const auto path = q7n::fm::pathOf(*file);
    if (!path || path->native().size() >= 1024) return false;
    std::error_code ec;
    const fs::file_status st = fs::status(*path, ec);
    return !ec && fs::exists(st) && !fs::is_directory(st);
}

short OpenVirtualScreenFile(FSSpec* out, long* type) {
    if (gFs.name[0] == 0) return kCancelled;
    FSSpec chosen{};
    if (!q7n::hooks::Hooks<q7n::files::PanelFileHooks>::get().selectFile(&chosen, kVirtualScreenOpenList))
        return kCancelled;
    FInfo info{};
    if (FSpGetFInfo(&chosen, &info) != noErr) return kWrongType;
    static constexpr OSType kAccepted[] = {kTypeQ7VF, kTypeQ7VJ, kTypeQ7VR, kTypeVsvs, kTypeCscs};
    if (std::find(std::begin(kAccepted), std::end(kAccepted), info.fdType) == std::end(kAccepted))
        return kWrongType;
    if (out) *out = chosen;
    if (type) *type = long(info.fdType);
    return 0;
}

short LoadVSForFile(const FSSpec* programFile) {
    if (!programFile) return 1;
    CurrentMap& map = currentMap();
    bool loaded = false;
    if (auto first = findSetFile(*programFile, "_vs1")) {
        startSet(map, loaded);
        map.saveLoadToWorld2 = false;
        loadVirtualScreen(&map.vrscreen, &*first);
        // A first map whose header marks it as a side-lamp map went to the second world; the next
        // file chooses its world afresh.
        map.saveLoadToWorld2 = false;
    }
    if (auto second = findSetFile(*programFile, "_vs2")) {
        startSet(map, loaded);
        map.saveLoadToWorld2 = true;
        loadVirtualScreen(&map.vrscreen, &*second);
        map.saveLoadToWorld2 = false;
    }
    if (loaded) gHasDOAL = 0;
    if (auto third = findSetFile(*programFile, "_vs3")) {
        startSet(map, loaded);
        loadDOALMap(map, *third);
    }
    dropEmptyRecord(map);
    ChangeMachineParams(map.vrscreenptr);
    return 1;
}

short LoadVirtualScreen(int number) {
    FSSpec file{};
    OSType type = 0;
    FSSpec program = gFs;
    if (autoC4VirtualFile(&file, &type, &program, number) != noErr || type != kTypeVsvs) {
        long chosenType = 0;
        if (const short status = OpenVirtualScreenFile(&file, &chosenType); status != 0) return status;
        type = OSType(chosenType);
    }
    const std::string name = nameOf(file);
    std::string_view tested = name;
    const bool jpegNamed = type == kTypeQ7VJ && tested.ends_with("jpg");
    if (jpegNamed) tested.remove_suffix(4);
    if (type == kTypeQ7VR || type == kTypeQ7VF || jpegNamed) {
        if (auto base = setBaseName(tested)) return loadSetNamed(file, *base);
    }
    if (type == kTypeVsvs) {
        LoadVSForFile(&file);
        return short(ReadRealPosRecord(&file));
    }
    if (type == kTypeCscs) {
        openCellRecord(file);
        return 0;
    }
    // One map named by the user under its full name, with its partner of the pair: the first
    // lighting always in the main world, the second in the second world.
    if (name.find("_vs1") != std::string::npos) {
        loadSingle(file, false);
        if (auto partner = partnerOf(file, "_vs1", "_vs2")) loadSingle(*partner, true);
    } else if (name.find("_vs2") != std::string::npos) {
        if (auto partner = partnerOf(file, "_vs2", "_vs1")) loadSingle(*partner, false);
        loadSingle(file, true);
    } else {
        loadSingle(file, false);
    }
    CurrentMap& map = currentMap();
    map.saveLoadToWorld2 = false;
    if (map.vrscreenptr && !recordHasWorld(*map.vrscreenptr)) map.vrscreenptr = nullptr;
    ChangeMachineParams(map.vrscreenptr);
    Virtual2GlobalView(map.vrscreenptr);
    return 0;
}

void ChangeMachineParams(VRScreen* map) {
    if (!map || map->mmOfDot == 0 || map->machineX == 0 || map->machineY == 0) return;
    if (!gSaved.inForce) {
        saveMachineValues();
        gSaved.inForce = true;
    }
    setPref<SInt32>(kPrefResolution, SInt32(map->mmOfDot));
    setPref<SInt32>(kPrefStageTravelX, map->machineX);
    setPref<SInt32>(kPrefStageTravelY, map->machineY);
    setPref<SInt32>(kPrefMachineOriginX, map->machineX0);
    setPref<SInt32>(kPrefMachineOriginY, map->machineY0);
    for (std::size_t at = kPrefStageLimitFirst; at <= kPrefStageLimitLast; at += 4) setPref<SInt32>(at, 0);
    setPref<SInt32>(kPrefCornerActive, 0);

    const auto [width, height] = cameraFieldPixels();
    gXWinmm = SInt32(width * 1000.0 / map->mmOfDot);
    gYWinmm = SInt32(height * 1000.0 / map->mmOfDot);

    if (gPcbOriginXYEn) {
        setPref<SInt32>(kPrefPcbOriginX, gPcbOriginX);
        setPref<SInt32>(kPrefPcbOriginY, gPcbOriginY);
        gPcbOriginXYEn = 0;
    }
    setPref<SInt32>(kPrefSideLedIsBlue, gSideLedIsBlue);
    if (isRenewalWindowFace & 2) {
        setPref<SInt32>(kPrefTempGainWord1458, 46);
        setPref<SInt32>(kPrefTempGainWord1462, 2);
        setPref<SInt32>(kPrefTempGainWord1466, 0x7FFF);
        setPref<UInt8>(kPrefTempGainFlags1474, UInt8(pref<UInt8>(kPrefTempGainFlags1474) | 0x10));
    }
    const bool mapLevels = gHueDiffLevel != 0 && gSatuDiffLevel != 0;
    setPref<SInt32>(kPrefHueDiffLevel, mapLevels ? gHueDiffLevel : gSaved.hueDiffLevel);
    setPref<SInt32>(kPrefSatuDiffLevel, mapLevels ? gSatuDiffLevel : gSaved.satuDiffLevel);
    setMappingPaletteEnable(pref<SInt32>(kPrefStageTravelX) >= kMapTable800Travel && gIsMaped800 == 0 ? 1
                                                                                                      : 0);
    setPref<SInt32>(kPrefSolderBallRBW, gVRSolderBall_RBW);
    setPref<SInt32>(kPrefSolderBallRBW2, gVRSolderBall_RBW);
}

void RemoveMachineParams() {
    // Every value the map overwrote goes back, so that the record written at exit is the
    // machine's own (also its temporary gain, its difference levels and the second solder-ball
    // copy, whatever they held).
    if (!gSaved.inForce) return;
    setPref<SInt32>(kPrefResolution, gSaved.mmOfDot);
    setPref<SInt32>(kPrefStageTravelX, gSaved.machineX);
    setPref<SInt32>(kPrefStageTravelY, gSaved.machineY);
    setPref<SInt32>(kPrefMachineOriginX, gSaved.machineX0);
    setPref<SInt32>(kPrefMachineOriginY, gSaved.machineY0);
    setPref<SInt32>(kPrefBoardPutX, gSaved.putPCBX);
    setPref<SInt32>(kPrefBoardPutY, gSaved.putPCBY);
    setPref<SInt32>(kPrefCalibPosX, gSaved.calibPosX);
    setPref<SInt32>(kPrefCalibPosY, gSaved.calibPosY);
    setPref<SInt32>(kPrefScalePosX, gSaved.scalePosX);
    setPref<SInt32>(kPrefScalePosY, gSaved.scalePosY);
    setPref<SInt32>(kPrefCornerActive, gSaved.cornerActive);
    gXWinmm = 0;
    gYWinmm = 0;
    setPref<SInt32>(kPrefPcbOriginX, gSaved.pcbOriginX);
    setPref<SInt32>(kPrefPcbOriginY, gSaved.pcbOriginY);
    setPref(kPrefTempGain, gSaved.tempGain);
    setPref<SInt32>(kPrefSideLedIsBlue, gSaved.sideLampColor);
    gSideLedIsBlue = gSaved.sideLampColor;
    setPref<SInt32>(kPrefHueDiffLevel, gSaved.hueDiffLevel);
    setPref<SInt32>(kPrefSatuDiffLevel, gSaved.satuDiffLevel);
    setPref<SInt32>(kPrefSolderBallRBW, gSaved.solderBallRBW);
    setPref<SInt32>(kPrefSolderBallRBW2, gSaved.solderBallRBW2);
    gSaved.inForce = false;
}

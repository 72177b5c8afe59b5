// The completion of a program load.
#include "files/load_completion.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "files/barcode_change.h"
#include "files/model_variation.h"
#include "files/program_file.h"
#include "files/program_list.h"
#include "files/program_records.h"
#include "files/program_repair.h"
#include "files/program_save.h"
#include "files/recent_files.h"
#include "files/uuid_dict_file.h"
#include "model/objects/group_numbers.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/store_hooks.h"
#include "model/objects/undo.h"
#include "model/objects/universal_file.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/settings/system_levels.h"
#include "model/shell_state.h"
#include "model/stamps/group_editing.h"
#include "model/stamps/pack_geometry.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/stamp_merge.h"
#include "model/stamps/stamp_renumber.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/obj_rolls.h"
#include "model/turns/obj_turns.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/log/message_strings.h"
#include "platform/qd/region_masks.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/handle_arena.h"
#include "platform/ui/alerts.h"

using namespace q7n::obj;

namespace q7n::files {

namespace {

// The stamp name table for a batch of lookups, made when no batch has one yet and cleared by the
// batch that made it.
class StampNameBatch {
public:
    StampNameBatch() : own_(sFindStampNameTable == nullptr) {
        if (own_) findStampName_makeTable(kSideStamp);
    }
    ~StampNameBatch() {
        if (own_) findStampName_clearTable();
    }
    StampNameBatch(const StampNameBatch&) = delete;
    StampNameBatch& operator=(const StampNameBatch&) = delete;

private:
    bool own_;
};

constexpr UInt32 kFeatureDOALLevels = 512;

// What the up-down camera setting needs of side A, in list order: the first object in a block
// with its own Z, and whether any object needs the up-down camera.
struct UpDownCameraUse {
    bool blockSeen = false;
    bool blockZMoves = false;
    bool upDownCamera = false;

    void see(const OBJ& r) {
        if (!blockSeen && r.blockNo != 0 && (r.blockFlags & kObjBlockFlagOwnZ)) {
            blockSeen = true;
            blockZMoves = r.zMovePoint != 0;
        }
        upDownCamera = upDownCamera || r.kind == kKindZFocus;
    }
    // Past the first block with its own Z and an up-down camera object, nothing can change.
    bool settled() const { return blockSeen && upDownCamera; }
};

} // namespace

// An object of a stamp, with its stamp's pictures, whose rectangle is its first picture's bounds
// turned by a quarter: the pictures were stored unturned.
bool picturesLookTurned(OBJ** o) {
    OBJ& r = **o;
    if (r.picNum <= 0 || r.stampNo == 0 || !(r.flags & kObjFlagStampPicLocked)) return false;
    if (picSlotCapacity(o) < 1) return false;
    PicHandle pic = picSlot(o, 0);
    if (!pic || GetHandleSize(reinterpret_cast<Handle>(pic)) < long(sizeof(Picture))) return false;
    Picture head;
    std::memcpy(&head, *pic, sizeof head);
    const long picW = long(head.picFrame.right) - head.picFrame.left;
    const long picH = long(head.picFrame.bottom) - head.picFrame.top;
    const long w = long(r.rect.right) - r.rect.left;
    const long hgt = long(r.rect.bottom) - r.rect.top;
    return w != hgt && hgt == picW && w == picH;
}

namespace {

// Such an object's pictures are taken again from the stamp, and the object is marked NG so that
// the operator looks at it.
void repairTurnedPicture(OBJ** o) {
    if (!picturesLookTurned(o)) return;
    OBJ** stamp = getShapeObj2((**o).stampNo);
    if (!stamp || (**stamp).rollFlag != 0) return;
    const short angle = rollFlag2AngleNeg(short((**o).rollFlag & 0xFF));
    Rect objectRect = (**o).rect;
    // A load-time repair: a rectangle that does not fit is rebuilt from the stamp, no alert.
    const bool fits = angle == 0 || checkEqualRect(&(**stamp).rect, &objectRect, angle, 0);
    if (fits) {
        turnCopyPict(stamp, o, angle);
    } else {
        unsigned char inside = 1;
        doEqualToStamp(stamp, o, &inside);
    }
    (**o).inspected = 1;
    (**o).flags |= kObjFlagNG;
}

// The reader's notes while they still name live objects.
const LoadNotes* currentNotes(const LoadOutcome& outcome) {
    return outcome.notes && outcome.notes->current() ? outcome.notes : nullptr;
}

// Steps 1 to 9 of a successful read; what the up-down camera setting needs of side A is taken
// in passing.
void completeSuccessfulRead(WindowRef window, FSSpec* spec, const LoadOutcome& outcome,
                            UpDownCameraUse* upDown) {
    const std::string title = loadedTitle(outcome.file, outcome.version);
    // Old versions and damaged files are saved under a new name, never over the file read.
    if (outcome.version <= 2 || outcome.damaged) spec->name[0] = 0;
    // Between the reading and the version up, nothing changes the kinds, margin words or pictures
    // of the board's objects (the other sides are read, groups renumbered and sorted into their
    // blocks, markers switched): the reader's picture check stands for the walk.
    if (const LoadNotes* notes = currentNotes(outcome); notes && notes->picturesChecked)
        doAutoVersionUp(outcome.version, notes->pictures);
    else
        doAutoVersionUp(outcome.version);

    Hooks<MainWindowFileHooks>::get().titleWindow(window, title);
    Hooks<MainWindowFileHooks>::get().setMainWindowProxy(window, spec);
    Hooks<MainWindowFileHooks>::get().setNSWindowTitle(title, outcome.objectsRead);
    upeddata = 1;
    Hooks<InspectionFileHooks>::get().clearFinsh();
    upeddata = 0;
    upedconfig = 0;
    Hooks<InspectionFileHooks>::get().resetSelObj();
    Hooks<BoardViewFileHooks>::get().upDateSatUpNum();
    // The check that drops attachments newer than this system also tells where the false-mask
    // flag is, so that the rescue walks only what has it. Only the reader sets that flag, and
    // nothing before the rescue clears it: the stamp renumbering in between rewrites numbers,
    // group links and pack entries, never byte +219. Only a file brings attachments newer than
    // this system, and nothing since the reading zoomed an object: the objects the reader noted
    // are the only ones the check can change.
    bool stampsFlagged = false;
    bool boardFlagged = false;
    bool shown = false;
    const bool fireWire = Hooks<q7n::model::ObjectStoreHooks>::get().isFireWireCamera();
    if (const LoadNotes* notes = currentNotes(outcome)) {
        for (OBJ** o : notes->versionCheck) checkUniversalHandleVersion(o, fireWire, &shown);
        stampsFlagged = notes->stampsFalseMask;
        boardFlagged = notes->boardFalseMask;
    } else {
        for (long side : {kSideA, kSideB, kSideStamp}) {
            bool& flagged = side == kSideStamp ? stampsFlagged : boardFlagged;
            for (OBJ** o = getHeadObjSide(side); o; o = next(o)) {
                checkUniversalHandleVersion(o, fireWire, &shown);
                flagged = flagged || ((**o).kindByte219 & kObjFalseMaskFlag) != 0;
            }
        }
    }

    if (CleanupZData(1) != 0) zdataCorrectFlag = true;
    // The renumbering moves a grouped side-B record into its stamp's group (whether or not any
    // number changed), after the read's regrouping gave every member its group's record: such a
    // member takes it now, as the next load of the saved program would give it, so that a load
    // leaves what the next one leaves. Only side B changes groups, and only where it had some.
    if (const LoadNotes* notes = currentNotes(outcome); !notes || notes->grouped[kSideB])
        RepairGroupMemberRecords(kSideB);
    CleanupStampSideBlockNo();
    if (rescueFalseMask(stampsFlagged, boardFlagged)) ++upeddata;

    Hooks<WholeBoardFileHooks>::get().clearWholeBoardCells();
    MC_ConvertStampNames();
    GroupStampReadRecovery(nullptr);
    Hooks<LineLinkFileHooks>::get().setLotAndOperatorNo();

    if (outcome.damaged) {
        // What was read stays, but it is not the file any more: the program is untitled and
        // counts as changed, so that nothing saves it over the damaged file unasked.
        gFs = FSSpec{};
        upeddata = 1;
        std::string path = fromPascal(outcome.file.name);
        if (auto p = q7n::fm::pathOf(outcome.file)) path = p->string();
        DebugPrintfWithTime("[File Operation] damaged file kept untitled: %s", path.c_str());
    } else if (outcome.objectsRead > 0) {
        gFs = *spec;
        AddRecentList(&outcome.file);
        if (outcome.variation.name[0]) loadVariationFile(&outcome.variation);
    }

    // Pictures stored unturned, SOLD objects without mask, the recorded centres and the dates of
    // objects without information record: each object on its own, in one walk of the board sides.
    // The dates belong to the common end, after the hooks up to the stamp uuids; none of those
    // makes, drops or reads an information record, and only a successful read leaves objects
    // to date, so they are set here.
    //
    // The reader noted the objects whose pictures looked turned and those without an information
    // record: the steps of an object keep their order (the repair may take the stamp's shape, the
    // centre is of the rectangle after it, the date comes last), and no step of one object reads
    // another, so each runs on its noted objects around the walk that every object needs. Nothing
    // since the reading turned a rectangle or a picture or dropped an information record; one
    // may have been made (sorting into blocks dates the undated), which the date step asks again.
    const LoadNotes* notes = currentNotes(outcome);
    if (notes)
        for (OBJ** o : notes->lookTurned) repairTurnedPicture(o);
    // The centring makes every pack's missing child instances, each finding its stamp by name: one
    // name table for the walk (nothing in it adds, renames or drops a stamp) instead of a walk of
    // the stamps per child.
    std::optional<StampNameBatch> names;
    if (!notes || notes->packs) names.emplace();
    // The instances (each a copy of its stamp) and whatever else the walk makes are carved
    // together, as the records were read, instead of a heap block each.
    constexpr std::size_t kInstanceBytes = 2048; // a record and the blocks a stamp copy takes
    q7n::HandleArena made(notes ? notes->packChildren * kInstanceBytes : 0);
    for (long side : {kSideA, kSideB}) {
        for (OBJ** o = getHeadObjSide(side); o; o = next(o)) {
            if (!notes) repairTurnedPicture(o);
            if ((**o).kind == kKindSOLD && !maskRgn(o)) {
                Rect r = (**o).rect;
                if (RgnHandle rgn = rect2rgn_mm(&r))
                    (**o).maskRgn = HandleToId(reinterpret_cast<Handle>(rgn));
            }
            {
                SideScope scope(side);
                Renewal_original_object_center(o);
            }
            if (side == kSideA) upDown->see(**o);
            if (!notes && !getObjInfoHandle(o)) setBeginningDay(o);
        }
    }
    if (notes)
        for (OBJ** o : notes->undated)
            if (!getObjInfoHandle(o)) setBeginningDay(o);
    Hooks<MeasurementFileHooks>::get().razuruvClearOffset();
}

} // namespace

void LoadNotes::note(OBJ** o, long side) {
    const OBJ& r = **o;
    if (r.groupNo != 0 || r.groupSubNo != 0 || (r.groupFlags & kGroupNamesAttached)) grouped[side] = true;
    const bool falseMask = (r.kindByte219 & kObjFalseMaskFlag) != 0;
    if (side == kSideStamp) {
        stampsFalseMask = stampsFalseMask || falseMask;
    } else {
        boardFalseMask = boardFalseMask || falseMask;
        if (picturesChecked) {
            pictures.leadGap = pictures.leadGap || isLeadGap(o);
            if (checkPictureWords(o)) pictures.broken.push_back(o);
        }
        if (picturesLookTurned(o)) lookTurned.push_back(o);
        if (!getObjInfoHandle(o)) undated.push_back(o);
        if ((**o).kind == kKindPACK)
            packChildren += std::size_t(std::max(0L, q7n::pack::packEntries(q7n::pack::record(o))));
    }
    if (mayNeedVersionCheck(o)) versionCheck.push_back(o);
    // What packRepairsConcern asks, with the edit references apart: a program with packs and no
    // edit reference has none to drop from each of its objects.
    const bool editReference = getUniversalHandle(o, SymbolEdiRefTypeUniversal) != nullptr;
    editReferences = editReferences || editReference;
    packs = packs || editReference || (**o).kind == kKindPACK;
}

namespace {

void logDatabaseTime(double time) {
    DebugPrintfWithTime("[DB]DataBase time = %f", time);
}

// Steps 1 to 14 of the common end (successful and failed reads). `upDown`: what the successful
// read's last walk saw of side A, or null.
void completeCommonEnd(const LoadOutcome& outcome, bool success, const UpDownCameraUse* upDown) {
    auto& camera = Hooks<CameraFileHooks>::get();
    Hooks<InspectionFileHooks>::get().resetRunCounters();
    Hooks<WholeBoardFileHooks>::get().loadVSForFile(outcome.file);
    Hooks<WholeBoardFileHooks>::get().offsetForLargeScreen();

    long level = GetDOALSysRestrainLevel();
    if (outcome.featureWord >= kFeatureDOALLevels) {
        if (const UInt8 own = q7n::config::get<UInt8>(kConfigRestrainLevel); own != 0) level = own;
        if (success) camera.setDOALSideFromConfig(q7n::config::get<UInt8>(kConfigDoalSide));
    }
    camera.setRestrainWhitePercent(level);

    UInt8 options = q7n::prefs::read<UInt8>(kPrefProgramOptions1838);
    if (q7n::config::get<UInt8>(kConfigByte2126) != 0)
        options |= 0x2;
    else
        options &= UInt8(~0x2);
    q7n::prefs::write<UInt8>(kPrefProgramOptions1838, options);

    Hooks<LearnedDifferenceFileHooks>::get().clearHistDeAnalyze();
    // Only the pack editor makes packs and edit references; the steps since the reading made
    // objects only as copies of objects it read. A program the reader found without either has
    // nothing for the pack repairs, unless its angles are to be converted.
    const LoadNotes* notes = success ? currentNotes(outcome) : nullptr;
    const bool packRepairs = !notes || notes->packs || packAngleConversion(long(outcome.featureWord));
    if (packRepairs) plainPackHaveToZoom(outcome.featureWord, !notes || notes->editReferences);
    ::updateUUIDFromDictFSSpec(&outcome.file, getHeadObjSide(kSideStamp));
    Hooks<WholeBoardFileHooks>::get().clearBigGVWD();

    if (outcome.dbStarted) {
        Hooks<q7n::model::StampHooks>::get().setReferStampPicsAll(1);
        const double latest = Hooks<StampDatabaseHooks>::get().waitLatestStampDate();
        if (latest != 0 && latest > q7n::config::get<double>(kConfigDBTime)) {
            Hooks<StampDatabaseHooks>::get().showAlert(11);
            Hooks<StampDatabaseHooks>::get().updateStamps();
        }
        Hooks<StampDatabaseHooks>::get().showCurrentError();
        logDatabaseTime(latest);
    }
    Hooks<q7n::model::StampHooks>::get().setReferStampPicsAll(1);
    Hooks<InspectionFileHooks>::get().updateInspectionInfo();
    if (outcome.dbAlert10) Hooks<StampDatabaseHooks>::get().showAlert(10);

    const bool barcodeChange = (q7n::prefs::read<UInt8>(kPrefBarcodeFlags) & 0x80) != 0;
    if (barcodeChange && !hasNumberOfFile()) {
        char text[1024] = {};
        GetCStringsByKey("no barcode number is assigned.", text);
        Str255 message, ok, none;
        toPascal(text, message);
        toPascal("OK", ok);
        none[0] = 0;
        doCaution4(message, ok, none, none);
    }
    updateSaveTime();

    {
        // Since the successful read's last walk, only the pack repairs and the stamp database's
        // update make, drop or change board objects (the stamps' pictures and uuids are set,
        // the pack frames moved); without them, and with no object erased, what that walk saw
        // stands for a walk of its own.
        UpDownCameraUse use;
        if (upDown && !packRepairs && !outcome.dbStarted && notes && notes->current()) {
            use = *upDown;
        } else {
            for (OBJ** o = getHeadObjSide(kSideA); o && !use.settled(); o = next(o)) use.see(**o);
        }
        camera.setHasUpDownCam(0);
        if (use.blockSeen) camera.setHasUpDownCam(use.blockZMoves ? 3 : 2);
        // An object that needs the up-down camera needs it whatever the blocks say.
        if (use.upDownCamera) camera.setHasUpDownCam(3);
    }
    if (barcodeChange) Hooks<BarcodeFileHooks>::get().clearRollPrinterBarcode();
    Hooks<CameraFileHooks>::get().zFocusFlagUpdateAll(kSideA);

    if (q7n::config::get<SInt16>(kConfigRevision) == 0) q7n::config::set<SInt16>(kConfigRevision, 1);
    DebugPrintfWithTime("[File Operation] Revision=%d", int(q7n::config::get<SInt16>(kConfigRevision)));

    if (success) Hooks<LineLinkFileHooks>::get().voskEvent(3);
    ::ClearBarCodeBuffer();
}

} // namespace

std::string loadedTitle(const FSSpec& file, short version) {
    std::string title = fromPascal(file.name);
    if (version == 1) title += ".V2";
    if (version == 2) title += ".V3";
    return title;
}

void plainClearAllObj() {
    // A program kept in memory survives the clearing: its lists move into the kept copy first.
    SaveAndClear(gMainWin);
    clearUndo(nullptr);
    for (long side : {kSideA, kSideB, kSideStamp}) {
        SideScope scope(side);
        clearObj();
        Hooks<WholeBoardFileHooks>::get().clearWorld(side);
    }
    // A new program numbers its groups from scratch.
    ClearGroupID();
    Hooks<LearnedDifferenceFileHooks>::get().disposeExtraPartList();
}

void plainClearSideObj() {
    clearUndo(nullptr);
    clearObj();
}

void clearProgramObjects() {
    Hooks<BoardViewFileHooks>::get().clearAllObj();
}

UInt8 completeProgramLoad(WindowRef window, FSSpec* spec, const LoadOutcome& outcome) {
    if (outcome.aborted) {
        clearProgramObjects();
        Hooks<MainWindowFileHooks>::get().titleWindow(window, getCStrings(131, 1));
        closeVariationFile();
        if (outcome.dbStarted) Hooks<StampDatabaseHooks>::get().waitLatestStampDate();
        return 1;
    }
    const bool success = outcome.ok && outcome.headRead;
    if (!outcome.ok) {
        doMemError(140, 7);
        clearProgramObjects();
    }
    UpDownCameraUse upDown;
    if (success) completeSuccessfulRead(window, spec, outcome, &upDown);
    completeCommonEnd(outcome, success, success ? &upDown : nullptr);
    return 1;
}

} // namespace q7n::files

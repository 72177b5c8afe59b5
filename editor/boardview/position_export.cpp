// The position data export. Formatting sets each object's work field to its Z, the sort key of
// the written order; the group pass overwrites it with kSkipped for every further member of a group
// index, and the sorted list ends at the first kSkipped. The whole text is made in memory first,
// so the free-space check and the write see the same bytes.
#include "editor/boardview/position_export.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera_kind.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/obj_geometry.h"
#include "files/program_file.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_store.h"
#include "platform/base/pascal_strings.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/geometry/units.h"
#include "platform/log/message_strings.h"
#include "platform/system/atomic_file.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/alerts.h"

// Turns the board's exported objects into lines of stage coordinates and saves them.
// doSavePositionData picks the file, has positionText build the text, checks the room and writes.
// getMovePositionStr formats an object twice: a first pass gives its length and sort key, a
// second, after both sorts, gives the line that is written. The objects' refCon fields carry the
// keys between these steps, so formatting must come before sorting by Z, and the fields are
// cleared at the end. outFormat hands the form chosen in the panel to the formatter.
Q7N_HOOK_BAG(q7n::boardview::PositionExportHooks)

namespace q7n::boardview {

SInt16 outFormat = 1;

namespace {

constexpr SInt32 kSkipped = 32767;
constexpr std::size_t kDefaultNameLimit = 26;
constexpr std::size_t kChosenNameLimit = 32;
constexpr OSErr kBadName = -37;
constexpr OSErr kIoError = -36;
constexpr OSErr kNoVolume = -35;
constexpr std::uint64_t kFreeSpaceLimit = 0x7FFFFFFF;
// Covers the "$" and "*" lines around forms 1 and 2, which take two bytes each with their carriage
// returns, 4 in all.
constexpr std::size_t kTextSlack = 6;
constexpr long kGroupType = 4;

bool isMarkerKind(SInt16 kind) {
    return kind >= -3 && kind <= -1;
}

bool isExportedKind(SInt16 kind) {
    return (kind >= 0 && kind <= 31) || kind == kKindSLBL || kind == kKindFLXD || kind == 136 ||
           kind == kKindEP || isMarkerKind(kind);
}

bool isExported(OBJ** o) {
    return o && *o && !((**o).flags & kObjFlagHidden) && isExportedKind((**o).kind);
}

const char* markerName(SInt16 kind) {
    switch (kind) {
    case -1:
        return "MainMarker";
    case -2:
        return "SubMarker";
    default:
        return "ThirdMarker";
    }
}

// Reads a field of the group record by byte offset, copying it out so that its alignment does not
// matter. A record too short to hold the whole field gives zero. The handle must not be null.
template <typename T> T groupField(UniObj** g, std::size_t offset) {
    T v{};
    if (GetHandleSize(reinterpret_cast<Handle>(g)) >= long(offset + sizeof v))
        std::memcpy(&v, reinterpret_cast<const char*>(*g) + offset, sizeof v);
    return v;
}

long toStage(long pixels, bool zoomed) {
    return zoomed ? pixelToRealZoom(pixels, 1) : pixelToReal(pixels);
}

std::vector<OBJ**> exportedObjects() {
    std::vector<OBJ**> v;
    for (OBJ** o = getHeadObj(); o && *o; o = obj::next(o))
        if (isExported(o)) v.push_back(o);
    return v;
}

// The text of the file: the objects kept after the group pass, in Z order. needed: the room the
// free-space check asks for, every exported object's line and a little more.
std::string positionText(short form, std::size_t* needed) {
    std::string text;
    std::vector<OBJ**> objs = exportedObjects();
    char line[kPositionLineSize];
    *needed = kTextSlack;
    for (OBJ** o : objs) { // every work field holds its Z afterwards
        // The text of this pass is dropped; its length and the Z left in refCon are what count.
        // The group centres are refreshed after it, so the positions in these lines are not yet
        // the final ones.
        getMovePositionStr(o, line, 0, form);
        *needed += std::strlen(line);
    }
    ::UpDateGroupCenter();
    // Puts members with the same group number and index next to each other, which the loop below
    // relies on. Being stable, it keeps list order among them, so the member that comes first in
    // the object list is the one that stays.
    std::stable_sort(objs.begin(), objs.end(), [](OBJ** a, OBJ** b) { return sortObjGroup(a, b) < 0; });
    OBJ** last = nullptr;
    for (OBJ** o : objs) {
        // Objects without a group each keep their own line. For the rest, with A and B both in
        // group 2 index 1 and C in group 2 index 2, A becomes last, B is marked skipped, and C
        // differs from A and is kept.
        if ((**o).groupNo == 0) continue;
        if (last && (**last).groupNo == (**o).groupNo && (**last).groupSubNo == (**o).groupSubNo)
            (**o).refCon = kSkipped;
        else
            last = o;
    }
    // Markers carry a negative Z from their kind, so they lead the file in the order -3, -2, -1,
    // followed by the stamp numbers from low to high. Equal Z values keep the group order of the
    // sort before.
    std::stable_sort(objs.begin(), objs.end(), [](OBJ** a, OBJ** b) { return sortObjZ(a, b) < 0; });
    const auto end = std::find_if(objs.begin(), objs.end(), [](OBJ** o) { return (**o).refCon == kSkipped; });
    if (form != 3) text += "$\r";
    short index = 0;
    for (auto it = objs.begin(); it != end; ++it) {
        // Formatting again sets the Z that the group pass may have overwritten; the order is fixed.
        if (getMovePositionStr(*it, line, index, form)) {
            text += line;
            // Counting just the lines that were added keeps the N numbers of form 1 without gaps.
            ++index;
        }
    }
    if (form != 3) text += "*\r";
    // The work fields held the order; no mark of it may stay behind for the next editing step
    // (the copy steps stop at a work field of -1, which a main marker's kind would leave).
    ClearObjRefcon();
    return text;
}

std::string windowTitle(WindowRef window) {
    if (!window) return {};
    Str255 title{};
    xGetWTitle(window, title);
    return fromPascal(title);
}

std::optional<std::filesystem::path> choosePositionFile(const std::string& defaultName) {
    // Each run of the panel starts at form 1, whatever was chosen the time before.
    outFormat = 1;
    short form = outFormat;
    std::string chosen;
    ::vdOneShotMode(true);
    const Boolean ok = positionExportHooks().getSaveOutportNCNameVuzo(&form, defaultName, &chosen);
    ::vdOneShotMode(false);
    outFormat = form;
    if (!ok || chosen.empty()) return std::nullopt;
    const std::filesystem::path file(chosen);
    // The limit counts bytes and includes the extension: a name of 31 passes, one of 32 is
    // refused. The longest title that gets ".NCD" gives 26 + 4 = 30, so such a default name fits.
    if (file.filename().string().size() >= kChosenNameLimit) {
        diskError(kBadName);
        return std::nullopt;
    }
    return file;
}

void showNoSpace(const std::filesystem::path& folder) {
    std::string text(getCStrings(140, 1));
    // Fills the folder into the first %s of the message; a message without the placeholder is
    // shown as it stands.
    if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, folder.string());
    Str255 p{};
    toPascal(text, p);
    doErrorOut2(p);
}

} // namespace

Boolean getMovePositionStr(OBJ** obj, char* line, short index, short form) {
    // Emptied before the export test, because positionText's first pass measures the line without
    // looking at the result, and a refused object must then count as length 0.
    if (line) line[0] = 0;
    if (!line || !isExported(obj)) return false;
    const OBJ& o = **obj;
    const bool marker = isMarkerKind(o.kind);
    long w = 0;
    // Markers have no angle and keep 0. With rollRectFlag set the free angle is the whole
    // rotation; kind LBADM takes just the angle of its rollFlag; other kinds add the two.
    if (!marker) {
        if (o.rollRectFlag)
            w = o.rollAngle;
        else if (o.kind == kKindLBADM)
            w = rollFlag2AngleNeg(o.rollFlag);
        else
            w = rollFlag2AngleNeg(o.rollFlag) + o.rollAngle;
    }
    char name[256] = {};
    if (marker)
        std::strcpy(name, markerName(o.kind));
    else
        searchShapeName(o.stampNo, name);
    char symbol[64] = {};
    if (!getObjSymbol(obj, symbol)) symbol[0] = 0;

    const Rect frame = o.rect;
    Point centre = Rect2Center(&frame);
    // Group members report the centre and angle of the group record instead of their own, which is
    // why one line can stand for the whole group index. The centre is cut to whole pixels, 120.7
    // becoming 120. Without a record the object's own values stay.
    if (o.groupNo != 0) {
        GetFolderName(name);
        if (UniObj** g = getUniversalHandle(obj, kGroupType)) {
            centre.v = short(groupField<double>(g, group::kCenterV));
            centre.h = short(groupField<double>(g, group::kCenterH));
            if (!marker) w = groupField<SInt32>(g, group::kAngle);
        }
    }
    const Rect tv = currentTvRect();
    const Point middle = Rect2Center(&tv);
    const bool zoomed = ((**obj).flags & kObjFlagZoomed) != 0;
    // Positions count from the middle of the view, x to the right and y upwards, while window
    // coordinates grow downwards; hence the swapped operands for y. With the middle at h 300, v
    // 200 and a centre at h 340, v 150, the pixel distances to convert are 40 and 50.
    const long x = toStage(long(centre.h) - middle.h, zoomed) - (**obj).moveX;
    const long y = toStage(long(middle.v) - centre.v, zoomed) + (**obj).moveY;
    const long z = marker ? (**obj).kind : (**obj).stampNo;
    (**obj).refCon = SInt32(z);

    switch (form) {
    case 1:
        // Index 0, x 1234, y -56, w 90 and z 7 give "N1X01234Y-0056W090Z7": the zero padding
        // counts the sign, and Z is not padded.
        std::snprintf(line, kPositionLineSize, "N%ldX%05ldY%05ldW%03ldZ%ld\r", long(index) + 1, x, y, w, z);
        break;
    case 2:
        std::snprintf(line, kPositionLineSize, "X%05ldY%05ldW%03ldZ%ld;%s\\%s\r", x, y, w, z, symbol, name);
        break;
    default:
        std::snprintf(line, kPositionLineSize, "%05ld,%05ld,%03ld,%ld,%s,%s\r", x, y, w, z, symbol, name);
        break;
    }
    return true;
}

int sortObjGroup(OBJ** a, OBJ** b) {
    // The group number is taken as unsigned, so -1 ranks as 65535, and the sum needs 64 bits
    // because 65535 x 65536 no longer fits in 32. Group 2 with index 3 gives 131075.
    const std::int64_t ka = std::int64_t(UInt16((**a).groupNo)) * 65536 + (**a).groupSubNo;
    const std::int64_t kb = std::int64_t(UInt16((**b).groupNo)) * 65536 + (**b).groupSubNo;
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

int sortObjZ(OBJ** a, OBJ** b) {
    const SInt32 za = (**a).refCon, zb = (**b).refCon;
    // Compared rather than subtracted, since the difference of two 32-bit keys can overflow.
    return za < zb ? -1 : (za > zb ? 1 : 0);
}

std::string positionDefaultName(const std::string& title) {
    return title.size() <= kDefaultNameLimit ? title + ".NCD" : title;
}

Boolean getSaveOutportNCName(FSSpec* spec) {
    if (!spec) return false;
    const auto file = choosePositionFile(fromPascal(spec->name));
    if (!file) return false;
    const OSErr err = fm::makeSpec(*file, spec);
    // File-not-found is the normal answer for a new file and still counts as success; other errors
    // are shown.
    if (err != noErr && err != fnfErr) {
        diskError(err);
        return false;
    }
    return true;
}

Boolean doSavePositionData(WindowRef window) {
    if (gScaleType != kScaleMillimetre) {
        Str255 message{}, second{};
        toPascal("Numerical value is done by a unit of mm.", message);
        toPascal("Do you stop operation?", second);
        // The question is whether to stop, so answer 1 ends the command before the panel opens.
        if (doCaution2(message, second) == 1) return false;
    }
    const auto file = choosePositionFile(window ? positionDefaultName(windowTitle(window)) : std::string());
    if (!file) return false;
    const std::filesystem::path folder =
        file->has_parent_path() ? file->parent_path() : std::filesystem::path(".");
    FSSpec spec{};
    // The spec is not used further on; making it here catches a path the file manager rejects
    // before any text is built.
    if (const OSErr err = fm::makeSpec(*file, &spec); err != noErr && err != fnfErr) {
        diskError(err);
        return false;
    }

    std::size_t needed = 0;
    const std::string text = positionText(outFormat, &needed);
    const std::optional<std::uint64_t> space = fm::freeBytesAt(folder);
    if (!space) {
        diskError(kNoVolume);
        return true;
    }
    // Free space is capped at 2147483647 bytes before the comparison, so a larger volume counts as
    // having just that much.
    if (std::min<std::uint64_t>(*space, kFreeSpaceLimit) < needed) {
        showNoSpace(folder);
        return true;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const bool written =
        writeFileAtomically(*file, {bytes, text.size()}, [](const std::filesystem::path& temp) {
            // Type and creator are set while the file still has its temporary name, so it takes
            // its final name with them in place. They are optional: if no spec can be made, the
            // export goes on without them.
            FSSpec tempSpec{};
            if (fm::makeSpec(temp, &tempSpec) == noErr) {
                FInfo info{};
                info.fdType = FOUR_CHAR_CODE("TEXT");
                info.fdCreator = FOUR_CHAR_CODE("ttxt");
                FSpSetFInfo(&tempSpec, &info); // absent where the file system keeps no extended attributes
            }
            return true;
        });
    if (!written) diskError(kIoError);
    return true;
}

} // namespace q7n::boardview

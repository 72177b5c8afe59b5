// The NC import and the NC objects it makes.
//
// Ownership: the text handle is importNCData's from getNCFile until the records are made, unless
// the Gerber reader or the stamp-information check takes it; the record handle is importNCData's
// until the objects are made and the join has ended. Every way out disposes what it still owns.
#include "teach/nc_import.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/boardview/board_coords.h"
#include "editor/boardview/gerber_reader.h"
#include "editor/boardview/nc_placement.h"
#include "editor/boardview/obj_geometry.h"
#include "files/file_hooks.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/markers/marker_objects.h"
#include "machine/plate_map.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/base/pascal_strings.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/units.h"
#include "platform/log/message_strings.h"
#include "platform/system/alert_hook.h"
#include "platform/ui/alerts.h"
#include "teach/nc_data.h"
#include "teach/nc_pos_edit.h"
#include "teach/nc_records.h"
#include "teach/teach_hooks.h"

namespace q7n::teach {

namespace {

// The main and sub marker the last conversion made from the records. They are known by their
// handles, not by a mark in their records: every bit of a marker record's flag word already has a
// meaning that stored programs keep.
std::vector<OBJ**> gImportMarkers;

Rect importTvRect() {
    return ::tvRect;
}

SInt32 importSequence(OBJ** o) {
    return obj::get<SInt32>(o, kObjNCSequence);
}

// A main or sub marker that the import made from the records (they carry NC sequence -1 and 0).
bool importMadeMarker(OBJ** o) {
    if ((**o).kind != -1 && (**o).kind != -2) return false;
    return std::find(gImportMarkers.begin(), gImportMarkers.end(), o) != gImportMarkers.end();
}

void importTitle(const unsigned char* fileName) {
    hooks::Hooks<files::MainWindowFileHooks>::get().setNSWindowTitle(fromPascal(fileName), 1);
}

// The angle of an NC object from its record: with the 90-degree step, angles of 9 degrees or more
// off a multiple of 90 go to the nearest multiple (halves away from zero); without it, the part
// that is not a multiple of 90 becomes the fine angle with its sign changed.
void importAngle(OBJ** o, SInt16 angle, bool& rounded) {
    SInt16 fine = 0;
    if (angle % 90 != 0) {
        if (gNC_step90) {
            if (angle >= 9 || angle <= -9) {
                angle = SInt16((angle + (angle < 0 ? -45 : 45)) / 90 * 90);
                rounded = true;
            }
        } else {
            fine = SInt16(-angle);
            angle = 0;
        }
    }
    (**o).rollAngle = angle;
    obj::set<SInt16>(o, kObjNCFineAngle, fine);
}

} // namespace

bool ncPartsFitStage(Handle records) {
    LongRect r{};
    getNCRect(records, &r, false);
    if (r.left > r.right || r.top > r.bottom) return true;
    const double width = (double(r.right) - r.left) / 100.0, height = (double(r.bottom) - r.top) / 100.0;
    const double travelX = prefs::read<SInt32>(kPrefStageTravelX) / 100.0;
    const double travelY = prefs::read<SInt32>(kPrefStageTravelY) / 100.0;
    // The operator may still turn the data by 90 degrees in the position window.
    auto fits = [](double a, double travel) { return travel <= 0 || a <= travel; };
    if ((fits(width, travelX) && fits(height, travelY)) || (fits(width, travelY) && fits(height, travelX)))
        return true;
    char text[256];
    std::snprintf(text, sizeof text,
                  "The parts of this file span %.2f mm by %.2f mm, more than the stage travels (%.2f mm by "
                  "%.2f mm). Are its positions in another unit than millimetres?",
                  width, height, travelX, travelY);
    doErrorOut2(PascalString(text).p());
    return false;
}

long compareObjsequenceNum(OBJ** a, OBJ** b) {
    return long(importSequence(a)) - long(importSequence(b));
}

short sortNumOfSequence() {
    std::vector<OBJ**> list;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if ((**o).groupNo != 0 || ((**o).flags & kObjFlagHidden)) return 0;
        // The main and sub marker of the import sort first (-1 and 0); any other object without
        // an NC sequence keeps the side as it is.
        if (importSequence(o) == 0 && !importMadeMarker(o)) return 0;
        list.push_back(o);
    }
    if (list.empty()) return 0;
    // Sorted by keys read once: comparing through the records themselves would reach into each
    // record's memory for every comparison of a large panel.
    std::vector<std::pair<SInt32, OBJ**>> keyed;
    keyed.reserve(list.size());
    for (OBJ** o : list) keyed.emplace_back(importSequence(o), o);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) list[i] = keyed[i].second;
    setHeadObj(list.front());
    for (std::size_t i = 0; i < list.size(); ++i) {
        obj::setPrev(list[i], i == 0 ? nullptr : list[i - 1]);
        obj::setNext(list[i], i + 1 < list.size() ? list[i + 1] : nullptr);
    }
    return 1;
}

long ncToQ7NFormat(Handle records) {
    gImportMarkers.clear();
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) obj::set<SInt32>(o, kObjNCSequence, 0);
    const long n = ncRecordCount(records);
    bool hasMarker = false;
    for (long i = 0; i < n; ++i) {
        NCFormat& r = *ncRecord(records, i);
        if (ncIsEmpty(r) || r.marker == 0) continue;
        hasMarker = true;
        if (r.marker == -1) r.sequence = -2;
        if (r.marker == -2) r.sequence = -1;
    }
    if (hasMarker && n > 1) {
        NCFormat* first = ncRecord(records, 0);
        std::stable_sort(first, first + n,
                         [](const NCFormat& a, const NCFormat& b) { return compareNCsequenceNum(a, b) < 0; });
    }

    const Rect tv = importTvRect();
    // Appended behind the side's last object, kept here: finding the tail for each new object
    // would make an import of n parts cost n squared.
    OBJ** tail = getTailObj();
    long made = 0;
    const SInt16 midH = SInt16((tv.left + tv.right) / 2), midV = SInt16((tv.top + tv.bottom) / 2);
    const Rect base{midV, midH, midV, midH};
    bool rounded = false;
    for (long i = 0; i < n; ++i) {
        const NCFormat r = *ncRecord(records, i);
        if (ncIsEmpty(r)) continue;
        OBJ** o = newObjBehind(tail);
        if (!o) break;
        tail = o;
        ++made;
        (**o).picNum = 0;
        (**o).errPic = 0;
        boardview::SetMovePoint(o, r.x, r.y);
        fitToQ7NResolution(o);
        (**o).rect = base;
        (**o).stampNo = SInt16(r.z & 0xFFFF);
        importAngle(o, SInt16(r.angle & 0xFFFF), rounded);
        (**o).flags |= kObjFlagNCObject;
        obj::set<SInt32>(o, kObjNCSequence, r.sequence + 1);
        char symbol[sizeof r.symbol + 1] = {}, name[sizeof r.name + 1] = {},
                                      package[sizeof r.package + 1] = {};
        std::memcpy(symbol, r.symbol, sizeof r.symbol);
        std::memcpy(name, r.name, sizeof r.name);
        std::memcpy(package, r.package, sizeof r.package);
        if (!setObjSymbol(o, symbol, 1) || !setObjName(o, name)) break;
        if (r.marker != 0) {
            Rect m = tv;
            InsetRect(&m, SInt16((m.right - m.left) / 4), SInt16((m.bottom - m.top) / 4));
            InsetRect(&m, SInt16((m.right - m.left) / 4), SInt16((m.bottom - m.top) / 4));
            (**o).rect = m;
            changeToMaker(o);
            (**o).kind = r.marker;
            setObjName(o, r.marker == -1 ? "Main marker" : "Sub marker");
            setObjSymbol(o, "50", 1);
            (**o).stampNo = 0;
            (**o).rollAngle = 0;
            (**o).flags &= ~kObjFlagNCObject;
            gImportMarkers.push_back(o);
        }
        if (package[0] != 0) setPackageNameToObject(o, package);
        (**o).blockNo = SInt16(r.block & 0xFFFF);
        obj::set<UInt8>(o, kObjNCPinNo, UInt8(r.pin & 0xFF));
    }
    if (rounded) doNote2(getPStrings(kNCCautionList, kNCRoundedNote));
    return made;
}

short importNCData(WindowRef, Boolean) {
    gJointSameNameStamp = 0;
    if (gScaleType != 0) {
        const PascalString unit("Numerical value is done by a unit of mm.");
        const PascalString stop("Do you stop operation?");
        if (doCaution2(unit.p(), stop.p()) == 1) return 0;
    }
    gZoomRect = importTvRect();
    boardview::DZoom2(0);

    Str255 fileName = {};
    Handle text = getNCFile(fileName);
    if (!text) return 0;
    const std::string name = fromPascal(fileName);
    const bool palette = name.compare(0, std::strlen(kStandardPalettePrefix), kStandardPalettePrefix) == 0;
    TeachHooks& hooks = teachHooks();

    if (const int gerber = boardview::ReadMyGarberFile(text, 1); gerber != 0) {
        hooks.invalMainWindow();
        if (gerber < 0) return 0;
        importTitle(fileName);
        return 1;
    }
    if (const short info = hooks.ReadStampINFOFile(text); info != kNotStampInfoFile) return info == 0 ? 1 : 0;

    char line[kNCCountLineLimit + 1];
    preparationFGetS(text);
    if (!FGetS(line, kNCCountLineLimit, *text)) {
        doError(kNCErrorList, kNCNotDataError);
        DisposeHandle(text);
        return 0;
    }
    const std::string_view whole(*text, std::size_t(GetHandleSize(text)));
    const bool native = whole.find("%NCDATA") == std::string_view::npos && line[0] == '$';
    if (!native && !newPanaFormat(text)) {
        doError(kNCErrorList, kNCNotNCTextError);
        DisposeHandle(text);
        return 0;
    }

    const long n = countNCStep(text);
    if (n <= 0) {
        // No data line: nothing to place, so no window to open on it.
        doError(kNCErrorList, kNCNotDataError);
        DisposeHandle(text);
        return 0;
    }
    Handle records = NewHandleClear(Size(n) * Size(kNCFormatSize));
    if (!records) {
        DisposeHandle(text);
        return 0;
    }
    std::vector<NCRowRefusal> refused;
    const short hasNames = makeNCdata(text, records, palette, &refused);
    DisposeHandle(text);
    long placements = 0;
    for (long i = 0; i < n; ++i) placements += !ncIsEmpty(*ncRecord(records, i));
    if (!reportNCRefusals(refused, palette ? n : placements, "line") || !ncPartsFitStage(records)) {
        DisposeHandle(records);
        return 0;
    }

    if (palette && n > 0) {
        bool placed = false;
        for (long i = 0; i < n && !placed; ++i)
            placed = ncRecord(records, i)->x != 0 && ncRecord(records, i)->y != 0;
        if (placed)
            for (long i = 0; i < n; ++i) {
                ncRecord(records, i)->x += 1;
                ncRecord(records, i)->y += 1;
            }
    }

    resetNCPosEditForms();
    if (Open_NCPosEdit_Win(records) == 0) {
        DisposeHandle(records);
        return 0;
    }
    clearUndo(nullptr);

    short result = 1;
    if (!palette) {
        const long made = ncToQ7NFormat(records);
        // The import made its objects whatever the join then does with them (the join window says
        // its own outcome); only teaching started by the join is told on.
        const short joined = doJointShape(hasNames);
        result = made == 0 ? 0 : joined == 2 ? 2 : 1;
        sortNumOfSequence();
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) obj::set<SInt16>(o, kObjNCAngle, (**o).rollAngle);
        clearLogdata();
        importTitle(fileName);
        hooks.invalMainWindow();
    } else {
        std::vector<LongPoint> points;
        points.reserve(std::size_t(n));
        for (long i = 0; i < n; ++i)
            points.push_back(LongPoint{ncRecord(records, i)->x, ncRecord(records, i)->y});
        MappingMovePointByStdPalette_sampling(points);
        // The cells were arranged by the import itself.
        ::gAutoDealed = 1;
    }
    DisposeHandle(records);
    return result;
}

} // namespace q7n::teach

// The target blocks of a new object, one per lighting picture, and the placing of the stamp the
// operator chose in its place.
#include <optional>

#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_view_step.h"
#include "checks/matching/template_diff.h"
#include "editor/boardview/nc_placement.h"
#include "editor/boardview/object_clipboard.h"
#include "editor/boardview/stamp_paste.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/lighting_state.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/pictures.h"
#include "teach/candidacy_search.h"
#include "teach/pic_analysis.h"

namespace q7n::teach {

namespace {

// Builds picture-analysis blocks from the area of an object, one for each lighting world that
// yields a result, or at most one when there is no DOAL lighting. Placing a chosen candidate
// either makes its stamp current and switches to the stamp tool, in NC mode, or pastes the stamp
// at the centre of the object's view rectangle. The object is then hidden by a flag, not deleted.
constexpr UInt8 kDOALWorldSet = 2;
constexpr UInt8 kFirstLightKind = 1;
constexpr UInt8 kLastLightKind = 5;
constexpr short kStampTool = 3;

} // namespace

std::vector<PicAnalysisBlock> makeObjPicParamFromObjWorld(OBJ** obj) {
    std::vector<PicAnalysisBlock> blocks;
    if (!obj || !*obj) return blocks;
    if (!gHasDOAL) {
        if (std::optional<PicAnalysisBlock> b = makeObjPicParamFromObj(obj)) blocks.push_back(*b);
        return blocks;
    }
    // The switch back to set 0 stands after the loop, so nothing in between may return early; the
    // loop skips a light with continue instead.
    SwitchWorld(kDOALWorldSet);
    doSGIdleIdle();
    SInt16 width = 0, height = 0;
    objPicParamSize(obj, &width, &height);
    const UInt8 zoomed = ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
    for (UInt8 kind = kFirstLightKind; kind <= kLastLightKind; ++kind) {
        GWorldPtr world = GetTargetWorld(kind, zoomed);
        if (!world) continue;
        PicHandle picture = getWorldPicture(world, (**obj).rect);
        std::optional<PicAnalysisBlock> b = makeObjPicParam(picture);
        if (picture) KillPicture(picture);
        // A light without a result adds no entry, so the position of a block in the vector does
        // not tell its light kind.
        if (!b) continue;
        setPicAnalysisSize(*b, width, height);
        blocks.push_back(*b);
    }
    SwitchWorld(0);
    return blocks;
}

short replaceObj_formStamp(OBJ** obj, const StampCandidate* chosen, bool ncMode) {
    if (!obj || !*obj || !chosen) return 0;
    // Looked up before anything changes: on failure the object stays visible.
    OBJ** stamp = getShapeObj2(short(chosen->z));
    if (!stamp) return 0;
    if (ncMode) {
        setgNowStampObj(stamp);
        boardview::ncModeHooks().changeToTool(kStampTool);
    } else {
        const Rect view = objViewRect(obj);
        const DoublePoint at{double((view.top + view.bottom) / 2), double((view.left + view.right) / 2)};
        const short angle = chosen->angle == 90 ? 270 : short(chosen->angle);
        setNowSpampCusAngle2(angle);
        if (OBJ** pasted = boardview::StampPastes(stamp, at, 1)) {
            FindPicByCV(pasted, ((**pasted).flags & kObjFlagZoomed) ? gVDWorld : gWorld);
            // The stored pack centre; the move-point corrections share its place in the record.
            (**pasted).originalCentreX = 0;
            (**pasted).originalCentreY = 0;
            boardview::copy_movePointZ_Block(pasted);
        }
        // The paste above needs degrees; afterwards the quarter-turn code is left behind. A chosen
        // angle of 90 pastes with 270 and leaves 270 / 90 = 3.
        setNowSpampCusAngle2(short(angle / 90));
    }
    (**obj).flags |= kObjFlagHidden;
    return 1;
}

} // namespace q7n::teach

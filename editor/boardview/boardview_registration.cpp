#include "editor/boardview/boardview_registration.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "camera/field_capture.h"
#include "camera/live_hooks.h"
#include "checks/matching/replace_color.h"
#include "editor/boardview/board_blocks.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/cell_capture.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/draw_pass.h"
#include "editor/boardview/draw_support.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/find_areas.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/frame_shapes.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/refind.h"
#include "editor/boardview/result_banner.h"
#include "editor/boardview/run_blocks.h"
#include "editor/boardview/take_pictures.h"
#include "editor/boardview/zoom_attribute.h"
#include "files/file_hooks.h"
#include "imaging/pixels/live_view.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/view_zoom.h"
#include "machine/loader_hooks.h"
#include "machine/stage_moves.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/group_frame.h"
#include "model/objects/group_hooks.h"
#include "model/settings/settings_hooks.h"
#include "model/stamps/pack_geometry.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/stamp_hooks.h"
#include "model/turns/cell_turn.h"
#include "model/turns/turn_hooks.h"
#include "platform/resources/resources.h"
#include "ui/quartz/quartz_drawing.h"
#include "ui/services/board_view_services.h"

namespace q7n::boardview {

void registerServices() {
    auto& edit = hooks::Hooks<model::ObjectEditHooks>::get();
    edit.pixelToRealZoom = [](long pixels, UInt8 zoomBit) { return pixelToRealZoom(pixels, zoomBit); };
    edit.sideObjSize = [](long side) { return GetSideObjSize(side); };
    hooks::Hooks<model::PackHooks>::get().offsetObj = [](OBJ** obj, long dh, long dv) {
        OffsetObj(obj, dh, dv);
    };
    model::turnHooks().selectionList = [](Rect* bounds) {
        long count = 0;
        std::vector<OBJ**> objs;
        Handle list = getSelList(&count, bounds);
        if (!list) return objs;
        for (long i = 0; i < count; ++i) {
            SelListEntry e{};
            std::memcpy(&e, *list + i * long(sizeof e), sizeof e);
            if (OBJ** o = obj::fromId<OBJ>(e.obj)) objs.push_back(o);
        }
        DisposeHandle(list);
        return objs;
    };
    hooks::Hooks<model::StampHooks>::get().arrangeBoardBlocks = [] { arrangeBlock(); };
    hooks::Hooks<files::BoardViewFileHooks>::get().arrangeBlock = [] { arrangeBlock(); };
    // Loading a program and the loader's program change drop the selection.
    hooks::Hooks<files::InspectionFileHooks>::get().resetSelObj = [] { resetSelObj(); };
    machine::loaderHooks().resetSelObj = [] { resetSelObj(); };

    auto& s = services::boardViewServices();
    s.pushBlock = [](long block, unsigned char on) { return pushBlock(block, on); };
    s.dispInspectResult = [](WindowRef window, short ok, unsigned long ticks, unsigned char paintBlack) {
        return dispInspectResult(window, ok, long(ticks), Boolean(paintBlack));
    };
    s.popBlock = [] { return popBlock(); };
    s.popZFocusWithBlock = [] { return popZFocusWithBlock(); };
    s.getRemainBlock = [] { return getRemainBlock(); };
    s.pushNGBlock = [] { pushNGBlock(); };
    s.popNGBlock = [](short block) { return popNGBlock(block); };
    s.ignoreThisBlock = [](short block, unsigned char on) { return ignoreThisBlock(block, on); };
    s.blockInMark = [](OBJ** mark) { return blockInMark(mark); };
    s.blockInMark2 = [](OBJ** mark) { return blockInMark2(mark); };
    s.setEnclosedBadMark = [](OBJ** mark, Rect* r) { setEnclosedBadMark(mark, r); };
    s.getMarkerInBlock = [](short kind, OBJ** obj) { return getMarkerInBlock(kind, obj); };
    s.arrangeBlock = [] { return arrangeBlock(); };
    s.manualAdjustMarker = [](WindowRef window, Point* where) { return manualAdjustMarker(window, where); };
    s.CaptreZoomUnZoom = [](LongPoint field, CGrafPtr port) { return CaptreZoomUnZoom(field, port); };
    s.SwitchZoomUnZoom = [](OBJ** obj, CGrafPtr port) { return SwitchZoomUnZoom(obj, port); };
    s.SwitchZoomUnZoomV3 = [](OBJ** obj) { return SwitchZoomUnZoomV3(obj); };
    s.selObj = [](OBJ** obj) { selObj(obj); };
    s.getNowDZoom2 = [] { return getNowDZoom2(); };
    s.DZoom2 = [](unsigned char level) { return DZoom2(level); };
    s.realToPixel = [](long a) { return realToPixel(a); };
    s.realToPixelZoom = [](long a, unsigned char zoomed) { return realToPixelZoom(a, zoomed); };
    s.pixelToRealZoom = [](long a, unsigned char zoomed) { return pixelToRealZoom(a, zoomed); };
    s.pixelToRealForDistZoom = [](long a, unsigned char zoomed) { return pixelToRealForDistZoom(a, zoomed); };
    s.GetInTvObjeFrame = [](OBJ** obj, Rect* r, short toZoomed) {
        return GetInTvObjeFrame(obj, r, toZoomed);
    };
    s.ClearObjRefcon = [] { ClearObjRefcon(); };
    s.OffsetObj = [](OBJ** obj, long dh, long dv) { OffsetObj(obj, dh, dv); };
    s.OffsetObjExceptCash = [](OBJ** obj, long dh, long dv) { OffsetObjExceptCash(obj, dh, dv); };
    s.SetMovePoint = [](OBJ** obj, long x, long y) { SetMovePoint(obj, x, y); };
    s.ReSizeObj = [](OBJ** obj, Rect frame) { return ReSizeObj(obj, frame); };
    s.drawObj = [](CGrafPtr port) { return drawObj(port); };
    s.DrawObjFrame = [](CGrafPtr port, OBJ** obj, short kind, Rect r, unsigned char mode, int angle, int dh,
                        int dv) { DrawObjFrame(port, obj, kind, r, mode, angle, dh, dv); };
    s.RepositionSelectObjs = [] { return RepositionSelectObjs(); };
    s.doFindObj = [](GWorldPtr world, GWorldPtr reference, Rect* frame, Rect* refRect, long range,
                     long halfWidth, Boolean unused) {
        doFindObj(world, reference, frame, refRect, range, halfWidth, unused);
    };
    s.doGrade = [](PixMapHandle pixels, Rect* area, OBJ** obj) { doGrade(pixels, area, obj); };
    s.doGradeCode = [](PixMapHandle pixels, Rect* area, short code) { doGrade(pixels, area, code); };
    s.frameColor = [](short index) { frameColor(index); };
    s.drawCrossLine = [](CGrafPtr port, Rect* area, unsigned char atCentre) {
        drawCrossLine(port, area, atCentre);
    };
    // Capture at a move point, the run's remaining objects and the object pictures.
    s.moveAndCaptre = [](WindowRef window, GWorldPtr world, LongPoint target) {
        return camera::moveAndCaptre(window, world, target);
    };
    s.moveAndCaptreZoom = [](WindowRef window, GWorldPtr world, LongPoint target, Boolean zoom) {
        return camera::moveAndCaptre(window, world, target, zoom);
    };
    s.waitCaptreDelay = [](WindowRef window) { camera::waitCaptreDelay(window); };
    s.reCapture_Frame = [](UInt32 lastMicros, float frameRate) {
        return camera::reCapture_Frame(lastMicros, frameRate);
    };
    s.HasNoFinishObj = [] { return HasNoFinishObj(); };
    s.addObjPicture = [](GWorldPtr world, OBJ** obj, Boolean with180) {
        return addObjPicture(world, obj, with180);
    };
    // The idle step's lighting-world switch: the selected object, or the object under the mouse.
    s.SwitchWorldSelected = [](Point mouse) { SwitchWorld(gSelObj, mouse); };
    s.SwitchWorldUnderMouse = [](Point mouse) {
        short part = 0;
        SwitchWorld(findObj(mouse, &part), mouse);
    };
    model::turnHooks().capture = [](WindowPtr window, OBJ** obj) { return doCapture(window, obj) != 0; };

    // The live view draws the objects into the board world; the preference record gets the
    // frame colours' defaults from here.
    hooks::Hooks<camera::LiveOverlayHooks>::get().objects = [](short) { drawObjToWorld(gWorld); };
    auto& settings = hooks::Hooks<model::SettingsHooks>::get();
    settings.iniFrameColor = [] { iniFrameColor(); };
    settings.iniFrameColor2 = [] { iniFrameColor2(); };

    // Group instances: what stretching and find areas need of the view (moves and resizes, view
    // coordinates, the visible area, colours and icons).
    hooks::Hooks<model::ObjectEditHooks>::get().reSizeObj = [](OBJ** obj, Rect r) { ReSizeObj(obj, r); };
    auto& group = model::groupHooks();
    group.offsetObj = [](OBJ** obj, long dh, long dv) { OffsetObj(obj, dh, dv); };
    group.rectToViewRect = [](Rect* r, OBJ** obj) { return ::RectToViewRect(r, obj); };
    // The way back: the view conversion is a scale and a shift on each axis, read off two points.
    group.viewRectToRect = [](Rect* r, OBJ** obj) {
        Rect zero{0, 0, 0, 0}, far{1000, 1000, 1000, 1000};
        ::RectToViewRect(&zero, obj);
        ::RectToViewRect(&far, obj);
        const double sv = (far.top - zero.top) / 1000.0, sh = (far.left - zero.left) / 1000.0;
        if (sv == 0 || sh == 0) return;
        auto back = [](short c, short shift, double scale) {
            return SInt16(std::lround((c - shift) / scale));
        };
        *r = Rect{back(r->top, zero.top, sv), back(r->left, zero.left, sh), back(r->bottom, zero.top, sv),
                  back(r->right, zero.left, sh)};
    };
    group.getNowDZoom2 = [] { return short(getNowDZoom2()); };
    group.visibleRect = [] { return currentTvRect(); };
    group.frameColor = [](short index) { frameColor(index); };
    group.iconAvailable = [](short number) {
        std::error_code ec;
        return std::filesystem::is_regular_file(res::folder() / "cicn" / (std::to_string(number) + ".png"),
                                                ec);
    };
    group.plotIcon = [](short number, Point at) {
        draw::plotIcon(number, Rect{at.v, at.h, SInt16(at.v + 4), SInt16(at.h + 4)});
    };
    group.areaMeasureDrawRgn = [] { return gAreaMeasureDrawRgn != 0; };
    group.replaceInsideRect = [](Rect area, short percent, short size) {
        Rect inside = area, sample = area;
        ReplaceMakeInsideRect(&area, &inside, &sample, percent, size);
        return inside;
    };

    // A pack's children are drawn with the board view's frames, zoom and view rectangle.
    auto& packs = hooks::Hooks<model::PackHooks>::get();
    packs.rectToViewRect = [](Rect* r, OBJ** obj, bool boardViewAsZoom) {
        RectToViewRect(r, obj);
        if (!boardViewAsZoom) return;
        // The zoomed view's shift from the zoom rectangle to the board view is taken back.
        Rect shift{0, 0, 0, 0};
        adjustViewPosition(&shift, inspection::viewZoomState().zoomState);
        OffsetRect(r, short(-shift.left), short(-shift.top));
    };
    packs.clearPackHits = [] { setPackInObj(nullptr); };
    packs.getNowDZoom2 = [] { return getNowDZoom2(); };
    packs.DZoom2 = [](unsigned char level) { DZoom2(level); };
    packs.tvRect = [] { return currentTvRect(); };
    packs.drawObjFrame2 = [](CGrafPtr port, OBJ** obj, Rect r, short style, int angle, int dh, int dv) {
        DrawObjFrame2(port, obj, r, style, angle, dh, dv);
    };
    packs.frameColor = [](short index) { frameColor(index); };
    packs.getFramePensize = [] { return getFramePensize(); };
    packs.setFramePensize = [](short size) { setFramePensize(size); };
    packs.fillPath = [](CGrafPtr port, const Point* points, int count, Rect bounds, float r, float g,
                        float b) {
        CGDrawPath(port, points, count, &bounds, r, g, b, 1.0f, 1.0f, 0.0f, 0, Point{0, 0}, 1);
    };
    // Copies, arrays and the cell: the selection, move points, conversions and the view.
    auto& dup = model::dupHooks();
    dup.selection = [] {
        Rect bounds{};
        return model::turnHooks().selectionList(&bounds);
    };
    dup.setMovePoint = [](OBJ** obj, long x, long y) { SetMovePoint(obj, x, y); };
    dup.offsetMovePoint = [](OBJ** obj, long dx, long dy) { OffsetMovePoint(obj, dx, dy); };
    dup.arrangeBlock = [] { return arrangeBlock(); };
    dup.toBoard = [](long pixels, UInt8 zoomBit) { return pixelToRealZoom(pixels, zoomBit); };
    dup.toPixel = [](long board, UInt8 zoomBit) { return realToPixelZoom(board, zoomBit); };
    dup.tvRect = [] { return currentTvRect(); };
    dup.rectToViewRect = [](Rect* r, OBJ** obj) { ::RectToViewRect(r, obj); };
    dup.clearPackChildren = [](OBJ** pack) { ClearSymbolForDupCell(pack); };
    dup.previewFrame = [](WindowPtr, OBJ** obj, Rect r) { drawObjFrameForArrayPreview(obj, &r); };
    dup.checkMoveLimit = [](LongPoint p, long margin) { return checkMoveLimit(p, margin); };
    dup.realPos = [] { return getRealPos(); };
    dup.offsetMarkingLine = [](LongPoint d) { offsetMarkingLine(d); };
    auto& cell = model::cellTurnHooks();
    cell.tvRect = [] { return currentTvRect(); };
    cell.offsetMovePoint = [](OBJ** obj, long dx, long dy) { OffsetMovePoint(obj, dx, dy); };
    cell.toBoard = [](long pixels, UInt8 zoomBit) { return pixelToRealZoom(pixels, zoomBit); };
    cell.toPixel = [](long board, UInt8 zoomBit) { return realToPixelZoom(board, zoomBit); };
}

} // namespace q7n::boardview

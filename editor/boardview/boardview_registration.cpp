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
#include "editor/boardview/board_sides.h"
#include "editor/boardview/cell_capture.h"
#include "editor/boardview/drag_tracking.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/draw_new_objects.h"
#include "editor/boardview/draw_pass.h"
#include "editor/boardview/draw_support.h"
#include "editor/boardview/exten_buttons.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/find_areas.h"
#include "editor/boardview/fit_tv_size.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/frame_shapes.h"
#include "editor/boardview/key_moves.h"
#include "editor/boardview/marker_adjustment.h"
#include "editor/boardview/nc_placement.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/object_clipboard.h"
#include "editor/boardview/object_state.h"
#include "editor/boardview/picture_list.h"
#include "editor/boardview/preview_strip.h"
#include "editor/boardview/refind.h"
#include "editor/boardview/result_banner.h"
#include "editor/boardview/result_frames.h"
#include "editor/boardview/stamp_paste.h"
#include "editor/boardview/take_pictures.h"
#include "editor/boardview/zoom_attribute.h"
#include "files/file_hooks.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/quartz/quartz_drawing.h"
#include "inspection/board_view_port.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/results/result_hooks.h"
#include "inspection/view_zoom.h"
#include "machine/loader_hooks.h"
#include "machine/stage_moves.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/group_frame.h"
#include "model/objects/group_hooks.h"
#include "model/settings/settings_hooks.h"
#include "model/shell_state.h"
#include "model/stamps/pack_geometry.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/stamp_hooks.h"
#include "model/turns/turn_hooks.h"
#include "platform/resources/resources.h"

namespace q7n::boardview {

void registerServices() {
    // A program loaded on another TV picture size is fitted to it.
    hooks::Hooks<files::WholeBoardFileHooks>::get().offsetForLargeScreen = [] { OffsetForLargeScreen(); };
    // NC placement mode and the join step.
    registerNCPlacement();
    auto& edit = hooks::Hooks<model::ObjectEditHooks>::get();
    edit.sideObjSize = [](long side) { return GetSideObjSize(side); };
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
    // Loading a program and the loader's program change drop the selection.
    hooks::Hooks<files::InspectionFileHooks>::get().resetSelObj = [] { resetSelObj(); };

    model::turnHooks().captureObject = [](WindowPtr window, OBJ** obj) {
        return doCapture(window, obj) != 0;
    };

    // The live view draws the objects into the board world; the preference record gets the
    // frame colours' defaults from here.
    hooks::Hooks<camera::LiveOverlayHooks>::get().objects = [](short) { drawObjToWorld(gWorld); };
    // The blend picture for morphing edits gets the objects too.
    auto& live = hooks::Hooks<camera::LiveViewHooks>::get();
    live.drawObjToWorld = [](GWorldPtr world) { drawObjToWorld(world); };
    auto& settings = hooks::Hooks<model::SettingsHooks>::get();
    settings.iniFrameColor = [] { iniFrameColor(); };
    settings.iniFrameColor2 = [] { iniFrameColor2(); };

    // Group instances: what stretching and find areas need of the view (moves and resizes, view
    // coordinates, the visible area, colours and icons).
    hooks::Hooks<model::ObjectEditHooks>::get().reSizeObj = [](OBJ** obj, Rect r) { ReSizeObj(obj, r); };
    auto& group = model::groupHooks();
    group.offsetObj = [](OBJ** obj, long dh, long dv) { OffsetObj(obj, dh, dv); };
    group.rectToViewRectScale = [](Rect* r, OBJ** obj) { return ::RectToViewRect(r, obj); };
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
    packs.childRectToViewRect = [](Rect* r, OBJ** obj, bool boardViewAsZoom) {
        RectToViewRect(r, obj);
        if (!boardViewAsZoom) return;
        // The zoomed view's shift from the zoom rectangle to the board view is taken back.
        Rect shift{0, 0, 0, 0};
        adjustViewPosition(&shift, inspection::viewZoomState().zoomState);
        OffsetRect(r, short(-shift.left), short(-shift.top));
    };
    packs.clearPackHits = [] { setPackInObj(nullptr); };
    packs.DZoom2 = [](unsigned char level) { DZoom2(level); };
    packs.drawObjFrame2 = [](CGrafPtr port, OBJ** obj, Rect r, short style, int angle, int dh, int dv) {
        DrawObjFrame2(port, obj, r, style, angle, dh, dv);
    };
    packs.getFramePensize = [] { return getFramePensize(); };
    packs.setFramePensize = [](short size) { setFramePensize(size); };
    // Copies, arrays and the cell: the selection, move points and the view.
    auto& dup = model::dupHooks();
    dup.selection = [] {
        Rect bounds{};
        return model::turnHooks().selectionList(&bounds);
    };
    dup.setMovePoint = [](OBJ** obj, long x, long y) { SetMovePoint(obj, x, y); };
    dup.offsetMovePoint = [](OBJ** obj, long dx, long dy) { OffsetMovePoint(obj, dx, dy); };
    dup.arrangeBlock = [] { return arrangeBlock(); };
    dup.rectToViewRect = [](Rect* r, OBJ** obj) { ::RectToViewRect(r, obj); };
    dup.clearPackChildren = [](OBJ** pack) { ClearSymbolForDupCell(pack); };
    dup.previewFrame = [](WindowPtr, OBJ** obj, Rect r) { drawObjFrameForArrayPreview(obj, &r); };
    dup.checkMoveLimit = [](LongPoint p, long margin) { return checkMoveLimit(p, margin); };
    dup.realPos = [] { return getRealPos(); };
    dup.offsetMarkingLine = [](LongPoint d) { offsetMarkingLine(d); };

    registerObjectClipboard();
    registerStampPaste();
    registerBoardSides();
    registerKeyMoves();
    // The program save makes the marked objects' pictures their stamps'.
    hooks::Hooks<files::BoardViewFileHooks>::get().refreshGoldStampPictures = [] { auto_gold_stamp_pic(); };
    // The extension buttons act in the main window.
    inspection::boardViewPort().extenButton = [](OBJ** obj, short command) {
        extenButton(gMainWin, obj, command);
    };
    // The review images show the object's pictures in the preview strip's grid.
    inspection::resultHooks().preViewPicDrawAll = [](OBJ** obj, Rect* strip, short hilite) {
        if (strip) preViewPicDrawAll(obj, *strip, hilite);
    };
    // The group trackers show their drag distance in the position meter as the object drag does.
    hooks::Hooks<model::GroupHooks>::get().drawTrackXYMeter = [](Point now, Point start, short halve) {
        drawTrackXYMeter(now, start, halve);
    };
    // The marker editor's rubber band.
    registerDrawNewObjects();
    // The score texts and result frames of the judged objects.
    registerResultFrames();
}

} // namespace q7n::boardview

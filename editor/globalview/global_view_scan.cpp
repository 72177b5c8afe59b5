// The global view scan. The order of the steps matters: every question and the memory check come
// before the side's record is replaced, so that a refusal leaves the old picture; the capture
// flags and the side lamp are put back on every path that changed them (ScanRestore below).
#include "editor/globalview/global_view_scan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "camera/camera_kind.h"
#include "camera/digital_zoom.h"
#include "camera/field_capture.h"
#include "camera/live_capture.h"
#include "camera/live_view_step.h"
#include "camera/up_down_cam.h"
#include "editor/boardview/board_coords.h"
#include "editor/globalview/global_view.h"
#include "editor/globalview/hd_image.h"
#include "editor/globalview/map_sets.h"
#include "files/program_file.h"
#include "files/program_records.h"
#include "files/variation_menu.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "inspection/run/board_counts.h"
#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/fixed_positions.h"
#include "machine/lighting_state.h"
#include "machine/linear_encoder.h"
#include "machine/machine_events.h"
#include "machine/robo_mk_edit.h"
#include "machine/side_lamp.h"
#include "machine/stage_moves.h"
#include "machine/stage_readback.h"
#include "model/objects/board_display.h"
#include "model/objects/move_area.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/settings/user_levels.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/command_buttons.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/progress_bar.h"

SInt32 zMoveMapflag = 0;

namespace q7n::globalview {

namespace scan {

// A button title as the older alert calls take it.
struct PascalText {
    explicit PascalText(const char* text) { CopyCStringToPascal(text, s); }
    Str255 s;
};

// The grid of step 5: fields of one camera frame each, two more than the move area needs in each
// direction, so that objects at the area's edges lie well inside the picture. False when the
// field size is unknown (nothing to divide by).
static bool setGrid(GlobalView& v, const LongRect& area) {
    if (gXWinmm <= 0 || gYWinmm <= 0) return false;
    v.stepX = gXWinmm;
    v.stepY = gYWinmm;
    v.scale = double(v.cellRect.right) / double(v.stepX);
    v.startX = area.left;
    v.startY = area.top;
    v.columns = (area.right - area.left) / v.stepX + 2;
    v.rows = (area.bottom - area.top) / v.stepY + 2;
    return true;
}

// Cell size of the picture by the display (step 4); a later rule overrides an earlier one.
static void setCellSize(GlobalView& v) {
    short width = 160, height = 120;
    if (gWorld) {
        const Rect b = (**GetGWorldPixMap(gWorld)).bounds;
        if (b.bottom - b.top == 960) width = 192, height = 108;
    }
    if (isRenewalWindowFace & 0x10) width = 192, height = 192;
    if (isRenewalWindowFace & 0x40)
        width = 240, height = 200;
    else if (isRenewalWindowFace & 0x20)
        width = 204, height = 153;
    v.cellRect = Rect{0, 0, height, width};
}

// What the scan changes of the machine and puts back on every path.
class ScanRestore {
public:
    ~ScanRestore() { restore(); }
    void lampOn() {
        q7n::machine::setSideLamp(1);
        lamp_ = true;
    }
    void quietCapture() {
        errorOff_ = mmcb_max_min_error_off;
        teliOver_ = gAllowTeliScreenOver;
        mmcb_max_min_error_off = 1;
        gAllowTeliScreenOver = 0;
        capture_ = true;
    }
    void restore() {
        if (capture_) {
            mmcb_max_min_error_off = errorOff_;
            gAllowTeliScreenOver = teliOver_;
            capture_ = false;
        }
        if (lamp_) {
            if (gHasDOAL2 && gMMCBIs198_RGB)
                gSideLampFF_Mode = 0;
            else
                q7n::machine::setSideLamp(0);
            lamp_ = false;
        }
    }

private:
    bool lamp_ = false, capture_ = false;
    short errorOff_ = 0;
    UInt8 teliOver_ = 0;
};

// Fills r of w with black (the foreground colour of an erased port).
static void paintBlack(GWorldPtr w, const Rect& r) {
    const q7n::qd::SavedGWorld saved;
    SetGWorld(w, nullptr);
    ForeColor(blackColor);
    PaintRect(&r);
}

// The grabbed frame moved right by dx pixels inside r of w, the uncovered strip at the left black:
// the frame of a field beyond the X travel grabbed at the limit.
static void shiftRight(GWorldPtr w, const Rect& r, long dx) {
    if (dx <= 0) return;
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect b = (**pm).bounds;
    Rect in = r;
    SectRect(&in, &b, &in);
    const long width = in.right - in.left;
    const long bytes = GetPixDepth(pm) / 8;
    if (width <= 0 || bytes <= 0) return;
    const long moved = std::min(dx, width);
    auto* base = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm));
    for (long y = in.top; y < in.bottom; ++y) {
        std::uint8_t* row =
            base + std::ptrdiff_t(y - b.top) * GetPixRowBytes(pm) + (in.left - b.left) * bytes;
        std::memmove(row + moved * bytes, row, std::size_t((width - moved) * bytes));
    }
    paintBlack(w, Rect{in.top, in.left, in.bottom, short(in.left + moved)});
}

} // namespace scan

void pasteGlobalViewField(GWorldPtr frame, const Rect& src, GWorldPtr picture, const Rect& dst) {
    PixMapHandle sp = GetGWorldPixMap(frame), dp = GetGWorldPixMap(picture);
    const Rect sb = (**sp).bounds, db = (**dp).bounds;
    const int sw = src.right - src.left, sh = src.bottom - src.top;
    const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    const bool inside = src.left >= sb.left && src.top >= sb.top && src.right <= sb.right &&
                        src.bottom <= sb.bottom && dst.left >= db.left && dst.top >= db.top &&
                        dst.right <= db.right && dst.bottom <= db.bottom;
    if (GetPixDepth(sp) != 16 || GetPixDepth(dp) != 16 || !inside) {
        CopyBits(reinterpret_cast<const BitMap*>(*sp), reinterpret_cast<const BitMap*>(*dp), &src, &dst,
                 srcCopy, nullptr);
        return;
    }
    // The toolbox's nearest-pixel rule (column x reads src.left + x * sw / dw), on whole 16-bit
    // words: a plain copy between two 16-bit maps moves the stored word unchanged.
    std::vector<int> columns(std::size_t(dw), 0);
    for (int x = 0; x < dw; ++x)
        columns[std::size_t(x)] = (src.left - sb.left) + int(std::int64_t(x) * sw / dw);
    const auto* sbase = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(sp));
    auto* dbase = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(dp));
    const std::ptrdiff_t srb = GetPixRowBytes(sp), drb = GetPixRowBytes(dp);
    for (int y = 0; y < dh; ++y) {
        const int sy = (src.top - sb.top) + int(std::int64_t(y) * sh / dh);
        const auto* in = reinterpret_cast<const std::uint16_t*>(sbase + sy * srb);
        auto* out =
            reinterpret_cast<std::uint16_t*>(dbase + (dst.top - db.top + y) * drb) + (dst.left - db.left);
        for (int x = 0; x < dw; ++x) out[x] = in[columns[std::size_t(x)]];
    }
}

} // namespace q7n::globalview

using namespace q7n::globalview;

namespace q7n::globalview::scan {

// The camera frame's size in pixels (the live view's rectangle).
static std::pair<long, long> frameSize() {
    const Rect tv = ::tvRect;
    return {long(tv.right - tv.left), long(tv.bottom - tv.top)};
}

// The high-resolution question (step 6). 255 to stop; otherwise `hd` and `readBack` are set.
static UInt8 askHighResolution(std::int64_t wf, std::int64_t hf, bool* hd, bool* readBack) {
    Str255 message;
    GetIndString(message, 129, 2);
    if (wf >= 65536 || hf >= 65536) {
        return CautionX(message, PascalText("OK").s, PascalText("Cancel").s) == 1 ? 0 : 255;
    }
    *readBack = (wf * 16 + 7) / 8 * hf < (std::int64_t(1) << 29);
    const short button =
        NoteX(message, PascalText("OK").s, PascalText("Cancel").s, PascalText("by high density").s);
    DebugPrintfWithTime("[UI Operation] makeGlobalView(canMakeHD) btn:%d", int(button));
    switch (button) {
    case 1:
        return 0;
    case 3:
        *hd = true;
        return 0;
    case 2:
        q7n::ui::hiliteButton(10, 0);
        return 255;
    default:
        return 255;
    }
}

struct ScanGrid {
    GlobalView v{};
    long xTravel = 0;
    std::int64_t wf = 0, hf = 0; // the full-size image
    bool hd = false;
};

// Step 21 for one field: 1 when the field was grabbed (or painted), 0 to stop the scan.
static bool scanField(WindowRef w, const ScanGrid& g, GWorldPtr picture, long c, long r, long done) {
    const GlobalView& v = g.v;
    const long x = v.startX + c * v.stepX, y = v.startY + r * v.stepY;
    long shift = 0;
    bool painted = false;
    auto moved = [](long tx, long ty) {
        mmcb_max_min_error_result = 0;
        return Aptp(tx, ty) || mmcb_max_min_error_result != 0;
    };
    if (checkMoveLimit(LongPoint{SInt32(x), SInt32(y)}, 0)) {
        if (!moved(x, y)) return false;
        if (getHasUpDownCam() == 3 && zMoveMapflag == 1 && checkMovableZAxisAtRealPos())
            moveZofnearPoint(LongPoint{SInt32(x), SInt32(y)});
    } else {
        painted = true;
        if (x - g.xTravel < v.stepX && checkMoveLimit(LongPoint{SInt32(g.xTravel), SInt32(y)}, 0)) {
            if (!moved(g.xTravel, y)) return false;
            if (mmcb_max_min_error_result == 0) shift = x - g.xTravel, painted = false;
        }
    }
    if (getCommandPeriod() || CheckStop()) return false;
    Str255 progress;
    GetIndString(progress, 135, 1);
    drawProgressBar(v.columns * v.rows, done, progress);

    const Rect tv = ::tvRect;
    if (painted) {
        const Rect all = (**GetGWorldPixMap(gWorld)).bounds;
        paintBlack(gWorld, all);
    } else {
        doSGUpdate2();
        if (c == 0 && (isFWVideo == 3 || isFWVideo == 4)) q7n::camera::waitCaptreDelay(w);
        q7n::camera::waitCaptreDelay(w);
        if (gFrameRate == 15) doSGIdleIdle();
        if (shift != 0) shiftRight(gWorld, tv, q7n::boardview::realToPixelZoom(shift, 0));
    }
    const LongRect field = globalViewFieldRect(v.viewRect.right, v.viewRect.bottom, v.columns, v.rows, c, r);
    pasteGlobalViewField(gWorld, tv, picture,
                         Rect{short(field.top), short(field.left), short(field.bottom), short(field.right)});
    if (g.hd) {
        const LongRect cell = globalViewFieldRect(long(g.wf), long(g.hf), v.columns, v.rows, c, r);
        WriteHDImage(gWorld, tv, cell);
    }
    gWorld2gMainWin(gWorld);
    return true;
}

} // namespace q7n::globalview::scan

UInt8 makeGlobalView(WindowRef w) {
    using namespace q7n::globalview::scan;
    const long side = gSide;
    ScanGrid g;
    GlobalView& v = g.v;
    v.cellRect = Rect{0, 0, 120, 160};
    v.depth = kGlobalViewDepth;
    v.labelFlags = kGlobalViewLabelFlags;

    // The object store has a side more than the table of records: that side gets no picture.
    if (side < 0 || side >= kGlobalViewCount) return 255;
    if (getUserLevel() == 1) return 255;
    LongRect area{};
    if (!getMoveAreaRect(&area)) return 255;
    setCellSize(v);
    if (!setGrid(v, area)) return 255;

    const auto [frameW, frameH] = frameSize();
    g.wf = std::int64_t(v.columns) * frameW;
    g.hf = std::int64_t(v.rows) * frameH;
    bool readBack = false;
    if (askHighResolution(g.wf, g.hf, &g.hd, &readBack) != 0) return 255;

    if (!ConfirmationOutOfHome() || !eventOut(10)) return 255;
    FWAutoCalib2(0);
    const Rect screen = globalViewUsableScreen(true);

    q7n::machine::roboMKEditHooks().doUpdate(w);
    const q7n::qd::SavedPort saved;
    if (!getMoveAreaRect(&area)) return 255;
    ScanRestore restore;
    if (CMMCB::singleton->hasUVSideLighting()) restore.lampOn();

    LongRect kept = area;
    setGrid(v, area);
    long wp = long(v.cellRect.right) * v.columns, hp = long(v.cellRect.bottom) * v.rows;

    // A grid that runs past the X travel is moved back inside it when the board allows.
    g.xTravel = q7n::prefs::read<SInt32>(kPrefStageTravelX);
    const long areaW = area.right - area.left, areaH = area.bottom - area.top;
    const LongPoint past = machineOffsetPoint(LongPoint{SInt32((areaW / v.stepX + 1) * v.stepX + v.startX),
                                                        SInt32((areaH / v.stepY + 1) * v.stepY + v.startY)});
    if (!checkMoveLimit(past, 0) && past.h > g.xTravel) {
        const long overshoot = past.h - g.xTravel;
        const long back = (overshoot + 9) / 10 * 10;
        kept.left -= SInt32(back);
        kept.right -= SInt32(back);
        if (kept.left > std::min<long>(0, q7n::prefs::read<SInt32>(kPrefStageLowestX))) {
            DebugPrintfWithTime("[Log] GlobalView aidPositin (%ld,%ld)->(%ld,%ld)", long(v.startX),
                                long(v.startY), long(kept.left), long(kept.top));
            v.startX = kept.left;
            v.startY = kept.top;
        }
    }

    const short index = hdSideIndex(side);
    if (g.hd) {
        vImage_Buffer b{nullptr, vImagePixelCount(g.hf), vImagePixelCount(g.wf), std::size_t(g.wf) * 2};
        OpenHDImage(&b);
    } else {
        ClearBigGVWD(index);
        Delete_BigGVFiler(&gFs, index);
    }

    long cellW = v.cellRect.right, cellH = v.cellRect.bottom;
    fitGlobalView(screen.right - screen.left, screen.bottom - screen.top, &wp, &hp, &cellW, &cellH, &v.scale);
    v.cellRect = Rect{0, 0, short(cellH), short(cellW)};
    v.viewRect = Rect{0, 0, short(hp), short(wp)};

    if (getLeftMemorySize() < wp * hp * 2) return UInt8(memLessMsg());

    // The reset record carries the label-and-mirror word the settings keep for the side.
    iniGlobalView(short(side));
    v.labelFlags = gGView[side].labelFlags;
    v.world = 0;
    gGView[side] = v;
    GlobalView& record = gGView[side];

    q7n::camera::DZoom2(0);
    restore.quietCapture();

    GWorldPtr picture = nullptr;
    bool made = false;
    if (MyNewGWorld(&picture, kGlobalViewDepth, &record.viewRect) != noErr || !picture) {
        picture = nullptr;
        memLessMsg();
    } else {
        made = true;
        record.world = gvWorldId(picture);
        PixMapHandle pm = GetGWorldPixMap(picture);
        LockPixels(pm);
        record.depth = kGlobalViewDepth;
        {
            const q7n::qd::SavedGWorld savedWorld(picture);
            BackColor(whiteColor);
            EraseRect(&record.viewRect);
        }
        closeProgressBar();

        long done = 0;
        bool going = true;
        for (long r = 0; going && r < record.rows; ++r)
            for (long c = 0; going && c < record.columns; ++c) {
                going = scanField(w, g, picture, c, r, done);
                if (going) ++done;
            }

        UnlockPixels(pm);
        closeProgressBar();
        if (g.hd) {
            if (readBack) ReadHDImage(picture, record.viewRect, LongRect{0, 0, SInt32(g.wf), SInt32(g.hf)});
            Append_BigGVName();
            gIsNewHDImage[index] = 1;
        }
    }

    restore.restore();
    q7n::model::boardDisplay::updateMap();
    ++upedconfig;
    return made ? 0 : 255;
}

long moveZofnearPoint(LongPoint p) {
    OBJ** nearest = nullptr;
    double best = std::numeric_limits<double>::infinity();
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        const double dx = double((**o).moveX) - double(p.h), dy = double((**o).moveY) - double(p.v);
        const double d = dx * dx + dy * dy;
        if (d < best) best = d, nearest = o;
    }
    if (!nearest) return 0;
    const LongPoint at{(**nearest).moveX, (**nearest).moveY};
    if (existZFocusStampPlane()) {
        const long focus = zFocusUpDownCell(at, 1);
        if (focus > 0) return focus;
        const long automatic = zAutoFocusUpDownCell(at, 1);
        if (automatic > 0) return automatic;
        moveUpDownCam(0);
        return focus;
    }
    if ((**nearest).blockFlags & kObjBlockSpecial) moveUpDownCam((**nearest).zMovePoint);
    return 1;
}

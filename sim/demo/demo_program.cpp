// Teaching the demo program: every picture is cut from a 16-bit world holding the nominal board's
// view of the object's field, the way the board view cuts an object's picture from the camera
// world, and the program goes to its file through the program save.
#include "sim/demo/demo_program.h"

#include <cstring>
#include <random>
#include <string>

#include "files/files.h"
#include "files/model_variation.h"
#include "inspection/markers/marker_search.h"
#include "model/markers/marker_record.h"
#include "model/model.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::sim::demo {

namespace {

// Margin of an object's frame around its part's body, view pixels.
constexpr int kFrameMargin = 6;
// Half size of a marker's search window, view pixels.
constexpr int kMarkerWindowHalf = 40;
// The grey level (percent of full scale) below which a dark marker's pixels count.
constexpr SInt32 kDarkMarkerLevel = 16;
// The seed of the demo objects' ids.
constexpr std::uint32_t kObjectIdSeed = 5113;

Rect viewBounds(const DemoOptics& o) {
    return Rect{SInt16(o.viewTop), SInt16(o.viewLeft), SInt16(o.viewTop + o.viewHeight),
                SInt16(o.viewLeft + o.viewWidth)};
}

} // namespace

void putBgrPixels(GWorldPtr world, const cv::Mat& bgr) {
    PixMapHandle pm = GetGWorldPixMap(world);
    auto* base = reinterpret_cast<unsigned char*>(GetPixBaseAddr(pm));
    const long rowBytes = GetPixRowBytes(pm);
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            const unsigned v = unsigned(p[2] >> 3) << 10 | unsigned(p[1] >> 3) << 5 | unsigned(p[0] >> 3);
            unsigned char* q = base + y * rowBytes + 2 * x;
            q[0] = UInt8(v >> 8);
            q[1] = UInt8(v);
        }
}

GWorldPtr viewWorld(const DemoOptics& o, const cv::Mat& view) {
    Rect bounds = viewBounds(o);
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 16, &bounds, nullptr, nullptr, 0) != noErr || !world) return nullptr;
    putBgrPixels(world, view);
    return world;
}

namespace {

MarkerRec taughtMarker(const DemoOptics& optics, const DemoMarker& m, bool dark) {
    MarkerRec r{};
    markers::setField(r, kMarkerSearchRect, markerWindow(optics));
    markers::setField(r, kMarkerNominalSize, Point{SInt16(m.diameter), SInt16(m.diameter)});
    iniMarker(&r);
    markers::setField<SInt16>(r, kMarkerType, 1);
    if (dark) {
        // Found by grey level instead of the colour match: darker than a sixth of full scale.
        markers::setField<SInt16>(r, kMarkerBWType, 4);
        markers::setField<SInt32>(r, kMarkerBWLevel, kDarkMarkerLevel);
        markers::setField<SInt16>(r, kMarkerColor, 0);
    }
    markers::setField<SInt32>(r, kMarkerX, SInt32(m.centre.x));
    markers::setField<SInt32>(r, kMarkerY, SInt32(m.centre.y));
    return r;
}

// Objects are made as the system makes a new one (newObj: at the tail of side A, with the
// preference record's cell size); what the operator sets when teaching is filled in after.
OBJ** newMarkerObject(const DemoOptics& optics, const DemoMarker& m, int which, const MarkerRec& rec,
                      bool hidden) {
    OBJ** o = newObj();
    if (!o) return nullptr;
    (**o).kind = SInt16(which == 0 ? -1 : -2);
    (**o).moveX = SInt32(m.centre.x);
    (**o).moveY = SInt32(m.centre.y);
    (**o).rect = markerWindow(optics);
    (**o).kindRect = (**o).rect;
    if (hidden) (**o).flags |= kObjFlagHidden;
    Handle bm = NewHandleClear(long(kBlockMarkerSize));
    if (!bm) return nullptr;
    reinterpret_cast<BlockMarker*>(*bm)->marker = rec;
    (**o).blockMarker = HandleToId(bm);
    clearInfo(o);
    setObjName(o, which == 0 ? "FM1" : "FM2");
    return o;
}

OBJ** newPart(const DemoBoard& board, const DemoPart& part, long number, GWorldPtr world) {
    OBJ** o = newObj();
    if (!o) return nullptr;
    (**o).kind = part.kind == PartKind::Rect ? kKindRECT : kKindOVAL;
    (**o).rect = partFrame(board, part);
    (**o).moveX = SInt32(part.cell.x);
    (**o).moveY = SInt32(part.cell.y);
    (**o).searchMargin = SInt8(board.searchRange);
    (**o).searchMargins = UInt16(board.searchRange | board.searchRange << 8);
    (**o).score = 100;
    clearInfo(o);
    setObjNumber(o, number);
    setObjName(o, part.name.c_str());
    PicHandle pic = getWorldPicture(world, (**o).rect);
    if (!pic || !addPic(o, pic)) return nullptr;
    return o;
}

// The configuration of a desktop machine: the defaults, high-speed mode as asked.
void desktopConfiguration(bool highSpeed) {
    setStdConfig();
    myConfig[kConfigHiSpeed] = highSpeed ? 1 : 0;
    myConfig[kConfigShortestTour] = 0;
}

} // namespace

void applyDemoPreferences(const DemoBoard& board) {
    prefs::write<SInt32>(kPrefResolution, board.optics.resolution);
    prefs::write<SInt32>(kPrefStageTravelX, SInt32(board.optics.travelX));
    prefs::write<SInt32>(kPrefStageTravelY, SInt32(board.optics.travelY));
}

Rect partFrame(const DemoBoard& board, const DemoPart& part) {
    const cv::Point2d c =
        board.optics.viewOfMachine(part.cell, cv::Point2d(double(part.centre.x), double(part.centre.y)));
    const int h = int(std::lround(c.x)), v = int(std::lround(c.y));
    const int halfW = part.width / 2 + kFrameMargin, halfH = part.height / 2 + kFrameMargin;
    return Rect{SInt16(v - halfH), SInt16(h - halfW), SInt16(v + halfH), SInt16(h + halfW)};
}

Rect markerWindow(const DemoBoard& board) {
    return markerWindow(board.optics);
}

Rect markerWindow(const DemoOptics& o) {
    const int h = o.viewLeft + o.viewWidth / 2, v = o.viewTop + o.viewHeight / 2;
    return Rect{SInt16(v - kMarkerWindowHalf), SInt16(h - kMarkerWindowHalf), SInt16(v + kMarkerWindowHalf),
                SInt16(h + kMarkerWindowHalf)};
}

void beginDemoProgram(bool highSpeed) {
    for (long s = 0; s < 3; ++s) {
        SideScope scope(s);
        clearObjHiSpeed();
    }
    resetMarkerTable();
    desktopConfiguration(highSpeed);
}

bool teachDemoMarkers(const DemoOptics& optics, const std::array<DemoMarker, 2>& markers, bool hidden,
                      bool dark) {
    SideScope scope(kSideA);
    const MarkerRec master = taughtMarker(optics, markers[0], dark);
    const MarkerRec second = taughtMarker(optics, markers[1], dark);
    ::marker[0] = master;
    ::marker[1] = second;
    return newMarkerObject(optics, markers[0], 0, master, hidden) &&
           newMarkerObject(optics, markers[1], 1, second, hidden);
}

void endDemoProgram() {
    SideScope scope(kSideA);
    updatePrevious();
    Renewal_original_object_center();
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        (**o).centreH = SInt16((long((**o).rect.left) + (**o).rect.right) / 2);
        (**o).centreV = SInt16((long((**o).rect.top) + (**o).rect.bottom) / 2);
    }
}

bool buildDemoProgram(const DemoBoard& board, const cv::Mat& nominal, ProgramOptions options) {
    beginDemoProgram(options.highSpeed);
    if (!teachDemoMarkers(board.optics, board.markers, options.hideMarkers)) return false;

    SideScope scope(kSideA);
    long number = 1;
    for (const StagePos& cell : board.cells) {
        const cv::Mat view = board.optics.view(nominal, cell);
        GWorldPtr world = viewWorld(board.optics, view);
        if (!world) return false;
        bool made = true;
        for (const DemoPart& part : board.parts) {
            if (!(part.cell == cell)) continue;
            made = newPart(board, part, number++, world) != nullptr;
            if (!made) break;
        }
        DisposeGWorld(world);
        if (!made) return false;
    }
    endDemoProgram();
    return true;
}

bool saveDemoProgram(const std::filesystem::path& file) {
    // The save gives every board object without an id a random one; the demo's objects take theirs
    // from a fixed sequence first, so that each run writes the same files.
    std::mt19937 ids(kObjectIdSeed);
    for (long side : {kSideA, kSideB})
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o))
            if (!files::hasObjectId(o))
                for (UInt8& b : (**o).objId) b = UInt8(ids());
    FSSpec spec{};
    // A file not there yet is what a first save makes.
    const OSErr err = fm::makeSpec(file, &spec);
    if (err != noErr && err != fnfErr) return false;
    return doSaveSub(nullptr, &spec, 0) == 1;
}

} // namespace q7n::sim::demo

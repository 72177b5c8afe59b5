// The virtual camera: live frames served from a whole-board map held in memory or read from its
// file, on the simulated machine (the stage moved by the system's own move path, frames grabbed by
// the simulated camera and handed to the virtual camera through the camera's slot) and with the
// state set directly (32-bit live frames, the read cache on a fake clock, a file that went away).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "camera/doal_worlds.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/tests/sim_camera_path.h"
#include "editor/globalview/real_pos.h"
#include "editor/globalview/virtual_camera.h"
#include "editor/globalview/vr_screen.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "imaging/sharedmem/sharemem.h"
#include "machine/calibration_port.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/side_lamp.h"
#include "machine/stage_moves.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/system/alert_hook.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/string_wrappers.h"
#include "sim/camera_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::globalview;

enum class Held { Memory, Direct };
const char* heldName(Held h) {
    return h == Held::Memory ? "Memory" : "Direct";
}

// A generated board as the map maker would have scanned it: dark solder mask, copper pads of
// several sizes in rows that shift from field to field, a silk-screen line every so often, and
// sensor noise. The second lighting (side lamp) shows the same board in other colours. The spare
// top bit of every stored word is random, as it carries nothing.
std::uint32_t hashOf(std::uint32_t x, std::uint32_t y, std::uint32_t salt) {
    std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

UInt16 boardWord(int x, int y, int lighting) {
    int r = 3, g = 9, b = 4;
    const int px = (x + (y / 97) * 13) % 41, py = y % 29;
    if (px < 18 + (y / 29) % 7 && py < 11) r = 27, g = 21, b = 9;
    if (y % 211 < 3) r = g = b = 28;
    if (lighting == 1) std::swap(r, b), g = g / 2 + 6;
    if (lighting == 2) r = r / 2, g = std::min(31, g + 8);
    const std::uint32_t h = hashOf(std::uint32_t(x), std::uint32_t(y), std::uint32_t(lighting));
    auto noisy = [&](int c, int shift) { return std::clamp(c + int((h >> shift) % 5) - 2, 0, 31); };
    return UInt16((h & 0x8000u) | std::uint32_t(noisy(r, 3) << 10 | noisy(g, 8) << 5 | noisy(b, 13)));
}

// One lighting's map: 16-bit stored words, rows top to bottom.
struct MapImage {
    int width = 0, height = 0, lighting = 0;
    std::vector<UInt16> words;
    UInt16 at(int x, int y) const { return words[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

MapImage makeMap(int width, int height, int lighting) {
    MapImage m{width, height, lighting, std::vector<UInt16>(std::size_t(width) * std::size_t(height))};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m.words[std::size_t(y) * std::size_t(width) + std::size_t(x)] = boardWord(x, y, lighting);
    return m;
}

Rect boundsOf(GWorldPtr w) {
    return (**GetGWorldPixMap(w)).bounds;
}

// The live frame's words (16-bit) or pixels (32-bit), rows top to bottom.
std::vector<std::uint32_t> frameOf(GWorldPtr w) {
    ShareMem_Lock(w);
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect b = (**pm).bounds;
    const int depth = GetPixDepth(pm);
    const auto* base = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm));
    std::vector<std::uint32_t> out;
    for (int y = 0; y < b.bottom - b.top; ++y)
        for (int x = 0; x < b.right - b.left; ++x) {
            const std::uint8_t* p =
                base + std::ptrdiff_t(y) * GetPixRowBytes(pm) + std::ptrdiff_t(x) * (depth / 8);
            out.push_back(depth == 16 ? std::uint32_t(p[0] << 8 | p[1])
                                      : std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                                            std::uint32_t(p[2]) << 8 | p[3]);
        }
    ShareMem_Unlock(w);
    return out;
}

std::uint32_t widen(UInt16 word) {
    auto full = [&](int shift) { return std::uint32_t((255 * ((word >> shift) & 31) + 15) / 31); };
    return 0xFF000000u | full(10) << 16 | full(5) << 8 | full(0);
}

// The geometry every test map shares: fields of 640 x 480 stage units seen as frames of the live
// frame's size, 2 x 2 fields, the area's top-left field at the map's bottom-right.
struct Geometry {
    int frameW, frameH;
    LongRect area;
    double dpuX() const { return double(frameW) / 640.0; }
    double dpuY() const { return double(frameH) / 480.0; }
    int mapW() const { return 2 * frameW; }
    int mapH() const { return 2 * frameH; }
    // The map's frame rectangle (left, top, right, bottom) the camera sees at a stage position.
    LongRect sourceAt(LongPoint p) const {
        const int pX = int(double(p.h - area.left) * dpuX()), pY = int(double(p.v - area.top) * dpuY());
        return LongRect{mapW() - pX - frameW, mapH() - pY - frameH, mapW() - pX, mapH() - pY};
    }
};

// What the live frame shows at p: the map's pixels where the field lies on the map, else `rest`
// (the pixel the frame had, or black).
std::vector<std::uint32_t> expectedFrame(const MapImage& m, const Geometry& g, LongPoint p, int depth,
                                         const std::vector<std::uint32_t>& rest) {
    const LongRect s = g.sourceAt(p);
    std::vector<std::uint32_t> out(rest);
    for (int y = 0; y < g.frameH; ++y)
        for (int x = 0; x < g.frameW; ++x) {
            const int mx = s.left + x, my = s.top + y;
            if (mx < 0 || my < 0 || mx >= m.width || my >= m.height) continue;
            out[std::size_t(y) * std::size_t(g.frameW) + std::size_t(x)] =
                depth == 16 ? m.at(mx, my) : widen(m.at(mx, my));
        }
    return out;
}

// A map held in memory: a shared-memory world of the map's size holding its words.
GWorldPtr sharedWorldOf(const MapImage& m) {
    GWorldPtr w = nullptr;
    const Rect bounds{0, 0, short(m.height), short(m.width)};
    EXPECT_EQ(ShareMem_NewGWorld(&w, 16, &bounds), noErr);
    ShareMem_Lock(w);
    PixMapHandle pm = GetGWorldPixMap(w);
    for (int y = 0; y < m.height; ++y) {
        auto* row =
            reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(y) * GetPixRowBytes(pm);
        for (int x = 0; x < m.width; ++x) {
            row[2 * x] = std::uint8_t(m.at(x, y) >> 8);
            row[2 * x + 1] = std::uint8_t(m.at(x, y));
        }
    }
    ShareMem_Unlock(w);
    return w;
}

// The current-map state of a test: the map worlds (in memory) or the map files with their open
// direct-read slots and one-frame small worlds (read directly), and the record pointing at them.
class MapInstall {
public:
    MapInstall(Held held, const Geometry& g, const std::vector<const MapImage*>& maps,
               const std::filesystem::path& folder, GWorldPtr frame) {
        CurrentMap& cm = currentMap();
        cm.vrscreen = VRScreen{};
        VRScreen& s = cm.vrscreen;
        s.dotsPerUnitX = g.dpuX();
        s.dotsPerUnitY = g.dpuY();
        s.fieldWidth = 640;
        s.fieldHeight = 480;
        s.depth = 16;
        s.area = g.area;
        s.frameWidth = SInt16(g.frameW);
        s.frameHeight = SInt16(g.frameH);
        for (std::size_t i = 0; i < maps.size(); ++i) {
            const MapImage& m = *maps[i];
            GWorldPtr w = nullptr;
            if (held == Held::Memory) {
                w = sharedWorldOf(m);
            } else {
                w = openSlot(int(i), m, folder, frame);
                s.directSlot = 1;
            }
            worlds_.push_back(w);
            // Read from its file, the lighting's world is the slot's one-frame world, as the
            // loader leaves it.
            (i == 0 ? s.mainWorld : s.secondWorld) = vrWorldId(w);
        }
        prefs::write<SInt32>(kPrefReadMapsDirectly, held == Held::Direct ? 1 : 0);
        cm.vrscreenptr = &cm.vrscreen;
    }
    ~MapInstall() {
        CurrentMap& cm = currentMap();
        cm.vrscreenptr = nullptr;
        cm.vrscreen = VRScreen{};
        for (ReadDirectlyFile& slot : cm.readDirectly) {
            if (slot.refNum != 0) FSClose(slot.refNum);
            slot = ReadDirectlyFile{};
        }
        for (GWorldPtr w : worlds_) ShareMem_DisposeGWorld(w);
    }
    // The system disposed of the map (DisposeVRWorlds): nothing is left to take away.
    void disposedBySystem() { worlds_.clear(); }
    MapInstall(const MapInstall&) = delete;
    MapInstall& operator=(const MapInstall&) = delete;

    // The raw file a file-backed map is read from: the 196-byte header, then rows of
    // width x 2 bytes raised to a multiple of 16.
    static std::filesystem::path writeRaw(const MapImage& m, const std::filesystem::path& file) {
        const std::size_t rowBytes = (std::size_t(m.width) * 2 + 15) & ~std::size_t(15);
        std::vector<std::uint8_t> bytes(196 + rowBytes * std::size_t(m.height), 0);
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x) {
                std::uint8_t* p = bytes.data() + 196 + std::size_t(y) * rowBytes + 2 * std::size_t(x);
                p[0] = std::uint8_t(m.at(x, y) >> 8);
                p[1] = std::uint8_t(m.at(x, y));
            }
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return file;
    }

private:
    GWorldPtr openSlot(int index, const MapImage& m, const std::filesystem::path& folder, GWorldPtr frame) {
        const std::filesystem::path file = writeRaw(m, folder / ("map_vs" + std::to_string(index + 1)));
        ReadDirectlyFile& slot = currentMap().readDirectly[index];
        slot = ReadDirectlyFile{};
        Str255 name;
        CopyCStringToPascal(file.string().c_str(), name);
        EXPECT_EQ(FSMakeFSSpec(0, 0, name, &slot.spec), noErr);
        EXPECT_EQ(FSpOpenDF(&slot.spec, fsRdPerm, &slot.refNum), noErr);
        slot.rowBytes = SInt32((m.width * 2 + 15) & ~15);
        slot.dataOffset = 196;
        slot.mapRect = LongRect{0, 0, m.width, m.height};
        slot.lastRect = LongRect{};
        const Rect bounds = boundsOf(frame);
        EXPECT_EQ(NewGWorld(&slot.smallWorld, 16, &bounds, nullptr, nullptr, 0), noErr);
        return slot.smallWorld;
    }

    std::vector<GWorldPtr> worlds_;
};

std::string cameraSocket() {
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("q7n-vcam-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".sock"))
        .string();
}

// ---------------------------------------------------------------------------------------------
// On the simulated machine: the stage goes where the test sends it through the system's moves,
// the simulated camera grabs the board there, and the camera path hands every frame to the
// virtual camera through its slot, as the application wires it.

constexpr Rect kTv{20, 20, 500, 660};

class VirtualCameraOnSimulator : public SimulatedBoardTest, public ::testing::WithParamInterface<Held> {
protected:
    std::unique_ptr<sim::SimStage> stage;
    std::unique_ptr<sim::SimCamera> camera;
    std::string socket = cameraSocket();
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    q7n::test::ScopedValue<Rect> liveScopeTvRect2{tvRect2, tvRect2};
    hooks::Hooks<camera::PictureGrabHooks>::Scoped grabScope;
    q7n::test::ScopedValue<Rect> tvScope{::tvRect, ::tvRect};
    hooks::Hooks<machine::CalibrationPort>::Scoped calibrationScope;
    Geometry g{};
    std::unique_ptr<MapImage> first, second;

    void SetUp() override {
        SimulatedBoardTest::SetUp();
        start("MMCB-198");
        gContType = 2;
        gMyPosition = 9;
        prefs::write<SInt32>(kPrefStageTravelX, 45000);
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        ::tvRect = kTv;
        tvRect2 = kTv;
        hooks::Hooks<camera::LiveViewHooks>::get().swap2VRScreen = [] { return short(swap2VRScreen()); };
        stage = std::make_unique<sim::SimStage>(*board, sim::StagePoint{20000, 15000});
        sim::SimCameraOptions o;
        o.socketPath = socket;
        o.format = 2;
        camera = std::make_unique<sim::SimCamera>(*board, *stage, o);
        prefs::write<SInt16>(kPrefVdcSetNeed, 1);
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);
        ASSERT_TRUE(cameraPathOpen());
        ASSERT_NE(gVDWorld, gWorld);
        const Rect vb = boundsOf(gVDWorld);
        g.frameW = vb.right - vb.left;
        g.frameH = vb.bottom - vb.top;
        // X of this board counts from the far end: the area lies over the generated board picture.
        g.area = LongRect{38000, 3000, 38000 + 2 * 640, 3000 + 2 * 480};
        first = std::make_unique<MapImage>(makeMap(g.mapW(), g.mapH(), 0));
        second = std::make_unique<MapImage>(makeMap(g.mapW(), g.mapH(), 1));
        resetVirtualCameraState();
    }
    void TearDown() override {
        closeSimulatedCameraPath();
        camera.reset();
        stage.reset();
        setRealPos(LongPoint{0, 0});
        gContType = 0;
        gMyPosition = 0;
        SimulatedBoardTest::TearDown();
    }
    std::unique_ptr<MapInstall> install(Held held, bool withSecond = false) {
        std::vector<const MapImage*> maps{first.get()};
        if (withSecond) maps.push_back(second.get());
        return std::make_unique<MapInstall>(held, g, maps, root.path(), gVDWorld);
    }
    // Moves the stage and grabs one frame; the live frame afterwards.
    std::vector<std::uint32_t> frameAt(LongPoint p) {
        EXPECT_TRUE(Aptp(p.h, p.v)) << p.h << "," << p.v;
        EXPECT_EQ(getRealPos().h, p.h);
        EXPECT_EQ(getRealPos().v, p.v);
        EXPECT_EQ(capture(), 1);
        return frameOf(gVDWorld);
    }
    // The camera's own frame at p, without any map.
    std::vector<std::uint32_t> cameraFrameAt(LongPoint p) {
        VRScreen* saved = currentMap().vrscreenptr;
        currentMap().vrscreenptr = nullptr;
        auto f = frameAt(p);
        currentMap().vrscreenptr = saved;
        return f;
    }
    std::vector<std::uint32_t> black() const {
        return std::vector<std::uint32_t>(std::size_t(g.frameW * g.frameH), 0);
    }
};

// Inside the area, the frame is the map's frame at the position: at the area's top-left the map's
// bottom-right frame, then other fields and positions between fields.
TEST_P(VirtualCameraOnSimulator, InsideTheAreaTheFrameIsTheMapAtThePosition) {
    auto map = install(GetParam());
    const LongPoint topLeft{g.area.left, g.area.top};
    const LongRect src = g.sourceAt(topLeft);
    ASSERT_EQ(src.right, g.mapW());
    ASSERT_EQ(src.bottom, g.mapH());
    const std::vector<std::uint32_t> own = cameraFrameAt(topLeft);
    for (LongPoint p :
         {topLeft, LongPoint{g.area.left + 640, g.area.top + 480},
          LongPoint{g.area.left + 213, g.area.top + 77}, LongPoint{g.area.left + 640, g.area.top}}) {
        SCOPED_TRACE(testing::Message() << heldName(GetParam()) << " " << p.h << ", " << p.v);
        const auto got = frameAt(p);
        EXPECT_TRUE(got == expectedFrame(*first, g, p, 16, black())) << "the map's frame, every pixel";
        EXPECT_NE(got, own);
    }
}

// Outside the area the frame is painted: black, but mid grey at the calibration position. The
// right and bottom edges of the area are outside.
TEST_P(VirtualCameraOnSimulator, OutsideTheAreaTheFrameIsBlackOrGreyAtTheCalibrationPosition) {
    auto map = install(GetParam());
    prefs::write<SInt32>(kPrefCalibPosX, 36000);
    prefs::write<SInt32>(kPrefCalibPosY, 2500);
    const std::uint32_t grey = 15u << 10 | 15u << 5 | 15u;
    struct Case {
        LongPoint p;
        bool painted;
        std::uint32_t colour;
    };
    const Case cases[] = {
        {{g.area.right, g.area.top + 100}, true, 0},
        {{g.area.left + 100, g.area.bottom}, true, 0},
        {{g.area.left - 1, g.area.top}, true, 0},
        {{g.area.right - 1, g.area.bottom - 1}, false, 0},
        {{36000, 2500}, true, grey},
        {{36000, 2505}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << heldName(GetParam()) << " " << c.p.h << ", " << c.p.v);
        const auto got = frameAt(c.p);
        std::size_t same = 0;
        for (std::uint32_t w : got) same += (w & 0x7FFF) == c.colour;
        if (c.painted)
            EXPECT_EQ(same, got.size());
        else
            EXPECT_LT(same, got.size()) << "a map frame, not a painted one";
    }
}

// A field that overlaps the map's edge keeps its visible part in place; the rest is the camera's
// own frame for a map in memory, and black for a map read from its file.
TEST_P(VirtualCameraOnSimulator, AFieldHalfOffTheMapIsClipped) {
    auto map = install(GetParam());
    // The last field column and row: the source starts left of and above the map.
    for (LongPoint p :
         {LongPoint{g.area.left + 960, g.area.top + 100}, LongPoint{g.area.left + 50, g.area.top + 900},
          LongPoint{g.area.right - 1, g.area.bottom - 1}}) {
        SCOPED_TRACE(testing::Message() << heldName(GetParam()) << " " << p.h << ", " << p.v);
        const LongRect src = g.sourceAt(p);
        ASSERT_TRUE(src.left < 0 || src.top < 0);
        const auto rest = GetParam() == Held::Memory ? cameraFrameAt(p) : black();
        EXPECT_TRUE(frameAt(p) == expectedFrame(*first, g, p, 16, rest));
    }
}

// A map read from its file reads nothing while the stage stays; a map in memory never reads.
TEST_P(VirtualCameraOnSimulator, AnUnchangedPositionReadsNothing) {
    auto map = install(GetParam());
    const LongPoint p{g.area.left + 300, g.area.top + 200};
    const std::uint64_t before = virtualCameraBytesRead();
    const auto once = frameAt(p);
    const std::uint64_t firstRead = virtualCameraBytesRead() - before;
    const auto twice = frameAt(p);
    EXPECT_EQ(virtualCameraBytesRead() - before, firstRead) << "the second frame read nothing";
    EXPECT_TRUE(once == twice);
    EXPECT_TRUE(twice == expectedFrame(*first, g, p, 16, black()));
    if (GetParam() == Held::Memory)
        EXPECT_EQ(firstRead, 0u);
    else
        EXPECT_GE(firstRead, std::uint64_t(g.frameW) * 2 * std::uint64_t(g.frameH))
            << "at least the frame's rows";
    // Moving on reads again.
    frameAt(LongPoint{p.h + 5, p.v});
    if (GetParam() == Held::Direct) {
        EXPECT_GT(virtualCameraBytesRead() - before, firstRead);
    }
}

// With the side lamp in flip-flop the frames alternate between the second and the first lighting;
// with the side lamp on, every frame is the second lighting.
TEST_P(VirtualCameraOnSimulator, TheSideLampChoosesTheLighting) {
    auto map = install(GetParam(), true);
    ScopedValue<long> lamp{q7n::machine::gSideLampOnOff, 2};
    const LongPoint p{g.area.left + 320, g.area.top + 240};
    const auto main = expectedFrame(*first, g, p, 16, black()),
               side = expectedFrame(*second, g, p, 16, black());
    ASSERT_NE(main, side);
    for (int i = 0; i < 4; ++i) {
        const auto got = frameAt(p);
        SCOPED_TRACE(testing::Message()
                     << heldName(GetParam()) << " frame " << i << " count " << gOLTsideLampFFONCount);
        EXPECT_TRUE(got == ((gOLTsideLampFFONCount & 1) ? side : main));
    }
    q7n::machine::gSideLampOnOff = 1;
    EXPECT_TRUE(frameAt(p) == side);
    EXPECT_TRUE(frameAt(p) == side);
    // The RGB 198 board with a second DOAL keeps the first lighting with the side lamp on.
    ScopedValue<SInt32> rgb{gMMCBIs198_RGB, 1}, doal2{gHasDOAL2, 1};
    EXPECT_TRUE(frameAt(p) == main);
}

// swapOff leaves the camera's frame; so does a map that was taken away.
TEST_P(VirtualCameraOnSimulator, SwapOffAndNoMapGiveTheCamerasFrame) {
    auto map = install(GetParam());
    const LongPoint p{g.area.left + 100, g.area.top + 100};
    const auto own = cameraFrameAt(p);
    ASSERT_TRUE(frameAt(p) == expectedFrame(*first, g, p, 16, black()));
    currentMap().vrscreen.swapOff = 1;
    EXPECT_EQ(swap2VRScreen(), 0);
    EXPECT_TRUE(frameAt(p) == own);
    currentMap().vrscreen.swapOff = 0;
    EXPECT_FALSE(frameAt(p) == own);
    DisposeVRWorlds();
    map->disposedBySystem();
    EXPECT_EQ(GetVRScreenPtr(), nullptr);
    EXPECT_EQ(swap2VRScreen(), 0);
    EXPECT_TRUE(frameAt(p) == own);
}

// A map saved by the map writer and loaded by the map reader serves the camera the same way,
// read into memory or, with direct reading on, row by row from its file; disposing it gives the
// camera its own frames back.
TEST_P(VirtualCameraOnSimulator, AMapSavedAndLoadedServesTheCamera) {
    const std::filesystem::path file = root.path() / "board_vs1";
    FSSpec spec{};
    Str255 name;
    CopyCStringToPascal(file.string().c_str(), name);
    FSMakeFSSpec(0, 0, name, &spec);
    {
        auto made = install(Held::Memory);
        ASSERT_EQ(saveVirtualScreen(&currentMap().vrscreen, &spec, "board_vs1"), 0);
    }
    DisposeVRWorlds();
    prefs::write<SInt32>(kPrefReadMapsDirectly, GetParam() == Held::Direct ? 1 : 0);
    ASSERT_EQ(loadVirtualScreen(&spec), 0);
    ASSERT_NE(GetVRScreenPtr(), nullptr);
    EXPECT_EQ(GetVRScreenPtr()->directSlot, GetParam() == Held::Direct ? 1 : 0);
    const LongPoint inside[] = {{g.area.left, g.area.top}, {g.area.left + 600, g.area.top + 100}};
    for (LongPoint p : inside) {
        SCOPED_TRACE(testing::Message() << heldName(GetParam()) << " " << p.h << ", " << p.v);
        EXPECT_TRUE(frameAt(p) == expectedFrame(*first, g, p, 16, black()));
    }
    const std::uint64_t before = virtualCameraBytesRead();
    frameAt(inside[1]);
    EXPECT_EQ(virtualCameraBytesRead(), before) << "an unchanged position reads nothing";
    const LongPoint half{g.area.left + 1000, g.area.top + 700};
    const auto own = cameraFrameAt(half);
    EXPECT_TRUE(frameAt(half) ==
                expectedFrame(*first, g, half, 16, GetParam() == Held::Memory ? own : black()));
    DisposeVRWorlds();
    EXPECT_TRUE(frameAt(half) == own);
}

// The same map read from its file gives the same frames as held in memory, wherever the stage is
// and from wherever it came (the file read after other fields, partly and wholly on the map).
TEST_P(VirtualCameraOnSimulator, DirectFramesEqualMemoryFrames) {
    if (GetParam() == Held::Memory) GTEST_SKIP() << "one comparison of both";
    const LongPoint path[] = {{g.area.left, g.area.top},
                              {g.area.left + 639, g.area.top + 13},
                              {g.area.left + 333, g.area.top + 479},
                              {g.area.left + 1, g.area.top + 1},
                              {g.area.left + 555, g.area.top + 444},
                              {g.area.left + 2, g.area.top + 1}};
    std::vector<std::vector<std::uint32_t>> memory;
    {
        auto map = install(Held::Memory);
        for (LongPoint p : path) memory.push_back(frameAt(p));
    }
    auto map = install(Held::Direct);
    for (std::size_t i = 0; i < std::size(path); ++i) {
        SCOPED_TRACE(testing::Message() << path[i].h << ", " << path[i].v);
        EXPECT_TRUE(frameAt(path[i]) == memory[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Held, VirtualCameraOnSimulator, ::testing::Values(Held::Memory, Held::Direct),
                         [](const ::testing::TestParamInfo<Held>& p) {
                             return std::string(heldName(p.param));
                         });

// ---------------------------------------------------------------------------------------------
// State set directly: a small 32-bit live frame beside its own board world, the stage position
// set where the test wants it.

class VirtualCameraState : public ::testing::Test {
protected:
    TempRoot root;
    ScopedValue<Handle> prefs_{gPreH, NewHandleClear(kPrefersSize)};
    ScopedValue<GWorldPtr> frame_{gVDWorld, nullptr}, board_{gWorld, nullptr};
    hooks::Hooks<camera::PictureGrabHooks>::Scoped grabScope;
    hooks::Hooks<machine::CalibrationPort>::Scoped calibrationScope;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    std::vector<std::string> alerts;
    Geometry g{96, 64, LongRect{1000, 2000, 1000 + 2 * 640, 2000 + 2 * 480}};
    MapImage map = makeMap(g.mapW(), g.mapH(), 0);

    void SetUp() override {
        const Rect frame{-10, 5, 54, 101}, view{0, 0, 32, 48};
        ASSERT_EQ(NewGWorld(&gVDWorld, 32, &frame, nullptr, nullptr, 0), noErr);
        ASSERT_EQ(NewGWorld(&gWorld, 16, &view, nullptr, nullptr, 0), noErr);
        fillFrame(0x5A3C1E0Fu);
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            return 1;
        };
        resetVirtualCameraState();
    }
    void TearDown() override {
        DisposeGWorld(gVDWorld);
        DisposeGWorld(gWorld);
        DisposeHandle(gPreH);
        setRealPos(LongPoint{0, 0});
    }
    // The camera's frame before the virtual camera: one colour everywhere.
    void fillFrame(std::uint32_t argb) {
        PixMapHandle pm = GetGWorldPixMap(gVDWorld);
        const Rect b = (**pm).bounds;
        for (int y = 0; y < b.bottom - b.top; ++y)
            for (int x = 0; x < b.right - b.left; ++x) {
                auto* p = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm)) +
                          std::ptrdiff_t(y) * GetPixRowBytes(pm) + 4 * x;
                p[0] = std::uint8_t(argb >> 24), p[1] = std::uint8_t(argb >> 16),
                p[2] = std::uint8_t(argb >> 8), p[3] = std::uint8_t(argb);
            }
    }
    std::vector<std::uint32_t> frameAt(LongPoint p) {
        setRealPos(p);
        EXPECT_EQ(swap2VRScreen(), 1) << p.h << "," << p.v;
        return frameOf(gVDWorld);
    }
    std::vector<std::uint32_t> filled(std::uint32_t v) const {
        return std::vector<std::uint32_t>(std::size_t(g.frameW * g.frameH), v);
    }
};

// A 32-bit live frame gets the map's pixels through the conversion, the same from memory and from
// the file; where the field leaves the map, the file path shows black and the memory path leaves the
// camera's pixels.
TEST_F(VirtualCameraState, ThirtyTwoBitFramesAreTheSameFromMemoryAndFile) {
    const LongPoint inside[] = {{g.area.left, g.area.top},
                                {g.area.left + 400, g.area.top + 300},
                                {g.area.left + 3, g.area.top + 479}};
    const LongPoint clipped[] = {{g.area.left + 1000, g.area.top + 20}, {g.area.left + 20, g.area.top + 900}};
    std::vector<std::vector<std::uint32_t>> memory;
    {
        MapInstall m(Held::Memory, g, {&map}, root.path(), gVDWorld);
        for (LongPoint p : inside) {
            memory.push_back(frameAt(p));
            EXPECT_TRUE(memory.back() == expectedFrame(map, g, p, 32, filled(0)));
        }
        for (LongPoint p : clipped) {
            fillFrame(0x5A3C1E0Fu);
            EXPECT_TRUE(frameAt(p) == expectedFrame(map, g, p, 32, filled(0x5A3C1E0Fu)));
        }
    }
    MapInstall m(Held::Direct, g, {&map}, root.path(), gVDWorld);
    for (std::size_t i = 0; i < std::size(inside); ++i) EXPECT_TRUE(frameAt(inside[i]) == memory[i]);
    for (LongPoint p : clipped) {
        fillFrame(0x5A3C1E0Fu);
        EXPECT_TRUE(frameAt(p) == expectedFrame(map, g, p, 32, filled(0xFF000000u)));
    }
}

// The read cache on the microsecond clock: whole rows while reads are slow or a miss is recent,
// only the needed spans once a fast whole-row read comes more than a second after the last miss,
// back to whole rows after a slow span read or two idle seconds. Every way gives the same frame.
TEST_F(VirtualCameraState, TheReadCacheFollowsTheClock) {
    FakeClock clock;
    MapInstall m(Held::Direct, g, {&map}, root.path(), gVDWorld);
    const std::uint64_t rowBytes = std::uint64_t(g.mapW()) * 2, span = std::uint64_t(g.frameW) * 2,
                        rows = std::uint64_t(g.frameH);
    struct Step {
        std::int64_t idle;   // microseconds passing before the frame
        std::int64_t read;   // microseconds each read takes
        std::uint64_t bytes; // read for the frame
    };
    const Step steps[] = {
        {3'000'000, 10, rowBytes + (rows - 1) * span}, // fast whole row, then spans
        {0, 600, span + (rows - 1) * rowBytes},        // a slow span: whole rows again
        {0, 10, rows * rowBytes},                      // fast, but within a second of the miss
        {1'500'000, 10, rowBytes + (rows - 1) * span}, // a second later: spans again
        {2'500'000, 200, rows * rowBytes},             // two idle seconds drop the cache; 200 us is not fast
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << n);
        clock.advanceOnRead(0);
        clock.advanceMicros(s.idle);
        clock.advanceOnRead(s.read);
        const LongPoint p{g.area.left + 10 + 7 * n++, g.area.top + 20};
        const std::uint64_t before = virtualCameraBytesRead();
        const auto got = frameAt(p);
        EXPECT_EQ(virtualCameraBytesRead() - before, s.bytes);
        EXPECT_TRUE(got == expectedFrame(map, g, p, 32, filled(0)));
    }
}

// A slot whose reference no longer works is reopened from its file; a file that cannot be reopened
// is reported once per run, keeps the previous frame, and is tried again on the next frame.
TEST_F(VirtualCameraState, AMapFileThatWentAwayIsReopenedOrReportedOnce) {
    MapInstall m(Held::Direct, g, {&map}, root.path(), gVDWorld);
    ReadDirectlyFile& slot = currentMap().readDirectly[0];
    const LongPoint p1{g.area.left + 100, g.area.top + 100}, p2{g.area.left + 200, g.area.top + 150};
    ASSERT_TRUE(frameAt(p1) == expectedFrame(map, g, p1, 32, filled(0)));
    FSClose(slot.refNum); // closed behind the slot's back
    EXPECT_TRUE(frameAt(p2) == expectedFrame(map, g, p2, 32, filled(0)));
    EXPECT_TRUE(alerts.empty());

    FSClose(slot.refNum);
    const std::filesystem::path file = root.path() / "map_vs1", away = root.path() / "map_vs1.away";
    std::filesystem::rename(file, away);
    for (LongPoint p :
         {LongPoint{g.area.left + 300, g.area.top + 150}, LongPoint{g.area.left + 310, g.area.top + 160}})
        EXPECT_TRUE(frameAt(p) == expectedFrame(map, g, p2, 32, filled(0))) << "the previous frame stays";
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("Load _vs Mode Error"), std::string::npos) << alerts[0];

    std::filesystem::rename(away, file);
    const LongPoint p3{g.area.left + 310, g.area.top + 160};
    EXPECT_TRUE(frameAt(p3) == expectedFrame(map, g, p3, 32, filled(0))) << "read once the file is back";
    EXPECT_EQ(alerts.size(), 1u);
}

// The gain simulation covers the part of the live frame the map filled; painted frames get none.
TEST_F(VirtualCameraState, TheGainSimulationCoversTheFilledRectangle) {
    std::vector<Rect> gained;
    machine::calibrationPort().SimulationTempGain = [&](GWorldPtr w, Rect r) {
        EXPECT_EQ(w, gVDWorld);
        gained.push_back(r);
    };
    for (Held held : {Held::Memory, Held::Direct}) {
        SCOPED_TRACE(heldName(held));
        MapInstall m(held, g, {&map}, root.path(), gVDWorld);
        gained.clear();
        const Rect vb = boundsOf(gVDWorld);
        frameAt(LongPoint{g.area.left + 10, g.area.top + 10});
        // 1000 units right of the area's left the source starts left of the map.
        const LongPoint half{g.area.left + 1000, g.area.top + 10};
        const int cut = -g.sourceAt(half).left;
        frameAt(half);
        frameAt(LongPoint{g.area.right, g.area.top});
        ASSERT_EQ(gained.size(), 2u);
        EXPECT_EQ(gained[0], vb);
        EXPECT_EQ(gained[1], (Rect{vb.top, short(vb.left + cut), vb.bottom, vb.right}));
    }
}

// With a DOAL light and its flip-flop on, frames of odd capture counts come from the DOAL map;
// with the flip-flop off, the first lighting stays.
TEST_F(VirtualCameraState, TheDoalFlipFlopTakesTheDoalMapOnOddCaptures) {
    const MapImage side = makeMap(g.mapW(), g.mapH(), 1), doal = makeMap(g.mapW(), g.mapH(), 2);
    MapInstall m(Held::Memory, g, {&map, &side}, root.path(), gVDWorld);
    GWorldPtr doalWorld = sharedWorldOf(doal);
    currentMap().vrscreenForDOAL = doalWorld;
    ScopedValue<SInt32> hasDoal{gHasDOAL, 1}, flipFlop{gDOAL_FF_Stat, 1};
    ScopedValue<long> captures{gPCI_CaptureCount, 0};
    const LongPoint p{g.area.left + 100, g.area.top + 200};
    const auto first = expectedFrame(map, g, p, 32, filled(0)),
               third = expectedFrame(doal, g, p, 32, filled(0));
    for (int i = 0; i < 4; ++i) {
        const auto got = frameAt(p);
        EXPECT_EQ(gPCI_CaptureCount, i + 1);
        EXPECT_TRUE(got == ((gPCI_CaptureCount & 1) ? third : first)) << i;
    }
    gDOAL_FF_Stat = 0;
    EXPECT_TRUE(frameAt(p) == first);
    EXPECT_TRUE(frameAt(p) == first);
    currentMap().vrscreenForDOAL = nullptr;
    ShareMem_DisposeGWorld(doalWorld);
}

// With a cell-image record loaded, a field whose stage position has a stored cell shows that cell,
// exactly as it was grabbed; a position without one shows the map.
TEST_F(VirtualCameraState, AStoredCellImageTakesThePlaceOfTheMapsFrame) {
    MapInstall m(Held::Direct, g, {&map}, root.path(), gVDWorld);
    const std::filesystem::path set = root.path() / "board_cs" / "261217_101500_cs_A_cs";
    std::filesystem::create_directories(set);
    std::ofstream(set / "board")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>"
           "<dict><key>X</key><integer>1</integer><key>Y</key><integer>2</integer></dict>"
           "</array></plist>\n";
    FSSpec record{};
    Str255 name;
    CopyCStringToPascal((set / "board").string().c_str(), name);
    ASSERT_EQ(FSMakeFSSpec(0, 0, name, &record), noErr);
    ASSERT_EQ(ReadRealPosRecordForVR(&record), 1);
    ASSERT_TRUE(isClellImageBindFileLoaded());

    // The cell grabbed at the field (1280, -640): a frame of its own, noisy.
    const Rect frame = boundsOf(gVDWorld);
    GWorldPtr cell = nullptr;
    ASSERT_EQ(NewGWorld(&cell, 32, &frame, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(cell);
    for (int y = 0; y < frame.bottom - frame.top; ++y)
        for (int x = 0; x < frame.right - frame.left; ++x) {
            const std::uint32_t h = hashOf(std::uint32_t(x), std::uint32_t(y), 77);
            auto* px = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm)) +
                       std::ptrdiff_t(y) * GetPixRowBytes(pm) + 4 * x;
            px[0] = 0xFF, px[1] = std::uint8_t(h), px[2] = std::uint8_t(h >> 8),
            px[3] = std::uint8_t(h >> 16);
        }
    const std::vector<std::uint32_t> stored = frameOf(cell);
    std::filesystem::create_directories(set / "0001280-000640");
    writeCellImage(cell, (set / "0001280-000640" / "0001280-000640_cs1").string().c_str());
    DisposeGWorld(cell);

    const LongPoint at{g.area.left + 150, g.area.top + 250}, other{g.area.left + 160, g.area.top + 250};
    addPostionCorrespondence(at, LongPoint{1280, -640});
    EXPECT_TRUE(frameAt(at) == stored);
    EXPECT_TRUE(frameAt(other) == expectedFrame(map, g, other, 32, filled(0)));
    EXPECT_TRUE(frameAt(at) == stored);
    clearCellImagePath();
    clearCellImagePostion();
    clearPostionCorrespondence();
    clearCellImageData();
}

// A camera whose frame is the board view itself: the map's frame goes straight into the board view
// at the live view area, clipped the same way, without gain simulation or a second copy.
TEST_F(VirtualCameraState, WithoutASeparateFrameTheMapGoesToTheLiveViewArea) {
    q7n::test::ScopedValue<Rect> tvScope{::tvRect, ::tvRect};
    const Rect tv{20, 30, 20 + 64, 30 + 96};
    ::tvRect = tv;
    const Rect whole{0, 0, 120, 160};
    GWorldPtr view = nullptr;
    ASSERT_EQ(NewGWorld(&view, 16, &whole, nullptr, nullptr, 0), noErr);
    ScopedValue<GWorldPtr> frame{gVDWorld, view}, board{gWorld, view};
    int gains = 0;
    machine::calibrationPort().SimulationTempGain = [&](GWorldPtr, Rect) { ++gains; };
    MapInstall m(Held::Memory, g, {&map}, root.path(), gVDWorld);
    for (LongPoint p :
         {LongPoint{g.area.left + 200, g.area.top + 100}, LongPoint{g.area.left + 1000, g.area.top + 100}}) {
        SCOPED_TRACE(testing::Message() << p.h << ", " << p.v);
        PixMapHandle pm = GetGWorldPixMap(view);
        std::memset(GetPixBaseAddr(pm), 0x11, std::size_t(GetPixRowBytes(pm)) * 120);
        setRealPos(p);
        ASSERT_EQ(swap2VRScreen(), 1);
        const auto got = frameOf(view);
        const LongRect src = g.sourceAt(p);
        int bad = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                const int mx = src.left + (x - tv.left), my = src.top + (y - tv.top);
                const bool inFrame = x >= tv.left && x < tv.right && y >= tv.top && y < tv.bottom;
                const bool onMap = mx >= 0 && my >= 0 && mx < map.width && my < map.height;
                // The copy into the board view keeps the colour, not the spare top bit.
                const std::uint32_t want = inFrame && onMap ? map.at(mx, my) & 0x7FFFu : 0x1111u;
                bad += (got[std::size_t(y) * 160 + std::size_t(x)] & 0x7FFFu) != want;
            }
        EXPECT_EQ(bad, 0);
    }
    EXPECT_EQ(gains, 0);
    DisposeGWorld(view);
}

} // namespace
} // namespace q7n::test

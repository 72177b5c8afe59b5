// The whole-board map and its virtual camera against the nearest plain operations, in one run:
//  - loading a 16,000 x 12,000 raw map file into memory against one plain read() of the same file
//    (both from the page cache);
//  - the 1-5-5-5 to 32-bit step of a 1600 x 1200 frame against a byte swap plus cv::cvtColor;
//  - a 1600 x 1200 live frame read straight from the map file (page cache), the stage moving every
//    frame so that every frame is read, in milliseconds per frame.
// The ratios (ours / reference) are printed after the table.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include <fcntl.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "editor/globalview/virtual_camera.h"
#include "editor/globalview/vr_screen.h"
#include "imaging/iutil/iutil_buffer.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/stage_moves.h"
#include "model/settings/prefers.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/string_wrappers.h"

namespace {

using namespace q7n::globalview;

constexpr int kMapW = 16000, kMapH = 12000;
// A map made in memory: rows of the world allocators' stride, width x 2 + 16 raised to 16.
constexpr std::size_t kMapRowBytes = (std::size_t(kMapW) * 2 + 31) & ~std::size_t(15);
constexpr int kFrameW = 1600, kFrameH = 1200;

std::filesystem::path mapPath() {
    return std::filesystem::temp_directory_path() / ("q7n-vcam-bench-" + std::to_string(::getpid()) + "_vs1");
}

// A raw map file ('Q7VR', version 2, the header as the map maker writes it) whose pixels are a
// noisy board pattern; written once per run.
const std::filesystem::path& mapFile() {
    static const std::filesystem::path path = [] {
        const std::filesystem::path p = mapPath();
        std::vector<std::uint8_t> header(196, 0);
        auto be32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) header[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
        };
        auto be16 = [&](std::size_t at, std::uint16_t v) {
            header[at] = std::uint8_t(v >> 8);
            header[at + 1] = std::uint8_t(v);
        };
        auto beDouble = [&](std::size_t at, double d) {
            std::uint64_t u;
            std::memcpy(&u, &d, 8);
            for (int i = 0; i < 8; ++i) header[at + std::size_t(i)] = std::uint8_t(u >> (56 - 8 * i));
        };
        be32(0, 2);
        beDouble(4 + 4, double(kFrameW) / 640.0);
        beDouble(4 + 12, double(kFrameH) / 480.0);
        be32(4 + 20, 640);
        be32(4 + 24, 480);
        be32(4 + 28, 16);
        be32(4 + 32, 0);
        be32(4 + 36, 0);
        be32(4 + 40, 640 * 10);
        be32(4 + 44, 480 * 10);
        be16(4 + 54, kFrameW);
        be16(4 + 56, kFrameH);
        be16(100 + 4, kMapH);
        be16(100 + 6, kMapW);
        be32(192, std::uint32_t(kMapRowBytes * kMapH));
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header.data()), 196);
        std::vector<std::uint8_t> row(kMapRowBytes);
        std::uint32_t h = 12345;
        for (int y = 0; y < kMapH; ++y) {
            for (int x = 0; x < kMapW; ++x) {
                h = h * 1664525u + 1013904223u;
                const std::uint16_t pad = ((x / 37 + y / 23) % 5 == 0) ? 0x6A48 : 0x0D23;
                const std::uint16_t v = std::uint16_t(pad ^ ((h >> 16) & 0x0421));
                row[2 * std::size_t(x)] = std::uint8_t(v >> 8);
                row[2 * std::size_t(x) + 1] = std::uint8_t(v);
            }
            out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
        }
        out.close();
        // Clean pages: no write-back runs under the timings that follow.
        const int fd = ::open(p.c_str(), O_RDONLY);
        ::fdatasync(fd);
        ::close(fd);
        return p;
    }();
    return path;
}

FSSpec specOf(const std::filesystem::path& p) {
    FSSpec spec{};
    Str255 name;
    CopyCStringToPascal(p.string().c_str(), name);
    FSMakeFSSpec(0, 0, name, &spec);
    return spec;
}

// One plain read() of the whole file into a buffer of its size.
void BM_plainRead(benchmark::State& state) {
    const std::filesystem::path& p = mapFile();
    const std::size_t size = std::size_t(std::filesystem::file_size(p));
    std::vector<std::uint8_t> buffer(size);
    for (auto _ : state) {
        const int fd = ::open(p.c_str(), O_RDONLY);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(fd, buffer.data() + done, size - done);
            if (n <= 0) break;
            done += std::size_t(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
}

// The same read() into fresh memory each time, as a load must: the pages are first touched by
// the read itself.
void BM_plainReadFresh(benchmark::State& state) {
    const std::filesystem::path& p = mapFile();
    const std::size_t size = std::size_t(std::filesystem::file_size(p));
    for (auto _ : state) {
        std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]);
        const int fd = ::open(p.c_str(), O_RDONLY);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(fd, buffer.get() + done, size - done);
            if (n <= 0) break;
            done += std::size_t(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.get());
        benchmark::ClobberMemory();
        state.PauseTiming();
        buffer.reset();
        state.ResumeTiming();
    }
}

// The map loader: header, machine state, a shared-memory world of the map's size and one block
// read of its pixels; then the map is disposed again.
void BM_loadVirtualScreen(benchmark::State& state) {
    FSSpec spec = specOf(mapFile());
    FInfo info{};
    info.fdType = kVRRawFileType;
    FSpSetFInfo(&spec, &info);
    for (auto _ : state) {
        const short err = loadVirtualScreen(&spec);
        if (err != 0) {
            state.SkipWithError(("loadVirtualScreen " + std::to_string(err)).c_str());
            break;
        }
        state.PauseTiming();
        DisposeVRWorlds();
        state.ResumeTiming();
    }
}

std::vector<std::uint8_t> frameWords() {
    std::vector<std::uint8_t> words(std::size_t(kFrameW) * kFrameH * 2);
    std::uint32_t h = 99;
    for (std::uint8_t& b : words) {
        h = h * 1664525u + 1013904223u;
        b = std::uint8_t(h >> 24);
    }
    return words;
}

void BM_widen1555To8888(benchmark::State& state) {
    const std::vector<std::uint8_t> src = frameWords();
    std::vector<std::uint8_t> dst(std::size_t(kFrameW) * kFrameH * 4);
    for (auto _ : state) {
        Iutil_CpProc_Plane_ARGB1555ToARGB8888(src.data(), dst.data(), std::size_t(kFrameW) * kFrameH, 0);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}

void BM_swapAndCvtColor(benchmark::State& state) {
    const std::vector<std::uint8_t> src = frameWords();
    cv::Mat host(kFrameH, kFrameW, CV_8UC2), out(kFrameH, kFrameW, CV_8UC4);
    for (auto _ : state) {
        auto* s = reinterpret_cast<const std::uint16_t*>(src.data());
        auto* d = reinterpret_cast<std::uint16_t*>(host.data);
        for (std::size_t i = 0; i < std::size_t(kFrameW) * kFrameH; ++i) d[i] = __builtin_bswap16(s[i]);
        cv::cvtColor(host, out, cv::COLOR_BGR5552BGRA);
        benchmark::DoNotOptimize(out.data);
        benchmark::ClobberMemory();
    }
}

// A live frame of 1600 x 1200 (32-bit) read from the map file through a direct-read slot; the
// stage alternates between two fields, so that every frame reads its 1,200 rows.
void BM_directReadFrame(benchmark::State& state) {
    const std::filesystem::path& p = mapFile();
    Handle prefs = NewHandleClear(kPrefersSize);
    gPreH = prefs;
    q7n::prefs::write<SInt32>(kPrefReadMapsDirectly, 1);
    const Rect frame{0, 0, kFrameH, kFrameW}, view{0, 0, kFrameH / 2, kFrameW / 2};
    GWorldPtr video = nullptr, board = nullptr, small = nullptr;
    NewGWorld(&video, 32, &frame, nullptr, nullptr, 0);
    NewGWorld(&board, 32, &view, nullptr, nullptr, 0);
    NewGWorld(&small, 16, &frame, nullptr, nullptr, 0);
    gVDWorld = video;
    gWorld = board;
    CurrentMap& cm = currentMap();
    cm.vrscreen = VRScreen{};
    VRScreen& s = cm.vrscreen;
    s.dotsPerUnitX = double(kFrameW) / 640.0;
    s.dotsPerUnitY = double(kFrameH) / 480.0;
    s.fieldWidth = 640;
    s.fieldHeight = 480;
    s.depth = 16;
    s.area = LongRect{0, 0, 640 * 10, 480 * 10};
    s.frameWidth = kFrameW;
    s.frameHeight = kFrameH;
    s.directSlot = 1;
    s.mainWorld = vrWorldId(small);
    ReadDirectlyFile& slot = cm.readDirectly[0];
    slot = ReadDirectlyFile{};
    slot.spec = specOf(p);
    FSpOpenDF(&slot.spec, fsRdPerm, &slot.refNum);
    slot.rowBytes = SInt32(kMapRowBytes);
    slot.mapRect = LongRect{0, 0, kMapW, kMapH};
    slot.smallWorld = small;
    cm.vrscreenptr = &cm.vrscreen;
    long n = 0;
    for (auto _ : state) {
        setRealPos(LongPoint{SInt32(1000 + (n & 1) * 640), SInt32(700 + (n & 1) * 480)});
        ++n;
        benchmark::DoNotOptimize(swap2VRScreen());
    }
    cm.vrscreenptr = nullptr;
    FSClose(slot.refNum);
    slot = ReadDirectlyFile{};
    cm.vrscreen = VRScreen{};
    gVDWorld = gWorld = nullptr;
    DisposeGWorld(video);
    DisposeGWorld(board);
    DisposeGWorld(small);
    gPreH = nullptr;
    DisposeHandle(prefs);
}

BENCHMARK(BM_plainRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_plainReadFresh)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_loadVirtualScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_widen1555To8888)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_swapAndCvtColor)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_directReadFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    gHasSSE = detectSSE();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto t = [&](const char* name) { return reporter.timeOf(name); };
    auto ratio = [&](const char* ours, const char* ref) { return t(ref) > 0 ? t(ours) / t(ref) : 0.0; };
    std::printf("loadVirtualScreen 16000 x 12000 / read():        %.2f (aim <= 1.25)\n",
                ratio("BM_loadVirtualScreen", "BM_plainRead"));
    std::printf("loadVirtualScreen / read() into fresh memory:    %.2f\n",
                ratio("BM_loadVirtualScreen", "BM_plainReadFresh"));
    std::printf("1-5-5-5 -> 32-bit / byte swap + cv::cvtColor:    %.2f (aim <= 1.5)\n",
                ratio("BM_widen1555To8888", "BM_swapAndCvtColor"));
    std::printf("direct-read frame 1600 x 1200 (page cache):      %.2f ms (aim <= 4)\n",
                t("BM_directReadFrame"));
    std::filesystem::remove(mapPath());
    benchmark::Shutdown();
    return 0;
}

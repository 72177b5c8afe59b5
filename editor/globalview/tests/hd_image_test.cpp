// The full-size global view image: working files, tile archives and their damage, the reduced
// read of an image larger than memory would like, and the archives a save under a new name takes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "editor/globalview/hd_image.h"
#include "files/file_hooks.h"
#include "files/program_file.h"
#include "files/program_save.h"
#include "files/tests/program_fixture.h"
#include "imaging/formats/jpeg_memory.h"
#include "imaging/pixels/pixels.h"
#include "model/objects/obj_lists.h"
#include "model/settings/preference_files.h"
#include "model/stamps/stamp_hooks.h"
#include "platform/system/atomic_file.h"
#include "platform/system/typed_stream.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "platform/ui/control_utilities.h"
#include "platform/ui/progress_bar.h"
#include "sim/camera_sim.h"
#include "tests/support/resident_peak.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

namespace fs = std::filesystem;
using q7n::hooks::Hooks;

// The generated board (laminate, pads, traces, IC bodies, silkscreen) with camera noise, as a
// 16-bit world.
GWorldPtr boardWorld(int width, int height, double noise, int shift = 0) {
    cv::Mat board = sim::generatedBoardImage(width + shift, height);
    board = board(cv::Rect(shift, 0, width, height)).clone();
    if (noise > 0) {
        cv::Mat n(board.size(), CV_16SC3);
        cv::theRNG().state = 12345;
        cv::randn(n, 0, noise);
        cv::Mat b16;
        board.convertTo(b16, CV_16SC3);
        b16 += n;
        b16.convertTo(board, CV_8UC3);
    }
    GWorldPtr w = nullptr;
    const Rect bounds{0, 0, short(height), short(width)};
    EXPECT_EQ(MyNewGWorld(&w, 16, &bounds), noErr);
    PixMapHandle pm = GetGWorldPixMap(w);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const cv::Vec3b c = board.at<cv::Vec3b>(y, x);
            store16(pixelAddress(pm, x, y),
                    UInt16(((c[2] << 7) & 0x7C00) | ((c[1] & 0xF8) << 2) | (c[0] >> 3)));
        }
    return w;
}

GWorldPtr blankWorld(int width, int height, short depth, UInt8 fill = 0) {
    GWorldPtr w = nullptr;
    const Rect bounds{0, 0, short(height), short(width)};
    EXPECT_EQ(MyNewGWorld(&w, depth, &bounds), noErr);
    PixMap& p = **GetGWorldPixMap(w);
    std::memset(p.baseAddr, fill, std::size_t(p.rowBytes) * std::size_t(height));
    return w;
}

// Peak signal-to-noise ratio of the 8-bit channels of two 16-bit worlds of one size.
double psnr(GWorldPtr a, GWorldPtr b) {
    PixMapHandle pa = GetGWorldPixMap(a), pb = GetGWorldPixMap(b);
    const Rect r = (**pa).bounds;
    double sum = 0;
    long n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const UInt16 p = load16(pixelAddress(pa, x, y)), q = load16(pixelAddress(pb, x, y));
            for (int s : {10, 5, 0}) {
                const double d = double(_16to32Table[(p >> s) & 31]) - double(_16to32Table[(q >> s) & 31]);
                sum += d * d;
                ++n;
            }
        }
    return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

// What the tile codec alone makes of the picture: each 1280 x 960 tile compressed at quality 75 and
// decoded at 16 bits, put where it came from.
GWorldPtr codecReference(GWorldPtr picture) {
    const Rect b = (**GetGWorldPixMap(picture)).bounds;
    GWorldPtr out = nullptr;
    EXPECT_EQ(MyNewGWorld(&out, 16, &b), noErr);
    for (short top = 0; top < b.bottom; top = short(top + 960))
        for (short left = 0; left < b.right; left = short(left + 1280)) {
            const Rect t{top, left, std::min<short>(short(top + 960), b.bottom),
                         std::min<short>(short(left + 1280), b.right)};
            UInt32 length = 0;
            Ptr jpeg = IJG_GWorld2jpegFullColour(picture, t, 75, &length);
            GWorldPtr tile = nullptr;
            EXPECT_EQ(Jpeg2GworldNearest(jpeg, long(length), &tile, 16), noErr);
            for (int y = t.top; y < t.bottom; ++y)
                std::memcpy(pixelAddress(GetGWorldPixMap(out), t.left, y),
                            pixelAddress(GetGWorldPixMap(tile), 0, y - t.top),
                            std::size_t(t.right - t.left) * 2);
            DisposeGWorld(tile);
            DisposePtr(jpeg);
        }
    return out;
}

// The working file of the current side made from a world, as the scan leaves it.
void scanInto(GWorldPtr w) {
    const Rect b = (**GetGWorldPixMap(w)).bounds;
    vImage_Buffer buffer{nullptr, vImagePixelCount(b.bottom), vImagePixelCount(b.right),
                         std::size_t(b.right) * 2};
    ASSERT_GE(OpenHDImage(&buffer), 0);
    ASSERT_GE(WriteHDImage(w, b, LongRect{0, 0, b.right, b.bottom}), 0);
    gIsNewHDImage[globalview::hdSideIndex(gSide)] = 1;
}

// The current side's whole image read back into a new 16-bit world.
GWorldPtr readBack() {
    const LongRect r = gBigRect[globalview::hdSideIndex(gSide)];
    GWorldPtr w = blankWorld(r.right, r.bottom, 16);
    EXPECT_GE(ReadHDImage(w, Rect{0, 0, short(r.bottom), short(r.right)}, r), 0);
    return w;
}

plist::Dict archiveDict(const fs::path& path) {
    const auto bytes = readWholeFile(path);
    EXPECT_TRUE(bytes.has_value());
    const auto v = bytes ? typedstream::unarchive(*bytes) : std::nullopt;
    EXPECT_TRUE(v && v->array() && v->array()->size() == 1 && v->array()->front().isDict());
    if (!v || !v->array() || v->array()->empty() || !v->array()->front().isDict()) return {};
    return *v->array()->front().dict();
}

void writeArchive(const fs::path& path, const plist::Dict& d) {
    ASSERT_TRUE(writeFileAtomically(path, typedstream::archive(plist::Value(plist::Array{plist::Value(d)}))));
}

std::int64_t integer(const plist::Dict& d, const char* key) {
    const auto it = d.find(key);
    return it != d.end() && it->second.isInteger() ? std::get<std::int64_t>(it->second.storage()) : -1;
}

// (top, left, bottom, right) of a tile's trailer, read as the signed values they are stored as.
std::vector<int> trailer(const plist::Dict& d, int k) {
    const auto& bytes = d.at(std::to_string(k)).data()->bytes;
    std::vector<int> v;
    for (std::size_t e = 0; e < 4; ++e) {
        const std::size_t at = bytes.size() - 8 + 2 * e;
        v.push_back(std::int16_t(bytes[at] | (bytes[at + 1] << 8)));
    }
    return v;
}

fs::path supportFile(const char* name) {
    FSSpec spec{};
    GetPreferenceFromApplicationSupport(&spec, name);
    return *fm::pathOf(spec);
}

long residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

class HDImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearBigGVWD();
        gOpenTry[0] = gOpenTry[1] = 0;
        gSide = 0;
        Hooks<model::StampHooks>::get().mainWindowTitle = [this] { return title; };
        fs::create_directories(root.path() / "programs");
    }
    void TearDown() override {
        ClearBigGVWD();
        gOpenTry[0] = gOpenTry[1] = 0;
        gSide = 0;
        gFs = FSSpec{};
    }
    FSSpec program(const std::string& name) {
        FSSpec spec{};
        fm::makeSpec(root.path() / "programs" / name, &spec);
        return spec;
    }
    fs::path archive(const std::string& name, char side) const {
        return root.path() / "programs" / (name + "_hdgv_" + side);
    }

    TempRoot root;
    Hooks<model::StampHooks>::Scoped keepHooks;
    std::string title = "P";
};

// Tiles of 1280 x 960 from the top-left, row by row, clipped at the image's edges; each trailer is
// its tile's rectangle and each JPEG decodes to the tile's size.
TEST_F(HDImageTest, TilesCutRowByRowWithExactTrailers) {
    struct Case {
        int width, height;
        std::vector<std::vector<int>> tiles; // top, left, bottom, right
    };
    const Case cases[] = {
        {2560,
         1920,
         {{0, 0, 960, 1280}, {0, 1280, 960, 2560}, {960, 0, 1920, 1280}, {960, 1280, 1920, 2560}}},
        {1281, 961, {{0, 0, 960, 1280}, {0, 1280, 960, 1281}, {960, 0, 961, 1280}, {960, 1280, 961, 1281}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        GWorldPtr picture = boardWorld(c.width, c.height, 3.0);
        scanInto(picture);
        FSSpec p = program("P");
        ASSERT_EQ(Write_BigGVFiler(&p, 0), int(c.tiles.size()));
        const plist::Dict d = archiveDict(archive("P", 'A'));
        EXPECT_EQ(integer(d, "width"), c.width);
        EXPECT_EQ(integer(d, "height"), c.height);
        EXPECT_EQ(integer(d, "count"), std::int64_t(c.tiles.size()));
        EXPECT_EQ(d.size(), 3 + c.tiles.size());
        for (int k = 0; k < int(c.tiles.size()); ++k) {
            EXPECT_EQ(trailer(d, k), c.tiles[std::size_t(k)]) << "tile " << k;
            const auto& bytes = d.at(std::to_string(k)).data()->bytes;
            GWorldPtr decoded = nullptr;
            ASSERT_EQ(Jpeg2GworldNearest(bytes.data(), long(bytes.size() - 8), &decoded, 16), noErr);
            const Rect b = (**GetGWorldPixMap(decoded)).bounds;
            EXPECT_EQ(b.bottom - b.top, c.tiles[std::size_t(k)][2] - c.tiles[std::size_t(k)][0]);
            EXPECT_EQ(b.right - b.left, c.tiles[std::size_t(k)][3] - c.tiles[std::size_t(k)][1]);
            DisposeGWorld(decoded);
        }
        MyDisposeGWorld(picture);
        ClearBigGVWD();
    }
}

// Packed and unpacked again, a noisy board keeps its picture (JPEG 75) with every tile in its
// place, edge tiles included; the
// name record follows the image, and the file is as long as header, image and record.
TEST_F(HDImageTest, ArchiveRoundTripKeepsTheBoardPicture) {
    for (auto [w, h] : {std::pair{2560, 1920}, std::pair{1281, 961}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        GWorldPtr picture = boardWorld(w, h, 4.0);
        scanInto(picture);
        FSSpec p = program("P");
        const int n = Write_BigGVFiler(&p, 0);
        ASSERT_EQ(n, 4);
        ClearBigGVWD();
        ASSERT_EQ(Read_BigGVFiler(&p, 0), n);
        EXPECT_EQ(gBigRect[0].right, w);
        EXPECT_EQ(gBigRect[0].bottom, h);
        GWorldPtr back = readBack();
        // The archive loses nothing beyond the codec: every pixel is the codec's own.
        GWorldPtr reference = codecReference(picture);
        EXPECT_EQ(psnr(reference, back), 99.0);
        const double db = psnr(picture, back);
        std::printf("round trip %d x %d: PSNR %.1f dB\n", w, h, db);
        // Quality 75 at full colour resolution on a picture with edges of one pixel and camera noise
        // (about 31.5 dB; the halved colour of the default form gave under 29).
        EXPECT_GE(db, 31.0);
        MyDisposeGWorld(reference);
        const fs::path file = supportFile("A_SIDE_GV_IMAGE");
        EXPECT_EQ(fs::file_size(file), std::uintmax_t(16 + std::int64_t(w) * 2 * h + 256));
        std::ifstream in(file, std::ios::binary);
        in.seekg(std::streamoff(16 + std::int64_t(w) * 2 * h));
        char record[256] = {};
        in.read(record, sizeof record);
        EXPECT_STREQ(record, "A:P");
        MyDisposeGWorld(back);
        MyDisposeGWorld(picture);
        ClearBigGVWD();
    }
}

// Writes land inside the image only: a 32-bit frame over the bottom-right corner is narrowed and
// cut at the image's edge, and the name record after the image stays whole.
TEST_F(HDImageTest, WritesAreClippedToTheImage) {
    GWorldPtr picture = blankWorld(1281, 961, 16, 0);
    scanInto(picture);
    Append_BigGVName();
    GWorldPtr frame = blankWorld(100, 100, 32, 0);
    PixMapHandle fm32 = GetGWorldPixMap(frame);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) store32(pixelAddress(fm32, x, y), 0xFF80C040u);
    ASSERT_GE(WriteHDImage(frame, Rect{0, 0, 100, 100}, LongRect{1231, 911, 1331, 1011}), 0);
    EXPECT_EQ(fs::file_size(supportFile("A_SIDE_GV_IMAGE")), std::uintmax_t(16 + 1281 * 2 * 961 + 256));
    GWorldPtr back = readBack();
    PixMapHandle pb = GetGWorldPixMap(back);
    const UInt16 narrowed = UInt16(((0x80 << 7) & 0x7C00) | ((0xC0 & 0xF8) << 2) | (0x40 >> 3));
    EXPECT_EQ(load16(pixelAddress(pb, 1280, 960)), narrowed);
    EXPECT_EQ(load16(pixelAddress(pb, 1231, 911)), narrowed);
    EXPECT_EQ(load16(pixelAddress(pb, 1230, 911)), 0);
    std::ifstream in(supportFile("A_SIDE_GV_IMAGE"), std::ios::binary);
    in.seekg(16 + 1281 * 2 * 961);
    char record[256] = {};
    in.read(record, sizeof record);
    EXPECT_STREQ(record, "A:P");
    MyDisposeGWorld(back);
    MyDisposeGWorld(frame);
    MyDisposeGWorld(picture);
}

// A damaged archive leaves the side without a full-size image (nothing half-read is offered), and
// a trailer beyond the image is cut to it without writing past the image.
TEST_F(HDImageTest, DamagedArchivesLeaveNoImage) {
    GWorldPtr picture = boardWorld(1281, 961, 3.0);
    scanInto(picture);
    FSSpec p = program("P");
    ASSERT_EQ(Write_BigGVFiler(&p, 0), 4);
    ClearBigGVWD();
    const plist::Dict good = archiveDict(archive("P", 'A'));
    auto setTrailer = [](plist::Dict& d, int k, std::vector<int> v) {
        std::vector<std::uint8_t> bytes = d.at(std::to_string(k)).data()->bytes;
        for (std::size_t e = 0; e < 4; ++e) {
            bytes[bytes.size() - 8 + 2 * e] = std::uint8_t(v[e]);
            bytes[bytes.size() - 7 + 2 * e] = std::uint8_t(v[e] >> 8);
        }
        d[std::to_string(k)] = plist::Value(plist::Data{std::move(bytes)});
    };
    struct Case {
        const char* what;
        std::function<void(plist::Dict&)> damage;
    };
    const Case cases[] = {
        {"tile shorter than its trailer",
         [](plist::Dict& d) {
             d["2"] = plist::Value(plist::Data{{0xFF, 0xD8, 0xFF}});
         }},
        {"tile of its trailer only",
         [](plist::Dict& d) { d["1"] = plist::Value(plist::Data{std::vector<std::uint8_t>(8, 0)}); }},
        {"tile missing", [](plist::Dict& d) { d.erase("1"); }},
        {"tile not data", [](plist::Dict& d) { d["3"] = plist::Value("3"); }},
        {"trailer upside down",
         [&](plist::Dict& d) {
             setTrailer(d, 3, {961, 1280, 960, 1281});
         }},
        {"trailer below the image",
         [&](plist::Dict& d) {
             setTrailer(d, 2, {2000, 0, 2960, 1280});
         }},
        {"count too large", [](plist::Dict& d) { d["count"] = plist::Value(5); }},
        {"count too small", [](plist::Dict& d) { d["count"] = plist::Value(3); }},
        {"count missing", [](plist::Dict& d) { d.erase("count"); }},
        {"width zero", [](plist::Dict& d) { d["width"] = plist::Value(0); }},
        {"height beyond the trailers", [](plist::Dict& d) { d["height"] = plist::Value(70000); }},
        // The largest image the archive can name, its tile count that of the grid (52 x 69 tiles
        // of 1280 x 960), one tile there: refused before a working file of 8.6 GB is written.
        {"one tile of a 65,535 x 65,535 grid",
         [](plist::Dict& d) {
             d["width"] = plist::Value(65535);
             d["height"] = plist::Value(65535);
             d["count"] = plist::Value(52 * 69);
             for (const char* k : {"1", "2", "3"}) d.erase(k);
         }},
        {"tiles too short to hold the image",
         [](plist::Dict& d) {
             for (int k = 0; k < 4; ++k) {
                 const std::vector<std::uint8_t>& whole = d.at(std::to_string(k)).data()->bytes;
                 std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + 16);
                 cut.insert(cut.end(), whole.end() - 8, whole.end());
                 d[std::to_string(k)] = plist::Value(plist::Data{std::move(cut)});
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plist::Dict d = good;
        c.damage(d);
        writeArchive(archive("P", 'A'), d);
        fs::remove(supportFile("A_SIDE_GV_IMAGE"));
        const q7n::test::ResidentPeak peak;
        EXPECT_EQ(Read_BigGVFiler(&p, 0), 0);
        EXPECT_LT(peak.grownBytes(), 100u << 20);
        EXPECT_LT(peak.seconds(), 1.0);
        // No working file is left of an archive that could not be unpacked.
        EXPECT_FALSE(fs::exists(supportFile("A_SIDE_GV_IMAGE")));
        EXPECT_EQ(gRefNum[0], -1);
        EXPECT_EQ(gBigRect[0].right, 0);
        EXPECT_EQ(ui::progressBarState().window, nullptr);
        ClearBigGVWD();
    }
    // A trailer that reaches beyond the image is cut to it and to the decoded tile.
    plist::Dict d = good;
    setTrailer(d, 3, {960, 1280, 1920, 2560});
    setTrailer(d, 1, {0, 1280, 960, 1400});
    writeArchive(archive("P", 'A'), d);
    ASSERT_EQ(Read_BigGVFiler(&p, 0), 4);
    EXPECT_EQ(fs::file_size(supportFile("A_SIDE_GV_IMAGE")), std::uintmax_t(16 + 1281 * 2 * 961 + 256));
    GWorldPtr back = readBack();
    GWorldPtr reference = codecReference(picture);
    EXPECT_EQ(psnr(reference, back), 99.0);
    MyDisposeGWorld(reference);
    MyDisposeGWorld(back);
    MyDisposeGWorld(picture);
}

// Cmd-period during a long unpacking (the progress shown after the 20th tile) leaves the side
// without a full-size image; without it the same archive unpacks whole.
TEST_F(HDImageTest, UnpackingStoppedByCommandPeriodLeavesNoImage) {
    // 22 tiles, one row high: a long archive that is cheap to make.
    const int width = 1280 * 21 + 1;
    vImage_Buffer b{nullptr, 1, vImagePixelCount(width), std::size_t(width) * 2};
    ASSERT_GE(OpenHDImage(&b), 0);
    gIsNewHDImage[0] = 1;
    FSSpec p = program("P");
    ASSERT_EQ(Write_BigGVFiler(&p, 0), 22);
    ClearBigGVWD();
    for (bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "not stopped");
        ScriptedInput keys;
        keys.clock.advanceOnRead(1'000'000); // every tile seems to take long: progress is shown
        if (stop) {
            keys.at(0, [](input::InputFeed& f) {
                f.keyPressed(55); // command
                f.keyPressed(47); // period
            });
        }
        const int n = Read_BigGVFiler(&p, 0);
        EXPECT_EQ(n, stop ? 0 : 22);
        EXPECT_EQ(gRefNum[0] >= 0, !stop);
        EXPECT_EQ(gBigRect[0].right, stop ? 0 : width);
        EXPECT_EQ(ui::progressBarState().window, nullptr);
        ClearBigGVWD();
    }
}

// A 20,000 x 15,000 image read reduced into a small world: only the rows the world needs are
// read, one at a time, so the resident size grows by about one row and the world.
TEST_F(HDImageTest, ReducedReadOfAHugeImageStaysSmall) {
    constexpr int kW = 20000, kH = 15000;
    vImage_Buffer b{nullptr, kH, kW, std::size_t(kW) * 2};
    ASSERT_GE(OpenHDImage(&b), 0);
    // Frames of the board at the corners and the middle, as a scan leaves them.
    GWorldPtr frame = boardWorld(1280, 960, 3.0);
    const LongRect places[] = {{0, 0, 1280, 960}, {kW - 1280, kH - 960, kW, kH}, {9600, 7200, 10880, 8160}};
    for (const LongRect& at : places) ASSERT_GE(WriteHDImage(frame, Rect{0, 0, 960, 1280}, at), 0);
    {
        GWorldPtr warm = blankWorld(8, 6, 16);
        ASSERT_GE(ReadHDImage(warm, Rect{0, 0, 6, 8}, LongRect{0, 0, kW, kH}), 0);
        MyDisposeGWorld(warm);
    }
    constexpr int kDW = 500, kDH = 375;
    const long before = residentBytes();
    GWorldPtr small = blankWorld(kDW, kDH, 16, 0xFF);
    ASSERT_GE(ReadHDImage(small, Rect{0, 0, kDH, kDW}, LongRect{0, 0, kW, kH}), 0);
    const long growth = residentBytes() - before;
    const long row = long(kW) * 2, world = long((**GetGWorldPixMap(small)).rowBytes) * kDH;
    std::printf("reduced read of %d x %d (%lld bytes): resident growth %ld bytes; one row %ld + world %ld\n",
                kW, kH, static_cast<long long>(std::int64_t(kW) * kH * 2), growth, row, world);
    // The allocator's and the sanitizer's own pages (256 KB) are allowed on top of row and world.
    EXPECT_LT(growth, row + world + (1L << 18));
    // Nearest rows and columns: world pixel (x, y) is image pixel (40 x, 40 y).
    PixMapHandle ps = GetGWorldPixMap(small), pf = GetGWorldPixMap(frame);
    for (const LongRect& at : places)
        for (int y = (at.top + 39) / 40 * 40; y < at.bottom; y += 40)
            for (int x = (at.left + 39) / 40 * 40; x < at.right; x += 40)
                ASSERT_EQ(load16(pixelAddress(ps, x / 40, y / 40)),
                          load16(pixelAddress(pf, x - at.left, y - at.top)))
                    << x << ", " << y;
    EXPECT_EQ(load16(pixelAddress(ps, 100, 100)), 0); // never written: the file's zeros
    MyDisposeGWorld(small);
    MyDisposeGWorld(frame);
}

// Side 2 works on side B's file and state, sides above 2 on side A's.
TEST_F(HDImageTest, SideNumbersChooseTheirWorkingFile) {
    struct Case {
        long side;
        int index;
        const char* file;
    };
    for (const Case& c : {Case{0, 0, "A_SIDE_GV_IMAGE"}, Case{1, 1, "B_SIDE_GV_IMAGE"},
                          Case{2, 1, "B_SIDE_GV_IMAGE"}, Case{3, 0, "A_SIDE_GV_IMAGE"}}) {
        SCOPED_TRACE(c.side);
        ClearBigGVWD();
        fs::remove(supportFile("A_SIDE_GV_IMAGE"));
        fs::remove(supportFile("B_SIDE_GV_IMAGE"));
        SideScope side(c.side);
        vImage_Buffer b{nullptr, 10, 20, 40};
        ASSERT_GE(OpenHDImage(&b), 0);
        EXPECT_GE(gRefNum[c.index], 0);
        EXPECT_EQ(gRefNum[1 - c.index], -1);
        EXPECT_EQ(gBigRect[c.index].right, 20);
        EXPECT_TRUE(fs::exists(supportFile(c.file)));
        Append_BigGVName();
        std::ifstream in(supportFile(c.file), std::ios::binary);
        in.seekg(16 + 400);
        char record[256] = {};
        in.read(record, sizeof record);
        EXPECT_EQ(record[0], c.index == 0 ? 'A' : 'B');
    }
}

// A new program window closes both working files; the next question unpacks that program's
// archive once per side, and a side without archive is not tried again.
TEST_F(HDImageTest, NewWindowTitleClosesAndUnpacksOnce) {
    GWorldPtr picture = boardWorld(1281, 961, 3.0);
    scanInto(picture);
    FSSpec p = program("P");
    ASSERT_EQ(Write_BigGVFiler(&p, 0), 4);
    ClearBigGVWD();
    title = "Old";
    scanInto(picture);
    {
        SideScope sideB(1);
        scanInto(picture);
    }
    const std::size_t open = fm::openFileCount();
    gFs = p;
    title = "P";
    LongRect r{};
    EXPECT_TRUE(HasBigGVWD(&r));
    EXPECT_EQ(fm::openFileCount(), open - 1);
    EXPECT_EQ(gRefNum[1], -1);
    EXPECT_EQ(gIsNewHDImage[0], 0);
    EXPECT_EQ(r.right, 1281);
    EXPECT_EQ(r.bottom, 961);
    // Open: answered without the archive.
    fs::remove(archive("P", 'A'));
    title = "p"; // the same title, by case
    EXPECT_TRUE(HasBigGVWD(&r));
    {
        SideScope sideB(1);
        EXPECT_FALSE(HasBigGVWD(&r));
        // An archive that appears later is not looked for again in this window.
        ASSERT_EQ(Write_BigGVFiler(&p, 1), 0); // nothing new on side B
        fs::copy_file(supportFile("A_SIDE_GV_IMAGE"), archive("P", 'B'));
        EXPECT_FALSE(HasBigGVWD(&r));
    }
    // The next program window without archives: nothing open, nothing found.
    title = "Q";
    gFs = program("Q");
    EXPECT_FALSE(HasBigGVWD(&r));
    EXPECT_EQ(gRefNum[0], -1);
    MyDisposeGWorld(picture);
}

// Archives are written after a save for the sides scanned anew only, and deleted on request.
TEST_F(HDImageTest, WriteNewAndDelete) {
    FSSpec p = program("P");
    EXPECT_EQ(WriteNewGVWD(&p), 0);
    GWorldPtr picture = boardWorld(1281, 961, 3.0);
    {
        SideScope sideB(1);
        scanInto(picture);
    }
    EXPECT_EQ(WriteNewGVWD(&p), 4);
    EXPECT_FALSE(fs::exists(archive("P", 'A')));
    EXPECT_TRUE(fs::exists(archive("P", 'B')));
    EXPECT_EQ(Delete_BigGVFiler(&p, 2), 1);
    EXPECT_FALSE(fs::exists(archive("P", 'B')));
    EXPECT_EQ(Delete_BigGVFiler(&p, 1), 1); // nothing there
    // A write that cannot land (the program's folder is gone) answers 0.
    FSSpec lost{};
    fm::makeSpec(root.path() / "programs" / "P", &lost);
    fs::remove_all(root.path() / "programs");
    EXPECT_EQ(WriteNewGVWD(&lost, 1), 0);
    MyDisposeGWorld(picture);
}

// Save As through the program save: the side not scanned again takes its archive along, the side
// scanned again gets a new one.
class HDImageSaveTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ClearBigGVWD();
        gOpenTry[0] = gOpenTry[1] = 0;
        Hooks<model::StampHooks>::get().mainWindowTitle = [] { return std::string("P"); };
        auto& board = Hooks<files::WholeBoardFileHooks>::get();
        board.writeBigGlobalView = [](const FSSpec& file) {
            FSSpec copy = file;
            WriteNewGVWD(&copy);
        };
        board.copyBigGlobalViewFiles = [](const FSSpec& before, const FSSpec& now) {
            FSSpec from = before, to = now;
            return short(Copy_BigGVFiler(&from, &to));
        };
        usePreferenceRecord();
    }
    void TearDown() override {
        ClearBigGVWD();
        gFs = FSSpec{};
        ProgramTest::TearDown();
    }
    Hooks<model::StampHooks>::Scoped keepStamp;
    Hooks<files::WholeBoardFileHooks>::Scoped keepBoard;
    Hooks<ui::UtilityHooks>::Scoped keepUtilities;
};

TEST_F(HDImageSaveTest, SaveAsTakesAlongTheArchiveOfTheSideNotRescanned) {
    GWorldPtr sideA = boardWorld(1281, 961, 3.0);
    GWorldPtr sideB = boardWorld(1281, 961, 3.0, 400);
    GWorldPtr rescanB = boardWorld(1281, 961, 3.0, 1200);
    scanInto(sideA);
    {
        SideScope b(1);
        scanInto(sideB);
    }
    ASSERT_EQ(fm::makeSpec(dir() / "P", &gFs), fnfErr);
    upeddata = 1;
    ASSERT_EQ(doSaveSub(nullptr, &gFs, 0), 1);
    ASSERT_TRUE(fs::exists(dir() / "P_hdgv_A"));
    ASSERT_TRUE(fs::exists(dir() / "P_hdgv_B"));
    // The program loaded again, side B scanned again, saved under the name Q.
    ClearBigGVWD();
    {
        SideScope b(1);
        scanInto(rescanB);
    }
    Hooks<ui::UtilityHooks>::get().chooseDestination = [this](const std::string&) {
        return std::optional<fs::path>(dir() / "Q");
    };
    FSSpec target = gFs;
    target.name[0] = 0;
    upeddata = 1;
    ASSERT_EQ(doSave(nullptr, &target), 1);
    EXPECT_EQ(readWholeFile(dir() / "Q_hdgv_A"), readWholeFile(dir() / "P_hdgv_A"));
    ASSERT_TRUE(fs::exists(dir() / "Q_hdgv_B"));
    EXPECT_NE(readWholeFile(dir() / "Q_hdgv_B"), readWholeFile(dir() / "P_hdgv_B"));
    // Q's side B unpacks to the new scan.
    ClearBigGVWD();
    SideScope b(1);
    ASSERT_EQ(Read_BigGVFiler(&target, 1), 4);
    GWorldPtr back = readBack();
    GWorldPtr reference = codecReference(rescanB);
    EXPECT_EQ(psnr(reference, back), 99.0);
    MyDisposeGWorld(reference);
    MyDisposeGWorld(back);
    MyDisposeGWorld(rescanB);
    MyDisposeGWorld(sideB);
    MyDisposeGWorld(sideA);
}

} // namespace
} // namespace q7n::test

// The real-position records of a program's objects and the cell-image files of a set. The input's
// first byte chooses: bit 0 the record's form (clear: the old one, set: the new one with its set),
// bit 1 the depth the frame is asked in (16, else 32), bits 2-3 the frame ("_cs1" to "_cs3", and
// one no set holds). The rest is the record, then after kFileEnd the cell-image file of one field.
//
// Whatever the bytes: the record marks some of the program's objects and those marks save and
// read back the same; a frame the reader copies is the file's pixels, and a frame read saves and
// reads back the same; no handle is left alive.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "editor/globalview/globalview.h"
#include "files/program_file.h"
#include "fuzz/fuzz_support.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/system/atomic_file.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/vimage_buffer.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "q7n fuzz cell_record: %s\n", what);
    std::abort();
}

constexpr const char* kField = "00200000001000";
constexpr const char* kOtherField = "00300000001000";
constexpr const char* kSuffixes[] = {"_cs1", "_cs2", "_cs3", "_cs4"};

std::vector<OBJ**> objectsMarked() {
    std::vector<OBJ**> marked;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o))
        if ((**o).flags & kObjFlagNG) marked.push_back(o);
    return marked;
}

FSSpec specOf(const fs::path& path) {
    FSSpec s{};
    const OSErr err = q7n::fm::makeSpec(path, &s);
    if (err != noErr && err != fnfErr) fail("no file record");
    return s;
}

// The objects marked NG, written in the old form and read again, are marked again and no others.
void expectOldFormRoundTrip() {
    const std::vector<OBJ**> marked = objectsMarked();
    std::vector<long> list;
    for (OBJ** o : marked) list.push_back(reinterpret_cast<long>(o));
    list.push_back(0);
    const FSSpec again = specOf(q7n::fuzz::root() / "inputs" / "again.vsvs");
    if (WriteRealPosRecord(&again, list.data()) != long(marked.size()))
        fail("an old-form record not written whole");
    ReadRealPosRecord(&again);
    if (objectsMarked() != marked) fail("the marks of an old-form record do not read back");
}

// The objects marked NG, written in the new form into the loaded set and read again, are marked
// again and no others.
void expectNewFormRoundTrip() {
    const std::vector<OBJ**> marked = objectsMarked();
    if (marked.empty()) return;
    q7n::prefs::write<SInt32>(kPrefMapFlags, SInt32(kCellRecordNG << kCellRecordChoiceShift));
    WriteRealPosRecordForVR();
    const FSSpec again = specOf(q7n::fuzz::root() / "inputs" / "cells" / getProjectName());
    clearCellImagePath();
    clearCellImagePostion();
    if (ReadRealPosRecordForVR(&again) != long(marked.size())) fail("a new-form record not written whole");
    if (objectsMarked() != marked) fail("the marks of a new-form record do not read back");
}

struct CellHeader {
    std::int64_t width, height, rowBytes, depth;
};

std::int64_t headerValue(std::span<const std::uint8_t> bytes, std::size_t index) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | bytes[index * 8 + std::size_t(i)];
    return std::int64_t(v);
}

// The header of a file whose rows fill it exactly, of a size a frame can have.
std::optional<CellHeader> frameHeader(std::span<const std::uint8_t> file) {
    if (file.size() <= std::size_t(kCellImageHeaderSize)) return std::nullopt;
    const CellHeader h{headerValue(file, 0), headerValue(file, 1), headerValue(file, 2),
                       headerValue(file, 3)};
    const std::uint64_t pixels = file.size() - std::size_t(kCellImageHeaderSize);
    if (h.height <= 0 || h.height > 32767 || h.rowBytes <= 0 || h.rowBytes > 0x7FFF * 4 ||
        std::uint64_t(h.rowBytes) * std::uint64_t(h.height) != pixels)
        return std::nullopt;
    return h;
}

// Reads the frame of the field into a buffer of the shape given; whether it was copied unchanged.
// A copied frame must be the file's pixels.
bool readFrame(const char* field, int depth, int type, std::size_t width, std::size_t height,
               std::size_t rowBytes, std::span<const std::uint8_t> file, std::vector<std::uint8_t>* out) {
    std::vector<std::uint8_t> pixels(rowBytes * height, 0xA5);
    vImage_Buffer b{pixels.data(), height, width, rowBytes};
    const bool copied = vImageFromCellImageFile(&b, depth, field, type);
    if (copied) {
        if (file.size() != std::size_t(kCellImageHeaderSize) + pixels.size() ||
            std::memcmp(file.data() + kCellImageHeaderSize, pixels.data(), pixels.size()) != 0)
            fail("a frame copied is not the file's pixels");
    }
    if (out) *out = std::move(pixels);
    return copied;
}

// A frame read from a file, put in a world of its size, saved and read again.
void expectFrameRoundTrip(const CellHeader& h, int type, const std::vector<std::uint8_t>& pixels) {
    const std::int64_t bytesPerPixel = h.depth / 8;
    if (h.width <= 0 || h.width > 32767 || h.width * bytesPerPixel > h.rowBytes) return;
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, SInt16(h.height), SInt16(h.width)};
    if (NewGWorld(&world, short(h.depth), &bounds, nullptr, nullptr, 0) != noErr || !world) return;
    PixMapHandle pm = GetGWorldPixMap(world);
    const std::size_t rowBytes = std::size_t(GetPixRowBytes(pm)), used = std::size_t(h.width * bytesPerPixel);
    auto* base = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm));
    for (std::int64_t y = 0; y < h.height; ++y)
        std::memcpy(base + std::size_t(y) * rowBytes, pixels.data() + std::size_t(y * h.rowBytes), used);
    const fs::path folder = q7n::fuzz::root() / "inputs" / "cells" / kOtherField;
    fs::create_directories(folder);
    const fs::path path = folder / (std::string(kOtherField) + kSuffixes[type]);
    if (writeCellImage(world, path.c_str()) != 0) fail("a frame read does not save");
    const auto saved = q7n::readWholeFile(path);
    if (!saved) fail("a saved frame is not there");
    std::vector<std::uint8_t> back;
    if (!readFrame(kOtherField, int(h.depth), type, std::size_t(h.width), std::size_t(h.height), rowBytes,
                   *saved, &back))
        fail("a saved frame does not read back");
    for (std::int64_t y = 0; y < h.height; ++y)
        if (std::memcmp(back.data() + std::size_t(y) * rowBytes, pixels.data() + std::size_t(y * h.rowBytes),
                        used) != 0)
            fail("a saved frame reads back other pixels");
    DisposeGWorld(world);
}

void readFrames(std::span<const std::uint8_t> file, int depth, int type) {
    // A frame of the camera's usual shape, and one of the shape the file's header names.
    readFrame(kField, depth, type, 64, 48, std::size_t(64 * depth / 8), file, nullptr);
    const std::optional<CellHeader> h = frameHeader(file);
    if (!h) return;
    const std::size_t width = std::size_t(std::max<std::int64_t>(h->width, 1));
    std::vector<std::uint8_t> pixels;
    if (width <= std::size_t(h->rowBytes) &&
        readFrame(kField, depth, type, width, std::size_t(h->height), std::size_t(h->rowBytes), file,
                  &pixels) &&
        (h->depth == 16 || h->depth == 32) && h->depth == depth)
        expectFrameRoundTrip(*h, type, pixels);
}

void dropCellSet() {
    clearCellImagePath();
    clearCellImagePostion();
    clearPostionCorrespondence();
    clearCellImageData();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    static const bool prepared = [] {
        if (!gPreH) gPreH = NewHandleClear(long(kPrefersSize));
        // The current program, whose name a new-form record of a set takes.
        const fs::path program = q7n::fuzz::root() / "boards" / "board1";
        fs::create_directories(program.parent_path());
        std::ofstream(program) << "program";
        return q7n::fm::makeSpec(program, &gFs) == noErr;
    }();
    if (!prepared) fail("no program file");
    if (size == 0) return 0;
    q7n::fuzz::variationProgram();
    dropCellSet();
    const std::size_t before = q7n::fuzz::liveHandles();
    const bool newForm = data[0] & 1;
    const int depth = (data[0] & 2) ? 16 : 32;
    const int type = (data[0] >> 2) & 3;
    const auto parts = q7n::fuzz::splitFiles({data + 1, size - 1}, 2);
    std::error_code ec;
    fs::remove_all(q7n::fuzz::root() / "inputs" / "cells", ec);
    {
        SideScope side(kSideA);
        const FSSpec record = q7n::fuzz::inputFile("cells/record", parts[0]);
        if (!newForm) {
            ReadRealPosRecord(&record);
            expectOldFormRoundTrip();
        } else if (ReadRealPosRecordForVR(&record); isClellImageBindFileLoaded()) {
            if (parts.size() > 1) {
                const std::string field = std::string("cells/") + kField + "/" + kField + kSuffixes[type];
                q7n::fuzz::inputFile(field, parts[1]);
                readFrames(parts[1], depth, type);
            }
            expectNewFormRoundTrip();
        }
    }
    dropCellSet();
    q7n::fuzz::expectHandlesBack(before, "cell_record");
    return 0;
}

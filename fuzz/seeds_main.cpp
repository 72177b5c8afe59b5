// Writes the seed corpus of every fuzz target, made by the system's own writers, into the folder
// given as the only argument: <folder>/<target>/<name>. CTest runs it before the replays, so that
// the corpus follows the writers and no binary seed is kept in the repository.
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/event_datagram.h"
#include "checks/color/colour_extraction.h"
#include "checks/learndiff/hist_editor_frames.h"
#include "checks/learndiff/learndiff.h"
#include "checks/stampkinds/through_hole_params.h"
#include "editor/boardview/tests/gerber_file_builder.h"
#include "editor/globalview/globalview.h"
#include "editor/globalview/tests/map_file_builder.h"
#include "files/files.h"
#include "files/program_file.h"
#include "files/version_resource.h"
#include "fuzz/fuzz_support.h"
#include "imaging/formats/argb_images.h"
#include "imaging/pixels/pixels.h"
#include "imaging/sharedmem/sharemem.h"
#include "machine/barcode_reader.h"
#include "model/model.h"
#include "model/settings/preference_files.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/qd/region_masks.h"
#include "platform/system/atomic_file.h"
#include "platform/system/folders.h"
#include "platform/system/keyed_archive.h"
#include "platform/system/property_list.h"
#include "platform/system/typed_stream.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/pict_codec.h"
#include "platform/toolbox/quickdraw.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;
using namespace std::string_literals;

fs::path gOut;
int gWritten = 0;

void seed(const char* target, const std::string& name, const Bytes& bytes) {
    const fs::path dir = gOut / target;
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ++gWritten;
}

// A small image with a gradient and, unless opaque, a varying alpha.
q7n::codec::ArgbImage gradient(long w, long h, bool opaque) {
    q7n::codec::ArgbImage img(w, h);
    for (long y = 0; y < h; ++y) {
        std::uint8_t* p = img.row(y);
        for (long x = 0; x < w; ++x, p += 4) {
            p[0] = opaque ? 255 : std::uint8_t(128 + x * 8);
            p[1] = std::uint8_t(x * 16);
            p[2] = std::uint8_t(y * 16);
            p[3] = std::uint8_t((x + y) * 8);
        }
    }
    return img;
}

// The JPEG with a JPEG thumbnail in a JFXX segment after its first segment (the JFIF one), as
// cameras write them: the file reader's marker parse passes over the thumbnail's own markers.
Bytes withJfxxThumbnail(const Bytes& jpeg, const Bytes& thumb) {
    const std::size_t after = std::min(jpeg.size(), 4 + (std::size_t(jpeg[4]) << 8 | jpeg[5]));
    const std::size_t length = 2 + 5 + 1 + thumb.size();
    Bytes segment{0xFF, 0xE0, std::uint8_t(length >> 8), std::uint8_t(length), 'J', 'F', 'X', 'X', 0, 0x10};
    segment.insert(segment.end(), thumb.begin(), thumb.end());
    Bytes out(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(after));
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(after), jpeg.end());
    return out;
}

void images() {
    using namespace q7n;
    for (bool opaque : {true, false}) {
        const auto img = gradient(12, 9, opaque);
        const std::string tag = opaque ? "opaque" : "alpha";
        if (auto png = codec::encodePng(img)) {
            seed("png", tag + ".png", *png);
            seed("png", tag + "-marked.png", codec::withPngMarkRoom(*png));
        }
        if (auto jpeg = codec::encodeJpeg(img, 80)) {
            seed("jpeg", tag + ".jpg", *jpeg);
            if (auto thumb = codec::encodeJpeg(gradient(4, 4, true), 50); thumb && jpeg->size() > 6)
                seed("jpeg", tag + "-thumbnail.jpg", withJfxxThumbnail(*jpeg, *thumb));
        }
        const Rect frame{0, 0, 9, 12};
        for (auto packing : {pict::DirectPacking::Unpacked, pict::DirectPacking::PackBitsComponent})
            if (auto pict = pict::encodeDirectBits(img, frame, packing))
                seed("pict",
                     tag + (packing == pict::DirectPacking::Unpacked ? "-direct.pict" : "-packed.pict"),
                     *pict);
        if (auto pict = pict::encodeJpeg(img, frame, 80)) seed("pict", tag + "-jpeg.pict", *pict);
        Bytes rows = img.pixels;
        const vImage_Buffer buffer{rows.data(), vImagePixelCount(img.height), vImagePixelCount(img.width),
                                   std::size_t(img.width) * 4};
        if (NSDataPtr packed = vImage2NSData(&buffer))
            seed("packed_buffer", tag + ".vimage",
                 Bytes(packed->bytes(), packed->bytes() + packed->length()));
        for (NSBitmapFormat format :
             {NSBitmapFormat(0), NSBitmapFormatAlphaFirst, NSBitmapFormatAlphaNonpremultiplied}) {
            auto rep = NSBitmapImageRep::make(img.width, img.height, 4, format);
            std::memcpy(rep->bitmapData(), rows.data(), rows.size());
            if (auto tiff = q7n::cocoa::encodeTiff(*rep))
                seed("tiff", tag + "-" + std::to_string(format) + ".tiff", *tiff);
        }
        auto grey = NSBitmapImageRep::make(img.width, img.height, 1, 0);
        if (auto tiff = q7n::cocoa::encodeTiff(*grey)) seed("tiff", tag + "-grey.tiff", *tiff);
    }
}

void regions() {
    const Rect rect{10, 20, 40, 70};
    RgnHandle shapes[] = {rect2rgn_mm(&rect), ovale2rgn_mm(&rect), NewRgn()};
    const Rect other{30, 60, 50, 90};
    RgnHandle second = ovale2rgn_mm(&other);
    UnionRgn_mm(shapes[1], second, shapes[2]);
    DisposeRgn(second);
    const char* names[] = {"rect.rgn", "oval.rgn", "union.rgn"};
    for (int i = 0; i < 3; ++i) {
        if (!shapes[i]) continue;
        seed("stored_region", names[i], q7n::rgn::writeStoredRegion(shapes[i]));
        DisposeRgn(shapes[i]);
    }
}

void propertyLists() {
    using namespace q7n::plist;
    Dict inner;
    inner["cameraType"] = Value(3);
    Dict d;
    d["prefVersion"] = Value(256);
    d["cameraParam"] = Value(inner);
    d["gamma_red"] = Value(1.4);
    d["copyStampState"] = Value(true);
    d["XMLBarcodePathKey"] = Value("/Volumes/velkora_shared");
    d["kernels"] = Value(Array{Value(1), Value(-2), Value(3.5)});
    d["data"] = Value(Data{{1, 2, 3, 0, 255}});
    d["when"] = Value(Date{123456.0});
    d["名前"] = Value("テキスト");
    seed("property_list", "settings.xml", serialize(Value(d), Format::XML));
    seed("property_list", "settings.bplist", serialize(Value(d), Format::Binary));
    seed("typed_stream", "settings.archive", q7n::typedstream::archive(Value(d)));
    // The standard-plate map as virtual-screen files keep it: two rows of two marks.
    Array marks;
    for (int i = 0; i < 4; ++i) {
        Data mark{Bytes(16, 0)};
        mark.bytes[0] = std::uint8_t(i % 2 == 0 ? 0xD0 : 0xE8);
        mark.bytes[1] = std::uint8_t(i % 2 == 0 ? 0x07 : 0x03);
        mark.bytes[4] = std::uint8_t(i < 2 ? 0 : 0xE8);
        mark.bytes[5] = std::uint8_t(i < 2 ? 0 : 0x03);
        mark.bytes[8] = std::uint8_t(i * 3);
        mark.bytes[12] = 0xFF;
        mark.bytes[13] = 0xFF;
        mark.bytes[14] = 0xFF;
        mark.bytes[15] = 0xFF;
        marks.push_back(Value(mark));
    }
    Dict map;
    map["N"] = Value(4);
    map["row"] = Value(2);
    map["column"] = Value(2);
    map["array_xy"] = Value(marks);
    seed("typed_stream", "plate-map.archive", q7n::typedstream::archive(Value(map)));
    // Colours as the hole and path editors archive them: opaque, and with an alpha of its own.
    const Dict colours{{"color", Value(Color{1, 0.5f, 0, 1})},
                       {"frame", Value(Color{0.2f, 0.4f, 0.6f, 0.5f})}};
    seed("typed_stream", "colours.archive", q7n::typedstream::archive(Value(colours)));
}

void resourceForks() {
    using q7n::files::ForkResource;
    std::vector<ForkResource> forks;
    forks.push_back(ForkResource{FOUR_CHAR_CODE("vers"), 1, 0, "", q7n::files::programVersionData(0)});
    forks.push_back(ForkResource{FOUR_CHAR_CODE("MAPD"), 128, 0x20, "map", Bytes{1, 2, 3, 4, 5}});
    seed("resource_fork", "vers.rsrc", q7n::files::buildResourceFork({forks[0]}));
    seed("resource_fork", "two.rsrc", q7n::files::buildResourceFork(forks));
}

// Picture data as the objects of a program keep it: size word and frame in memory order, then
// bytes.
PicHandle pictureOf(Rect frame, long n) {
    Handle h = NewHandleClear(n);
    SInt16 size = SInt16(n);
    std::memcpy(*h, &size, 2);
    std::memcpy(*h + 2, &frame, sizeof frame);
    for (long i = 10; i < n; ++i) (*h)[i] = char(i);
    return reinterpret_cast<PicHandle>(h);
}

// A board object or stamp with pictures, a mask, its data block, a polygon, a block marker, its
// past results and an attachment.
OBJ** fullObject(long side, SInt16 stamp, const char* name) {
    SideScope scope(side);
    OBJ** o = newObj();
    (**o).rect = Rect{10, 20, 50, 80};
    (**o).stampNo = stamp;
    (**o).kind = kKindRGN;
    addPic(o, pictureOf(Rect{0, 0, 40, 60}, 64));
    addPic(o, pictureOf(Rect{0, 0, 40, 60}, 90));
    Rect mask{12, 22, 40, 70};
    (**o).maskRgn = q7n::HandleToId(reinterpret_cast<Handle>(ovale2rgn_mm(&mask)));
    if (side == kSideStamp) {
        const std::size_t n = std::strlen(name) + 1;
        Handle h = NewHandle(Size(n));
        std::memcpy(*h, name, n);
        (**o).dataHandle = q7n::HandleToId(h);
    } else {
        clearInfo(o);
        setObjNumber(o, 4242);
        setObjName(o, name);
        setObjNotePtr(o, "a note");
    }
    Handle poly = NewHandle(18);
    MacPolygon* p = reinterpret_cast<MacPolygon*>(*poly);
    p->polySize = 18;
    p->polyBBox = Rect{10, 20, 50, 80};
    p->polyPoints[0] = Point{10, 20};
    reinterpret_cast<Point*>(*poly + 14)[0] = Point{50, 80};
    (**o).poly = q7n::HandleToId(poly);
    clearPast(o);
    setPackageNameToObject(o, "PKG");
    setStampInfoUniversal(o, 0, 5, "info");
    return o;
}

void program() {
    // A stamp named with 99 characters: its data block is 100 bytes long, as an information
    // record is, and must never be taken for one.
    const std::string longName(99, 'N');
    for (long side : {kSideA, kSideB, kSideStamp}) {
        fullObject(side, 1, side == kSideStamp ? "A:B:C" : "R12");
        fullObject(side, 2, side == kSideStamp ? longName.c_str() : "C7");
    }
    q7n::model::MemorySink image;
    if (q7n::files::writeProgramImage(image) == 0) {
        seed("program_file", "full.q7d", image.bytes());
        seed("side_b", "full.q7d", image.bytes());
    }
    for (long side : {kSideA, kSideStamp}) {
        int index = 0;
        for (OBJ** o = getHeadObjSide(side); o; o = q7n::obj::next(o), ++index) {
            q7n::model::MemorySink record;
            if (q7n::files::writeObjectRecord(o, side, record) != 0) continue;
            // The parts follow the side word, the record length and the record.
            const Bytes& b = record.bytes();
            const std::size_t parts = 8 + kObjBaseSize;
            if (b.size() < parts) continue;
            // Sized first: GCC 12 takes an insert behind a four-byte list for an overrun (-O3).
            Bytes in(4 + (b.size() - parts));
            in[0] = std::uint8_t(side);
            in[1] = std::uint8_t((**o).picNum);
            in[3] = 4;
            std::copy(b.begin() + std::ptrdiff_t(parts), b.end(), in.begin() + 4);
            seed("object_record", "side" + std::to_string(side) + "-" + std::to_string(index) + ".bin", in);

            q7n::model::MemorySink attachments;
            if (writeObjUniversalHandle(o, attachments) == 0) {
                Bytes u(4 + attachments.bytes().size());
                std::copy(attachments.bytes().begin(), attachments.bytes().end(), u.begin() + 4);
                seed("universal_handle", "side" + std::to_string(side) + "-" + std::to_string(index) + ".bin",
                     u);
            }
        }
    }
    q7n::fuzz::clearProgram();
}

void preferenceFile() {
    // A first start writes the record made from defaults.
    doLoadPreferFile();
    std::ifstream in(q7n::folders::path(q7n::folders::Folder::Preferences) / kPreferFileName,
                     std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!bytes.empty()) seed("preference_file", "defaults.pref", bytes);
    if (gPreH) {
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
}

Bytes fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes textBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The recent-file list as the preference saver writes it: records with barcode numbers, lot and
// note texts, a bare name with its volume and directory, and one whose date the clock gives.
void recentFiles() {
    const bool ownRecord = !gPreH;
    if (ownRecord) gPreH = NewHandleClear(long(kPrefersSize));
    fs::create_directories(q7n::folders::path(q7n::folders::Folder::Preferences));
    DisposeRecentListClass();
    struct Record {
        const char* path;
        const char* number;
        const char* lot;
        const char* note;
        UInt32 date;
    };
    const Record records[] = {{"/programs/Board", "12*4", "LOT-7", "check the connector", 3'700'000'000u},
                              {"/programs/-minus", "", "", "", 3'700'000'100u},
                              {"Bare", "AB*", "", "", 3'600'000'000u},
                              {"/programs/list", "ABC,12?4*", "L", "", 3'710'000'000u}};
    for (const Record& r : records) {
        RecentParamStruct p{};
        std::snprintf(p.fullPath, sizeof p.fullPath, "%s", r.path);
        std::snprintf(p.number, sizeof p.number, "%s", r.number);
        std::snprintf(p.lot, sizeof p.lot, "%s", r.lot);
        std::snprintf(p.note, sizeof p.note, "%s", r.note);
        p.date_time = r.date;
        p.reserve[0] = kRecentLayoutMark;
        if (r.path[0] != '/') {
            p.vRefNum = -1;
            p.parID = 77;
        }
        AddRecentList(&p);
    }
    const FSSpec program = q7n::fuzz::inputFile("Opened", Bytes{1});
    AddRecentList(&program);
    if (SaveRecentList())
        seed("recent_files", "list.recent",
             fileBytes(q7n::folders::path(q7n::folders::Folder::Preferences) / gRecentPreferName));
    DisposeRecentListClass();
    if (ownRecord) {
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
}

// What the loader and the barcode readers send. The first byte sets the machine (see the target).
void loaderTexts() {
    std::string words = "\x01";
    for (const char* w : {"OK", "in", "IN", "OUT", "LC", "LG0", "LG1", "LG2", "LG3", "EN", "EX", "WT", "EJ",
                          "BA", "BIN", "!01", "!10", "!105", "!999"})
        words += std::string(w) + "\n";
    seed("loader_text", "words.txt", textBytes(words));
    seed("loader_text", "loader-barcode.txt", textBytes("\x01# 1274\n# ABC-77\nLI=0F\n# \n"));
    seed("loader_text", "line-barcode.txt", textBytes("\x02# 1274\n# #E\n# #E 55\n!10\nstray text\n"));
    seed("loader_text", "monitor.txt", textBytes("\x07# X-100\nIN\n!101\n" + std::string(300, 'M') + "\n"));
}

// A stamp with a picture, a mask, a polygon and its name, made a stamp dictionary.
q7n::plist::Dict stampDictionary(const char* name, SInt16 number) {
    OBJ** o = fullObject(kSideStamp, number, name);
    q7n::plist::Dict d = WriteStampLib::getSharedController().makeDictionary(o);
    q7n::fuzz::clearProgram();
    return d;
}

void stampLibraries() {
    using namespace q7n::plist;
    Array records;
    Dict b{{"stampName", Value("B")},
           {"OBJS", Value(stampDictionary("B", 1))},
           {"uuid", Value("22222222222222222222222222222222")},
           {"M_Day", Value(dateOfUnix(1304480096))}};
    records.push_back(Value(b));
    records.push_back(
        Value(Dict{{"stampName", Value("A:B:C")}, {"OBJS", Value(stampDictionary("A:B:C", 2))}}));
    records.push_back(Value(Dict{{"stampName", Value("B")}, {"OBJS", Value(stampDictionary("B", 3))}}));
    seed("stamp_library", "three.splb", q7n::typedstream::archive(Value(records)));

    // One row of the stamp table, its columns in table order (see the target).
    const Bytes objs = q7n::keyed::archive(Value(stampDictionary("A", 1)));
    const Bytes uuids = q7n::keyed::archive(Value(Array{Value("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb")}));
    const double day = 1304480096.0;
    const auto raw = [](const auto& v) {
        Bytes out(sizeof v);
        std::memcpy(out.data(), &v, sizeof v);
        return out;
    };
    const std::int64_t three = 3, four = 4, zero = 0;
    const Bytes columns[] = {textBytes("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"),
                             textBytes("A"),
                             textBytes("host"),
                             textBytes("prog"),
                             raw(day),
                             Bytes{1, 2},
                             textBytes("note"),
                             objs,
                             uuids,
                             raw(zero),
                             raw(zero),
                             raw(three),
                             raw(four),
                             Bytes{5}};
    Bytes row;
    for (const Bytes& c : columns) {
        if (!row.empty())
            row.insert(row.end(), q7n::fuzz::kStampRecordColumnEnd.begin(),
                       q7n::fuzz::kStampRecordColumnEnd.end());
        row.insert(row.end(), c.begin(), c.end());
    }
    seed("stamp_record", "row.bin", row);
}

// A variation and a master file of the shared program: some objects left out, counters and
// past results kept.
void variationFiles() {
    q7n::fuzz::variationProgram();
    int i = 0;
    for (long side : {kSideA, kSideB})
        for (OBJ** o = getHeadObjSide(side); o; o = q7n::obj::next(o), ++i) {
            setTTLCounter(o, unsigned(100 + i), unsigned(i));
            if (i % 2) q7n::files::setVariationFlag(o, true);
        }
    const fs::path folder = gOut / "variation-work" / "P_mvf";
    fs::create_directories(folder);
    auto& variation = q7n::files::ModelVariation::defaultObject();
    for (const char* name : {"P_v1", q7n::files::kMasterFileName}) {
        variation.saveDataToPath((folder / name).string());
        seed("variation_file", name, fileBytes(folder / name));
    }
    variation.setVariationPath(std::nullopt);
    fs::remove_all(gOut / "variation-work");
    q7n::fuzz::clearProgram();
    DisposeRecentListClass();

    // The editor's export over the same objects: two variations, one of them shown twice.
    using namespace q7n::files;
    const auto ids = q7n::fuzz::variationRowIds();
    std::vector<CsvObjectRow> rows;
    for (std::size_t k = 0; k < ids.size(); ++k)
        rows.push_back(CsvObjectRow{k < 4 ? 0 : 1, ids[k], k == 2 ? "--- (12,34)" : "R" + std::to_string(k),
                                    k % 3 ? "stamp" : ""});
    CsvVariationColumn v1{"V1", {{ids[1], ids[3]}, {ids[5]}}};
    CsvVariationColumn v2{"名前", {{ids[0]}, {}}};
    const CsvVariationColumn columns[] = {v1, v2, v1};
    seed("variation_csv", "two.csv", textBytes(variationCsvText(CsvHeaderTexts{}, columns, rows)));
    seed("variation_csv", "none.csv", textBytes(variationCsvText(CsvHeaderTexts{}, {}, rows)));
}

// Every picture the image targets start from is a picture file too.
void pictureFiles() {
    for (const char* target : {"png", "jpeg", "tiff"})
        for (const auto& e : fs::directory_iterator(gOut / target))
            seed("picture_file", std::string(target) + "-" + e.path().filename().string(),
                 fileBytes(e.path()));
}

void eventDatagrams() {
    AppleEvent post;
    post.eventClass = kMyPostEventClass;
    post.eventID = kMyPostEventID;
    seed("event_datagram", "post-bare.bin", q7n::app::encodeEventDatagram(post));
    post.postParam = 2;
    seed("event_datagram", "post-2.bin", q7n::app::encodeEventDatagram(post));
    AppleEvent move;
    move.eventClass = kCoreEventClass;
    move.eventID = kAEMoveFrontWindow;
    move.directPoint = Point{-22, 640};
    seed("event_datagram", "move.bin", q7n::app::encodeEventDatagram(move));
}

// What a controller board sends, as the line carries it: replies end in CR LF, the prompt '>' has
// no line end, an event line holds the byte 0x14, a loader frame begins with STX. The byte 0xFF is
// the target's pause of five ticks.
void controllerLines() {
    const auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    const std::string pause = "\xFF";
    seed("controller_line", "prompts.bin", text(">" + pause + "12,34\r\n>" + pause + ">" + pause + ">"));
    seed("controller_line", "data-then-prompt-late.bin",
         text(">" + pause + "12,34\r\n" + pause + pause + ">" + pause + "E1 5\r\n>"));
    seed("controller_line", "event-lines.bin",
         text("\x14G\r\n>\x14"
              "1A\r\n>\x14"
              "2P\r\n>" +
              pause + ">\x14Z\r\n>"));
    seed("controller_line", "error-report.bin", text(">" + pause + "\x14!5 2\r\n>" + pause + ">"));
    seed("controller_line", "loader-frames.bin",
         text("\x02IN01\r>" + pause + "\x02LI=3\r\n12,34\r\n>" + pause + ">\x02IN" + pause + pause + ">"));
    seed("controller_line", "noise.bin", text("x#q>" + pause + "junk\r\n12,34\r\n>" + pause + "ab\r\n>"));
    seed("controller_line", "long-lines.bin",
         text(std::string(300, 'x') + ">" + pause + std::string(256, 'y') + "\r\n>" + pause + ">"));
}

// Through-hole parameters as the system stores them: a new object's, an edited one's with many
// items, and the older flat form.
void throughHoleParams() {
    using namespace q7n::stampkinds;
    using q7n::plist::Dict;
    using q7n::plist::Value;
    OBJ** o = newObj();
    if (!o) return;
    (**o).rect = Rect{0, 0, 80, 120};
    ThroughHole_Initialize(o);
    auto payload = [o] { return getUniversalPayload(o, kThroughHoleTypeUniversal).value_or(Bytes{}); };
    seed("through_hole_param", "new.archive", payload());
    if (std::optional<Dict> edited = ThroughHole_objectToParam(o, kThroughHoleTypeUniversal)) {
        (*edited)[kTHResultSize] = Value(0.52);
        (*edited)[kTHLeadIncludeBright] = Value(false);
        Dict oldDark = ThroughHole_InitialParamOfItem(kDarkHole, nullptr);
        oldDark.erase(kTHDarkLowerLevel);
        (*edited)[kTHParamArray].array()->push_back(Value(oldDark));
        for (int i = 0; i < 12; ++i)
            (*edited)[kTHParamArray].array()->push_back(
                Value(ThroughHole_InitialParamOfItem(i % 3, nullptr)));
        ThroughHole_setParamToObj(o, &*edited);
        seed("through_hole_param", "edited.archive", payload());
    }
    const Dict flat{{kTHBlowholeMinimumSize, Value(0.3)},
                    {kTHFlatDarkThreshold, Value(90)},
                    {kTHFlatDarkStep, Value(15)},
                    {kTHFlatRedThreshold, Value(120)}};
    seed("through_hole_param", "flat.archive", q7n::keyed::archive(Value(flat)));
    disposeObj(o);
}

// Colour-extraction records as the editor writes them (the defaults, and parts with picked colours
// of every mode), one as an older editor left it, and a stamp's statistics.
void colourExtractionRecords() {
    using q7n::plist::Array;
    using q7n::plist::Data;
    using q7n::plist::Dict;
    using q7n::plist::Value;
    ColourExtractionParts parts = defaultColourExtractionParts();
    seed("colour_extraction", "defaults.archive", q7n::typedstream::archive(archiveValueOf(parts)));
    for (int mode = 0; mode < 3; ++mode)
        parts[std::size_t(mode)].traps[0].spuits.push_back(
            colourSpuitFromPick(200, 40 * mode, 40, 30 + mode, mode));
    parts[1].traps.push_back(parts[0].traps[0]);
    parts[2].others.emplace("kind", Value(3));
    seed("colour_extraction", "picked.archive", q7n::typedstream::archive(archiveValueOf(parts)));
    const Dict older{{"red", 255}, {"green", 10}, {"blue", 0}, {"group", 20}, {"exclusion", 1}};
    const Dict word{{"color", Data{{0xFF, 0x20, 0x40, 0x60}}}, {"color_gray", 1}};
    const Dict trap{{"kindOfWorld", 4}, {"area", 70}, {"spuits", Array{Value(older), Value(word)}}};
    const Dict part{
        {"partCheck", true}, {"partName", "lead"}, {"percent", 12}, {"traps", Array{Value(trap)}}};
    seed("colour_extraction", "older.archive", q7n::typedstream::archive(Value(Array{Value(part)})));
    ColourStatistics stats = newColourStatistics(parts);
    stats[0].addOne(37);
    stats[1].others.emplace("selected", Value(true));
    Array entries;
    for (const ColourStatistic& st : stats)
        entries.emplace_back(Dict{{"name", st.name}, {"data", st.data}, {"dataNum", st.dataNum}});
    seed("colour_extraction", "statistics.archive", q7n::typedstream::archive(Value(entries)));
}

// A node as a calculation leaves it: worlds (or planar images) of 16 x 12 pixels with patterns,
// two matching rectangles and two drawn shapes.
void learnedNode(q7n::learndiff::ULearnDiff& n, UInt16 mode) {
    using namespace q7n::learndiff;
    n.SetLearnMode(mode);
    const Rect r{0, 0, 12, 16};
    n.learnedRect = r;
    std::uint8_t fill = 3;
    if (n.IsPlanar()) {
        for (Iutil_BufferRec* rec : {&n.current.v.learned, &n.current.v.difference, &n.current.v.difference2,
                                     &n.current.v.counter}) {
            if (Iutil_CreateImage(rec, 12, 16, Iutil_Planer8) != 0) return;
            for (const vImage_Buffer* p : {&rec->planeR, &rec->planeG, &rec->planeB})
                std::memset(p->data, fill++, p->height * p->rowBytes);
        }
    } else {
        for (GWorldPtr* w : {&n.current.learned, &n.current.difference, &n.current.difference2}) {
            if (ShareMem_NewGWorld(w, 32, &r) != 0) return;
            ShareMem_Lock(*w);
            PixMapHandle pm = GetGWorldPixMap(*w);
            for (long i = 0; i < 12L * GetPixRowBytes(pm); ++i) GetPixBaseAddr(pm)[i] = char(fill + i % 7);
            ShareMem_Unlock(*w);
            ++fill;
        }
        if ((mode & kModeCounters) && ShareMem_NewGWorld(&n.current.counter, 16, &r) == 0) {
            ShareMem_Lock(n.current.counter);
            PixMapHandle pm = GetGWorldPixMap(n.current.counter);
            std::memset(GetPixBaseAddr(pm), 0x29, std::size_t(12 * GetPixRowBytes(pm)));
            ShareMem_Unlock(n.current.counter);
        }
    }
    const Rect rects[2] = {r, Rect{2, 2, 8, 9}};
    n.SetMatchingRects(rects, 2, 0);
    n.learnCount = 4;
    const Rect box{1, 1, 5, 6};
    n.maskData->AddRectData(&box, 0.5F, 2.0F, 1);
    const CGPoint stroke[2] = {{1.0F, 1.0F}, {7.5F, 3.0F}};
    n.maskData->AddPenData(stroke, 2, 1.0F, 4.0F, 0);
}

Bytes savedNode(q7n::learndiff::ULearnDiff& n) {
    Bytes out(std::size_t(n.GetSaveSize()));
    n.SaveData(out.data(), long(out.size()));
    return out;
}

// The same node in the headed form: every pixel block behind its "gWld" header, compressed.
Bytes headedNode(const Bytes& plain, long blocks, long blockBytes, long counterBytes) {
    using namespace q7n::learndiff;
    const std::size_t start = std::size_t(learn_record::kSize) + 2 * learn_record::kRectSize;
    Bytes out(plain.begin(), plain.begin() + std::ptrdiff_t(start));
    out[learn_record::kLearnMode] |= std::uint8_t(kModeSaveClear >> 8);
    out[learn_record::kMaskCount] = out[learn_record::kMaskCount + 1] = 0;
    std::size_t at = start;
    for (long i = 0; i <= blocks; ++i) {
        const std::size_t bytes = std::size_t(i < blocks ? blockBytes : counterBytes);
        uLongf n = compressBound(uLong(bytes));
        Bytes packed(n);
        compress2(packed.data(), &n, plain.data() + at, uLong(bytes), 9);
        at += bytes;
        Bytes header(gworld_header::kSize, 0);
        std::memcpy(&header[gworld_header::kMark], "gWld", 4);
        header[gworld_header::kFlags + 1] = std::uint8_t(gworld_header::kCompressed);
        for (int k = 0; k < 4; ++k)
            header[std::size_t(gworld_header::kPackedBytes + k)] = std::uint8_t(n >> (24 - 8 * k));
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), packed.begin(), packed.begin() + std::ptrdiff_t(n));
        // The mask records lie between the envelopes and the counters.
        if (i == blocks - 1) at = plain.size() - std::size_t(counterBytes);
    }
    return out;
}

void learnDiffNodes() {
    using namespace q7n::learndiff;
    const std::string previous = q7n::sharemem::namePrefix();
    q7n::sharemem::removeSegmentsOfEndedProcesses("/q7nseeds.", '.');
    q7n::sharemem::setNamePrefix("/q7nseeds." + std::to_string(getpid()) + ".");
    {
        ULearnDiffMaster master;
        if (master.CreateLearnDiffNodes(5) != 0) return;
        Bytes empty = savedNode(*master.node(0));
        seed("learndiff_node", "empty.node", empty);
        // The counters on, the largest node named and no block behind the record: a counter world
        // of that size would be made from nothing and saved whole ever after.
        empty[learn_record::kLearnMode] |= std::uint8_t(kModeCounters >> 8);
        empty[learn_record::kLearnMode + 1] |= std::uint8_t(kModeCounters);
        for (long at : {learn_record::kWidth, learn_record::kHeight}) {
            empty[std::size_t(at)] = 0x7F;
            empty[std::size_t(at + 1)] = 0xFF;
        }
        seed("learndiff_node", "counters-without-blocks.node", empty);
        learnedNode(*master.node(1), kModeLowerEnvelope | kModeCounters);
        const Bytes six = savedNode(*master.node(1));
        seed("learndiff_node", "counters.node", six);
        learnedNode(*master.node(2), kModeLowerEnvelope | kModeHSV);
        seed("learndiff_node", "hsv.node", savedNode(*master.node(2)));
        learnedNode(*master.node(3), kModeLowerEnvelope | kModeCounters | kModePlanar);
        seed("learndiff_node", "planar.node", savedNode(*master.node(3)));
        const long rowBytes = GetPixRowBytes(GetGWorldPixMap(master.node(1)->current.learned));
        const long counterRowBytes = GetPixRowBytes(GetGWorldPixMap(master.node(1)->current.counter));
        seed("learndiff_node", "headed.node", headedNode(six, 3, 12 * rowBytes, 12 * counterRowBytes));
    }
    q7n::sharemem::setNamePrefix(previous);
}

// NC placement data: tables of each column count, native text, millimetres, Shift-JIS names and the
// other maker's layout (its first byte answers the caution of that target).
void ncData() {
    const auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    seed("nc_table", "eleven.csv",
         text("1200,3400,90,12,C101,CAP1608,160,80,1608,2,0\r1300,3500,W,3,R1,RES\r"));
    seed("nc_table", "eight.csv", text("Ref,Val,x,y,z,w,bw,bh\r1,2,0,1,R1,RES,160,80\r\n"));
    seed("nc_table", "thirteen.tsv", text("1\t2\t3\t4\tR\tN\t5\t6\tP\t7\t8\t9\t10\r"));
    seed("nc_table", "millimetres.csv", text("12.5,3.25,-90,1,R1,RES\r-0.01,7,45,2,R2,RES"));
    seed("nc_table", "native.nc",
         text("$\rX1200Y3400W90Z12;C101\\CAP1608<PKG>1608</PKG><BLK>2</BLK><PIN>1</PIN>\rX0Y0Z5;R1\\RES\r"
              "X1Y1W3\\AB<C\r*\r"));
    seed("nc_table", "sjis.nc", text("$\rX1Y1\\" + std::string(30, 'a') + "\x82\xa0<PKG>P</PKG>\r"));
    seed("nc_pana", "markland.txt", text("\x01%NCDATA\rX12345Y-6789W90Z3PN( AB 12 )C( R 1 )\r%MARKLAND\r"));
    seed("nc_pana", "star.txt", text("\x02%NCDATA\rX100Y200W0Z1PN(N)C(C)\rX300Y400\r*\r"));
}
// Gerber part-image files as the CAD side writes them; the last byte chooses the edit window's
// answer in the target.
void gerberFiles() {
    using q7n::test::GerberFile;
    using q7n::test::GerberPad;
    GerberPad pad;
    GerberPad other = pad;
    other.x1 = other.x2 = 50000;
    other.key = 2;
    GerberPad shaped = pad;
    shaped.filled = false;
    shaped.copper = {{0, 0}, {1, 1}, {5, 3}, {19, 9}};
    GerberPad tooBig = pad;
    tooBig.width = 800;
    seed("gerber_file", "two.gbt", GerberFile().pad(pad).pad(other).bytes());
    seed("gerber_file", "keyed.gbt", GerberFile(0x00010100).pad(pad).pad(other).pad(shaped).bytes());
    seed("gerber_file", "refused.gbt", GerberFile().pad(tooBig).pad(other).pad(pad).bytes());
    seed("gerber_file", "one.gbt", GerberFile().pad(shaped).bytes());
}

// A tile archive of a 1281 x 961 picture (four tiles, the last row and column one pixel wide), as
// saving a program writes it, and the histogram editor's mask files of both forms.
void tileArchives() {
    ClearBigGVWD();
    vImage_Buffer b{nullptr, 961, 1281, 1281 * 2};
    if (OpenHDImage(&b) < 0) return;
    GWorldPtr picture = nullptr;
    const Rect bounds{0, 0, 961, 1281};
    if (MyNewGWorld(&picture, 16, &bounds) == noErr && picture) {
        PixMapHandle pm = GetGWorldPixMap(picture);
        for (int y = 0; y < 961; ++y)
            for (int x = 0; x < 1281; ++x)
                store16(pixelAddress(pm, x, y),
                        UInt16(((x / 40) << 10 | (y / 31) << 5 | ((x + y) / 80)) & 0x7FFF));
        WriteHDImage(picture, bounds, LongRect{0, 0, 1281, 961});
        MyDisposeGWorld(picture);
    }
    gIsNewHDImage[0] = 1;
    const fs::path archive = q7n::fuzz::root() / "seed_hdgv_A";
    if (BigGVFiler::getSharedController()->writeBigGVFiler(archive.c_str(), 0) > 0) {
        if (auto bytes = q7n::readWholeFile(archive)) {
            seed("tile_archive", "four.archive", *bytes);
            // The largest image the archive can name, the tile count of its grid, one tile there.
            auto root = q7n::typedstream::unarchive(*bytes);
            q7n::plist::Array* list = root ? root->array() : nullptr;
            q7n::plist::Dict* dict = list && !list->empty() ? list->front().dict() : nullptr;
            if (dict) {
                (*dict)["width"] = q7n::plist::Value(std::int64_t(65535));
                (*dict)["height"] = q7n::plist::Value(std::int64_t(65535));
                (*dict)["count"] = q7n::plist::Value(std::int64_t(52 * 69));
                for (const char* k : {"1", "2", "3"}) dict->erase(k);
                seed("tile_archive", "one-tile-of-a-huge-grid.archive", q7n::typedstream::archive(*root));
            }
        }
    }
    ClearBigGVWD();
}

void maskFiles() {
    using q7n::plist::Array;
    using q7n::plist::Dict;
    using q7n::plist::Value;
    const Dict set{{"lower", Value(0.125)}, {"upper", Value(0.5)}, {"channel", Value("BLUE")}};
    const Array frames{
        Value(Dict{{"number", Value(1)}, {"paramArray", Value(Array{Value(set)})}}),
        Value(Dict{{"number", Value(2)}, {"rect", Value(Array{Value(1), Value(2), Value(30), Value(40)})}})};
    for (const char* name : {"two.msb", "two.msk"}) {
        const fs::path path = q7n::fuzz::root() / name;
        if (q7n::hist::writeMaskFile(path, frames))
            if (auto bytes = q7n::readWholeFile(path)) seed("mask_file", name, *bytes);
    }
}

// ---- Whole-board maps, map sets, cell records ------------------------------------------------

// A map world of the size, 1-5-5-5 with a gradient of its own per seed, made the current map with
// the record a map maker leaves.
void makeCurrentMap(int width, int height, unsigned seed, bool secondMap) {
    using namespace q7n::globalview;
    DisposeVRWorlds();
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, SInt16(height), SInt16(width)};
    if (ShareMem_NewGWorld(&world, 16, &bounds) != noErr || !world) return;
    PixMapHandle pm = GetGWorldPixMap(world);
    ShareMem_Lock(world);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            store16(pixelAddress(pm, x, y), UInt16(((x * 31 / width + seed) & 31) << 10 |
                                                   ((y * 31 / height) & 31) << 5 | ((x + y + seed) & 31)));
    ShareMem_Unlock(world);
    CurrentMap& m = currentMap();
    VRScreen& r = m.vrscreen;
    r = VRScreen{};
    r.mainWorld = vrWorldId(world);
    r.dotsPerUnitX = 640.0 / 800;
    r.dotsPerUnitY = 480.0 / 600;
    r.fieldWidth = 800;
    r.fieldHeight = 600;
    r.depth = 16;
    r.area = {1000, 2000, 1000 + 800 * 4, 2000 + 600 * 3};
    r.isSecondMap = secondMap ? 1 : 0;
    r.frameWidth = 640;
    r.frameHeight = 480;
    r.mmOfDot = 100;
    r.machineX = 80000;
    r.machineY = 60000;
    m.vrscreenptr = &r;
}

// A map file's data fork and resource fork.
std::vector<Bytes> mapForks(const fs::path& path) {
    std::vector<Bytes> forks;
    FSSpec spec{};
    if (q7n::fm::makeSpec(path, &spec) != noErr) return forks;
    auto data = q7n::readWholeFile(path);
    auto fork = q7n::fm::readResourceFork(spec);
    if (!data || !fork) return forks;
    forks.push_back(std::move(*data));
    forks.push_back(std::move(*fork));
    return forks;
}

// The current map saved as a raw or a JPEG map; its forks, and the map dropped.
std::vector<Bytes> savedMap(const char* name, bool jpeg) {
    using namespace q7n::globalview;
    const fs::path path = q7n::fuzz::root() / name;
    FSSpec spec{};
    q7n::fm::makeSpec(path, &spec);
    currentMap().jpegType = jpeg;
    const short status = saveVirtualScreen(&currentMap().vrscreen, &spec, name);
    currentMap().jpegType = false;
    DisposeVRWorlds();
    if (status != 0) return {};
    return mapForks(jpeg ? fs::path(path.string() + ".jpg") : path);
}

// A file-backed map of the size, its pixels written into its file first, as the map maker does.
std::vector<Bytes> fileBackedMap(const char* name, int width, int height) {
    const SInt32 rowBytes = (width * 2 + 15) & ~15;
    const fs::path path = q7n::fuzz::root() / name;
    FSSpec spec{};
    q7n::fm::makeSpec(path, &spec);
    Bytes rows(std::size_t(rowBytes) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            rows[std::size_t(y * rowBytes + 2 * x)] = std::uint8_t((x + y) & 0x7F);
            rows[std::size_t(y * rowBytes + 2 * x + 1)] = std::uint8_t(x * 3 + y);
        }
    const short status = q7n::test::saveFileBackedMap(spec, name, width, height, rowBytes, rows);
    gGVTempRef = 0;
    vimage = {};
    q7n::globalview::currentMap().vrscreenptr = nullptr;
    if (status != 0) return {};
    return mapForks(path);
}

Bytes withKind(std::uint8_t kind, const std::vector<Bytes>& files) {
    Bytes out{kind};
    const Bytes joined = q7n::fuzz::joinFiles(files);
    out.insert(out.end(), joined.begin(), joined.end());
    return out;
}

// Whole-board maps of every kind, and the map sets beside a program, as saving them writes them.
void mapFiles() {
    if (!gPreH) gPreH = NewHandleClear(long(kPrefersSize));
    makeCurrentMap(96, 64, 1, false);
    const std::vector<Bytes> raw = savedMap("seed_vs1", false);
    makeCurrentMap(96, 64, 2, true);
    const std::vector<Bytes> side = savedMap("seed_vs2", false);
    makeCurrentMap(96, 64, 3, true);
    const std::vector<Bytes> doal = savedMap("seed_vs3", false);
    makeCurrentMap(120, 80, 4, false);
    const std::vector<Bytes> jpeg = savedMap("seedj_vs1", true);
    const std::vector<Bytes> big = fileBackedMap("seedf_vs1", 90, 40);
    if (raw.size() == 2) {
        seed("map_file", "raw.map", withKind(0, raw));
        seed("map_file", "raw-read-directly.map", withKind(0x0C, raw));
    }
    if (big.size() == 2) {
        seed("map_file", "file-backed.map", withKind(1, big));
        seed("map_file", "file-backed-read-directly.map", withKind(0x05, big));
    }
    if (jpeg.size() == 2) {
        seed("map_file", "jpeg.map", withKind(2, jpeg));
        // The header resource naming 20,000 x 20,000 over the small picture: the loader must refuse
        // it as a picture that is not of the header's size, before it makes a world that large.
        if (auto resources = q7n::files::parseResourceFork(jpeg[1])) {
            for (auto& res : *resources)
                if (res.type == kVRHeaderResType && res.id == 1 && res.data.size() >= 108)
                    for (std::size_t k : {4u, 6u}) {
                        res.data[q7n::globalview::vrh::kPortRect + k] = std::uint8_t(20000 >> 8);
                        res.data[q7n::globalview::vrh::kPortRect + k + 1] = std::uint8_t(20000 & 0xFF);
                    }
            seed("map_file", "jpeg-header-names-20000-square.map",
                 withKind(2, {jpeg[0], q7n::files::buildResourceFork(*resources)}));
        }
    }
    // Map sets: two bits a map, the first map's lowest (0 raw, 1 file-backed, 2 JPEG, 3 none).
    if (raw.size() == 2 && side.size() == 2 && doal.size() == 2)
        seed("map_set", "full-raw.set", withKind(0x00, {raw[0], raw[1], side[0], side[1], doal[0], doal[1]}));
    if (raw.size() == 2 && side.size() == 2)
        seed("map_set", "pair.set", withKind(0x30, {raw[0], raw[1], side[0], side[1]}));
    if (jpeg.size() == 2 && side.size() == 2)
        seed("map_set", "jpeg-first.set", withKind(0x32, {jpeg[0], jpeg[1], side[0], side[1]}));
    if (big.size() == 2 && doal.size() == 2)
        seed("map_set", "file-backed-and-doal-without-second.set",
             withKind(0x0D, {big[0], big[1], doal[0], doal[1]}));
}

// Real-position records of both forms over the variation program, and cell images of a field of
// both depths, as the run writes them.
void cellRecords() {
    if (!gPreH) gPreH = NewHandleClear(long(kPrefersSize));
    const FSSpec savedProgram = gFs;
    const fs::path program = q7n::fuzz::root() / "seedboards" / "board1";
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "program";
    q7n::fm::makeSpec(program, &gFs);
    q7n::fuzz::variationProgram();
    {
        SideScope side(kSideA);
        std::vector<long> marked;
        int i = 0;
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o), ++i)
            if (i % 2 == 0) {
                (**o).flags |= kObjFlagNG;
                marked.push_back(reinterpret_cast<long>(o));
            }
        marked.push_back(0);
        const fs::path old = q7n::fuzz::root() / "seed.vsvs";
        FSSpec spec{};
        q7n::fm::makeSpec(old, &spec);
        WriteRealPosRecord(&spec, marked.data());
        if (auto bytes = q7n::readWholeFile(old))
            seed("cell_record", "old-form.record", withKind(0, {*bytes}));

        // The new form goes into a loaded set's folder.
        const fs::path set = q7n::fuzz::root() / "seedcells";
        fs::create_directories(set);
        const fs::path empty = set / "empty";
        std::ofstream(empty)
            << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><array/></plist>)";
        FSSpec emptySpec{};
        q7n::fm::makeSpec(empty, &emptySpec);
        ReadRealPosRecordForVR(&emptySpec);
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) (**o).flags |= kObjFlagNG;
        q7n::prefs::write<SInt32>(kPrefMapFlags, SInt32(kCellRecordNG << kCellRecordChoiceShift));
        WriteRealPosRecordForVR();
        q7n::prefs::write<SInt32>(kPrefMapFlags, 0);
        const auto record = q7n::readWholeFile(set / getProjectName());
        for (short depth : {16, 32}) {
            GWorldPtr frame = nullptr;
            const Rect bounds{0, 0, 48, 64};
            if (NewGWorld(&frame, depth, &bounds, nullptr, nullptr, 0) != noErr || !frame) continue;
            PixMapHandle pm = GetGWorldPixMap(frame);
            auto* base = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm));
            for (long k = 0; k < GetPixRowBytes(pm) * 48; ++k) base[k] = std::uint8_t(k * 7 + depth);
            const fs::path cell = set / ("frame" + std::to_string(depth));
            writeCellImage(frame, cell.c_str());
            DisposeGWorld(frame);
            const auto image = q7n::readWholeFile(cell);
            if (!record || !image) continue;
            // New form, asked in the frame's depth as "_cs1" and in the other depth as "_cs2".
            const std::uint8_t same = depth == 16 ? 0x03 : 0x01, other = depth == 16 ? 0x05 : 0x07;
            seed("cell_record", "new-form-" + std::to_string(depth) + "-bit-frame.record",
                 withKind(same, {*record, *image}));
            seed("cell_record", "new-form-" + std::to_string(depth) + "-bit-frame-other-depth.record",
                 withKind(other, {*record, *image}));
        }
    }
    clearCellImagePath();
    clearCellImagePostion();
    clearCellImageData();
    q7n::fuzz::clearProgram();
    gFs = savedProgram;
}

// What a serial barcode reader sends: codes ended by CR, the byte 0xFF one poll of the reader.
void serialBarcodes() {
    std::string single = "\x00"s + "1274\r\xFF" + "ABC-77\rX-1" + "\xFF" + "00\r\xFF";
    seed("serial_barcode", "codes-over-polls.bin", textBytes(single));
    std::string multi = "\x01"s + "BOARD-9,A1,EMPTY,A3\r\xFF" + "B-2,,C\rB-3" + "\xFF" + ",D1,D2\r\xFF";
    seed("serial_barcode", "multi-block.bin", textBytes(multi));
    std::string seven = "\x02"s + "\xB1\xB2\xB3\r\xFF";
    seed("serial_barcode", "seven-bit.bin", textBytes(seven));
    std::string burst = "\x01"s + std::string(5000, '7') + "\r" + std::string(300, 'k') + "\r\xFF";
    seed("serial_barcode", "burst-past-the-buffer.bin", textBytes(burst));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    gOut = argv[1];
    fs::remove_all(gOut);
    q7n::fuzz::setUp();
    images();
    tileArchives();
    maskFiles();
    mapFiles();
    cellRecords();
    serialBarcodes();
    regions();
    propertyLists();
    resourceForks();
    program();
    recentFiles();
    preferenceFile();
    eventDatagrams();
    loaderTexts();
    stampLibraries();
    variationFiles();
    pictureFiles();
    controllerLines();
    throughHoleParams();
    learnDiffNodes();
    colourExtractionRecords();
    ncData();
    gerberFiles();
    std::printf("%d seeds written to %s\n", gWritten, gOut.c_str());
    return gWritten > 0 ? 0 : 1;
}

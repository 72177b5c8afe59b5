// JPEG files: the header parse on hand-made marker layouts, reading and writing through files, the
// refills of the read buffer and damaged files.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "imaging/formats/jpeg_files.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/memory.h"
#include "tests/support/test_support.h"

namespace {

using JpegBytes = std::vector<UInt8>;

// A JPEG from the library: width x height of `components` components (1 or 3), smooth content.
JpegBytes libraryJpeg(int width, int height, int components) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // A null buffer and a zero size make jpeg_mem_dest allocate the output itself. That memory
    // stays the caller's, so it is freed separately after jpeg_destroy_compress.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so they come after it, and the quality comes after
    // them because they would reset it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    JpegBytes row(std::size_t(width * components));
    while (cinfo.next_scanline < cinfo.image_height) {
        // Values stay between 100 and 149 and shift by one sample per line. jpeg_write_scanlines
        // advances next_scanline, which ends the loop.
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = UInt8(100 + (i + cinfo.next_scanline) % 50);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    // Pointer and size are final only once jpeg_finish_compress has flushed the last bytes.
    JpegBytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// Offset of the first marker `code` (0xFF code) at or after `from`.
std::size_t jpegMarkerAt(const JpegBytes& b, UInt8 code, std::size_t from = 0) {
    // A plain byte search that does not follow segment lengths, so it would also match the pair
    // inside a payload. Without a match it returns the size, which callers must not use as an
    // index.
    for (std::size_t i = from; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == code) return i;
    return b.size();
}

// The library's data with a JFXX thumbnail segment of the extension code and payload placed after
// the JFIF segment.
JpegBytes jpegWithThumbnail(const JpegBytes& main, UInt8 code, const JpegBytes& payload) {
    // The length at bytes 4 and 5 counts itself but not the marker. The usual 16 gives 4 + 16 =
    // 20, the first byte after the JFIF segment.
    const std::size_t after = 4 + (std::size_t(main[4]) << 8 | main[5]); // SOI, then APP0 JFIF
    // Two length bytes, the five of "JFXX" with its zero, the code and the payload: 9 payload
    // bytes give 17. The sum must fit in 16 bits.
    const std::size_t length = 2 + 5 + 1 + payload.size();
    JpegBytes seg{0xFF, 0xE0, UInt8(length >> 8), UInt8(length), 'J', 'F', 'X', 'X', 0, code};
    seg.insert(seg.end(), payload.begin(), payload.end());
    JpegBytes out(main.begin(), main.begin() + std::ptrdiff_t(after));
    out.insert(out.end(), seg.begin(), seg.end());
    out.insert(out.end(), main.begin() + std::ptrdiff_t(after), main.end());
    return out;
}

// Files by name below one temporary root. Writing a name again replaces its content, which the
// loops over cases rely on.
struct JpegTempFiles {
    q7n::test::TempRoot root;
    // The name need not exist yet: the large world test asks for "new.jpg" before anything is
    // written there.
    FSSpec spec(const std::string& name) const {
        FSSpec s{};
        q7n::fm::makeSpec(root.path() / name, &s);
        return s;
    }
    FSSpec write(const std::string& name, const JpegBytes& bytes) const {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the spec is handed to code that opens the file.
        std::ofstream(root.path() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return spec(name);
    }
    JpegBytes read(const std::string& name) const {
        std::ifstream in(root.path() / name, std::ios::binary);
        return JpegBytes(std::istreambuf_iterator<char>(in), {});
    }
};

struct HeaderParse {
    OSErr err;
    ImageDescription desc;
    Rect rect;
};

// Opens the bytes as a real file and runs ReadJPEGHeader on its reference. The checks are EXPECT
// because ASSERT cannot be used in a function that returns a value.
HeaderParse parseHeader(const JpegTempFiles& files, const JpegBytes& bytes) {
    const FSSpec spec = files.write("parse.jpg", bytes);
    short ref = 0;
    EXPECT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);
    // Cleared memory makes a field that the parser leaves alone read as zero and not as chance
    // content.
    auto h = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
    HeaderParse p{};
    p.err = ReadJPEGHeader(ref, h, &p.rect);
    // The description is copied by value before its handle is disposed.
    p.desc = **h;
    DisposeHandle(reinterpret_cast<Handle>(h));
    FSClose(ref);
    return p;
}

TEST(JpegFileHeader, SizeKindAndResolutionFromTheMarkers) {
    JpegTempFiles files;
    const JpegBytes colour = libraryJpeg(40, 24, 3);
    const JpegBytes grey = libraryJpeg(17, 9, 1);
    const JpegBytes thumb = libraryJpeg(8, 8, 3);
    // Patches the JFIF segment in place: units at byte 13, then the horizontal and vertical
    // densities as big-endian words at 14 and 16.
    auto jfif = [&](UInt8 units, UInt16 h, UInt16 v) {
        JpegBytes b = colour;
        b[13] = units;
        b[14] = UInt8(h >> 8);
        b[15] = UInt8(h);
        b[16] = UInt8(v >> 8);
        b[17] = UInt8(v);
        return b;
    };
    struct Case {
        const char* what;
        JpegBytes bytes;
        short width, height, depth;
        Fixed hRes, vRes;
    };
    // 0x28A3D is 2.54 in 16.16 fixed point, so 100 per centimetre becomes about 254 per inch. With
    // units 0 the ratio 1:2 becomes 72 and 144. Both thumbnails are traps: one has its own 8 x 8
    // frame header, the other the bytes FF C0, so the right size comes out only if the segment is
    // skipped as a whole.
    const Case cases[] = {
        {"three components, units 1", jfif(1, 300, 150), 40, 24, 32, 300 << 16, 150 << 16},
        {"one component", grey, 17, 9, 40, 72 << 16, 72 << 16},
        {"units 2 (per centimetre)", jfif(2, 100, 200), 40, 24, 32, 100 * 0x28A3D, 200 * 0x28A3D},
        {"units 0 (aspect only)", jfif(0, 1, 2), 40, 24, 32, 72 << 16, 144 << 16},
        {"unknown units", jfif(7, 5, 6), 40, 24, 32, 5 << 16, 6 << 16},
        {"a JPEG thumbnail before the frame", jpegWithThumbnail(colour, 0x10, thumb), 40, 24, 32, 72 << 16,
         72 << 16},
        {"an RGB thumbnail before the frame",
         jpegWithThumbnail(colour, 0x13, JpegBytes{2, 1, 0xFF, 0xC0, 0, 0, 9, 9, 9}), 40, 24, 32, 72 << 16,
         72 << 16},
    };
    for (const Case& c : cases) {
        const HeaderParse p = parseHeader(files, c.bytes);
        ASSERT_EQ(p.err, noErr) << c.what;
        EXPECT_EQ(p.rect.right, c.width) << c.what;
        EXPECT_EQ(p.rect.bottom, c.height) << c.what;
        EXPECT_EQ(p.rect.top, 0);
        EXPECT_EQ(p.desc.width, c.width) << c.what;
        EXPECT_EQ(p.desc.depth, c.depth) << c.what;
        EXPECT_EQ(p.desc.hRes, c.hRes) << c.what;
        EXPECT_EQ(p.desc.vRes, c.vRes) << c.what;
        // The data size is that of the whole file, including an inserted thumbnail segment.
        EXPECT_EQ(p.desc.dataSize, SInt32(c.bytes.size())) << c.what;
        EXPECT_EQ(p.desc.version, 0x0101) << c.what;
        EXPECT_EQ(p.desc.cType, FOUR_CHAR_CODE("jpeg"));
        EXPECT_EQ(p.desc.clutID, -1);
        // The name is a Pascal string: its first byte is the length and the text follows.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.desc.name) + 1, p.desc.name[0]),
                  "Photo - JPEG");
    }
}

TEST(JpegFileHeader, RefusedLayouts) {
    JpegTempFiles files;
    const JpegBytes colour = libraryJpeg(40, 24, 3);
    // From the FF of the frame marker, the line count is at +5, the samples per line at +7 and the
    // component count at +9. The patches below use these offsets.
    const std::size_t sof = jpegMarkerAt(colour, 0xC0);
    // Changes a few bytes in a copy of a valid file, so each such case differs from a readable
    // JPEG in one respect. The values must fit inside the file.
    auto patched = [&](std::size_t at, std::initializer_list<UInt8> values) {
        JpegBytes b = colour;
        std::copy(values.begin(), values.end(), b.begin() + std::ptrdiff_t(at));
        return b;
    };
    struct Case {
        const char* what;
        JpegBytes bytes;
        OSErr err;
    };
    // 0x7530 is 30000 lines, which fits the field but not the little data that follows. A segment
    // length counts its own two bytes, so 1 is impossible. The file cut at the frame marker has
    // sound segments up to there and therefore ends in eofErr, not paramErr.
    const Case cases[] = {
        {"five components", patched(sof + 9, {5}), paramErr},
        {"two components", patched(sof + 9, {2}), paramErr},
        {"zero lines", patched(sof + 5, {0, 0}), paramErr},
        {"zero samples per line", patched(sof + 7, {0, 0}), paramErr},
        {"a frame beyond the largest", patched(sof + 5, {0xFF, 0xFF}), paramErr},
        {"more lines than the file could code", patched(sof + 5, {0x75, 0x30}), paramErr},
        {"JFIF version 0.255", patched(11, {0x00, 0xFF}), paramErr},
        {"unknown JFXX code", jpegWithThumbnail(colour, 0x12, JpegBytes(10, 1)), paramErr},
        {"a segment length of 1", patched(jpegMarkerAt(colour, 0xDB) + 2, {0, 1}), paramErr},
        {"the file ends before the frame", JpegBytes(colour.begin(), colour.begin() + std::ptrdiff_t(sof)),
         eofErr},
        {"an empty file", JpegBytes{}, OSErr(-1)},
    };
    for (const Case& c : cases) EXPECT_EQ(parseHeader(files, c.bytes).err, c.err) << c.what;

    // The same files give no world.
    for (const Case& c : cases) {
        const FSSpec spec = files.write("bad.jpg", c.bytes);
        // Starts as a non-null dummy, so the null check below proves that ReadJPEG clears the
        // result itself when it fails.
        GWorldPtr world = reinterpret_cast<GWorldPtr>(1);
        EXPECT_EQ(ReadJPEG(&spec, &world), c.err) << c.what;
        EXPECT_EQ(world, nullptr) << c.what;
    }
}

// Counts the error alerts shown while it lives.
struct FileAlertCounter {
    q7n::hooks::Hooks<q7n::ui::AlertHooks>::Scoped scoped;
    // Static because the hook's lambda captures nothing and so has no counter object to reach. The
    // constructor sets it back to 0, so two counters alive at once would share one count.
    static inline int count = 0;
    FileAlertCounter() {
        count = 0;
        // Answers the alert at once in place of a modal session, so a test does not wait for a
        // user.
        q7n::hooks::Hooks<q7n::ui::AlertHooks>::get().runModal = [](const q7n::ui::AlertPanel&,
                                                                    q7n::ui::ModalSession&) {
            ++count;
            return 1;
        };
    }
};

// Owns its world and disposes it at the end of the scope. The default form holds null and is
// filled through &w by ReadJPEG. Pass it by reference, as a copy would dispose the same world
// again.
struct JpegFileWorld {
    GWorldPtr w = nullptr;
    JpegFileWorld() = default;
    JpegFileWorld(short depth, short width, short height) {
        // A Rect lists top, left, bottom, right, hence height before width.
        const Rect b{0, 0, height, width};
        EXPECT_EQ(NewGWorld(&w, depth, &b, nullptr, nullptr, 0), noErr);
    }
    ~JpegFileWorld() {
        if (w) DisposeGWorld(w);
    }
    PixMapHandle pm() const { return GetGWorldPixMap(w); }
    UInt8* row(int y) const {
        // Steps by the row bytes of the pixmap, which may exceed width times pixel size.
        return reinterpret_cast<UInt8*>(GetPixBaseAddr(pm())) + y * GetPixRowBytes(pm());
    }
    Rect bounds() const { return (**pm()).bounds; }
};

// Smooth colours, so that the JPEG stays close.
void paintJpegSmooth(JpegFileWorld& w) {
    const Rect b = w.bounds();
    const bool deep = GetPixDepth(w.pm()) == 32;
    for (int y = 0; y < b.bottom; ++y)
        for (int x = 0; x < b.right; ++x) {
            // Red rises by 3 per column and green by 5 per row. In a 60 x 40 world they end at 177
            // and 195; in wider ones they wrap at 256, so column 250 has 750 - 512 = 238.
            const unsigned r = unsigned(x * 3), g = unsigned(y * 5), bl = 90;
            if (deep) {
                UInt8* p = w.row(y) + 4 * x;
                // A first byte other than 0xFF, so the 0xFF found after reading back cannot be
                // left over from the source.
                p[0] = 0x12;
                p[1] = UInt8(r);
                p[2] = UInt8(g);
                p[3] = UInt8(bl);
            } else {
                // Packs 1-5-5-5 with the top bit clear, high byte first. The low three bits of
                // each colour are lost: red 177 becomes 176 and lands as 0x5800.
                const unsigned v = ((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (bl >> 3);
                w.row(y)[2 * x] = UInt8(v >> 8);
                w.row(y)[2 * x + 1] = UInt8(v);
            }
        }
}

TEST(JpegFiles, SaveAndReadBack) {
    JpegTempFiles files;
    for (short depth : {short(16), short(32)}) {
        JpegFileWorld src(depth, 60, 40);
        paintJpegSmooth(src);
        // An existing file is replaced.
        const FSSpec spec = files.write("save.jpg", JpegBytes(100000, 0x55));
        // Top 10, left 20, bottom 30, right 60: a part 40 wide and 20 high, away from the origin
        // so that a mixed-up offset shows in the colours.
        const Rect part{10, 20, 30, 60};
        ASSERT_EQ(SaveJPEG(src.w, &part, &spec), noErr);
        FInfo info{};
        ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
        EXPECT_EQ(info.fdType, FOUR_CHAR_CODE("JPEG"));
        EXPECT_EQ(info.fdCreator, FOUR_CHAR_CODE("ogle"));
        const JpegBytes saved = files.read("save.jpg");
        ASSERT_GT(saved.size(), 4u);
        // 0xD9 ends the end-of-image marker. The old file was 100000 bytes of 0x55, so a leftover
        // tail would end in 0x55.
        EXPECT_EQ(saved[saved.size() - 1], 0xD9) << "nothing of the old file is left behind";

        JpegFileWorld back;
        ASSERT_EQ(ReadJPEG(&spec, &back.w), noErr);
        EXPECT_EQ(GetPixDepth(back.pm()), 32);
        EXPECT_EQ(back.bounds().right, 40);
        EXPECT_EQ(back.bounds().bottom, 20);
        // JPEG is lossy, so the mean error over the 40 * 20 * 3 = 2400 samples is limited, not
        // each sample.
        long error = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                const UInt8* p = back.row(y) + 4 * x;
                EXPECT_EQ(p[0], 0xFF);
                // Pixel 0, 0 of the result is column 20, row 10 of the source: 60, 50, 90. At
                // depth 16 the masked values 56, 48, 88 are expected instead.
                const int want[3] = {(x + 20) * 3, (y + 10) * 5, 90};
                for (int k = 0; k < 3; ++k)
                    error += std::abs(p[1 + k] - (depth == 16 ? want[k] & 0xF8 : want[k]));
            }
        EXPECT_LT(double(error) / (40 * 20 * 3), 6.0) << depth;
    }
}

TEST(JpegFiles, LargeWorldWriterNeverOverwrites) {
    JpegTempFiles files;
    JpegFileWorld src(16, 300, 200);
    paintJpegSmooth(src);
    const FSSpec existing = files.write("board.jpg", JpegBytes{1, 2, 3});
    // The file on disk must survive the refusal, so its three bytes are compared afterwards.
    EXPECT_EQ(SaveLargeWorld2JPEG(&existing, FOUR_CHAR_CODE("Q7N1"), src.w, 75), dupFNErr);
    EXPECT_EQ(files.read("board.jpg"), (JpegBytes{1, 2, 3}));

    const FSSpec spec = files.spec("new.jpg");
    ASSERT_EQ(SaveLargeWorld2JPEG(&spec, FOUR_CHAR_CODE("Q7N1"), src.w, 75), noErr);
    FInfo info{};
    ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
    EXPECT_EQ(info.fdType, FOUR_CHAR_CODE("JPEG"));
    EXPECT_EQ(info.fdCreator, FOUR_CHAR_CODE("Q7N1"));
    JpegFileWorld back;
    ASSERT_EQ(ReadJPEG(&spec, &back.w), noErr);
    EXPECT_EQ(back.bounds().right, 300);
    EXPECT_EQ(back.bounds().bottom, 200);
    // Red at column 250, row 150: 750 & 0xF8 is 232, within 8 for the coding loss.
    EXPECT_NEAR(back.row(150)[4 * 250 + 1], (250 * 3) & 0xF8, 8);
}

TEST(JpegFiles, GreyTruncatedAndDamagedFiles) {
    JpegTempFiles files;
    {
        const FSSpec spec = files.write("grey.jpg", libraryJpeg(17, 9, 1));
        JpegFileWorld back;
        ASSERT_EQ(ReadJPEG(&spec, &back.w), noErr);
        // The last pixel of the 17 x 9 picture, beyond the first 8 x 8 block in both directions. A
        // grey file has to come out with equal red, green and blue.
        const UInt8* p = back.row(8) + 4 * 16;
        EXPECT_EQ(p[1], p[2]);
        EXPECT_EQ(p[2], p[3]);
    }
    {
        // Larger than the read buffer, cut in the middle of the scan.
        const JpegBytes big = libraryJpeg(800, 600, 3);
        // Three quarters of more than two buffers is still more than one and a half, so the cut
        // file needs at least one refill before it ends.
        ASSERT_GT(big.size(), std::size_t(2 * kJPEGFileBufferSize));
        const FSSpec spec =
            files.write("cut.jpg", JpegBytes(big.begin(), big.begin() + std::ptrdiff_t(big.size() * 3 / 4)));
        FileAlertCounter alerts;
        JpegFileWorld back;
        // An early end is a warning and not a failure: the world is returned in its full size.
        ASSERT_EQ(ReadJPEG(&spec, &back.w), noErr);
        EXPECT_EQ(back.bounds().right, 800);
        EXPECT_EQ(back.bounds().bottom, 600);
        EXPECT_EQ(FileAlertCounter::count, 1) << "one warning for the early end";
    }
    {
        // Cut in the scan and followed by a run of fill bytes: the decoder ends at the file's end.
        const JpegBytes whole = libraryJpeg(300, 200, 3);
        // Repeated 0xFF bytes are legal fill before a marker, so a decoder looking for the marker
        // keeps reading through all 64 and meets the end of the file while still searching.
        JpegBytes filled(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2));
        filled.insert(filled.end(), 64, 0xFF);
        const FSSpec spec = files.write("filled.jpg", filled);
        FileAlertCounter alerts;
        JpegFileWorld back;
        ASSERT_EQ(ReadJPEG(&spec, &back.w), noErr);
        EXPECT_EQ(back.bounds().right, 300);
        EXPECT_EQ(back.bounds().bottom, 200);
        EXPECT_EQ(FileAlertCounter::count, 1) << "one warning for the early end";
    }
    {
        JpegBytes bad = libraryJpeg(64, 64, 3);
        // Marker, length and table id take 2 + 2 + 1 bytes, so the 16 code counts start at +5. Set
        // to 255 each they add up to 4080, while a table holds at most 256 codes.
        const std::size_t dht = jpegMarkerAt(bad, 0xC4);
        std::memset(bad.data() + dht + 5, 0xFF, 16); // Huffman code counts beyond any table
        const FSSpec spec = files.write("damaged.jpg", bad);
        FileAlertCounter alerts;
        GWorldPtr world = reinterpret_cast<GWorldPtr>(1);
        // Unlike the cut files, this error ends the reading, so no world is handed out.
        EXPECT_EQ(ReadJPEG(&spec, &world), paramErr);
        EXPECT_EQ(world, nullptr);
        EXPECT_GE(FileAlertCounter::count, 1) << "the library's message is shown";
    }
}

TEST(JpegFiles, LoadingProcMovesTheTailAndRefills) {
    JpegTempFiles files;
    // Each byte equals its own offset in the file, so the buffer's content shows which part was
    // loaded.
    JpegBytes data(20);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = UInt8(i);
    const FSSpec spec = files.write("load.bin", data);
    short ref = 0;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);
    char buffer[8];
    long first = 8;
    ASSERT_EQ(FSRead(ref, &first, buffer), noErr);
    // 8 of the 20 bytes are already in the buffer, which leaves 12 in the file.
    JPEGLoadingRecord record{ref, 12, buffer, buffer + 8};
    // Bytes 6 and 7 are still unread but 4 are wanted. They move to the front and 6 more bytes, 8
    // to 13, fill the rest, so 12 - 6 = 6 remain.
    Ptr at = buffer + 6;
    ASSERT_EQ(DataLoadingProc(&at, 4, &record), noErr);
    EXPECT_EQ(at, buffer);
    EXPECT_EQ(record.fileRemaining, 6);
    EXPECT_EQ(JpegBytes(buffer, buffer + 8), (JpegBytes{6, 7, 8, 9, 10, 11, 12, 13}));
    // Six bytes lie between here and the buffer's end, more than the 3 wanted.
    at = buffer + 2;
    ASSERT_EQ(DataLoadingProc(&at, 3, &record), noErr);
    EXPECT_EQ(at, buffer + 2) << "enough data in the buffer: nothing moves";
    // A null pointer skips in the file: the 4 bytes 14 to 17 are passed over, 2 remain, and the
    // next byte read is 18.
    ASSERT_EQ(DataLoadingProc(nullptr, 4, &record), noErr);
    EXPECT_EQ(record.fileRemaining, 2);
    EXPECT_EQ(ReadByte(ref), 18);
    EXPECT_EQ(ReadByte(ref), 19);
    EXPECT_EQ(ReadWord(ref), 0) << "past the end";
    FSClose(ref);
}

// The world is compressed and decoded in place, so success shows as changed pixels in the same
// buffer.
TEST(JpegFiles, CompressedPictureShowsTheLosses) {
    JpegFileWorld w(32, 64, 64);
    unsigned seed = 3;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            // Noise survives JPEG badly, which makes a change certain to show. The fixed seed
            // repeats the same picture on each run, and bits 16 to 23 are taken because the low
            // bits of such a generator have short periods.
            seed = seed * 1103515245u + 12345u;
            w.row(y)[x] = UInt8(seed >> 16);
        }
    const JpegBytes before(w.row(0), w.row(0) + 256);
    EXPECT_EQ(GetQTCompressedPict(w.w), noErr);
    EXPECT_NE(JpegBytes(w.row(0), w.row(0) + 256), before);
    EXPECT_EQ(w.row(5)[0], 0xFF) << "decoded pixels are opaque";
    // A null world is accepted and reported as success.
    EXPECT_EQ(GetQTCompressedPict(nullptr), noErr);
}

} // namespace

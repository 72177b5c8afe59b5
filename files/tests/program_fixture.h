// Fixture of the program-file tests: the object-store fixture, a folder of program files, a
// builder of file bytes from the layout, and small programs in memory.
#pragma once

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/recent_files.h"
#include "model/markers/marker_record.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "platform/base/pascal_strings.h"
#include "platform/qd/region_masks.h"
#include "platform/system/byte_order.h"

namespace q7n::test {

// Big-endian bytes appended in file order.
struct FileBytes {
    std::vector<std::uint8_t> b;
    FileBytes& u32(std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(std::uint8_t(v >> s));
        return *this;
    }
    FileBytes& zeros(std::size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    FileBytes& raw(const std::vector<std::uint8_t>& v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
};

inline void putBE16At(std::vector<std::uint8_t>& v, std::size_t at, std::uint16_t x) {
    v[at] = std::uint8_t(x >> 8);
    v[at + 1] = std::uint8_t(x);
}
inline void putBE32At(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + std::size_t(i)] = std::uint8_t(x >> (24 - 8 * i));
}

// A program file of the given format word and version with one object (rectangle 10, 20, 30, 60)
// on each side; adjust, when given, changes the configuration and each side's object record
// before they are written.
inline std::vector<std::uint8_t> oneObjectProgram(
    std::uint32_t formatWord = 0x00040000, short version = 4,
    const std::function<void(std::vector<std::uint8_t>& config, std::vector<std::uint8_t>& record)>& adjust =
        {}) {
    FileBytes f;
    f.u32(formatWord);
    const std::uint32_t configLength = version <= 2 ? 200 : 4296;
    std::vector<std::uint8_t> config(configLength, 0);
    putBE32At(config, 160, version <= 2 ? 3 : 0x000FFFFF);
    const std::size_t recordSize = version == 1 ? 108 : version <= 3 ? 218 : 1242;
    std::vector<std::uint8_t> record(recordSize, 0);
    putBE16At(record, 10, 10);
    putBE16At(record, 12, 20);
    putBE16At(record, 14, 30);
    putBE16At(record, 16, 60);
    if (adjust) adjust(config, record);
    f.u32(configLength).raw(config);
    f.u32(120).zeros(120);
    for (std::uint32_t s = 0; s < 3; ++s) {
        f.u32(90).zeros(180).u32(62).zeros(62).u32(0);
        FileBytes body;
        body.raw(record).u32(0).u32(0);
        if (version >= 2) body.u32(0).u32(0).u32(0).u32(0);
        f.u32(s).u32(std::uint32_t(body.b.size())).raw(body.b);
        f.u32(0xFFFFFFFF);
    }
    return f.b;
}

class ProgramTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        std::filesystem::create_directories(dir());
        files::resetProgramState();
        resetMarkerTable();
    }
    void TearDown() override {
        if (ownsPreferences_) {
            DisposeHandle(gPreH);
            gPreH = nullptr;
            ownsPreferences_ = false;
        }
        for (long s = 0; s < 3; ++s) files::plainClearWholeBoardWorld(s);
        // Every open and save records its program in the recent list: the records go with the test.
        DisposeRecentListClass();
        files::resetProgramState();
        StoreTest::TearDown();
    }

    // A preference record of the test's own where none is loaded, disposed of when the test ends.
    void usePreferenceRecord() {
        if (gPreH) return;
        gPreH = NewHandleClear(kPrefersSize);
        ownsPreferences_ = true;
    }

    std::filesystem::path dir() const { return root.path() / "programs"; }

    // Writes bytes into a file with the given Finder type (0: no Finder information).
    FSSpec writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes, OSType type) {
        const auto path = dir() / name;
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        FSSpec spec{};
        EXPECT_EQ(q7n::fm::makeSpec(path, &spec), noErr);
        if (type != 0) {
            FInfo info{};
            info.fdType = type;
            info.fdCreator = gMyProgramCreater;
            FSpSetFInfo(&spec, &info);
        }
        return spec;
    }
    bool hasXattrs() {
        const auto path = dir() / "xattr-probe";
        std::ofstream(path) << "x";
        const char v[8] = {};
        return setxattr(path.c_str(), "user.finderinfo", v, 8, 0) == 0;
    }
    // The program in memory, written.
    std::vector<std::uint8_t> image() {
        model::MemorySink sink;
        EXPECT_EQ(files::writeProgramImage(sink), 0);
        return sink.bytes();
    }
    static long count(long side) {
        long n = 0;
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) ++n;
        return n;
    }
    static std::vector<OBJ**> objects(long side) {
        std::vector<OBJ**> v;
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) v.push_back(o);
        return v;
    }
    static void clearProgram() {
        for (long s = 0; s < 3; ++s) {
            SideScope scope(s);
            clearObjHiSpeed();
        }
        // As clearing all objects does: the next program numbers its groups from scratch.
        ClearGroupID();
    }
    // A board object with a rectangle, a stamp number and parts of every kind.
    static OBJ** fullObject(long side, SInt16 stamp) {
        SideScope scope(side);
        OBJ** o = newObj();
        (**o).rect = Rect{10, 20, 50, 80};
        (**o).stampNo = stamp;
        (**o).kind = kKindRGN;
        (**o).moveX = 123456;
        (**o).moveY = -654321;
        (**o).score = 77;
        addPic(o, makePicture(Rect{0, 0, 40, 60}, 64));
        addPic(o, makePicture(Rect{0, 0, 40, 60}, 90));
        Rect mask{12, 22, 40, 70};
        (**o).maskRgn = HandleToId(reinterpret_cast<Handle>(rect2rgn_mm(&mask)));
        if (side == kSideStamp) {
            Handle name = NewHandle(6);
            std::memcpy(*name, "A:B:C", 6);
            (**o).dataHandle = HandleToId(name);
        } else {
            clearInfo(o);
            setObjNumber(o, 4242);
            setObjName(o, "R12");
        }
        Handle poly = NewHandle(18);
        MacPolygon* p = reinterpret_cast<MacPolygon*>(*poly);
        p->polySize = 18;
        p->polyBBox = Rect{10, 20, 50, 80};
        p->polyPoints[0] = Point{10, 20};
        reinterpret_cast<Point*>(*poly + 14)[0] = Point{50, 80};
        (**o).poly = HandleToId(poly);
        Handle bm = NewHandleClear(kBlockMarkerSize);
        reinterpret_cast<BlockMarker*>(*bm)->marker.x = 999;
        (**o).blockMarker = HandleToId(bm);
        Handle past = clearPast(o);
        SInt32 first = 31337;
        std::memcpy(*past, &first, 4);
        setPackageNameToObject(o, "PKG");
        return o;
    }
    // Picture data in memory order: size word, frame, then filler.
    static PicHandle makePicture(Rect frame, long n) {
        Handle h = NewHandleClear(n);
        SInt16 size = SInt16(n);
        std::memcpy(*h, &size, 2);
        // The frame is stored as the platform produced it.
        std::memcpy(*h + 2, &frame, sizeof frame);
        for (long i = 10; i < n; ++i) (*h)[i] = char(i);
        return reinterpret_cast<PicHandle>(h);
    }

private:
    bool ownsPreferences_ = false;
};

} // namespace q7n::test

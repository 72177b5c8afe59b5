// The IC type store: recording IC objects with their lighting images in the store file of a fresh
// folder root, the file's going at a run's start, judging a stamp's recorded objects again (only
// those that still stand where they were recorded, whatever the stamp's name), its progress bar,
// the recorded images that the lead colours read during a re-check, and damaged recordings.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "checks/chip/ic_check.h"
#include "checks/chip/ic_param.h"
#include "checks/chip/ic_type_store.h"
#include "checks/chip/lead_core.h"
#include "checks/chip/tests/ic_images.h"
#include "imaging/formats/argb_images.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/system/typed_stream.h"

namespace ic_store_test {
namespace {

using namespace q7n;
using namespace q7n::chip;

// A small ARGB image whose every pixel is (255, r, g, b).
struct Swatch {
    int width = 6, height = 4;
    std::vector<std::uint8_t> bytes;
    Swatch(std::uint8_t r, std::uint8_t g, std::uint8_t b) : bytes(std::size_t(6 * 4 * 4)) {
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            bytes[i] = 255;
            bytes[i + 1] = r;
            bytes[i + 2] = g;
            bytes[i + 3] = b;
        }
    }
    vImage_Buffer buffer() {
        return vImage_Buffer{bytes.data(), vImagePixelCount(height), vImagePixelCount(width),
                             std::size_t(width) * 4};
    }
};

std::vector<std::uint8_t> packed(vImage_Buffer b) {
    NSDataPtr d = vImage2NSData(&b);
    return std::vector<std::uint8_t>(d->bytes(), d->bytes() + d->length());
}

// The archive the IC check hands over: one dictionary per lighting image obtained.
std::vector<std::uint8_t> archived(const std::vector<std::pair<int, std::vector<std::uint8_t>>>& images) {
    plist::Array a;
    for (const auto& [kind, bytes] : images) {
        plist::Dict d;
        d[kICStoreKindKey] = plist::Value(kind);
        d[kICStoreImageKey] = plist::Value(plist::Data{bytes});
        a.emplace_back(std::move(d));
    }
    return typedstream::archive(plist::Value(std::move(a)));
}

class IcStore : public q7n::test::StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        store.showICStoreProgress = [this](int max) { progress.push_back("show " + std::to_string(max)); };
        store.setICStoreProgress = [this](int v) { progress.push_back("set " + std::to_string(v)); };
        store.removeICStoreProgress = [this] { progress.emplace_back("remove"); };
    }
    void TearDown() override {
        // The store outlives the test: its connection must not point into this root.
        if (ICTypeDB* db = ICTypeDBPtr()) db->delete_ICTypeObj_DB();
        StampTest::TearDown();
    }

    // An IC object placed from stamp `number` at a camera field.
    OBJ** ic(short number, SInt32 x = 1000, SInt32 y = 2000) {
        OBJ** o = placed(kSideA, number, kKindICType);
        (**o).rect = Rect{10, 10, 60, 80};
        (**o).moveX = x;
        (**o).moveY = y;
        return o;
    }
    // The plain check image of kind 0 and a lead image of kind 2, recorded for the object.
    int record(OBJ** o) {
        return add_ICTypeObj_DB(o, archived({{0, packed(plain.buffer())}, {2, packed(lead.buffer())}}));
    }

    std::filesystem::path file() const {
        return root.path() / "Library/Application Support/velkora_AOI/ICTypeObj.db";
    }
    static plist::Array rowsOf(const char* name) { return ICTypeDBPtr()->read_Obj(name, 0); }
    static void notInspected(const std::vector<OBJ**>& objs) {
        for (OBJ** o : objs) (**o).inspected = 0;
    }

    hooks::Hooks<ICStoreHooks>::Scoped restore;
    ICStoreHooks& store = icStoreHooks();
    std::vector<std::string> progress;
    Swatch plain{40, 40, 40}, lead{200, 190, 180};
};

TEST_F(IcStore, RecordsEachICObjectOfAStampOncePerRunInItsFile) {
    OBJ** s = stamp(7, "QFP-100", kKindICType);
    OBJ** a = ic(7, 1000, 2000);
    OBJ** b = ic(7, -5, 70000);
    EXPECT_EQ(record(a), SQLITE_OK);
    EXPECT_TRUE(std::filesystem::exists(file()));
    EXPECT_EQ(ICTypeDB::ICTypeObjFile(), file());
    EXPECT_EQ(add_ICTypeObj_DB(b, {}), SQLITE_OK) << "no images: the row keeps a null image";
    // A second recording of the same object keeps the first.
    EXPECT_EQ(add_ICTypeObj_DB(a, archived({{5, packed(lead.buffer())}})), SQLITE_OK);
    EXPECT_EQ(read_obj_count(), 2);

    // Not recorded: no IC object, no stamp, a stamp that does not exist.
    OBJ** rect = placed(kSideA, 7, kKindRECT);
    OBJ** free = ic(0);
    OBJ** orphan = ic(9);
    for (OBJ** o : {rect, free, orphan}) EXPECT_EQ(record(o), -1);
    EXPECT_EQ(read_obj_count(), 2);

    const plist::Array rows = rowsOf("QFP-100");
    ASSERT_EQ(rows.size(), 2u);
    for (const plist::Value& row : rows) {
        const plist::Dict& d = *row.dict();
        const auto id = std::uint32_t(*d.at("ID").number());
        ASSERT_TRUE(id == icStoreIdentity(a) || id == icStoreIdentity(b)) << id;
        OBJ** o = id == icStoreIdentity(a) ? a : b;
        EXPECT_EQ(*d.at("stampName").string(), "QFP-100");
        EXPECT_EQ(*d.at("TYPE").number(), 26);
        ASSERT_EQ(d.at("param").data()->bytes.size(), 8u);
        SInt32 where[2];
        std::memcpy(where, d.at("param").data()->bytes.data(), 8);
        EXPECT_EQ(where[0], SInt32((**o).moveX));
        EXPECT_EQ(where[1], SInt32((**o).moveY));
        if (o == b) {
            EXPECT_EQ(d.find("image"), d.end());
            continue;
        }
        const auto images = typedstream::unarchive(d.at("image").data()->bytes);
        ASSERT_TRUE(images && images->array());
        ASSERT_EQ(images->array()->size(), 2u) << "the first recording stays";
        EXPECT_EQ(*images->array()->front().find(kICStoreKindKey)->number(), 0);
    }
    EXPECT_TRUE(rowsOf("QFP").empty()) << "only the whole name selects";
    EXPECT_EQ(ICTypeDBPtr()->read_Obj(nullptr, icStoreIdentity(b)).size(), 1u);

    // The table as other tools see it: five columns in this order.
    sqlite3* db = ICTypeDBPtr()->get_mydb();
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA table_info(ICTypeObj)", -1, &st, nullptr), SQLITE_OK);
    std::vector<std::string> columns;
    while (sqlite3_step(st) == SQLITE_ROW)
        columns.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))) + " " +
                          reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
    sqlite3_finalize(st);
    EXPECT_EQ(columns, (std::vector<std::string>{"ID INTEGER", "name TEXT", "type INTEGER", "param BLOB",
                                                 "image BLOB"}));

    // A run starts: the file goes, the connection with it; the next recording starts a new file.
    new_ICTypeObj_DB();
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_EQ(ICTypeDBPtr()->get_mydb(), nullptr);
    EXPECT_EQ(read_obj_count(), 0);
    new_ICTypeObj_DB(); // no file: nothing
    EXPECT_EQ(record(b), SQLITE_OK);
    EXPECT_EQ(read_obj_count(), 1);
    (void)s;
}

// Judging a stamp again: only its objects that still stand where they were recorded, with a whole
// recording, are judged (their inspected flag ends at 1); the others are left as they are.
TEST_F(IcStore, JudgesAgainOnlyTheStampsObjectsThatStayedWhereTheyWereRecorded) {
    stamp(7, "QFP-100", kKindICType);
    stamp(8, "SOP-8", kKindICType);
    OBJ** stays = ic(7);
    OBJ** moved = ic(7);
    OBJ** garbled = ic(7);
    OBJ** truncated = ic(7);
    OBJ** emptyList = ic(7);
    OBJ** noImage = ic(7);
    OBJ** erased = ic(7);
    OBJ** other = ic(8);
    for (OBJ** o : {stays, moved, other, erased}) ASSERT_EQ(record(o), SQLITE_OK);
    std::vector<std::uint8_t> garbage = archived({{0, packed(plain.buffer())}});
    garbage.resize(garbage.size() / 2);
    ASSERT_EQ(add_ICTypeObj_DB(garbled, garbage), SQLITE_OK);
    std::vector<std::uint8_t> shortImage = packed(plain.buffer());
    shortImage.resize(shortImage.size() - 5);
    ASSERT_EQ(add_ICTypeObj_DB(truncated, archived({{0, shortImage}})), SQLITE_OK);
    ASSERT_EQ(add_ICTypeObj_DB(emptyList, archived({})), SQLITE_OK);
    ASSERT_EQ(add_ICTypeObj_DB(noImage, {}), SQLITE_OK);
    (**moved).moveX += 1;
    disposeObj(erased);

    const std::vector<OBJ**> live = {stays, moved, garbled, truncated, emptyList, noImage, other};
    notInspected(live);
    read_ICTypeObj_DB("QFP-100");
    EXPECT_EQ((**stays).inspected, 1);
    for (OBJ** o : {moved, garbled, truncated, emptyList, noImage, other}) EXPECT_EQ((**o).inspected, 0);
    EXPECT_TRUE(progress.empty()) << "7 rows: no bar";

    notInspected(live);
    read_ICTypeObj_DB("no such stamp");
    read_ICTypeObj_DB(nullptr);
    for (OBJ** o : live) EXPECT_EQ((**o).inspected, 0);
}

// Names reach the store as they are: a quote or a long name selects exactly its own stamp's rows.
TEST_F(IcStore, AStampNameWithQuotesOrOfFullLengthIsJudgedAgain) {
    const std::string names[] = {"O'Neil QFP", "x' OR '1'='1", "\"quoted\" %s %d", std::string(255, 'L')};
    std::vector<OBJ**> objs;
    short number = 1;
    for (const std::string& n : names) {
        stamp(number, n.c_str(), kKindICType);
        objs.push_back(ic(number));
        ASSERT_EQ(record(objs.back()), SQLITE_OK) << n;
        ++number;
    }
    for (std::size_t i = 0; i < objs.size(); ++i) {
        notInspected(objs);
        read_ICTypeObj_DB(names[i].c_str());
        for (std::size_t j = 0; j < objs.size(); ++j)
            EXPECT_EQ((**objs[j]).inspected, i == j ? 1 : 0) << names[i] << " / " << names[j];
    }
    EXPECT_EQ(rowsOf(names[3].c_str()).size(), 1u);
}

TEST_F(IcStore, ElevenRecordedObjectsShowTheProgressBarTenDoNot) {
    stamp(7, "QFP-100", kKindICType);
    stamp(8, "SOP-8", kKindICType);
    for (int i = 0; i < 11; ++i) ASSERT_EQ(record(ic(7)), SQLITE_OK);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(record(ic(8)), SQLITE_OK);

    read_ICTypeObj_DB("SOP-8");
    EXPECT_TRUE(progress.empty());

    read_ICTypeObj_DB("QFP-100");
    std::vector<std::string> expected = {"show 11"};
    for (int i = 1; i <= 11; ++i) expected.push_back("set " + std::to_string(i));
    expected.emplace_back("remove");
    EXPECT_EQ(progress, expected);
}

// While the re-check holds the flag 68 the lead colours come from the recorded image of their
// lighting kind; a kind not recorded, a damaged image or no store leave the buffer untouched.
TEST_F(IcStore, DuringARecheckTheLeadImageIsTheRecordedOne) {
    stamp(7, "QFP-100", kKindICType);
    OBJ** o = ic(7);
    OBJ** damaged = ic(7);
    vImage_Buffer out{};
    read_obj_image(o, &out, 2);
    EXPECT_EQ(out.data, nullptr) << "no store yet";

    ASSERT_EQ(record(o), SQLITE_OK);
    std::vector<std::uint8_t> shortImage = packed(lead.buffer());
    shortImage.resize(20);
    ASSERT_EQ(add_ICTypeObj_DB(damaged, archived({{0, packed(plain.buffer())}, {2, shortImage}})), SQLITE_OK);

    IC_Check_Param param;
    std::memset(&param, 0, sizeof param);
    param.leadKindOfWorld = 2;
    setICParamObject(&param, o);
    (**o).inspected = kICStoreRecheckFlag;
    getVimForLead(&param, &out);
    ASSERT_NE(out.data, nullptr);
    EXPECT_EQ(out.width, 6u);
    EXPECT_EQ(out.height, 4u);
    EXPECT_EQ(std::memcmp(out.data, lead.bytes.data(), lead.bytes.size()), 0);
    std::free(out.data);

    struct Case {
        OBJ** obj;
        int kind;
        const char* why;
    };
    const Case untouched[] = {
        {o, 3, "kind not recorded"},
        {damaged, 2, "truncated image"},
        {ic(7), 0, "object not recorded"},
    };
    for (const Case& c : untouched) {
        vImage_Buffer keep{reinterpret_cast<void*>(0x1), 1, 1, 4};
        EXPECT_EQ(read_obj_image(c.obj, &keep, c.kind), 1);
        EXPECT_EQ(keep.data, reinterpret_cast<void*>(0x1)) << c.why;
    }
    vImage_Buffer plainOut{};
    read_obj_image(damaged, &plainOut, 0);
    ASSERT_NE(plainOut.data, nullptr) << "the whole image of the same row still reads";
    std::free(plainOut.data);

    new_ICTypeObj_DB();
    vImage_Buffer gone{};
    getVimForLead(&param, &gone);
    EXPECT_EQ(gone.data, nullptr) << "the store went at the run's start";
}

// A store file that is no database: recording and re-checks log and give nothing, never crash; the
// run's start clears it.
TEST_F(IcStore, AFileThatIsNoDatabaseIsLoggedAndClearedAtTheRunsStart) {
    stamp(7, "QFP-100", kKindICType);
    OBJ** o = ic(7);
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << std::string(4096, 'x');
    record(o);
    EXPECT_TRUE(logged("sqlite3_prepare Error 26"));
    (**o).inspected = 0;
    read_ICTypeObj_DB("QFP-100");
    EXPECT_EQ((**o).inspected, 0);
    EXPECT_TRUE(logged("statement error=SELECT * FROM ICTypeObj WHERE name=? Error 26"));
    EXPECT_EQ(read_obj_count(), 0);

    new_ICTypeObj_DB();
    EXPECT_EQ(record(o), SQLITE_OK);
    read_ICTypeObj_DB("QFP-100");
    EXPECT_EQ((**o).inspected, 1);
}

// The re-check judges the recorded check image: a generated QFP leaves its result on the object.
// Needs the IC check's judgement on an image.
TEST_F(IcStore, ARecheckLeavesTheJudgementOfTheRecordedImage) {
    stamp(7, "QFP-100", kKindICType);
    OBJ** o = ic(7);
    q7n::chip::test::IcImage qfp = q7n::chip::test::drawIc(q7n::chip::test::IcSpec{});
    (**o).rect = Rect{0, 0, short(qfp.height), short(qfp.width)};
    ASSERT_EQ(add_ICTypeObj_DB(o, archived({{0, packed(qfp.buffer())}})), SQLITE_OK);
    ASSERT_FALSE(unihandle2Array(o));
    read_ICTypeObj_DB("QFP-100");
    EXPECT_EQ((**o).inspected, 1);
    const auto sides = unihandle2Array(o);
    ASSERT_TRUE(sides);
    EXPECT_EQ(sides->size(), 4u) << "four sides of leads found on the recorded image";
}

} // namespace
} // namespace ic_store_test

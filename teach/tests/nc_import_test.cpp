// NC objects made from records: the angle rounding with and without the 90-degree step, the fields
// taken from a record, the markers first and the side's order by NC sequence, and the sides whose
// order stays.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "inspection/tests/scoped_live_view.h"
#include "model/markers/marker_record.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_handle.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/message_strings.h"
#include "platform/toolbox/memory.h"
#include "teach/nc_data.h"
#include "teach/nc_import.h"
#include "teach/nc_pos_edit.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

// The defaults let a test list give just coordinates and an angle. A record then counts as an
// ordinary part, since marker 0 makes no marker, and make() fills the remaining NC fields with
// fixed values the tests compare against.
struct ImportRecord {
    SInt32 x, y, angle;
    short marker = 0;
    const char* symbol = "R1";
};

// The fixture owns the record handle, while the objects made from it live in the store that
// StoreTest sets up. Tests read the result back by walking the object list, not through a return
// value of ncToQ7NFormat().
class NCObjectsTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // Rect runs top, left, bottom, right, so this view is 640 wide and 480 high and its centre
        // is h 320, v 240. New objects get their empty rectangle there.
        zoomScope.set(Rect{0, 0, 480, 640});
        // The step flag is a global that outlives a test, so it is put to 0 here and a test that
        // wants rounding sets it itself.
        gNC_step90 = 0;
    }
    void TearDown() override {
        // Also covers a test that left early through a failed ASSERT with its handle still
        // allocated.
        if (records) DisposeHandle(records);
        records = nullptr;
        StoreTest::TearDown();
    }
    // Replaces the records of an earlier call, so a test may call it repeatedly. The block starts
    // cleared, which leaves the fields not set below at zero. Record i gets sequence i, counted
    // from 0.
    void make(std::initializer_list<ImportRecord> list) {
        if (records) DisposeHandle(records);
        records = NewHandleClear(Size(list.size() * kNCFormatSize));
        long i = 0;
        for (const ImportRecord& p : list) {
            NCFormat& r = *ncRecord(records, i);
            r.x = p.x;
            r.y = p.y;
            r.angle = p.angle;
            r.marker = p.marker;
            // These three values have bits set above the part an object keeps: 0x10007 must come
            // out as 7, 0x20003 as 3 and 0x1FF as 0xFF. A conversion that took the whole value or
            // the high half would show.
            r.z = 0x10007;
            r.block = 0x20003;
            r.pin = 0x1FF;
            r.sequence = SInt32(i);
            std::snprintf(r.symbol, sizeof r.symbol, "%s", p.symbol);
            std::snprintf(r.name, sizeof r.name, "NAME%ld", i);
            // Just the first record names a package, so one call covers an object with a package
            // attachment and one without.
            std::snprintf(r.package, sizeof r.package, "%s", i == 0 ? "1608" : "");
            ++i;
        }
    }
    // Returns a snapshot of the list in link order. Callers can therefore dispose the objects
    // while looping over the result, which would break if they followed the links of objects
    // already gone.
    static std::vector<OBJ**> side() {
        std::vector<OBJ**> v;
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) v.push_back(o);
        return v;
    }
    static std::string symbolOf(OBJ** o) {
        char text[256] = {};
        getObjSymbol(o, text);
        return text;
    }
    // Counts the messages that contain the rounding note, not how often it occurs in one message.
    // The + 1 steps over the length byte of the Pascal string, and the text is then read up to its
    // terminating zero.
    long notes() const {
        const std::string text(reinterpret_cast<const char*>(getPStrings(kNCCautionList, kNCRoundedNote)) +
                               1);
        long n = 0;
        for (const std::string& m : presenter.messages) n += m.find(text) != std::string::npos;
        return n;
    }

    Handle records = nullptr;
    RecordingPresenter presenter;
    q7n::test::ScopedLiveView zoomScope;
};

TEST_F(NCObjectsTest, AnglesRoundedToNinetyWithTheStepAndSplitIntoFineAnglesWithout) {
    struct Case {
        SInt32 angle;
        SInt16 step90Angle, plainAngle, plainFine;
    };
    // Columns are the record's angle, the roll angle with the step, then roll and fine angle
    // without it. With the step 45 goes up to 90 and 44 down to 0, while 8 and -8 stay as they are
    // and -9 already becomes 0. Without it a multiple of 90 stays the roll angle; another angle
    // leaves roll 0 and goes negated into the fine angle, so 135 gives 0 and -135.
    const Case cases[] = {{44, 0, 0, -44},    {45, 90, 0, -45}, {-45, -90, 0, 45}, {135, 180, 0, -135},
                          {8, 8, 0, -8},      {90, 90, 90, 0},  {-8, -8, 0, 8},    {30, 0, 0, -30},
                          {270, 270, 270, 0}, {-9, 0, 0, 9}};
    for (int step : {1, 0}) {
        gNC_step90 = step;
        presenter.messages.clear();
        // The objects of the first round must go, or the count check below would see both rounds.
        for (OBJ** o : side()) disposeObj(o);
        // make() takes an initializer list, which cannot be built from a table at run time, so the
        // records are filled by hand here. The handle is null at this point in both rounds, so
        // nothing leaks.
        records = NewHandleClear(Size(std::size(cases) * kNCFormatSize));
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            NCFormat& r = *ncRecord(records, long(i));
            // Coordinates other than (0, 0) keep the record from counting as empty, and the rising
            // sequence keeps the objects in the order of the cases, which the index comparison
            // below relies on.
            r.x = SInt32(100 + i * 100);
            r.y = 100;
            r.angle = cases[i].angle;
            r.sequence = SInt32(i);
            std::snprintf(r.symbol, sizeof r.symbol, "A%zu", i);
        }
        ncToQ7NFormat(records);
        const std::vector<OBJ**> made = side();
        ASSERT_EQ(made.size(), std::size(cases));
        for (std::size_t i = 0; i < made.size(); ++i) {
            const Case& c = cases[i];
            EXPECT_EQ((**made[i]).rollAngle, step ? c.step90Angle : c.plainAngle)
                << c.angle << " step " << step;
            EXPECT_EQ(obj::get<SInt16>(made[i], kObjNCFineAngle), step ? SInt16(0) : c.plainFine) << c.angle;
        }
        // Six of the ten angles are changed by the step (44, 45, -45, 135, 30 and -9), yet one
        // message is expected for the whole import.
        EXPECT_EQ(notes(), step ? 1 : 0) << "the rounding is told once";
        DisposeHandle(records);
        records = nullptr;
    }
}

TEST_F(NCObjectsTest, ObjectsTakeTheRecordsFields) {
    make({{-1200, 3400, 90, 0, "C101"}, {0, 0, 0, 0, "EMPTY"}, {-1300, 3505, 0, 0, "C102"}});
    ncToQ7NFormat(records);
    const std::vector<OBJ**> made = side();
    ASSERT_EQ(made.size(), 2u) << "the empty record makes no object";
    OBJ** o = made[0];
    EXPECT_EQ(symbolOf(o), "C101");
    char name[256] = {}, package[256] = {};
    getObjName(o, name);
    EXPECT_STREQ(name, "NAME0");
    ASSERT_TRUE(getPackageNameFromObject(o, package, sizeof package));
    EXPECT_STREQ(package, "1608");
    EXPECT_FALSE(getPackageNameFromObject(made[1], package, sizeof package)) << "no package: no attachment";
    EXPECT_EQ((**o).flags & kObjFlagNCObject, kObjFlagNCObject);
    // The object's number is the record's sequence plus one, so 0 becomes 1. The skipped empty
    // record leaves a gap, and the third record gets 3 rather than 2.
    EXPECT_EQ(obj::get<SInt32>(o, kObjNCSequence), 1);
    EXPECT_EQ(obj::get<SInt32>(made[1], kObjNCSequence), 3);
    EXPECT_EQ((**o).stampNo, 7) << "low 16 bits of z";
    EXPECT_EQ((**o).blockNo, 3) << "low 16 bits of block";
    EXPECT_EQ(obj::get<UInt8>(o, kObjNCPinNo), 0xFF) << "low byte of pin";
    // The empty rectangle at the centre of the live view.
    EXPECT_EQ((**o).rect.left, 320);
    EXPECT_EQ((**o).rect.right, 320);
    EXPECT_EQ((**o).rect.top, 240);
    EXPECT_EQ((**o).rect.bottom, 240);
    EXPECT_EQ((**made[1]).moveY % 5, 0) << "the controller's resolution";
}

TEST_F(NCObjectsTest, ImportedMarkersComeFirstAndTheSideIsPutInSequenceOrder) {
    // The sub marker stands before the main marker, and both stand behind a part, so neither
    // record order nor reverse order gives the expected side.
    make({{-500, 500, 0, 0, "R1"},
          {-90000, 60000, 0, -2, "FID2"},
          {-700, 700, 0, 0, "R2"},
          {-1000, 1000, 0, -1, "FID1"}});
    ncToQ7NFormat(records);
    std::vector<OBJ**> made = side();
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ((**made[0]).kind, -1);
    EXPECT_EQ((**made[1]).kind, -2);
    // The markers get -1 and 0, below the 1 that the first record's object gets. That is what lets
    // a plain sort by number put them first.
    EXPECT_EQ(obj::get<SInt32>(made[0], kObjNCSequence), -1);
    EXPECT_EQ(obj::get<SInt32>(made[1], kObjNCSequence), 0);
    EXPECT_EQ((**made[0]).flags & kObjFlagNCObject, 0u) << "a marker is no NC object";
    char name[256] = {};
    getObjName(made[1], name);
    EXPECT_STREQ(name, "Sub marker");
    EXPECT_EQ(symbolOf(made[0]), "50");
    // Shuffle the side and sort it again: the markers made by the import do not stop the order.
    OBJ** head = made[3];
    // The list is taken down before the links are rewritten. Links are object ids, with 0 for no
    // neighbour, so both are cleared first and the two ends of the new order 3, 1, 2, 0 keep their
    // 0.
    setHeadObj(nullptr);
    for (OBJ** o : {made[3], made[1], made[2], made[0]}) {
        (**o).next = (**o).prev = 0;
    }
    (**made[3]).next = obj::toId(made[1]);
    (**made[1]).prev = obj::toId(made[3]);
    (**made[1]).next = obj::toId(made[2]);
    (**made[2]).prev = obj::toId(made[1]);
    (**made[2]).next = obj::toId(made[0]);
    (**made[0]).prev = obj::toId(made[2]);
    setHeadObj(head);
    // The answer 1 reports that the side was put in order; a refusal answers 0.
    EXPECT_EQ(sortNumOfSequence(), 1);
    const std::vector<OBJ**> sorted = side();
    ASSERT_EQ(sorted.size(), 4u);
    // The vectors hold handles, so equality means the same objects were relinked, not copied. The
    // checks after it cover the back links and both ends, which a forward walk cannot see.
    EXPECT_EQ(sorted, made);
    EXPECT_EQ((**sorted[0]).prev, 0u);
    EXPECT_EQ((**sorted[3]).next, 0u);
    EXPECT_EQ((**sorted[2]).prev, obj::toId(sorted[1]));
}

TEST_F(NCObjectsTest, HiddenGroupedOrUnnumberedObjectsKeepTheSidesOrder) {
    for (int kind = 0; kind < 3; ++kind) {
        for (OBJ** o : side()) disposeObj(o);
        make({{-500, 500, 0, 0, "R1"}, {-700, 700, 0, 0, "R2"}});
        ncToQ7NFormat(records);
        std::vector<OBJ**> made = side();
        ASSERT_EQ(made.size(), 2u);
        // Reverse the sequence numbers so that a sort would change the order.
        obj::set<SInt32>(made[0], kObjNCSequence, 5);
        // Each round changes one thing on the second object: hidden, in a group, or number 0,
        // which counts as unnumbered on an NC object. One such object is enough to leave the whole
        // side unsorted.
        if (kind == 0) (**made[1]).flags |= kObjFlagHidden;
        if (kind == 1) (**made[1]).groupNo = 4;
        if (kind == 2) obj::set<SInt32>(made[1], kObjNCSequence, 0);
        EXPECT_EQ(sortNumOfSequence(), 0) << kind;
        EXPECT_EQ(side(), made) << kind;
    }
    // After the last round the numbers are 5 and 0. The comparison does rank them the wrong way
    // round, so the order was kept by the refusal and not because it already fitted.
    EXPECT_GT(compareObjsequenceNum(side()[0], side()[1]), 0);
}

} // namespace
} // namespace q7n::test

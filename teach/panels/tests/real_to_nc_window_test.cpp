// The Real-to-NC window offscreen, opened as the automatic move-point adjustment opens it: OK stays
// off until the conversion is shown, OK moves the cells onto the NC places and Cancel moves
// nothing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QWidget>

#include <vector>

#include "editor/boardview/editor_dispatch.h"
#include "editor/boardview/nc_teach_port.h"
#include "machine/marker_services.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "teach/nc_data.h"
#include "teach/panels/real_to_nc_window.h"
#include "teach/panels/teach_panels_registration.h"
#include "teach/panels/tests/teach_panels_scope.h"
#include "teach/teach_hooks.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

// Four chips go into the object store and four NC records into a handle, the middle two chips
// lying 20 units off, and one test takes the window through both endings on that data. It opens
// the window through the marker services that registerTeachPanels fills, hands over the records,
// ticks the box that shows the conversion and presses a button. The move points in the store then
// tell whether anything was changed.
class Real2NCWindowTest : public StoreTest {
protected:
    void SetUp() override {
        ensureApplication();
        StoreTest::SetUp();
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        prefs::write<SInt32>(kPrefResolution, 500);
        registerTeachPanels();
        // Four chips, each taught in a field of its own; the middle two 20 units right of their NC
        // places.
        for (int i = 0; i < 4; ++i) {
            OBJ** o = newObj();
            (**o).rect = Rect{230, 310, 250, 330};
            (**o).moveX = taughtX(i);
            (**o).moveY = 20000 + 700 * (i % 2);
            objects.push_back(o);
        }
        records = NewHandleClear(Size(4 * kNCFormatSize));
        for (int i = 0; i < 4; ++i) {
            ncRecord(records, i)->x = 10000 + 1000 * i;
            ncRecord(records, i)->y = 20000 + 700 * (i % 2);
        }
    }
    void TearDown() override {
        DisposeHandle(records);
        DisposeHandle(gPreH);
        // The global is cleared as well as disposed, so that code running after this test does not
        // meet a handle to freed memory.
        gPreH = nullptr;
        StoreTest::TearDown();
    }
    // Index 1 gives 11020 against the NC place 11000, index 3 gives 13000, right on its place. The
    // outer chips keep both sets spanning 10000 to 13000, so their centres agree and the 20 units
    // remain as an error of the middle chips.
    static long taughtX(int i) { return 10000 + 1000 * i + (i == 1 || i == 2 ? 20 : 0); }
    template <class T> static T* item(int tag) {
        return qobject_cast<T*>(Real2NC::getSharedController()->control(tag));
    }

    std::vector<OBJ**> objects;
    Handle records = nullptr;
    TeachPanelsScope teachPanels;
};

TEST_F(Real2NCWindowTest, OKMovesTheCellsOntoTheirNCPlacesAndCancelMovesNothing) {
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // Both rounds use the same objects and the same shared controller, so the taught places
        // are put back before the window reads them.
        for (int i = 0; i < 4; ++i) (**objects[std::size_t(i)]).moveX = taughtX(i);
        machine::markerServices().real2NC_Resist_all();
        Real2NC* r = Real2NC::getSharedController();
        ASSERT_NE(r->mWindow(), nullptr);
        EXPECT_TRUE(r->mWindow()->isVisible());
        ASSERT_EQ(r->docView()->mArray.size(), 4u);
        EXPECT_FALSE(item<QPushButton>(1)->isEnabled());
        r->readNCRecords(records);
        item<QCheckBox>(9)->click();
        EXPECT_TRUE(item<QPushButton>(1)->isEnabled());
        item<QPushButton>(ok ? 1 : 2)->click();
        EXPECT_FALSE(r->mWindow()->isVisible());
        EXPECT_TRUE(r->docView()->mArray.empty());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(long((**objects[std::size_t(i)]).moveX), ok ? 10000 + 1000 * i : taughtX(i)) << i;
    }
}

} // namespace
} // namespace q7n::test

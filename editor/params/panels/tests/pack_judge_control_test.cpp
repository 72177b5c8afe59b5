// The pack judgement panel's text fields reach the base-line sheet while it runs: the typed value
// goes into the object under the field's tag; with no sheet running a field changes nothing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>

#include <memory>

#include "checks/measure/panels/pack_sheets.h"
#include "editor/params/panels/edit_filter.h"
#include "editor/params/panels/pack_judge_control.h"
#include "model/objects/angle_fields.h"
#include "model/objects/base_line_fields.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

namespace ang = obj::angle;
namespace bl = obj::baseline;

class PackJudgeFieldsTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ensureApplication();
    }
};

TEST_F(PackJudgeFieldsTest, AFieldsValueGoesToTheRunningBaseLineSheetOnly) {
    OBJ** pack = newObj();
    (**pack).rect = Rect{100, 100, 180, 140};
    (**pack).kind = kKindPACK;
    QWidget panel;
    params::MyTextField lengthY(&panel);
    lengthY.setProperty("tag", int(measure::kBaseLineFieldLengthY));
    params::MyTextField sizeX(&panel);
    sizeX.setProperty("tag", int(measure::kBaseLineFieldSizeX));

    sizeX.setText("7");
    EXPECT_EQ(obj::get<SInt16>(pack, bl::kSizeX), 0) << "no sheet, no change";

    measure::PackJudgeSheets sheets(measure::PackPanelSide{&panel, nullptr, {}});
    QObject driver;
    whenReady(&driver, [&] {
        QDialog* w = sheets.baseLineWindow();
        if (!w || !w->isVisible()) return false;
        lengthY.setText("1.25");
        sizeX.setText("64");
        byTag<QAbstractButton>(w, measure::kBaseLineOK)->click();
        return true;
    });
    EXPECT_EQ(sheets.baseLine(pack), 1);
    EXPECT_EQ(obj::get<SInt16>(pack, bl::kLengthY), 125);
    EXPECT_EQ(obj::get<SInt16>(pack, bl::kSizeX), 64);

    sizeX.setText("9");
    EXPECT_EQ(obj::get<SInt16>(pack, bl::kSizeX), 64) << "the sheet has ended";
}

} // namespace
} // namespace q7n::test

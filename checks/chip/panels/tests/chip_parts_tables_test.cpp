// The chip editor's limit tables over a taught chip, driven through the limit table's cells: the
// left/right mirror and its preference, the shown size deviation against the stored ratio, the
// write-back, the result colours after a measurement, the 3D attachment and the copies.
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cmath>

#include "checks/chip/panels/tests/chip_editor_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "platform/system/typed_stream.h"

namespace q7n::test {
namespace {

using q7n::chip::ChipParts;

class ChipLimitTables : public ChipEditorPanel {
protected:
    void setLRSame(bool on) { q7n::prefs::write<UInt32>(kPrefChipEditor, on ? kPrefChipEditorLRSame : 0); }
    QTableWidgetItem* cell(int row, int column) { return editor->chipPartsTable->item(row, column); }
    // An operator's edit of a limit cell.
    void type(int row, int column, const char* text) {
        ASSERT_NE(cell(row, column), nullptr);
        cell(row, column)->setText(QString::fromUtf8(text));
    }
    void toggle(int row, int column) {
        QTableWidgetItem* c = cell(row, column);
        ASSERT_NE(c, nullptr);
        c->setCheckState(c->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
};

// With "change_LR_same" on, a fillet's or an electrode's edit moves its partner on the other side;
// off, only the edited row changes; the body never has a partner.
TEST_F(ChipLimitTables, LeftAndRightChangeTogetherOnlyWithThePreference) {
    struct Case {
        const char* what;
        bool together;
        int row, column;
        const char* text; // null: the enable is toggled
        int partner;      // -1: no other row changes
    } cases[] = {
        {"left fillet colour, together", true, 0, ChipParts::kLimitColorLimit, "0.33", 4},
        {"left fillet colour, apart", false, 0, ChipParts::kLimitColorLimit, "0.33", -1},
        {"right pole size, together", true, 3, ChipParts::kLimitSizeLimit, "0.45", 1},
        {"left pole colour check, together", true, 1, ChipParts::kLimitColorEnable, nullptr, 3},
        {"right fillet size check, together", true, 4, ChipParts::kLimitSizeEnable, nullptr, 0},
        {"body colour, together", true, 2, ChipParts::kLimitColorLimit, "0.5", -1},
        {"body size check, together", true, 2, ChipParts::kLimitSizeEnable, nullptr, -1},
    };
    for (const Case& c : cases) {
        setLRSame(c.together);
        editor->setUpController(worlds.obj());
        ASSERT_EQ(editor->mController2.size(), 5u);
        ASSERT_EQ(editor->chipPartsTable->rowCount(), 5);
        const std::vector<q7n::chip::ChipLimitRow> before = editor->mController2;
        if (c.text)
            type(c.row, c.column, c.text);
        else
            toggle(c.row, c.column);
        const auto& rows = editor->mController2;
        for (int r = 0; r < 5; ++r) {
            const auto& now = rows[std::size_t(r)];
            const auto& was = before[std::size_t(r)];
            const bool moves = r == c.row || r == c.partner;
            auto value = [&](const q7n::chip::ChipLimitRow& row) -> double {
                switch (c.column) {
                case ChipParts::kLimitColorLimit:
                    return row.colorLimit;
                case ChipParts::kLimitSizeLimit:
                    return row.sizeLimit;
                case ChipParts::kLimitColorEnable:
                    return row.colorEnable;
                default:
                    return row.sizeEnable;
                }
            };
            if (moves) {
                EXPECT_EQ(value(now), value(rows[std::size_t(c.row)])) << c.what << " row " << r;
                EXPECT_NE(value(now), value(was)) << c.what << " row " << r;
            } else {
                EXPECT_EQ(value(now), value(was)) << c.what << " row " << r;
            }
        }
        // The table shows the partner's new value.
        if (c.partner >= 0 && c.text) {
            EXPECT_EQ(cell(c.partner, c.column)->text(), QString::fromUtf8(c.text)) << c.what;
        }
        EXPECT_FALSE(editor->dontObserbValue);
    }
}

// After the editor's observations end (its close), an edit reaches only its own row.
TEST_F(ChipLimitTables, NoMirrorAfterTheObservationsEnd) {
    setLRSame(true);
    editor->setUpController(worlds.obj());
    editor->limitObserving = false;
    type(0, ChipParts::kLimitColorLimit, "0.25");
    EXPECT_FLOAT_EQ(editor->mController2[0].colorLimit, 0.25f);
    EXPECT_NE(editor->mController2[4].colorLimit, 0.25f);
    // A text that is no number leaves the row as it was.
    type(0, ChipParts::kLimitColorLimit, "much");
    EXPECT_FLOAT_EQ(editor->mController2[0].colorLimit, 0.25f);
    EXPECT_EQ(cell(0, ChipParts::kLimitColorLimit)->text(), "0.25");
}

// Sizes are shown as the allowed deviation and stored as the least ratio; OK's write-back reports
// a change only once.
TEST_F(ChipLimitTables, ShownDeviationIsStoredAsTheLeastRatio) {
    stored().parts[kChipLeftElectrode].sizeLimit = 0.4f;
    editor->setUpController(worlds.obj());
    EXPECT_FLOAT_EQ(editor->mController2[1].sizeLimit, 0.6f);
    EXPECT_EQ(cell(1, ChipParts::kLimitSizeLimit)->text(), "0.6");
    EXPECT_FALSE(editor->param2Obj(worlds.obj()));

    type(1, ChipParts::kLimitSizeLimit, "0.3");
    toggle(4, ChipParts::kLimitColorEnable);
    EXPECT_TRUE(editor->param2Obj(worlds.obj()));
    EXPECT_FLOAT_EQ(stored().parts[kChipLeftElectrode].sizeLimit, 0.7f);
    EXPECT_EQ(stored().parts[kChipRightFillet].colorEnable, 0);
    EXPECT_FALSE(editor->param2Obj(worlds.obj()));

    // The window's limits go into the object.
    editor->mController.front().chipAngleLimit = 4;
    editor->mController.front().chipDiffLimit = 25;
    EXPECT_TRUE(editor->param2Obj(worlds.obj(), true));
    EXPECT_EQ(obj::get<SInt16>(worlds.obj(), kObjChipAngleLimit), 4);
    EXPECT_EQ(obj::get<SInt16>(worlds.obj(), kObjChipShiftLimit), 25);
    EXPECT_FALSE(editor->param2Obj(worlds.obj(), true));

    // A limit that is no number is always written again.
    editor->mController2[2].colorLimit = NAN;
    EXPECT_TRUE(editor->param2Obj(worlds.obj()));
    EXPECT_TRUE(editor->param2Obj(worlds.obj()));
}

// An object without a record starts from the defaults with the new object's limits; the write-back
// gives it the working record.
TEST_F(ChipLimitTables, ObjectWithoutRecordStartsFromTheDefaults) {
    disposeUniversalType(worlds.obj(), kChipDataTypeUniversal);
    editor->setUpController(worlds.obj());
    Chip defaults{};
    initChipParam(&defaults);
    EXPECT_EQ(std::memcmp(editor->getChipParam(), &defaults, sizeof(Chip)), 0);
    EXPECT_EQ(obj::get<SInt16>(worlds.obj(), kObjChipAngleLimit), 6);
    EXPECT_EQ(obj::get<SInt16>(worlds.obj(), kObjChipShiftLimit), 33);
    EXPECT_EQ(editor->mController.front().chipAngleLimit, 6);
    EXPECT_FLOAT_EQ(editor->mController2[0].sizeLimit,
                    ChipParts::ReverseSizeLimit(defaults.parts[0].sizeLimit));
    EXPECT_TRUE(editor->param2Obj(worlds.obj()));
    const Chip* made = getChipPartsPtr(worlds.obj());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::memcmp(made, &defaults, sizeof(Chip)), 0);
    EXPECT_FALSE(editor->param2Obj(worlds.obj()));
}

// After a measurement the rows show the differences: blue when they pass, red when they fail or
// the region was not found; the angle and the shift below the table are judged by the object's
// limits.
TEST_F(ChipLimitTables, ResultColours) {
    editor->setUpController(worlds.obj());
    // Before a test the measured swatch is black with a red cross.
    const QImage none = editor->mController2[0].colorMy;
    ASSERT_EQ(none.size(), QSize(32, 16));
    EXPECT_GT(qRed(none.pixel(16, 8)), 150) << "where the diagonals cross";
    EXPECT_EQ(qRed(none.pixel(10, 3)), 0);
    EXPECT_EQ(none.pixel(0, 0), QColor(Qt::white).rgb());

    // The test hands over the measurement of the same chip.
    q7n::chip::OwnedBuffer image;
    ASSERT_TRUE(GetTargetVimage(worlds.obj(), 1, image.out()));
    Chip measured{};
    ASSERT_EQ(makeChipParam(worlds.obj(), image.get(), &measured), 1);
    editor->setChipParam(measured);
    editor->setMy(worlds.obj());
    for (const auto& row : editor->mController2) {
        EXPECT_EQ(row.colorDiffNG, QColor(Qt::blue)) << row.index << " colour " << row.colorDiff;
        EXPECT_EQ(row.sizeDiffNG, QColor(Qt::blue)) << row.index << " size " << row.sizeDiff;
    }
    EXPECT_EQ(editor->chipPartsTable->item(3, ChipParts::kLimitColorDiff)->foreground().color(),
              QColor(Qt::blue));

    // The right electrode not found: both differences red, whatever the checks.
    Chip lost = measured;
    lost.parts[kChipRightElectrode].rect = Rect{};
    stored().parts[kChipRightElectrode].colorEnable = 0;
    stored().parts[kChipRightElectrode].sizeEnable = 0;
    editor->setChipParam(lost);
    editor->setMy(worlds.obj());
    EXPECT_EQ(editor->mController2[3].colorDiffNG, QColor(Qt::red));
    EXPECT_EQ(editor->mController2[3].sizeDiffNG, QColor(Qt::red));
    EXPECT_EQ(editor->mController2[1].colorDiffNG, QColor(Qt::blue));
    EXPECT_EQ(editor->chipPartsTable->item(3, ChipParts::kLimitSizeDiff)->foreground().color(),
              QColor(Qt::red));

    // The shift: an electrode standing out of the fillet band by 0.126 of its height is 13 percent.
    obj::set<SInt16>(worlds.obj(), kObjChipShiftLimit, 12);
    obj::set<SInt16>(worlds.obj(), kObjChipAngleLimit, 0);
    const struct {
        short over;
        QColor colour;
    } shifts[] = {{63, Qt::red}, {62, Qt::blue}};
    for (const auto& s : shifts) {
        Chip shifted{};
        shifted.parts[kChipLeftFillet].rect = Rect{100, 0, 600, 10};
        shifted.parts[kChipRightFillet].rect = Rect{100, 90, 600, 100};
        shifted.parts[kChipLeftElectrode].rect = Rect{short(100 - s.over), 10, short(600 - s.over), 20};
        shifted.parts[kChipRightElectrode].rect = Rect{100, 80, 600, 90};
        shifted.parts[kChipLeftElectrode].gravity = Point{300, 15};
        shifted.parts[kChipRightElectrode].gravity = Point{360, 85}; // far beyond any angle limit
        editor->setChipParam(shifted);
        editor->setMy(worlds.obj());
        EXPECT_NEAR(editor->mController.front().chipDiff, s.over / 500.0, 1e-6);
        EXPECT_EQ(editor->mController.front().posDiffNG, s.colour) << s.over;
        EXPECT_EQ(editor->mController.front().angleNG, QColor(Qt::blue)) << "an angle limit of 0";
    }
    obj::set<SInt16>(worlds.obj(), kObjChipAngleLimit, 6);
    editor->setMy(worlds.obj());
    EXPECT_EQ(editor->mController.front().angleNG, QColor(Qt::red));
}

// The 3D attachment is shown in the 3D rows and the window's heights, and copied to another object.
TEST_F(ChipLimitTables, ThreeDAttachmentShownAndCopied) {
    plist::Dict left{{"reference_height", 0.25}, {"current_height", 0.2}};
    plist::Dict right{{"reference_height", 0.5}, {"current_height", 0.0}};
    plist::Dict dict{
        {"PartsArray", plist::Array{left, right}}, {"diff_height", 0.05}, {"pole_diff_height", 0.07}};
    const std::vector<std::uint8_t> bytes = typedstream::archive(dict);
    auto** u = reinterpret_cast<UniObj**>(NewHandleClear(long(kUniHeaderSize + bytes.size())));
    ASSERT_NE(u, nullptr);
    (**u).type = k3DChipTypeUniversal;
    std::memcpy(reinterpret_cast<std::uint8_t*>(*u) + kUniHeaderSize, bytes.data(), bytes.size());
    addUniversalHandleTypes(worlds.obj(), u);

    editor->setUpController(worlds.obj());
    ASSERT_EQ(editor->tableController3D.size(), 2u);
    EXPECT_EQ(editor->tableController3D[0].index, 6);
    EXPECT_EQ(editor->tableController3D[1].index, 7);
    EXPECT_FLOAT_EQ(editor->tableController3D[0].reference_height, 0.25f);
    EXPECT_FLOAT_EQ(editor->tableController3D[0].reference_height2, 0.25f);
    EXPECT_FLOAT_EQ(editor->tableController3D[0].current_height, 0.2f);
    EXPECT_FLOAT_EQ(editor->tableController3D[1].reference_height, 0.5f);
    EXPECT_FLOAT_EQ(editor->mController.front().diff_height, 0.05f);
    EXPECT_FLOAT_EQ(editor->mController.front().pole_diff_height, 0.07f);

    OBJ** other = newDefaultObj(kObjBaseSize);
    ASSERT_NE(other, nullptr);
    editor->copy3DParam(worlds.obj(), other);
    UniObj** copy = getUniversalHandle(other, k3DChipTypeUniversal);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, u);
    ASSERT_EQ(GetHandleSize(reinterpret_cast<Handle>(copy)), GetHandleSize(reinterpret_cast<Handle>(u)));
    EXPECT_EQ(std::memcmp(*copy, *u, std::size_t(GetHandleSize(reinterpret_cast<Handle>(u)))), 0);
    // Nothing to copy: the target keeps its own.
    disposeUniversalType(worlds.obj(), k3DChipTypeUniversal);
    editor->copy3DParam(worlds.obj(), other);
    EXPECT_NE(getUniversalHandle(other, k3DChipTypeUniversal), nullptr);
    EraseObj(other);

    // Without an attachment the rows are new and the heights 0.
    editor->setUpController(worlds.obj());
    ASSERT_EQ(editor->tableController3D.size(), 2u);
    EXPECT_EQ(editor->tableController3D[1].reference_height, 0.0f);
    EXPECT_EQ(editor->mController.front().diff_height, 0.0f);
}

// The copies between two chip objects of a stamp: reference colours, body colours and the whole
// region block; an object without a record takes nothing.
TEST_F(ChipLimitTables, CopiesBetweenRecords) {
    OBJ** other = newDefaultObj(kObjBaseSize);
    ASSERT_NE(other, nullptr);
    Chip blank{};
    ASSERT_TRUE(addChipParamUniversal(other, blank));
    stored().numOfBodyColor = 2;
    stored().bodyColor[1][2] = 77;
    const Chip source = stored();

    editor->copyRefColor(worlds.obj(), other);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(std::memcmp(getChipPartsPtr(other)->parts[i].color, source.parts[i].color, 4), 0) << i;
    EXPECT_EQ(getChipPartsPtr(other)->parts[1].size, 0) << "only the colours";
    editor->copyBodyColor(worlds.obj(), other);
    EXPECT_EQ(getChipPartsPtr(other)->numOfBodyColor, 2);
    EXPECT_EQ(getChipPartsPtr(other)->bodyColor[1][2], 77);
    editor->copyMasterParam(worlds.obj(), other);
    EXPECT_EQ(std::memcmp(getChipPartsPtr(other)->parts, source.parts, sizeof source.parts), 0);
    EXPECT_EQ(getChipPartsPtr(other)->result[0].color_match, 0);

    OBJ** bare = newDefaultObj(kObjBaseSize);
    editor->copyRefColor(worlds.obj(), bare);
    editor->copyBodyColor(worlds.obj(), bare);
    editor->copyMasterParam(worlds.obj(), bare);
    editor->copyMasterParam(bare, other);
    EXPECT_EQ(getChipPartsPtr(bare), nullptr);
    EXPECT_EQ(std::memcmp(getChipPartsPtr(other)->parts, source.parts, sizeof source.parts), 0);
    EraseObj(bare);
    EraseObj(other);
}

// The body's swatch shows the further body colour that decided in its lower-right triangle.
TEST_F(ChipLimitTables, BodySwatchShowsTheDecidingColour) {
    editor->setUpController(worlds.obj());
    Chip measured = *editor->getChipParam();
    measured.parts[kChipBody].color[1] = 200;
    measured.parts[kChipBody].color[2] = 30;
    measured.parts[kChipBody].color[3] = 20;
    ASSERT_TRUE(addBody_Color(worlds.obj(), 200, 30, 20));
    editor->setChipParam(measured);
    editor->setMy(worlds.obj());
    const QImage swatch = editor->mController2[kChipBody].colorRef;
    const QRgb lowerRight = swatch.pixel(28, 12), upperLeft = swatch.pixel(4, 3);
    EXPECT_EQ(qRed(lowerRight), 200);
    EXPECT_EQ(qGreen(lowerRight), 30);
    EXPECT_EQ(qRed(upperLeft), stored().parts[kChipBody].color[1]);
    EXPECT_EQ(editor->mController2[kChipBody].colorDiffNG, QColor(Qt::blue));
}

// The shown image goes into the window dictionary (made when there is none) and a result layer
// takes an image of a buffer, or none for none.
TEST_F(ChipLimitTables, ImagesOfBuffers) {
    editor->mController.clear();
    q7n::chip::OwnedBuffer image;
    ASSERT_TRUE(GetTargetVimage(worlds.obj(), 1, image.out()));
    editor->setImage(image.get());
    ASSERT_EQ(editor->mController.size(), 1u);
    const QImage shown = editor->mController.front().image;
    ASSERT_EQ(shown.size(), QSize(image.width(), image.height()));
    const std::uint8_t* p = q7n::chip::chipPixel(*image.get(), 10, 7);
    EXPECT_EQ(qRed(shown.pixel(10, 7)), p[1]);
    EXPECT_EQ(qBlue(shown.pixel(10, 7)), p[3]);
    editor->setUpController(worlds.obj());
    EXPECT_EQ(editor->mController.front().image, shown) << "the new window dictionary keeps the image";

    editor->setImageToSubView(image.get(), 2);
    EXPECT_EQ(editor->subviews[2]->image().size(), shown.size());
    editor->setImageToSubView(nullptr, 2);
    EXPECT_TRUE(editor->subviews[2]->image().isNull());
    editor->setImageToSubView(image.get(), 3);
    EXPECT_TRUE(editor->subviews[2]->image().isNull());
}

} // namespace
} // namespace q7n::test

// The Matrix panel, headless and driven by its controls: it shows the record's layout and the
// count of the stamp's elements; Cancel writes nothing; OK stores the lengths to the nearest board
// unit and hands the six fields to every object of the stamp; the map draws a link within the
// pitch limit black and one outside it red, and an element alone as one circle in the colour of
// its verdict.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QSpinBox>

#include <cstring>
#include <functional>
#include <vector>

#include "checks/stampkinds/panels/matrix_panel.h"
#include "model/objects/matrix_fields.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/stamps/tests/pack_fixture.h"
#include "ui/panels/tests/panels_test_support.h"

namespace matrix_panel_test {

using namespace q7n;
using stampkinds::Matrix;
namespace mx = obj::matrix;

class MatrixPanelTest : public test::PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        test::ensureApplication();
    }
    void TearDown() override {
        Matrix::release();
        PackTest::TearDown();
    }

    // An element on side A at a board position (board units): the same rectangle for all, so that
    // the move point alone makes the difference. Pitch 1.00 mm, limit 0.05 mm, 3 × 2.
    static OBJ** element(SInt16 stampNo, SInt32 x, SInt32 y = 20000) {
        SideScope scope(kSideA);
        OBJ** o = newObj();
        (**o).kind = kKindMatrix;
        (**o).stampNo = stampNo;
        (**o).rect = Rect{100, 100, 120, 130};
        (**o).moveX = x;
        (**o).moveY = y;
        obj::set<SInt16>(o, mx::kColumnPich, 100);
        obj::set<SInt16>(o, mx::kRowPich, 100);
        obj::set<SInt16>(o, mx::kColumnLimit, 5);
        obj::set<SInt16>(o, mx::kRowLimit, 5);
        obj::set<SInt8>(o, mx::kColumnN, 3);
        obj::set<SInt8>(o, mx::kRowN, 2);
        return o;
    }
    static int runOn(OBJ** o, std::function<void(Matrix&)> act) {
        QObject owner;
        test::whenReady(&owner, [act = std::move(act)] {
            Matrix* p = Matrix::shared();
            if (!p || !p->window() || !p->window()->isVisible()) return false;
            act(*p);
            return true;
        });
        return Open_Matrix_Win(o);
    }
    static void press(Matrix& p, SInt32 tag) {
        auto* b = test::byTag<QAbstractButton>(p.window(), tag);
        ASSERT_NE(b, nullptr) << tag;
        b->click();
    }
    static void type(Matrix& p, SInt32 tag, double v) {
        if (auto* box = test::byTag<QDoubleSpinBox>(p.window(), tag)) return box->setValue(v);
        auto* box = test::byTag<QSpinBox>(p.window(), tag);
        ASSERT_NE(box, nullptr) << tag;
        box->setValue(int(v));
    }
    static std::vector<UInt8> record(OBJ** o) {
        std::vector<UInt8> bytes(sizeof(OBJ));
        std::memcpy(bytes.data(), *o, sizeof(OBJ));
        return bytes;
    }
    struct Layout {
        SInt16 columnPich, rowPich, columnLimit, rowLimit;
        SInt8 columnN, rowN;
        bool operator==(const Layout&) const = default;
    };
    static Layout layoutOf(OBJ** o) {
        return {obj::get<SInt16>(o, mx::kColumnPich),  obj::get<SInt16>(o, mx::kRowPich),
                obj::get<SInt16>(o, mx::kColumnLimit), obj::get<SInt16>(o, mx::kRowLimit),
                obj::get<SInt8>(o, mx::kColumnN),      obj::get<SInt8>(o, mx::kRowN)};
    }
};

TEST_F(MatrixPanelTest, ShowsTheLayoutAndCancelWritesNothing) {
    OBJ** o = element(0, 10000);
    const std::vector<UInt8> before = record(o);
    const short changes = upeddata;
    QString title, pitch, count;
    int columns = 0;
    EXPECT_EQ(runOn(o,
                    [&](Matrix& p) {
                        title = p.window()->windowTitle();
                        pitch =
                            test::byTag<QDoubleSpinBox>(p.window(), stampkinds::kMatrixTagColumnPich)->text();
                        columns = test::byTag<QSpinBox>(p.window(), stampkinds::kMatrixTagColumnN)->value();
                        count = test::byTag<QLabel>(p.window(), stampkinds::kMatrixTagCount)->text();
                        type(p, stampkinds::kMatrixTagColumnPich, 2.5);
                        type(p, stampkinds::kMatrixTagRowN, 9);
                        press(p, stampkinds::kMatrixTagCancel);
                    }),
              2);
    EXPECT_EQ(title.toStdString(), stampkinds::kMatrixTitle);
    EXPECT_EQ(pitch.toStdString(), "1.00");
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(count.toStdString(), "1");
    EXPECT_EQ(record(o), before);
    EXPECT_EQ(upeddata, changes);
    // The close box is Cancel too.
    EXPECT_EQ(runOn(o, [](Matrix& p) { p.window()->close(); }), 2);
    EXPECT_TRUE(Matrix::shared()->table().entries.empty()) << "the table lives while the panel runs";
}

TEST_F(MatrixPanelTest, OKStoresRoundedLengthsAndHandsThemToTheStamp) {
    OBJ** stamp = makeStamp("M1", {0, 0, 20, 30}, kKindMatrix);
    OBJ** other = makeStamp("M2", {0, 0, 20, 30}, kKindMatrix);
    const SInt16 n = (**stamp).stampNo;
    OBJ** o = element(n, 10000);
    OBJ** sibling = element(n, 10100);
    OBJ** ofOther = element((**other).stampNo, 10200);
    OBJ** onB = nullptr;
    {
        SideScope scope(kSideB);
        onB = newObj();
        (**onB).kind = kKindMatrix;
        (**onB).stampNo = n;
    }
    const Layout untouched = layoutOf(ofOther);
    const short changes = upeddata;
    QString title;
    EXPECT_EQ(runOn(o,
                    [&](Matrix& p) {
                        title = p.window()->windowTitle();
                        EXPECT_EQ(p.table().entries.size(), 2u) << "the elements of the stamp on the side";
                        // 1.15 and 0.29 lie just below in binary: stored to the nearest unit.
                        type(p, stampkinds::kMatrixTagColumnPich, 1.15);
                        type(p, stampkinds::kMatrixTagRowPich, 0.29);
                        type(p, stampkinds::kMatrixTagColumnLimit, 0.07);
                        type(p, stampkinds::kMatrixTagRowLimit, 0.03);
                        type(p, stampkinds::kMatrixTagColumnN, 12);
                        type(p, stampkinds::kMatrixTagRowN, 4);
                        press(p, stampkinds::kMatrixTagOK);
                    }),
              1);
    EXPECT_EQ(title.toStdString(), "M1");
    const Layout stored{115, 29, 7, 3, 12, 4};
    EXPECT_EQ(layoutOf(o), stored);
    for (OBJ** x : {stamp, sibling, onB}) EXPECT_EQ(layoutOf(x), stored);
    EXPECT_EQ(layoutOf(ofOther), untouched);
    EXPECT_EQ(upeddata, changes + 1);
}

// Pitch 1.00 mm, limit 0.05 mm: the map draws the link of 1.04 mm black and the one of 1.06 mm red.
TEST_F(MatrixPanelTest, TheMapColoursEachLinkByThePitchLimit) {
    OBJ** a = element(7, 10000);
    element(7, 10104);
    element(7, 10210);
    QImage map;
    std::vector<stampkinds::MatrixEntry> entries;
    runOn(a, [&](Matrix& p) {
        map = p.view()->grab().toImage();
        entries = p.table().entries;
        press(p, stampkinds::kMatrixTagCancel);
    });
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_FLOAT_EQ(entries[0].distance[0], 104.0f);
    EXPECT_FLOAT_EQ(entries[1].distance[0], 106.0f);
    ASSERT_FALSE(map.isNull());
    // Mirrored on the map, the elements lie right to left at its vertical middle; look a quarter
    // along each link, clear of the circles and the distance texts.
    const double w = map.width(), h = map.height();
    const double inset = 16, span = w - 2 * inset;
    const double at[3] = {inset + span, inset + span * (1 - 104.0 / 211), inset};
    auto colourNear = [&](double x) {
        int red = 0, black = 0;
        for (int y = int(h / 2) - 3; y <= int(h / 2) + 3; ++y) {
            const QColor c = map.pixelColor(int(x), y);
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            black += c.red() < 60 && c.green() < 60 && c.blue() < 60;
        }
        return std::pair{red, black};
    };
    const auto first = colourNear(at[0] + (at[1] - at[0]) / 4);
    const auto second = colourNear(at[1] + (at[2] - at[1]) / 4);
    EXPECT_EQ(first.first, 0);
    EXPECT_GT(first.second, 0) << "1.04 mm: black";
    EXPECT_GT(second.first, 0) << "1.06 mm: red";
}

// An element alone is one circle without links, coloured by its verdict.
TEST_F(MatrixPanelTest, AnElementAloneIsOneCircleInItsVerdictsColour) {
    OBJ** a = element(7, 10000);
    element(8, 10100);
    struct Case {
        const char* name;
        UInt8 judged;
        UInt32 flags;
        bool black, red, blue;
    } cases[] = {
        {"not judged", 0, kObjFlagNG, true, false, false},
        {"judged good", 1, 0, false, false, true},
        {"judged NG", 1, kObjFlagNG, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (**a).inspected = c.judged;
        (**a).flags = ((**a).flags & ~UInt32(kObjFlagNG)) | c.flags;
        QImage map;
        std::size_t n = 0;
        runOn(a, [&](Matrix& p) {
            map = p.view()->grab().toImage();
            n = p.table().entries.size();
            const auto& e = p.table().entries;
            for (int k = 0; k < stampkinds::kMatrixDirections; ++k)
                EXPECT_EQ(e.at(0).neighbour[std::size_t(k)], -1);
            press(p, stampkinds::kMatrixTagCancel);
        });
        EXPECT_EQ(n, 1u);
        int black = 0, red = 0, blue = 0;
        for (int y = 0; y < map.height(); ++y)
            for (int x = 0; x < map.width(); ++x) {
                const QColor q = map.pixelColor(x, y);
                black += q.red() < 60 && q.green() < 60 && q.blue() < 60;
                red += q.red() > 200 && q.green() < 60 && q.blue() < 60;
                blue += q.blue() > 200 && q.red() < 60 && q.green() < 60;
            }
        EXPECT_EQ(black > 0, c.black);
        EXPECT_EQ(red > 0, c.red);
        EXPECT_EQ(blue > 0, c.blue);
    }
}

} // namespace matrix_panel_test

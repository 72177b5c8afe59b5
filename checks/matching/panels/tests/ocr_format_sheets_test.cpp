// The OCR setting editor's two sheets offscreen, driven through their tables and buttons: the rows
// a pattern opens as, letters and pattern characters typed into the cells, new filter sets, and
// Cancel handing back 0 with the editor's data untouched.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QTableWidget>
#include <QTest>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "checks/matching/panels/ocr_format_sheets.h"
#include "ui/panels/tests/panels_test_support.h"

namespace {

using q7n::matching::OCR_AdvancedFormat;
using q7n::matching::OCR_FilterList;
namespace plist = q7n::plist;

// The code is optional so that a callback that never ran differs from a Cancel, which reports 0.
struct OfsEnd {
    std::optional<int> code;
    plist::Array rows;
};

std::string ofsKey(const plist::Value& v, const char* key) {
    const plist::Value* f = v.find(key);
    return f && f->string() ? *f->string() : std::string("<none>");
}

// Finds a button by its dynamic "tag" property. A button without that property reads as 0, so tag
// 0 could match an untagged one. The result is null when no tag fits.
QAbstractButton* ofsButton(QDialog* d, int tag) {
    for (auto* b : d->findChildren<QAbstractButton*>())
        if (b->property("tag").toInt() == tag) return b;
    return nullptr;
}

class OcrFormatSheetsTest : public ::testing::Test {
protected:
    // The sheets are locals of each test body, so they are destroyed before the parent window they
    // were opened on.
    void SetUp() override {
        q7n::test::ensureApplication();
        parent_ = std::make_unique<QWidget>();
        parent_->show();
    }
    std::unique_ptr<QWidget> parent_;
};

TEST_F(OcrFormatSheetsTest, PatternOpensAsLiteralAndClassRowsAndTypedCellsAreNormalised) {
    OCR_AdvancedFormat sheet;
    OfsEnd end;
    // With null for the given rows, the sheet builds one row for each character of the pattern:
    // "A" and "B" become literals, "$" a class row.
    sheet.showWindowForModalWindow(parent_.get(), "AB$", nullptr, [&](int code, const plist::Array& rows) {
        end.code = code;
        end.rows = rows;
    });
    QTableWidget* t = sheet.table();
    ASSERT_TRUE(sheet.advancedWindow()->isVisible());
    EXPECT_EQ(sheet.advancedWindow()->windowModality(), Qt::WindowModal);
    ASSERT_EQ(t->rowCount(), 3);
    EXPECT_EQ(t->horizontalHeaderItem(1)->data(Qt::UserRole).toString(), "Letter");
    // A literal's letters cell is shaded and locked, while a class row's is plain and editable.
    // The "editable" key in the row data has to agree with the cell flags.
    for (int r = 0; r < 3; ++r) {
        const bool literal = r < 2;
        EXPECT_EQ(t->item(r, 0)->text(), QString("AB$").mid(r, 1));
        EXPECT_EQ(t->item(r, 1)->background().style() != Qt::NoBrush, literal) << r;
        EXPECT_EQ((t->item(r, 1)->flags() & Qt::ItemIsEditable) != 0, !literal) << r;
        EXPECT_TRUE(*sheet.rows()[std::size_t(r)].find("editable") == plist::Value(!literal)) << r;
    }

    // Letters of the digit row; then two characters over the first row, then a cleared one.
    t->item(2, 1)->setText("9a9 1");
    // Typed letters are filtered by the row's class, stripped of duplicates and sorted by
    // character code. Under "$" only digits stay, so "9a9 1" becomes "19"; the same text under "#"
    // gives " 19a" and under "@" gives " a", the space sorting first.
    EXPECT_EQ(t->item(2, 1)->text(), "19");
    t->item(0, 0)->setText("$$");
    // A format cell holds exactly one character: two are refused and the old "A" comes back, while
    // an emptied cell falls back to "#".
    EXPECT_EQ(t->item(0, 0)->text(), "A");
    t->item(1, 0)->setText("");
    EXPECT_EQ(t->item(1, 0)->text(), "#");
    // The former literal "B" is now a class row, so its letters cell has been unlocked.
    EXPECT_EQ((t->item(1, 1)->flags() & Qt::ItemIsEditable) != 0, true);
    t->item(1, 1)->setText("9a9 1");
    EXPECT_EQ(t->item(1, 1)->text(), " 19a");

    // Add with nothing selected appends "#"; add over a selected row inserts there.
    sheet.advancedAction(q7n::matching::kOCRSheetAdd);
    ASSERT_EQ(t->rowCount(), 4);
    EXPECT_EQ(t->item(3, 0)->text(), "#");
    EXPECT_TRUE(t->selectionModel()->selectedRows().isEmpty());
    t->selectRow(3);
    t->item(3, 0)->setText("@");
    t->item(3, 1)->setText("9a9 1");
    EXPECT_EQ(t->item(3, 1)->text(), " a");
    // Removing the "A" row leaves "#", "$" and "@", the order the callback must receive.
    t->selectRow(0);
    sheet.advancedAction(q7n::matching::kOCRSheetRemove);
    ASSERT_EQ(t->rowCount(), 3);

    QTest::mouseClick(ofsButton(sheet.advancedWindow(), q7n::matching::kOCRSheetOK), Qt::LeftButton);
    ASSERT_EQ(end.code, 1);
    EXPECT_FALSE(sheet.advancedWindow()->isVisible());
    ASSERT_EQ(end.rows.size(), 3u);
    const char* formats[] = {"#", "$", "@"};
    const char* letters[] = {" 19a", "19", " a"};
    for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_EQ(ofsKey(end.rows[r], "format"), formats[r]);
        EXPECT_EQ(ofsKey(end.rows[r], "letters"), letters[r]);
        EXPECT_EQ(end.rows[r].dict()->size(), 2u); // the sheet's own keys are gone
    }
    // Ending the sheet empties its own rows; the result lives on only in what the callback copied.
    EXPECT_TRUE(sheet.rows().empty());
}

TEST_F(OcrFormatSheetsTest, CancelHandsBackZeroAndLeavesTheGivenRowsAlone) {
    const plist::Array given{plist::Dict{{"format", "$"}, {"letters", "12"}}, plist::Dict{{"format", "X"}}};
    const plist::Array before = given;
    OCR_AdvancedFormat sheet;
    OfsEnd end;
    // When rows are given they win over the pattern: two rows open here, not one for each letter
    // of "ignored".
    sheet.showWindowForModalWindow(parent_.get(), "ignored", &given, [&](int code, const plist::Array& rows) {
        end.code = code;
        end.rows = rows;
    });
    QTableWidget* t = sheet.table();
    ASSERT_EQ(t->rowCount(), 2);
    EXPECT_EQ(t->item(0, 1)->text(), "12");
    t->item(0, 0)->setText("?");
    sheet.advancedAction(q7n::matching::kOCRSheetAdd);
    QTest::mouseClick(ofsButton(sheet.advancedWindow(), q7n::matching::kOCRSheetCancel), Qt::LeftButton);
    EXPECT_EQ(end.code, 0);
    // The "?" typed and the row added went into the sheet's own copy, so the caller's array still
    // equals the snapshot.
    EXPECT_EQ(given, before);
    // A second opening starts from what it is given, not from the cancelled edits.
    sheet.showWindowForModalWindow(parent_.get(), "", &given,
                                   [&](int code, const plist::Array&) { end.code = code; });
    EXPECT_EQ(sheet.table()->item(0, 0)->text(), "$");
    sheet.advancedWindow()->reject(); // the close box cancels too
    EXPECT_EQ(end.code, 0);
}

TEST_F(OcrFormatSheetsTest, FilterListAddsTheFirstFreeNamesAndCancelChangesNothing) {
    // Names 1 and 3 are taken, so the first Add must fill the gap with "setting 2" and the next
    // one moves on to "setting 4". The extra "thresh" key shows later that a set keeps values the
    // list does not display.
    const plist::Array given{plist::Dict{{"filterName", "setting 1"}, {"thresh", 3}},
                             plist::Dict{{"filterName", "setting 3"}}};
    const plist::Array before = given;
    OCR_FilterList sheet;
    OfsEnd end;
    // Both openings share this callback, so the code 0 left by the Cancel is overwritten by the 1
    // of the later OK.
    auto onEnd = [&](int code, const plist::Array& sets) {
        end.code = code;
        end.rows = sets;
    };
    sheet.showWindowForModalWindow(parent_.get(), given, onEnd);
    QTableWidget* t = sheet.table();
    ASSERT_EQ(t->rowCount(), 2);
    EXPECT_TRUE(t->selectionModel()->selectedRows().isEmpty());
    QTest::mouseClick(ofsButton(sheet.window(), q7n::matching::kOCRSheetAdd), Qt::LeftButton);
    EXPECT_EQ(t->item(2, 0)->text(), "setting 2");
    t->selectRow(0);
    sheet.myAction(q7n::matching::kOCRSheetAdd);
    EXPECT_EQ(t->item(0, 0)->text(), "setting 4"); // inserted at the selected row
    // The insertion at row 0 pushed "setting 1" down to row 1, so that is the set renamed here.
    t->item(1, 0)->setText("renamed");
    sheet.myAction(q7n::matching::kOCRSheetCancel);
    EXPECT_EQ(end.code, 0);
    EXPECT_EQ(given, before);

    sheet.showWindowForModalWindow(parent_.get(), given, onEnd);
    // The sheet reuses its table, so t stays valid after reopening. Row 1 is "setting 3" again
    // because the cancelled edits are gone; with it removed, 2 and 3 are both free and Add takes
    // the lower.
    t->selectRow(1);
    sheet.myAction(q7n::matching::kOCRSheetRemove);
    sheet.myAction(q7n::matching::kOCRSheetAdd);
    sheet.myAction(q7n::matching::kOCRSheetOK);
    ASSERT_EQ(end.code, 1);
    ASSERT_EQ(end.rows.size(), 2u);
    EXPECT_EQ(end.rows[0], given[0]); // the sets travel whole
    EXPECT_EQ(ofsKey(end.rows[1], "filterName"), "setting 2");
}

} // namespace

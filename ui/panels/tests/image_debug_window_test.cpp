// The image debug window driven headless: its table, picture view and buttons over the list.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "imaging/numeric/image_debug.h"
#include "tests/support/test_support.h"
#include "ui/panels/image_debug_window.h"
#include "ui/panels/tests/panels_test_support.h"

namespace image_debug_window_test {

using q7n::numeric::DebugPicture;
using q7n::numeric::ImageDebug;
using q7n::panels::ImageDebugWindow;

// Builds an 8 by 4 picture of one colour, 32 pixels of four bytes with the opaque alpha byte
// first. A new picture is allocated per call, so two list entries never share pixels.
static std::shared_ptr<DebugPicture> solid(UInt8 r, UInt8 g, UInt8 b) {
    auto p = std::make_shared<DebugPicture>();
    p->width = 8;
    p->height = 4;
    for (int i = 0; i < 32; ++i) p->pixels.insert(p->pixels.end(), {255, r, g, b});
    return p;
}

// Finds a button by its tag property, or gives null. A button without the property reads as tag 0,
// so tags looked for must start at 1.
static QPushButton* button(QWidget& window, int tag) {
    for (auto* b : window.findChildren<QPushButton*>()) {
        if (b->property("tag").toInt() == tag) return b;
    }
    return nullptr;
}

class ImageDebugWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        q7n::test::ensureApplication();
        // Must come before a test's first defaultObject() call, which is expected to open the
        // window.
        q7n::panels::registerImageDebugWindow();
    }
    void TearDown() override {
        // The window is closed before the shared list is released. Posted deletions otherwise wait
        // for an event loop, so they are carried out here, while the fixture's folder and hooks
        // still exist.
        if (auto* w = ImageDebugWindow::current()) w->close();
        ImageDebug::closeShared();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The window keeps its frame in the user defaults of this folder.
    q7n::test::TempRoot root;
    q7n::hooks::Hooks<q7n::numeric::ImageDebugHooks>::Scoped restore;
};

TEST(ImageDebugFit, PicturesKeepTheirProportions) {
    struct Case {
        QSizeF size;
        QRectF bounds;
        QRectF expected;
    };
    // The smaller of the two scales wins. For 8 by 4 in 200 by 200 the scales are 25 and 50, so 25
    // gives 200 by 100 and half of the spare 100 goes above. A picture with no width gives an
    // empty rectangle instead of a division by zero.
    const Case cases[] = {
        {{8, 4}, {0, 0, 200, 200}, {0, 50, 200, 100}}, // enlarged, centred
        {{400, 400}, {0, 0, 200, 100}, {50, 0, 100, 100}},
        {{10, 10}, {10, 20, 10, 10}, {10, 20, 10, 10}},
        {{0, 10}, {0, 0, 10, 10}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(q7n::panels::imageDebugFitRect(c.size, c.bounds), c.expected);
}

TEST_F(ImageDebugWindowTest, SelectedPicturesAreDrawnOverEachOther) {
    ImageDebug& list = ImageDebug::defaultObject();
    ImageDebugWindow* window = ImageDebugWindow::current();
    ASSERT_NE(window, nullptr) << "the first use opens the window";
    // The 0.8 and 0 passed here do not enter the expected colours: the second picture selected
    // alone still shows full blue.
    list.addImage(solid(255, 0, 0), 0.8f);
    list.addImage(solid(0, 0, 255), 0.0f);
    ASSERT_EQ(window->table()->rowCount(), 2);

    struct Case {
        std::vector<int> rows;
        QColor expected;
    };
    const Case cases[] = {
        {{0}, QColor(255, 0, 0)},
        {{1}, QColor(0, 0, 255)},
        {{0, 1}, QColor(128, 0, 128)}, // blue at 0.5 over opaque red
    };
    for (const Case& c : cases) {
        window->table()->clearSelection();
        for (int row : c.rows) {
            // Select without Clear adds to the selection, so {0, 1} ends with both rows; this is
            // also why each case clears it first.
            window->table()->selectionModel()->select(window->table()->model()->index(row, 0),
                                                      QItemSelectionModel::Select |
                                                          QItemSelectionModel::Rows);
        }
        // The drawing follows the list's selection, so the table's choice must have reached the
        // list before the view is grabbed.
        ASSERT_EQ(list.selection().size(), c.rows.size());
        const QImage shot = window->view()->grab().toImage();
        // A centred picture covers the middle whatever the view's shape. Half of 255 is 127.5,
        // which may round either way, hence the tolerance of 2.
        const QColor got = shot.pixelColor(shot.width() / 2, shot.height() / 2);
        EXPECT_NEAR(got.red(), c.expected.red(), 2) << c.rows.size();
        EXPECT_NEAR(got.green(), c.expected.green(), 2);
        EXPECT_NEAR(got.blue(), c.expected.blue(), 2);
    }
}

TEST_F(ImageDebugWindowTest, ButtonsAndCellsEditTheList) {
    ImageDebug& list = ImageDebug::defaultObject();
    ImageDebugWindow* window = ImageDebugWindow::current();
    ASSERT_NE(window, nullptr);
    for (int tag : {1, 2, 3, 4, 10, 11}) EXPECT_NE(button(*window, tag), nullptr) << tag;

    // Button 3 adds an entry with default values; the cells read below show them as text.
    button(*window, 3)->click();
    ASSERT_EQ(list.items().size(), 1u);
    QTableWidget* table = window->table();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 2)->text(), "5");
    EXPECT_EQ(table->item(0, 3)->text(), "3");
    EXPECT_EQ(table->item(0, 5)->text(), "0.15");

    // Setting an item's text raises the table's change signal, just as an operator's finished edit
    // does, so the window's own handler updates the list.
    table->item(0, 3)->setText("7");
    EXPECT_EQ(list.items()[0].number(q7n::numeric::kDebugKeyErosionKernel), 7);
    table->item(0, 3)->setText("seven");
    EXPECT_EQ(list.items()[0].number(q7n::numeric::kDebugKeyErosionKernel), 7) << "no number, no change";
    EXPECT_EQ(table->item(0, 3)->text(), "7");

    // Button 1 removes the selected row, so one has to be selected first.
    table->selectRow(0);
    button(*window, 1)->click();
    EXPECT_TRUE(list.items().empty());
    EXPECT_EQ(table->rowCount(), 0);
}

TEST_F(ImageDebugWindowTest, TheBenchSeesAnEditStillOpenInTheTable) {
    auto& hooks = q7n::numeric::imageDebugHooks();
    hooks.selectedObject = [](q7n::numeric::DebugTargetObject* out) {
        out->rect = Rect{0, 0, 2, 2};
        return true;
    };
    hooks.GetTarget_vImageBuffer = [](UInt8, UInt8, Rect, float, vImage_Buffer* out) {
        // 16 bytes are two rows of 8, each holding two pixels of four bytes, which matches the 2
        // by 2 target rectangle.
        out->data = std::calloc(16, 1);
        *out = vImage_Buffer{out->data, 2, 2, 8};
        return true;
    };
    std::vector<int> kernels;
    // The hook holds a reference to the local vector, so it must not be called after this test has
    // ended.
    hooks.vImageErode = [&kernels](vImage_Buffer*, int k) { kernels.push_back(k); };
    ImageDebug& list = ImageDebug::defaultObject();
    ImageDebugWindow* window = ImageDebugWindow::current();
    ASSERT_NE(window, nullptr);
    button(*window, 3)->click();
    list.items()[0].keys[q7n::numeric::kDebugKeyFilterItem] = q7n::plist::Value(3);
    // The key was written straight into the list, past the table, so the table is filled again
    // before a cell is edited.
    window->showList();

    QTableWidget* table = window->table();
    table->setCurrentCell(0, 3);
    table->editItem(table->item(0, 3));
    auto* editor = table->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("9");
    // A click made by the program does not move the focus, so nothing has committed the open
    // editor. The button's handler must take the 9 itself; otherwise the bench would run with the
    // kernel of 3 from the new entry.
    button(*window, 4)->click();
    EXPECT_EQ(kernels, std::vector<int>{9});
}

TEST_F(ImageDebugWindowTest, TheFrameIsKeptBetweenWindows) {
    ImageDebug::defaultObject();
    ImageDebugWindow* window = ImageDebugWindow::current();
    ASSERT_NE(window, nullptr);
    const QRect frame(40, 50, 720, 560);
    window->setGeometry(frame);
    window->close();
    // The first window is gone after close(), so this call opens a second one, which has to get
    // its frame from the stored defaults.
    ImageDebug::defaultObject();
    ASSERT_NE(ImageDebugWindow::current(), nullptr);
    EXPECT_EQ(ImageDebugWindow::current()->geometry(), frame);
}

TEST_F(ImageDebugWindowTest, ClosingReleasesTheSharedList) {
    ImageDebug::defaultObject().addImage(solid(1, 2, 3), 0.5f);
    ImageDebugWindow* window = ImageDebugWindow::current();
    ASSERT_NE(window, nullptr);
    // Closing also releases the list, so no reference to it is kept across this line; the list is
    // fetched anew below.
    window->close();
    EXPECT_FALSE(ImageDebug::hasShared());
    EXPECT_EQ(ImageDebugWindow::current(), nullptr);
    EXPECT_TRUE(ImageDebug::defaultObject().items().empty());
    EXPECT_NE(ImageDebugWindow::current(), nullptr) << "the next use opens a new window";
}

} // namespace image_debug_window_test

// The pool list and picture menu driven through their controls offscreen: the lines follow the
// pool (names, counts, colours, selection both ways), a double click on a line switches the editor
// to its stamp, the averaging button, the save panel proposing "1.tfar", and the picture menu's
// items with the add item refused while the pictures are filtered; in the editor window, the
// sampling box following the pool, the menu popping from the picture list, and a switch taking the
// window's controls to the stamp being left.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "checks/learndiff/hist_board.h"
#include "checks/learndiff/hist_editor.h"
#include "checks/learndiff/hist_sample_pool.h"
#include "checks/learndiff/panels/hist_editor_window.h"
#include "checks/learndiff/panels/hist_picture_list.h"
#include "checks/learndiff/panels/hist_pool_panel.h"
#include "imaging/formats/bitmap_worlds.h"
#include "model/objects/universal_impl.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/panels/tests/panels_test_support.h"

namespace {

using namespace q7n;
using namespace q7n::learndiff;
using test::byTag;
namespace fs = std::filesystem;

class HistPoolPanelTest : public test::PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        test::ensureApplication();
        hooks::Hooks<ui::AlertHooks>::get().runModal = [](const ui::AlertPanel& alert, ui::ModalSession&) {
            return alert.buttons.front().code;
        };
        histEditor() = HistEditor{};
        histSamplePool().clearPool();
        histSamplePool().reactions() = {};
        panel = std::make_unique<HistPoolPanel>();
        panel->resize(400, 300);
        panel->show();
        table = byTag<QTableWidget>(panel.get(), kHistPoolTagStamps);
        ASSERT_NE(table, nullptr);
    }
    void TearDown() override {
        panel.reset();
        histSamplePool().reactions() = {};
        SetHistSampling(0);
        histSamplePool().clearPool();
        gParam = gStamp = nullptr;
        picListTargetStampName.clear();
        histEditor() = HistEditor{};
        PackTest::TearDown();
    }

    static bool addGrey(const char* stamp, std::uint64_t objNum, long flag, UInt8 level = 100) {
        const Rect r{0, 0, 8, 12};
        GWorldPtr world = nullptr;
        if (NewGWorld(&world, 32, &r, nullptr, nullptr, 0) != noErr) return false;
        PixMapHandle pm = GetGWorldPixMap(world);
        std::memset(GetPixBaseAddr(pm), level, std::size_t(GetPixRowBytes(pm)) * 8);
        const bool kept = histSamplePool().updateWorldImage(stamp, world, r, objNum, 50, 0, flag);
        DisposeGWorld(world);
        return kept;
    }

    // Double clicks a point of an item view as the mouse does.
    static void doubleClickAt(QAbstractItemView* list, QPoint at) {
        QWidget* view = list->viewport();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(view, &event);
        }
    }
    void doubleClick(int row) { doubleClickAt(table, table->visualItemRect(table->item(row, 0)).center()); }

    std::vector<std::size_t> tableRows() const {
        std::vector<std::size_t> rows;
        for (const QModelIndex& i : table->selectionModel()->selectedRows())
            rows.push_back(std::size_t(i.row()));
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    hooks::Hooks<HistBoardHooks>::Scoped boardScope;
    std::unique_ptr<HistPoolPanel> panel;
    QTableWidget* table = nullptr;
};

TEST_F(HistPoolPanelTest, TheLinesFollowThePoolAndTheSelectionGoesBothWays) {
    ASSERT_TRUE(addGrey("OKS", 1, kSampleOK));
    ASSERT_TRUE(addGrey("NGS", 2, kSampleOK));
    ASSERT_TRUE(addGrey("NGS", 3, kSampleNG));
    ASSERT_TRUE(addGrey("RUN", 4, kSampleNG));
    histSamplePool().setStampCountColor("RUN", 0);
    struct Line {
        const char* name;
        const char* count;
        QColor colour;
    } lines[] = {{"OKS", "1", Qt::black}, {"NGS", "2", Qt::red}, {"RUN", "1", Qt::blue}};
    ASSERT_EQ(table->rowCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(table->item(i, 0)->text().toStdString(), lines[i].name);
        EXPECT_EQ(table->item(i, 1)->text().toStdString(), lines[i].count);
        EXPECT_EQ(table->item(i, 0)->foreground().color(), lines[i].colour) << lines[i].name;
    }

    // The operator selects two lines: the pool keeps them.
    table->selectionModel()->select(table->model()->index(0, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->select(table->model()->index(2, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(histSamplePool().selection(), (std::vector<std::size_t>{0, 2}));
    // The editor reads a stamp's first sample: its line is selected.
    long percent = 0, flag = 0;
    std::uint64_t number = 0;
    GWorldPtr w = histSamplePool().getHistDeAnalyzeImages("NGS", 0, &percent, &flag, &number);
    ASSERT_NE(w, nullptr);
    DisposeGWorld(w);
    EXPECT_EQ(tableRows(), std::vector<std::size_t>{1});

    // Deleting a sample and clearing the pool show at once.
    histSamplePool().deletePoolByObjNum(3);
    EXPECT_EQ(table->item(1, 1)->text(), "1");
    histSamplePool().clearPool();
    EXPECT_EQ(table->rowCount(), 0);
}

TEST_F(HistPoolPanelTest, ADoubleClickOnALineOpensItsStampWithItsSamplesAndRunsTheTrial) {
    OBJ** stamp = makeStamp("HS", {0, 0, 8, 12}, kKindHISTs);
    ASSERT_TRUE(addGrey("OTHER", 9, kSampleOK));
    ASSERT_TRUE(addGrey("HS", 1, kSampleOK));
    ASSERT_TRUE(addGrey("HS", 2, kSampleNG));
    histEditor().controls.edited = 3;
    // The window hands its controls over before the switch and shows the stamp after it.
    std::vector<OBJ**> edited;
    panel->aboutToSwitch = [&] { edited.push_back(gParam); };
    panel->switched = [&] { edited.push_back(gParam); };
    doubleClick(1);
    EXPECT_EQ(edited, (std::vector<OBJ**>{nullptr, stamp}));
    EXPECT_EQ(table->item(1, 0)->foreground().color(), QColor(Qt::blue)) << "the trial run coloured the line";
    EXPECT_EQ(gParam, stamp);
    EXPECT_EQ(picListTargetStampName, "HS");
    EXPECT_EQ(histEditor().pictures.entries().size(), 2u);
    EXPECT_EQ(histEditor().controls.edited, 0);
    EXPECT_EQ(tableRows(), std::vector<std::size_t>{1});
}

TEST_F(HistPoolPanelTest, AveragingAndSavingThroughTheButtons) {
    ASSERT_TRUE(addGrey("AV", 1, kSampleOK, 100));
    ASSERT_TRUE(addGrey("AV", 2, kSampleOK, 201));
    byTag<QPushButton>(panel.get(), kHistPoolTagAverage)->click();
    EXPECT_EQ(table->item(0, 1)->text(), "3");

    const fs::path folder = root.path() / "saved";
    fs::create_directories(folder);
    auto* save = byTag<QPushButton>(panel.get(), kHistPoolTagSave);
    save->click(); // nothing selected: no panel
    table->selectRow(0);
    QString proposed;
    bool answered = false;
    test::whenReady(panel.get(), [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return false;
        if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) proposed = edit->text();
        dialog->selectFile(QString::fromStdString((folder / "run.tfar").string()));
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        answered = true;
        return true;
    });
    EXPECT_TRUE(panel->saveSelectedImage());
    EXPECT_TRUE(answered);
    EXPECT_EQ(proposed.toStdString(), kHistSavedSamplesName);
    const auto saved = plist::readFile(folder / "run.tfar");
    ASSERT_TRUE(saved && saved->array());
    EXPECT_EQ(saved->array()->size(), 3u) << "two samples and their average";
}

TEST_F(HistPoolPanelTest, ThePictureMenuOffersItsItemsOnlyWithSamplesAndUnfilteredPictures) {
    HistPictList& list = histEditor().pictures;
    EXPECT_EQ(panel->picMenuSelect(QPoint(10, 10)), nullptr) << "an empty pool pops no menu";

    ASSERT_TRUE(addGrey("HS", 5, kSampleNG));
    ASSERT_TRUE(addGrey("HS", 6, kSampleOK));
    long percent = 0, flag = 0;
    std::uint64_t number = 0;
    for (long n = 0; n < 2; ++n) {
        GWorldPtr w = histSamplePool().getHistDeAnalyzeImages("HS", n, &percent, &flag, &number);
        ASSERT_NE(w, nullptr);
        list.addPictsImage(GWorldToNSImage(w), percent, int(flag), number);
        DisposeGWorld(w);
    }
    struct Case {
        bool preFilter, contrast, addEnabled;
    } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
    for (const Case& c : cases) {
        histEditor().controls.preFilter = c.preFilter;
        histEditor().controls.contrast = c.contrast;
        QMenu* menu = panel->picMenuSelect(QPoint(10, 10));
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 3);
        for (QAction* a : menu->actions()) {
            const int tag = a->property("tag").toInt();
            EXPECT_EQ(a->isEnabled(), tag != kPicMenuAddNG || c.addEnabled) << tag;
        }
        menu->hide();
    }
    // With the pictures filtered the item refuses also when reached otherwise.
    list.selectPictsImage(0);
    EXPECT_FALSE(panel->popMenuAction(kPicMenuAddNG));
    histEditor().controls = {};

    // Delete through the menu: the picture and its sample go.
    int listChanges = 0;
    histSamplePool().reactions().picturesChanged = [&] { ++listChanges; };
    QMenu* menu = panel->picMenuSelect(QPoint(10, 10));
    for (QAction* a : menu->actions())
        if (a->property("tag").toInt() == kPicMenuDelete) a->trigger();
    EXPECT_EQ(list.entries().size(), 1u);
    EXPECT_EQ(listChanges, 1);
    EXPECT_EQ(table->item(0, 1)->text(), "1");
    EXPECT_EQ(histSamplePool().stamps()[0].stampImageController[0].objNum, 6u);
    menu->hide();
}

// ---- In the editor window ----

TEST_F(HistPoolPanelTest, TheWindowShowsThePoolAndSwitchesStampsWithItsControls) {
    panel.reset(); // the window's own list takes the pool
    ASSERT_TRUE(StartUp_VuzoHistDe());
    HistEditorWindow* window = histEditorWindow();
    ASSERT_NE(window, nullptr);
    auto* stamps = byTag<QTableWidget>(window, kHistPoolTagStamps);
    auto* sampling = byTag<QCheckBox>(window, kHistTagSampling);
    ASSERT_NE(stamps, nullptr);
    ASSERT_NE(sampling, nullptr);

    OBJ** first = makeStamp("FIRST", {0, 0, 8, 12}, kKindHISTs);
    OBJ** second = makeStamp("SECOND", {0, 0, 8, 12}, kKindHISTs);
    OBJ** o = nullptr;
    {
        SideScope side(kSideA);
        o = newObj();
        (**o).kind = kKindHISTs;
        (**o).rect = {100, 100, 108, 112};
        (**o).stampNo = (**first).stampNo;
    }
    ASSERT_EQ(Open_VuzoHistDe(o), 0);

    // The sampling box switches sampling; the ninth run start switches it off, box and all.
    sampling->click();
    ASSERT_EQ(IsHistSampling(), 1);
    for (int run = 0; run < 9; ++run) clear_HistDeAnalyze();
    EXPECT_EQ(IsHistSampling(), 0);
    EXPECT_FALSE(sampling->isChecked());

    // The check's samples of the other stamp show in the window's list.
    ASSERT_TRUE(addGrey("SECOND", 11, kSampleNG));
    ASSERT_TRUE(addGrey("SECOND", 12, kSampleOK));
    ASSERT_EQ(stamps->rowCount(), 1);

    // The operator chose a search margin for the object, then switches to the pooled stamp: the
    // object keeps the margin, and the window shows the stamp's.
    window->findPix()->setCurrentIndex(3);
    doubleClickAt(stamps, stamps->visualItemRect(stamps->item(0, 0)).center());
    EXPECT_EQ(obj::get<SInt8>(o, kObjSeek), 3);
    EXPECT_EQ(gParam, second);
    EXPECT_EQ(window->findPix()->currentIndex(), obj::get<SInt8>(second, kObjSeek));
    HistPictureList* pictures = window->pictureList();
    ASSERT_EQ(pictures->count(), 2) << "the stamp's samples";

    // A double click on a picture pops the picture menu.
    doubleClickAt(pictures, pictures->visualItemRect(pictures->item(0)).center());
    ASSERT_NE(window->poolPanel()->pictureMenu(), nullptr);
    EXPECT_TRUE(window->poolPanel()->pictureMenu()->isVisible());
    window->poolPanel()->pictureMenu()->hide();
    ShutDown_VuzoHistDe();
}

} // namespace

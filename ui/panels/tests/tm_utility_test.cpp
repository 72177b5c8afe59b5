// The localisation of panels built as widget trees, from string tables written for each test; the
// path functions of the stored file references; and the newer windows' geometry in QuickDraw
// terms on offscreen windows.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/resources/resources.h"
#include "tests/support/rect_compare.h"
#include "tests/support/test_support.h"
#include "ui/panels/ns_window_geometry.h"
#include "ui/panels/tests/panels_test_support.h"
#include "ui/panels/tm_utility.h"

namespace q7n::ui {
namespace {

// A strings table "Panel" (German) and an empty default table.
class Localisation : public ::testing::Test {
protected:
    // The folder is set and the cache flushed before the table is written, so that no table of an
    // earlier test answers for this one. The stream is a temporary and closes at the end of its
    // statement, which leaves the file complete before the first lookup.
    void SetUp() override {
        test::ensureApplication();
        res::setFolder(root_.path());
        res::flush();
        std::filesystem::create_directories(root_.path() / "strings");
        std::ofstream(root_.path() / "strings" / "Panel.json") << R"({
            "Settings": "Einstellungen", "Camera": "Kamera", "Light": "Licht", "OK": "OK-de",
            "Frame": "Rahmen", "Level": "Stufe", "Name": "Name-de", "Name_TIP": "Name des Teils",
            "Score": "Wert", "High": "Hoch", "Low": "Tief", "Width": "Breite", "Left": "Links",
            "Right": "Rechts", "Right_TIP": "Rechte Seite", "Tools": "Werkzeuge"})";
    }
    void TearDown() override {
        res::setFolder({});
        res::flush();
    }
    // Looks a key up in the "Panel" table; the two lookups outside that table call
    // localizedStringForKey themselves.
    QString tr(const char* key) { return TMUtility::localizedStringForKey(QString::fromUtf8(key), "Panel"); }

    test::TempRoot root_;
};

TEST_F(Localisation, LookupGivesTheEntryOrTheKeyItself) {
    EXPECT_EQ(tr("Camera"), QString("Kamera"));
    EXPECT_EQ(tr("Cancel"), QString("Cancel"));
    EXPECT_EQ(tr(""), QString(""));
    // No such table, or the default table without the key: the key.
    EXPECT_EQ(TMUtility::localizedStringForKey("Camera", "NoSuchTable"), QString("Camera"));
    // A null table name means the default table, which has no "Camera" here although "Panel" has.
    EXPECT_EQ(TMUtility::localizedStringForKey("Camera", QString()), QString("Camera"));
}

// One widget of each common kind, some with texts that have an entry and some without. "Cancel",
// "Medium" and "Other" are missing from the table and have to come through unchanged.
TEST_F(Localisation, APanelsTextsAreTranslatedAndTextsWithoutEntryStay) {
    QWidget window;
    window.setWindowTitle("Settings");
    auto* layout = new QVBoxLayout(&window);
    auto* ok = new QPushButton("OK");
    auto* cancel = new QPushButton("Cancel");
    auto* field = new QLineEdit("Level");
    auto* label = new QLabel("Width");
    auto* box = new QGroupBox("Frame");
    // Parented by its constructor and placed in no layout: the walk has to find it as a child of
    // the box. The box's own title is translated even though it has a child, unlike the label of
    // the next test.
    auto* inBox = new QRadioButton("High", box);
    auto* popUp = new QComboBox;
    popUp->addItems({"High", "Low", "Medium"});
    auto* tabs = new QTabWidget;
    auto* page = new QWidget;
    auto* onPage = new QLabel("Light", page);
    tabs->addTab(page, "Camera");
    tabs->addTab(new QWidget, "Other");
    // The type is written out because the pointers are of different classes, from which no common
    // list type can be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{ok, cancel, field, label, box, popUp, tabs})
        layout->addWidget(w);

    TMUtility::localizeWindow(&window, "Panel");
    EXPECT_EQ(window.windowTitle(), QString("Einstellungen"));
    EXPECT_EQ(ok->text(), QString("OK-de"));
    EXPECT_EQ(cancel->text(), QString("Cancel"));
    EXPECT_EQ(field->text(), QString("Stufe"));
    EXPECT_EQ(label->text(), QString("Breite"));
    EXPECT_EQ(box->title(), QString("Rahmen"));
    EXPECT_EQ(inBox->text(), QString("Hoch"));
    EXPECT_EQ(popUp->itemText(0), QString("Hoch"));
    EXPECT_EQ(popUp->itemText(1), QString("Tief"));
    EXPECT_EQ(popUp->itemText(2), QString("Medium"));
    EXPECT_EQ(tabs->tabText(0), QString("Kamera"));
    EXPECT_EQ(tabs->tabText(1), QString("Other"));
    EXPECT_EQ(onPage->text(), QString("Licht"));
}

// The table has entries for "Level" and for the pop-up's second item "Low", so both staying as
// they were shows that they were passed over, not that the lookup failed.
TEST_F(Localisation, AViewWithSubviewsIsNotTranslatedButItsSubviewsAre) {
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    // A label that holds a control of its own.
    auto* holder = new QLabel("Level");
    auto* inner = new QPushButton("Low", holder);
    // A scroll area's document is walked; a combo box that stands for another class is a button:
    // only its shown title is translated.
    auto* scroll = new QScrollArea;
    auto* document = new QLabel("Width");
    scroll->setWidget(document);
    auto* otherPopUp = new QComboBox;
    // The className property tells the localisation which class the widget stands for; without it
    // the combo box would have both its items translated, as in the test above.
    otherPopUp->setProperty("className", "MyPopUpButton");
    // Adding items to an empty combo box makes the first one current, so "High" is the title shown
    // and the one to be translated.
    otherPopUp->addItems({"High", "Low"});
    layout->addWidget(holder);
    layout->addWidget(scroll);
    layout->addWidget(otherPopUp);

    TMUtility::localizeRootView(&root, "Panel");
    EXPECT_EQ(holder->text(), QString("Level"));
    EXPECT_EQ(inner->text(), QString("Tief"));
    EXPECT_EQ(document->text(), QString("Breite"));
    EXPECT_EQ(otherPopUp->itemText(0), QString("Hoch"));
    EXPECT_EQ(otherPopUp->itemText(1), QString("Low"));
}

// A header's tool tip is looked up under its title with "_TIP" added. As a lookup without an entry
// gives back the key, the result can't simply be set: "Score" would then show "Score_TIP" as its
// tip.
TEST_F(Localisation, TableHeadersGetToolTipsOnlyFromEntriesOfTheirOwn) {
    QStandardItemModel model(0, 4);
    model.setHorizontalHeaderLabels({"Name", "Score", "Right", "Unknown"});
    QTableView table;
    table.setModel(&model);
    TMUtility::localizeRootView(&table, "Panel");
    // Reads from the model and not from the view, since the titles and tool tips are header data
    // of the model.
    const auto header = [&](int section, int role) {
        return model.headerData(section, Qt::Horizontal, role);
    };
    EXPECT_EQ(header(0, Qt::DisplayRole).toString(), QString("Name-de"));
    EXPECT_EQ(header(0, Qt::ToolTipRole).toString(), QString("Name des Teils"));
    // "Score" has an entry, "Score_TIP" none: no tool tip.
    EXPECT_EQ(header(1, Qt::DisplayRole).toString(), QString("Wert"));
    // Not valid means that no tool tip was set at all, which an empty text would not show.
    EXPECT_FALSE(header(1, Qt::ToolTipRole).isValid());
    EXPECT_EQ(header(2, Qt::ToolTipRole).toString(), QString("Rechte Seite"));
    EXPECT_EQ(header(3, Qt::DisplayRole).toString(), QString("Unknown"));
    EXPECT_FALSE(header(3, Qt::ToolTipRole).isValid());
}

// Containers whose texts sit in cells: the rows of a form, the buttons of a matrix and the tabs
// that serve as segments. The first two are plain widgets and are known by their className
// property.
TEST_F(Localisation, FormsMatricesAndSegmentsTranslateTheirCells) {
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* form = new QWidget;
    form->setProperty("className", "NSForm");
    auto* rows = new QFormLayout(form);
    auto* widthField = new QLineEdit("Level");
    // addRow makes the label for "Width" by itself, so the test has to fetch it through the layout
    // further down.
    rows->addRow("Width", widthField);
    auto* matrix = new QWidget;
    matrix->setProperty("className", "NSMatrix");
    auto* grid = new QGridLayout(matrix);
    auto* left = new QRadioButton("Left");
    auto* right = new QRadioButton("Right");
    grid->addWidget(left, 0, 0);
    grid->addWidget(right, 0, 1);
    auto* segments = new QTabBar;
    segments->addTab("Left");
    segments->setTabToolTip(0, "Right");
    segments->addTab("Middle");
    layout->addWidget(form);
    layout->addWidget(matrix);
    layout->addWidget(segments);

    TMUtility::localizeRootView(&root, "Panel");
    auto* title = qobject_cast<QLabel*>(rows->itemAt(0, QFormLayout::LabelRole)->widget());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QString("Breite"));
    // A form's fields keep their contents.
    EXPECT_EQ(widthField->text(), QString("Level"));
    EXPECT_EQ(left->text(), QString("Links"));
    EXPECT_EQ(right->text(), QString("Rechts"));
    EXPECT_EQ(segments->tabText(0), QString("Links"));
    // The tool tip's own text is the key here: "Right" becomes "Rechts", not "Rechte Seite", which
    // belongs to "Right_TIP" and is for table headers.
    EXPECT_EQ(segments->tabToolTip(0), QString("Rechts"));
    EXPECT_EQ(segments->tabText(1), QString("Middle"));
}

// Both action texts, "Camera" and "Light", have entries in the table, so their staying English
// shows that the toolbar's labels are left alone. The button inside the widget action is reached
// and translated.
TEST_F(Localisation, AMainWindowsToolbarItemViewsAreTranslatedButNotTheirLabels) {
    QMainWindow window;
    window.setWindowTitle("Tools");
    auto* central = new QLabel("Level");
    window.setCentralWidget(central);
    auto* toolbar = window.addToolBar("Tools");
    auto* plain = toolbar->addAction("Camera");
    auto* item = new QWidgetAction(toolbar);
    item->setText("Light");
    auto* itemView = new QPushButton("OK");
    // The view belongs to the action and not to the central widget, so walking the window's
    // content alone would miss it.
    item->setDefaultWidget(itemView);
    toolbar->addAction(item);

    TMUtility::localizeWindow(&window, "Panel");
    EXPECT_EQ(window.windowTitle(), QString("Werkzeuge"));
    EXPECT_EQ(central->text(), QString("Stufe"));
    EXPECT_EQ(itemView->text(), QString("OK-de"));
    EXPECT_EQ(plain->text(), QString("Camera"));
    EXPECT_EQ(item->text(), QString("Light"));
    // A window may have no toolbar: the call with null has nothing to check but that it returns.
    TMUtility::localizeToolbar(nullptr, "Panel");
}

// Only the column asked for is touched: the combo box at row 1, column 0 keeps "High". Row 1 of
// column 1 has no cell widget, and the call has to pass over it.
TEST_F(Localisation, ATableColumnsPopUpCellsTranslateTheirItems) {
    QTableWidget table(2, 2);
    auto* popUp = new QComboBox;
    popUp->addItems({"High", "Low"});
    auto* other = new QComboBox;
    other->addItems({"High"});
    table.setCellWidget(0, 1, popUp);
    table.setCellWidget(1, 0, other);
    TMUtility::localizeTableColumn(&table, 1, "Panel");
    EXPECT_EQ(popUp->itemText(0), QString("Hoch"));
    EXPECT_EQ(popUp->itemText(1), QString("Tief"));
    EXPECT_EQ(other->itemText(0), QString("High"));
    // Column 5 of a table with two columns, and no table at all, are both accepted and change
    // nothing.
    TMUtility::localizeTableColumn(&table, 5, "Panel");
    TMUtility::localizeTableColumn(nullptr, 0, "Panel");
}

// The last part of the base is dropped unless it ends in a slash, so a file and its folder give
// the same result. ".." is resolved, an absolute second path wins over the base, "~" becomes the
// home folder, and with an empty base the second path comes back as it is.
TEST(TMUtilityPaths, RelativePathsResolveAgainstTheBase) {
    // getenv gives null when HOME is not set, and a std::string can't be built from null.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    struct Case {
        const char* base;
        const char* relative;
        std::string absolute;
    };
    const Case cases[] = {
        {"/Users/Shared/db/managed.plist", "stamps.db", "/Users/Shared/db/stamps.db"},
        {"/Users/Shared/db/", "sub/stamps.db", "/Users/Shared/db/sub/stamps.db"},
        {"/Users/Shared/db/managed.plist", "../other/stamps.db", "/Users/Shared/other/stamps.db"},
        {"/Users/Shared/db/managed.plist", "/Volumes/server/stamps.db", "/Volumes/server/stamps.db"},
        {"/Users/Shared/My DB/managed.plist", "Stamp #1?.db", "/Users/Shared/My DB/Stamp #1?.db"},
        {"/data/100%/m.plist", "a%20b.db", "/data/100%/a%20b.db"},
        {"~/db/managed.plist", "stamps.db", home + "/db/stamps.db"},
        {"", "stamps db.db", "stamps db.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.relative);
        EXPECT_EQ(TMUtility::absolutePath(c.base, c.relative), c.absolute);
    }
    // In this direction the base is a folder even without a slash at its end.
    EXPECT_EQ(TMUtility::urlPathRelativeToPath("/Users/Shared/db/sub/stamps.db", "/Users/Shared/db"),
              "sub/stamps.db");
    // Unlike absolutePath, this one takes the first path as that of a URL and decodes it, so "%20"
    // comes out as a space.
    EXPECT_EQ(TMUtility::urlPathRelativeToPath("/Users/Shared/other/a%20b.db", "/Users/Shared/db"),
              "../other/a b.db");
}

// The frame is the window's outer frame (the offscreen platform draws a thin one).
class WindowGeometry : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApplication();
        owner_ = std::make_unique<QWidget>();
        owner_->setGeometry(100, 80, 300, 200);
        owner_->show();
        // The frame's geometry can be relied on only once the window is on screen; a window that
        // is not exposed in time ends the test here.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner_.get()));
    }
    std::unique_ptr<QWidget> owner_;
};

TEST_F(WindowGeometry, FramesMovesAndResizesInQuickDrawTerms) {
    const QRect f = owner_->frameGeometry();
    // The sizes are taken from width and height because QRect's bottom and right lie one pixel
    // short of top + height and left + width, which a QuickDraw Rect holds.
    const short w = short(f.width()), h = short(f.height());
    EXPECT_EQ(*GetNSWindowFrameRect(owner_.get()),
              (Rect{short(f.top()), short(f.left()), short(f.top() + h), short(f.left() + w)}));
    EXPECT_EQ(*GetNSWindowRect(owner_.get()), (Rect{0, 0, h, w}));
    // Horizontal comes first in this call, vertical first in the Rect: 40, 30 puts the top at 30
    // and the left at 40.
    MoveNSWindow(owner_.get(), 40, 30, true);
    EXPECT_EQ(*GetNSWindowFrameRect(owner_.get()), (Rect{30, 40, short(30 + h), short(40 + w)}));
    // The bottom-left corner stays: a lower frame's top comes down.
    SizeNSWindow(owner_.get(), 250, 150, true);
    // The new size is that of the outer frame. With a frame 200 high, say, the bottom is at 30 +
    // 200 = 230 and stays there, so the top goes from 30 to 80; the right edge is 40 + 250 = 290.
    EXPECT_EQ(*GetNSWindowFrameRect(owner_.get()), (Rect{short(30 + h - 150), 40, short(30 + h), 290}));
    EXPECT_EQ(*GetNSWindowFrameRect(nullptr), (Rect{0, 0, 0, 0}));
}

TEST_F(WindowGeometry, TheListBoxRectIsItsSizeAtTheOrigin) {
    Rect r{1, 2, 3, 4};
    // The window has no list box yet, so the rectangle passed in has to come back untouched.
    getDPItemNSRect(owner_.get(), 1, &r);
    EXPECT_EQ(r, (Rect{1, 2, 3, 4}));
    auto* content = new QWidget(owner_.get());
    // Nested one level down, so looking through the window's direct children would not find it.
    auto* list = new QWidget(content);
    list->setProperty("className", "ListBoxView");
    list->setProperty("tag", 1);
    list->setGeometry(10, 20, 120, 90);
    // The item asked for is 7 while the list's tag is 1, and the list is still the one measured.
    // Its place at (10, 20) is dropped: 120 wide and 90 high gives {0, 0, 90, 120}.
    getDPItemNSRect(owner_.get(), 7, &r);
    EXPECT_EQ(r, (Rect{0, 0, 90, 120}));
}

} // namespace
} // namespace q7n::ui

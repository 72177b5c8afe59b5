// Control access by tag on widget trees: which control a tag finds, how each class reads and
// writes, lengths in the user's unit, the localisation walk and the numbering of pop-up menus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/geometry/units.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/input_state.h"
#include "tests/support/test_support.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::ui {
namespace {

// Builds small widget trees under one window, marks the widgets with the dynamic properties "tag"
// and "className", and runs MyDITL and the free control functions on them. A check reads either
// the answer of a getter or the widget itself, so that a write and its matching read are not only
// tested against each other. Pop-up menus block their caller, so the hand that answers a menu is
// set up before the call that shows it. The length unit, the input state and the resource folder
// are shared by the whole process; the tests that change them put them back.
template <class W> W* add(QWidget* parent, int tag, const char* className = nullptr) {
    auto* w = new W(parent);
    w->setProperty("tag", tag);
    if (className) w->setProperty("className", className);
    return w;
}

// Each test gets a fresh fixture, so tags may repeat from test to test. Widgets are created with
// the window, or something inside it, as parent and are deleted along with it; no test frees them
// by hand unless it detaches them first.
class MyDITLTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs the application object before the first QWidget is constructed, so this must
        // stay ahead of the window.
        test::ensureApplication();
        window = std::make_unique<QWidget>();
        // The unit is a global that the length test overwrites. TearDown also runs after a failed
        // ASSERT, so the old value comes back either way.
        savedScale = gScaleType;
    }
    void TearDown() override { gScaleType = savedScale; }
    std::unique_ptr<QWidget> window;
    MyDITL ditl;
    SInt16 savedScale = 0;
};

TEST_F(MyDITLTest, ContainerWithTheTagWinsOverWhatItHolds) {
    auto* box = add<QGroupBox>(window.get(), 7);
    auto* inner = add<QLineEdit>(box, 7);
    auto* later = add<QLineEdit>(window.get(), 7);
    // Box, inner and later all carry tag 7. A parent is compared before its children, so the box
    // is the answer.
    EXPECT_EQ(ditl.searchTagID(window.get(), 7), box);
    // The first control in depth-first order wins among equals.
    box->setProperty("tag", 1);
    // With the box out of the running, the walk goes down into it before it moves on to its
    // sibling, so inner is met before later.
    EXPECT_EQ(ditl.searchTagID(window.get(), 7), inner);
    (void)later;
}

TEST_F(MyDITLTest, ScrollAreasAreNotEnteredHiddenTabsAre) {
    auto* scroll = add<QScrollArea>(window.get(), 0);
    auto* content = new QWidget;
    add<QLineEdit>(content, 5);
    // The scroll area takes over the content, so the field with tag 5 is a true descendant of the
    // window. The null answer below therefore comes from where the walk stops, not from a detached
    // widget.
    scroll->setWidget(content);
    auto* tabs = add<QTabWidget>(window.get(), 0);
    auto* shownPage = new QWidget;
    auto* hiddenPage = new QWidget;
    tabs->addTab(shownPage, "one");
    tabs->addTab(hiddenPage, "two");
    tabs->setCurrentIndex(0);
    auto* onHiddenTab = add<QLineEdit>(hiddenPage, 6);
    // A custom view class is not entered either.
    auto* custom = add<QWidget>(window.get(), 0, "CustomView");
    add<QLineEdit>(custom, 8);
    // Only a shown window makes the difference between the current page and the hidden one real;
    // before that, no page is visible.
    window->show();

    EXPECT_EQ(ditl.searchTagID(window.get(), 5), nullptr);
    EXPECT_EQ(ditl.searchTagID(window.get(), 6), onHiddenTab);
    EXPECT_EQ(ditl.searchTagID(window.get(), 8), nullptr);
}

TEST_F(MyDITLTest, ListBoxViewAnswersWhateverTheClassSearchAsks) {
    auto* box = add<QGroupBox>(window.get(), 0);
    auto* list = add<QWidget>(box, 0, "ListBoxView");
    auto* field = add<QLineEdit>(window.get(), 3);
    // The list has tag 0 and the search asks for tag 1, so the tag is not compared for this class.
    EXPECT_EQ(searchTagID2(subviewsOf(window.get()), "ListBoxView", 1), list);
    // Found before the field, as it comes first in the walk.
    EXPECT_EQ(searchTagID2(subviewsOf(window.get()), "NSTextField", 3), list);
    box->setProperty("tag", 9);
    list->setParent(nullptr);
    delete list;
    // Once the list is gone, class and tag decide again, and the field with tag 3 answers as a
    // text field.
    EXPECT_EQ(searchTagID2(subviewsOf(window.get()), "NSTextField", 3), field);
    // The tag alone is not enough: 3 exists, but on a text field and not on a button.
    EXPECT_EQ(searchTagID2(subviewsOf(window.get()), "NSButton", 3), nullptr);
}

TEST_F(MyDITLTest, ClassNamesAreComparedExactly) {
    auto* secure = add<QLineEdit>(window.get(), 1);
    // Password mode is all that sets this field apart from a plain one, and it is enough for the
    // text calls to pass it by.
    secure->setEchoMode(QLineEdit::Password);
    auto* sub = add<QLineEdit>(window.get(), 2, "MyTextField");
    auto* plain = add<QLineEdit>(window.get(), 3);
    ditl.setItemStr(window.get(), 1, "secret");
    ditl.setItemStr(window.get(), 2, "sub");
    ditl.setItemStr(window.get(), 3, "plain");
    // QLineEdit::text() returns the real text whatever the echo mode, so an empty string means
    // that nothing was written, not that it was masked.
    EXPECT_EQ(secure->text(), "");
    EXPECT_EQ(sub->text(), "");
    EXPECT_EQ(plain->text(), "plain");
    char buffer[256];
    // The buffer starts uninitialised, so the getter has to write the terminator even for a field
    // that it does not read.
    ditl.getItemStr(window.get(), 1, buffer);
    EXPECT_STREQ(buffer, "");
}

TEST_F(MyDITLTest, NumbersStatesAndTextsByClass) {
    auto* field = add<QLineEdit>(window.get(), 1);
    auto* check = add<QCheckBox>(window.get(), 2);
    auto* stepper = add<QSpinBox>(window.get(), 3);
    // A QSpinBox runs from 0 to 99 by default and would turn the -7 below into 0.
    stepper->setRange(-100, 100);
    auto* area = add<QPushButton>(window.get(), 4, "AreaVuzoUpaneButton");

    field->setText("  42abc");
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 42abc" gives 42. Text without a leading number gives 0.
    EXPECT_EQ(ditl.getItemNum(window.get(), 1), 42);
    field->setText("abc");
    EXPECT_EQ(ditl.getItemNum(window.get(), 1), 0);
    ditl.setItemNum(window.get(), 3, -7);
    EXPECT_EQ(stepper->value(), -7);
    // For this class the number is kept as the button's text, which is why it can be read back as
    // 12.
    ditl.setItemNum(window.get(), 4, 12);
    EXPECT_EQ(area->text(), "12");
    EXPECT_EQ(ditl.getItemNum(window.get(), 4), 12);
    // Title and state only for buttons; "AreaVuzoUpaneButton" is no button for them.
    EXPECT_TRUE(ditl.getTitle(window.get(), 4).isNull());
    // The fraction does not count: 1.9 ticks the box and reads back as state 1, not 2.
    ditl.setValue(window.get(), 2, 1.9);
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(ditl.getState(window.get(), 2), 1);
    ditl.hiliteCheckBox(window.get(), 2, 0);
    EXPECT_EQ(ditl.getHiliteCheckBox(window.get(), 2), 0);
    // Not found: getters answer their empty values.
    EXPECT_EQ(ditl.getItemNum(window.get(), 99), 0);
    // Index getters answer -1 because 0 is a valid first entry; number getters answer 0.
    EXPECT_EQ(ditl.getPopUpButtonIndex(window.get(), 99), -1);
    EXPECT_EQ(ditl.selectedMatrixRow(window.get(), 99), -1);
    EXPECT_FALSE(ditl.enableItem(window.get(), 99));
    // The rectangle starts with a sum of 10, so a call that left it untouched would be noticed.
    Rect r{1, 2, 3, 4};
    ditl.getDPItemRect(window.get(), 99, &r);
    EXPECT_EQ(r.left + r.top + r.right + r.bottom, 0);
}

// The minimum is applied first and the maximum last. With min 5 and max 3, "1" is raised to 5 and
// then cut to 3; the other order would end at 5. "abc" reads as 0 and is raised to 2.
TEST_F(MyDITLTest, LimitNumLetsMaxWinAndWritesBack) {
    auto* field = add<QLineEdit>(window.get(), 1);
    struct Case {
        const char* text;
        SInt32 min, max, result;
    } cases[] = {{"1", 5, 3, 3}, {"9", 5, 3, 3}, {"abc", 2, 8, 2}, {"4", 2, 8, 4}, {"12", 2, 8, 8}};
    for (const auto& c : cases) {
        field->setText(c.text);
        EXPECT_EQ(ditl.getItemLimitNum(window.get(), 1, c.min, c.max), c.result) << c.text;
        // The limited value must also stand in the field, so that the user sees the number that is
        // used.
        EXPECT_EQ(field->text().toInt(), c.result) << c.text;
    }
}

// Long values count hundredths of a millimetre: 12345 is 123.45 mm, 2540 is 25.4 mm or 1 inch, and
// 254 is 2.54 mm or 100 mil. Real values are plain millimetres.
TEST_F(MyDITLTest, LengthsInTheUsersUnit) {
    auto* field = add<QLineEdit>(window.get(), 1);
    struct Robs {
        SInt16 scale;
        SInt32 units;
        const char* text;
    } robs[] = {{kScaleMillimetre, 12345, "123.45"},
                {kScaleMillimetre, 10000, "100"},
                {kScaleInch, 2540, "1"},
                {kScaleMil, 254, "100"}};
    for (const auto& c : robs) {
        // Both the write and the read convert through this global, so it has to be set before the
        // pair and stay unchanged between them.
        gScaleType = c.scale;
        ditl.setItemRobLong(window.get(), 1, c.units);
        EXPECT_EQ(field->text(), c.text);
        EXPECT_EQ(ditl.getItemRobLong(window.get(), 1), c.units) << c.text;
    }
    struct Reals {
        SInt16 scale;
        double mm;
        const char* text;
    } reals[] = {{kScaleMillimetre, 1.5, "1.500"}, {kScaleInch, 25.4, "1.0000"}, {kScaleMil, 0.254, "10.0"}};
    // The number of decimals goes with the unit: three for millimetres, four for inches, one for
    // mils. 0.254 mm is a hundredth of an inch and shows as "10.0".
    for (const auto& c : reals) {
        gScaleType = c.scale;
        ditl.setItemRealDouble(window.get(), 1, c.mm);
        EXPECT_EQ(field->text(), c.text);
        EXPECT_NEAR(ditl.getItemRealDouble(window.get(), 1), c.mm, 1e-9);
    }
    field->clear();
    EXPECT_EQ(ditl.getItemRealDouble(window.get(), 1), 0.0);
}

// Indexes are 0-based and cut to the entries there are: with three items, 3 and 99 both select 2,
// and -4 selects 0.
TEST_F(MyDITLTest, PopUpIndexIsClampedAndMatrixFollowsItsShape) {
    auto* popup = add<QComboBox>(window.get(), 1);
    popup->addItems({"a", "b", "c"});
    struct Case {
        SInt32 asked, selected;
    } cases[] = {{1, 1}, {3, 2}, {99, 2}, {-4, 0}};
    for (const auto& c : cases) {
        ditl.setPopUpButtonIndex(window.get(), 1, c.asked);
        EXPECT_EQ(ditl.getPopUpButtonIndex(window.get(), 1), c.selected) << c.asked;
    }
    auto* empty = add<QComboBox>(window.get(), 2);
    ditl.setPopUpButtonIndex(window.get(), 2, 3);
    // An empty pop-up has no entry to clamp to and stays at -1, Qt's value for no selection.
    EXPECT_EQ(empty->currentIndex(), -1);

    // A row of three cells: values are columns; a column of two: values are rows.
    auto* row = add<QWidget>(window.get(), 3, "NSMatrix");
    auto* rowGrid = new QGridLayout(row);
    // The position in the grid gives each cell its row and column; the cells' own tags, 30 to 32,
    // play no part in the value.
    for (int c = 0; c < 3; ++c) rowGrid->addWidget(add<QRadioButton>(row, 30 + c), 0, c);
    auto* column = add<QWidget>(window.get(), 4, "NSMatrix");
    auto* columnGrid = new QGridLayout(column);
    for (int r = 0; r < 2; ++r) columnGrid->addWidget(add<QRadioButton>(column, 40 + r), r, 0);
    // 2.7 is cut to column 2. Rounding would ask for column 3, which this row does not have.
    ditl.setValue(window.get(), 3, 2.7);
    EXPECT_EQ(ditl.selectedMatrixColumn(window.get(), 3), 2);
    EXPECT_EQ(ditl.getValue(window.get(), 3), 2.0);
    ditl.setValue(window.get(), 4, 1);
    EXPECT_EQ(ditl.selectedMatrixRow(window.get(), 4), 1);
    EXPECT_EQ(ditl.getValue(window.get(), 4), 1.0);
    // A cell is found by its own tag.
    EXPECT_NE(ditl.searchTagID(window.get(), 41), nullptr);
}

TEST_F(MyDITLTest, ItemRectCountsFromTheFrameTop) {
    window->resize(200, 100);
    auto* field = add<QLineEdit>(window.get(), 1);
    field->setGeometry(10, 20, 50, 22);
    Rect r{};
    ditl.getDPItemRect(window.get(), 1, &r);
    // This is the height that the frame adds to the window. Only top and bottom are shifted by it;
    // left and right are the same in both systems.
    const int titleBar = window->frameGeometry().height() - window->height();
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20 + titleBar);
    // Right and bottom lie one past the last pixel: 10 + 50 is 60, where QRect::right() would say
    // 59.
    EXPECT_EQ(r.right, 60);
    EXPECT_EQ(r.bottom, 42 + titleBar);
}

TEST_F(MyDITLTest, ColoursRoundTrip) {
    RGBColor in{65535, 32768, 0};
    const QColor c = ditl.RGBColor2NSColor(&in);
    RGBColor out{};
    EXPECT_TRUE(ditl.NSColor2RGBColor(c, &out));
    EXPECT_EQ(out.red, 65535);
    // The 16-bit component passes through QColor, and the test allows one step of rounding on the
    // way. The two ends of the range must come back exactly.
    EXPECT_NEAR(out.green, 32768, 1);
    EXPECT_EQ(out.blue, 0);
    // A colour in another space is converted first.
    EXPECT_TRUE(ditl.NSColor2RGBColor(QColor::fromCmykF(0, 0, 0, 0), &out));
    // CMYK with no ink at all is white, so red must be at its maximum.
    EXPECT_EQ(out.red, 65535);
}

TEST_F(MyDITLTest, LocalisationWalkUsesTheTableAndKeepsUnknownTexts) {
    test::TempRoot root;
    res::setFolder(root.path());
    res::flush();
    std::filesystem::create_directories(root.path() / "strings");
    // "Hello" is put in this table only and "Item" in the other only, so each translated text
    // shows which table it came from.
    std::ofstream(root.path() / "strings" / "Panel.json")
        << R"({"Hello": "Hallo", "Tab": "Reiter", "Box": "Kasten"})";
    std::ofstream(root.path() / "strings" / "WholeView.json") << R"({"Item": "Eintrag"})";

    auto* label = add<QLabel>(window.get(), 1);
    label->setText("Hello");
    auto* box = add<QGroupBox>(window.get(), 2);
    box->setTitle("Box");
    auto* inBox = add<QPushButton>(box, 3);
    inBox->setText("Hello");
    auto* unknown = add<QPushButton>(window.get(), 4);
    unknown->setText("Unknown");
    auto* popup = add<QComboBox>(window.get(), 5);
    popup->addItems({"Item", "Hello"});
    auto* tabs = add<QTabWidget>(window.get(), 6);
    auto* page = new QWidget;
    tabs->addTab(page, "Tab");
    auto* onTab = add<QLabel>(page, 7);
    onTab->setText("Hello");
    auto* scroll = add<QScrollArea>(window.get(), 8);
    auto* inScroll = new QLabel("Hello");
    scroll->setWidget(inScroll);

    // The second argument names the table, here strings/Panel.json in the resource folder.
    ditl.name2name(subviewsOf(window.get()), "Panel");
    EXPECT_EQ(label->text(), "Hallo");
    EXPECT_EQ(box->title(), "Kasten");
    EXPECT_EQ(inBox->text(), "Hallo");
    EXPECT_EQ(unknown->text(), "Unknown");
    // Pop-up items come from the shared table.
    EXPECT_EQ(popup->itemText(0), "Eintrag");
    // "Hello" has an entry in the Panel table but none in WholeView, so this item keeps its text:
    // pop-up items do not fall back to the panel's own table.
    EXPECT_EQ(popup->itemText(1), "Hello");
    EXPECT_EQ(tabs->tabText(0), "Reiter");
    EXPECT_EQ(onTab->text(), "Hallo");
    // This walk does enter scroll areas, unlike the search by tag.
    EXPECT_EQ(inScroll->text(), "Hallo");
    // The folder setting outlives the test while the temporary folder does not, so it is cleared
    // before the next test.
    res::setFolder({});
    res::flush();
}

// Lets the window system finish the activations of windows that earlier tests showed and
// closed: a late activation would close a pop-up menu as soon as it is shown.
void settleWindows() {
    QTest::qWait(50);
}

// Chooses the n-th action (1-based) of the pop-up menu once it is shown, or dismisses it (0).
void chooseInMenu(QObject* owner, int n) {
    // The number is captured by value, because the callback may run after this function has
    // returned.
    test::whenReady(owner, [n] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // False means that the menu is not up yet and the callback wants to be asked again.
        if (!menu) return false;
        if (n == 0)
            menu->close();
        else
            menu->actions().at(n - 1)->trigger(), menu->close();
        return true;
    });
}

TEST_F(MyDITLTest, MenuFromStringsTicksAndDisables) {
    settleWindows();
    QMenu* shown = nullptr;
    // Capturing by reference works because the menu call below blocks inside this scope while the
    // callback runs.
    test::whenReady(window.get(), [&] {
        shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!shown) return false;
        const auto actions = shown->actions();
        // "-" turns into a separator, and a leading "(" disables the item and is dropped from its
        // text.
        EXPECT_EQ(actions.size(), 4);
        EXPECT_TRUE(actions[1]->isSeparator());
        EXPECT_EQ(actions[2]->text(), "B");
        EXPECT_FALSE(actions[2]->isEnabled());
        EXPECT_TRUE(actions[3]->isChecked());
        EXPECT_FALSE(actions[0]->isChecked());
        actions[3]->trigger();
        shown->close();
        return true;
    });
    // The 3 is a 0-based index and ticks "C", while the answer is the 1-based position 4. The
    // separator counts in both.
    EXPECT_EQ(ditl.doPopUpMenuVuzo(window.get(), QStringList{"A", "-", "(B", "C"}, 3), 4);
    // Without this, a callback that never saw the menu would leave its expectations unchecked. The
    // pointer is only compared, not followed.
    EXPECT_NE(shown, nullptr);

    chooseInMenu(window.get(), 0);
    EXPECT_EQ(ditl.doPopUpMenuVuzo(window.get(), QStringList{"A", "-", "(B", "C"}, 3), -1);
    EXPECT_EQ(ditl.menuItemTagVuzo, -1);
    // A disabled item cannot answer.
    chooseInMenu(window.get(), 3);
    // QAction::trigger() does nothing on a disabled action, so choosing "B" ends like a dismissed
    // menu.
    EXPECT_EQ(ditl.doPopUpMenuVuzo(window.get(), QStringList{"A", "-", "(B", "C"}, 3), -1);
}

// Top-level items count from 1. Items of a submenu get 100 times the submenu's place among the
// submenus, plus their own place: W is the fourth item but the second submenu, so R is 201. The
// separator in Y is not counted, so Q is 102 and not 103.
TEST_F(MyDITLTest, PreparedMenuNumbersItemsAndSubmenus) {
    settleWindows();
    QMenu menu;
    QAction* x = menu.addAction("X");
    QMenu* ySub = menu.addMenu("Y");
    QAction* p = ySub->addAction("P");
    ySub->addSeparator();
    QAction* q = ySub->addAction("Q");
    QAction* z = menu.addAction("Z");
    QMenu* wSub = menu.addMenu("W");
    QAction* r = wSub->addAction("R");

    struct Case {
        QAction* chosen;
        SInt32 tag;
    } cases[] = {{x, 1}, {z, 3}, {p, 101}, {q, 102}, {r, 201}};
    // The same menu is shown five times, so numbering it again must give the same tags.
    for (const auto& c : cases) {
        test::whenReady(window.get(), [&] {
            auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!shown) return false;
            c.chosen->trigger();
            shown->close();
            return true;
        });
        EXPECT_EQ(ditl.doPopUpMenuVuzo(window.get(), &menu, nullptr), c.tag)
            << c.chosen->text().toStdString();
    }
    // The entry that opens a submenu takes a number too, which is why Z is 3 and not 2.
    EXPECT_EQ(menu.actions()[1]->property("tag").toInt(), 2);
}

TEST_F(MyDITLTest, CGKeyReadsTheInputState) {
    input::inputState().reset();
    struct Case {
        UInt32 code;
        int keyCode;
    } cases[] = {{1, 0x38}, {8192, 0x35}, {0x8000, 0x37}, {0x10000000, 0x24}, {256, 0x30}};
    for (const auto& c : cases) {
        // Each key is checked up, then down, then released, so no case can pass on a key that an
        // earlier one left held.
        EXPECT_FALSE(CGKey(c.code));
        input::inputState().keyPressed(c.keyCode);
        EXPECT_TRUE(CGKey(c.code)) << c.code;
        input::inputState().keyReleased(c.keyCode);
    }
    // A code outside the table is never down, whatever is held.
    input::inputState().keyPressed(0x00);
    // Key code 0 is held here, so a lookup that fell back to 0 for an unknown code would wrongly
    // answer true.
    EXPECT_FALSE(CGKey(16));
    input::inputState().reset();
}

// Check box and field share tag 5, so only the kind can tell them apart.
TEST_F(MyDITLTest, PlainControlFunctionsByKind) {
    auto* check = add<QCheckBox>(window.get(), 5);
    auto* field = add<QLineEdit>(window.get(), 5);
    // Packs four characters with the first one in the highest byte, so "cbox" becomes 0x63626F78.
    // The cast to UInt8 prevents sign extension, and the array size of 5 admits only
    // four-character literals.
    auto kind = [](const char(&s)[5]) {
        return OSType(UInt8(s[0])) << 24 | OSType(UInt8(s[1])) << 16 | OSType(UInt8(s[2])) << 8 |
               OSType(UInt8(s[3]));
    };
    EXPECT_EQ(getNSObject(window.get(), kind("cbox"), 5), check);
    EXPECT_EQ(getNSObject(window.get(), kind("etxt"), 5), field);
    EXPECT_EQ(getNSObject(window.get(), kind("what"), 5), nullptr);
    setHiliteCheckBox_(window.get(), kind("cbox"), 5, 1);
    EXPECT_EQ(getHiliteCheckBox_(window.get(), kind("cbox"), 5), 1);
    // "stxt" reaches the line edit as well, and the number is written with two decimals: 1.256
    // becomes "1.26".
    setItemfNum_(window.get(), kind("stxt"), 5, 1.256f);
    EXPECT_EQ(field->text(), "1.26");
    setItemNum_(window.get(), kind("etxt"), 5, 17);
    EXPECT_EQ(getItemNum_(window.get(), kind("etxt"), 5), 17);
    DeactivateControl_(field);
    EXPECT_FALSE(IsControlActive_(field));
    ActivateControl_(field);
    EXPECT_TRUE(IsControlActive_(field));
}

TEST_F(MyDITLTest, TrackingWaitsForAMoveOrAButtonChange) {
    test::FakeClock clock;
    auto& input = input::inputState();
    input.reset();
    input.mouseMoved(Point{40, 30});
    struct Case {
        int pollsBefore;
        bool press;
        Point moveTo;
        unsigned short code;
        Point where;
    } cases[] = {{3, true, Point{40, 30}, 1, Point{40, 30}}, {2, false, Point{44, 31}, 0, Point{44, 31}}};
    for (const auto& c : cases) {
        int polls = 0;
        // The pump stands in for waiting: the polls before the chosen one change nothing, and the
        // call must keep waiting through them.
        input.setPump([&] {
            if (++polls != c.pollsBefore) return;
            if (c.press)
                input.buttonPressed(c.moveTo);
            else
                input.mouseMoved(c.moveTo);
        });
        Point where{};
        unsigned short code = 0;
        EXPECT_EQ(VuzoTrackMouseLocation(nullptr, &where, &code), noErr);
        // An equal count shows that the call returned on the very poll that brought the change,
        // neither earlier nor later.
        EXPECT_EQ(polls, c.pollsBefore);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(where.h, c.where.h);
        EXPECT_EQ(where.v, c.where.v);
        // The button must be up again, or the next case would not start from a released button.
        input.buttonReleased(c.moveTo);
    }
    input.reset();
}

TEST_F(MyDITLTest, BundledPngBecomesAnImage) {
    test::TempRoot root;
    res::setFolder(root.path());
    codec::ArgbImage image(3, 2);
    for (auto& b : image.pixels) b = 0xFF;
    auto png = codec::encodePng(image);
    ASSERT_TRUE(png);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything reads it.
    std::ofstream(root.path() / "mark.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    std::ofstream(root.path() / "broken.png") << "not a picture";
    // The name is given without its extension; the file read is mark.png in the resource folder.
    CGImageRef made = PNG_CGImage("mark");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(CGImageGetWidth(made), 3u);
    CGImageRelease(made);
    EXPECT_EQ(PNG_CGImage("missing"), nullptr);
    // A file that cannot be decoded answers like a missing one, with null.
    EXPECT_EQ(PNG_CGImage("broken"), nullptr);
    res::setFolder({});
}

TEST_F(MyDITLTest, UserItemTellsOfAMouseDown) {
    auto* item = new UserItem(window.get());
    item->resize(20, 20);
    int told = 0;
    UserItem::addMouseDownObserver([&told] { ++told; });
    QTest::mouseClick(item, Qt::LeftButton);
    // Observers belong to the class, not to one item, and this one refers to a local variable. It
    // has to be removed before the test returns.
    UserItem::removeMouseDownObservers();
    QTest::mouseClick(item, Qt::LeftButton);
    // Only the first click counts; the second comes after the removal.
    EXPECT_EQ(told, 1);
}

} // namespace
} // namespace q7n::ui

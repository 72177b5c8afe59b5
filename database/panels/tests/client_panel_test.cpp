// The client panel window as the stamp palette opens it: the selected package's category in the
// table, the buttons by the selection, sorting, searching, the update-check switch, the click
// cover over every control while an action runs, and closing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "database/panels/client_panel.h"
#include "database/tests/stamp_client_fixture.h"
#include "files/file_hooks.h"
#include "files/stamp_library.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using plist::Array;

// Drives the real panel window over a database holding one category of six stamps. Each test opens
// the client as the palette does, finds widgets by tag, works them through Qt calls or signals,
// and then checks the widgets, the controller or the stored preference. The window is a static
// object, so TearDown has to destroy it for the next test to start with a new one.
class ClientPanelTest : public StampClientTest {
protected:
    void SetUp() override {
        // Comes first because Qt widgets cannot be made without an application object.
        ensureApplication();
        StampClientTest::SetUp();
        database::registerStampDatabasePanels();
        // These six stamps are the row count the tests expect before any search.
        stamps = maker.batch(0, 6, false);
        store(stamps);
        category("Chips", stamps);
        selectLocally();
    }
    void TearDown() override {
        // The client is closed while its window still exists, then the window is deleted, and only
        // then does the base fixture clean up.
        CloseDBQ7NClient();
        db::ClientPanelWindow::release();
        StampClientTest::TearDown();
    }
    // Returns null both when no widget has the tag and when the widget found is of another type.
    template <class T = QWidget> T* tagged(int tag) {
        for (QWidget* w : window()->findChildren<QWidget*>())
            if (ui::tagOf(w) == tag) return qobject_cast<T*>(w);
        return nullptr;
    }
    // Does not create the window, so it is null until a test has opened the client.
    static db::ClientPanelWindow* window() { return db::ClientPanelWindow::shared(false); }
    static db::DBClientPanelController& controller() {
        return db::DBClientController::sharedController()->dbClientPanelController();
    }

    hooks::Hooks<files::StampDatabaseHooks>::Scoped filesHooks;
    hooks::Hooks<db::ClientPanelHooks>::Scoped panelHooks;
    Array stamps;
};

TEST_F(ClientPanelTest, ThePalettesOpeningShowsTheCategoryAndTheButtonsFollowTheSelection) {
    EXPECT_EQ(OpenDBQ7NClient(), 1);
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->isVisible());
    auto* table = tagged<QTableWidget>(44);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 6);
    EXPECT_FALSE(tagged(db::kReadButton)->isEnabled());
    EXPECT_FALSE(tagged(db::kWriteButton)->isEnabled());
    EXPECT_TRUE(tagged(db::kCompareButton)->isEnabled());
    EXPECT_TRUE(tagged(db::kHomeButton)->isEnabled());
    EXPECT_FALSE(tagged(db::kSyncButton)->isEnabled());
    // Selecting a row sends itemSelectionChanged, which hands the controller a count of 1 and
    // refreshes the buttons, so Read is enabled by the next line.
    table->selectRow(2);
    EXPECT_TRUE(tagged(db::kReadButton)->isEnabled());
    EXPECT_FALSE(tagged(db::kWriteButton)->isEnabled()) << "no password was given";
    EXPECT_TRUE(shown.empty());

    CloseDBQ7NClient();
    // Closing only hides the window; the object remains until TearDown, so it can still be asked.
    EXPECT_FALSE(window()->isVisible());
    EXPECT_EQ(controller().db(), nullptr);
}

TEST_F(ClientPanelTest, TheSortMenuAndTheSearchFieldReorderAndFilterTheRows) {
    OpenDBQ7NClient();
    auto* table = tagged<QTableWidget>(44);
    auto* sort = tagged<QComboBox>(42);
    ASSERT_TRUE(table && sort);
    for (int index = 0; index < sort->count(); ++index) {
        SCOPED_TRACE(index);
        sort->setCurrentIndex(index);
        // setCurrentIndex does not send activated, so the signal is sent by hand to stand for the
        // user's choice.
        emit sort->activated(index);
        // Index 0 to 3 become sort tags 1 to 4. The first and the last both sort by stampName,
        // ascending for index 0 and descending for index 3. The array has four entries, so the
        // menu must not have more.
        const char* keys[] = {"stampName", "packuuids", "status", "stampName"};
        EXPECT_EQ(controller().sortKey(), keys[index]);
        EXPECT_EQ(controller().sortAscending(), index == 0 || index == 2);
        EXPECT_EQ(table->rowCount(), 6);
    }
    const std::string name = db::textOfRecord(*stamps[4].dict(), "stampName");
    auto* search = tagged<QLineEdit>(43);
    // setText alone does not start the search, which waits for the editingFinished sent next. The
    // name has to match just one of the six stamps for the row count of 1 to hold.
    search->setText(QString::fromStdString(name));
    emit search->editingFinished();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text().toStdString(), db::uuidOfRecord(*stamps[4].dict()));
    EXPECT_TRUE(shown.empty());
}

TEST_F(ClientPanelTest, TheUpdateCheckSwitchIsThePreferenceTheLoaderAsks) {
    OpenDBQ7NClient();
    auto* check = tagged<QCheckBox>(30);
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(DB_CheckDBUpdate(), 0);
    // Goes the whole way round: the box sends toggled, the handler writes the preference file, and
    // DB_CheckDBUpdate reads it back with a preference object of its own.
    check->setChecked(true);
    EXPECT_EQ(DB_CheckDBUpdate(), 1);
    check->setChecked(false);
    EXPECT_EQ(DB_CheckDBUpdate(), 0);
}

TEST_F(ClientPanelTest, WhileAnActionRunsTheCoverTakesEveryClick) {
    OpenDBQ7NClient();
    // Read must be enabled first; a disabled button would ignore clicks anyway and the test would
    // prove nothing about the cover.
    tagged<QTableWidget>(44)->selectRow(0);
    QWidget* read = tagged(db::kReadButton);
    ASSERT_TRUE(read->isEnabled());
    // Shows that the callback was run at all, since its checks would otherwise be skipped without
    // a failure.
    bool ran = false;
    controller().runCovered("test", [&] {
        ran = true;
        // The button's centre is turned into window coordinates. The cover fills the window from
        // its origin, so the same point is valid for the click on it.
        const QPoint centre = read->mapTo(window(), read->rect().center());
        EXPECT_EQ(window()->childAt(centre), window()->cover());
        // A click there never reaches the Read button, which would start a second action.
        int clicks = 0;
        QObject::connect(qobject_cast<QPushButton*>(read), &QPushButton::clicked, [&] { ++clicks; });
        QTest::mouseClick(window()->cover(), Qt::LeftButton, {}, centre);
        EXPECT_EQ(clicks, 0);
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(window()->cover()->isVisible());
    // childAt passes over hidden widgets, so once the action is over the point belongs to the
    // form's controls again.
    EXPECT_NE(window()->childAt(read->mapTo(window(), read->rect().center())), window()->cover());
}

} // namespace
} // namespace q7n::test

// The position export's save panel offscreen: it opens non-native on the default name with the form
// pop-up at the form given, hands back the form chosen also when cancelled, and through the
// registered slot the export writes the file the operator named in the form chosen.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "editor/boardview/panels/boardview_panels_registration.h"
#include "editor/boardview/panels/position_save_panel.h"
#include "editor/boardview/position_export.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "model/objects/obj_lists.h"
#include "tests/support/test_support.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

namespace fs = std::filesystem;
using boardview::openPositionSavePanel;

// Runs the modal save panel with no operator by queuing the operator's part beforehand. A test
// hands whenOpen a function and then makes the call that blocks in the panel; the timer fires
// inside the panel's event loop, and the function must close the panel or the call never returns.
// Results come back through the caller's form and path, or as a file in the temporary folder.
class PositionSavePanelTest : public BoardViewTest {
protected:
    void SetUp() override {
        ensureApplication();
        BoardViewTest::SetUp();
    }
    // Runs f on the panel once it is open.
    static void whenOpen(std::function<void(QFileDialog*)> f) {
        // The function is copied into the timer's callback because whenOpen returns before it
        // runs. Locals it captures by reference must live until the panel closes, which holds as
        // long as the blocking call is in the same test.
        QTimer::singleShot(50, [f] {
            QFileDialog* dialog = openPositionSavePanel();
            ASSERT_NE(dialog, nullptr);
            f(dialog);
        });
    }
    static QComboBox* formPopUp(QFileDialog* dialog) {
        return dialog->findChild<QComboBox*>("popupOutputForm");
    }
    static void name(QFileDialog* dialog, const fs::path& folder, const char* file) {
        dialog->setDirectory(QString::fromStdString(folder.string()));
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        // A failed assertion here leaves only this helper, not the test that called it.
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromLatin1(file));
    }

    TempRoot root;
    hooks::Hooks<boardview::PositionExportHooks>::Scoped savedPanel;
};

TEST_F(PositionSavePanelTest, TheFormPopUpComesBackAlsoWhenCancelled) {
    QString proposed;
    // An index of -1 cannot come from a filled pop-up, so the check fails if the queued function
    // never ran.
    int shown = -1;
    whenOpen([&](QFileDialog* dialog) {
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        proposed = dialog->selectedFiles().value(0);
        QComboBox* popup = formPopUp(dialog);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->count(), 3);
        EXPECT_EQ(popup->itemText(2).toStdString(), "X, Y, W, Z, symbol, name (CSV)")
            << "texts from the table";
        shown = popup->currentIndex();
        popup->setCurrentIndex(2);
        dialog->reject();
    });
    // Forms count from 1 and pop-up entries from 0: form 2 opens at index 1, and choosing index 2
    // hands back form 3.
    short form = 2;
    std::string path;
    EXPECT_FALSE(boardview::getSaveOutportNCNameVuzo(&form, "board.NCD", &path));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(proposed.endsWith("board.NCD")) << proposed.toStdString();
    EXPECT_EQ(form, 3);
    EXPECT_TRUE(path.empty());
}

TEST_F(PositionSavePanelTest, TheExportWritesTheChosenFileInTheChosenForm) {
    boardview::registerBoardViewPanels();
    OBJ** o = newObj();
    (**o).rect = Rect{210, 320, 230, 340};
    (**o).kind = -1;
    whenOpen([&](QFileDialog* dialog) {
        EXPECT_EQ(formPopUp(dialog)->currentIndex(), 0) << "the first form each time";
        formPopUp(dialog)->setCurrentIndex(2);
        name(dialog, root.path(), "line7");
        // QFileDialog's accept is a protected slot, so it is called by name; the direct connection
        // runs it at once.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    EXPECT_TRUE(boardview::doSavePositionData(nullptr));
    const fs::path file = root.path() / "line7.NCD";
    ASSERT_TRUE(fs::exists(file)) << "the extension is added";
    // Binary mode keeps the bytes as written, so the lone carriage return at the end of the record
    // can be checked.
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    // The fields follow the form's text: X, Y, W, Z, an empty symbol and the name.
    EXPECT_EQ(s.str(), "00020,00040,000,-1,,MainMarker\r");
}

} // namespace
} // namespace q7n::test

// The model variation editor driven offscreen while its modal loop runs: nothing reaches the disk
// before accept, ticks, header sorting, the split view, and the CSV exchange.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>

#include <fstream>
#include <functional>

#include "files/panels/tests/variation_fixture.h"
#include "files/panels/variation_editor.h"
#include "files/panels/variation_name_sheet.h"
#include "imaging/numeric/image_debug.h"

namespace q7n::test {
namespace {

// Runs the variation editor through scripted sessions and compares the files and the editor's
// state with what each session should leave. Except in the split view test, a step handed to
// runEditor acts inside the modal loop and must finish with action 1 (accept) or 2 (cancel), or
// openEditor does not return. The other action numbers used are 100 to add, 101 to delete, 10 to
// jump, 12 to export, 15 to import, and 13 and 14 to show and hide all columns. Records are
// addressed by index, while the tables may show them in another order, so helpers translate
// between the two.
class VariationEditorTest : public VariationTest {
protected:
    // Opens the editor and runs step inside its modal loop once the window is up; step ends the
    // editor itself (accept or cancel). The editor's result.
    int runEditor(files::ModelVariationEditor& editor, std::function<void()> step) {
        // Has to be arranged before openEditor, which blocks until the editor is ended. The
        // callback answers false while the window is still hidden, so step cannot act on an editor
        // that is not up yet.
        whenReady(&editor, [&editor, step = std::move(step)] {
            if (!editor.isVisible()) return false;
            step();
            return true;
        });
        return editor.openEditor();
    }
    // The sheet the editor shows, once it is up.
    static files::ModelVariationInputName* sheetOf(files::ModelVariationEditor& editor) {
        // Hidden sheets are passed over, so a sheet dismissed earlier is not taken for the current
        // one. Null means that no name is being asked for, which the limit test relies on.
        for (auto* s : editor.findChildren<files::ModelVariationInputName*>())
            if (s->isVisible()) return s;
        return nullptr;
    }
    static void addVariation(files::ModelVariationEditor& editor, const char* name) {
        // The action returns with the sheet still open; the name is taken only when OK is clicked.
        // A failed assertion leaves just this helper, not the calling test.
        editor.myAction(100);
        auto* sheet = sheetOf(editor);
        ASSERT_NE(sheet, nullptr);
        sheet->textField()->setText(QString::fromUtf8(name));
        sheet->okButton()->click();
    }
    // Ticks the box of an object row in a record's column through the table.
    static void tick(files::ModelVariationEditor& editor, std::size_t row, int record, bool on) {
        QAbstractItemModel* m = editor.tableView()->model();
        int column = -1;
        // The header's user role carries the record index. Columns 0 and 1 hold the object's
        // texts, and a header without that role converts to 0, which would pass for record 0;
        // hence the c >= 2 condition.
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal, Qt::UserRole).toInt() == record && c >= 2) column = c;
        ASSERT_GE(column, 2);
        int viewRow = -1;
        const auto rows = editor.objectRows();
        // objectRows lists object indexes in display order, so the position where the value is
        // found is the view row. If it holds {1, 0}, object 0 is ticked in view row 1.
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (rows[r] == row) viewRow = int(r);
        ASSERT_GE(viewRow, 0);
        m->setData(m->index(viewRow, column), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
    static int columnOf(files::ModelVariationEditor& editor, int record) {
        QAbstractItemModel* m = editor.tableView()->model();
        for (int c = 2; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal, Qt::UserRole).toInt() == record) return c;
        // A record without a column gives -1, which the caller's check for at least 2 rejects.
        return -1;
    }
    void writeText(const std::filesystem::path& path, const std::string& text) {
        // The temporary stream is closed at the end of the statement, so the whole text is in the
        // file before the editor reads it. Binary mode keeps the line ends as written.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    static std::string readText(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(VariationEditorTest, AddTickDeleteThenCancelLeavesEveryFile) {
    OBJ** a = object();
    object(Rect{50, 50, 60, 60});
    const std::string v1 = variation("V1", {a});
    variation("V2");
    // Names and bytes of the files are taken before the editor exists, so the later comparison
    // notices a rewritten file as well as an added or deleted one.
    const auto before = snapshot();
    files::ModelVariationEditor editor;
    const int result = runEditor(editor, [&] {
        addVariation(editor, "V3");
        ASSERT_EQ(editor.model().records().size(), 3u);
        editor.myAction(13); // show every column
        // The new V3 is record 2, after V1 and V2. One tick goes to the unsaved variation and one
        // to V1, which has a file, so cancelling must drop both kinds of change.
        tick(editor, 0, 2, true);
        tick(editor, 1, 0, true);
        // Delete V2 (answered OK), then cancel.
        presenter.answer = 0;
        // The table row of V2 is looked up by name because the display order need not be the
        // record order. Deletion only marks the record, so V2 can still be found at index 1
        // afterwards.
        const auto rows = editor.variationRows();
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (editor.model().records()[std::size_t(rows[r])].name == "V2")
                editor.variationTableView()->selectRow(int(r));
        editor.myAction(101);
        EXPECT_TRUE(editor.model().records()[1].removed);
        // The deleted variation's name stays taken while the editor is open.
        editor.myAction(100);
        auto* sheet = sheetOf(editor);
        ASSERT_NE(sheet, nullptr);
        sheet->textField()->setText(QStringLiteral("V2"));
        EXPECT_FALSE(sheet->okButton()->isEnabled());
        sheet->cancelButton()->click();
        editor.myAction(2);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(snapshot(), before);
    // V1 still lists only the first object, although the second was ticked for it in the editor.
    EXPECT_EQ(leftOutIn(v1), std::vector<files::ObjectId>{files::objectIdOf(a)});
}

TEST_F(VariationEditorTest, AcceptWritesAddsAndDeletes) {
    OBJ** a = object();
    OBJ** b = object(Rect{50, 50, 60, 60});
    const std::string v1 = variation("V1", {a});
    const std::string v2 = variation("V2");
    files::ModelVariationEditor editor;
    const int result = runEditor(editor, [&] {
        addVariation(editor, "V3");
        // Object 1 is b and record 2 is the new V3. No action 13 comes first, so this also
        // requires an added variation to get its column at once; otherwise tick would find none
        // and fail.
        tick(editor, 1, 2, true);
        presenter.answer = 0;
        editor.model().deleteVariation(1);
        editor.myAction(1);
    });
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(std::filesystem::exists(v2));
    // The deleted V2 is gone from the names as well as from the folder. The new file is called
    // P_V3, from the program's name and the variation's.
    const auto names = files::currentVariationNames();
    EXPECT_EQ(names, (std::vector<std::string>{"V1", "V3"}));
    EXPECT_EQ(leftOutIn(v1), std::vector<files::ObjectId>{files::objectIdOf(a)});
    EXPECT_EQ(leftOutIn((folder() / "P_V3").string()), std::vector<files::ObjectId>{files::objectIdOf(b)});
}

TEST_F(VariationEditorTest, TickUntickTickLeavesOneId) {
    OBJ** a = object();
    const std::string v1 = variation("V1");
    files::ModelVariationEditor editor;
    runEditor(editor, [&] {
        editor.myAction(13); // show every column
        tick(editor, 0, 0, true);
        tick(editor, 0, 0, false);
        tick(editor, 0, 0, true);
        editor.myAction(1);
    });
    EXPECT_EQ(leftOutIn(v1), std::vector<files::ObjectId>{files::objectIdOf(a)});

    // Unticking removes every copy of the id.
    files::VariationEditorModel model;
    // The accepted file already lists the object, so the model opens with it ticked and the next
    // tick meets an id that is there. The single untick must still leave the list empty.
    model.open();
    model.setTicked(0, 0, true);
    model.setTicked(0, 0, false);
    EXPECT_FALSE(model.ticked(0, 0));
    EXPECT_TRUE(model.records()[0].ids[0].empty());
}

TEST_F(VariationEditorTest, HeaderClickSortsTickedObjectsFirstAndAgainLast) {
    std::vector<OBJ**> objs;
    for (int i = 0; i < 4; ++i) objs.push_back(object(Rect{short(10 * i), 10, short(10 * i + 5), 20}));
    // Objects 1 and 3 are ticked, so neither the creation order nor its reverse already has the
    // ticked ones together; only a real sort gives the expected results.
    variation("V1", {objs[1], objs[3]});
    files::ModelVariationEditor editor;
    std::vector<std::vector<bool>> orders;
    runEditor(editor, [&] {
        editor.myAction(13);
        const int column = columnOf(editor, 0);
        ASSERT_GE(column, 2);
        for (int click = 0; click < 2; ++click) {
            // Emitting the header's signal stands in for a mouse click on that column. The same
            // column is used twice, since it is the second click that reverses the order.
            editor.tableView()->horizontalHeader()->sectionClicked(column);
            std::vector<bool> ticked;
            for (std::size_t row : editor.objectRows()) ticked.push_back(editor.model().ticked(row, 0));
            orders.push_back(ticked);
        }
        editor.myAction(2);
    });
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0], (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(orders[1], (std::vector<bool>{false, false, true, true}));
}

TEST_F(VariationEditorTest, SplitViewGrowsTheSecondPane) {
    files::ModelVariationEditor editor;
    editor.show();
    QSplitter* split = editor.tableSplitView();
    // The window sized so that the panes have 700 points between them.
    const int around = editor.width() - split->width();
    editor.resize(700 + split->handleWidth() + around, 400);
    QCoreApplication::processEvents();
    split->setSizes({300, 400});
    ASSERT_EQ(split->sizes(), (QList<int>{300, 400}));
    editor.resize(editor.width() + 100, 400);
    // The layout passes the new size on through events, so the pane sizes are read only after
    // these have been handled.
    QCoreApplication::processEvents();
    EXPECT_EQ(split->sizes(), (QList<int>{300, 500}));
    // Taking 200 from the second pane's 500 leaves 300, above the minimum of 150, so the first
    // pane still keeps its 300.
    editor.resize(editor.width() - 200, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(split->sizes(), (QList<int>{300, 300}));
    editor.hide();
}

TEST_F(VariationEditorTest, ExportWithNoColumnShownAndItsImportChangeNothing) {
    object();
    object(Rect{50, 50, 60, 60});
    variation("V1");
    const auto csv = root.path() / "variation.csv";
    files::ModelVariationEditor editor;
    // The same path answers both the export and the import, so the import reads exactly what the
    // export wrote.
    editor.chooseFile = [&](bool) { return std::optional<std::filesystem::path>(csv); };
    std::size_t recordsAfterImport = 0;
    runEditor(editor, [&] {
        editor.myAction(14); // hide every column
        editor.myAction(12);
        editor.myAction(15);
        recordsAfterImport = editor.model().records().size();
        editor.myAction(2);
    });
    const std::string text = readText(csv);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.substr(0, text.find('\n')), "side,id,symbol name,stamp name");
    std::size_t lines = 0;
    // Steps from one line end to the next, starting after the header and stopping at the line end
    // that closes the text. Each object line must end in a comma even though no variation column
    // follows; two objects give two lines.
    for (std::size_t at = text.find('\n'); at + 1 < text.size(); at = text.find('\n', at + 1)) {
        const std::size_t end = text.find('\n', at + 1);
        EXPECT_EQ(text[end - 1], ',') << text.substr(at + 1, end - at - 1);
        ++lines;
    }
    EXPECT_EQ(lines, 2u);
    EXPECT_EQ(recordsAfterImport, 1u);
}

TEST_F(VariationEditorTest, ImportThenCancelLeavesTheOldFilesAndAcceptReplacesThem) {
    OBJ** a = object();
    OBJ** b = object(Rect{50, 50, 60, 60});
    OBJ** c = object(Rect{70, 70, 80, 80});
    const std::string v1 = variation("V1", {a});
    const auto before = snapshot();
    const auto csv = root.path() / "in.csv";
    const auto id = [](OBJ** o) { return files::objectIdText(files::objectIdOf(o)); };
    // "0 " counts as "0"; "00" and an empty field as inspected.
    writeText(csv, "side,id,symbol name,stamp name,N1,N2\n"
                   "A,\"" +
                       id(a) +
                       "\",\"R1\",\"\",0 ,1\n"
                       "A,\"" +
                       id(b) +
                       "\",\"R2\",\"\",00,0\n"
                       "A,\"" +
                       id(c) + "\",\"R3\",\"\",,1\n");
    // The cancelled pass has to come first, because the accepted one replaces the files that the
    // snapshot was taken of. Each pass uses a new editor and so starts from what is on disk.
    for (bool accept : {false, true}) {
        files::ModelVariationEditor editor;
        editor.chooseFile = [&](bool) { return std::optional<std::filesystem::path>(csv); };
        std::vector<std::string> shown;
        runEditor(editor, [&] {
            editor.myAction(15);
            // Goes through the displayed rows rather than all records, so V1 must have left the
            // table as soon as the import is done, before either closing action.
            for (int r : editor.variationRows())
                shown.push_back(editor.model().records()[std::size_t(r)].name);
            editor.myAction(accept ? 1 : 2);
        });
        EXPECT_EQ(shown, (std::vector<std::string>{"N1", "N2"}));
        if (!accept) {
            EXPECT_EQ(snapshot(), before);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(v1));
    EXPECT_EQ(files::currentVariationNames(), (std::vector<std::string>{"N1", "N2"}));
    // A field of 0 leaves the object out. Column N1 reads "0 ", "00" and empty for a, b and c, so
    // only a is left out; N2 reads 1, 0 and 1, so only b is.
    EXPECT_EQ(leftOutIn((folder() / "P_N1").string()), std::vector<files::ObjectId>{files::objectIdOf(a)});
    EXPECT_EQ(leftOutIn((folder() / "P_N2").string()), std::vector<files::ObjectId>{files::objectIdOf(b)});
}

TEST_F(VariationEditorTest, TheCurrentVariationCannotBeDeletedAndTheLimitHolds) {
    object();
    // Makes V1 the variation in use, which is what must block its deletion; the record staying
    // unmarked and the first message show the refusal.
    files::ModelVariation::defaultObject().setVariationPath(variation("V1"));
    files::ModelVariationEditor editor;
    runEditor(editor, [&] {
        editor.variationTableView()->selectRow(0);
        editor.myAction(101);
        EXPECT_FALSE(editor.model().records()[0].removed);
        // Fills up to the limit through the model, without a sheet for each name. V1 counts too,
        // so with a limit of 400 this adds X1 to X399, and the next add must bring a message and
        // no sheet.
        for (int i = int(editor.model().records().size()); i < files::ModelVariation::variationLimit(); ++i)
            editor.model().addVariation("X" + std::to_string(i));
        editor.myAction(100);
        EXPECT_EQ(sheetOf(editor), nullptr);
        editor.myAction(2);
    });
    ASSERT_EQ(presenter.messages.size(), 2u);
    EXPECT_EQ(presenter.messages[0], "Can't delete variation.");
    EXPECT_EQ(presenter.messages[1], "Not permitted to add more than 400 variations");
}

TEST_F(VariationEditorTest, OpeningWithoutVariationsAsksForTheFirstName) {
    object();
    files::ModelVariationEditor editor;
    std::string message;
    const int result = runEditor(editor, [&] {
        // No variation file was made, so the editor puts up the name sheet by itself. Pending
        // events are handled first to let it appear. Cancelling the sheet leaves the editor open
        // with no records, so it still has to be ended.
        QCoreApplication::processEvents();
        auto* sheet = sheetOf(editor);
        ASSERT_NE(sheet, nullptr);
        sheet->cancelButton()->click();
        EXPECT_TRUE(editor.model().records().empty());
        editor.myAction(2);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(VariationEditorTest, CellsShowSymbolOrPositionAndTheStampsLastName) {
    q7n::prefs::write<SInt32>(kPrefSeparatorChar, SInt32(':'));
    {
        // The stamp is made on the stamp side and shares number 7 with the object made below,
        // which is how its name reaches the cell. With ':' as separator, "LIB:CHIP:R0603" is shown
        // as its last part, "R0603".
        SideScope scope(kSideStamp);
        OBJ** stamp = newObj();
        (**stamp).stampNo = 7;
        const char name[] = "LIB:CHIP:R0603";
        // sizeof counts the terminating zero, so the stored name is 15 bytes and ends properly.
        Handle h = NewHandleClear(long(sizeof name));
        std::memcpy(*h, name, sizeof name);
        (**stamp).dataHandle = HandleToId(h);
    }
    OBJ** named = object();
    (**named).stampNo = 7;
    clearInfo(named);
    setObjSymbol(named, "R12", 0);
    OBJ** placed = object(Rect{50, 50, 60, 60});
    // This object has an information record but no symbol, so its cell falls back to the position.
    // The text gives the second value of the point first: {1500, -20} becomes "(-20,1500)".
    clearInfo(placed);
    object(Rect{70, 70, 80, 80}); // no information record, no stamp
    hooks::Hooks<files::VariationShellHooks>::get().realPosition = [placed](OBJ** o) {
        return o == placed ? LongPoint{1500, -20} : LongPoint{};
    };
    variation("V1");
    files::ModelVariationEditor editor;
    std::vector<std::pair<std::string, std::string>> cells;
    // Rows are read in display order, so the sorting is checked along with the texts. "---" comes
    // before "R12" by character order, while the object without a record is last although its text
    // is empty.
    runEditor(editor, [&] {
        QAbstractItemModel* m = editor.tableView()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            cells.emplace_back(m->data(m->index(r, 0)).toString().toStdString(),
                               m->data(m->index(r, 1)).toString().toStdString());
        editor.myAction(2);
    });
    // Sorted by symbol: the objects with records first by their texts, then the others.
    EXPECT_EQ(cells, (std::vector<std::pair<std::string, std::string>>{
                         {"--- (-20,1500)", "---"}, {"R12", "R0603"}, {"", "---"}}));
}

TEST_F(VariationEditorTest, JumpHighlightsTheObjectForASecond) {
    OBJ** a = object();
    (**a).moveX = 1200;
    (**a).moveY = -300;
    variation("V1");
    // Both lists are declared before the editor, so they are still alive if a hook is called while
    // the editor is being destroyed.
    std::vector<std::pair<long, long>> moves;
    std::vector<OBJ**> highlighted;
    auto& shell = hooks::Hooks<files::VariationShellHooks>::get();
    hooks::Hooks<numeric::ImageDebugHooks>::Scoped debugScope;
    hooks::Hooks<numeric::ImageDebugHooks>::get().Aptp = [&](long x, long y) {
        moves.emplace_back(x, y);
        return true;
    };
    shell.setPackInObj = [&](OBJ** o) { highlighted.push_back(o); };
    files::ModelVariationEditor editor;
    bool highlightedThen = false;
    runEditor(editor, [&] {
        // The jump works on the current row, so one is chosen first. The flag is copied inside the
        // step because closing the editor clears it.
        editor.tableView()->setCurrentIndex(editor.tableView()->model()->index(0, 0));
        editor.myAction(10);
        highlightedThen = editor.highlighting();
        editor.myAction(2);
    });
    EXPECT_EQ(moves, (std::vector<std::pair<long, long>>{{1200, -300}}));
    EXPECT_TRUE(highlightedThen);
    EXPECT_FALSE(editor.highlighting()) << "closing ends the highlight";
    // One call comes before the one that marks a, and the last call passes null, so no object
    // stays highlighted once the editor has closed.
    ASSERT_GE(highlighted.size(), 3u);
    EXPECT_EQ(highlighted[1], a);
    EXPECT_EQ(highlighted.back(), nullptr);
}

} // namespace
} // namespace q7n::test

// The symbol panels: the modal entry of one object's symbol and comment, which can also give the
// comment to every object of the same stamp on both board sides, and the modeless find list of
// the current side's symbols, from which the operator goes to an object. Each is one shared
// panel, its texts from the string table of its own name. Main thread only.
#pragma once

#include <QPointer>
#include <vector>

#include "editor/params/symbols.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/panel_pieces.h"

class QTableWidget;

namespace q7n::params {

enum InputObjSymbolTag : int {
    kSymbolOK = 1,
    kSymbolCancel = 2,
    kSymbolField = 3,
    kCommentField = 4,
    kCommentToStamp = 7, // OK, and the comment to every object of the stamp
    kSymbolWriteBack = 12345,
};

enum FindSymbolTag : int {
    kFindClose = 1,
    kFindGo = 2,
    kFindRebuild = 4,
};

class inputObjSymbol final : public ui::MyDITL, public ui::SharedPanel<inputObjSymbol> {
public:
    // Without an application: "failed to load inputObjSymbol nib".
    inputObjSymbol();
    ~inputObjSymbol() override;

    // One modal run on the object; true.
    bool open_inputObjSymbol(OBJ** obj);
    bool setUp();
    void myAction(int tag);
    bool windowShouldClose();

    QDialog* window() const { return _window; }

private:
    void build();
    void store(bool toStamp);

    QPointer<ui::CloseBoxDialog> _window;
    OBJ** selobj_ = nullptr;
};

class doFindSymbol final : public ui::MyDITL, public ui::SharedPanel<doFindSymbol> {
public:
    // Without an application: "failed to load doFindSymbol nib".
    doFindSymbol();
    ~doFindSymbol() override;

    // Fills the list and shows the panel in front; it stays open without a modal run.
    bool open_doFindSymbol();
    // The list built anew from the current side, none selected.
    void setUp();
    void myAction(int tag);
    void close();

    QWidget* window() const { return _window; }
    QTableWidget* tableView() const { return mTableView; }
    const std::vector<SymbolRow>& rows() const { return mController; }

private:
    void build();
    void goToSelected();

    QPointer<ui::CloseBoxDialog> _window;
    QTableWidget* mTableView = nullptr;
    std::vector<SymbolRow> mController;
};

// The board view's entries: the symbol panel on an object (false only without a panel), the find
// panel, and its refresh on every screen flush while it is visible.
bool Open_inputObjSymbol(OBJ** obj);
bool Open_doFindSymbol(OBJ** obj);
void UpdateFindSymbolVuzo();

} // namespace q7n::params

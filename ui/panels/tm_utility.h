// The localisation of the newer panels: each panel hands its window (or a view tree) here once its
// layout is loaded, and every visible text is replaced by its entry in a strings table of the
// resources (resources/strings/<table>.json; no table: "Localizable"). A text without an entry
// keeps its own wording.
//
// The walk goes by what each widget stands for (classNameOf, ui/panels/my_ditl.h), first match
// wins: a tab view translates its tab labels and walks each page; a box translates its title and
// walks its children; any other container walks its children and is not translated itself; a
// pop-up button ("NSPopUpButton" exactly) translates every item; other buttons their title; text
// fields their text; a table its header texts, with the tool tip of the entry "<header>_TIP" when
// there is one; a form the titles of its rows; a matrix its cells; a segmented control (a tab bar
// of its own) its segment labels and tool tips. The parts Qt builds inside a control (a table's
// scroll bars, a combo box's list) are not subviews of the panel and are never walked.
//
// The class also resolves paths against a base the way the panels' stored file references do.
// Main thread only.
#pragma once

#include <QString>

#include <string>
#include <string_view>

class QTableWidget;
class QToolBar;
class QWidget;

namespace q7n::ui {

class TMUtility {
public:
    // The entry of key in the table (empty: the default table); the key itself without one.
    static QString localizedStringForKey(const QString& key, const QString& table);
    // Localises the view and its subviews (see above).
    static void localizeRootView(QWidget* view, const QString& table);
    // The window's title, then its content (a main window's central widget, else the window), then
    // its toolbar.
    static void localizeWindow(QWidget* window, const QString& table);
    // Localises the view of every item that has one (the item's own label is left alone); null
    // does nothing.
    static void localizeToolbar(QToolBar* toolbar, const QString& table);
    // Every item title of the column's pop-up button cells (cell widgets that stand for
    // "NSPopUpButton"); other cells, a null table or a column out of range: nothing.
    static void localizeTableColumn(QTableWidget* table, int column, const QString& stringsTable);

    // The relative path resolved against the base (both with the tilde expanded and percent
    // escaped as URLs): the resolved URL's path; when the base forms no URL, the relative path
    // (tilde expanded).
    static std::string absolutePath(std::string_view base, std::string_view relative);
    // The path relative to the base (tilde expanded), percent escapes removed.
    static std::string urlPathRelativeToPath(std::string_view path, std::string_view base);
};

} // namespace q7n::ui

/*
 * Replaces the texts of a live widget tree in place with their entries from a strings table, and
 * separately converts between absolute and relative file paths. localizeWindow sets the title,
 * hands the content to localizeRootView and then the toolbars to localizeToolbar. localizeRootView
 * classifies a widget, recurses while there are subviews, and otherwise leaves the widget to
 * localizeLeafView. The text a widget currently shows is the lookup key, so a second pass looks up
 * the translated wording, not the original key. The path functions share only tildeExpanded and
 * pathEscaped, and no state is kept between calls.
 */
#include "ui/panels/tm_utility.h"

#include <QAbstractItemModel>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QWidgetAction>

#include <cstdlib>
#include <filesystem>
#include <pwd.h>

#include "platform/resources/resources.h"
#include "ui/panels/my_ditl.h"

namespace {

using q7n::ui::TMUtility;

// What a widget is to the localisation walk.
enum class LocalizeKind {
    Tab,
    Box,
    Container,
    PopUp,
    Button,
    TextField,
    Table,
    Form,
    Matrix,
    Segmented,
    Leaf
};

// The order of the tests decides the result. The "NSForm" and "NSMatrix" names are checked before
// the Qt casts, since the widget's Qt class does not settle those kinds. QScrollArea and the item
// views must come before QAbstractScrollArea, their common base class, or they would end as Leaf
// and go untranslated.
LocalizeKind localizeKindOf(QWidget* w) {
    const QString name = q7n::ui::classNameOf(w);
    if (qobject_cast<QTabWidget*>(w)) return LocalizeKind::Tab;
    if (qobject_cast<QGroupBox*>(w) || name == QLatin1String("NSBox")) return LocalizeKind::Box;
    if (name == QLatin1String("NSForm")) return LocalizeKind::Form;
    if (name == QLatin1String("NSMatrix")) return LocalizeKind::Matrix;
    // A combo box under another class name counts as a Button, so only its current item is
    // translated, not its whole list.
    if (qobject_cast<QComboBox*>(w))
        return name == QLatin1String("NSPopUpButton") ? LocalizeKind::PopUp : LocalizeKind::Button;
    if (qobject_cast<QAbstractButton*>(w)) return LocalizeKind::Button;
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QLabel*>(w)) return LocalizeKind::TextField;
    if (qobject_cast<QTableView*>(w) || qobject_cast<QTreeView*>(w)) return LocalizeKind::Table;
    if (qobject_cast<QTabBar*>(w)) return LocalizeKind::Segmented;
    if (qobject_cast<QScrollArea*>(w)) return LocalizeKind::Container;
    // Controls whose children are their own parts, and the bars a window localises apart.
    if (qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
        qobject_cast<QAbstractSlider*>(w) || qobject_cast<QProgressBar*>(w) || qobject_cast<QToolBar*>(w) ||
        qobject_cast<QMenuBar*>(w) || qobject_cast<QStatusBar*>(w))
        return LocalizeKind::Leaf;
    // An unrecognised widget is treated as a container, so its children are still reached.
    return LocalizeKind::Container;
}

// The subviews of the panel under a widget: its child widgets (a scroll area's document), never a
// control's own parts nor windows of their own.
std::vector<QWidget*> localizeSubviews(QWidget* w, LocalizeKind kind) {
    // An empty result sends the widget to localizeLeafView; a non-empty one makes localizeRootView
    // walk the children instead. Kinds that fall to the default therefore always get their own
    // leaf handling.
    std::vector<QWidget*> out;
    switch (kind) {
    case LocalizeKind::Box:
    case LocalizeKind::Container:
    case LocalizeKind::Button:
    case LocalizeKind::TextField:
        break;
    default:
        return out;
    }
    // A scroll area's direct children are its viewport and scroll bars, so only the document
    // widget is returned. Without a document the list is empty and the leaf step does nothing for
    // a Container.
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
        if (scroll->widget()) out.push_back(scroll->widget());
        return out;
    }
    for (QObject* child : w->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Dialogs and pop-ups can be children by ownership yet are windows of their own, so they
        // are left out.
        if (widget && !widget->isWindow()) out.push_back(widget);
    }
    return out;
}

QString textTranslated(const QString& text, const QString& table) {
    return TMUtility::localizedStringForKey(text, table);
}

void localizeTableHeader(QAbstractItemView* view, const QString& table) {
    QAbstractItemModel* model = view->model();
    if (!model) return;
    for (int section = 0; section < model->columnCount(); ++section) {
        // The header text itself is the key: a column headed "Name" looks up "Name" and then
        // "Name_TIP". Both keys are taken before the header is overwritten.
        const QString key = model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        const QString tipKey = key + QStringLiteral("_TIP");
        const QString header = textTranslated(key, table);
        model->setHeaderData(section, Qt::Horizontal, header, Qt::DisplayRole);
        // Without this test a blank column would go on to look up the bare key "_TIP".
        if (header.isEmpty()) continue;
        const QString tip = textTranslated(tipKey, table);
        // A tool tip only from an entry of its own; a model that keeps no header tool tips refuses.
        if (tip != tipKey) model->setHeaderData(section, Qt::Horizontal, tip, Qt::ToolTipRole);
    }
}

// The static casts here rely on localizeKindOf having already proved the widget's type, so pass
// the kind it returned for this same widget.
void localizeLeafView(QWidget* w, LocalizeKind kind, const QString& table) {
    switch (kind) {
    case LocalizeKind::PopUp: {
        auto* popUp = static_cast<QComboBox*>(w);
        for (int i = 0; i < popUp->count(); ++i)
            popUp->setItemText(i, textTranslated(popUp->itemText(i), table));
        break;
    }
    case LocalizeKind::Button:
        // This kind covers real buttons and combo boxes not named "NSPopUpButton". A combo box
        // with nothing selected has index -1 and is skipped.
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(textTranslated(button->text(), table));
        else if (auto* other = qobject_cast<QComboBox*>(w); other && other->currentIndex() >= 0)
            other->setItemText(other->currentIndex(), textTranslated(other->currentText(), table));
        break;
    case LocalizeKind::TextField:
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->setText(textTranslated(edit->text(), table));
        else if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(textTranslated(label->text(), table));
        break;
    case LocalizeKind::Table:
        localizeTableHeader(static_cast<QAbstractItemView*>(w), table);
        break;
    case LocalizeKind::Form:
        // Row titles are found through the layout, so a form without a QFormLayout is left
        // unchanged, as are rows that have no label item.
        if (auto* form = qobject_cast<QFormLayout*>(w->layout()))
            for (int row = 0; row < form->rowCount(); ++row)
                if (QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole))
                    if (auto* title = qobject_cast<QLabel*>(item->widget()))
                        title->setText(textTranslated(title->text(), table));
        break;
    case LocalizeKind::Matrix:
        for (QObject* cell : q7n::ui::matrixCells(w))
            if (auto* button = qobject_cast<QAbstractButton*>(cell))
                button->setText(textTranslated(button->text(), table));
        break;
    case LocalizeKind::Segmented: {
        auto* segments = static_cast<QTabBar*>(w);
        for (int i = 0; i < segments->count(); ++i) {
            segments->setTabText(i, textTranslated(segments->tabText(i), table));
            // A segment without a tool tip stays without one, because an empty key comes back
            // empty.
            segments->setTabToolTip(i, textTranslated(segments->tabToolTip(i), table));
        }
        break;
    }
    default:
        break;
    }
}

// "~" and "~user" at the start of a path become the home folder.
std::string tildeExpanded(std::string_view path) {
    // Only a leading tilde counts; "a/~b" is returned unchanged.
    if (path.empty() || path.front() != '~') return std::string(path);
    // For "~ann/x" the slash is at 4 and the user is the 3 characters "ann". For "~/x" and a lone
    // "~" the user is empty, which means the current user.
    const std::size_t slash = path.find('/');
    const std::string user(
        path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
    std::string home;
    if (user.empty()) {
        if (const char* h = std::getenv("HOME")) home = h;
    } else if (const passwd* pw = ::getpwnam(user.c_str())) {
        // getpwnam returns storage that a later call may overwrite, so the folder is copied at
        // once.
        home = pw->pw_dir;
    }
    // Reached with no home when HOME is unset or empty or the user is unknown; the path then keeps
    // its tilde.
    if (home.empty()) return std::string(path);
    // The remainder keeps its slash, so "/home/ann" and "/x" join without adding one.
    return home + std::string(slash == std::string_view::npos ? std::string_view() : path.substr(slash));
}

// A path written as a URL's path: every byte outside the unreserved characters and the path's
// own separators escaped, so that "?" and "#" stay part of the path.
QByteArray pathEscaped(const std::string& path) {
    // A percent sign is escaped too, so "50% #1.png" becomes "50%25%20%231.png" and decodes back
    // to the same name.
    return QUrl::toPercentEncoding(QString::fromStdString(path), "!$&'()*+,;=:@/");
}

} // namespace

namespace q7n::ui {

QString TMUtility::localizedStringForKey(const QString& key, const QString& table) {
    // Blank texts return before the lookup, so they stay blank whatever the table holds.
    if (key.isEmpty()) return key;
    const std::string tableName = table.isEmpty() ? std::string("Localizable") : table.toStdString();
    const auto hit = res::localizedString(key.toStdString(), tableName);
    // An entry that exists but is empty still counts as a hit and blanks the text.
    return hit ? QString::fromStdString(*hit) : key;
}

void TMUtility::localizeRootView(QWidget* view, const QString& table) {
    if (!view) return;
    const LocalizeKind kind = localizeKindOf(view);
    if (kind == LocalizeKind::Tab) {
        // Pages are taken from the tab widget itself, so hidden pages are translated too and its
        // inner tab bar and page stack are not walked.
        auto* tabs = static_cast<QTabWidget*>(view);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setTabText(i, textTranslated(tabs->tabText(i), table));
            localizeRootView(tabs->widget(i), table);
        }
        return;
    }
    if (kind == LocalizeKind::Box) {
        // A widget that is a box only by its class name has no group box title to set; its
        // children are still walked.
        if (auto* box = qobject_cast<QGroupBox*>(view)) box->setTitle(textTranslated(box->title(), table));
    }
    const std::vector<QWidget*> subviews = localizeSubviews(view, kind);
    if (!subviews.empty()) {
        for (QWidget* subview : subviews) localizeRootView(subview, table);
        // A widget with subviews stops here, so its own text is not translated; only childless
        // widgets reach the leaf step.
        return;
    }
    localizeLeafView(view, kind, table);
}

void TMUtility::localizeWindow(QWidget* window, const QString& table) {
    if (!window) return;
    window->setWindowTitle(textTranslated(window->windowTitle(), table));
    auto* main = qobject_cast<QMainWindow*>(window);
    // A main window without a central widget passes null, which localizeRootView ignores. In any
    // other window the walk meets the toolbars as Leaf and leaves them, so the loop below handles
    // them in both cases. Only toolbars that are direct children of the window are found.
    localizeRootView(main ? main->centralWidget() : window, table);
    for (QToolBar* toolbar : window->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
        localizeToolbar(toolbar, table);
}

void TMUtility::localizeToolbar(QToolBar* toolbar, const QString& table) {
    if (!toolbar) return;
    // Plain actions are skipped; widgetForAction may give null, which localizeRootView accepts.
    for (QAction* action : toolbar->actions())
        if (qobject_cast<QWidgetAction*>(action)) localizeRootView(toolbar->widgetForAction(action), table);
}

void TMUtility::localizeTableColumn(QTableWidget* tableView, int column, const QString& stringsTable) {
    if (!tableView || column < 0 || column >= tableView->columnCount()) return;
    for (int row = 0; row < tableView->rowCount(); ++row) {
        // A cell without a widget gives null here and is skipped with the other kinds of cell.
        auto* popUp = qobject_cast<QComboBox*>(tableView->cellWidget(row, column));
        if (!popUp || classNameOf(popUp) != QLatin1String("NSPopUpButton")) continue;
        for (int i = 0; i < popUp->count(); ++i)
            popUp->setItemText(i, textTranslated(popUp->itemText(i), stringsTable));
    }
}

std::string TMUtility::absolutePath(std::string_view base, std::string_view relative) {
    // Both sides are escaped before they become URLs and decoded once at the end, so special
    // characters in file names survive the round trip.
    const QByteArray escapedBase = pathEscaped(tildeExpanded(base));
    const std::string plainRelative = tildeExpanded(relative);
    const QUrl baseUrl(QString::fromLatin1(escapedBase), QUrl::StrictMode);
    // Without a base the relative path is used as it is (escaped, it would name another file).
    if (escapedBase.isEmpty() || !baseUrl.isValid()) return plainRelative;
    const QUrl relativeUrl(QString::fromLatin1(pathEscaped(plainRelative)), QUrl::StrictMode);
    // URL rules drop whatever follows the base's last slash: "x.png" against "/jobs/a" gives
    // "/jobs/x.png", but against "/jobs/a/" it gives "/jobs/a/x.png". Dot segments are folded, and
    // a relative path that starts with a slash, or did so after tilde expansion, replaces the base
    // path.
    return baseUrl.resolved(relativeUrl).path(QUrl::FullyDecoded).toStdString();
}

std::string TMUtility::urlPathRelativeToPath(std::string_view path, std::string_view base) {
    const std::filesystem::path full{std::string(path)};
    // Purely textual: the disk is not read and symbolic links are not followed. Here the base
    // counts as a folder even without a final slash, unlike in absolutePath, so
    // "/jobs/a/x%20y.png" against "/jobs" gives "a/x y.png". Only the base has its tilde expanded.
    const std::filesystem::path relative =
        full.lexically_relative(std::filesystem::path(tildeExpanded(base)));
    // The relative form is empty when the two cannot be related, such as an absolute path against
    // a relative base; the full path is then used.
    const std::string text = relative.empty() ? full.string() : relative.string();
    return QUrl::fromPercentEncoding(QByteArray::fromStdString(text)).toStdString();
}

} // namespace q7n::ui

// The OCR setting editor's sheets.
//
// Invariants: the rows (the sets) live in the sheet's own array while it is open; the table shows
// them and its edits go back into them at once, so that the handler always receives what the
// table shows. Closing empties the array before the handler runs, and nothing the table does
// after that (a late editor commit) reaches the handed-back data.
#include "checks/matching/panels/ocr_format_sheets.h"

#include <QAbstractItemDelegate>
#include <QColor>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

#include "checks/matching/ocr_format.h"
#include "platform/base/mac_types.h"

namespace q7n::matching {

// A table whose open cell editor can be committed or dropped from outside (OK and Cancel).
class OCRSheetTable final : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    void endEditing(bool commit) {
        for (QWidget* w : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!w->isVisible()) continue;
            if (commit) commitData(w);
            closeEditor(w, commit ? QAbstractItemDelegate::NoHint : QAbstractItemDelegate::RevertModelCache);
        }
    }
};

// The dialog of a sheet: the table over a row of buttons; its close box and Escape cancel.
struct OCRSheetParts {
    QPointer<QDialog> dialog;
    OCRSheetTable* table = nullptr;
};

namespace {

constexpr const char* kOCRLetterColumn = "Letter";
const QColor kOCRLiteralLetterBack(0xE0, 0xE0, 0xE0);

OCRSheetParts makeOCRSheet(QWidget* parent, const QString& title, const QStringList& columns,
                           const std::function<void(int)>& action) {
    OCRSheetParts parts;
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(dialog);
    auto* table = new OCRSheetTable(0, int(columns.size()), dialog);
    table->setHorizontalHeaderLabels(columns);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table);
    auto* buttons = new QHBoxLayout;
    const std::pair<int, const char*> kButtons[] = {
        {kOCRSheetAdd, "+"}, {kOCRSheetRemove, "-"}, {kOCRSheetCancel, "Cancel"}, {kOCRSheetOK, "OK"}};
    for (const auto& [tag, label] : kButtons) {
        auto* b = new QPushButton(QString::fromUtf8(label), dialog);
        b->setProperty("tag", tag);
        b->setAutoDefault(false);
        if (tag == kOCRSheetOK) b->setDefault(true);
        QObject::connect(b, &QPushButton::clicked, dialog, [action, tag = tag] { action(tag); });
        if (tag == kOCRSheetRemove) buttons->addStretch();
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    QObject::connect(dialog, &QDialog::rejected, dialog, [action] { action(kOCRSheetCancel); });
    parts.dialog = dialog;
    parts.table = table;
    return parts;
}

const std::string* ocrSheetString(const plist::Value& v, std::string_view key) {
    const plist::Dict* d = v.dict();
    if (!d) return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : it->second.string();
}

int selectedOCRRow(const QTableWidget* table) {
    const auto rows = table->selectionModel() ? table->selectionModel()->selectedRows() : QModelIndexList{};
    return rows.isEmpty() ? -1 : rows.first().row();
}

} // namespace

// What a sheet makes of its rows: how a row shows in the table, what an edit of a cell does to its
// row (true: the row is shown again), the row "+" inserts, and what a row loses before it is
// handed back (none: it goes back as it is).
struct OCRSheetKind {
    void (*fillRow)(QTableWidget& table, int r, const plist::Value& row);
    bool (*applyEdit)(plist::Dict& row, const QTableWidgetItem& item);
    plist::Value (*newRow)(const plist::Array& rows);
    void (*stripRow)(plist::Dict& row);
};

// The part both sheets share: the dialog and its table, the rows while the sheet is open, and the
// handling of its buttons, its edits and its end. It stands outside the anonymous namespace because
// the two sheets' own parts are built on it.
struct OCRSheetCore {
    using EndHandler = std::function<void(int returnCode, const plist::Array& rows)>;

    explicit OCRSheetCore(const OCRSheetKind& k) : kind(k) {}

    const OCRSheetKind& kind;
    OCRSheetParts parts;
    plist::Array rows;
    EndHandler onEnd;
    bool open = false;
    bool filling = false;

    void makeWindow(QWidget* parent, const QString& title, const QStringList& columns,
                    const std::function<void(int)>& action) {
        if (!parts.dialog) parts = makeOCRSheet(parent, title, columns, action);
    }
    // The dialog itself is the owner's to delete, before anything of the sheet goes.
    void deleteWindow() {
        if (parts.dialog) delete parts.dialog.data();
    }

    void fillRow(int r) { kind.fillRow(*parts.table, r, rows[std::size_t(r)]); }

    void fillTable() {
        filling = true;
        parts.table->setRowCount(int(rows.size()));
        for (int r = 0; r < int(rows.size()); ++r) fillRow(r);
        filling = false;
    }

    // Opens the sheet on the rows already in place.
    void show(EndHandler handler) {
        OCRSheetTable* t = parts.table;
        onEnd = std::move(handler);
        fillTable();
        t->clearSelection();
        QObject::disconnect(t, &QTableWidget::itemChanged, nullptr, nullptr);
        QObject::connect(t, &QTableWidget::itemChanged, t, [this](QTableWidgetItem* i) { edited(i); });
        open = true;
        parts.dialog->open();
    }

    void edited(QTableWidgetItem* item) {
        if (filling || !open || !item) return;
        const int r = item->row();
        if (r < 0 || r >= int(rows.size()) || !rows[std::size_t(r)].dict()) return;
        if (!kind.applyEdit(*rows[std::size_t(r)].dict(), *item)) return;
        filling = true;
        fillRow(r);
        filling = false;
    }

    void action(int tag) {
        if (!open) return;
        OCRSheetTable* t = parts.table;
        switch (tag) {
        case kOCRSheetOK:
            t->endEditing(true);
            end(1);
            break;
        case kOCRSheetCancel:
            t->endEditing(false);
            end(0);
            break;
        case kOCRSheetAdd: {
            const int at = selectedOCRRow(t);
            const int r = at < 0 ? int(rows.size()) : at;
            rows.insert(rows.begin() + r, kind.newRow(rows));
            fillTable();
            if (at < 0)
                t->clearSelection();
            else
                t->selectRow(r);
            break;
        }
        case kOCRSheetRemove: {
            const int at = selectedOCRRow(t);
            if (at < 0 || at >= int(rows.size())) break;
            rows.erase(rows.begin() + at);
            fillTable();
            t->clearSelection();
            break;
        }
        default:
            break;
        }
    }

    void end(int code) {
        if (!open) return;
        open = false;
        if (parts.dialog) parts.dialog->hide();
        plist::Array handed = std::move(rows);
        rows.clear();
        if (kind.stripRow)
            for (plist::Value& v : handed)
                if (plist::Dict* d = v.dict()) kind.stripRow(*d);
        filling = true;
        if (parts.table) parts.table->setRowCount(0);
        filling = false;
        // The handler may end the sheet's owner: nothing of the sheet is touched after it.
        EndHandler handler = std::move(onEnd);
        onEnd = nullptr;
        if (handler) handler(code, handed);
    }
};

namespace {

// ---- advanced format ------------------------------------------------------------------------------

void fillFormatRow(QTableWidget& t, int r, const plist::Value& row) {
    const std::string* f = ocrSheetString(row, "format");
    const std::string* l = ocrSheetString(row, "letters");
    auto* fi = new QTableWidgetItem(QString::fromStdString(f ? *f : std::string()));
    auto* li = new QTableWidgetItem(QString::fromStdString(l ? *l : std::string()));
    // Only the class characters carry letters: on a literal position the cell is greyed and closed.
    const bool editable = ocrIsFormatCharEditable(f ? *f : std::string());
    if (editable)
        li->setFlags(li->flags() | Qt::ItemIsEditable);
    else {
        li->setFlags(li->flags() & ~Qt::ItemIsEditable);
        li->setBackground(kOCRLiteralLetterBack);
    }
    t.setItem(r, 0, fi);
    t.setItem(r, 1, li);
}

bool editFormatRow(plist::Dict& row, const QTableWidgetItem& item) {
    const std::string text = item.text().toStdString();
    if (item.column() == 0) {
        row["format"] = text;
        ocrChangeFormatValue(row);
    } else {
        row["letters"] = text;
        ocrAdjustLetters(row);
    }
    return true;
}

const OCRSheetKind kOCRFormatSheet{fillFormatRow, editFormatRow,
                                   [](const plist::Array&) { return plist::Value(ocrFormatRow("#")); },
                                   ocrStripFormatRow};

// ---- filter list ----------------------------------------------------------------------------------

const OCRSheetKind kOCRFilterSheet{
    [](QTableWidget& t, int r, const plist::Value& row) {
        const std::string* name = ocrSheetString(row, "filterName");
        t.setItem(r, 0, new QTableWidgetItem(QString::fromStdString(name ? *name : std::string())));
    },
    [](plist::Dict& row, const QTableWidgetItem& item) {
        row["filterName"] = item.text().toStdString();
        return false;
    },
    [](const plist::Array& sets) {
        return plist::Value(plist::Dict{{"filterName", ocrNextFilterName(sets)}});
    },
    nullptr};

} // namespace

struct OCR_AdvancedFormat::Impl : OCRSheetCore {
    Impl() : OCRSheetCore(kOCRFormatSheet) {}
};

OCR_AdvancedFormat::OCR_AdvancedFormat() : d_(std::make_unique<Impl>()) {}

OCR_AdvancedFormat::~OCR_AdvancedFormat() {
    d_->deleteWindow();
}

bool OCR_AdvancedFormat::isFormatCharEditable(std::string_view s) {
    return ocrIsFormatCharEditable(s);
}

void OCR_AdvancedFormat::showWindowForModalWindow(QWidget* parent, const std::string& formatString,
                                                  const plist::Array* advancedFormat, EndHandler onEnd) {
    d_->makeWindow(parent, QStringLiteral("Advanced Format"),
                   {QStringLiteral("Format"), QString::fromUtf8(kOCRLetterColumn)},
                   [this](int tag) { advancedAction(tag); });
    d_->parts.table->horizontalHeaderItem(1)->setData(Qt::UserRole, QString::fromUtf8(kOCRLetterColumn));
    if (advancedFormat) {
        d_->rows = *advancedFormat;
    } else if (!formatString.empty()) {
        d_->rows.clear();
        // One row per character (a character of several bytes stays whole).
        for (std::size_t i = 0; i < formatString.size();) {
            std::size_t n = 1;
            while (i + n < formatString.size() && (UInt8(formatString[i + n]) & 0xC0) == 0x80) ++n;
            d_->rows.emplace_back(plist::Dict{{"format", formatString.substr(i, n)}});
            i += n;
        }
    }
    for (plist::Value& v : d_->rows) {
        if (!v.dict()) v = plist::Dict{};
        plist::Dict& row = *v.dict();
        const std::string* f = ocrSheetString(v, "format");
        const std::string format = f ? *f : std::string();
        row["last_format"] = format;
        row["editable"] = ocrIsFormatCharEditable(format);
    }
    d_->show(std::move(onEnd));
}

void OCR_AdvancedFormat::advancedAction(int tag) {
    d_->action(tag);
}

void OCR_AdvancedFormat::changeFormatValue() {
    const int r = selectedOCRRow(d_->parts.table);
    if (r < 0 || r >= int(d_->rows.size()) || !d_->rows[std::size_t(r)].dict()) return;
    if (ocrChangeFormatValue(*d_->rows[std::size_t(r)].dict())) d_->fillTable();
}

void OCR_AdvancedFormat::adjustLetters() {
    const int r = selectedOCRRow(d_->parts.table);
    if (r < 0 || r >= int(d_->rows.size()) || !d_->rows[std::size_t(r)].dict()) return;
    if (ocrAdjustLetters(*d_->rows[std::size_t(r)].dict())) d_->fillTable();
}

QDialog* OCR_AdvancedFormat::advancedWindow() const {
    return d_->parts.dialog.data();
}
QTableWidget* OCR_AdvancedFormat::table() const {
    return d_->parts.table;
}
const plist::Array& OCR_AdvancedFormat::rows() const {
    return d_->rows;
}

// ---- filter list ----------------------------------------------------------------------------------

struct OCR_FilterList::Impl : OCRSheetCore {
    Impl() : OCRSheetCore(kOCRFilterSheet) {}
};

OCR_FilterList::OCR_FilterList() : d_(std::make_unique<Impl>()) {}

OCR_FilterList::~OCR_FilterList() {
    d_->deleteWindow();
}

void OCR_FilterList::showWindowForModalWindow(QWidget* parent, const plist::Array& paramArray,
                                              EndHandler onEnd) {
    d_->makeWindow(parent, QStringLiteral("Filter List"), {QStringLiteral("Name")},
                   [this](int tag) { myAction(tag); });
    d_->rows = paramArray;
    d_->show(std::move(onEnd));
}

void OCR_FilterList::myAction(int tag) {
    d_->action(tag);
}

QDialog* OCR_FilterList::window() const {
    return d_->parts.dialog.data();
}
QTableWidget* OCR_FilterList::table() const {
    return d_->parts.table;
}
const plist::Array& OCR_FilterList::sets() const {
    return d_->rows;
}

} // namespace q7n::matching

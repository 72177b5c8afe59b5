// Invariant: items_ and the table hold the same rows in the same order; observing_ is off while
// the table is being filled or read back, so that only the operator's edits go to the camera.
#include "camera/panels/kpdf_debug_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>
#include <string>

#include "calibration/fw_modes.h"
#include "camera/kpdf_protocol.h"
#include "camera/kpdf_settings.h"
#include "camera/live_view_step.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "platform/log/debug_log.h"

namespace q7n::camera {

namespace {

// Shows the registers of the fitted camera as an editable table and sends levels to it.
// openWithModel turns the model name into a type, which decides the setting file, the defaults and
// the way of sending, then fills items_ from the file or else from table, the shared register
// table, not to be confused with the widget table_. An edited cell passes through levelEdited into
// items_ and on to setToCamera; the buttons work on whole sets of rows through buttonHit.
enum KPDFDebugTag { kKPDFSendAll = 1, kKPDFDefaults = 2, kKPDFSave = 3, kKPDFReadBack = 4 };
enum KPDFDebugColumn { kKPDFColName, kKPDFColLevel, kKPDFColMin, kKPDFColMax, kKPDFColumns };

// The match is exact, including case and underscores; a null name counts as empty and gives type
// 0.
int kpdfTypeOfModel(const char* name) {
    const std::string n = name ? name : "";
    if (n == "KP_FD32F") return 1;
    if (n == "KPDF140") return 2;
    if (n == "KPFMD200UB") return 3;
    return 0;
}

double kpdfNumber(const plist::Dict& d, const char* key) {
    return plist::numberIn(d, key);
}

std::string kpdfName(const plist::Dict& d) {
    const auto it = d.find("itemName");
    return it != d.end() && it->second.string() ? *it->second.string() : std::string();
}

// The default level of a row for the type (type 0 keeps the row's level); on the RGB board with
// the second DOAL the KP-DF140 takes the KP-FMD200UB's defaults.
SInt32 kpdfDefaultLevel(int type, int row) {
    if (type == 2 && gHasDOAL2 && gMMCBIs198_RGB) type = 3;
    // Types count from 1 and the defaults from 0, so type 2 reads defaults[1], or defaults[2]
    // after the switch above. That switch changes only the local copy, so sending still follows
    // type 2. The row is not checked here; callers keep it below kKPDFTableRows.
    if (type < 1 || type > 3) return table[row].level;
    return table[row].defaults[type - 1];
}

// The protocol's base value of a row for the KP-FMD200UB (saturation, hue, black and knee).
void kpdfSetBase(int row, SInt32 level) {
    // Six saturation rows, six hue rows, then the rest, each array starting at 0: row 8 goes to
    // fit2CS6910_Hue[2], row 13 to fit2CS6910_other[1].
    if (row < 6)
        fit2CS6910_Satu[row] = level;
    else if (row < 12)
        fit2CS6910_Hue[row - 6] = level;
    else if (row < kKPDFTableRows)
        fit2CS6910_other[row - 12] = level;
}

} // namespace

KPDF140Debug* KPDF140Debug::getSharedController() {
    // Made once and kept for the run: at exit the toolkit may already be gone.
    static KPDF140Debug* shared = nullptr;
    // A call before the application object exists leaves shared null, so a later call can still
    // make the panel.
    if (!shared && QApplication::instance() != nullptr) shared = new KPDF140Debug();
    if (!shared) DebugPrintfWithTime("failed to load KPDF140Debug nib");
    return shared;
}

KPDF140Debug::KPDF140Debug() : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("KPDF140Debug"));
    auto* layout = new QVBoxLayout(this);
    table_ = new QTableWidget(0, kKPDFColumns, this);
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Item"), QStringLiteral("Level"), QStringLiteral("Min"), QStringLiteral("Max")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(table_);
    auto* buttons = new QHBoxLayout;
    const std::pair<int, const char*> kButtons[] = {
        {kKPDFSendAll, "Send All"}, {kKPDFDefaults, "Default"}, {kKPDFSave, "Save"}, {kKPDFReadBack, "Read"}};
    for (const auto& [tag, title] : kButtons) {
        auto* b = new QPushButton(QString::fromUtf8(title), this);
        b->setProperty("tag", tag);
        connect(b, &QPushButton::clicked, this, [this, tag = tag] { buttonHit(tag); });
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    // itemChanged also fires when the program changes a cell, which is why levelEdited tests
    // observing_ first.
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* cell) { levelEdited(cell); });
    resize(420, 520);
}

void KPDF140Debug::openWithModel(const char* modelName) {
    cameraType_ = kpdfTypeOfModel(modelName);
    // Must come before the default levels are read below. The change stays in the shared table
    // after this opening and touches only defaults[0], the column of type 1.
    if (gMatu198CameMissError)
        for (int row : {7, 8, 9, 10}) table[row].defaults[0] = 128;
    switch (cameraType_) {
    case 1:
        setWindowTitle(QStringLiteral("KP-FD140F"));
        break;
    case 2:
        setWindowTitle(QStringLiteral("KP-FD202"));
        break;
    case 3:
        setWindowTitle(QStringLiteral("KPFMD200UB"));
        break;
    default:
        break;
    }
    observing_ = false;
    items_.clear();
    Load();
    // A setting file wins: its rows are taken as they are, with their own limits and enable flags.
    // Rows are built from table only when the file gave none.
    if (items_.empty()) {
        for (int row = 0; row < kKPDFTableRows; ++row) {
            const std::string name = table[row].name;
            const SInt32 level = kpdfDefaultLevel(cameraType_, row);
            table[row].level = level;
            long max = 255;
            if (name == "KNEE_SLOPE") max = cameraType_ == 3 ? 100 : 159;
            if (name == "KNEE_POINT") max = cameraType_ == 3 ? 100 : 32;
            if (name == "KNEE_MODE") max = 1;
            const bool paintBlack = name.find("PAINT_BLACK") != std::string::npos;
            // Type 3 disables the PAINT_BLACK rows. Types 0 and 1 disable the rows with offset 0,
            // as type 1 sends by offset. Type 2 keeps every row enabled because it sends by name.
            const bool enabled = !((cameraType_ == 3 && paintBlack) ||
                                   ((cameraType_ == 0 || cameraType_ == 1) && table[row].offset == 0));
            items_.push_back(plist::Dict{{"itemName", plist::Value(name)},
                                         {"itemLevel", plist::Value(long(level))},
                                         {"itemMin", plist::Value(0)},
                                         {"itemMax", plist::Value(max)},
                                         {"offset", plist::Value(long(table[row].offset))},
                                         {"itemEnable", plist::Value(enabled ? 1 : 0)}});
        }
    }
    fillTable();
    observing_ = true;
    show();
    raise();
}

void KPDF140Debug::Load() {
    // Replaces items_ only; fillTable has to follow to bring the table into step. An empty result
    // makes openWithModel build the default rows.
    items_ = readKPDFSettingFile(cameraType_);
}

void KPDF140Debug::fillTable() {
    // The old state is put back at the end, because callers come here with it on (Default) as well
    // as off (opening, Read).
    const bool was = observing_;
    observing_ = false;
    table_->setRowCount(int(items_.size()));
    for (int row = 0; row < int(items_.size()); ++row) {
        const plist::Dict& d = items_[std::size_t(row)];
        const bool enabled = kpdfNumber(d, "itemEnable") != 0;
        const QString cells[kKPDFColumns] = {
            QString::fromStdString(kpdfName(d)), QString::number(kpdfNumber(d, "itemLevel")),
            QString::number(kpdfNumber(d, "itemMin")), QString::number(kpdfNumber(d, "itemMax"))};
        for (int col = 0; col < kKPDFColumns; ++col) {
            auto* cell = new QTableWidgetItem(cells[col]);
            Qt::ItemFlags flags = Qt::ItemIsSelectable;
            if (enabled) flags |= Qt::ItemIsEnabled;
            if (enabled && col == kKPDFColLevel) flags |= Qt::ItemIsEditable;
            cell->setFlags(flags);
            table_->setItem(row, col, cell);
        }
    }
    observing_ = was;
}

void KPDF140Debug::levelEdited(QTableWidgetItem* cell) {
    if (!observing_ || cell == nullptr || cell->column() != kKPDFColLevel) return;
    const int row = cell->row();
    if (row < 0 || row >= int(items_.size())) return;
    bool ok = false;
    const double level = cell->text().toDouble(&ok);
    if (!ok) return;
    // Stored first, because setToCamera reads the level from the item. A fraction is kept here and
    // rounded only on sending.
    items_[std::size_t(row)]["itemLevel"] = plist::Value(level);
    setToCamera(items_[std::size_t(row)]);
    doSGIdle();
}

void KPDF140Debug::editLevel(int row, double level) {
    if (row < 0 || row >= table_->rowCount()) return;
    table_->selectRow(row);
    // setText emits itemChanged at once, so the edit runs through levelEdited like one typed by
    // the operator. A text equal to the present one emits nothing.
    table_->item(row, kKPDFColLevel)->setText(QString::number(level));
}

void KPDF140Debug::setToCamera(const plist::Dict& item) {
    // Rounds to the nearest whole number, halves away from zero: 127.5 is sent as 128.
    const long level = std::lround(kpdfNumber(item, "itemLevel"));
    const long offset = std::lround(kpdfNumber(item, "offset"));
    if (cameraType_ == 1)
        set_KP_FD32F_value(int(level), int(offset));
    else if (cameraType_ == 2)
        KPDF_Set_Data(kpdfName(item).c_str(), level);
}

void KPDF140Debug::buttonHit(int tag) {
    if (tag == kKPDFSendAll || tag == kKPDFDefaults) {
        for (int row = 0; row < int(items_.size()) && row < kKPDFTableRows; ++row) {
            // For types other than 2 the first row with offset 0 ends the loop, so that row and
            // those after it are neither reset nor sent.
            if (cameraType_ != 2 && table[row].offset == 0) break;
            plist::Dict& d = items_[std::size_t(row)];
            if (tag == kKPDFDefaults) {
                const SInt32 level = kpdfDefaultLevel(cameraType_, row);
                table[row].level = level;
                d["itemLevel"] = plist::Value(long(level));
                // setToCamera does nothing for type 3, so its defaults are put into the protocol's
                // base values instead.
                if (cameraType_ == 3) kpdfSetBase(row, level);
            }
            setToCamera(d);
        }
        if (tag == kKPDFDefaults) fillTable();
    } else if (tag == kKPDFSave) {
        Save();
    } else if (tag == kKPDFReadBack) {
        observing_ = false;
        for (plist::Dict& d : items_) {
            long value = 0;
            // The item changes only on a result of 0; otherwise it keeps its earlier level. Values
            // read here reach the setting file only through Save.
            if (KPDF_Read_Data(kpdfName(d).c_str(), &value) == 0) d["itemLevel"] = plist::Value(value);
        }
        fillTable();
        observing_ = true;
    }
}

void KPDF140Debug::Save() {
    if (items_.empty()) return;
    // The shift below is taken off a copy, so items_ and the table keep the levels as edited.
    std::vector<plist::Dict> out = items_;
    if (cameraType_ == 3) {
        // The globals count in steps of 1/256, with 32768 as zero shift: 33280 / 256 - 128 = 2, so
        // a saturation level of 130 is saved as 128. Rows 0 to 5 take the saturation shift, 6 to
        // 11 the hue shift, and later rows are saved unchanged.
        const double satShift = double(gFWEM_Saturation) / 256.0 - 128.0;
        const double hueShift = double(gFWEM_Hue) / 256.0 - 128.0;
        for (std::size_t row = 0; row < out.size() && row < 12; ++row) {
            const double shift = row < 6 ? satShift : hueShift;
            out[row]["itemLevel"] = plist::Value(float(kpdfNumber(out[row], "itemLevel") - shift));
        }
    }
    if (!writeKPDFSettingFile(cameraType_, out)) DebugPrintfWithTime("KPDF140Debug not writeToFile");
}

} // namespace q7n::camera

void Open_KPDF140Debug_Win(const char* modelName) {
    auto* panel = q7n::camera::KPDF140Debug::getSharedController();
    // An open panel is left alone even when the name differs. A hidden one is filled afresh, so
    // edits that were not saved are dropped from it.
    if (panel == nullptr || panel->isVisible()) return;
    panel->openWithModel(modelName);
}

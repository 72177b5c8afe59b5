/*
 * Shows the camera setting templates in a table, tries them on the live camera and stores them on
 * OK. Opening fills rows_ (what the table shows) and tempGain_ (what would be stored) from the
 * configuration and the camera. An edit changes rows_, then passes through observeValueForKeyPath
 * to setTempGain, which applies the selected row and records it in tempGain_. Selecting another
 * row applies it at the next timer tick. okJob copies recorded changes into the configuration, and
 * close then puts the camera back to its standard state whatever the answer was.
 */
#include "calibration/panels/temp_calib_vuzo.h"

#include "calibration/fw_calib_auto.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <cmath>
#include <cstring>

#include "calibration/panels/closing_dialog.h"
#include "camera/camera_kind.h"
#include "camera/live_capture.h"
#include "camera/live_view_step.h"
#include "camera/vd_video.h"
#include "imaging/pixels/side_led.h"
#include "inspection/run/run_arming.h"
#include "machine/camera_kind_flag.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/events.h"
#include "platform/ui/alerts.h"

namespace q7n::calibration {

namespace {

constexpr const char* kTable = "TempCalibVuzo";
// Row 0 is the standard row, which is neither edited nor stored; rows 1 to 8 are the user sets of
// the same numbers.
constexpr int kRows = 9;
constexpr int kSxgaFace = 2;

// The table's columns and the row keys they show.
constexpr const char* kColumnKeys[] = {"name", "gain",  "sharp", "satu", "sideLamp", "lowGain",
                                       "red",  "green", "blue",  "doal", "use_num"};
// The first column is the name and the last the use count. Code that walks the value columns
// therefore runs from 1 to kColumns - 2.
constexpr int kColumns = int(std::size(kColumnKeys));
// The row keys whose edits apply the row.
constexpr std::string_view kValueKeys[] = {"gain", "sharp", "satu", "sideLamp", "lowGain",
                                           "red",  "green", "blue", "doal"};

TempCalibVuzo* gShared = nullptr;

QString localized(const char* key, const char* fallback) {
    const std::optional<std::string> text = res::localizedString(key, kTable);
    return QString::fromStdString(text ? *text : std::string(fallback));
}

// The stored name of user set n, empty when it has no end inside its 128 bytes.
std::array<char, kConfigCustomNameSize> storedName(int n) {
    std::array<char, kConfigCustomNameSize> name{};
    std::memcpy(name.data(), config::bytes() + userTempGainOffset(n) + kConfigCustomNameOffset, name.size());
    // strnlen gives the full size when no zero byte is found. Such a field would be read past its
    // end as a C string, so it is treated as no name.
    if (strnlen(name.data(), name.size()) == name.size()) name.fill(0);
    return name;
}

void storeName(int n, const std::array<char, kConfigCustomNameSize>& name) {
    std::memcpy(config::bytes() + userTempGainOffset(n) + kConfigCustomNameOffset, name.data(), name.size());
}

// Finds the whole-number fields. gain, sharp and satu are doubles and give null here, so editRow
// handles them before it asks.
int* rowField(TempCalibRow& row, std::string_view key) {
    if (key == "sideLamp") return &row.sideLamp;
    if (key == "lowGain") return &row.lowGain;
    if (key == "red") return &row.red;
    if (key == "green") return &row.green;
    if (key == "blue") return &row.blue;
    if (key == "doal") return &row.doal;
    return nullptr;
}

QCheckBox* box(QWidget* parent, int tag, const QString& title, int x, int y) {
    auto* b = new QCheckBox(title, parent);
    b->setProperty("tag", tag);
    b->setGeometry(x, y, 60, 22);
    return b;
}

} // namespace

TempCalibVuzo::TempCalibVuzo() {
    auto dialog = std::make_unique<ClosingDialog>();
    dialog->setObjectName(kTable);
    dialog->setWindowTitle(localized("Camera Setting Templates", "Camera Setting Templates"));
    dialog->resize(720, 330);
    dialog->closed = [this] { endRun(kTempCalibCancel); };

    table_ = new QTableWidget(kRows, kColumns, dialog.get());
    table_->setGeometry(10, 10, 700, 250);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    QStringList headers;
    for (const char* k : kColumnKeys) headers << QString::fromLatin1(k);
    table_->setHorizontalHeaderLabels(headers);
    QObject::connect(table_, &QTableWidget::itemChanged, dialog.get(), [this](QTableWidgetItem* item) {
        // Putting items into the table raises itemChanged too; showing_ keeps a refill by showRows
        // from being taken for the user's edits.
        if (!showing_) {
            const int r = item->row(), c = item->column();
            if (c == 0)
                renameRow(r, item->text());
            else if (c < kColumns - 1)
                editRow(r, kColumnKeys[c], item->text().toDouble());
        }
    });

    auto* lamp = new QComboBox(dialog.get());
    lamp->setProperty("tag", int(kTempCalibSideLamp));
    lamp->addItems(
        {QStringLiteral("Off"), QStringLiteral("Side lamp"), QStringLiteral("Side lamp, main off")});
    lamp->setGeometry(10, 270, 150, 24);
    QObject::connect(lamp, &QComboBox::activated, dialog.get(),
                     [this](int) { controlAction(kTempCalibSideLamp); });
    box(dialog.get(), kTempCalibSideLamp2, QStringLiteral("Lamp 2"), 170, 270);
    auto* low = box(dialog.get(), kTempCalibLowGain, QStringLiteral("Low"), 240, 270);
    // With a blue side LED the titles of the two outer colour boxes change places. Their tags and
    // row keys do not, so the box bound to "red" then reads B.
    const bool blueSide = gSideLedIsBlue != 0;
    auto* red =
        box(dialog.get(), kTempCalibRed, blueSide ? QStringLiteral("B") : QStringLiteral("R"), 310, 270);
    auto* green = box(dialog.get(), kTempCalibGreen, QStringLiteral("G"), 370, 270);
    auto* blue =
        box(dialog.get(), kTempCalibBlue, blueSide ? QStringLiteral("R") : QStringLiteral("B"), 430, 270);
    auto* doal = box(dialog.get(), kTempCalibDOAL, QStringLiteral("D"), 490, 270);
    const std::pair<QCheckBox*, const char*> bound[] = {
        {low, "lowGain"}, {red, "red"}, {green, "green"}, {blue, "blue"}, {doal, "doal"}};
    // The key is copied into the handler because the bound array is gone by the time a box is
    // clicked. A click edits the selected row; with no selection the row is -1 and editRow ignores
    // it.
    for (const auto& [b, key] : bound)
        QObject::connect(b, &QCheckBox::clicked, dialog.get(),
                         [this, k = key](bool on) { editRow(selectedRow(), k, on ? 1 : 0); });

    auto* ok = new QPushButton(QStringLiteral("OK"), dialog.get());
    ok->setProperty("tag", int(kTempCalibOK));
    ok->setGeometry(620, 296, 90, 26);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog.get(), [this] { controlAction(kTempCalibOK); });
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog.get());
    cancel->setProperty("tag", int(kTempCalibCancel));
    cancel->setGeometry(520, 296, 90, 26);
    QObject::connect(cancel, &QPushButton::clicked, dialog.get(),
                     [this] { controlAction(kTempCalibCancel); });

    timer_ = new QTimer(dialog.get());
    timer_->setInterval(100);
    QObject::connect(timer_, &QTimer::timeout, dialog.get(), [this] { timerTick(); });
    window_ = std::move(dialog);
}

TempCalibVuzo::~TempCalibVuzo() = default;

// Turns a camera value into the table's scale. With limits 0 to 191 and a range of 10, a gain of
// 96 shows as 960 / 191, about 5.03. Equal limits would divide by zero, so the span is then taken
// as 1.
double TempCalibVuzo::Value_Value2(double value, int item) const {
    const TempCalibScale& s = minMaxValue_[std::size_t(item)];
    const double span = s.max == s.min ? 1 : s.max - s.min;
    return (std::round(value) - s.min) * s.range / span;
}

// Goes back from the table's scale to the camera's, rounding to a whole step first: 5.03 becomes
// 5, then 5 * 191 / 10 = 95.5, which makeTempGainFromController rounds to 96.
double TempCalibVuzo::Value2_Value(double value2, int item) const {
    const TempCalibScale& s = minMaxValue_[std::size_t(item)];
    return std::round(value2) * (s.max - s.min) / s.range + s.min;
}

// Reads the limits and present values of gain, sharpness and saturation, in that order; the index
// 0, 1 or 2 is the item number the two conversions take. It must run before setUp converts any
// stored set.
void TempCalibVuzo::gain_sharp_satu_param() {
    const long registers[3] = {kRegGain, kRegSharpness, kRegSaturation};
    VDVideo* video = GetFrontWindowVideoClass();
    for (int i = 0; i < 3; ++i) {
        TempCalibScale& s = minMaxValue_[std::size_t(i)];
        long min = 0, max = 0;
        if (video && video->getMinMaxValue(registers[i] - 0x300, &min, &max) == 0) {
            // A 16-bit maximum that arrived sign-extended is made positive again: -1 becomes
            // 65535.
            if (max < 0 && max >= -32768) max = long(UInt16(max));
        } else {
            // With no video object, or when the query fails, fixed limits stand in, so the
            // conversions still have a usable span.
            min = 0;
            max = i == 0 ? 191 : 65535;
        }
        s.min = double(min);
        s.max = double(max);
        s.range = 10;
        s.value = video ? double(i == 0 ? video->getVDRealGain() : video->getVDRealValue(registers[i])) : 0;
        // Comes last, because the conversion reads the limits and range just set in s.
        s.value2 = Value_Value2(s.value, i);
    }
}

int TempCalibVuzo::selectedRow() const {
    // The table allows a single selected row, so the first range is the whole selection; -1 means
    // none.
    const QList<QTableWidgetSelectionRange> ranges = table_->selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.front().topRow();
}

void TempCalibVuzo::selectRow(int row) {
    // Out-of-range rows are ignored, so an index handed in by a caller cannot reach past rows_.
    if (row < 0 || row >= kRows) return;
    table_->selectRow(row);
    setPopUpButtonIndex(window_.get(), kTempCalibSideLamp, rows_[std::size_t(row)].sideLamp);
}

void TempCalibVuzo::setUp() {
    // begin_ at 0 makes editRow, renameRow and the observer return early while the rows are being
    // filled.
    begin_ = changeCount_ = lastRow_ = 0;
    rows_.assign(kRows, TempCalibRow{});
    gain_sharp_satu_param();
    QWidget* w = window_.get();
    const bool rgb = gMMCBIs198_RGB != 0;
    setHideItem(w, kTempCalibSideLamp, false);
    setHideItem(w, kTempCalibOK, dlog_num_ == kTempCalibViewerDialog);
    setHideItem(w, kTempCalibSideLamp2, dlog_num_ != kTempCalibSecondLampDialog);
    for (int tag = kTempCalibRed; tag <= kTempCalibDOAL; ++tag) setHideItem(w, tag, !rgb);
    // An RGB board shows the colour and DOAL boxes in place of the side-lamp controls, overriding
    // what the dialog number chose above.
    if (rgb) {
        setHideItem(w, kTempCalibSideLamp, true);
        setHideItem(w, kTempCalibSideLamp2, true);
    }
    if (gHasSideLamp == 0) setHideItem(w, kTempCalibSideLamp, true);
    const bool lowShown = rowShutterCamera();
    setHideItem(w, kTempCalibLowGain, !lowShown);
    // Templates can be changed and OK pressed with this window face alone; with any other the rows
    // are read-only.
    const bool sxga = isRenewalWindowFace == kSxgaFace;
    setEnableItem(w, kTempCalibOK, sxga);

    long counts[9] = {};
    CountFwTempGainObj(counts);
    for (int r = 0; r < kRows; ++r) {
        // Row 0 has no set of its own and borrows set 1 to fill its entry. The loops in okJob
        // start at 1, so that entry is not written back.
        const int n = r == 0 ? 1 : r;
        TempCalibEntry& e = tempGain_[std::size_t(r)];
        e.set = userTempGain(n);
        e.name = storedName(n);
        TempCalibRow& row = rows_[std::size_t(r)];
        row.name = r == 0 ? localized("Standard", "Standard").toStdString() : std::string(e.name.data());
        row.active = r != 0 && sxga ? 1 : 0;
        // A row starts with the camera's present values and keeps them unless its set is marked as
        // holding its own.
        row.gain = minMaxValue_[0].value2;
        row.sharp = minMaxValue_[1].value2;
        row.satu = minMaxValue_[2].value2;
        if (r != 0 && (e.set.flag & kTempGainOwnValues) != 0) {
            row.gain = Value_Value2(e.set.gain, 0);
            row.sharp = Value_Value2(e.set.sharp, 1);
            row.satu = Value_Value2(e.set.satu, 2);
            // The pop-up's third choice, side lamp with the main light off, is stored as a lamp
            // value plus a flag: lamp 1 with kTempGainWhiteOff shows as 2.
            // makeTempGainFromController splits it again.
            row.sideLamp = e.set.sideLamp == 0                     ? 0
                           : (e.set.flag & kTempGainWhiteOff) != 0 ? 2
                                                                   : e.set.sideLamp;
            row.lowGain = lowShown && (e.set.flag & kTempGainLowGain) != 0 ? 1 : 0;
            if (rgb) {
                row.red = (e.set.flag & kTempGainRed) != 0 ? 1 : 0;
                row.green = (e.set.flag & kTempGainGreen) != 0 ? 1 : 0;
                row.blue = (e.set.flag & kTempGainBlue) != 0 ? 1 : 0;
                row.doal = (e.set.flag & kTempGainDOAL) != 0 ? 1 : 0;
            }
        }
        row.use_num = counts[r];
    }
    showRows();
    selectRow(0);
    begin_ = 1;
    // lastRow_ is still 0 here. Opening at index 3 therefore differs from it, and the first timer
    // tick applies row 3; opening at row 0 applies nothing.
    if (last_index_ > 0) selectRow(last_index_);
    timer_->start();
}

void TempCalibVuzo::showRows() {
    showing_ = true;
    for (int r = 0; r < kRows; ++r) {
        const TempCalibRow& row = rows_[std::size_t(r)];
        const double values[] = {
            row.gain,        row.sharp,         row.satu,         double(row.sideLamp), double(row.lowGain),
            double(row.red), double(row.green), double(row.blue), double(row.doal)};
        auto put = [&](int column, const QString& text) {
            // The table takes ownership of the item and deletes the one it replaces.
            auto* item = new QTableWidgetItem(text);
            Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
            // Active rows can be edited in all columns but the last, the use count.
            if (row.active != 0 && column < kColumns - 1) flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            table_->setItem(r, column, item);
        };
        put(0, QString::fromLatin1(row.name.c_str()));
        for (int c = 1; c < kColumns - 1; ++c) put(c, QString::number(values[c - 1]));
        put(kColumns - 1, row.use_num != 0 ? QString::number(row.use_num) : QString());
    }
    showing_ = false;
}

void TempCalibVuzo::editRow(int row, std::string_view key, double value) {
    // Row 0 is never active, so it is turned away here along with bad row numbers and edits made
    // outside a run.
    if (begin_ == 0 || row < 0 || row >= kRows || rows_[std::size_t(row)].active == 0) return;
    TempCalibRow& r = rows_[std::size_t(row)];
    if (key == "gain")
        r.gain = value;
    else if (key == "sharp")
        r.sharp = value;
    else if (key == "satu")
        r.satu = value;
    else if (int* field = rowField(r, key))
        *field = int(value);
    else
        return;
    // The observer works on the selected row, not on a row number it is given, so the edited row
    // has to be selected before it is told.
    if (selectedRow() != row) selectRow(row);
    observeValueForKeyPath("arrangedObjects." + std::string(key));
    if (key == "sideLamp") observeValueForKeyPath("selection.sideLamp");
}

void TempCalibVuzo::renameRow(int row, const QString& name) {
    if (begin_ == 0 || row < 0 || row >= kRows || rows_[std::size_t(row)].active == 0) return;
    const QByteArray bytes = name.toLatin1();
    // A name outside the panels' 8-bit text is not taken.
    if (QString::fromLatin1(bytes) != name) return;
    // One byte is held back for the closing zero that storedName looks for.
    rows_[std::size_t(row)].name = bytes.left(kConfigCustomNameSize - 1).toStdString();
    if (selectedRow() != row) selectRow(row);
    observeValueForKeyPath("arrangedObjects.name");
}

void TempCalibVuzo::observeValueForKeyPath(std::string_view keyPath) {
    const int row = selectedRow();
    if (begin_ == 0 || row < 0) return;
    if (keyPath == "arrangedObjects.name") {
        TempCalibEntry& e = tempGain_[std::size_t(row)];
        // Clearing the whole field first removes the rest of a longer old name and supplies the
        // closing zero.
        e.name.fill(0);
        const std::string& name = rows_[std::size_t(row)].name;
        std::memcpy(e.name.data(), name.data(), std::min(name.size(), e.name.size() - 1));
        // A name is merely marked for okJob; the camera does not depend on it, so nothing is
        // applied.
        rows_[std::size_t(row)].change_name = 1;
        ++changeCount_;
        return;
    }
    if (keyPath == "selection.sideLamp") {
        setPopUpButtonIndex(window_.get(), kTempCalibSideLamp, rows_[std::size_t(row)].sideLamp);
        return;
    }
    for (std::string_view key : kValueKeys)
        if (keyPath == "arrangedObjects." + std::string(key)) {
            // Applies the edited row to the camera and records it as changed.
            setTempGain(true);
            return;
        }
}

// Builds a set from the selected row, converting the shown values to camera values. A row must be
// selected, which setTempGain checks. With change true the set is also kept in tempGain_ and
// marked for okJob; with false nothing is recorded.
TempGain TempCalibVuzo::makeTempGainFromController(bool change) {
    const int r = selectedRow();
    TempCalibRow& row = rows_[std::size_t(r)];
    TempGain t;
    t.index = r;
    t.gain = SInt32(std::lround(Value2_Value(row.gain, 0)));
    t.sharp = SInt32(std::lround(Value2_Value(row.sharp, 1)));
    t.satu = SInt32(std::lround(Value2_Value(row.satu, 2)));
    t.sideLamp = row.sideLamp > 0 ? 1 : 0;
    // The flags are built afresh from the row, so a set made here counts as having its own values;
    // okJob adds the stored and scale flags.
    t.flag = kTempGainOwnValues;
    if (row.lowGain) t.flag |= kTempGainLowGain;
    if (row.red) t.flag |= kTempGainRed;
    if (row.green) t.flag |= kTempGainGreen;
    if (row.blue) t.flag |= kTempGainBlue;
    if (row.doal) t.flag |= kTempGainDOAL;
    if (row.sideLamp == 2) t.flag |= kTempGainWhiteOff;
    if (change) {
        const TempGain stored = userTempGain(r);
        // These two have no column in the table, so they are carried over from the stored set.
        t.mygain = stored.mygain;
        t.mylightness = stored.mylightness;
        tempGain_[std::size_t(r)].set = t;
        row.change = 1;
        ++changeCount_;
    }
    return t;
}

void TempCalibVuzo::setTempGain(bool change) {
    const int r = selectedRow();
    if (r < 0) return;
    TempGain t = makeTempGainFromController(change);
    SetTempCalibrate(&t);
    SetUserTempGainNumber(short(r));
}

// Undoes the template being tried; the number -1 stands for no user set, since 0 is already the
// standard row.
void TempCalibVuzo::setStandard() {
    ResetTempCalibrate();
    SetUserTempGainNumber(-1);
}

void TempCalibVuzo::controlAction(int tag) {
    QWidget* w = window_.get();
    switch (tag) {
    case kTempCalibSideLamp:
        editRow(selectedRow(), "sideLamp", double(getPopUpButtonIndex(w, kTempCalibSideLamp)));
        break;
    case kTempCalibOK:
        // Checked again here because controlAction is also open to callers other than the button,
        // which must not confirm when OK is hidden or disabled.
        if (!hideItem(w, kTempCalibOK) && enableItem(w, kTempCalibOK)) endRun(kTempCalibOK);
        break;
    case kTempCalibCancel:
        endRun(kTempCalibCancel);
        break;
    default:
        break;
    }
}

void TempCalibVuzo::timerTick() {
    if (!window_->isVisible()) return;
    doSGIdle();
    const int r = selectedRow();
    // A template is applied once per change of selection and not at each tick. Passing false keeps
    // mere browsing from counting as a change.
    if (r >= 0 && r != lastRow_) {
        lastRow_ = r;
        setTempGain(false);
    }
}

int TempCalibVuzo::okJob() {
    // The selected row is the answer even when nothing was changed or the question below is
    // declined.
    int result = selectedRow();
    if (changeCount_ != 0) {
        bool valuesChanged = false;
        for (int r = 1; r < kRows; ++r) valuesChanged |= rows_[std::size_t(r)].change != 0;
        if (valuesChanged) {
            const std::string text = localized("STR129_72", "STR129_72").toStdString();
            // Changed values are stored after the user agrees. Declining drops them, while changed
            // names are still stored by the last loop.
            if (_Q7N_NSRunAlertPanel("", text.c_str(), "OK", "Cancel", "") == 1) {
                gRunCount = 0;
                for (int r = 1; r < kRows; ++r) {
                    if (rows_[std::size_t(r)].change == 0) continue;
                    TempGain set = tempGain_[std::size_t(r)].set;
                    // The two carried-over values are reset, since they belonged to the settings
                    // being replaced.
                    set.mygain = 0;
                    set.mylightness = 0;
                    set.flag |= kTempGainStored;
                    // Both scale flags are cleared first so that at most one is set for the
                    // present camera: isFWVideo 3 sets the first, 4 the second, and any other
                    // value neither.
                    set.flag &= ~UInt32(kTempGainScaleKind3 | kTempGainScaleKind4);
                    if (isFWVideo == 3) set.flag |= kTempGainScaleKind3;
                    if (isFWVideo == 4) set.flag |= kTempGainScaleKind4;
                    storeUserTempGain(r, set);
                    storeName(r, tempGain_[std::size_t(r)].name);
                }
            }
        }
        for (int r = 1; r < kRows; ++r)
            if (rows_[std::size_t(r)].change_name != 0) storeName(r, tempGain_[std::size_t(r)].name);
    }
    return result;
}

void TempCalibVuzo::endRun(int code) {
    if (loop_ != nullptr) loop_->exit(code);
}

// Stops the timer as well as hiding the window, then takes the tried template off the camera; this
// runs after Cancel and OK alike.
void TempCalibVuzo::close() {
    window_->hide();
    timer_->stop();
    setStandard();
}

int TempCalibVuzo::open_TempCalibVuzo(QWidget* parent, int index, short dialog) {
    ++full_block_timer_idle;
    int result = -1;
    // Both members are set before setUp, which reads them to choose the controls and the starting
    // row.
    last_index_ = index;
    dlog_num_ = dialog;
    // Changing a widget's parent hides it in Qt, so this comes before the window is shown.
    window_->setParent(parent, parent != nullptr ? Qt::Sheet : Qt::Tool | Qt::WindowStaysOnTopHint);
    setUp();
    window_->show();
    window_->raise();
    window_->activateWindow();
    if (QWidget* focused = window_->focusWidget()) focused->clearFocus();
    QEventLoop loop;
    loop_ = &loop;
    const int code = loop.exec();
    loop_ = nullptr;
    // okJob reads the selection and the recorded edits, so it runs before the window is closed.
    // Any other exit code leaves the result at -1.
    if (code == kTempCalibOK) result = okJob();
    begin_ = 0;
    close();
    // The shared window outlives its callers' windows: it never stays their child.
    window_->setParent(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    // Brings the caller's window forward again after the sheet has been detached from it.
    if (parent != nullptr) parent->raise();
    if (full_block_timer_idle > 0) --full_block_timer_idle;
    return result;
}

int Open_TempCalibVuzo(QWidget* parent, int index, short dialog) {
    if (gShared == nullptr) {
        // Answers -1, the same as Cancel, when no application object exists to hold a window.
        if (QApplication::instance() == nullptr) return -1;
        gShared = new TempCalibVuzo();
    }
    return gShared->open_TempCalibVuzo(parent, index, dialog);
}

TempCalibVuzo* sharedTempCalibVuzo() {
    return gShared;
}

} // namespace q7n::calibration

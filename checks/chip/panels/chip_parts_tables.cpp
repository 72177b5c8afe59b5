// The chip editor's limit tables: filled from the object, the left/right mirror, the measured
// values against the stored ones, and the write-back into the object's record.
//
// The rows (mController2), the window dictionary (mController) and the 3D rows (tableController3D)
// are the model; chipPartsTable and chipParts3DTable only show them. An edit of the limit table goes
// into its row first and then, while the observations are on, through the mirror; the mirror's own
// writes happen with dontObserbValue set, so they never start it again.
#include "checks/chip/panels/chip_parts.h"

#include <QBrush>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>

#include "checks/chip/chip_check.h"
#include "checks/chip/chip_editor_tables.h"
#include "checks/chip/chip_teach.h"
#include "imaging/formats/argb_images.h"
#include "model/objects/obj_record.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "platform/system/typed_stream.h"
#include "platform/toolbox/memory.h"
#include "ui/panels/tm_utility.h"
#include "ui/qt_images.h"

namespace q7n::chip {

namespace {

// These are lookup keys for tablesLabel, in the order of chipParam.parts. setUpController uses one
// counter for both, so entry 2 must stay the body's name as long as part 2 is the body.
constexpr const char* kRegionNames[5] = {"left fillet", "left pole", "body", "right pole", "right fillet"};
// showLimitTable sets the header labels in this order but writes the cells by the kLimit column
// constants, so a column moved here has to move there as well.
constexpr const char* kLimitColumnIds[ChipParts::kLimitColumns] = {
    "parts",      "reference",   "current",    "color_enable", "color_limit",
    "color_diff", "area_enable", "area_limit", "area_diff"};
// The 3D rows: the two electrodes, numbered after the five regions.
constexpr const char* k3DRowNames[2] = {"left pole", "right pole"};
constexpr int k3DRowIndex[2] = {6, 7};
constexpr int kSwatchWidth = 32, kSwatchHeight = 16;

QString tablesLabel(const char* key) {
    return q7n::ui::TMUtility::localizedStringForKey(QString::fromUtf8(key), {});
}

// Red marks a failed judgement and blue a passed one. The colour is stored with the row, so the
// table can be shown again without judging anew.
QColor tablesJudged(bool fails) {
    return fails ? QColor(Qt::red) : QColor(Qt::blue);
}

// Scales one byte to the range 0 to 1, so 51 becomes 0.2. The callers pass channels 1, 2 and 3 as
// red, green and blue; channel 0 is left out of the swatches.
float tablesComponent(const UInt8 colour[4], int channel) {
    return float(colour[channel]) / 255.0f;
}

// A missing buffer or one without pixels gives a null image, which the callers may pass on: a view
// or a cell is then emptied instead of keeping an old picture.
QImage tablesImageOf(const vImage_Buffer* buffer) {
    if (!buffer || !buffer->data) return {};
    return q7n::ui::qImageOfNSImage(vImage2NSImage(buffer));
}

// The dictionary archived in the object's 3D attachment, or none.
std::optional<plist::Dict> tables3DDictionary(OBJ** obj) {
    if (!obj || !*obj) return std::nullopt;
    UniObj** u = getUniversalHandle(obj, k3DChipTypeUniversal);
    if (!u) return std::nullopt;
    const long size = long(GetHandleSize(reinterpret_cast<Handle>(u)));
    // An attachment that holds no more than its header has nothing to unarchive. Leaving here also
    // keeps the subtraction below from giving a zero or wrapped length.
    if (size <= long(kUniHeaderSize)) return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(*u) + kUniHeaderSize;
    std::optional<plist::Value> v =
        typedstream::unarchive(std::span<const std::uint8_t>(bytes, std::size_t(size) - kUniHeaderSize));
    if (!v || !v->isDict()) return std::nullopt;
    // The dictionary is copied into the result, so the caller may keep it after the unarchived
    // value is gone.
    return *v->dict();
}

// A missing entry and one that is no number both read as 0, so an incomplete 3D attachment shows
// zero heights instead of failing.
float tablesNumber(const plist::Value* v) {
    if (!v) return 0.0f;
    return float(v->number().value_or(0.0));
}

// The mirror of one key: the first row whose value left its last seen one takes it as seen and
// hands it to its partner. True when a row decided.
template <class T>
bool tablesMirror(std::vector<ChipLimitRow>& rows, T ChipLimitRow::*value, T ChipLimitRow::*last) {
    for (ChipLimitRow& row : rows) {
        // The partner number serves as a position in rows, which works because setUpController
        // gives row b the index b. Rows without a partner, or whose partner is beyond the end,
        // take no part in the mirror.
        const int partner = chipMirrorPartner(row.index);
        if (partner < 0 || std::size_t(partner) >= rows.size()) continue;
        // A NaN never equals its last seen value: it counts as a change.
        if (row.*value == row.*last) continue;
        // Value and last seen value are written on both sides, so neither row counts as changed at
        // the next call. With a row at 30, last seen at 20, the row's last seen value and both
        // numbers of the partner become 30.
        row.*last = row.*value;
        rows[std::size_t(partner)].*value = row.*value;
        rows[std::size_t(partner)].*last = row.*value;
        // At most one pair is handled per call, and the lowest changed row wins. Going on would
        // let a later row overwrite what was just handed over.
        return true;
    }
    return false;
}

// The cell's item, made when the cell has none. Cells are written in place, never replaced: an
// edit's own item is still in use while the table is shown again.
QTableWidgetItem* tablesCell(QTableWidget* table, int row, int column, Qt::ItemFlags flags) {
    QTableWidgetItem* item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem();
        table->setItem(row, column, item);
    }
    // Setting flags makes the table report a changed item even when they are the same, so they are
    // compared first.
    if (item->flags() != flags) item->setFlags(flags);
    return item;
}

constexpr Qt::ItemFlags kShownCell = Qt::ItemIsEnabled | Qt::ItemIsSelectable;

void tablesText(QTableWidget* table, int row, int column, const QString& text, bool editable) {
    QTableWidgetItem* item =
        tablesCell(table, row, column, editable ? kShownCell | Qt::ItemIsEditable : kShownCell);
    // Unchanged text is not written again, which spares the table a change report and a repaint
    // for each cell at every refresh.
    if (item->text() != text) item->setText(text);
}

void tablesCheck(QTableWidget* table, int row, int column, int on) {
    QTableWidgetItem* item = tablesCell(table, row, column, kShownCell | Qt::ItemIsUserCheckable);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void tablesSwatch(QTableWidget* table, int row, int column, const QImage& image) {
    QTableWidgetItem* item = tablesCell(table, row, column, kShownCell);
    // An invalid QVariant takes the decoration away, so a null image clears the swatch of a cell
    // that is being reused.
    item->setData(Qt::DecorationRole, image.isNull() ? QVariant() : QVariant(QPixmap::fromImage(image)));
}

void tablesDiff(QTableWidget* table, int row, int column, float value, const QColor& colour) {
    tablesText(table, row, column, QString::number(double(value), 'f', 3), false);
    // The item is sure to exist here because tablesText has just made it when the cell was empty.
    // The two lines must keep this order.
    table->item(row, column)->setForeground(QBrush(colour));
}

} // namespace

// Rebuilds the whole model from the object: the measured values in chipParam, the five limit rows,
// the window dictionary and the two 3D rows, and then shows it. Unsaved edits in the rows are
// lost.
void ChipParts::setUpController(OBJ** obj) {
    if (mUpdateButton) mUpdateButton->setEnabled(true);
    // The button is switched on first and off again only when no chip values could be set up, so a
    // failure with one object does not carry over to the next. The rows are still filled from
    // chipParam.
    if (!setUpChipParam(obj, &chipParam) && mUpdateButton) mUpdateButton->setEnabled(false);

    mController2.clear();
    for (int b = 0; b < 5; ++b) {
        const ChipPart& part = chipParam.parts[b];
        ChipLimitRow row;
        row.name = tablesLabel(kRegionNames[b]);
        row.index = b;
        row.colorRef = makeRGB_image(tablesComponent(part.color, 1), tablesComponent(part.color, 2),
                                     tablesComponent(part.color, 3));
        // Black makes makeRGB_image draw its red cross, which stands in the current column until
        // setMy() puts in the measured colour.
        row.colorMy = makeRGB_image(0, 0, 0);
        // Each value and its last seen twin start out equal. Otherwise the first mirror run would
        // take a freshly loaded row for an edited one and copy it over its partner.
        row.colorLimit = row.colorLimit2 = part.colorLimit;
        // The row holds the size limit as ReverseSizeLimit turns it, not as the part stores it.
        // Code that moves this number between row and part has to mind the difference.
        row.sizeLimit = row.sizeLimit2 = ReverseSizeLimit(part.sizeLimit);
        row.colorEnable = row.colorEnable2 = part.colorEnable;
        row.sizeEnable = row.sizeEnable2 = part.sizeEnable;
        mController2.push_back(row);
    }
    limitObserving = true;
    if (chipPartsTable) chipPartsTable->clearSelection();

    ChipWindowDictionary d;
    // The dictionary is replaced as a whole further down, so the picture set by setImage() is
    // carried over here or it would vanish with each new object.
    if (!mController.empty()) d.image = mController.front().image;
    const bool haveObj = obj && *obj;
    d.chipAngleLimit = haveObj ? obj::get<SInt16>(obj, kObjChipAngleLimit) : 0;
    d.chipDiffLimit = haveObj ? obj::get<SInt16>(obj, kObjChipShiftLimit) : 0;
    d.do3DInspection = haveObj ? obj::get<UInt8>(obj, kObj3DInspection) : 0;
    d.is3DEnabled = is3DEnabled;
    // The 3D tab comes up first only when 3D is available and the object asks for its inspection;
    // either one missing gives tab 0.
    d.selectedTab = (is3DEnabled && d.do3DInspection != 0) ? 1 : 0;

    tableController3D.clear();
    const std::optional<plist::Dict> dict3D = tables3DDictionary(obj);
    const plist::Array* parts3D = nullptr;
    if (dict3D) {
        if (auto it = dict3D->find("PartsArray"); it != dict3D->end()) parts3D = it->second.array();
    }
    for (int k = 0; k < 2; ++k) {
        Chip3DRow row;
        row.name = tablesLabel(k3DRowNames[k]);
        row.index = k3DRowIndex[k];
        // The archived array may be absent or shorter than two. A row without an entry keeps the
        // heights it was made with, and both rows are still shown.
        if (parts3D && std::size_t(k) < parts3D->size()) {
            const plist::Value& entry = (*parts3D)[std::size_t(k)];
            row.reference_height = tablesNumber(entry.find("reference_height"));
            row.current_height = tablesNumber(entry.find("current_height"));
        }
        row.reference_height2 = row.reference_height;
        tableController3D.push_back(row);
    }
    if (dict3D) {
        auto number = [&](const char* key) {
            auto it = dict3D->find(key);
            return it == dict3D->end() ? 0.0f : tablesNumber(&it->second);
        };
        d.diff_height = number("diff_height");
        d.pole_diff_height = number("pole_diff_height");
    }
    // Leaves exactly one dictionary, whatever was there before; the other methods read and write
    // it through front().
    mController.assign(1, d);
    showLimitTable();
}

// Empties both row lists and stops the mirror, but leaves the window dictionary and its image.
// editorValues() then reports no regions while still passing on the window values.
void ChipParts::clearController() {
    limitObserving = false;
    mController2.clear();
    tableController3D.clear();
    showLimitTable();
}

void ChipParts::observeValueForKeyPath(const std::string& key) {
    if (dontObserbValue) return;
    // The 3D heights would go to the 3D result view, which this system does not have.
    if (key == "diff_height") return;
    if ((q7n::prefs::read<UInt32>(kPrefChipEditor) & kPrefChipEditorLRSame) == 0) return;
    // The flag is held during the mirror's writes and released before the table is shown. The keys
    // compared below must match the ones limitTableEdited() hands in; an unknown key mirrors
    // nothing.
    dontObserbValue = true;
    if (key == "colorLimit")
        tablesMirror(mController2, &ChipLimitRow::colorLimit, &ChipLimitRow::colorLimit2);
    else if (key == "sizeLimit")
        tablesMirror(mController2, &ChipLimitRow::sizeLimit, &ChipLimitRow::sizeLimit2);
    else if (key == "colorEnable")
        tablesMirror(mController2, &ChipLimitRow::colorEnable, &ChipLimitRow::colorEnable2);
    else if (key == "sizeEnable")
        tablesMirror(mController2, &ChipLimitRow::sizeEnable, &ChipLimitRow::sizeEnable2);
    dontObserbValue = false;
    showLimitTable();
}

// Compares the measured chip in chipParam with the one stored in the object and writes colours,
// differences and verdicts into the rows. It needs the five rows of setUpController(); with fewer
// it does nothing.
void ChipParts::setMy(OBJ** obj) {
    if (mController2.size() < 5) return;
    // Without a stored chip the comparison runs against zeros, so the reference swatches come out
    // black with the red cross.
    Chip stored{};
    if (const Chip* s = getChipPartsPtr(obj)) stored = *s;
    for (int b = 0; b < 5; ++b) {
        ChipLimitRow& row = mController2[std::size_t(b)];
        const UInt8* was = stored.parts[b].color;
        const UInt8* now = chipParam.parts[b].color;
        row.colorRef =
            makeRGB_image(tablesComponent(was, 1), tablesComponent(was, 2), tablesComponent(was, 3));
        row.colorMy =
            makeRGB_image(tablesComponent(now, 1), tablesComponent(now, 2), tablesComponent(now, 3));
        // The limits come from the rows, not from the object, so an edit that has not been written
        // back already counts in the verdict.
        const ChipRegionShown shown =
            chipRegionAgainstStored(chipParam, stored, obj, b, row.colorLimit, row.sizeLimit);
        UInt8 r = 0, g = 0, bl = 0;
        // When a body colour entry was chosen, the reference swatch is split: the part's stored
        // colour stays at the upper left and the entry's colour fills the lower right.
        if (b == kChipBody && shown.bodyEntry >= 0 && getBody_Color(obj, &r, &g, &bl, shown.bodyEntry))
            row.colorRef = updateRefRGB_image(row.colorRef, r / 255.0f, g / 255.0f, bl / 255.0f);
        row.colorDiff = shown.colorDiff;
        row.colorDiffNG = tablesJudged(shown.colorNG);
        row.sizeDiff = shown.sizeDiff;
        row.sizeDiffNG = tablesJudged(shown.sizeNG);
    }
    if (mController.empty()) mController.emplace_back();
    ChipWindowDictionary& d = mController.front();
    const bool haveObj = obj && *obj;
    d.chipAngle = chipEditorAngle(chipParam);
    // Unlike the region limits, the angle and shift limits are read from the object, so a changed
    // value in the window dictionary counts here only after it has been written back. Without an
    // object neither is judged as failed.
    d.angleNG =
        tablesJudged(haveObj && chipEditorAngleFails(d.chipAngle, obj::get<SInt16>(obj, kObjChipAngleLimit)));
    // The sign is dropped, so a shift to either side is shown and judged by its size alone.
    d.chipDiff = std::fabs(ChipDeviation(obj, &chipParam));
    d.posDiffNG =
        tablesJudged(haveObj && chipEditorShiftFails(d.chipDiff, obj::get<SInt16>(obj, kObjChipShiftLimit)));
    showLimitTable();
}

bool ChipParts::param2Obj(OBJ** obj) {
    return param2Obj(obj, false);
}

ChipEditorValues ChipParts::editorValues() const {
    ChipEditorValues v;
    // Never more than the five regions that are copied, and 0 after clearController(), so the
    // write-back can tell that there are no rows to take.
    v.regionCount = int(std::min<std::size_t>(5, mController2.size()));
    for (int i = 0; i < v.regionCount; ++i) {
        const ChipLimitRow& row = mController2[std::size_t(i)];
        v.regions[i] = {row.colorEnable, row.sizeEnable, row.colorLimit, row.sizeLimit};
    }
    // Tells the write-back whether the window values were filled from a dictionary or left as they
    // were made.
    v.windowValues = !mController.empty();
    if (v.windowValues) {
        const ChipWindowDictionary& d = mController.front();
        v.chipAngleLimit = d.chipAngleLimit;
        v.chipDiffLimit = d.chipDiffLimit;
        v.do3DInspection = d.do3DInspection;
    }
    return v;
}

bool ChipParts::param2Obj(OBJ** obj, bool need3D) {
    if (!obj || !*obj) return false;
    const bool changed = chipParam2Obj(obj, editorValues(), chipParam);
    // The 3D heights are shown and copied, never edited into the object.
    if (need3D && is3DEnabled && !tableController3D.empty()) (void)tables3DDictionary(obj);
    return changed;
}

// Copies the five region colours alone; limits and enable marks of the target stay. Nothing
// happens unless both objects have a chip record, or when both lead to the same one, where memcpy
// would overlap.
void ChipParts::copyRefColor(OBJ** from, OBJ** to) {
    const Chip* a = getChipPartsPtr(from);
    Chip* b = a ? getChipPartsPtr(to) : nullptr;
    if (!a || !b || a == b) return;
    for (int i = 0; i < 5; ++i) std::memcpy(b->parts[i].color, a->parts[i].color, sizeof b->parts[i].color);
}

void ChipParts::copyBodyColor(OBJ** from, OBJ** to) {
    const Chip* a = getChipPartsPtr(from);
    Chip* b = a ? getChipPartsPtr(to) : nullptr;
    if (!a || !b || a == b) return;
    // The count and the whole colour array travel together; one without the other would leave
    // entries that the count does not match.
    b->numOfBodyColor = a->numOfBodyColor;
    std::memcpy(b->bodyColor, a->bodyColor, sizeof b->bodyColor);
}

void ChipParts::copyMasterParam(OBJ** from, OBJ** to) {
    const Chip* a = getChipPartsPtr(from);
    Chip* b = a ? getChipPartsPtr(to) : nullptr;
    if (!a || !b || a == b) return;
    // Takes over the whole part records, so limits and enable marks go along with the colours. The
    // list of body colours is not touched; copyBodyColor() does that.
    std::memcpy(b->parts, a->parts, sizeof b->parts);
}

void ChipParts::copy3DParam(OBJ** from, OBJ** to) {
    // A source without a 3D attachment leaves the target's own attachment in place instead of
    // removing it.
    if (!from || !to || from == to || !getUniversalHandle(from, k3DChipTypeUniversal)) return;
    copyUniversalHandleType(from, to, k3DChipTypeUniversal);
}

void ChipParts::setImage(const vImage_Buffer* buffer) {
    const QImage image = tablesImageOf(buffer);
    if (mController.empty()) mController.emplace_back();
    // Kept in the dictionary as well as shown, because setUpController() takes the picture from
    // there when it builds a new dictionary.
    mController.front().image = image;
    if (mImageView) mImageView->setImage(image);
}

void ChipParts::setImageToSubView(const vImage_Buffer* buffer, int n) {
    if (n < 0 || n > 2 || !subviews[n]) return;
    subviews[n]->setImage(tablesImageOf(buffer));
}

QImage ChipParts::makeRGB_image(float R, float G, float B) const {
    QImage image(kSwatchWidth, kSwatchHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgbF(R, G, B, 1.0f));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::white, 1));
    // The half-pixel offset puts the pen on the centres of the outermost pixels, from 0.5 to 31.5
    // across and 0.5 to 15.5 down, so the white frame lies wholly inside the swatch.
    p.drawRect(QRectF(0.5, 0.5, kSwatchWidth - 1, kSwatchHeight - 1));
    // The test is for exact zeros. The components come from bytes divided by 255, so the darkest
    // colour that is not black, about 0.004 in one channel, gets no cross.
    if (R == 0 && G == 0 && B == 0) {
        // Nothing measured yet: a red cross.
        p.setPen(QPen(QColor::fromRgbF(1, 0, 0, 0.8f), 1));
        const QRectF inset(2, 2, kSwatchWidth - 4, kSwatchHeight - 4);
        p.drawLine(inset.topLeft(), inset.bottomRight());
        p.drawLine(inset.bottomLeft(), inset.topRight());
    }
    return image;
}

QImage ChipParts::updateRefRGB_image(const QImage& image, float R, float G, float B) const {
    if (image.isNull()) return {};
    // The copy shares its pixels until the painter opens on it and then gets its own, so the image
    // passed in stays as it was.
    QImage out = image;
    // Inset by one pixel so that the triangle leaves the white frame visible.
    const QRectF inset = QRectF(out.rect()).adjusted(1, 1, -1, -1);
    QPainterPath lowerRight;
    lowerRight.moveTo(inset.bottomLeft());
    lowerRight.lineTo(inset.topRight());
    lowerRight.lineTo(inset.bottomRight());
    lowerRight.closeSubpath();
    QPainter p(&out);
    p.fillPath(lowerRight, QColor::fromRgbF(R, G, B, 1.0f));
    return out;
}

void ChipParts::showLimitTable() {
    if (chipPartsTable) {
        // A property on the table itself remembers that it was set up. Connecting again at each
        // refresh would run limitTableEdited() several times for one edit.
        if (!chipPartsTable->property("q7nLimitRowsBound").toBool()) {
            chipPartsTable->setColumnCount(kLimitColumns);
            QStringList headers;
            for (const char* id : kLimitColumnIds) headers << tablesLabel(id);
            chipPartsTable->setHorizontalHeaderLabels(headers);
            connect(chipPartsTable, &QTableWidget::itemChanged, this,
                    [this](QTableWidgetItem* item) { limitTableEdited(item->row(), item->column()); });
            chipPartsTable->setProperty("q7nLimitRowsBound", true);
        }
        // Filling the cells raises itemChanged as a user's edit does. Without this flag each write
        // would come back as an edit and start another refresh.
        limitTableFilling = true;
        QTableWidget* t = chipPartsTable;
        t->setRowCount(int(mController2.size()));
        for (int r = 0; r < int(mController2.size()); ++r) {
            const ChipLimitRow& row = mController2[std::size_t(r)];
            tablesText(t, r, kLimitName, row.name, false);
            tablesSwatch(t, r, kLimitColorRef, row.colorRef);
            tablesSwatch(t, r, kLimitColorMy, row.colorMy);
            tablesCheck(t, r, kLimitColorEnable, row.colorEnable);
            // Six significant digits are shown, which hides the float's rounding: 0.1 appears as
            // 0.1 and not as 0.100000001.
            tablesText(t, r, kLimitColorLimit, QString::number(double(row.colorLimit)), true);
            tablesDiff(t, r, kLimitColorDiff, row.colorDiff, row.colorDiffNG);
            tablesCheck(t, r, kLimitSizeEnable, row.sizeEnable);
            tablesText(t, r, kLimitSizeLimit, QString::number(double(row.sizeLimit)), true);
            tablesDiff(t, r, kLimitSizeDiff, row.sizeDiff, row.sizeDiffNG);
        }
        limitTableFilling = false;
    }
    if (QTableWidget* t = chipParts3DTable) {
        t->setColumnCount(3);
        t->setRowCount(int(tableController3D.size()));
        for (int r = 0; r < int(tableController3D.size()); ++r) {
            const Chip3DRow& row = tableController3D[std::size_t(r)];
            tablesText(t, r, 0, row.name, false);
            tablesText(t, r, 1, QString::number(double(row.reference_height)), false);
            tablesText(t, r, 2, QString::number(double(row.current_height)), false);
        }
    }
}

void ChipParts::limitTableEdited(int row, int column) {
    // Drops the reports caused by showLimitTable() itself and those for rows that the model no
    // longer has.
    if (limitTableFilling || !chipPartsTable || row < 0 || std::size_t(row) >= mController2.size()) return;
    QTableWidgetItem* item = chipPartsTable->item(row, column);
    if (!item) return;
    ChipLimitRow& r = mController2[std::size_t(row)];
    const char* key = nullptr;
    bool ok = true;
    switch (column) {
    case kLimitColorEnable:
        r.colorEnable = item->checkState() == Qt::Checked ? 1 : 0;
        key = "colorEnable";
        break;
    case kLimitSizeEnable:
        r.sizeEnable = item->checkState() == Qt::Checked ? 1 : 0;
        key = "sizeEnable";
        break;
    case kLimitColorLimit: {
        // A text such as "abc" sets ok to false, so the row keeps its number and the mirror is not
        // started.
        const float v = item->text().toFloat(&ok);
        if (ok) r.colorLimit = v;
        key = "colorLimit";
        break;
    }
    case kLimitSizeLimit: {
        const float v = item->text().toFloat(&ok);
        if (ok) r.sizeLimit = v;
        key = "sizeLimit";
        break;
    }
    default:
        return;
    }
    // A text that is no number leaves the row as it was; the table shows it again.
    if (ok && limitObserving) observeValueForKeyPath(key);
    // Writes the model back into the cells, which also evens out the typing: "30.0" turns into
    // "30".
    showLimitTable();
}

} // namespace q7n::chip

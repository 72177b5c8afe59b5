// The area-range table. Invariants: gOneOpened is true from the moment an opening is accepted
// until its window has closed (also when no window could be made), so that no panel is ever
// left claiming to be open; gTable and mController describe the same entries, built under one
// exponent; SetSame judges every entry under the exponent it reads itself, never mixing the
// exponent the table was built with and another one.
#include "checks/measure/panels/area_equal.h"

#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "camera/live_view_step.h"
#include "checks/measure/area_record.h"
#include "checks/measure/area_rendering.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_convert.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_cursor.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/ui/alerts.h"
#include "ui/panels/modal_window.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/panel_pieces.h"

namespace q7n::measure {

namespace {

constexpr int kAreaEqualIdleMillis = 100;
constexpr double kAreaEqualDefaultExponent = 1.0;

bool gOneOpened = false;
// Set by the constructor and cleared by the destructor; it owns nothing. In a panel run the
// controller is a local of Open_AreaEqual_Win, so a pointer taken from here must not be kept
// beyond that call.
AreaEqual* gSharedAreaEqual = nullptr;

SInt32 maskDots(OBJ** obj) {
    const RgnHandle mask = obj::maskRgn(obj);
    return mask ? RegionDotCount(mask) : 0;
}

// The opening object's measured pixels: taught minus cut; 0 without a record.
SInt32 ownDots(OBJ** obj) {
    // The lent mask count is already in set.dots while the panel runs, so an object with 0 taught
    // pixels, a mask of 500 and 20 cut pixels answers 480 here, the same count addEntry lists for
    // it.
    const SolPasteParam* p = solPasteParam(obj);
    return p ? p->set.dots - p->set.subDots : 0;
}

// Appends at most one entry. An object is left out when it has no area record, when neither its
// taught count nor its mask has pixels, or when its size value is not a number.
void addEntry(std::vector<AreaTable>& out, OBJ** obj, float exponent) {
    const SolPasteParam* p = solPasteParam(obj);
    if (!p) return;
    // Both counts are taken before maskDots is called, because p may point to moved memory after
    // that call.
    const SInt32 subDots = p->set.subDots;
    SInt32 dots = p->set.dots;
    if (dots == 0) dots = maskDots(obj); // may move memory: p is not read again
    if (dots == 0) return;
    // Only a pixel count of 0 before the cut is left out above, so the difference may be 0 or
    // negative: 10 taught and 12 cut give -2, listed as -2 under exponent 1 but dropped under 0.5,
    // where the power is not a number.
    const SInt32 pixels = dots - subDots;
    const std::optional<SInt32> size = areaSizeValue(pixels, exponent);
    if (!size) return;
    out.push_back(AreaTable{pixels, *size, obj});
}

// Source and target pixel counts are deliberately not among the copied fields: set.dots and
// set.subDots describe each object's own area, and the grouping rests on them. Equal record
// pointers mean there is nothing to copy. Between the two lookups and the last store there are
// only plain assignments; a call that can move memory must not be put among them.
void copyParameters(OBJ** from, OBJ** to, bool withLimits) {
    const SolPasteParam* src = solPasteParam(from);
    SolPasteParam* dst = solPasteParam(to);
    if (!src || !dst || src == dst) return;
    (**to).worldNo = (**from).worldNo;
    (**to).gainSet = (**from).gainSet;
    dst->baseColor16 = src->baseColor16;
    dst->baseColor32 = src->baseColor32;
    dst->sense = src->sense;
    dst->levelShift = src->levelShift;
    dst->version = src->version;
    if (!withLimits) return;
    dst->outside = src->outside;
    dst->inside = src->inside;
    dst->set.large = src->set.large;
    dst->set.small = src->set.small;
    dst->set.posDiffX = src->set.posDiffX;
    dst->set.posDiffY = src->set.posDiffY;
    dst->set.shapeDiff = src->set.shapeDiff;
}

} // namespace

// Truncation is what makes unequal areas fall into one group: under exponent 0.5, 100 pixels give
// 10 and 110 give 10.48, also 10, while 144 give 12. A smaller exponent therefore makes wider
// groups, and exponent 1 groups identical counts only.
std::optional<SInt32> areaSizeValue(SInt32 pixels, float exponent) {
    const double v = std::trunc(std::pow(double(pixels), double(exponent)));
    // Has to come before the clamp: a NaN passes through std::clamp unchanged, and converting it
    // to an integer is undefined.
    if (std::isnan(v)) return std::nullopt;
    constexpr double kMax = double(std::numeric_limits<SInt32>::max());
    constexpr double kMin = double(std::numeric_limits<SInt32>::min());
    // The clamp is done in double, before the conversion, since an out-of-range conversion is
    // undefined too. 100000 pixels under exponent 4 are 1e20 and become 2147483647, so all counts
    // beyond the limit share one group.
    return SInt32(std::clamp(v, kMin, kMax));
}

// Reorders the caller's vector as well, which the run search below depends on: equal size values
// must be neighbours. Entries of 144, 100 and 110 pixels under exponent 0.5 become the rows "100 -
// 110" with 2 members and size 10, and "144 - 144" with 1 member and size 12.
std::vector<AreaEqualRow> areaEqualRows(std::vector<AreaTable>& entries) {
    // The pixel count as second key makes the first and last entry of a run its smallest and
    // largest area, so the range text can be read from the two ends.
    std::sort(entries.begin(), entries.end(), [](const AreaTable& a, const AreaTable& b) {
        return a.size != b.size ? a.size < b.size : a.dots < b.dots;
    });
    std::vector<AreaEqualRow> rows;
    for (std::size_t first = 0; first < entries.size();) {
        std::size_t last = first;
        while (last + 1 < entries.size() && entries[last + 1].size == entries[first].size) ++last;
        // Two 32-bit numbers of up to 11 characters, the 3 characters between them and the
        // terminator need 26 bytes.
        char range[32];
        std::snprintf(range, sizeof range, kAreaEqualRangeFormat, int(entries[first].dots),
                      int(entries[last].dots));
        rows.push_back(AreaEqualRow{range, SInt32(last - first + 1), entries[first].size});
        first = last + 1;
    }
    return rows;
}

// Each listed object can add itself and, when it has a pack record, its area children, which are
// reached through the record and not through the side lists. The entries come out in list order;
// areaEqualRows sorts them. They hold bare object handles, so the table must not outlive the
// objects.
std::vector<AreaTable> gatherAreaTable(float exponent) {
    std::vector<AreaTable> out;
    for (long side : {kSideA, kSideB, kSideStamp}) {
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) {
            if ((**o).kind == kKindSOLD) addEntry(out, o, exponent);
            SymbolObjUni** rec = pack::record(o);
            if (!rec) continue;
            const long n = pack::packEntries(rec);
            for (long i = 0; i < n; ++i) {
                OBJ** child = pack::instance(rec, i);
                if (child && (**child).kind == kKindSOLD) addEntry(out, child, exponent);
            }
        }
    }
    return out;
}

// ---- Table view ---------------------------------------------------------------------------------

AreaEqualTableView::AreaEqualTableView(QWidget* parent) : QTableWidget(0, 3, parent) {
    setObjectName(QStringLiteral("mView"));
    setHorizontalHeaderLabels({QStringLiteral("Range"), QStringLiteral("Objects"), QStringLiteral("Size")});
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setStretchLastSection(true);
}

// The old selection and items go first, so that a shorter or empty table keeps nothing of the last
// one. The table takes ownership of the items given to setItem and deletes them when they are
// cleared or replaced.
void AreaEqualTableView::showRows(const std::vector<AreaEqualRow>& rows, int selected) {
    clearSelection();
    clearContents();
    setRowCount(int(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = int(i);
        setItem(r, 0, new QTableWidgetItem(QString::fromStdString(rows[i].reage)));
        setItem(r, 1, new QTableWidgetItem(QString::number(rows[i].num)));
        setItem(r, 2, new QTableWidgetItem(QString::number(rows[i].index)));
    }
    if (selected < 0 || selected >= rowCount()) return;
    // Selecting through the selection model is independent of the mouse and key handlers, which
    // are empty in this class.
    selectionModel()->select(model()->index(selected, 0),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(model()->index(selected, 0));
}

int AreaEqualTableView::selectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

// The empty bodies keep the events from the base class, whose handlers would move the selection
// away from the opening object's group.
void AreaEqualTableView::mousePressEvent(QMouseEvent*) {}
void AreaEqualTableView::mouseReleaseEvent(QMouseEvent*) {}
void AreaEqualTableView::mouseDoubleClickEvent(QMouseEvent*) {}
void AreaEqualTableView::mouseMoveEvent(QMouseEvent*) {}
void AreaEqualTableView::keyPressEvent(QKeyEvent*) {}

// ---- Controller ---------------------------------------------------------------------------------

AreaEqual::AreaEqual() {
    // Widgets cannot be made without an application object. mWindow, mView and mUpDown then stay
    // null, exponent() answers the default, and open_AreaEqual_Win ends with 0.
    if (QApplication::instance())
        build();
    else
        DebugPrintfWithTime("%s", kAreaEqualLoadFailed);
    gSharedAreaEqual = this;
}

AreaEqual::~AreaEqual() {
    // A controller made later may have taken the pointer over; destroying the older one must leave
    // that one in place.
    if (gSharedAreaEqual == this) gSharedAreaEqual = nullptr;
    // The table view and the spin box are children of the window and are deleted with it.
    delete mWindow;
}

AreaEqual* AreaEqual::getSharedController() {
    return gSharedAreaEqual;
}

void AreaEqual::build() {
    auto* w = new ui::CloseBoxDialog();
    mWindow = w;
    w->setObjectName(QStringLiteral("AreaEqual"));
    w->setWindowTitle(QStringLiteral("Same Area"));
    // The panel floats above the board view and the area editor that opened it.
    w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The close box takes the same way as the Cancel button, so the modal run ends through its
    // loop and the clean-up in open_AreaEqual_Win is reached.
    w->closeBox = [this] { myAction(kAreaEqualCancel); };
    auto* layout = new QVBoxLayout(w);
    mView = new AreaEqualTableView(w);
    layout->addWidget(mView);

    auto* exponentRow = new QHBoxLayout;
    exponentRow->addWidget(new QLabel(QStringLiteral("Exponent"), w));
    mUpDown = new QDoubleSpinBox(w);
    mUpDown->setObjectName(QStringLiteral("mUpDown"));
    // The spin box is connected to nothing: a new exponent takes effect when Apply rebuilds the
    // table or when OK makes SetSame read it.
    mUpDown->setProperty("tag", int(kAreaEqualExponent));
    mUpDown->setDecimals(2);
    mUpDown->setRange(0.01, 4.0);
    mUpDown->setSingleStep(0.05);
    mUpDown->setValue(kAreaEqualDefaultExponent);
    exponentRow->addWidget(mUpDown);
    exponentRow->addWidget(ui::taggedButton(w, kAreaEqualApply, "Apply"));
    exponentRow->addStretch();
    layout->addLayout(exponentRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ui::taggedButton(w, kAreaEqualCancel, "Cancel"));
    buttons->addWidget(ui::taggedButton(w, kAreaEqualOK, "OK"));
    layout->addLayout(buttons);
    // Connects by search, so it must stay behind the creation of the last button. A button added
    // to the window needs only a tag and a case in myAction.
    for (auto* b : w->findChildren<QPushButton*>())
        QObject::connect(b, &QPushButton::clicked, w, [this, b] { myAction(ui::tagOf(b)); });
}

float AreaEqual::exponent() const {
    return mUpDown ? float(mUpDown->value()) : float(kAreaEqualDefaultExponent);
}

int AreaEqual::open_AreaEqual_Win(OBJ** obj) {
    if (!mWindow || !obj || !*obj) {
        // The caller has already claimed the single opening; without this call a failed start
        // would block later panels.
        windowShouldClose();
        return 0;
    }
    gParam = obj;
    fullSame = (**obj).refCon;
    SetTable(obj);
    // loop_ is handed over so that myAction can end the run; the tag it passes to exit comes back
    // as the code.
    const int code = ui::runModalWindow(*mWindow, loop_, kAreaEqualIdleMillis);
    int result = 0;
    if (code == kAreaEqualOK) {
        // Must run before the table is cleared below, since SetSame walks gTable to find the
        // members.
        SetSame(obj);
        result = 1;
    }
    mController.clear();
    gTable.clear();
    mView->showRows(mController, -1);
    windowShouldClose();
    gParam = nullptr;
    return result;
}

void AreaEqual::myAction(SInt32 tag) {
    switch (tag) {
    case kAreaEqualOK:
    case kAreaEqualCancel:
        if (loop_) loop_->exit(tag);
        break;
    case kAreaEqualApply:
        // gParam is set only during a run, so Apply does nothing outside one.
        if (gParam) SetTable(gParam);
        break;
    default:
        break;
    }
}

void AreaEqual::SetTable(OBJ** obj) {
    const float p = exponent();
    const SInt32 d = ownDots(obj);
    // Leaving here or at the next check keeps the rows of the previous build, if there are any, on
    // show.
    if (d <= 0) return;
    const std::optional<SInt32> own = areaSizeValue(d, p);
    if (!own) return;
    mController.clear();
    gTable = gatherAreaTable(p);
    mController = areaEqualRows(gTable);
    // Both sides of the comparison come from areaSizeValue under the same p, so the opening
    // object's row is found whenever the object itself was gathered. If it was not and no other
    // entry has its size, no row is selected and the board view is left alone.
    const auto it = std::find_if(mController.begin(), mController.end(),
                                 [&](const AreaEqualRow& r) { return r.index == *own; });
    const int selected = it == mController.end() ? -1 : int(it - mController.begin());
    if (mView) mView->showRows(mController, selected);
    if (selected < 0) return;
    showGroupOnBoard(*own);
}

// The members of the group in the shown field are drawn as finished, the others in that field as
// unfinished, for one refresh of the board view; then every object gets its own mark back.
void AreaEqual::showGroupOnBoard(SInt32 own) {
    struct Saved {
        OBJ** obj;
        UInt8 inspected;
    };
    std::vector<Saved> saved;
    for (const AreaTable& e : gTable) {
        if (((**e.obj).flags & kObjFlagInShownField) == 0) continue;
        saved.push_back(Saved{e.obj, (**e.obj).inspected});
        (**e.obj).inspected = e.size == own ? 1 : 0;
    }
    doSGIdle();
    // Back in reverse order, so that an object listed twice ends with its first saved mark.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) (**it->obj).inspected = it->inspected;
}

void AreaEqual::SetSame(OBJ** obj) {
    const float p = exponent();
    const SInt32 d = ownDots(obj);
    if (d <= 0 || gTable.empty()) return;
    const std::optional<SInt32> own = areaSizeValue(d, p);
    if (!own) return;
    bool changed = false;
    // The stored e.size is not used. If the table was built under 1.0 and the operator then sets
    // 0.5 and presses OK without Apply, an opening object of 100 pixels also copies to one of 110,
    // although the table still shows them in separate rows. Entries whose power is not a number
    // compare unequal and are skipped.
    for (const AreaTable& e : gTable) {
        // Judged under the exponent read now: the operator may have changed it since the table
        // was built, and the opening object must stay a member of the group it copies to.
        if (areaSizeValue(e.dots, p) != own || e.obj == obj) continue;
        if (!solPasteParam(e.obj)) continue;
        copyParameters(obj, e.obj, fullSame != 0);
        changed = true;
    }
    // The copies are unsaved changes of the program.
    if (changed) ++upeddata;
}

bool AreaEqual::windowShouldClose() {
    if (mWindow) mWindow->hide();
    gOneOpened = false;
    return true;
}

} // namespace q7n::measure

int Open_AreaEqual_Win(OBJ** obj) {
    using namespace q7n::measure;
    if (!obj || !*obj) return 0;
    const SolPasteParam* record = solPasteParam(obj);
    if (!record) return 0;
    // Kept before any lending, so that GiveBack can restore exactly this value, 0 included.
    const SInt32 taught = record->set.dots;
    if (taught == 0) {
        const SInt32 lent = maskDots(obj);
        if (lent == 0) {
            doErrorOut2(q7n::PascalString(kAreaEqualZeroAreaError).p());
            return 0;
        }
        // The record is looked up again because maskDots may have moved it since the first lookup.
        solPasteParam(obj)->set.dots = lent;
    }
    // The taught count is the object's again however the panel ends.
    struct GiveBack {
        OBJ** obj;
        SInt32 dots;
        ~GiveBack() {
            if (SolPasteParam* p = solPasteParam(obj)) p->set.dots = dots;
        }
    } giveBack{obj, taught};
    sendStampPalette(0);
    if (gOneOpened) return 0;
    gOneOpened = true;
    // Declared after giveBack and so destroyed before it: the window is gone by the time the
    // taught count is restored. The early return for a panel already open restores it as well.
    AreaEqual controller;
    return controller.open_AreaEqual_Win(obj);
}

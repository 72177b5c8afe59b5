// The lead editor's window: making it, the setting panes and their controls bound to the control
// dictionary, the labels, the observation of every control, the path editor's notifications, the
// commands by tag, the lighting pop-ups' enabling, the shown image's bounds and the trap list with
// its dragging.
//
// Invariants: mUIControl holds at most one dictionary, and it alone holds the controls' values; a
// control writes its key there and the change is observed (observeValueForKeyPath), while the
// controls only show what the dictionary holds (showControlValues, with their signals quiet). A
// test with its storing runs only while myOh is set, and myOh is null whenever values move
// between the record and the dictionary.
#include "checks/chip/panels/pick_up_lead.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/live_view_step.h"
#include "checks/chip/ic_body.h"
#include "checks/chip/ic_check.h"
#include "checks/chip/ic_type_store.h"
#include "checks/chip/lead_editor_values.h"
#include "checks/chip/lead_teach.h"
#include "checks/chip/panels/chip_parts.h"
#include "checks/chip/panels/chip_parts_ports.h"
#include "checks/chip/panels/line_graph.h"
#include "machine/lighting_state.h"
#include "platform/log/debug_log.h"
#include "platform/system/typed_stream.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/value_transformers.h"

namespace q7n::chip {

namespace {

// Set by the constructor, so getSharedController gives the controller made last; the destructor
// clears it only when it still points at the one being destroyed.
PickUpLead* sharedController = nullptr;

// The first tag of the controls bound to the dictionary's keys, in the order of the observed keys.
constexpr int kControlTagBase = 2000;
// The lighting pop-ups' items; the lead pop-up's item at this index has no action.
constexpr const char* kLightingItemKeys[] = {"Light_Main",      "Light_Main_DOAL", "Light_DOAL",
                                             "Light_Side_Body", "Light_Side_DOAL", "lighting"};
// An index into kLightingItemKeys, here "Light_Side_DOAL". Item positions are also what
// changeLeadLighting receives, so reordering or inserting keys changes both the inactive item and
// the meaning of each choice.
constexpr int kLeadLightingInactiveItem = 4;
// The names of the five lead parts, from the body side out.
constexpr const char* kLeadPartKeys[kLeadEditorParts] = {"Shoulder", "Slope", "Lead2", "Tip", "Pad"};
// The waveform selector's columns, one per waveform graph slot.
constexpr int kWaveColumns = 8;
// The keys of the notifications' user information.
constexpr const char* kFirstImageKey = "firstImage";
constexpr const char* kMouseLocKey = "mouseLoc";

// A null value or one that is no colour gives black, so callers can pass the result of a failed
// lookup straight in.
QColor qColorOf(const plist::Value* v) {
    if (!v || !v->color()) return Qt::black;
    const plist::Color& c = *v->color();
    return QColor::fromRgbF(c.red, c.green, c.blue, c.alpha);
}

// The fallback serves both for a key that is absent and for a value that is not a number, so a
// caller cannot tell the two apart.
double numberOf(const plist::Dict& d, std::string_view key, double fallback = 0) {
    auto it = d.find(key);
    if (it == d.end()) return fallback;
    return it->second.number().value_or(fallback);
}

bool isMaskTrap(const plist::Dict& trap) {
    return matchLimitToMask(numberOf(trap, kTrapMatchLimit, kUnmaskedMatchLimit));
}

// The control kinds of the dictionary's keys.
enum class ControlKind { PopUp, Check, Number };

// The kind follows from the key alone: the detect type is a pop-up, the gap's both-ends key and
// each key starting with "LC" are check boxes, and any other key gets a spin box. A new on/off key
// therefore needs a case here, or it would appear as a number.
ControlKind controlKindOf(std::string_view key) {
    if (key == leadkey::kICDetectType) return ControlKind::PopUp;
    if (key == leadkey::kGapBothEnds || key.starts_with("LC")) return ControlKind::Check;
    return ControlKind::Number;
}

// Whether the key's value is a percentage (the spin box shows the sign).
bool isPercentKey(std::string_view key) {
    // The sign is only a suffix of the spin box; the dictionary holds the plain whole number, 75
    // for "75%".
    return key != leadkey::kGapBypassLevel;
}

// Keys starting with "LW" may go past 100, up to 200. A spin box clamps what it is given, so a
// dictionary value of 250 under such a key is shown as 200 while the dictionary keeps 250, because
// showing is done with signals quiet.
int numberMaximum(std::string_view key) {
    if (key.starts_with("LW")) return 200;
    if (key == leadkey::kGapBypassLevel) return 50;
    return 100;
}

// The window: its close box asks the controller.
class PickUpLeadWindow final : public QWidget {
public:
    // The owner pointer is not owned. It stays valid because the controller's destructor deletes
    // this window.
    explicit PickUpLeadWindow(PickUpLead* owner) : owner_(owner) {}

protected:
    // The event is refused so that Qt does not hide the window by itself; the request goes to the
    // controller, which ends the modal loop instead.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        owner_->windowShouldClose();
    }

private:
    PickUpLead* owner_;
};

// The key itself is the first text. nameLocalize later finds the label by its labelKey property
// and replaces the text, so a key without a translation stays visible as the key. The strings are
// stored as properties, which also lets the tooltip be looked up separately.
QLabel* keyedLabel(const char* labelKey, QWidget* parent, const char* toolKey = nullptr) {
    auto* l = new QLabel(QString::fromUtf8(labelKey), parent);
    l->setProperty("labelKey", labelKey);
    if (toolKey) l->setProperty("toolTipKey", toolKey);
    return l;
}

} // namespace

// The tag is the base plus the key's place among the observed keys: the third observed key gets
// 2000 + 2 = 2002. A key that is not observed gets 0, so reordering leadEditorObservedKeys
// renumbers the controls.
int pickUpLeadControlTag(std::string_view key) {
    const auto keys = leadEditorObservedKeys();
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return kControlTagBase + int(i);
    return 0;
}

// ---- The trap list ----

TrapListView::TrapListView(PickUpLead* owner, QWidget* parent) : QListWidget(parent), owner_(owner) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

// Naming only the private trap type replaces the list's standard item format, and the two drag
// handlers test for this same type.
QStringList TrapListView::mimeTypes() const {
    return {QString::fromLatin1(kPickUpLeadTrapDragType)};
}

// Items come in no promised order, so the rows are sorted to write the traps as the list shows
// them: rows 3 and 1 selected are written as 1, 3. A null result means there is nothing to drag.
QMimeData* TrapListView::mimeData(const QList<QListWidgetItem*>& items) const {
    std::vector<std::size_t> rows;
    for (QListWidgetItem* item : items) rows.push_back(std::size_t(row(item)));
    std::sort(rows.begin(), rows.end());
    return owner_->writeTrapsToPasteboard(rows);
}

Qt::DropActions TrapListView::supportedDropActions() const {
    return Qt::MoveAction | Qt::CopyAction | Qt::LinkAction;
}

// A drag without the trap type is ignored at the edge of the list; one that has it is taken as a
// move.
void TrapListView::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kPickUpLeadTrapDragType))) return event->ignore();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void TrapListView::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kPickUpLeadTrapDragType))) return event->ignore();
    if (owner_->validateTrapDrop() == kPickUpLeadDragOperationMove) event->setDropAction(Qt::MoveAction);
    event->accept();
}

// A drop on a row gives that row's index. A drop below the last row hits no item and gives
// count(), one past the end: 4 in a list of four traps.
void TrapListView::dropEvent(QDropEvent* event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    const int index = at.isValid() ? at.row() : count();
    if (owner_->acceptTrapDrop(index, event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// Copies the chosen traps out of the path editor and archives them as one array. Indexes past the
// end are skipped, and null comes back when there is no editor, no usable index or no archived
// bytes. The caller takes over the returned object, as Qt expects of mimeData.
QMimeData* PickUpLead::writeTrapsToPasteboard(const std::vector<std::size_t>& indexes) const {
    if (indexes.empty() || !pathObject_) return nullptr;
    plist::Array all = pathObject_->getPaths();
    plist::Array chosen;
    for (std::size_t i : indexes)
        if (i < all.size()) chosen.push_back(all[i]);
    if (chosen.empty()) return nullptr;
    const std::vector<std::uint8_t> bytes = typedstream::archive(plist::Value(std::move(chosen)));
    if (bytes.empty()) return nullptr;
    auto* mime = new QMimeData();
    mime->setData(QString::fromLatin1(kPickUpLeadTrapDragType),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    return mime;
}

bool PickUpLead::acceptTrapDrop(int index, const QMimeData* info) {
    const QString formats = info ? info->formats().join(QStringLiteral(", ")) : QString();
    DebugPrintfWithTime("collectionView:%d, %s", index, formats.toUtf8().constData());
    return true;
}

namespace {

// A trap's least match written by the list, then observed as every change of it is.
void setTrapMatchLimit(PickUpLead* owner, std::size_t index, const plist::Value& matchLimit) {
    // The trap is changed in place through the editor's pointer. An index that no longer has a
    // trap is dropped quietly, which covers a row control that signals after the editor was
    // replaced.
    ui::PathEditor* editor = owner->pathObject();
    plist::Dict* trap = editor ? editor->pathAt(index) : nullptr;
    if (!trap) return;
    (*trap)[kTrapMatchLimit] = matchLimit;
    // The editor is told of the direct write first; then the change goes through the same
    // observation as the others, which ends in reloadTrapList and so refreshes the very row that
    // made the change.
    editor->pathsEdited();
    owner->observeValueForKeyPath(kTrapMatchLimit);
}

// Passes the value through the transformer registered under the name, forward or in reverse. An
// unknown name, or a reverse the transformer does not allow, gives the value back unchanged.
plist::Value transformed(const char* name, const plist::Value& v, bool reverse = false) {
    const ui::NamedValueTransformer* t = ui::valueTransformerForName(name);
    if (!t) return v;
    if (!reverse) return t->transformedValue(v);
    return t->allowsReverseTransformation() ? t->reverseTransformedValue(v) : v;
}

// The controls of one row of the trap list, over the item's own text (the trap's name in its
// colour): whether it is a mask, and its least match (in percent; a mask has none).
class TrapRow final : public QWidget {
public:
    // The row remembers its index, not the trap. That holds because reloadTrapList builds all rows
    // again when the number of traps changes and otherwise shows trap i in row i.
    TrapRow(PickUpLead* owner, std::size_t index, QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 1, 4, 1);
        row->addStretch(1);
        mask_ = new QCheckBox(QStringLiteral("mask"), this);
        row->addWidget(mask_);
        match_ = new QSpinBox(this);
        match_->setRange(0, 100);
        match_->setSuffix(QStringLiteral("%"));
        match_->setToolTip(localized("match"));
        row->addWidget(match_);
        // The reverse transform turns the tick into a least match: no separate mask flag is
        // stored, and showTrap derives the tick from the limit again. The controller is the
        // connection's context, so the connection ends with it.
        QObject::connect(mask_, &QCheckBox::toggled, owner, [owner, index](bool on) {
            setTrapMatchLimit(owner, index, transformed(kMatchLimitToMaskTransfer, on, true));
        });
        QObject::connect(match_, &QSpinBox::valueChanged, owner, [owner, index](int percent) {
            setTrapMatchLimit(owner, index, transformed("MyPercentTransformer", percent, true));
        });
    }

    // Shows the trap without writing it back. Both controls are quiet here, since setChecked and
    // setValue would otherwise call setTrapMatchLimit, which reloads the list and comes back to
    // this method.
    void showTrap(QListWidgetItem* item, std::size_t index, const plist::Dict& trap) {
        const QSignalBlocker quietMask(mask_), quietMatch(match_);
        const plist::Value limit(numberOf(trap, kTrapMatchLimit, kUnmaskedMatchLimit));
        const bool isMask = transformed(kMatchLimitToMaskTransfer, limit) == plist::Value(true);
        // The number shown counts from 1, so the trap at index 0 is named with 1.
        QString name = QStringLiteral("%1 %2").arg(localized("Body_trap")).arg(index + 1);
        if (isMask) name += QStringLiteral(" (mask)");
        item->setText(name);
        auto colour = trap.find(kTrapColor);
        item->setForeground(qColorOf(colour == trap.end() ? nullptr : &colour->second));
        mask_->setChecked(isMask);
        match_->setEnabled(transformed(kNotMatchLimitToMaskTransfer, limit) == plist::Value(true));
        // The stored limit is a fraction and the box shows percent, so 0.75 becomes 75. For a mask
        // the box is disabled and left at its previous number, as the limit then encodes the mask
        // and not a percentage to read.
        if (match_->isEnabled()) match_->setValue(int(std::lround(limit.number().value_or(0) * 100)));
    }

private:
    QCheckBox* mask_ = nullptr;
    QSpinBox* match_ = nullptr;
};

} // namespace

// Brings the list in line with the path editor: rows, texts, control values and selection. It does
// nothing until buildSettingView has made the list, and without an editor it empties it.
void PickUpLead::reloadTrapList() {
    if (!mTrapTableView) return;
    // With the list's signals quiet, clearing and restoring the selection below does not reach the
    // itemSelectionChanged handler, which would write a half-restored selection back to the
    // editor.
    const QSignalBlocker quiet(mTrapTableView);
    const plist::Array traps = pathObject_ ? pathObject_->getPaths() : plist::Array{};
    // Rows are made again only when the number of traps changed, so that a row's own control can
    // write its trap and be shown the outcome.
    if (mTrapTableView->count() != int(traps.size())) {
        mTrapTableView->clear();
        // The item widgets are children of the list and are removed by its clear(), so nothing
        // outside the list may keep a pointer to a row. The size hint is copied to the item
        // because an item does not take its height from its widget.
        for (std::size_t i = 0; i < traps.size(); ++i) {
            auto* item = new QListWidgetItem(mTrapTableView);
            auto* row = new TrapRow(this, i, mTrapTableView);
            item->setSizeHint(row->sizeHint());
            mTrapTableView->setItemWidget(item, row);
        }
    }
    for (std::size_t i = 0; i < traps.size(); ++i) {
        QListWidgetItem* item = mTrapTableView->item(int(i));
        if (const plist::Dict* trap = traps[i].dict())
            static_cast<TrapRow*>(mTrapTableView->itemWidget(item))->showTrap(item, i, *trap);
    }
    // The editor's selection is the one that counts. The list's own is dropped and rebuilt from
    // it, and an index without a row is skipped.
    mTrapTableView->clearSelection();
    if (pathObject_)
        for (std::size_t i : pathObject_->selectionIndexes())
            if (QListWidgetItem* item = mTrapTableView->item(int(i))) item->setSelected(true);
}

// ---- Class and life ----

PickUpLead* PickUpLead::getSharedController() {
    return sharedController;
}

// Builds the window in code. The transformers are registered before anything else is built,
// because the first reloadTrapList in awakeFromNib already needs them to tell masks from other
// traps.
PickUpLead::PickUpLead() {
    sharedController = this;
    ui::registerSharedValueTransformers();
    ui::setValueTransformer(
        kMatchLimitToMaskTransfer,
        {[](const plist::Value& v) { return plist::Value(matchLimitToMask(v.number().value_or(0))); },
         [](const plist::Value& v) { return plist::Value(maskToMatchLimit(v.number().value_or(0) != 0)); }});
    ui::setValueTransformer(
        kNotMatchLimitToMaskTransfer,
        {[](const plist::Value& v) { return plist::Value(notMatchLimitToMask(v.number().value_or(0))); },
         {}});
    ui::setValueTransformer(kNSArrayControllerCountTransfer,
                            {[](const plist::Value& v) {
                                 return plist::Value(
                                     arrayControllerCountTransfer(long(v.number().value_or(0))));
                             },
                             {}});
    // Widgets cannot exist without a QApplication. In that case the controller stays without a
    // window and awakeFromNib is not run, which is why the other methods test mWindow and the view
    // pointers before using them.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        DebugPrintfWithTime("failed to load PickUpLead nib");
        return;
    }
    auto* w = new PickUpLeadWindow(this);
    w->setObjectName(QStringLiteral("PickUpLead"));
    mWindow = w;
    auto* root = new QHBoxLayout(w);

    // The path editor's view and the commands under it.
    auto* left = new QVBoxLayout();
    root->addLayout(left, 3);
    // The ports may give no editor; the column then holds a stretch in its place, and every later
    // use of pathObject_ has to allow for null.
    pathObject_ = chipPartsPorts().makePathEditor(w);
    if (pathObject_) {
        QWidget* view = pathObject_->view();
        view->setMinimumSize(480, 360);
        left->addWidget(view, 1);
        pathObject_->setListener(
            [this](const std::string& name, const plist::Dict& info) { handleNotification(name, info); });
    } else {
        left->addStretch(1);
    }
    auto* commands = new QHBoxLayout();
    left->addLayout(commands);
    // Makes a push button that sends its tag and itself to myAction. It listens to clicked and not
    // toggled, so setting the checked state from code runs no command.
    auto button = [this](QWidget* parent, QLayout* layout, const char* labelKey, int tag, bool checkable) {
        auto* b = new QPushButton(localized(labelKey), parent);
        b->setProperty("tag", tag);
        b->setCheckable(checkable);
        QObject::connect(b, &QPushButton::clicked, this, [this, b, tag] { myAction(tag, b); });
        layout->addWidget(b);
        return b;
    };
    mShowHideButton = button(w, commands, "Display", kPickUpLeadFrameButton, true);
    mShowHideButton->setProperty("labelKey", "Display");
    auto* recording = new QCheckBox(QStringLiteral("DB"), w);
    recording->setProperty("tag", int(kPickUpLeadRecording));
    QObject::connect(recording, &QCheckBox::clicked, this,
                     [this, recording] { myAction(kPickUpLeadRecording, recording); });
    commands->addWidget(recording);
    mDebugOnOff = recording;
    mHasNG = new QLabel(w);
    mHasNG->hide();
    commands->addWidget(mHasNG);
    mNoLeads = new QLabel(w);
    mNoLeads->hide();
    commands->addWidget(mNoLeads);
    mWaveDebugView = new QWidget(w);
    auto* waveRow = new QHBoxLayout(mWaveDebugView);
    // All eight radio buttons carry the same tag, and the button's id in the group tells them
    // apart. A click on column 3 runs myAction with kPickUpLeadWaveGraph, which asks the group for
    // the id again and calls showFitLineGraph(3).
    mWaveDebugViewRadio = new QButtonGroup(mWaveDebugView);
    for (int column = 0; column < kWaveColumns; ++column) {
        auto* r = new QRadioButton(QString::number(column), mWaveDebugView);
        r->setProperty("tag", int(kPickUpLeadWaveGraph));
        mWaveDebugViewRadio->addButton(r, column);
        waveRow->addWidget(r);
    }
    QObject::connect(mWaveDebugViewRadio, &QButtonGroup::idClicked, this, [this](int column) {
        myAction(kPickUpLeadWaveGraph, mWaveDebugViewRadio->button(column));
    });
    mWaveDebugView->hide();
    commands->addWidget(mWaveDebugView);
    commands->addStretch(1);

    // The tabs with the setting view, and the ends.
    auto* right = new QVBoxLayout();
    root->addLayout(right, 2);
    mTabView = new QTabWidget(w);
    right->addWidget(mTabView, 1);
    myScrollView = new QScrollArea(mTabView);
    myScrollView->setWidgetResizable(true);
    mySettingView = new QWidget();
    mySettingView->setObjectName(QStringLiteral("MyControView"));
    // The order in which the tabs are added has to match kLeadTab and kBodyAdjustTab, because
    // selectTab and shownTab use these constants as tab indexes.
    mTabView->addTab(myScrollView, localized("Lead"));
    // The tab receives the controller while it is still being built: the path editor exists by
    // now, but the lead, gap and trap panes are made only later, in awakeFromNib.
    mBodyAdjustTab = new BodyAdjustTab(*this, mTabView);
    mBodyAdjustView = mBodyAdjustTab;
    mTabView->addTab(mBodyAdjustView, localized("Body_trap"));
    mLightingButton_Body = mBodyAdjustTab->lightingButton();

    auto* ends = new QHBoxLayout();
    right->addLayout(ends);
    button(w, ends, "Default", kPickUpLeadDefault, false)->setProperty("labelKey", "Default");
    button(w, ends, "\u2191", kPickUpLeadScrollTop, false);
    ends->addStretch(1);
    button(w, ends, "Cancel", kPickUpLeadCancel, false);
    button(w, ends, "OK", kPickUpLeadOK, false);
    // Comes last, since it fills the setting view and then localizes every child of the window,
    // including the buttons just added.
    awakeFromNib();
}

// The listener captures this controller, so it is detached before the editor goes. The editor was
// made on the window and is released while that window still exists; only then is the window
// deleted.
PickUpLead::~PickUpLead() {
    if (pathObject_) pathObject_->setListener({});
    pathObject_.reset();
    delete mWindow.data();
    if (sharedController == this) sharedController = nullptr;
}

// Sets the starting levels, then builds in a fixed order: the panes first, because reloadTrapList
// needs the list view they contain, and the texts last, because nameLocalize only reaches widgets
// that exist.
void PickUpLead::awakeFromNib() {
    gapBypassLevel = 2;
    myLeadNGLevel = 0.75f;
    rejectOutLeadLevel = 0.66f;
    gapAllowLevel = 0;
    rejectPatternLevel = 0.5f;
    leadWidthPercentMin = leadWidthPercentMax = 0.5f;
    isRGBlight = 1;
    diplayLeadFrame = 1;
    buildSettingView();
    reloadTrapList();
    nameLocalize();
}

// The old editor loses its listener before it is released, the new one gets it before the list is
// read, and the list then shows the new editor's traps. Null is accepted and leaves the list
// empty.
void PickUpLead::setPathObject(std::unique_ptr<ui::PathEditor> editor) {
    if (pathObject_) pathObject_->setListener({});
    pathObject_ = std::move(editor);
    if (pathObject_)
        pathObject_->setListener(
            [this](const std::string& name, const plist::Dict& info) { handleNotification(name, info); });
    reloadTrapList();
}

namespace {

// A control bound to a key of the controller's dictionary.
QWidget* boundControl(PickUpLead* owner, const std::string& key, QWidget* parent) {
    QWidget* control = nullptr;
    switch (controlKindOf(key)) {
    case ControlKind::PopUp: {
        auto* c = new QComboBox(parent);
        c->addItems({QStringLiteral("4"), QStringLiteral("2 (L/R)"), QStringLiteral("2 (T/B)")});
        // Unlike toggled and valueChanged, activated is sent only for a choice by the user, not
        // when the index is set from code.
        QObject::connect(c, &QComboBox::activated, owner,
                         [owner, key](int index) { owner->setControlValue(key, index); });
        control = c;
        break;
    }
    case ControlKind::Check: {
        auto* c = new QCheckBox(parent);
        QObject::connect(c, &QCheckBox::toggled, owner,
                         [owner, key](bool on) { owner->setControlValue(key, on ? 1 : 0); });
        control = c;
        break;
    }
    case ControlKind::Number: {
        auto* s = new QSpinBox(parent);
        s->setRange(0, numberMaximum(key));
        if (isPercentKey(key)) s->setSuffix(QStringLiteral("%"));
        QObject::connect(s, &QSpinBox::valueChanged, owner,
                         [owner, key](int v) { owner->setControlValue(key, v); });
        control = s;
        break;
    }
    }
    control->setProperty("tag", pickUpLeadControlTag(key));
    control->setProperty("key", QString::fromStdString(key));
    return control;
}

// Makes a titled frame and hands its grid back through the reference. The title takes row 0 across
// four columns, so rows added at rowCount() start at 1.
QFrame* pane(QWidget* parent, const char* titleKey, QGridLayout*& grid) {
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::StyledPanel);
    grid = new QGridLayout(f);
    auto* title = keyedLabel(titleKey, f);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    grid->addWidget(title, 0, 0, 1, 4);
    return f;
}

// One row of a pane: the label (with its tooltip) and the key's control.
void paneRow(PickUpLead* owner, QGridLayout* grid, const char* labelKey, const char* toolKey,
             const char* key) {
    // The row is read once, before the label is added: adding the label raises rowCount(), and
    // reading it again would put the control one row lower than its label.
    const int row = grid->rowCount();
    QWidget* parent = grid->parentWidget();
    grid->addWidget(keyedLabel(labelKey, parent, toolKey), row, 0);
    QWidget* control = boundControl(owner, key, parent);
    if (toolKey) control->setProperty("toolTipKey", toolKey);
    grid->addWidget(control, row, 1);
}

} // namespace

// Builds the three panes once; a second call returns because mLeadView2 is already set.
void PickUpLead::buildSettingView() {
    if (!mySettingView || mLeadView2) return;
    auto* stack = new QVBoxLayout(mySettingView);
    stack->setContentsMargins(0, 0, 0, 0);

    // Leads: detect type, sensitivity, lighting, the five parts and the balance.
    QGridLayout* lead = nullptr;
    mLeadView2 = pane(mySettingView, "Lead", lead);
    paneRow(this, lead, "Display", nullptr, leadkey::kICDetectType);
    paneRow(this, lead, "NG_Sensitivity", "NG_Sensitivity_Tool", leadkey::kLeadNGLevel);
    {
        const int row = lead->rowCount();
        lead->addWidget(keyedLabel("lighting", mLeadView2, "lighting_Tool"), row, 0);
        mLightingButton = new QComboBox(mLeadView2);
        mLightingButton->setProperty("tag", int(kPickUpLeadLighting));
        mLightingButton->setProperty("toolTipKey", "lighting_Tool");
        for (const char* itemKey : kLightingItemKeys) mLightingButton->addItem(localized(itemKey));
        // That lighting gives the leads nothing to judge by: the item is offered without an action.
        if (auto* model = qobject_cast<QStandardItemModel*>(mLightingButton->model()))
            model->item(kLeadLightingInactiveItem)->setEnabled(false);
        // The inactive item is tested here as well, because it is disabled above only when the
        // pop-up's model is a QStandardItemModel.
        QObject::connect(mLightingButton, &QComboBox::activated, this, [this](int index) {
            if (index != kLeadLightingInactiveItem) myAction(kPickUpLeadLighting, mLightingButton);
        });
        lead->addWidget(mLightingButton, row, 1);
    }
    {
        const int header = lead->rowCount();
        lead->addWidget(keyedLabel("Part", mLeadView2, "Part_Tool"), header, 0);
        lead->addWidget(keyedLabel("Area", mLeadView2, "Area_Tool"), header, 1);
        lead->addWidget(keyedLabel("Sens", mLeadView2, "Sens_Tool"), header, 2);
        for (int k = 0; k < kLeadEditorParts; ++k) {
            // The part's box: the mouse over it outlines the part in the next test.
            auto* box = new QFrame(mLeadView2);
            // The tag serves twice in handleNotification: its range picks the part boxes out of
            // all frames, and its value goes into LeadPartDisp to name the part.
            box->setProperty("tag", kPickUpLeadPartBoxFirst + k);
            box->setFrameShape(QFrame::NoFrame);
            box->setLineWidth(2);
            auto* row = new QHBoxLayout(box);
            row->setContentsMargins(2, 2, 2, 2);
            QWidget* check = boundControl(this, leadPartKey(leadkey::kPartCheckFormat, k), box);
            row->addWidget(check);
            auto* name = keyedLabel(kLeadPartKeys[k], box);
            // showControlValues paints the label in the colour stored under this key, so a colour
            // put in the dictionary by LeadPartColorChange appears without further wiring.
            name->setProperty("colorKey", QString::fromStdString(leadPartKey(leadkey::kPartColourFormat, k)));
            row->addWidget(name, 1);
            row->addWidget(boundControl(this, leadPartKey(leadkey::kPartSizeFormat, k), box));
            row->addWidget(boundControl(this, leadPartKey(leadkey::kPartSensFormat, k), box));
            lead->addWidget(box, lead->rowCount(), 0, 1, 4);
        }
    }
    {
        const int row = lead->rowCount();
        auto* balance = keyedLabel("LeadLengthBalance", mLeadView2, "LeadLengthBalance_Tool");
        balance->setProperty("colorKey", leadkey::kLeadBalanceErr);
        lead->addWidget(balance, row, 0);
        QWidget* control = boundControl(this, leadkey::kLeadBalance, mLeadView2);
        control->setProperty("toolTipKey", "LeadLengthBalance_Tool");
        lead->addWidget(control, row, 1);
    }
    lead->addWidget(keyedLabel("Lead_details", mLeadView2), lead->rowCount(), 0, 1, 4);
    paneRow(this, lead, "Tip_detection_level", "Tip_detection_level_Tool", leadkey::kLeadRejectPatternLevel);
    paneRow(this, lead, "Lead_exclusion", "Lead_exclusion_Tool", leadkey::kLeadRejectOutLevel);
    paneRow(this, lead, "Body_side_shortening", "Body_side_shortening_Tool", leadkey::kLeadBodySideShrink);
    // The lead width range is kept at its default; the labels tell what the lead core uses.
    lead->addWidget(keyedLabel("Lead_width_range_1", mLeadView2, "Lead_width_range_1_Tool"), lead->rowCount(),
                    0);
    lead->addWidget(keyedLabel("Lead_width_range_2", mLeadView2, "Lead_width_range_2_Tool"), lead->rowCount(),
                    0);

    // Gaps.
    QGridLayout* gap = nullptr;
    mGapView = pane(mySettingView, "Gap", gap);
    paneRow(this, gap, "Brightness_Gap", "Brightness_Gap_Tool", leadkey::kGapAllowLevel);
    paneRow(this, gap, "Detection_bypass", "Detection_bypass_Tool", leadkey::kGapBypassLevel);
    paneRow(this, gap, "Shortening_the_body_side_", "Shortening_the_body_side_Tool", leadkey::kGapLeftP);
    paneRow(this, gap, "Shortening_tip_side_", "Shortening_tip_side_Tool", leadkey::kGapRightP);
    paneRow(this, gap, "Include_both_ends", "Include_both_ends_Tool", leadkey::kGapBothEnds);

    // Body traps: the list of the path editor's traps.
    QGridLayout* body = nullptr;
    mBodyView = pane(mySettingView, "Body_trap", body);
    mTrapTableView = new TrapListView(this, mBodyView);
    // Carries a selection made in the list to the path editor, in ascending order. When the editor
    // reports the change back, reloadTrapList restores the selection with signals quiet, so the
    // two do not call each other in a circle.
    QObject::connect(mTrapTableView, &QListWidget::itemSelectionChanged, this, [this] {
        if (!pathObject_) return;
        std::vector<std::size_t> rows;
        for (QListWidgetItem* item : mTrapTableView->selectedItems())
            rows.push_back(std::size_t(mTrapTableView->row(item)));
        std::sort(rows.begin(), rows.end());
        pathObject_->setSelectionIndexes(std::move(rows));
    });
    body->addWidget(mTrapTableView, 1, 0, 1, 4);

    // Top to bottom: leads, gaps, body (each pane placed on top of the one before).
    stack->addWidget(mLeadView2);
    stack->addWidget(mGapView);
    stack->addWidget(mBodyView);
    stack->addStretch(1);
    // The scroll area takes ownership of the setting view, which was made without a parent. It is
    // handed over after its layout has been filled.
    myScrollView->setWidget(mySettingView);
    if (mTabView && mTabView->count() == 2) {
        mTabView->widget(kLeadTab)->setProperty("identifier", kLeadTab);
        mTabView->widget(kBodyAdjustTab)->setProperty("identifier", kBodyAdjustTab);
    }
}

// Sets texts and tooltips from the properties that keyedLabel and the builders left on the
// widgets. The table is fetched once and kept. A key without a string in it leaves the widget as
// it is, and labelKey only acts on labels and buttons.
void PickUpLead::nameLocalize() {
    if (mNameControl.empty()) mNameControl.push_back(leadEditorLabelTexts());
    if (!mWindow) return;
    const plist::Dict& names = *mNameControl.front().dict();
    auto text = [&names](const QVariant& key) -> std::optional<QString> {
        if (!key.isValid()) return std::nullopt;
        auto it = names.find(key.toString().toStdString());
        if (it == names.end() || !it->second.string()) return std::nullopt;
        return QString::fromStdString(*it->second.string());
    };
    for (QWidget* w : mWindow->findChildren<QWidget*>()) {
        if (auto t = text(w->property("labelKey"))) {
            if (auto* l = qobject_cast<QLabel*>(w))
                l->setText(*t);
            else if (auto* b = qobject_cast<QAbstractButton*>(w))
                b->setText(*t);
        }
        if (auto t = text(w->property("toolTipKey"))) w->setToolTip(*t);
    }
}

// Closing the window counts as OK, not as Cancel: the loop ends with the same code as the OK
// button's.
bool PickUpLead::windowShouldClose() {
    endModal(kPickUpLeadOK);
    return true;
}

// Makes the running loop return the code; without a loop it does nothing, so the OK and Cancel
// commands are harmless in a window shown with show_PickUpLead.
void PickUpLead::endModal(int code) {
    if (loop_) loop_->exit(code);
}

// Without a tab view the lead tab counts as shown, so PathModifyChangeNotification then takes its
// testing branch.
int PickUpLead::shownTab() const {
    return mTabView ? mTabView->currentIndex() : kLeadTab;
}

void PickUpLead::selectTab(int tab) {
    if (mTabView && (tab == kLeadTab || tab == kBodyAdjustTab)) mTabView->setCurrentIndex(tab);
}

void PickUpLead::runTest(IC_Check_Param* record) {
    TEST(record);
}

// ---- The record and the controls ----

void PickUpLead::check_param2mUIControl(const IC_Check_Param* param) {
    OBJ** const kept = myOh;
    myOh = nullptr;
    if (mUIControl.empty()) mUIControl.push_back(plist::Dict{});
    chip::check_param2mUIControl(param, *mUIControl.front().dict());
    showControlValues();
    myOh = kept;
}

// The reverse way, under the same guard. Without a dictionary the record is left untouched. The
// controls are shown again afterwards so that they match the dictionary.
void PickUpLead::mUIControl2check_param(IC_Check_Param* param) {
    if (mUIControl.empty()) return;
    OBJ** const kept = myOh;
    myOh = nullptr;
    chip::mUIControl2check_param(*mUIControl.front().dict(), param);
    showControlValues();
    myOh = kept;
}

int PickUpLead::update_numofLead(const plist::Array& sides, IC_Check_Param* param) {
    return chip::update_numofLead(sides, param);
}

// Only writes colours and repaints. It does not go through setControlValue, so a test that reports
// its part results here does not start another test.
void PickUpLead::LeadPartColorChange(const int* parts) {
    if (mUIControl.empty()) mUIControl.push_back(plist::Dict{});
    chip::LeadPartColorChange(parts, *mUIControl.front().dict());
    showControlValues();
}

// Rounds to the nearest whole number, 74.6 giving 75; a missing dictionary, key or number gives 0.
int PickUpLead::controlValue(std::string_view key) const {
    if (mUIControl.empty()) return 0;
    return int(std::lround(numberOf(*mUIControl.front().dict(), key)));
}

// The one entry for a control's change. For a spin box moved to 60: the 60 is stored under its
// key, the change is observed, the whole dictionary goes into the record and the test runs with
// it. Calls made while showControlValues is running are dropped.
void PickUpLead::setControlValue(std::string_view key, const plist::Value& value) {
    if (showingValues_) return;
    if (mUIControl.empty()) mUIControl.push_back(plist::Dict{});
    // Every write is observed, an equal value too, as a controller's dictionary reports it.
    mUIControl.front().dict()->insert_or_assign(std::string(key), value);
    observeValueForKeyPath(std::string(key));
}

// Two guards work together here: each keyed control is blocked while it is set, and showingValues_
// stops setControlValue for a write that arrives by another way. Controls whose key is absent from
// the dictionary show 0, unticked or the first item.
void PickUpLead::showControlValues() {
    if (!mWindow || mUIControl.empty()) return;
    const plist::Dict& d = *mUIControl.front().dict();
    showingValues_ = true;
    for (QWidget* w : mWindow->findChildren<QWidget*>()) {
        const QVariant key = w->property("key");
        if (key.isValid()) {
            const std::string k = key.toString().toStdString();
            const QSignalBlocker quiet(w);
            const int v = int(std::lround(numberOf(d, k)));
            if (auto* c = qobject_cast<QComboBox*>(w))
                c->setCurrentIndex(v);
            else if (auto* b = qobject_cast<QCheckBox*>(w))
                b->setChecked(v != 0);
            else if (auto* s = qobject_cast<QSpinBox*>(w))
                s->setValue(v);
        }
        const QVariant colorKey = w->property("colorKey");
        if (colorKey.isValid()) {
            auto it = d.find(colorKey.toString().toStdString());
            // Works on a copy of the widget's palette and changes the text colour only; a missing
            // colour gives black.
            QPalette p = w->palette();
            p.setColor(QPalette::WindowText, qColorOf(it == d.end() ? nullptr : &it->second));
            w->setPalette(p);
        }
    }
    showingValues_ = false;
}

// ---- Observation and notifications ----

void PickUpLead::observeValueForKeyPath(const std::string& key) {
    // The trap limit belongs to the path editor and not to the control dictionary, so it is
    // handled before the myOh test and works without a running lead edit.
    if (key == kTrapMatchLimit) return observeMatchLimit();
    if (!myOh) return;
    const auto observed = leadEditorObservedKeys();
    if (std::find(observed.begin(), observed.end(), key) == observed.end()) return;
    // The storing target is read once, so the test and its storing use the same one. The record
    // has to receive the dictionary's values before TEST, and the result goes to keepLeadTest
    // together with the record it was made from.
    OBJ** const oh = myOh;
    mUIControl2check_param(&myIC_Check_Param);
    keepLeadTest(oh, TEST(&myIC_Check_Param), &myIC_Check_Param);
    doSGIdle();
    Button85();
}

// matchLimitChanged works on a copy of all traps; each result is then written into the editor's
// live trap of the same index, skipping entries that are no dictionaries. The editor is told after
// all of them are written, and the list is reloaded last to show the outcome.
void PickUpLead::observeMatchLimit() {
    if (!pathObject_) return;
    plist::Array traps = pathObject_->getPaths();
    matchLimitChanged(traps);
    for (std::size_t i = 0; i < traps.size(); ++i)
        if (plist::Dict* live = pathObject_->pathAt(i); live && traps[i].dict()) *live = *traps[i].dict();
    pathObject_->pathsEdited();
    if (QWidget* view = pathObject_->view()) view->update();
    reloadTrapList();
}

void PickUpLead::handleNotification(const std::string& name, const plist::Dict& userInfo) {
    if (name == "PathSelectionChangeNotification") {
        if (!pathObject_ || !mBodyAdjustTab) return;
        const auto selected = pathObject_->selectionIndexes();
        // Only the first selected trap decides which tab is shown, even when several are selected.
        const plist::Dict* trap = selected.empty() ? nullptr : pathObject_->pathAt(selected.front());
        // A notification without a click count is taken as a single click.
        const bool doubleClick = numberOf(userInfo, ui::kPathEditorClickCountKey, 1) >= 2;
        // No trap or a mask leads to the lead tab. A single click on another trap refreshes the
        // body tab when that is shown and otherwise switches nothing. A double click on such a
        // trap opens the body tab from the lead tab, and changes nothing when the body tab is
        // already there.
        if (!trap || isMaskTrap(*trap)) {
            mBodyAdjustTab->switchTabView(kLeadTab);
        } else if (!doubleClick) {
            if (shownTab() == kBodyAdjustTab) {
                mBodyAdjustTab->setBestMatchIndex();
                mBodyAdjustTab->setUpBodyAdjustView(0);
            }
        } else if (shownTab() == kLeadTab) {
            mBodyAdjustTab->switchTabView(kBodyAdjustTab);
            mBodyAdjustTab->setUpBodyAdjustView(0);
        }
        myAction(kPickUpLeadScrollTop);
        if (mySettingView) mySettingView->update();
        reloadTrapList();
        return;
    }
    if (name == "PathModifyChangeNotification") {
        // While the body tab is shown, an edited path starts no lead test; it only returns to the
        // lead tab when the notification carries a non-zero firstImage. On the lead tab each edit
        // is tested at once.
        if (shownTab() == kBodyAdjustTab) {
            if (numberOf(userInfo, kFirstImageKey) != 0 && mBodyAdjustTab)
                mBodyAdjustTab->switchTabView(kLeadTab);
        } else {
            TEST(&myIC_Check_Param);
        }
        reloadTrapList();
        return;
    }
    if (name == "MouseMovedNotification") {
        if (!mySettingView) return;
        // The position arrives in screen coordinates and is mapped into the setting view. Without
        // a usable position the outlined box stays as it is.
        auto it = userInfo.find(kMouseLocKey);
        const plist::Geometry* g = it == userInfo.end() ? nullptr : it->second.geometry();
        if (!g) return;
        const QPoint at =
            mySettingView->mapFromGlobal(QPoint(int(std::lround(g->x)), int(std::lround(g->y))));
        QWidget* over = nullptr;
        // Labels, panes and the trap list are QFrames too, hence the tag range. Each box sits
        // inside the lead pane, so its corner is mapped to the setting view before it is compared
        // with the mouse.
        for (QFrame* box : mySettingView->findChildren<QFrame*>()) {
            const int tag = box->property("tag").toInt();
            if (tag < kPickUpLeadPartBoxFirst || tag > kPickUpLeadPartBoxLast) continue;
            const QRect r(box->mapTo(mySettingView, QPoint(0, 0)), box->size());
            if (r.contains(at)) over = box;
        }
        // The test runs only when the mouse enters another box or leaves the boxes, not on every
        // move. On leaving, over is null and LeadPartDisp is 0, so that test runs with no part
        // chosen.
        if (over == borderedBox_) return;
        if (auto* old = qobject_cast<QFrame*>(borderedBox_)) old->setFrameShape(QFrame::NoFrame);
        if (auto* now = qobject_cast<QFrame*>(over)) now->setFrameShape(QFrame::Box);
        borderedBox_ = over;
        // The part is set for this one test and cleared straight after, so later tests and stored
        // copies of the record do not carry it.
        myIC_Check_Param.LeadPartDisp = SInt16(over ? over->property("tag").toInt() : 0);
        TEST(&myIC_Check_Param);
        myIC_Check_Param.LeadPartDisp = 0;
    }
}

// ---- Commands ----

void PickUpLead::myAction(int tag, QObject* sender) {
    // A null sender, or one that is no button, counts as unchecked.
    auto checked = [sender] {
        auto* b = qobject_cast<QAbstractButton*>(sender);
        return b && b->isChecked() ? 1 : 0;
    };
    switch (tag) {
    case kPickUpLeadOK:
    case kPickUpLeadCancel:
        endModal(tag);
        break;
    case kPickUpLeadDefault:
        // The record is reset first, then the dictionary and controls follow it, and one test
        // covers the whole reset. This path does not go through observeValueForKeyPath, so
        // keepLeadTest is not called from here.
        Default_IC_Check_Param(&myIC_Check_Param);
        check_param2mUIControl(&myIC_Check_Param);
        TEST(&myIC_Check_Param);
        break;
    case kPickUpLeadFrameButton:
        diplayLeadFrame = checked();
        TEST(&myIC_Check_Param);
        break;
    case kPickUpLeadRecording:
        // The switch is written first because LightingButtonEnable reads it to decide whether the
        // pop-ups may be used.
        gICTypeDBSW() = checked();
        LightingButtonEnable();
        new_ICTypeObj_DB();
        break;
    case kPickUpLeadScrollTop:
        if (myScrollView) myScrollView->verticalScrollBar()->setValue(0);
        break;
    case kPickUpLeadLighting:
        if (mLightingButton) changeLeadLighting(mLightingButton->currentIndex());
        break;
    case kPickUpLeadWaveGraph:
        if (auto* b = qobject_cast<QAbstractButton*>(sender); b && mWaveDebugViewRadio)
            showFitLineGraph(mWaveDebugViewRadio->id(b));
        break;
    default:
        break;
    }
}

// Either DOAL flag is enough, but recording overrules both: with gHasDOAL 1 and the switch 0 the
// pop-ups are enabled, and with the switch 1 they are not. Call it again after any of the three
// values changes.
void PickUpLead::LightingButtonEnable() {
    const bool on = (gHasDOAL != 0 || gHasDOAL2 != 0) && gICTypeDBSW() == 0;
    if (mLightingButton) mLightingButton->setEnabled(on);
    if (mLightingButton_Body) mLightingButton_Body->setEnabled(on);
}

// Shows the window without running a loop and returns at once; the result is 0 with or without a
// window.
int PickUpLead::show_PickUpLead() {
    if (mWindow) {
        mWindow->show();
        mWindow->raise();
        mWindow->activateWindow();
    }
    return 0;
}

// Gives the shown image's rectangle on the screen, or an empty one when the window is hidden, the
// editor has no current image or the image covers no area. Callers have to test for the empty
// case.
CGRect PickUpLead::PickUpViewGlobalBounds() const {
    if (!mWindow || !mWindow->isVisible() || !pathObject_ ||
        !pathObject_->hasImage(ui::kPathEditorCurrentImage))
        return {};
    QWidget* view = pathObject_->view();
    const QRect shown = pathObject_->shownImageRect();
    if (!view || shown.isEmpty()) return {};
    // Only the corner is mapped, as the mapping moves points without scaling. With the view's
    // corner at (100, 50) on the screen and the image at (10, 20), 400 by 300, the result is (110,
    // 70), 400 by 300.
    const QPoint origin = view->mapToGlobal(shown.topLeft());
    return CGRectMake(float(origin.x()), float(origin.y()), float(shown.width()), float(shown.height()));
}

} // namespace q7n::chip

// The solder-bridge editor. Invariants: kept_ is a whole copy of the object from the opening until
// the editor closes (Cancel copies it back); colours_ is empty (nullopt) only when the stored list
// could not be read and nothing was added since, and then OK leaves the stored attachment alone.
#include "checks/color/panels/solder_bridge_setting.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <set>

#include "camera/doal_lighting.h"
#include "camera/live_view_step.h"
#include "checks/color/panels/lighting_selection.h"
#include "checks/color/solder_bridge_params.h"
#include "checks/color/spuit_color.h"
#include "checks/color/spuit_tool.h"
#include "editor/boardview/board_coords.h"
#include "editor/params/filter_params.h"
#include "editor/params/solder_bridge_teach.h"
#include "editor/params/stamp_sharing.h"
#include "files/stamp_identity.h"
#include "inspection/board_view_port.h"
#include "inspection/view_zoom.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_store.h"
#include "model/stamps/stamp_users.h"
#include "platform/cocoa/notification_center.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/event_wrappers.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/modal_window.h"
#include "ui/panels/panel_pieces.h"

namespace q7n::color {

namespace {

constexpr int kIdleMillis = 100;
constexpr short kObjectTestCode = 1002;          // the board view's object test, in analysis mode
// Held as 64-bit because 0xFF0000FF is above the largest signed 32-bit value and would turn
// negative there. The bytes run red, green, blue, alpha from the top, so FF 00 00 FF is opaque
// red.
constexpr std::int64_t kNGColour = 0xFF0000FF;   // opaque red
constexpr std::int64_t kGoodColour = 0x0000FFFF; // opaque blue
// The tag of the button that opens the lighting sheet doubles as the context sent with it.
// handleNotification compares the returned context with these two values to tell which lighting
// was chosen.
constexpr int kDetectContext = kSolderBridgeDetectLight;
constexpr int kReduceContext = kSolderBridgeReduceLight;

// Either flag is enough. The answer decides whether the settings carry enableLighting and whether
// the reduction lighting may be chosen as none.
bool sbHasDoal() {
    return gHasDOAL != 0 || gHasDOAL2 != 0;
}

// A missing key and a value that is not a number both give the fallback, so callers can read a
// partial dictionary without testing it first. A stored "red" of 200 gives 200; an entry without
// "red" gives 0.
std::int64_t sbInt(const plist::Dict& d, const char* key, std::int64_t fallback = 0) {
    auto it = d.find(key);
    if (it == d.end()) return fallback;
    if (auto n = it->second.number()) return std::int64_t(*n);
    return fallback;
}

// The editor window: its close box ends the modal run as Cancel and leaves the window to the
// editor, which hides it.
class SolderBridgeWindow : public ui::CloseBoxDialog {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Caps Lock changes what the live view shows.
        if (event->key() == Qt::Key_CapsLock) doSGIdle();
        ui::CloseBoxDialog::keyPressEvent(event);
    }
};

// The object name must equal the key in settings_, because showSettings finds the box by that key.
// The range must fit the object field behind it: -128 to 127 for a field stored as SInt8, 0 to 255
// for one stored as UInt8. Otherwise the cast on the way to the object would wrap the value.
QSpinBox* sbSpinBox(QWidget* parent, SInt32 tag, const char* name, int lo, int hi) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setProperty("tag", tag);
    box->setRange(lo, hi);
    return box;
}

} // namespace

// When the panel cannot be built, window_ stays null. openEditor then refuses, and
// openSolderBridgeSetting does not even try it.
SolderBridgeSetting::SolderBridgeSetting() {
    if (ui::panelCanBeBuilt("SolderBridge")) build();
}

// Deleting the window also deletes its child widgets, table_ among them, and ends the connections
// that use the window as their context, so their lambdas cannot run with a dead editor.
SolderBridgeSetting::~SolderBridgeSetting() {
    delete window_;
}

// Builds the window once; openEditor fills it for each object. Buttons report by tag through
// myAction, while the spin boxes and the channel menu go through settingEdited, which records the
// value before passing on the tag.
void SolderBridgeSetting::build() {
    auto* w = new SolderBridgeWindow();
    window_ = w;
    w->setObjectName(QStringLiteral("SolderBridge"));
    w->setWindowTitle(QStringLiteral("Solder Bridge"));
    w->closeBox = [this] { endModal(0); };
    auto* layout = new QVBoxLayout(w);

    auto* detection = new QGroupBox(QStringLiteral("Detection"), w);
    auto* dg = new QGridLayout(detection);
    dg->addWidget(new QLabel(QStringLiteral("Lighting"), detection), 0, 0);
    auto* detectKind = new QLabel(detection);
    detectKind->setObjectName(QStringLiteral("kindOfWorld"));
    dg->addWidget(detectKind, 0, 1);
    dg->addWidget(ui::taggedButton(detection, kSolderBridgeDetectLight, "Choose..."), 0, 2);
    dg->addWidget(new QLabel(QStringLiteral("Level"), detection), 1, 0);
    auto* level = sbSpinBox(detection, kSolderBridgeLessSensitive, "lessSensitive", -128, 127);
    dg->addWidget(level, 1, 1);
    dg->addWidget(new QLabel(QStringLiteral("Channel"), detection), 2, 0);
    auto* channel = new QComboBox(detection);
    channel->setObjectName(QStringLiteral("rgbLevel"));
    channel->setProperty("tag", kSolderBridgeRgbLevel);
    // The order is the stored format: the index of the item is the rgbLevel value written to the
    // object, 0 for Red up to 3 for Lamp colour. Reordering the items would change the meaning of
    // existing objects.
    channel->addItems({QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue"),
                       QStringLiteral("Lamp colour")});
    dg->addWidget(channel, 2, 1);
    layout->addWidget(detection);

    auto* reduction = new QGroupBox(QStringLiteral("Colour reduction"), w);
    reduction->setObjectName(QStringLiteral("colorReductionBox"));
    auto* rg = new QGridLayout(reduction);
    rg->addWidget(new QLabel(QStringLiteral("Lighting"), reduction), 0, 0);
    auto* reduceKind = new QLabel(reduction);
    reduceKind->setObjectName(QStringLiteral("kindOfWorld2"));
    rg->addWidget(reduceKind, 0, 1);
    rg->addWidget(ui::taggedButton(reduction, kSolderBridgeReduceLight, "Choose..."), 0, 2);
    rg->addWidget(new QLabel(QStringLiteral("Grow H / V"), reduction), 1, 0);
    // The two boxes share one tag, so the tag alone cannot say which of them changed.
    // settingEdited tells them apart by the key its connection passes.
    auto* expandH = sbSpinBox(reduction, kSolderBridgeExpand, "expandPixelH", -128, 127);
    auto* expandV = sbSpinBox(reduction, kSolderBridgeExpand, "expandPixelV", 0, 255);
    rg->addWidget(expandH, 1, 1);
    rg->addWidget(expandV, 1, 2);
    table_ = new QTableWidget(0, 5, reduction);
    table_->setProperty("tag", kSolderBridgeColourTable);
    table_->setHorizontalHeaderLabels({QStringLiteral("Colour"), QStringLiteral("R"), QStringLiteral("G"),
                                       QStringLiteral("B"), QStringLiteral("Range")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    rg->addWidget(table_, 2, 0, 1, 3);
    rg->addWidget(ui::taggedButton(reduction, kSolderBridgeAddColour, "+"), 3, 0);
    rg->addWidget(ui::taggedButton(reduction, kSolderBridgeRemoveColours, "-"), 3, 1);
    rg->addWidget(ui::taggedButton(reduction, kSolderBridgePreview, "Preview"), 3, 2);
    layout->addWidget(reduction);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ui::taggedButton(w, kSolderBridgeTest, "Test"));
    buttons->addStretch();
    buttons->addWidget(ui::taggedButton(w, kSolderBridgeCancel, "Cancel"));
    buttons->addWidget(ui::taggedButton(w, kSolderBridgeOK, "OK"));
    layout->addLayout(buttons);

    // This must come after the last button is made: it connects the push buttons that exist at
    // this moment, and one added later would do nothing when clicked.
    for (auto* b : w->findChildren<QPushButton*>())
        QObject::connect(b, &QPushButton::clicked, w, [this, b] { myAction(ui::tagOf(b)); });
    QObject::connect(level, &QSpinBox::valueChanged, w,
                     [this](int v) { settingEdited("lessSensitive", v, kSolderBridgeLessSensitive); });
    QObject::connect(channel, &QComboBox::currentIndexChanged, w,
                     [this](int v) { settingEdited("rgbLevel", v, kSolderBridgeRgbLevel); });
    QObject::connect(expandH, &QSpinBox::valueChanged, w,
                     [this](int v) { settingEdited("expandPixelH", v, kSolderBridgeExpand); });
    QObject::connect(expandV, &QSpinBox::valueChanged, w,
                     [this](int v) { settingEdited("expandPixelV", v, kSolderBridgeExpand); });
    // The selection matters to the preview because, with Option held, only the selected rows are
    // previewed. While showColours refills the table, showing_ holds this back, so half-filled
    // rows do not start a preview.
    QObject::connect(table_, &QTableWidget::itemSelectionChanged, w, [this] {
        if (!showing_) previewSpuitColor();
    });
    // The colour-reduction box's tracking: entering shows the preview, leaving switches back.
    auto* tracking = new ui::BoxTracking(w);
    // Ignored when no object is open, and also while a colour is being picked. The pointer may
    // cross the box on its way to the board, and switching the lighting then would change the
    // picture under the pick.
    tracking->onCross = [this](QWidget*, bool entered) {
        if (!myoh_ || isSpuitNow_) return;
        if (entered)
            previewSpuitColor();
        else
            SolderBridge_switchWorld((**myoh_).worldNo, true);
    };
    reduction->installEventFilter(tracking);
}

// ---- Opening and closing ------------------------------------------------------------------------

int SolderBridgeSetting::openEditor(OBJ** obj, int) {
    // Refuses without a window or an object, and also while loop_ is set, since a second opening
    // during the modal run would overwrite the state of the first. The caller sees a refusal as
    // the same 0 that Cancel gives.
    if (!window_ || !obj || !*obj || loop_) return 0;
    // The copy must be taken before anything is edited, because edits go straight into the live
    // object while the window is open. If the copy fails, the editor does not open, as Cancel
    // would have nothing to restore.
    kept_.emplace(obj);
    if (!kept_->ok()) {
        kept_.reset();
        return 0;
    }
    myoh_ = obj;
    // The result can be used unchecked here: type 0 always yields a dictionary once the object has
    // been tested, as it has been above.
    settings_ = *objectToParam(obj, 0)->dict();
    colours_.reset();
    listMade_ = false;
    // An object with no stored list gives an empty array, which is a list OK may store. Only an
    // unreadable list leaves colours_ without a value.
    if (auto list = objectToParam(obj, kSolderBridgeTypeUniversal); list && list->array())
        colours_ = *list->array();
    showSettings();
    showColours();

    // The lighting sheet answers by notification while the modal run goes on. The observer
    // captures this editor, so it is registered for this opening only and removed by its token
    // after the run.
    auto& center = cocoa::NotificationCenter::defaultCenter();
    const auto token = center.addObserver(EndOfLightingSelectionNotification,
                                          [this](const plist::Value& info) { handleNotification(info); });
    // Blocks until endModal leaves the loop. Code 1 is OK; any other code is treated as Cancel.
    const int code = ui::runModalWindow(*window_, loop_, kIdleMillis);
    window_->hide();
    const int result = code == 1 ? 1 : 0;
    // Both branches need state that is cleared further down: storeOK reads myoh_ and colours_, and
    // the restore needs kept_. Keep the clearing after them.
    if (result == 1) {
        storeOK();
    } else {
        kept_->restore();
    }
    center.removeObserver(token);
    kept_.reset();
    // With myoh_ null, late signals from the controls do nothing, since the edit, preview and
    // lighting steps test it first.
    myoh_ = nullptr;
    settings_.clear();
    colours_.reset();
    return result;
}

// Without a running loop this does nothing. It only ends the loop; storing or restoring happens in
// openEditor after the run returns.
void SolderBridgeSetting::endModal(int code) {
    if (loop_) loop_->exit(code);
}

// Type 0 gives the object's settings as a dictionary; another type gives the colour list stored in
// the handle of that type. No value means the list could not be read, which differs from an empty
// array.
std::optional<plist::Value> SolderBridgeSetting::objectToParam(OBJ** obj, long type) {
    if (!obj || !*obj) return std::nullopt;
    if (type == 0) {
        plist::Dict d;
        d["kindOfWorld"] = plist::Value(std::int64_t(obj::get<SInt8>(obj, kSBKindOfWorld)));
        d["lessSensitive"] = plist::Value(std::int64_t(obj::get<SInt8>(obj, kSBLessSensitive)));
        d["rgbLevel"] = plist::Value(std::int64_t(obj::get<UInt8>(obj, kSBRgbLevel)));
        d["expandPixelH"] = plist::Value(std::int64_t(obj::get<SInt8>(obj, kSBExpandPixelH)));
        d["expandPixelV"] = plist::Value(std::int64_t(obj::get<UInt8>(obj, kSBExpandPixelV)));
        d["kindOfWorld2"] = plist::Value(std::int64_t(obj::get<UInt8>(obj, kSBKindOfWorld2)));
        if (sbHasDoal()) d["enableLighting"] = plist::Value(true);
        // The colour is set only for an object that has been inspected: red when its NG flag is
        // set, blue otherwise. For an untested object the key is absent.
        if ((**obj).inspected != 0)
            d["lessSensitiveColor"] = plist::Value(((**obj).flags & kObjFlagNG) ? kNGColour : kGoodColour);
        return plist::Value(std::move(d));
    }
    UniObj** h = getUniversalHandle(obj, type);
    if (!h) {
        // Having no handle is normal for an object that never had colours, so it counts as an
        // empty list. Returning no value here would make OK treat it as unreadable.
        if (type == kSolderBridgeTypeUniversal) return plist::Value(plist::Array{});
        return std::nullopt;
    }
    // Only version 0 is understood. The user is told, and the missing result makes OK leave the
    // stored data as it is.
    if ((**h).version != 0) {
        _Q7N_NSRunAlertPanel(kUnreadableVersionText, "", "OK", "", "");
        return std::nullopt;
    }
    if (auto list = SolderBridge_paramFromObj(obj, type)) {
        plist::Array a;
        for (const SpuitEntry& e : *list) {
            plist::Dict d{{"red", plist::Value(std::int64_t(e.red))},
                          {"green", plist::Value(std::int64_t(e.green))},
                          {"blue", plist::Value(std::int64_t(e.blue))}};
            // The key is left out when the entry has no group, and showColours then leaves the
            // Range cell blank.
            if (e.group) d["group"] = plist::Value(*e.group);
            a.push_back(plist::Value(std::move(d)));
        }
        return plist::Value(std::move(a));
    }
    DebugPrintfWithTime(
        "SolderBridge: the stored colour list cannot be read; it is kept unless a new one is made");
    return std::nullopt;
}

bool SolderBridgeSetting::isWindowVisible() const {
    return window_ && window_->isVisible();
}

// Gives the whole list, whatever rows are selected in the table.
ColourList SolderBridgeSetting::spuitParams() const {
    return listFor(false);
}

// Row numbers serve directly as indexes into colours_, which holds because showColours gives each
// entry a row, even one it cannot display. With selectedOnly and nothing selected the result is
// empty, not the whole list.
ColourList SolderBridgeSetting::listFor(bool selectedOnly) const {
    if (!colours_) return {};
    std::set<int> rows;
    if (selectedOnly && table_)
        for (const QModelIndex& i : table_->selectionModel()->selectedRows()) rows.insert(i.row());
    ColourList out;
    for (std::size_t i = 0; i < colours_->size(); ++i) {
        if (selectedOnly && !rows.count(int(i))) continue;
        // Each entry is converted alone, wrapped in an array of one, so an entry that cannot be
        // read is dropped without losing the others.
        if (auto one = colourListFromValue(plist::Value(plist::Array{(*colours_)[i]})))
            out.insert(out.end(), one->begin(), one->end());
    }
    return out;
}

// ---- Showing ------------------------------------------------------------------------------------

void SolderBridgeSetting::showSettings() {
    // Setting a control emits the same change signal as a user's edit. While showing_ is true
    // settingEdited ignores it; otherwise filling the window would write to the object and start
    // previews or a test.
    showing_ = true;
    QWidget* w = window_;
    auto setSpin = [&](const char* key) {
        if (auto* b = w->findChild<QSpinBox*>(QString::fromLatin1(key)))
            b->setValue(int(sbInt(settings_, key)));
    };
    setSpin("lessSensitive");
    setSpin("expandPixelH");
    setSpin("expandPixelV");
    // The menu has only the items 0 to 3, so a stored 7 is shown as item 3. Only the display is
    // limited: settings_ keeps the 7 until the user picks another item.
    if (auto* c = w->findChild<QComboBox*>(QStringLiteral("rgbLevel")))
        c->setCurrentIndex(int(std::clamp<std::int64_t>(sbInt(settings_, "rgbLevel"), 0, 3)));
    const LightingStringTransformer names;
    for (const char* key : {"kindOfWorld", "kindOfWorld2"})
        if (auto* l = w->findChild<QLabel*>(QString::fromLatin1(key)))
            l->setText(QString::fromStdString(names.transformedValue(int(sbInt(settings_, key)))));
    showing_ = false;
}

void SolderBridgeSetting::showColours() {
    // Clearing and resizing the table can change its selection, and showing_ keeps that from
    // starting a preview. Callers that changed the list start the preview themselves afterwards.
    showing_ = true;
    table_->clearContents();
    const std::size_t n = colours_ ? colours_->size() : 0;
    table_->setRowCount(int(n));
    for (std::size_t i = 0; i < n; ++i) {
        const plist::Dict* d = (*colours_)[i].dict();
        // The row stays, blank, so that the rows below it still match their indexes in colours_.
        if (!d) continue;
        const int r = int(sbInt(*d, "red")), g = int(sbInt(*d, "green")), b = int(sbInt(*d, "blue"));
        auto* swatch = new QTableWidgetItem;
        swatch->setBackground(QColor(r, g, b));
        table_->setItem(int(i), 0, swatch);
        const int values[3] = {r, g, b};
        for (int c = 0; c < 3; ++c)
            table_->setItem(int(i), c + 1, new QTableWidgetItem(QString::number(values[c])));
        const auto group = d->find("group");
        const QString range = group != d->end() && group->second.number()
                                  ? QString::number(*group->second.number())
                                  : QString();
        table_->setItem(int(i), 4, new QTableWidgetItem(range));
    }
    showing_ = false;
}

// ---- Actions ------------------------------------------------------------------------------------

void SolderBridgeSetting::settingEdited(const char* key, int value, SInt32 tag) {
    // Drops changes made by showSettings and those that arrive with no object open. A real edit
    // goes into settings_ first, because myAction copies from there to the object.
    if (showing_ || !myoh_) return;
    settings_[key] = plist::Value(std::int64_t(value));
    const std::string k = key;
    if (k == "expandPixelH" || k == "expandPixelV") {
        // The grow values must be in the object before the preview, which is handed the object and
        // not settings_. Level and channel wait for myAction, which compares the object's old
        // values with the new ones.
        if (k == "expandPixelH")
            obj::set<SInt8>(myoh_, kSBExpandPixelH, SInt8(value));
        else
            obj::set<UInt8>(myoh_, kSBExpandPixelV, UInt8(value));
        previewSpuitColor();
    }
    myAction(tag);
}

// The single entry for buttons and edited settings. OK and Cancel only end the modal run here,
// with the codes 1 and 0 that openEditor acts on.
void SolderBridgeSetting::myAction(SInt32 tag) {
    switch (tag) {
    case kSolderBridgeOK:
        endModal(1);
        return;
    case kSolderBridgeCancel:
        endModal(0);
        return;
    case kSolderBridgeTest:
        // The test works on the object, so the window's values have to be copied there first.
        copySettingsToObject();
        runObjectTest();
        return;
    case kSolderBridgeLessSensitive:
    case kSolderBridgeRgbLevel:
    case kSolderBridgeExpand: {
        if (!myoh_) return;
        // The old level and channel are read before the copy overwrites them, and the test runs
        // again only if one differs. Moving the level from 5 to 7 runs it; changing Grow H from 2
        // to 3 comes through here too, but leaves both equal and runs nothing.
        const SInt8 level = obj::get<SInt8>(myoh_, kSBLessSensitive);
        const UInt8 channel = obj::get<UInt8>(myoh_, kSBRgbLevel);
        copySettingsToObject();
        if (level != obj::get<SInt8>(myoh_, kSBLessSensitive) ||
            channel != obj::get<UInt8>(myoh_, kSBRgbLevel))
            runObjectTest();
        return;
    }
    case kSolderBridgePreview:
        // A pick in progress has set its own lighting, which a preview would replace.
        if (isSpuitNow_) return;
        boardview::ffDZoom2();
        doSGIdle();
        previewSpuitColor();
        return;
    case kSolderBridgeDetectLight:
        openLighting(kDetectContext);
        return;
    case kSolderBridgeReduceLight:
        openLighting(kReduceContext);
        return;
    case kSolderBridgeAddColour:
        addColour();
        return;
    case kSolderBridgeRemoveColours:
        removeSelectedColours();
        return;
    default:
        return;
    }
}

// Writes the four values that have controls of their own. The two lightings are missing on purpose
// from this copy's work: handleNotification writes them to the object as soon as they are chosen.
void SolderBridgeSetting::copySettingsToObject() {
    if (!myoh_) return;
    obj::set<SInt8>(myoh_, kSBLessSensitive, SInt8(sbInt(settings_, "lessSensitive")));
    obj::set<SInt8>(myoh_, kSBExpandPixelH, SInt8(sbInt(settings_, "expandPixelH")));
    obj::set<UInt8>(myoh_, kSBExpandPixelV, UInt8(sbInt(settings_, "expandPixelV")));
    obj::set<UInt8>(myoh_, kSBRgbLevel, UInt8(sbInt(settings_, "rgbLevel")));
}

// The outcome is read back from the object after the test, using the same rule as objectToParam.
// If the object is still not inspected, the previous colour stays in settings_.
void SolderBridgeSetting::runObjectTest() {
    if (!myoh_) return;
    inspection::boardViewPort().extenButton(myoh_, kObjectTestCode);
    if ((**myoh_).inspected != 0)
        settings_["lessSensitiveColor"] =
            plist::Value(((**myoh_).flags & kObjFlagNG) ? kNGColour : kGoodColour);
}

void SolderBridgeSetting::openLighting(int context) {
    OBJ** o = myoh_;
    LightingSelection* sheet = LightingSelection::defaultObject();
    // The sheet is one shared object, so a second request while it is open is ignored.
    if (!o || !sheet || sheet->isOpen()) return;
    Rect r = (**o).rect;
    // Works on a local copy of the rectangle, converted to unzoomed coordinates for the sheet; the
    // object's own rectangle is not changed.
    if ((**o).flags & kObjFlagZoomed) ZoomToUnZoomRect(&r);
    const bool detect = context == kDetectContext;
    const int kind = int(sbInt(settings_, detect ? "kindOfWorld" : "kindOfWorld2"));
    // Detection may always be set to no special lighting. Reduction may be only on a machine
    // without DOAL.
    const bool wantNone = detect || !sbHasDoal();
    sheet->openEditor(kind, r, false, window_, wantNone, float((**o).rollAngle),
                      plist::Value(std::int64_t(context)));
}

void SolderBridgeSetting::handleNotification(const plist::Value& info) {
    OBJ** o = myoh_;
    const plist::Value* kindValue = info.find("kindOfWorld");
    const plist::Value* contextValue = info.find("contextInfo");
    // Both values must be present and numeric, and an object must be open; anything else is
    // ignored. The context is the number openLighting gave the sheet.
    if (!o || !kindValue || !contextValue || !kindValue->number() || !contextValue->number()) return;
    const int kind = int(*kindValue->number());
    const int context = int(*contextValue->number());
    if (context == kReduceContext) {
        // Choosing the lighting already in use ends here, so the preview is not redrawn. The
        // detection branch has the same test, which there spares taking a new picture.
        if (kind == int(sbInt(settings_, "kindOfWorld2"))) return;
        // The object is updated before the preview, because previewSpuitColor reads the lighting
        // from the object.
        obj::set<UInt8>(o, kSBKindOfWorld2, UInt8(kind));
        settings_["kindOfWorld2"] = plist::Value(std::int64_t(kind));
        showSettings();
        previewSpuitColor();
    } else if (context == kDetectContext) {
        if (kind == int(sbInt(settings_, "kindOfWorld"))) return;
        obj::set<UInt8>(o, kSBKindOfWorld, UInt8(kind));
        settings_["kindOfWorld"] = plist::Value(std::int64_t(kind));
        showSettings();
        // The new picture belongs to this object alone, not to its stamp.
        const SInt16 stampNo = (**o).stampNo;
        (**o).stampNo = 0;
        // The stamp number is 0 only for the length of this call and is put back right after it,
        // so the object stays tied to its stamp. Keep nothing that can return early between the
        // two assignments.
        params::TakeNewPicture(o);
        (**o).stampNo = stampNo;
    }
}

void SolderBridgeSetting::addColour() {
    // A list that could not be read counts as 0 entries. The limit is tested before the pick
    // starts, so the user is not asked for a colour that cannot be added.
    const std::size_t count = colours_ ? colours_->size() : 0;
    if (count >= std::size_t(kSolderBridgeColourLimit)) {
        ui::alertListLimit(kSolderBridgeColourLimit, "colors");
        return;
    }
    spuitActionWith(nullptr);
}

bool SolderBridgeSetting::spuitActionWith(OBJ** target) {
    OBJ** o = myoh_;
    if (!o || !*o) return false;
    // Set before the lighting changes and cleared before the closing preview. In between, the
    // Preview button and the tracking of the reduction box leave the lighting alone.
    isSpuitNow_ = true;
    const UInt8 kind = SolderBridge_pickLighting(o);
    SolderBridge_switchWorld(kind, true);
    // Lets the screen show the lighting before the pick waits for the click.
    constexpr double kScreenUpdate = 0.001;
    my_RunCurrentEventLoop(kScreenUpdate);
    // Static, so the pointer given to the spuit stays valid after this function returns.
    static const SpuitProc kScratchProc{scratch_rgb2hsl};
    SpuitColor spuit;
    spuit.setMyProc(&kScratchProc);
    if (!target) spuit.setCursor(kSpuitCursorPlus);
    spuit.setPaintColor(kSolderBridgePreviewColour);
    constexpr int kBlurFirst = 4;
    const bool zoomed = ((**o).flags & kObjFlagZoomed) != 0;
    const bool picked = spuit.spuitInRect((**o).rect, (**o).rollAngle, kind, zoomed, kBlurFirst);
    // Only a null target adds the colour to the list. A cancelled pick leaves the list as it was.
    if (picked && !target) {
        // Adding to an unreadable list starts a new one. From here on colours_ has a value, so OK
        // stores this list in place of the old attachment.
        if (!colours_) colours_ = plist::Array{};
        colours_->push_back(
            SolderBridge_colourEntry(spuit.red(), spuit.green(), spuit.blue(), spuit.range()));
        listMade_ = true;
        showColours();
    }
    isSpuitNow_ = false;
    // Runs after a cancelled pick as well, to go from the pick's lighting back to the reduction
    // lighting and its preview.
    previewSpuitColor();
    return picked;
}

void SolderBridgeSetting::removeSelectedColours() {
    if (!colours_) return;
    std::set<int> rows;
    for (const QModelIndex& i : table_->selectionModel()->selectedRows()) rows.insert(i.row());
    // Erases from the highest row down, so the indexes still to come stay right. With A B C D and
    // rows 1 and 3 selected, D goes first and then B, leaving A C; going upwards, removing B would
    // move D to index 2 and row 3 would no longer exist.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (*it < int(colours_->size())) colours_->erase(colours_->begin() + *it);
    // Removing the last entry leaves an empty list, not a missing one, so OK still hands it over
    // to be stored.
    showColours();
    previewSpuitColor();
}

// ---- Preview and lighting -----------------------------------------------------------------------

void SolderBridgeSetting::previewSpuitColor() {
    OBJ** o = myoh_;
    if (!o) return;
    // The lighting is switched first, so the colours are previewed on the picture they are meant
    // for.
    SolderBridge_switchWorld(obj::get<UInt8>(o, kSBKindOfWorld2), true);
    // Option is read at the moment of the preview: held down, it limits the preview to the
    // selected rows; otherwise the whole list is shown.
    const ColourList list = listFor(checkKey(kKeyMaskOption) != 0);
    SolderBridge_previewColours(o, list, kSolderBridgePreviewColour);
}

// ---- OK -----------------------------------------------------------------------------------------

void SolderBridgeSetting::storeOK() {
    // A null pointer stands for a list that could not be read and was not replaced; an empty list
    // is passed as a real pointer. That difference decides whether the stored attachment is left
    // alone.
    params::storeSolderBridgeOK(myoh_, colours_ ? &*colours_ : nullptr);
}

} // namespace q7n::color

// Returns 1 for OK and 2 for everything else: Cancel, the close box, a window that could not be
// built or an opening that was refused. The editor is released after each use, whatever the
// result.
int openSolderBridgeSetting(OBJ** obj, int option) {
    using q7n::color::SolderBridgeSetting;
    SolderBridgeSetting* editor = SolderBridgeSetting::defaultObject();
    const int result = editor && editor->window() ? editor->openEditor(obj, option) : 0;
    SolderBridgeSetting::release();
    return result == 1 ? 1 : 2;
}

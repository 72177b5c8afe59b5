// The SlitWidth setting panel. Invariants: kept_ is a whole copy of the object from the opening
// until the panel closes, and Cancel copies it back; isIgnoreChange_ is set while the panel itself
// puts values into the controls; the check's no-pause flag (mydelayTime) is set only around one
// trial.
#include "checks/stampkinds/panels/slit_width_panel.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <utility>

#include "camera/doal_lighting.h"
#include "camera/live_view_step.h"
#include "checks/stampkinds/doughnut_stamp.h"
#include "checks/stampkinds/pipette.h"
#include "checks/stampkinds/slit_width_check.h"
#include "checks/stampkinds/slit_width_stamp.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/params/filter_params.h"
#include "files/stamp_identity.h"
#include "inspection/board_view_port.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/objects/slit_width_fields.h"
#include "model/objects/undo.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_links_impl.h"
#include "model/stamps/stamp_store.h"
#include "model/stamps/stamp_users.h"
#include "platform/log/debug_log.h"
#include "ui/panels/modal_window.h"

namespace q7n::stampkinds {

namespace {

namespace sl = q7n::obj::slit;

constexpr int kSlitIdleMillis = 100;
// Board lengths are held as whole hundredths of a millimetre, so dividing by this gives the shown
// value and multiplying gives the stored one: 150 units show as 1.50.
constexpr double kSlitHundredths = 100.0;
constexpr SInt16 kSlitChangedArea = 0x1;    // the object's area differs from its stamp's
constexpr SInt16 kSlitChangedInPanel = 0x2; // parameters edited in a panel
// In hundredths, so 0.02 mm; it replaces a stored step of 0 when the panel opens.
constexpr SInt32 kSlitDefaultLimitStep = 2;
constexpr int kSlitNoLighting = 6; // the lighting choice that changes nothing
// The choices are 0 to 6, and the last of them is kSlitNoLighting.
constexpr int kSlitLightings = 7;

// Keys of the values dictionary.
constexpr const char* kMinKey = "min";
constexpr const char* kMaxKey = "max";
constexpr const char* kResultKey = "result";
constexpr const char* kColorKey = "color";
constexpr const char* kLightingKey = "lighting";
constexpr const char* kAngleKey = "angle";
constexpr const char* kEnableKey = "enable";
constexpr const char* kHasDOALKey = "hasDOAL";
constexpr const char* kLimitStepKey = "limitStep";
constexpr const char* kAverageWKey = "average_W";
constexpr const char* kSpuitPKey = "spuit_P";
constexpr const char* kSpuitColorKey = "spuitColor";
constexpr const char* kLPFKey = "LPF";
constexpr const char* kRCutKey = "R_Cut";

const std::pair<const char*, const char*> kSlitLabels[] = {
    {"angle", "angle"},         {"Cancel", "Cancel"},     {"check", "check"},
    {"condition", "condition"}, {"lighting", "lighting"}, {"limits", "limits"},
    {"maximum", "maximum"},     {"minimum", "minimum"},   {"result", "result"},
};

// A number shown in a spin box, in millimetres.
struct SlitNumber {
    SInt32 tag;
    const char* key;
    const char* label;
};
constexpr SlitNumber kSlitNumbers[] = {
    {kSlitTagMin, kMinKey, "minimum"},
    {kSlitTagMax, kMaxKey, "maximum"},
    {kSlitTagLimitStep, kLimitStepKey, "limits"},
};

// A stored board length from a length shown in millimetres: to the nearest unit, kept inside the
// field (0.29 typed is 28.999... in binary and must be stored as 29).
SInt16 slitUnits(double mm) {
    const double r = std::round(mm * kSlitHundredths);
    constexpr double lo = std::numeric_limits<SInt16>::min(), hi = std::numeric_limits<SInt16>::max();
    // The bounds are applied while the value is still a double, because converting an out-of-range
    // double to SInt16 is undefined. For example, 400.00 mm gives 40000 and is stored as 32767.
    return SInt16(r < lo ? lo : r > hi ? hi : r);
}

// The picked colour of the record, each channel 0..1.
plist::Color pickedColourOf(OBJ** o) {
    // The record holds each channel as 0..255, so a stored 51 becomes 0.2.
    auto channel = [o](std::size_t at) { return float(obj::get<SInt16>(o, at) / 255.0); };
    return plist::Color{channel(sl::kSpuitRed), channel(sl::kSpuitGreen), channel(sl::kSpuitBlue), 1};
}

} // namespace

// One correction of 360 is enough as long as the angle passed in already lies within −180 .. 180.
// Both ends are kept as they are: 180 does not turn into −180, and only a step past an end wraps
// to the other sign.
int slitSteppedAngle(int angle, bool up) {
    int a = angle + (up ? kSlitAngleStep : -kSlitAngleStep);
    if (a > 180) a -= 360;
    if (a < -180) a += 360;
    return a;
}

// ---- The model ----------------------------------------------------------------------------------

void SlitWidthModel::fillLabels() {
    // Filled once only, so calling this again at every opening costs nothing and keeps the labels
    // already there.
    if (labels.empty())
        for (const auto& [key, text] : kSlitLabels) labels[key] = plist::Value(text);
}

// Fills the dictionary from the record and leaves it as it was for a null object. The limit step
// comes in as an argument because it is a preference, not a field of the object.
void SlitWidthModel::fromObject(OBJ** o, bool hasDOAL, long limitStep) {
    if (!o || !*o) return;
    set(kMinKey, obj::get<SInt16>(o, sl::kMin) / kSlitHundredths);
    set(kMaxKey, obj::get<SInt16>(o, sl::kMax) / kSlitHundredths);
    set(kResultKey, (**o).inspected != 0 ? (**o).score / kSlitHundredths : 0.0);
    // Black stands for no verdict yet. resultsFromObject replaces it with red or blue after a
    // trial.
    values[kColorKey] = plist::Value(plist::Color{0, 0, 0, 1});
    set(kLightingKey, (**o).worldNo);
    set(kAngleKey, (**o).rollAngle);
    // For such an object the enable value is 0, and showValues then greys out the lighting choice.
    const bool underEdit = boardview::gPackInObj == o || (obj::get<UInt16>(o, kObjFlags204) & 0x80) != 0;
    set(kEnableKey, underEdit ? 0 : 1);
    set(kHasDOALKey, hasDOAL ? 1 : 0);
    set(kLimitStepKey, double(limitStep) / kSlitHundredths);
    set(kAverageWKey, obj::get<SInt16>(o, sl::kAverageW) / kSlitHundredths);
    set(kSpuitPKey, obj::get<SInt8>(o, sl::kSpuitP));
    values[kSpuitColorKey] = plist::Value(pickedColourOf(o));
    const UInt16 options = obj::get<UInt16>(o, sl::kOptions);
    set(kLPFKey, (options & sl::kLPF) ? 1 : 0);
    set(kRCutKey, (options & sl::kRCut) ? 1 : 0);
}

// Writes only the two switches and the limits. Angle and lighting are left out, so a trial does
// not store them; storeOK does that.
void SlitWidthModel::limitsToObject(OBJ** o) const {
    if (!o || !*o) return;
    const UInt16 options =
        UInt16((number(kLPFKey) != 0 ? sl::kLPF : 0) | (number(kRCutKey) != 0 ? sl::kRCut : 0));
    obj::set<UInt16>(o, sl::kOptions, options);
    // The maximum is converted first because it caps the minimum. With 5.00 typed as minimum and
    // 3.00 as maximum, both fields are stored as 300, so the record never holds a minimum above
    // its maximum.
    const SInt16 max = slitUnits(number(kMaxKey));
    const SInt16 min = std::min(slitUnits(number(kMinKey)), max);
    obj::set<SInt16>(o, sl::kMin, min);
    obj::set<SInt16>(o, sl::kMax, max);
}

// Takes the score without looking at the inspected field, unlike fromObject, so call it only after
// the check has run on the object.
void SlitWidthModel::resultsFromObject(OBJ** o) {
    if (!o || !*o) return;
    set(kResultKey, (**o).score / kSlitHundredths);
    // The NG flag left by the check decides the colour of the result: red when it is set, blue
    // otherwise.
    const bool ng = ((**o).flags & kObjFlagNG) != 0;
    values[kColorKey] = plist::Value(ng ? plist::Color{1, 0, 0, 1} : plist::Color{0, 0, 1, 1});
    set(kAverageWKey, obj::get<SInt16>(o, sl::kAverageW) / kSlitHundredths);
}

// ---- The panel ----------------------------------------------------------------------------------

SlitWidth::SlitWidth() : SlitWidth(QApplication::instance() != nullptr) {}

// When no window can be made, build is skipped and window_ stays null; open_SlitWidth_Win then
// returns 0 and showValues does nothing.
SlitWidth::SlitWidth(bool canMakeWindow) {
    if (windowCanBeMade(canMakeWindow, "failed to load SlitWidth nib")) build();
}

// Deleting the window also deletes its child controls and ends the connections that use it as
// context, so none of their lambdas can run on a destroyed panel. A null window_ is harmless here.
SlitWidth::~SlitWidth() {
    delete window_;
}

// Creates the controls and wires them one way, from control to model. The other direction is
// showValues, which finds several of them by object name, so the names set here must stay equal to
// the dictionary keys.
void SlitWidth::build() {
    model_.fillLabels();
    const plist::Dict& labels = model_.labels;
    auto* w = new ui::CloseBoxDialog();
    takeWindow(w, QStringLiteral("SlitWidth"), QString::fromLatin1(kSlitWidthTitle), true, 2);
    auto* layout = new QVBoxLayout(w);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    for (const SlitNumber& n : kSlitNumbers) {
        auto* box = new QDoubleSpinBox(w);
        box->setProperty("tag", n.tag);
        box->setObjectName(QString::fromLatin1(n.key));
        box->setDecimals(2);
        // The upper end is the largest SInt16, 32767, in hundredths of a millimetre.
        box->setRange(0, 327.67);
        box->setSingleStep(0.01);
        // With tracking off, valueChanged waits until the entry is finished, so half-typed numbers
        // do not reach the model.
        box->setKeyboardTracking(false);
        form->addRow(panelLabel(labels, n.label), box);
        QObject::connect(box, &QDoubleSpinBox::valueChanged, w, [this, n](double v) {
            // While showValues fills the box this does nothing; otherwise the value rounded to two
            // decimals would be written back over the model's own.
            if (!isIgnoreChange_) model_.set(n.key, v);
        });
    }
    const std::pair<SInt32, const char*> switches[] = {{kSlitTagLPF, kLPFKey}, {kSlitTagRCut, kRCutKey}};
    for (const auto& [tag, key] : switches) {
        auto* box = new QCheckBox(QString::fromLatin1(key), w);
        box->setProperty("tag", tag);
        box->setObjectName(QString::fromLatin1(key));
        form->addRow(box);
        // The key is copied under its own name because a structured binding cannot be captured
        // directly before C++20.
        QObject::connect(box, &QCheckBox::toggled, w, [this, key = key](bool on) {
            if (!isIgnoreChange_) model_.set(key, on ? 1 : 0);
        });
    }

    addLightingChoice(form, labels, kSlitTagLighting, kLightingKey, kSlitLightings, [this](int i) {
        // The model must hold the choice before the action runs, since chooseLighting reads it
        // from there.
        model_.set(kLightingKey, i);
        myAction(kSlitTagLighting);
    });

    addAngleRow(form, labels, kSlitTagAngle, kAngleKey, [this](bool up) {
        // myAction receives only a tag, so the direction of the step travels in this member.
        angleUp_ = up;
        myAction(kSlitTagAngle);
    });

    auto* pickRow = new QHBoxLayout;
    auto* well = new QPushButton(w);
    well->setProperty("tag", kSlitTagColourWell);
    well->setObjectName(QString::fromLatin1(kSpuitColorKey));
    well->setFlat(true); // a colour shown, not a button: it takes no clicks
    well->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* tolerance = new QLabel(w);
    tolerance->setObjectName(QString::fromLatin1(kSpuitPKey));
    pickRow->addWidget(ui::taggedButton(w, kSlitTagPipette, "pipette"));
    pickRow->addWidget(well);
    pickRow->addWidget(tolerance);
    form->addRow(panelLabel(labels, "condition"), pickRow);

    auto* result = new QLabel(w);
    result->setObjectName(QString::fromLatin1(kResultKey));
    form->addRow(panelLabel(labels, "result"), result);
    auto* average = new QLabel(w);
    average->setObjectName(QString::fromLatin1(kAverageWKey));
    form->addRow(QString::fromLatin1(kAverageWKey), average);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ui::taggedButton(w, kSlitTagAutoLimits, "auto"));
    buttons->addWidget(ui::taggedButton(w, kSlitTagTry, "check"));
    buttons->addStretch();
    buttons->addWidget(ui::taggedButton(w, kSlitTagCancel, "Cancel"));
    buttons->addWidget(ui::taggedButton(w, kSlitTagOK, "OK"));
    layout->addLayout(buttons);
    connectButtons(labels, {{kSlitTagTry, "check"}, {kSlitTagCancel, "Cancel"}}, kSlitTagColourWell,
                   [this](SInt32 tag) { myAction(tag); });
}

// Copies the model into the controls. Call it after each change the panel itself makes to the
// model, or the window goes on showing the old values.
void SlitWidth::showValues() {
    if (!window_) return;
    isIgnoreChange_ = true;
    ui::showNumbersInFields(window_, model_);
    ui::showNumbersInSwitches(window_, model_);
    if (auto* lighting = window_->findChild<QComboBox*>(QString::fromLatin1(kLightingKey))) {
        // An index outside the list would leave the choice empty, so a lighting number beyond the
        // range shows the nearest entry: 9 shows entry 6.
        lighting->setCurrentIndex(std::clamp(int(model_.number(kLightingKey)), 0, kSlitLightings - 1));
        lighting->setEnabled(model_.number(kEnableKey) != 0);
    }
    auto text = [&](const char* key, const QString& t) {
        if (auto* label = window_->findChild<QLabel*>(QString::fromLatin1(key))) label->setText(t);
    };
    text(kAngleKey, QString::number(int(model_.number(kAngleKey))));
    text(kSpuitPKey, QString::number(int(model_.number(kSpuitPKey))));
    text(kAverageWKey, QString::number(model_.number(kAverageWKey), 'f', 2));
    if (auto* result = window_->findChild<QLabel*>(QString::fromLatin1(kResultKey))) {
        result->setText(QString::number(model_.number(kResultKey), 'f', 2));
        const auto colour = model_.values.find(kColorKey);
        const plist::Color* c = colour == model_.values.end() ? nullptr : colour->second.color();
        // The model only ever holds black, red or blue here, so comparing a channel with 0.5 tells
        // them apart. A missing colour shows as black.
        const QString name = !c              ? QStringLiteral("black")
                             : c->red > 0.5  ? QStringLiteral("red")
                             : c->blue > 0.5 ? QStringLiteral("blue")
                                             : QStringLiteral("black");
        result->setStyleSheet(QStringLiteral("color: ") + name);
    }
    if (auto* well = window_->findChild<QPushButton*>(QString::fromLatin1(kSpuitColorKey))) {
        const auto it = model_.values.find(kSpuitColorKey);
        const plist::Color* c = it == model_.values.end() ? nullptr : it->second.color();
        const QColor q =
            c ? QColor::fromRgbF(float(c->red), float(c->green), float(c->blue)) : QColor(Qt::black);
        well->setStyleSheet(QStringLiteral("background-color: ") + q.name());
    }
    isIgnoreChange_ = false;
}

int SlitWidth::show_SlitWidth_Win() {
    raiseWindow();
    return 0;
}

int SlitWidth::open_SlitWidth_Win(OBJ** o) {
    // A set loop_ means the panel is already running. A second opening is refused because myoh_
    // and the kept copy serve one object at a time.
    if (!window_ || !o || !*o || loop_) return 0;
    QString title = QString::fromLatin1(kSlitWidthTitle);
    if ((**o).stampNo != 0)
        if (OBJ** stamp = getShapeObj2((**o).stampNo)) {
            const std::string_view name = pack::stampNameText(stamp);
            if (!name.empty()) title = QString::fromUtf8(name.data(), qsizetype(name.size()));
        }
    window_->setWindowTitle(title);
    model_.fillLabels();
    // A step of 0 counts as not set. If OK saves 0, the next opening therefore starts again from
    // the default.
    if (prefs::read<SInt32>(kPrefSlitLimitStep) == 0)
        prefs::write<SInt32>(kPrefSlitLimitStep, kSlitDefaultLimitStep);
    gHitObj = nullptr;
    // The copy must exist before anything edits the object, as Cancel depends on it; if it cannot
    // be made, the panel does not open.
    if (!keepObject(o)) return 0;
    myoh_ = o;
    model_.fromObject(o, gHasDOAL != 0, prefs::read<SInt32>(kPrefSlitLimitStep));
    showValues();

    const int code = ui::runModalWindow(*window_, loop_, kSlitIdleMillis, [this] { show_SlitWidth_Win(); });
    // Every code other than 1 counts as Cancel.
    const int result = code == 1 ? 1 : 2;
    // storeOK works on myoh_, so the pointer may be cleared only after this call.
    endRun(result == 1, [this] { storeOK(); });
    window_->hide();
    myoh_ = nullptr;
    return result;
}

// OK and Cancel only end the modal loop here; the values are stored or put back in
// open_SlitWidth_Win once the loop has returned. Unknown tags are ignored.
void SlitWidth::myAction(SInt32 tag) {
    switch (tag) {
    case kSlitTagOK:
        endModal(1);
        return;
    case kSlitTagCancel:
        endModal(2);
        return;
    case kSlitTagTry:
        tryCheck();
        return;
    case kSlitTagAutoLimits:
        autoLimits();
        return;
    case kSlitTagLighting:
        chooseLighting();
        return;
    case kSlitTagPipette:
        pickColour();
        return;
    case kSlitTagAngle:
        stepAngle(angleUp_);
        return;
    default:
        return;
    }
}

void SlitWidth::tryCheck() {
    OBJ** o = myoh_;
    if (!o || !*o) return;
    model_.limitsToObject(o);
    // limitsToObject may have lowered the minimum to the maximum, so the stored value is read back
    // for the panel to show.
    model_.set(kMinKey, obj::get<SInt16>(o, sl::kMin) / kSlitHundredths);
    mydelayTime = true;
    inspection::boardViewPort().extenButton(o, kSlitTryCommand);
    mydelayTime = false;
    model_.resultsFromObject(o);
    showValues();
    doSGIdle();
}

// The first trial measures the average width, the limits are set one step either side of it, and
// the second trial stores and judges them. With an average of 150 and a step of 2, the limits
// become 1.48 and 1.52.
void SlitWidth::autoLimits() {
    OBJ** o = myoh_;
    if (!o || !*o) return;
    tryCheck();
    // Taken from the model rather than the preference, so a step just edited applies before OK.
    // Rounding matters because 0.29 times 100 falls slightly below 29.
    const long step = std::lround(model_.number(kLimitStepKey) * kSlitHundredths);
    const long average = obj::get<SInt16>(o, sl::kAverageW);
    model_.set(kMinKey, double(average - step) / kSlitHundredths);
    model_.set(kMaxKey, double(average + step) / kSlitHundredths);
    showValues();
    tryCheck();
}

void SlitWidth::chooseLighting() {
    OBJ** o = myoh_;
    if (!o || !*o) return;
    const int chosen = int(model_.number(kLightingKey));
    // Choosing the present lighting again also stops here, which spares a needless new picture.
    if (chosen == kSlitNoLighting || chosen == (**o).worldNo) return;
    (**o).worldNo = UInt8(chosen);
    // The lighting is switched before TakeNewPicture, so that the new picture is taken under it.
    SwitchWorld(UInt8(chosen));
    doSGIdle();
    doSGIdle();
    params::TakeNewPicture(o);
}

void SlitWidth::pickColour() {
    OBJ** o = myoh_;
    if (!o || !*o) return;
    if (get_spuit_color(o, kSlitPickInObject) != 0) {
        model_.values[kSpuitColorKey] = plist::Value(pickedColourOf(o));
        model_.set(kSpuitPKey, obj::get<SInt8>(o, sl::kSpuitP));
        // The switches are read again from the record. Left stale in the model, they would
        // overwrite the record's options at the next limitsToObject.
        const UInt16 options = obj::get<UInt16>(o, sl::kOptions);
        model_.set(kLPFKey, (options & sl::kLPF) ? 1 : 0);
        model_.set(kRCutKey, (options & sl::kRCut) ? 1 : 0);
    } else {
        // No colour: the brightness method measures again.
        obj::set<SInt8>(o, sl::kSpuitP, 0);
        model_.set(kSpuitPKey, 0);
    }
    showValues();
}

void SlitWidth::takeWellColour(const QColor& colour) {
    OBJ** o = myoh_;
    if (!o || !*o || !colour.isValid()) return;
    if (colour.spec() != QColor::Rgb && colour.spec() != QColor::ExtendedRgb) return;
    const double c[3] = {colour.redF(), colour.greenF(), colour.blueF()};
    const std::size_t at[3] = {sl::kSpuitRed, sl::kSpuitGreen, sl::kSpuitBlue};
    // An extended RGB colour can have channels outside 0..1, hence the clamp: 1.2 is stored as
    // 255.
    for (int i = 0; i < 3; ++i) obj::set<SInt16>(o, at[i], SInt16(std::clamp(c[i], 0.0, 1.0) * 255));
    model_.values[kSpuitColorKey] = plist::Value(plist::Color{float(c[0]), float(c[1]), float(c[2]), 1});
    showValues();
}

// Changes only the model. The object's rollAngle is written by storeOK, so trials before OK still
// run with the old angle.
void SlitWidth::stepAngle(bool up) {
    model_.set(kAngleKey, slitSteppedAngle(int(model_.number(kAngleKey)), up));
    showValues();
    doSGIdle();
}

// Completes the object's own record first, because the loops below copy from it to other objects.
void SlitWidth::storeOK() {
    OBJ** o = myoh_;
    model_.limitsToObject(o);
    // The step is a preference and not part of the object, so it is saved only here and Cancel
    // leaves the former one.
    prefs::write<SInt32>(kPrefSlitLimitStep,
                         SInt32(std::lround(model_.number(kLimitStepKey) * kSlitHundredths)));
    (**o).rollAngle = SInt16(model_.number(kAngleKey));
    const int lighting = int(model_.number(kLightingKey));
    // With the choice that changes nothing, the record keeps the lighting it has.
    if (lighting != kSlitNoLighting) (**o).worldNo = UInt8(lighting);
    (**o).changeBits = SInt16((**o).changeBits | kSlitChangedInPanel);

    const SInt16 number = (**o).stampNo;
    if (OBJ** stamp = number != 0 ? getShapeObj2(number) : nullptr) {
        SetTimeStamp(stamp, 0);
        auto area = [](const Rect& r) { return long(r.right - r.left) * long(r.bottom - r.top); };
        // Only the areas are compared, so a 100 by 50 object turned to 50 by 100 is not marked as
        // changed.
        if (area((**stamp).rect) != area((**o).rect))
            (**o).changeBits = SInt16((**o).changeBits | kSlitChangedArea);
        // Only an object without neighbours in a list passes its fields on to the stamp's users on
        // both sides and in the stamp list. It skips itself, since it is the source.
        if ((**o).next == 0 && (**o).prev == 0)
            stamps::forEachStampUser(number, {kSideA, kSideB, kSideStamp}, [&](OBJ** x, long, bool) {
                if (x != o) copySlitWidthFields(o, x);
            });
    }
    // The selected SlitWidth objects of the side take the same limits and lighting.
    for (OBJ** x = getHeadObj(); x; x = obj::next(x)) {
        // The limits are written at SlitWidth offsets, so other kinds must be skipped before any
        // field is set.
        if (x == o || (**x).kind != kKindSLIT) continue;
        // Hidden objects are left alone even when selected. The others take the limits and
        // lighting but keep their own angle, switches and picked colour.
        if (!((**x).flags & kObjFlagSelected) || ((**x).flags & kObjFlagHidden)) continue;
        obj::set<SInt16>(x, sl::kMin, obj::get<SInt16>(o, sl::kMin));
        obj::set<SInt16>(x, sl::kMax, obj::get<SInt16>(o, sl::kMax));
        (**x).worldNo = (**o).worldNo;
    }
    // Raised once for each OK, however many objects took the values.
    ++upeddata;
}

} // namespace q7n::stampkinds

short Open_SlitWidth_Win(OBJ** obj) {
    using q7n::stampkinds::SlitWidth;
    SlitWidth* panel = SlitWidth::defaultObject();
    // Returns 0 when there is no panel, just as when the panel has no window.
    return short(panel ? panel->open_SlitWidth_Win(obj) : 0);
}

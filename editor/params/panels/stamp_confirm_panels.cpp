// The stamp confirmations. Invariants: selobj_, shape_ and flags_ are set only during a run;
// nothing of the object changes here, only the remembered carry box of the preference record.
#include "editor/params/panels/stamp_confirm_panels.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"

namespace q7n::params {

namespace {

constexpr const char* kChangeTable = "ChangeShape";
constexpr const char* kDeleteTable = "DelShapeVuzo";
constexpr const char* kWarningColour = "#e60000"; // red 0.9
constexpr int kDeleteFontSize = 13;
constexpr int kClosed = 2;

// A key missing from the table gives an empty string, so its text simply does not show.
std::string tableText(const std::string& key, const char* table) {
    return res::localizedString(key, table).value_or(std::string());
}

// Escaping must come before the line breaks are put in, otherwise the br tags would be escaped too
// and shown as text. "a<b", a newline and "c" become "a&lt;b<br>c".
QString escaped(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped().replace('\n', "<br>");
}

// The first "%s" of a text, replaced by the name drawn red.
QString withName(const std::string& text, const std::string& name) {
    // With the text "Update %s?" and the name "R1", the mark is at 7: "Update " is kept, R1 is
    // drawn red, and the rest starts at 9 with "?". A later "%s" stays as it is, and a text
    // without the mark loses the name.
    const auto at = text.find("%s");
    if (at == std::string::npos) return escaped(text);
    // Both arguments go in with one arg call, so a name that itself holds "%1" or "%2" is not
    // expanded again.
    return escaped(text.substr(0, at)) +
           QStringLiteral("<span style=\"color:%1\">%2</span>")
               .arg(QLatin1String(kWarningColour), escaped(name)) +
           escaped(text.substr(at + 2));
}

// Hands the same button back so that it can be tagged in the expression that makes it. The tag is
// the number myAction switches on.
QAbstractButton* tagged(QAbstractButton* b, int tag) {
    b->setProperty("tag", tag);
    return b;
}

} // namespace

// ---- The update confirmation --------------------------------------------------------------------

ChangeShape::ChangeShape() {
    // Widgets cannot be made without an application. _window then stays null, and the entry
    // function answers 0.
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load ChangeShape nib");
        return;
    }
    build();
}

ChangeShape::~ChangeShape() {
    // The window has no parent, so the panel must delete it. The QPointer turns null if the dialog
    // was destroyed earlier, and deleting null does nothing.
    delete _window;
}

void ChangeShape::build() {
    auto* w = new ui::CloseBoxDialog;
    w->setObjectName(QString::fromLatin1(kChangeTable));
    w->setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    w->closeBox = [this] { windowShouldClose(); };
    auto* text = new QLabel(w);
    text->setProperty("tag", int(kChangeShapeText));
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setMinimumWidth(360);
    auto* carry =
        tagged(new QCheckBox(QStringLiteral("Also the outline and pictures"), w), kChangeShapeCarry);
    auto* group = tagged(new QCheckBox(QStringLiteral("The whole group"), w), kChangeShapeGroup);
    auto* buttons = new QHBoxLayout;
    const std::pair<const char*, int> pushes[] = {{"Cancel", kChangeShapeCancel},
                                                  {"New stamp", kChangeShapeNew},
                                                  {"Update the stamp", kChangeShapeUpdate}};
    for (const auto& [title, tag] : pushes) {
        auto* b = tagged(new QPushButton(QString::fromLatin1(title), w), tag);
        buttons->addWidget(b);
        // The tag is captured by a copy of its own because a structured binding cannot be captured
        // directly before C++20.
        QObject::connect(b, &QAbstractButton::clicked, w, [this, tag = tag] { myAction(tag); });
    }
    // Connected to clicked rather than toggled: setChecked from code does not raise clicked, only
    // a press does.
    for (QAbstractButton* box : {carry, group})
        QObject::connect(box, &QAbstractButton::clicked, w, [this, box] { myAction(ui::tagOf(box)); });
    auto* column = new QVBoxLayout(w);
    column->addWidget(text);
    column->addWidget(carry);
    column->addWidget(group);
    column->addLayout(buttons);
    // Runs after the controls are made, since it works on the list of the window's subviews.
    name2name(ui::subviewsOf(w), QString::fromLatin1(kChangeTable));
    w->setWindowTitle(QString::fromStdString(tableText(kChangeTable, kChangeTable)));
    _window = w;
}

// Prepares the shared dialog for one run from selobj_ and shape_, which must be set before the
// call. The decisions come from changeShapeSetUp; here they are only carried over to the controls.
bool ChangeShape::setUp() {
    QWidget* w = _window;
    // The dialog is reused, so whatever the last run hid or disabled is first shown and enabled
    // again. The loop relies on the tags from Cancel to Group being consecutive.
    for (int tag = kChangeShapeCancel; tag <= kChangeShapeGroup; ++tag) {
        setHideItem(w, tag, false);
        setEnableItem(w, tag, true);
    }
    state_ = changeShapeSetUp(selobj_, shape_, prefs::read<SInt32>(kPrefChangeShapeCarry));
    QString message;
    for (std::size_t i = 0; i < state_.texts.size(); ++i) {
        const ChangeShapeText& t = state_.texts[i];
        const std::string text = t.literal ? t.key : tableText(t.key, kChangeTable);
        // Only the first piece takes the stamp's name; a "%s" in a later piece would be shown
        // literally. The pieces are joined without a separator, so line breaks must come from the
        // texts.
        QString piece = i == 0 ? withName(text, state_.stampName) : escaped(text);
        if (t.warning)
            piece = QStringLiteral("<span style=\"color:%1\">%2</span>")
                        .arg(QLatin1String(kWarningColour), piece);
        message += piece;
    }
    if (auto* label = qobject_cast<QLabel*>(searchTagID(w, kChangeShapeText))) label->setText(message);
    setEnableItem(w, kChangeShapeUpdate, state_.updateEnabled);
    setEnableItem(w, kChangeShapeNew, state_.newEnabled);
    setHideItem(w, kChangeShapeCarry, !state_.carryShown);
    setState(w, kChangeShapeCarry, state_.carryOn ? 1 : 0);
    setEnableItem(w, kChangeShapeCarry, !state_.carryLocked);
    setHideItem(w, kChangeShapeGroup, !state_.groupShown);
    setEnableItem(w, kChangeShapeGroup, state_.groupEnabled);
    // The group choice starts off in each run, unlike the carry box, whose last setting is read
    // from the preferences.
    setState(w, kChangeShapeGroup, 0);
    return true;
}

void ChangeShape::myAction(int tag) {
    QWidget* w = _window;
    switch (tag) {
    case kChangeShapeCancel:
        _window->done(kClosed);
        break;
    case kChangeShapeUpdate:
    case kChangeShapeNew: {
        const bool group = getState(w, kChangeShapeGroup) != 0;
        // The answer is written before done ends the modal loop, so the caller finds it filled
        // when the code is 1. The group box is read only now, while the carry choice already sits
        // in state_.
        if (flags_) *flags_ = changeShapeAnswer(state_, tag, group);
        _window->done(1);
        break;
    }
    case kChangeShapeCarry:
        // A locked choice cannot be switched off: the tick is put back, and neither state_ nor the
        // stored preference changes.
        if (state_.carryLocked) {
            setState(w, kChangeShapeCarry, 1);
            break;
        }
        // state_ is switched first because the stored value is taken from it, not from the box.
        switchCarry(state_, getState(w, kChangeShapeCarry) != 0);
        prefs::write<SInt32>(kPrefChangeShapeCarry, state_.carryOn ? 1 : 0);
        prefs::bumpUpdateFlag();
        break;
    default:
        break;
    }
}

bool ChangeShape::windowShouldClose() {
    if (_window) _window->done(kClosed);
    return true;
}

short ChangeShape::open_ChangeShape(OBJ** obj, OBJ** stamp, model::ChangeShapeAnswer* answer) {
    // A null or empty object handle also gives 0, before any member is set.
    if (!_window || !obj || !*obj) return 0;
    // These must be set before setUp and exec: setUp reads the object and the stamp, and myAction
    // writes through flags_.
    selobj_ = obj;
    shape_ = stamp;
    flags_ = answer;
    short code = 0;
    if (setUp()) {
        _window->raise();
        code = short(_window->exec());
        // Every result but 1 becomes 2, including the 0 of QDialog's own reject, so 0 keeps
        // meaning that no run took place.
        if (code != 1) code = kClosed;
        _window->hide();
    }
    // The panel outlives the run, so it drops the caller's pointers here. state_ stays readable
    // until the next setUp.
    selobj_ = shape_ = nullptr;
    flags_ = nullptr;
    return code;
}

short Open_ChangeShape(OBJ** obj, OBJ** stamp, model::ChangeShapeAnswer* answer) {
    ChangeShape* panel = ChangeShape::defaultObject();
    return panel->window() ? panel->open_ChangeShape(obj, stamp, answer) : 0;
}

// ---- The delete confirmation --------------------------------------------------------------------

DelShapeVuzo::DelShapeVuzo() {
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load DelShapeVuzo nib");
        return;
    }
    build();
}

DelShapeVuzo::~DelShapeVuzo() {
    delete _window;
}

void DelShapeVuzo::build() {
    auto* w = new ui::CloseBoxDialog;
    w->setObjectName(QString::fromLatin1(kDeleteTable));
    w->setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    w->closeBox = [this] { windowShouldClose(); };
    auto* text = new QLabel(w);
    text->setProperty("tag", int(kDelShapeText));
    text->setTextFormat(Qt::RichText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setMinimumWidth(320);
    auto* buttons = new QHBoxLayout;
    const std::pair<const char*, int> pushes[] = {{"Cancel", kDelShapeCancel},
                                                  {"The stamp only", kDelShapeOnly},
                                                  {"With its objects", kDelShapeWithObjects}};
    for (const auto& [title, tag] : pushes) {
        auto* b = tagged(new QPushButton(QString::fromLatin1(title), w), tag);
        buttons->addWidget(b);
        QObject::connect(b, &QAbstractButton::clicked, w, [this, tag = tag] { myAction(tag); });
    }
    auto* column = new QVBoxLayout(w);
    column->addWidget(text);
    column->addLayout(buttons);
    name2name(ui::subviewsOf(w), QString::fromLatin1(kDeleteTable));
    w->setWindowTitle(QString::fromStdString(tableText(kDeleteTable, kDeleteTable)));
    _window = w;
}

void DelShapeVuzo::myAction(int tag) {
    // The button's tag is itself the dialog's result, so no table of codes is needed. Other tags
    // are ignored and leave the dialog open.
    if (_window && tag >= kDelShapeCancel && tag <= kDelShapeWithObjects) _window->done(tag);
}

bool DelShapeVuzo::windowShouldClose() {
    if (_window) _window->done(kClosed);
    return true;
}

short DelShapeVuzo::open_DelShapeVuzo(OBJ** stamp, std::string_view name, bool haveToAll) {
    if (!_window) return 0;
    selobj_ = stamp;
    QWidget* w = _window;
    // Set in each run, both ways, because the dialog is shared: a run with haveToAll would
    // otherwise leave the button disabled for the next one.
    setEnableItem(w, kDelShapeOnly, !haveToAll);
    const QString message = withName(tableText("STR143_14", kDeleteTable), std::string(name));
    // The size is filled in before the message, so a percent mark in the stamp's name is not taken
    // for a placeholder.
    if (auto* label = qobject_cast<QLabel*>(searchTagID(w, kDelShapeText)))
        label->setText(
            QStringLiteral("<span style=\"font-size:%1pt\">%2</span>").arg(kDeleteFontSize).arg(message));
    _window->raise();
    const short code = short(_window->exec());
    _window->hide();
    selobj_ = nullptr;
    return code >= kDelShapeCancel && code <= kDelShapeWithObjects ? code : kClosed;
}

short Open_DelShapeVuzo(OBJ** stamp, std::string_view name, bool haveToAll) {
    DelShapeVuzo* panel = DelShapeVuzo::defaultObject();
    return panel->window() ? panel->open_DelShapeVuzo(stamp, name, haveToAll) : 0;
}

} // namespace q7n::params

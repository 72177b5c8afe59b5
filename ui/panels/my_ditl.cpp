// Invariant: every operation looks its control up afresh and decides what to do by the class
// name the control stands for, never by its Qt class; the Qt class only supplies the data.
#include "ui/panels/my_ditl.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "model/shell_state.h"
#include "platform/geometry/units.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"
#include "ui/qt/window_host_impl.h"

namespace q7n::ui {
namespace {

// The longest C string toC writes; with the closing zero it fills the 256-byte buffers of
// getItemRealDouble and getItemRobLong exactly.
constexpr std::size_t kTextBytes = 255;

// A null object answers false, so the result of a failed search can be passed in unchecked. The
// name comes from classNameOf, where a "className" property wins over the Qt class.
bool is(const QObject* o, const char* name) {
    return o && classNameOf(o) == QLatin1String(name);
}
// Labels and line edits in normal echo mode both count. A line edit with another echo mode stands
// for NSSecureTextField, so the string functions neither read nor write it.
bool isTextField(const QObject* o) {
    return is(o, "NSTextField");
}
// Push buttons, check boxes, radio buttons and tool buttons stand for NSButton unless their
// "className" says otherwise, so all four take titles and states here.
bool isButton(const QObject* o) {
    return is(o, "NSButton") || is(o, "MyToggleButton");
}

// NSTextField-style text of a field, title of a button.
QString textOf(const QObject* o) {
    if (auto* e = qobject_cast<const QLineEdit*>(o)) return e->text();
    if (auto* l = qobject_cast<const QLabel*>(o)) return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(o)) return b->text();
    if (auto* c = qobject_cast<const QComboBox*>(o)) return c->currentText();
    if (auto* a = qobject_cast<const QAction*>(o)) return a->text();
    if (auto* g = qobject_cast<const QGroupBox*>(o)) return g->title();
    // A class without a branch above is read through its "text" property; a null object fails
    // every cast and gives an empty string.
    return o ? o->property("text").toString() : QString();
}
void setTextOf(QObject* o, const QString& text) {
    if (auto* e = qobject_cast<QLineEdit*>(o)) return e->setText(text);
    if (auto* l = qobject_cast<QLabel*>(o)) return l->setText(text);
    if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->setText(text);
    if (auto* a = qobject_cast<QAction*>(o)) return a->setText(text);
    if (auto* g = qobject_cast<QGroupBox*>(o)) return g->setTitle(text);
    if (o) o->setProperty("text", text);
}

// The integer value of a text as a text field reads it: leading blanks, a sign and the digits
// that follow; 0 when none.
SInt32 intOfText(const QString& text) {
    // Base 10 is fixed, so leading zeros do not switch to octal: "010" reads as 10, " -12 mm" as
    // -12 and "abc" as 0.
    const std::string s = text.toStdString();
    return SInt32(std::strtol(s.c_str(), nullptr, 10));
}

// A button's state: 1 on, 0 off, -1 mixed.
SInt32 buttonState(const QObject* o) {
    // The check box is asked first because it is a QAbstractButton too, and isChecked() is true
    // for mixed as well as for on.
    if (auto* c = qobject_cast<const QCheckBox*>(o))
        return c->checkState() == Qt::PartiallyChecked ? -1 : c->checkState() == Qt::Checked ? 1 : 0;
    if (auto* b = qobject_cast<const QAbstractButton*>(o)) return b->isChecked() ? 1 : 0;
    return 0;
}
// Any negative state means mixed and any other non-zero state means on, so 2 switches a check box
// on. Buttons other than check boxes have no mixed state; -1 simply switches them on.
void setButtonState(QObject* o, SInt32 state) {
    if (auto* c = qobject_cast<QCheckBox*>(o)) {
        if (state < 0) {
            // The box stays tristate afterwards, even when a later call sets it on or off, so the
            // user's clicks can then reach mixed too.
            c->setTristate(true);
            c->setCheckState(Qt::PartiallyChecked);
        } else {
            c->setCheckState(state ? Qt::Checked : Qt::Unchecked);
        }
        return;
    }
    if (auto* b = qobject_cast<QAbstractButton*>(o)) {
        // Qt ignores setChecked on a button that is not checkable. It is made checkable only when
        // it has to go on, so setting 0 leaves a plain push button plain.
        if (!b->isCheckable() && state) b->setCheckable(true);
        b->setChecked(state != 0);
    }
}

// A matrix's grid: rows and columns from its grid layout (one column without one) and the cell
// at each place.
struct Grid {
    // One more than the highest row and column that hold a button. Places in between may be empty,
    // and at() answers null for them.
    int rows = 0, columns = 0;
    // Also null for negative or too large places; selectCell relies on this to ignore an index
    // outside the matrix.
    QAbstractButton* at(int row, int column) const {
        for (const auto& c : cells)
            if (c.row == row && c.column == column) return c.button;
        return nullptr;
    }
    // The button belongs to the matrix widget. A Grid is a snapshot built anew by each operation,
    // so it must not be kept while the matrix's children change.
    struct Cell {
        QAbstractButton* button;
        int row, column;
    };
    std::vector<Cell> cells;
};
Grid gridOf(const QWidget* matrix) {
    Grid g;
    auto* grid = qobject_cast<QGridLayout*>(matrix->layout());
    if (grid) {
        for (int i = 0; i < grid->count(); ++i) {
            auto* b = qobject_cast<QAbstractButton*>(grid->itemAt(i)->widget());
            // Spacers, nested layouts and widgets that are not buttons are passed over and do not
            // enlarge the grid.
            if (!b) continue;
            int r = 0, c = 0, rs = 0, cs = 0;
            // The spans have to be fetched but are not used: a button over several places counts
            // only at its top left one.
            grid->getItemPosition(i, &r, &c, &rs, &cs);
            g.cells.push_back({b, r, c});
            g.rows = std::max(g.rows, r + 1);
            g.columns = std::max(g.columns, c + 1);
        }
    } else {
        // The order of the child list gives the rows here: three buttons become rows 0 to 2 of
        // column 0. A matrix without buttons is 0 by 0.
        int r = 0;
        for (QObject* child : matrix->children())
            if (auto* b = qobject_cast<QAbstractButton*>(child)) g.cells.push_back({b, r++, 0});
        g.rows = r;
        g.columns = r ? 1 : 0;
    }
    // The layout lists its items in its own order, not by place. Sorting by row, then column,
    // makes matrixCells and selectedCell run row by row; two buttons at one place keep their
    // layout order.
    std::stable_sort(g.cells.begin(), g.cells.end(), [](const Grid::Cell& a, const Grid::Cell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    return g;
}
// Only switches the cell on. Whether another cell goes off in return is left to the exclusivity of
// the buttons themselves; a place without a button leaves the selection as it was.
void selectCell(QWidget* matrix, int row, int column) {
    if (QAbstractButton* b = gridOf(matrix).at(row, column)) {
        b->setCheckable(true);
        b->setChecked(true);
    }
}
// The selected cell's row and column, or -1, -1.
std::pair<int, int> selectedCell(const QWidget* matrix) {
    // If several cells are checked, the first one in row order answers.
    for (const auto& c : gridOf(matrix).cells)
        if (c.button->isChecked()) return {c.row, c.column};
    return {-1, -1};
}

// The children the walks enter for a container, by the name it stands for; empty for a class
// that is not entered.
enum class Walk { Box, View, Matrix, Tab, None };
// NSScrollView and NSClipView are not in this list, so the tag searches do not find controls
// inside them; searchEditableNSTextField and name2name enter those views on their own.
Walk walkOf(const QString& name) {
    if (name == QLatin1String("NSBox")) return Walk::Box;
    if (name == QLatin1String("NSView")) return Walk::View;
    if (name == QLatin1String("NSMatrix")) return Walk::Matrix;
    if (name == QLatin1String("NSTabView")) return Walk::Tab;
    return Walk::None;
}
// The name chooses the way in, but the Qt class must be able to supply the children. An object
// named NSTabView that is no QTabWidget gives an empty list.
ObjectList childrenFor(QObject* o, Walk w) {
    auto* widget = qobject_cast<QWidget*>(o);
    if (!widget) return {};
    switch (w) {
    case Walk::Box:
    case Walk::View:
        return subviewsOf(widget);
    case Walk::Matrix:
        return matrixCells(widget);
    // Goes through the pages rather than the tab widget's direct children, which are Qt's own
    // parts such as the tab bar. Pages that are not in front are included, so their controls are
    // found too.
    case Walk::Tab: {
        ObjectList out;
        if (auto* tabs = qobject_cast<QTabWidget*>(widget))
            for (int i = 0; i < tabs->count(); ++i)
                for (QObject* c : subviewsOf(tabs->widget(i))) out.push_back(c);
        return out;
    }
    case Walk::None:
        break;
    }
    return {};
}

// Depth first: an object is tested before its children, and its children before its next sibling,
// so the first match in that order wins when tags repeat. With listBoxAnswers a ListBoxView ends
// the walk as the answer even if match refused it.
template <class Match> QObject* walk(const ObjectList& collection, const Match& match, bool listBoxAnswers) {
    for (QObject* o : collection) {
        if (!o) continue;
        if (match(o)) return o;
        const QString name = classNameOf(o);
        const Walk w = walkOf(name);
        if (w != Walk::None)
            if (QObject* hit = walk(childrenFor(o, w), match, listBoxAnswers)) return hit;
        if (listBoxAnswers && name == QLatin1String("ListBoxView")) return o;
    }
    return nullptr;
}

// No window gives an empty list, so a search in it finds nothing and the operations built on it
// fall back on their "not found" result.
ObjectList contentOf(QWidget* window) {
    return window ? subviewsOf(window) : ObjectList{};
}

// The C string as a QString, read in the encoding.
QString fromC(const char* text, StringEncoding encoding) {
    // Null text and bytes that do not convert both end as an empty string; callers cannot tell the
    // two apart.
    if (!text) return {};
    auto utf8 = enc::toUTF8(text, encoding);
    return utf8 ? QString::fromStdString(*utf8) : QString();
}

// The text in the default C-string encoding into buffer (256 bytes): empty unless it fits.
void toC(const QString& text, char* buffer) {
    // Terminated before anything else, so each early return leaves a valid empty string.
    buffer[0] = 0;
    auto bytes = enc::convert(text.toStdString(), kUTF8StringEncoding, kDefaultCStringEncoding);
    // Counts encoded bytes, not characters: 255 bytes fit with the zero at index 255, while 128
    // characters of two bytes make 256 and leave the buffer empty. Nothing is cut, so no character
    // is ever split.
    if (!bytes || bytes->size() > kTextBytes) return;
    std::memcpy(buffer, bytes->data(), bytes->size());
    buffer[bytes->size()] = 0;
}

// The value -1 marks the encoding as not yet chosen. The reference lets C_Encoding fill the value
// and resetCEncodingForTesting clear it.
StringEncoding& cEncoding() {
    static StringEncoding e = StringEncoding(-1);
    return e;
}

// The text itself is the lookup key, and a text without an entry is returned unchanged. Running
// over a control a second time therefore looks up the text already translated.
QString localised(const QString& text, const QString& table) {
    if (text.isEmpty()) return text;
    auto hit = res::localizedString(text.toStdString(), table.toStdString());
    return hit ? QString::fromStdString(*hit) : text;
}

// Turns the actions into plain objects so that name2name can treat a menu like any other
// collection.
ObjectList menuItems(QMenu* menu) {
    ObjectList out;
    for (QAction* a : menu->actions()) out.push_back(a);
    return out;
}

// The first character lands in the highest byte: "cbox" becomes 0x63626F78. The array type accepts
// exactly four characters and the closing zero, and the casts to UInt8 keep a negative char from
// spilling into the higher bytes.
OSType fourCC(const char (&s)[5]) {
    return OSType(UInt8(s[0])) << 24 | OSType(UInt8(s[1])) << 16 | OSType(UInt8(s[2])) << 8 |
           OSType(UInt8(s[3]));
}

} // namespace

// Everything that decides by name comes through here. The "className" property is asked first, so
// a widget can stand for a class its Qt type would not suggest; only without it does the Qt class
// decide.
QString classNameOf(const QObject* o) {
    if (!o) return {};
    const QVariant v = o->property("className");
    // Even an empty property value counts, and then hides the Qt class.
    if (v.isValid()) return v.toString();
    if (auto* e = qobject_cast<const QLineEdit*>(o))
        return e->echoMode() == QLineEdit::Normal ? QStringLiteral("NSTextField")
                                                  : QStringLiteral("NSSecureTextField");
    if (qobject_cast<const QLabel*>(o)) return QStringLiteral("NSTextField");
    if (qobject_cast<const QPushButton*>(o) || qobject_cast<const QCheckBox*>(o) ||
        qobject_cast<const QRadioButton*>(o) || qobject_cast<const QToolButton*>(o))
        return QStringLiteral("NSButton");
    if (qobject_cast<const QSpinBox*>(o)) return QStringLiteral("NSStepper");
    if (qobject_cast<const QSlider*>(o)) return QStringLiteral("NSSlider");
    if (qobject_cast<const QComboBox*>(o)) return QStringLiteral("NSPopUpButton");
    if (qobject_cast<const QGroupBox*>(o)) return QStringLiteral("NSBox");
    if (qobject_cast<const QTabWidget*>(o)) return QStringLiteral("NSTabView");
    if (qobject_cast<const QScrollArea*>(o)) return QStringLiteral("NSScrollView");
    if (qobject_cast<const QTextEdit*>(o) || qobject_cast<const QPlainTextEdit*>(o))
        return QStringLiteral("NSTextView");
    if (qobject_cast<const QAction*>(o)) return QStringLiteral("NSMenuItem");
    const char* qt = o->metaObject()->className();
    // Compared by exact name, since a cast to QWidget would fit every widget. A subclass keeps its
    // own name, and the walks do not enter it unless its "className" names a container.
    if (!std::strcmp(qt, "QWidget") || !std::strcmp(qt, "QFrame")) return QStringLiteral("NSView");
    return QString::fromLatin1(qt);
}

// An object without the property reads as tag 0, so a search for 0 hits the first untagged object
// it meets.
int tagOf(const QObject* o) {
    return o ? o->property("tag").toInt() : 0;
}

// Direct children only, hidden ones included; layouts, actions and other objects that are no
// widgets are left out.
ObjectList subviewsOf(const QWidget* widget) {
    ObjectList out;
    if (!widget) return out;
    for (QObject* c : widget->children())
        if (c->isWidgetType()) out.push_back(c);
    return out;
}

ObjectList matrixCells(const QWidget* matrix) {
    ObjectList out;
    for (const auto& c : gridOf(matrix).cells) out.push_back(c.button);
    return out;
}

StringEncoding C_Encoding() {
    StringEncoding& e = cEncoding();
    // The language is looked up once; later changes to the environment have no effect until the
    // value is reset.
    if (e != StringEncoding(-1)) return e;
    std::string lang;
    // The first variable that is set and not empty decides, so LANGUAGE goes before LC_ALL, and
    // LC_ALL before LANG. If none is, lang stays empty and the default encoding is chosen.
    for (const char* var : {"LANGUAGE", "LC_ALL", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            lang = v;
            break;
        }
    }
    // LANGUAGE may hold a list split by colons, of which the first entry counts; the next line
    // drops the character set. "ja_JP.UTF-8" becomes "ja_JP" and "ko:en" becomes "ko". Without the
    // separator find gives npos and the whole text stays.
    lang = lang.substr(0, lang.find(':'));
    lang = lang.substr(0, lang.find('.'));
    // rfind from position 0 is a prefix test, so any region of Japanese or Korean fits. Chinese
    // must be exactly zh_CN; zh_TW gets the default.
    if (lang == "ja" || lang.rfind("ja_", 0) == 0 || lang == "Japanese")
        e = kShiftJISStringEncoding;
    else if (lang == "ko" || lang.rfind("ko_", 0) == 0)
        e = kMacKoreanStringEncoding;
    else if (lang == "zh_CN")
        e = kMacChineseSimpStringEncoding;
    else
        e = kDefaultCStringEncoding;
    return e;
}

void resetCEncodingForTesting() {
    cEncoding() = StringEncoding(-1);
}

// ---- MyDITL ----

QObject* MyDITL::searchTagID(QWidget* window, SInt32 tag) {
    // Starts at the window's child widgets; the window itself is never tested, even if it carries
    // the tag.
    return searchTagID2(contentOf(window), tag);
}

QObject* MyDITL::searchTagID2(const ObjectList& collection, SInt32 tag) {
    // The false keeps a ListBoxView an ordinary object here: it answers only when its own tag
    // fits.
    return walk(
        collection, [tag](QObject* o) { return tagOf(o) == tag; }, false);
}

// The buffer must have room for 256 bytes. It comes back empty when the control is missing, is
// neither text field nor button, or holds a text too long for toC.
void MyDITL::getItemStr(QWidget* window, SInt32 tag, char* buffer) {
    buffer[0] = 0;
    QObject* o = searchTagID(window, tag);
    if (isTextField(o) || isButton(o)) toC(textOf(o), buffer);
}

// A null text clears the control, because fromC turns it into an empty string.
void MyDITL::setItemStr(QWidget* window, SInt32 tag, const char* text) {
    QObject* o = searchTagID(window, tag);
    if (isTextField(o) || isButton(o)) setTextOf(o, fromC(text, C_Encoding()));
}

// Without the detour through a C string there is no length limit and no loss of characters, unlike
// getItemStr.
QString MyDITL::getItemNSStr(QWidget* window, SInt32 tag) {
    QObject* o = searchTagID(window, tag);
    return isTextField(o) || isButton(o) ? textOf(o) : QString();
}

void MyDITL::setItemNSStr(QWidget* window, SInt32 tag, const QString& text) {
    QObject* o = searchTagID(window, tag);
    if (isTextField(o) || isButton(o)) setTextOf(o, text);
}

// Text fields and buttons show the number as decimal text, whereas a stepper takes it as its value
// and Qt holds it within the stepper's range. getItemNum branches the same way, so a number
// written is found in the same place.
void MyDITL::setItemNum(QWidget* window, SInt32 tag, SInt32 num) {
    QObject* o = searchTagID(window, tag);
    if (isTextField(o)) {
        setTextOf(o, QString::number(num));
    } else if (is(o, "NSStepper")) {
        if (auto* s = qobject_cast<QSpinBox*>(o)) s->setValue(num);
    } else if (isButton(o) || is(o, "AreaVuzoUpaneButton")) {
        setTextOf(o, QString::number(num));
    }
}

SInt32 MyDITL::getItemNum(QWidget* window, SInt32 tag) {
    QObject* o = searchTagID(window, tag);
    if (isTextField(o)) return intOfText(textOf(o));
    if (is(o, "NSStepper")) {
        auto* s = qobject_cast<QSpinBox*>(o);
        return s ? s->value() : 0;
    }
    // For a button this is the number in its title, not whether it is on; getState answers that.
    if (isButton(o) || is(o, "AreaVuzoUpaneButton")) return intOfText(textOf(o));
    return 0;
}

void MyDITL::setValue(QWidget* window, SInt32 tag, double value) {
    QObject* o = searchTagID(window, tag);
    if (isButton(o)) {
        // Cut towards zero before it becomes a state: 0.9 and -0.5 both switch off, 1.7 switches
        // on and -1.0 sets mixed.
        setButtonState(o, SInt32(std::trunc(value)));
    } else if (is(o, "NSSlider")) {
        // Rounded rather than cut, with halves away from zero: 2.5 moves the slider to 3.
        if (auto* s = qobject_cast<QAbstractSlider*>(o)) s->setValue(int(std::lround(value)));
    } else if (is(o, "NSMatrix")) {
        auto* m = qobject_cast<QWidget*>(o);
        const Grid g = gridOf(m);
        const int i = int(std::trunc(value));
        // A matrix wider than high is indexed by column in its first row, any other by row in its
        // first column. The value 2 picks row 0, column 2 in a matrix of 1 by 4, but row 2, column
        // 0 in one of 3 by 3.
        if (g.columns > g.rows)
            selectCell(m, 0, i);
        else
            selectCell(m, i, 0);
    }
}

double MyDITL::getValue(QWidget* window, SInt32 tag) {
    QObject* o = searchTagID(window, tag);
    if (isButton(o)) return buttonState(o);
    if (is(o, "NSSlider")) {
        auto* s = qobject_cast<QAbstractSlider*>(o);
        return s ? s->value() : 0;
    }
    if (is(o, "NSMatrix")) {
        auto* m = qobject_cast<QWidget*>(o);
        const Grid g = gridOf(m);
        const auto [row, column] = selectedCell(m);
        // Uses the same test of width against height as setValue, so an index set there reads
        // back. Without a selected cell both parts are -1, and so is the answer.
        return g.columns > g.rows ? column : row;
    }
    return 0;
}

void MyDITL::setState(QWidget* window, SInt32 tag, SInt32 state) {
    QObject* o = searchTagID(window, tag);
    if (isButton(o)) setButtonState(o, state);
}

SInt32 MyDITL::getState(QWidget* window, SInt32 tag) {
    QObject* o = searchTagID(window, tag);
    // A missing control reads 0, the same as a button that is off.
    return isButton(o) ? buttonState(o) : 0;
}

void MyDITL::setTitle(QWidget* window, SInt32 tag, const QString& title) {
    QObject* o = searchTagID(window, tag);
    // Stricter than setItemNSStr: a text field with this tag is left alone.
    if (isButton(o)) setTextOf(o, title);
}

QString MyDITL::getTitle(QWidget* window, SInt32 tag) {
    QObject* o = searchTagID(window, tag);
    return isButton(o) ? textOf(o) : QString();
}

// The limited number is written back, so the control shows what the caller gets. With limits 1 and
// 10, "25" becomes 10, and an empty field reads as 0 and becomes 1. The upper limit is applied
// last and wins if min is above max.
SInt32 MyDITL::getItemLimitNum(QWidget* window, SInt32 tag, SInt32 min, SInt32 max) {
    SInt32 v = getItemNum(window, tag);
    if (v < min) v = min;
    if (v > max) v = max;
    setItemNum(window, tag, v);
    return v;
}

void MyDITL::setItemRealDouble(QWidget* window, SInt32 tag, double mm) {
    char buffer[256];
    // The length comes in as millimetres and is shown in the unit of gScaleType: 2.54 mm gives
    // "0.1000" in inches, "100.0" in mils and "2.540" otherwise. The text is rounded, so reading
    // it back need not give the same double.
    switch (gScaleType) {
    case kScaleInch:
        std::snprintf(buffer, sizeof buffer, "%0.4f", mm / 25.4);
        break;
    case kScaleMil:
        std::snprintf(buffer, sizeof buffer, "%0.1f", mm / 0.0254);
        break;
    default:
        std::snprintf(buffer, sizeof buffer, "%0.3f", mm);
        break;
    }
    setItemStr(window, tag, buffer);
}

double MyDITL::getItemRealDouble(QWidget* window, SInt32 tag) {
    char buffer[256];
    getItemStr(window, tag, buffer);
    const double v = std::strtod(buffer, nullptr);
    // gScaleType must be the same as when the text was written, since the text carries no unit:
    // "1.0000" reads as 25.4 mm in inches but as 1 mm in the default case. An empty or unreadable
    // text gives 0.
    switch (gScaleType) {
    case kScaleInch:
        return v * 25.4;
    case kScaleMil:
        return v * 0.0254;
    default:
        return v;
    }
}

void MyDITL::setItemRobLong(QWidget* window, SInt32 tag, SInt32 units) {
    char buffer[kLengthTextSize];
    // The text form is left to robLong2Str, and getItemRobLong hands the text to str2RobLong to
    // get the units back.
    setItemStr(window, tag, robLong2Str(buffer, units));
}

SInt32 MyDITL::getItemRobLong(QWidget* window, SInt32 tag) {
    char buffer[256];
    getItemStr(window, tag, buffer);
    return str2RobLong(buffer);
}

void MyDITL::hiliteCheckBox(QWidget* window, SInt32 tag, SInt32 highlight) {
    QObject* o = searchTagID(window, tag);
    // Takes the same states as setState: 0 off, negative mixed, anything else on.
    if (isButton(o)) setButtonState(o, highlight);
}

SInt32 MyDITL::getHiliteCheckBox(QWidget* window, SInt32 tag) {
    QObject* o = searchTagID(window, tag);
    return isButton(o) ? buttonState(o) : 0;
}

// Only asks; setEnableItem makes the change. A missing control answers false, the same as a
// disabled one, and a widget inside a disabled parent counts as disabled too.
Boolean MyDITL::enableItem(QWidget* window, SInt32 tag) {
    QObject* o = searchTagID(window, tag);
    if (auto* w = qobject_cast<QWidget*>(o)) return w->isEnabled();
    if (auto* a = qobject_cast<QAction*>(o)) return a->isEnabled();
    return false;
}

void MyDITL::setEnableItem(QWidget* window, SInt32 tag, Boolean enable) {
    QObject* o = searchTagID(window, tag);
    if (auto* w = qobject_cast<QWidget*>(o)) w->setEnabled(enable);
    if (auto* a = qobject_cast<QAction*>(o)) a->setEnabled(enable);
}

// Only asks as well. For a widget this is its own hidden flag and not whether it can be seen: a
// control inside a hidden parent may still answer false, as does a missing one.
Boolean MyDITL::hideItem(QWidget* window, SInt32 tag) {
    QObject* o = searchTagID(window, tag);
    if (auto* w = qobject_cast<QWidget*>(o)) return w->isHidden();
    if (auto* a = qobject_cast<QAction*>(o)) return !a->isVisible();
    return false;
}

void MyDITL::setHideItem(QWidget* window, SInt32 tag, Boolean hide) {
    QObject* o = searchTagID(window, tag);
    if (auto* w = qobject_cast<QWidget*>(o)) w->setHidden(hide);
    // An action keeps the opposite flag, visible instead of hidden, hence the negation here and in
    // hideItem.
    if (auto* a = qobject_cast<QAction*>(o)) a->setVisible(!hide);
}

void MyDITL::getDPItemRect(QWidget* window, SInt32 tag, Rect* r) {
    *r = Rect{};
    auto* w = qobject_cast<QWidget*>(searchTagID(window, tag));
    // A missing control, or a menu item, which has no geometry, leaves the rectangle all zero.
    if (!w) return;
    // The rectangle counts from the top of the window's frame, title bar included, with the
    // control's place inside its parent; for a control inside a box that is the box's place.
    const int frameHeight = window ? window->frameGeometry().height() : 0;
    const int parentHeight = w->parentWidget() ? w->parentWidget()->height() : 0;
    const QRect g = w->geometry();
    r->left = short(g.x());
    // With a window frame 430 high, a parent 400 high and a control at y 20 with height 24, the
    // top is 430 - 400 + 20 = 50 and the bottom 74.
    r->top = short(frameHeight - parentHeight + g.y());
    r->right = short(g.x() + g.width());
    r->bottom = short(r->top + g.height());
}

SInt32 MyDITL::getPopUpButtonIndex(QWidget* window, SInt32 tag) {
    QObject* o = searchTagID(window, tag);
    auto* c = is(o, "NSPopUpButton") ? qobject_cast<QComboBox*>(o) : nullptr;
    // The answer -1 stands both for a control that is no pop-up and for a pop-up with nothing
    // selected.
    return c ? c->currentIndex() : -1;
}

void MyDITL::setPopUpButtonIndex(QWidget* window, SInt32 tag, SInt32 index) {
    QObject* o = searchTagID(window, tag);
    auto* c = is(o, "NSPopUpButton") ? qobject_cast<QComboBox*>(o) : nullptr;
    // A pop-up without items has nothing to select.
    if (!c || c->count() == 0) return;
    // An index out of range goes to the nearest item: among four items 9 selects the last and -1
    // the first. Qt itself would take -1 as "no selection".
    c->setCurrentIndex(std::clamp<int>(index, 0, c->count() - 1));
}

void MyDITL::selectMatrixColumn(QWidget* window, SInt32 tag, SInt32 column) {
    QObject* o = searchTagID(window, tag);
    // Reaches the first row only; selectMatrixRow likewise reaches only the first column.
    if (is(o, "NSMatrix")) selectCell(qobject_cast<QWidget*>(o), 0, column);
}

SInt32 MyDITL::selectedMatrixColumn(QWidget* window, SInt32 tag) {
    QObject* o = searchTagID(window, tag);
    // The column of the first checked cell, whichever row it is in; -1 without a selection or a
    // matrix.
    return is(o, "NSMatrix") ? selectedCell(qobject_cast<QWidget*>(o)).second : -1;
}

void MyDITL::selectMatrixRow(QWidget* window, SInt32 tag, SInt32 row) {
    QObject* o = searchTagID(window, tag);
    if (is(o, "NSMatrix")) selectCell(qobject_cast<QWidget*>(o), row, 0);
}

SInt32 MyDITL::selectedMatrixRow(QWidget* window, SInt32 tag) {
    QObject* o = searchTagID(window, tag);
    return is(o, "NSMatrix") ? selectedCell(qobject_cast<QWidget*>(o)).first : -1;
}

Boolean MyDITL::NSColor2RGBColor(const QColor& color, RGBColor* rgb) {
    if (!color.isValid()) {
        _Q7N_NSRunAlertPanel("sorry.", "It is only RGB color", "OK", nullptr, nullptr);
        // The caller's rgb is left untouched, so it must look at the answer before using it.
        return false;
    }
    // Converted first so that a colour given in another model, such as HSV, is turned into its
    // red, green and blue parts. These run from 0 to 1 and are stretched to 0 to 65535, with the
    // fraction cut off.
    const QColor c = color.toRgb();
    rgb->red = UInt16(c.redF() * 65535.0);
    rgb->green = UInt16(c.greenF() * 65535.0);
    rgb->blue = UInt16(c.blueF() * 65535.0);
    return true;
}

QColor MyDITL::RGBColor2NSColor(const RGBColor* rgb) {
    // Dividing by 65535 maps the full 16-bit range onto 0 to 1, the reverse of NSColor2RGBColor.
    // The colour is opaque, as RGBColor has no alpha to take over.
    return QColor::fromRgbF(float(rgb->red / 65535.0), float(rgb->green / 65535.0),
                            float(rgb->blue / 65535.0), 1.0f);
}

// Replaces the texts of a whole tree of controls by their entries in the table, going down by
// itself where a class can hold others. It does not use the list of walkOf, since it also enters
// scroll views, clip views and menus. Classes not named here are skipped together with their
// children.
void MyDITL::name2name(const ObjectList& collection, const QString& table) {
    for (QObject* o : collection) {
        if (!o) continue;
        const QString n = classNameOf(o);
        if (n == QLatin1String("NSTextField")) {
            setTextOf(o, localised(textOf(o), table));
        } else if (n == QLatin1String("NSButton") || n == QLatin1String("MyToggleButton") ||
                   n == QLatin1String("NSButtonCell")) {
            setTextOf(o, localised(textOf(o), table));
        } else if (n == QLatin1String("NSBox")) {
            setTextOf(o, localised(textOf(o), table));
            name2name(subviewsOf(qobject_cast<QWidget*>(o)), table);
        } else if (n == QLatin1String("NSView") || n == QLatin1String("WholeViewView") ||
                   n == QLatin1String("NSClipView")) {
            name2name(subviewsOf(qobject_cast<QWidget*>(o)), table);
        } else if (n == QLatin1String("NSPopUpButton")) {
            // Pop-up items share one table, except those of the lighting pane.
            const QString itemTable =
                table == QLatin1String("DOALpane") ? table : QStringLiteral("WholeView");
            if (auto* c = qobject_cast<QComboBox*>(o))
                for (int i = 0; i < c->count(); ++i)
                    if (!c->itemText(i).isEmpty()) c->setItemText(i, localised(c->itemText(i), itemTable));
        } else if (n == QLatin1String("NSScrollView")) {
            // Qt puts the widget of a scroll area beneath its viewport, so the area's direct
            // children would not include it. Only an NSScrollView of another Qt class is entered
            // through its children.
            if (auto* s = qobject_cast<QScrollArea*>(o); s && s->widget())
                name2name(ObjectList{s->widget()}, table);
            else
                name2name(subviewsOf(qobject_cast<QWidget*>(o)), table);
        } else if (n == QLatin1String("NSMenuItem")) {
            auto* a = qobject_cast<QAction*>(o);
            if (a && !a->isSeparator()) {
                a->setText(localised(a->text(), table));
                // Submenus go through the same function with the same table, to any depth.
                if (a->menu()) name2name(menuItems(a->menu()), table);
            }
        } else if (n == QLatin1String("NSMatrix")) {
            name2name(matrixCells(qobject_cast<QWidget*>(o)), table);
        } else if (n == QLatin1String("NSTabView")) {
            if (auto* t = qobject_cast<QTabWidget*>(o))
                for (int i = 0; i < t->count(); ++i) {
                    // The titles belong to the tab widget and not to the pages, so they are
                    // translated here before each page is entered.
                    t->setTabText(i, localised(t->tabText(i), table));
                    name2name(subviewsOf(t->widget(i)), table);
                }
        }
    }
}

// Leaves the chosen item's tag where runMenu picks it up once the menu has closed.
void MyDITL::popMenuAction(QAction* item) {
    menuItemTagVuzo = tagOf(item);
}

void MyDITL::connectItem(QAction* item) {
    // With the item as context the connection ends when the item is deleted. The lambda keeps
    // this, so the MyDITL object must still exist whenever the item can be triggered.
    QObject::connect(item, &QAction::triggered, item, [this, item] { popMenuAction(item); });
}

QAction* MyDITL::doPopUpMenuVuzo_sub(QMenu* menu, const QString& text) {
    // The item is owned by the menu and goes with it, but it is not yet part of it: the caller
    // still has to add it.
    auto* item = new QAction(menu);
    if (text == QLatin1String("-")) {
        item->setSeparator(true);
    } else if (text.startsWith(QLatin1Char('('))) {
        // The leading bracket marks a disabled item and is not shown: "(Paste" becomes a grey
        // "Paste". Such items and separators are not connected, as they can never be chosen.
        item->setText(text.mid(1));
        item->setEnabled(false);
    } else {
        item->setText(text);
        connectItem(item);
    }
    return item;
}

SInt32 MyDITL::runMenu(QMenu* menu, QPoint globalPos) {
    // Set before the menu opens, so closing it without a choice answers -1 instead of the choice
    // made last time. exec blocks until the menu is closed.
    menuItemTagVuzo = -1;
    menu->exec(globalPos);
    return menuItemTagVuzo;
}

SInt32 MyDITL::doPopUpMenuVuzo(QWidget* window, const char* const* itemStr, SInt32 lastItem) {
    QStringList items;
    // The array has to end with a null pointer. Its texts are read as UTF-8, not in C_Encoding();
    // a null array gives no items.
    for (int i = 0; itemStr && itemStr[i]; ++i) items << QString::fromUtf8(itemStr[i]);
    return doPopUpMenuVuzo(window, items, lastItem);
}

SInt32 MyDITL::doPopUpMenuVuzo(QWidget* window, const QStringList& itemArray, SInt32 lastItem) {
    QMenu menu;
    (void)window;
    for (int i = 0; i < itemArray.size(); ++i) {
        QAction* item = doPopUpMenuVuzo_sub(&menu, itemArray[i]);
        // Every entry uses up a number, separators and disabled ones too: in "Cut", "-", "Paste"
        // the last one answers 3.
        item->setProperty("tag", i + 1);
        // lastItem counts from 0 while the answer counts from 1, so a caller that wants the last
        // choice ticked passes the answer less one. A negative lastItem ticks nothing.
        if (i == lastItem) {
            item->setCheckable(true);
            item->setChecked(true);
        }
        menu.addAction(item);
    }
    return runMenu(&menu, QCursor::pos());
}

SInt32 MyDITL::doPopUpMenuVuzo(QWidget* window, QMenu* menu, QPushButton* button) {
    if (!menu) return -1;
    int number = 0;
    // Entries of submenus answer numbers above 100, apart from the plain positions of the main
    // menu. Only enabled items with a submenu move the base on: the first such submenu gives 101
    // and up, the next 201 and up.
    int base = 100;
    for (QAction* item : menu->actions()) {
        item->setProperty("tag", ++number);
        if (item->isSeparator()) continue;
        // A disabled item loses its action, so it can never answer.
        QObject::disconnect(item, &QAction::triggered, nullptr, nullptr);
        if (!item->isEnabled()) continue;
        if (QMenu* sub = item->menu()) {
            int n = 0;
            for (QAction* subItem : sub->actions()) {
                if (subItem->isSeparator() || !subItem->isEnabled()) continue;
                // The menu belongs to the caller and may be opened again; without this, each
                // opening would add one more connection to the same item.
                QObject::disconnect(subItem, &QAction::triggered, nullptr, nullptr);
                // Unlike in the main menu, separators and disabled entries use up no number: "X",
                // a separator and "Y" give 101 and 102. Up to 100 entries fit before the numbers
                // meet those of the next submenu.
                subItem->setProperty("tag", base + ++n);
                connectItem(subItem);
            }
            base += 100;
        }
        connectItem(item);
    }
    QPoint at = QCursor::pos();
    if (button) {
        const int menuWidth = menu->sizeHint().width();
        // Centres a menu narrower than the button: 200 against 120 wide moves it 40 to the right.
        // A wider menu starts at the button's left edge.
        const int dx = button->width() > menuWidth ? (button->width() - menuWidth) / 2 : 0;
        // Opens 8 pixels below the button; without a button the menu opens at the mouse.
        at = button->mapToGlobal(QPoint(dx, button->height() + 8));
    }
    (void)window;
    return runMenu(menu, at);
}

SInt32 MyDITL::doPopUpMenuVuzo_image(QWidget* window, const std::vector<QPixmap>& images, SInt32 lastItem) {
    QMenu menu;
    (void)window;
    for (std::size_t i = 0; i < images.size(); ++i) {
        auto* item = new QAction(QIcon(images[i]), QString(), &menu);
        // Numbered like the text menus, from 1 on, while lastItem again counts from 0.
        item->setProperty("tag", int(i) + 1);
        connectItem(item);
        if (SInt32(i) == lastItem) {
            item->setCheckable(true);
            item->setChecked(true);
        }
        menu.addAction(item);
    }
    return runMenu(&menu, QCursor::pos());
}

StringEncoding MyDITL::Get_C_Encoding() const {
    return C_Encoding();
}

// ---- plain control functions ----

QObject* searchTagID2(const ObjectList& collection, const QString& className, SInt32 tag) {
    // Name and tag must both fit, so controls of different classes may share an id. With the last
    // argument true, a ListBoxView met on the way is returned instead, so the result need not be
    // of the class asked for.
    return walk(
        collection, [&](QObject* o) { return tagOf(o) == tag && classNameOf(o) == className; }, true);
}

QObject* getNSObject(QWidget* window, OSType kind, SInt32 id) {
    const char* name = nullptr;
    if (kind == fourCC("cbox") || kind == fourCC("push"))
        name = "NSButton";
    else if (kind == fourCC("etxt") || kind == fourCC("stxt"))
        name = "NSTextField";
    else if (kind == fourCC("larr"))
        name = "NSStepper";
    else if (kind == fourCC("popb"))
        name = "NSPopUpButton";
    else if (kind == fourCC("rgrp"))
        name = "NSMatrix";
    else if (kind == fourCC("sldr"))
        name = "NSSlider";
    // An unknown kind finds nothing, and the functions below then do nothing or answer 0.
    if (!name) return nullptr;
    return searchTagID2(contentOf(window), QString::fromLatin1(name), id);
}

QObject* getControlByID_(QWidget* window, OSType kind, SInt32 id) {
    return getNSObject(window, kind, id);
}

UInt8 getHiliteCheckBox_(QWidget* window, OSType kind, SInt32 id) {
    // The answer is unsigned, so mixed, -1 inside, comes out as 255.
    return UInt8(buttonState(getNSObject(window, kind, id)));
}

void setHiliteCheckBox_(QWidget* window, OSType kind, SInt32 id, SInt32 state) {
    setButtonState(getNSObject(window, kind, id), state);
}

void setItemNum_(QWidget* window, OSType kind, SInt32 id, SInt32 num) {
    // Sets a button's state here, where MyDITL::setItemNum would write the number into its title.
    SetControlValue_(getNSObject(window, kind, id), num);
}

SInt32 getItemNum_(QWidget* window, OSType kind, SInt32 id) {
    QObject* o = getNSObject(window, kind, id);
    // The object may be null at this point: both casts then fail and the next line answers 0.
    if (qobject_cast<QLineEdit*>(o) || qobject_cast<QLabel*>(o)) return intOfText(textOf(o));
    return o ? GetControlValue_(o) : 0;
}

void setItemStr_(QWidget* window, OSType kind, SInt32 id, const char* text) {
    // Decodes with the default encoding whatever the language is, whereas MyDITL::setItemStr goes
    // by C_Encoding().
    if (QObject* o = getNSObject(window, kind, id)) setTextOf(o, fromC(text, kDefaultCStringEncoding));
}

void setItemfNum_(QWidget* window, OSType kind, SInt32 id, float num) {
    char buffer[64];
    // Two decimals, rounded: 3.14159 is shown as "3.14".
    std::snprintf(buffer, sizeof buffer, "%0.2f", double(num));
    if (QObject* o = getNSObject(window, kind, id)) setTextOf(o, QString::fromLatin1(buffer));
}

// Decides by the Qt class, not by the class name. Sliders and spin boxes hold the value within
// their own range; a combo box takes it as an index counting from 0, with -1 for no selection.
void SetControlValue_(QObject* control, SInt32 value) {
    if (!control) return;
    if (auto* s = qobject_cast<QAbstractSlider*>(control)) return s->setValue(value);
    if (auto* s = qobject_cast<QSpinBox*>(control)) return s->setValue(value);
    if (auto* c = qobject_cast<QComboBox*>(control)) return c->setCurrentIndex(value);
    if (qobject_cast<QAbstractButton*>(control)) return setButtonState(control, value);
    if (qobject_cast<QLineEdit*>(control) || qobject_cast<QLabel*>(control))
        return setTextOf(control, QString::number(value));
}

// The counterpart of SetControlValue_, with the same classes in the same order. Besides real
// values, -1 can mean a mixed check box or a combo box without a selection.
SInt32 GetControlValue_(QObject* control) {
    if (!control) return 0;
    if (auto* s = qobject_cast<QAbstractSlider*>(control)) return s->value();
    if (auto* s = qobject_cast<QSpinBox*>(control)) return s->value();
    if (auto* c = qobject_cast<QComboBox*>(control)) return c->currentIndex();
    if (qobject_cast<QAbstractButton*>(control)) return buttonState(control);
    if (qobject_cast<QLineEdit*>(control) || qobject_cast<QLabel*>(control))
        return intOfText(textOf(control));
    return 0;
}

// Qt moves a current value below the new minimum up to it, so this can change what
// GetControlValue_ answers. Controls other than sliders and spin boxes are left alone.
void SetControlMinimum_(QObject* control, SInt32 minimum) {
    if (auto* s = qobject_cast<QAbstractSlider*>(control)) return s->setMinimum(minimum);
    if (auto* s = qobject_cast<QSpinBox*>(control)) return s->setMinimum(minimum);
}

namespace {
void setTextColour(QObject* control, const QColor& colour) {
    auto* w = qobject_cast<QWidget*>(control);
    if (!w) return;
    QPalette p = w->palette();
    // Line edits draw with Text and labels with WindowText, so both are set. Without a colour
    // group the colour holds for the disabled state as well, which lets the grey of
    // DeactivateControl_ show.
    p.setColor(QPalette::Text, colour);
    p.setColor(QPalette::WindowText, colour);
    w->setPalette(p);
}
} // namespace

void DeactivateControl_(QObject* control) {
    if (isTextField(control)) setTextColour(control, Qt::gray);
    if (auto* w = qobject_cast<QWidget*>(control)) w->setEnabled(false);
}

void ActivateControl_(QObject* control) {
    // The text turns black whatever it was before, so a colour given by SetItemFontColor_ has to
    // be set again after this.
    if (isTextField(control)) setTextColour(control, Qt::black);
    if (auto* w = qobject_cast<QWidget*>(control)) w->setEnabled(true);
}

void HightControl_(QObject* control, SInt32 state) {
    setButtonState(control, state);
}

// The unnamed last argument has no effect.
void SetControlVisibility_(QObject* control, Boolean visible, Boolean) {
    if (auto* w = qobject_cast<QWidget*>(control)) w->setHidden(!visible);
}

void HideControl_(QObject* control) {
    if (auto* w = qobject_cast<QWidget*>(control)) w->hide();
}

void ShowControl_(QObject* control) {
    if (auto* w = qobject_cast<QWidget*>(control)) w->show();
}

Boolean IsControlActive_(QObject* control) {
    auto* w = qobject_cast<QWidget*>(control);
    return w && w->isEnabled();
}

void SetWindowDefaultButton_(QWidget*, QObject* control) {
    if (!is(control, "NSButton")) return;
    // Of the button classes only QPushButton can be a window's default button, so a check box
    // named NSButton passes the test above and is still ignored.
    if (auto* b = qobject_cast<QPushButton*>(control)) b->setDefault(true);
}

void SetWindowDefaultButton__(QWidget*, QObject* control) {
    if (auto* b = qobject_cast<QPushButton*>(control)) {
        b->setDefault(false);
        // Clearing the default flag alone is not enough: in a dialog an auto-default button
        // becomes the default again as soon as it has the focus.
        b->setAutoDefault(false);
    }
}

// Only text fields change colour; the last two arguments are ignored.
void SetItemFontColor_(QObject* control, RGBColor color, UInt16, UInt16) {
    if (!isTextField(control)) return;
    setTextColour(control, QColor::fromRgbF(float(color.red / 65535.0), float(color.green / 65535.0),
                                            float(color.blue / 65535.0), 1.0f));
}

// Looks for the field that takes typing. A line edit must have the focus at this moment, while a
// text view answers as long as it is editable and able to take the focus. The first hit in
// depth-first order wins, so an earlier text view goes before a focused line edit behind it.
QObject* searchEditableNSTextField(const ObjectList& collection) {
    for (QObject* o : collection) {
        if (!o) continue;
        const QString n = classNameOf(o);
        const Walk w = walkOf(n);
        if (w != Walk::None)
            if (QObject* hit = searchEditableNSTextField(childrenFor(o, w))) return hit;
        if (n == QLatin1String("NSTextField")) {
            auto* e = qobject_cast<QLineEdit*>(o);
            if (e && e->hasFocus() && !e->isReadOnly()) return o;
        }
        if (n == QLatin1String("NSScrollView") || n == QLatin1String("NSClipView")) {
            ObjectList inner = subviewsOf(qobject_cast<QWidget*>(o));
            // The scroll area's content sits beneath its viewport and is taken directly; other
            // views are entered through their child widgets.
            if (auto* s = qobject_cast<QScrollArea*>(o); s && s->widget()) inner = {s->widget()};
            if (QObject* hit = searchEditableNSTextField(inner)) return hit;
        }
        if (n == QLatin1String("NSTextView") || n == QLatin1String("CTextView")) {
            if (auto* t = qobject_cast<QTextEdit*>(o);
                t && !t->isReadOnly() && t->focusPolicy() != Qt::NoFocus)
                return o;
            if (auto* t = qobject_cast<QPlainTextEdit*>(o);
                t && !t->isReadOnly() && t->focusPolicy() != Qt::NoFocus)
                return o;
        }
    }
    return nullptr;
}

// ---- keys, mouse, windows ----

Boolean CGKey(UInt32 code) {
    // Translates one code into the key number that the input state understands. The codes are
    // compared whole and not bit by bit, so two of them added together, such as 1 and 2, fall to
    // the default and answer false.
    int key = -1;
    switch (code) {
    case 1:
        key = 0x38;
        break;
    case 2:
        key = 0x39;
        break;
    case 4:
        key = 0x3A;
        break;
    case 8:
        key = 0x3B;
        break;
    case 256:
        key = 0x30;
        break;
    case 1024:
        key = 0x72;
        break;
    case 2048:
        key = 0x33;
        break;
    case 8192:
        key = 0x35;
        break;
    case 0x8000:
        key = 0x37;
        break;
    case 0x10000000:
        key = 0x24;
        break;
    default:
        return false; // a code without a key is never down
    }
    return input::inputState().keyDown(key);
}

Boolean CGButton() {
    return input::inputState().button();
}

QPointF CGGetGlobalMouse(Point* where) {
    const Point p = input::inputState().mouse();
    // The pointer is optional; the same position is returned either way, with h as x and v as y.
    if (where) *where = p;
    return QPointF(p.h, p.v);
}

QPointF CGGetGlobalMouseUnFlip(Point* where) {
    const Point p = input::inputState().mouse();
    QScreen* screen = QGuiApplication::primaryScreen();
    const int height = screen ? screen->geometry().height() : 0;
    // Turns the position round to count from the bottom of the primary screen: with a height of
    // 1080, a mouse at v 100 gives 980.
    const QPointF out(p.h, height - p.v);
    if (where) {
        where->h = short(out.x());
        where->v = short(out.y());
    }
    return out;
}

void changeWindowHeight(QWidget* window, int height) {
    if (!window) return;
    // Qt counts from the top, so keeping the top edge means keeping the position.
    window->resize(window->width(), height);
    window->update();
}

// Waits until the mouse moves or the button changes, then answers the position in the port's own
// coordinates. It blocks its caller and polls the input itself in each round, since nothing else
// brings in new input while it loops.
OSErr VuzoTrackMouseLocation(GrafPtr port, Point* where, unsigned short* code) {
    const q7n::qd::SavedPort saved(port);
    auto& input = input::inputState();
    // GlobalToLocal works with the current port, so this may only be called while the SavedPort
    // above is in place.
    auto local = [&input] {
        Point p = input.mouse();
        GlobalToLocal(&p);
        return p;
    };
    Point at = local();
    const bool wasDown = input.button();
    for (;;) {
        input.poll();
        bool noted = false;
        const Point now = local();
        if (now.h != at.h || now.v != at.v) {
            at = now;
            noted = true;
        }
        const bool down = input.button();
        if (down != wasDown) {
            // Written only when the button changes, 1 for pressed and 2 for released. After a mere
            // move it keeps the caller's value, so the caller must set it beforehand.
            if (code) *code = down ? 1 : 2;
            noted = true;
        }
        // About 8.3 ms. The pause comes before the way out, so even a call that notices something
        // at once takes one round, and a caller tracking in a loop runs at most some 120 times a
        // second.
        time::sleepMicros(1'000'000 / 120);
        if (noted) break;
    }
    if (where) *where = at;
    return noErr;
}

CGImageRef PNG_CGImage(const char* name) {
    if (!name || !*name) return nullptr;
    // The name is given without its extension. A missing resource, a failed decode and an empty
    // picture all answer null.
    auto bytes = res::rawFile(std::string(name) + ".png");
    if (!bytes) return nullptr;
    auto image = codec::decodePng(*bytes);
    if (!image || image->width <= 0 || image->height <= 0) return nullptr;
    // The image is made over these bytes by address, so the vector is held by a shared pointer
    // that is passed along as the last argument.
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(std::move(image->pixels));
    // Four bytes to a pixel with alpha first and no padding between rows: a picture 16 wide has
    // rows of 64 bytes.
    return cg::createImageOver(pixels->data(), image->width, image->height, 8, 32,
                               std::size_t(image->width) * 4, kCGImageAlphaFirst, pixels);
}

namespace {
// One list for the whole program rather than one per item: a press on any UserItem runs every
// observer, and removeMouseDownObservers clears them for all.
std::vector<std::function<void()>>& mouseDownObservers() {
    static std::vector<std::function<void()>> observers;
    return observers;
}
} // namespace

void UserItem::addMouseDownObserver(std::function<void()> observer) {
    mouseDownObservers().push_back(std::move(observer));
}

void UserItem::removeMouseDownObservers() {
    mouseDownObservers().clear();
}

void UserItem::mousePressEvent(QMouseEvent* event) {
    // Observers may add or remove others: they run from a copy.
    const auto observers = mouseDownObservers();
    for (const auto& o : observers)
        if (o) o();
    // Accepted so that Qt does not pass the press on to the parent widget.
    event->accept();
}

SInt32 doPopUpMenu_cocoa(const char* items, SInt32 lastItem) {
    QWidget* main = host::widgetOf(gMainWin);
    if (!main) return -1;
    QMenu menu(main);
    // The titles are split at semicolons and used as they stand: "-" and a leading "(" have no
    // special meaning here, unlike in doPopUpMenuVuzo_sub.
    const QStringList titles = QString::fromUtf8(items ? items : "").split(QLatin1Char(';'));
    for (int i = 0; i < titles.size(); ++i) {
        QAction* a = menu.addAction(titles[i]);
        if (i == lastItem) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    }
    // Needed only to hold the chosen tag while the menu is open. The answer is the entry's
    // position counted from 1, or -1 if the menu is closed without a choice.
    MyDITL temporary;
    return temporary.doPopUpMenuVuzo(main, &menu, nullptr);
}

} // namespace q7n::ui

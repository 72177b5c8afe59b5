// The pack judgement panel's base-line and angle-area sheets.
//
// Invariants: while a sheet runs, its object is the one it was opened on (baseObj_, angleObj_);
// the base-line sheet's dictionary mirrors the object's base-line words, so that what the fields
// show is what the trial measures; the angle-area sheet's trims stay within ±kAngleInsetLimit and
// insetRect_ is always the trimmed rectangle of the current trims.
#include "checks/measure/panels/pack_sheets.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "camera/doal_lighting.h"
#include "camera/live_view_step.h"
#include "checks/measure/angle_check.h"
#include "checks/measure/base_line.h"
#include "editor/boardview/board_coords.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/angle_fields.h"
#include "model/objects/base_line_fields.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/stamp_users.h"
#include "platform/resources/resources.h"
#include "platform/system/run_loop.h"

namespace q7n::measure {

namespace {

namespace ang = obj::angle;
namespace bl = obj::baseline;

// The sheets object that current() hands out. The newest one constructed takes the place, and null
// means none is registered.
PackJudgeSheets* gPackJudgeSheets = nullptr;

// The sheets' loops keep the idle step running every tenth of a second.
constexpr int kPackSheetIdleMillis = 100;
// The base-line words that OK copies to the stamp's other objects: enableXY up to the minimum
// lightness and the words after it, short of the results.
constexpr std::size_t kBaseLineCopyFirst = bl::kEnableXY;
// The end is exclusive, so the words from kEnableXY up to but not including kResultX travel as one
// block. The copy relies on this layout: a word placed outside the range stays with the edited
// object and does not reach its stamp mates.
constexpr std::size_t kBaseLineCopyEnd = bl::kResultX;
// The base-line sheet finds its object on the live image this far around (board units).
constexpr long kBaseLineFindMargin = 50;

SInt16 sheetWord(OBJ** o, std::size_t offset) {
    return obj::get<SInt16>(o, offset);
}
// Clamps rather than wraps, so an oversized entry stays at the end of the range with its sign
// intact: 400 mm in a hundredths field is 40000 and is held as 32767. The flag word passes through
// here too, and as it is read back signed it survives unchanged.
void setSheetWord(OBJ** o, std::size_t offset, long v) {
    obj::set<SInt16>(o, offset, SInt16(std::clamp<long>(v, -32768, 32767)));
}
// The integer nearest to v, halves away from zero.
long sheetNearest(double v) {
    // Qt's number parsing accepts words such as "nan" and "inf", and lround has no defined result
    // for them, so they count as 0.
    return std::isfinite(v) ? std::lround(v) : 0;
}

std::string sheetText(const char* key) {
    // A key with no localized string is shown as it stands, which is why the keys are written as
    // readable English titles.
    return res::localizedString(key).value_or(key);
}
QString sheetQText(const char* key) {
    return QString::fromUtf8(sheetText(key).c_str());
}

double sheetNumber(const plist::Dict& d, const char* key) {
    return plist::numberIn(d, key);
}

QString sheetShown(double v) {
    // Seven significant digits hide the tail left by values that passed through a float: 1.23 kept
    // as 1.2300000190734863 is still shown as 1.23.
    return QString::number(v, 'g', 7);
}

// Calls apply for the edited object and, when it has a stamp number, for every other object of
// that number on the board sides, among the stamps and among pack children. Objects of no stamp
// share nothing: number 0 would reach every unstamped object of the program.
// The lighting byte for the DOAL switch: off is white light; on keeps a DOAL lighting the object
// already has and otherwise takes the one the angle limit menu marks as DOAL, so that the two
// agree.
UInt8 sheetLighting(UInt8 current, bool doal) {
    // With the switch on, lighting 3 stays 3 and lighting 0 becomes kLightingDOAL; with it off,
    // both become 0. Applying it twice with the same switch gives the same result, so mAction2 can
    // run it again without harm.
    if (!doal) return 0;
    return current != 0 ? current : ang::kLightingDOAL;
}

// Applies a change to the edited object and to the objects sharing its stamp number. The callback
// must not depend on the order of the visits, because the edited object may come first, in the
// middle or last.
template <class Apply> void forEditedAndStampMates(OBJ** edited, Apply apply) {
    const SInt16 number = (**edited).stampNo;
    bool seen = false;
    if (number != 0) {
        stamps::forEachStampUser(number, {kSideA, kSideB, kSideStamp}, [&](OBJ** o, long, bool) {
            if (o == edited) seen = true;
            apply(o);
        });
    }
    // The walk covers only the listed sides, and no walk is made for number 0. Without this
    // fallback an edited object that the walk did not meet would miss its own change.
    if (!seen) apply(edited);
}

// A control of two segments reporting its segment as the value of a tagged action.
QWidget* makeStepper(QWidget* parent, int tag, const std::function<void(int)>& act) {
    // The tag sits on the box and not on its two buttons, so one setEnabled on the tagged box
    // switches both. The "+" button reports segment 0 and "-" reports segment 1, which step()
    // reads as up and down.
    auto* box = new QWidget(parent);
    box->setProperty("tag", tag);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    const char* titles[2] = {"+", "-"};
    for (int segment = 0; segment < 2; ++segment) {
        auto* b = new QToolButton(box);
        b->setText(QString::fromLatin1(titles[segment]));
        b->setObjectName(segment == 0 ? "increase" : "decrease");
        QObject::connect(b, &QToolButton::clicked, box, [act, segment] { act(segment); });
        row->addWidget(b);
    }
    return box;
}

// Finds the object on the live frame, so that the trial measures from where it lies now; an
// object with a free angle is not searched, and the last find is forgotten.
void findOnLiveImage(OBJ** object) {
    if ((**object).rollAngle == 0) {
        getPatternMatchingOffset(gVDWorld, object, short(boardview::realToPixelZoom(kBaseLineFindMargin, 1)));
    } else {
        matchingOffset() = MatchingOffset{};
    }
}

// The base-line check on the live frame, shown in the main window: the measured distance, board
// units (0 without a frame).
float trialOnLiveImage(OBJ** object) {
    if (!gVDWorld) return 0;
    return checkBaseLine(gVDWorld, object, true);
}

} // namespace

// ---- The trimmed angle area ----------------------------------------------------------------------

int checkInsetRect(const Rect& objRect, int insetLong, int insetShort, Rect* trimmed) {
    // The long side is chosen from the untrimmed rectangle, height winning for a square, and the
    // trimmed sides are then compared in that same orientation. An object 100 wide and 200 high
    // has its height as the long side; trimmed to 100 wide and 90 high it gives 1, because the
    // long side has become the shorter one. -1 means that a side grew beyond kAngleInsetGrowth,
    // and 0 accepts the trims.
    const Rect t = angleAreaInset(objRect, insetLong, insetShort);
    // Written before the checks, so the caller receives the rectangle even when the trims are
    // refused. A caller that then takes its trims back has to call again to get a matching
    // rectangle.
    if (trimmed) *trimmed = t;
    const long w = long(objRect.right) - objRect.left, h = long(objRect.bottom) - objRect.top;
    const long tw = long(t.right) - t.left, th = long(t.bottom) - t.top;
    const bool heightIsLong = h >= w;
    const long objLong = heightIsLong ? h : w, objShort = heightIsLong ? w : h;
    const long trimLong = heightIsLong ? th : tw, trimShort = heightIsLong ? tw : th;
    if (trimShort - objShort > kAngleInsetGrowth) return -1;
    if (trimLong < trimShort) return 1;
    if (trimLong - objLong > kAngleInsetGrowth) return -1;
    return 0;
}

// ---- The sheets ------------------------------------------------------------------------------------

PackJudgeSheets::PackJudgeSheets(PackPanelSide panel) : panel_(std::move(panel)) {
    gPackJudgeSheets = this;
}

PackJudgeSheets::~PackJudgeSheets() {
    // A newer object may have registered itself in the meantime, and its registration must outlive
    // this one.
    if (gPackJudgeSheets == this) gPackJudgeSheets = nullptr;
    // A sheet is built on first use, so either pointer may be null here, and deleting null does
    // nothing.
    delete baseLineWindow_.data();
    delete angleAreaWindow_.data();
}

PackJudgeSheets* PackJudgeSheets::current() {
    return gPackJudgeSheets;
}

QDialog* PackJudgeSheets::baseLineWindow() const {
    return baseLineWindow_.data();
}

QDialog* PackJudgeSheets::angleAreaWindow() const {
    return angleAreaWindow_.data();
}

// Shows the sheet and blocks in a nested event loop until endSheet passes a code to it. The
// caller's loop pointer is set only while the loop runs, so it serves both endSheet and the tests
// for whether a sheet is open.
int PackJudgeSheets::runSheet(QDialog& sheet, QEventLoop*& loop) {
    QTimer rounds;
    rounds.setInterval(kPackSheetIdleMillis);
    QObject::connect(&rounds, &QTimer::timeout, &sheet, [] { runloop::RunLoop::main().fireDueTimers(); });
    rounds.start();
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    sheet.raise();
    sheet.activateWindow();
    QEventLoop running;
    // The loop is a local object, so this pointer has to be cleared before returning. Actions
    // arriving before this line or after the clearing find null and are ignored.
    loop = &running;
    const int code = running.exec();
    loop = nullptr;
    rounds.stop();
    return code;
}

void PackJudgeSheets::endSheet(QEventLoop*& loop, int code) {
    // Only asks the loop to stop: runSheet returns the code once control is back in the event
    // loop, and the storing or restoring happens after that in the method that opened the sheet.
    if (loop) loop->exit(code);
}

// ---- Base-line sheet ---------------------------------------------------------------------------------

void PackJudgeSheets::buildBaseLine() {
    // The dialog is built once and only hidden between runs, so its connections are made a single
    // time. The handlers therefore look up baseObj_ when they fire instead of capturing an object.
    if (baseLineWindow_) return;
    auto* w = new QDialog(panel_.window);
    w->setWindowTitle(sheetQText("Base line"));
    auto tagged = [](QWidget* c, int tag) {
        c->setProperty("tag", tag);
        return c;
    };
    auto* grid = new QGridLayout;
    int row = 0;
    struct FieldRow {
        const char* label;
        const char* key;
        int tag;
    };
    // The key doubles as the edit's object name, by which showBaseLineContent finds the value to
    // show, and the tag selects the object word in updateValue. A new field needs a row here, a
    // row in updateValue and an entry in the dictionary that baseLine fills.
    const FieldRow fields[] = {
        {"Width (pixels)", "sizeX", kBaseLineFieldSizeX},
        {"Height (pixels)", "sizeY", kBaseLineFieldSizeY},
        {"Distance X (mm)", "distanceX", kBaseLineFieldDistanceX},
        {"Distance Y (mm)", "distanceY", kBaseLineFieldDistanceY},
        {"Length X (mm)", "lengthX", kBaseLineFieldLengthX},
        {"Length Y (mm)", "lengthY", kBaseLineFieldLengthY},
        {"Limit X (mm)", "limitX", kBaseLineFieldLimitX},
        {"Limit Y (mm)", "limitY", kBaseLineFieldLimitY},
    };
    for (const FieldRow& f : fields) {
        auto* edit = new QLineEdit(w);
        // textEdited fires for typing but not for setText, so refilling the fields from the
        // dictionary does not start trials.
        tagged(edit, f.tag);
        edit->setObjectName(QString::fromLatin1(f.key));
        const std::string key = f.key;
        const int tag = f.tag;
        // Every change of the text goes into the dictionary and the object, and runs the trial.
        QObject::connect(edit, &QLineEdit::textEdited, this, [this, key, tag](const QString& text) {
            bool ok = false;
            const double v = text.trimmed().toDouble(&ok);
            baseLineContent_[key] = plist::Value(ok ? v : 0.0);
            updateValue(ok ? float(v) : 0.0f, tag);
        });
        grid->addWidget(new QLabel(sheetQText(f.label), w), row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
    }
    // This edit gets no object name, so the loop over named fields passes it by and
    // showBaseLineContent fills it by its tag instead.
    auto* lightness = new QLineEdit(w);
    tagged(lightness, kBaseLineMinimumLightness);
    QObject::connect(lightness, &QLineEdit::textEdited, this, [this](const QString& text) {
        baseLineContent_["BL_MinimumLightness"] = plist::Value(text.trimmed().toInt());
    });
    // Typing changes only the dictionary. The value reaches the object and a trial runs when
    // editing ends, through the default branch of mAction2, so half-typed numbers are not
    // measured.
    QObject::connect(lightness, &QLineEdit::editingFinished, this,
                     [this] { mAction2(kBaseLineMinimumLightness); });
    grid->addWidget(new QLabel(sheetQText("Minimum lightness"), w), row, 0);
    grid->addWidget(lightness, row++, 1);
    for (int axis = 0; axis < 2; ++axis) {
        auto* result = new QLabel(w);
        tagged(result, axis == 0 ? kBaseLineResultLenX : kBaseLineResultLenY);
        grid->addWidget(new QLabel(sheetQText(axis == 0 ? "Result X (mm)" : "Result Y (mm)"), w), row, 0);
        grid->addWidget(result, row++, 1);
    }

    struct Switch {
        const char* title;
        const char* key;
        int tag;
    };
    const Switch switches[] = {{"Measure", "enableXY", kBaseLineEnableXY},
                               {"Edge kind", "edgeKind", kBaseLineEdgeKind},
                               {"Contrast up", "contrastUp", kBaseLineContrastUp},
                               {"DOAL", "use_DOAL", kBaseLineUseDOAL}};
    auto* switchRow = new QHBoxLayout;
    for (const Switch& s : switches) {
        auto* box = new QCheckBox(sheetQText(s.title), w);
        tagged(box, s.tag);
        const std::string key = s.key;
        const int tag = s.tag;
        // clicked comes from the user only, whereas toggled would also answer the setChecked calls
        // in showBaseLineContent. The dictionary is updated first because mAction2 reads the
        // switch back from it.
        QObject::connect(box, &QCheckBox::clicked, this, [this, key, tag](bool on) {
            baseLineContent_[key] = plist::Value(on ? 1 : 0);
            mAction2(tag);
        });
        switchRow->addWidget(box);
    }

    auto button = [this, w](const char* title, int tag) {
        auto* b = new QPushButton(sheetQText(title), w);
        b->setProperty("tag", tag);
        // In a QDialog the Return key presses an auto-default button. With this off, Return in a
        // field only finishes the editing and cannot close the sheet or take results.
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, this, [this, tag] { mAction2(tag); });
        return b;
    };
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button("Take results", kBaseLineTakeResults));
    buttons->addWidget(button("Clear lengths", kBaseLineClearLengths));
    buttons->addStretch();
    buttons->addWidget(button("Cancel", kBaseLineCancel));
    buttons->addWidget(button("OK", kBaseLineOK));

    auto* column = new QVBoxLayout(w);
    column->addLayout(grid);
    column->addLayout(switchRow);
    column->addLayout(buttons);
    // The close box and the Escape key cancel.
    QObject::connect(w, &QDialog::rejected, this, [this] { mAction2(kBaseLineCancel); });
    baseLineWindow_ = w;
}

void PackJudgeSheets::showBaseLineContent() {
    QDialog* w = baseLineWindow_.data();
    if (!w) return;
    // Rewrites the text of the named fields from the dictionary, replacing what is being typed. It
    // is therefore used when the sheet opens and when the lengths are set by a button, while a
    // trial refreshes only the results.
    for (QLineEdit* edit : w->findChildren<QLineEdit*>()) {
        const QString key = edit->objectName();
        if (!key.isEmpty())
            edit->setText(sheetShown(sheetNumber(baseLineContent_, key.toLatin1().constData())));
    }
    for (QLineEdit* edit : w->findChildren<QLineEdit*>())
        if (edit->property("tag").toInt() == kBaseLineMinimumLightness)
            edit->setText(sheetShown(sheetNumber(baseLineContent_, "BL_MinimumLightness")));
    const std::pair<int, const char*> checks[] = {{kBaseLineEnableXY, "enableXY"},
                                                  {kBaseLineEdgeKind, "edgeKind"},
                                                  {kBaseLineContrastUp, "contrastUp"},
                                                  {kBaseLineUseDOAL, "use_DOAL"}};
    for (QCheckBox* box : w->findChildren<QCheckBox*>())
        for (const auto& [tag, key] : checks)
            if (box->property("tag").toInt() == tag) {
                box->setChecked(sheetNumber(baseLineContent_, key) != 0);
                if (tag == kBaseLineUseDOAL)
                    box->setEnabled(sheetNumber(baseLineContent_, "use_DOAL_Enable") != 0);
            }
    showBaseLineResults();
}

void PackJudgeSheets::showBaseLineResults() {
    QDialog* w = baseLineWindow_.data();
    if (!w) return;
    for (QLabel* label : w->findChildren<QLabel*>()) {
        // A widget without the property reads as tag 0, so the plain caption labels pass through
        // this test untouched.
        const int tag = label->property("tag").toInt();
        if (tag == kBaseLineResultLenX || tag == kBaseLineResultLenY)
            label->setText(sheetShown(
                sheetNumber(baseLineContent_, tag == kBaseLineResultLenX ? "resultLenX" : "resultLenY")));
    }
}

// Runs the base-line sheet on the object and returns 1 for OK and 2 otherwise, a refused opening
// included. Fields and switches write straight into the object while the sheet is open, so that
// the trial measures the current values; Cancel therefore has to restore a backup.
int PackJudgeSheets::baseLine(OBJ** object) {
    // One sheet at a time on the panel.
    if (!object || !*object || baseLoop_ || angleLoop_) return 2;
    // Widgets need a QApplication; under a plain core application the sheet is refused and the
    // caller sees the same answer as for Cancel.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 2;
    baseObj_ = object;
    findOnLiveImage(object);

    // A new base line starts from a usable search rectangle and limit.
    const std::pair<std::size_t, SInt16> defaults[] = {{bl::kMinimumLightness, bl::kDefaultMinimumLightness},
                                                       {bl::kEnableXY, bl::kDefaultEnableXY},
                                                       {bl::kSizeX, bl::kDefaultSize},
                                                       {bl::kSizeY, bl::kDefaultSize},
                                                       {bl::kLimitY, bl::kDefaultLimitY}};
    // Zero counts as not set for these words, enableXY included. Limit X is not in the list, so a
    // zero there stays.
    for (const auto& [offset, value] : defaults)
        if (sheetWord(object, offset) == 0) setSheetWord(object, offset, value);

    const SInt16 flag = sheetWord(object, bl::kFlag);
    // Distances, limits and lengths are held in hundredths of a millimetre and shown in
    // millimetres, so a word of 250 appears as 2.5; the sizes are shown as stored. The results
    // start at 0 because opening the sheet runs no trial: the first one follows the first change.
    baseLineContent_ = plist::Dict{
        {"enableX", plist::Value(0)},
        {"enableXY", plist::Value(int(sheetWord(object, bl::kEnableXY)))},
        {"BL_flag", plist::Value(int(flag))},
        {"edgeKind", plist::Value((flag & bl::kFlagEdgeKind) ? 1 : 0)},
        {"contrastUp", plist::Value((flag & bl::kFlagContrastUp) ? 1 : 0)},
        {"BL_MinimumLightness", plist::Value(int(sheetWord(object, bl::kMinimumLightness)))},
        {"sizeX", plist::Value(int(sheetWord(object, bl::kSizeX)))},
        {"sizeY", plist::Value(int(sheetWord(object, bl::kSizeY)))},
        {"distanceX", plist::Value(sheetWord(object, bl::kDistanceX) / 100.0)},
        {"distanceY", plist::Value(sheetWord(object, bl::kDistanceY) / 100.0)},
        {"limitX", plist::Value(sheetWord(object, bl::kLimitX) / 100.0)},
        {"limitY", plist::Value(sheetWord(object, bl::kLimitY) / 100.0)},
        {"lengthX", plist::Value(sheetWord(object, bl::kLengthX) / 100.0)},
        {"lengthY", plist::Value(sheetWord(object, bl::kLengthY) / 100.0)},
        {"resultLenX", plist::Value(0.0)},
        {"resultLenY", plist::Value(0.0)},
        {"use_DOAL", plist::Value((**object).worldNo != 0 ? 1 : 0)},
        {"use_DOAL_Enable", plist::Value(1)},
    };

    buildBaseLine();
    showBaseLineContent();
    // Taken after the defaults are filled in and before the first edit, so Cancel undoes the edits
    // and trials but the object keeps its defaults.
    ObjectBackup saved(object);
    const int code = runSheet(*baseLineWindow_, baseLoop_);
    if (code == 1) {
        // Stores once more before copying, because the copy reads the object's words and not the
        // dictionary. A lightness typed without the editing having ended would otherwise be left
        // out.
        storeSwitches();
        copyBaseLineToStamp();
        ++upeddata;
    } else {
        saved.restore();
    }
    if (baseLineWindow_) baseLineWindow_->hide();
    if (panel_.window) {
        panel_.window->raise();
        panel_.window->activateWindow();
    }
    // Cleared last, since storeSwitches and copyBaseLineToStamp both work on it. From here on,
    // handlers of the hidden sheet find no object and do nothing.
    baseObj_ = nullptr;
    return code == 1 ? 1 : 2;
}

void PackJudgeSheets::storeSwitches() {
    OBJ** o = baseObj_;
    if (!o) return;
    setSheetWord(o, bl::kEnableXY, long(sheetNumber(baseLineContent_, "enableXY")));
    long flag = long(sheetNumber(baseLineContent_, "BL_flag"));
    // Only the two bits with a checkbox are rebuilt. The rest of the flag word, read when the
    // sheet opened, passes through unchanged.
    flag &= ~long(bl::kFlagEdgeKind | bl::kFlagContrastUp);
    if (sheetNumber(baseLineContent_, "edgeKind") != 0) flag |= bl::kFlagEdgeKind;
    if (sheetNumber(baseLineContent_, "contrastUp") != 0) flag |= bl::kFlagContrastUp;
    baseLineContent_["BL_flag"] = plist::Value(flag);
    setSheetWord(o, bl::kFlag, flag);
    setSheetWord(o, bl::kMinimumLightness, long(sheetNumber(baseLineContent_, "BL_MinimumLightness")));
}

void PackJudgeSheets::copyBaseLineToStamp() {
    OBJ** edited = baseObj_;
    const bool doal = sheetNumber(baseLineContent_, "use_DOAL") != 0;
    const UInt8 lighting = sheetLighting((**edited).worldNo, doal);
    UInt8 words[kBaseLineCopyEnd - kBaseLineCopyFirst];
    // The words go through a local buffer because the edited object is itself among the targets,
    // and memcpy must not be given overlapping source and destination.
    std::memcpy(words, reinterpret_cast<const char*>(*edited) + kBaseLineCopyFirst, sizeof words);
    forEditedAndStampMates(edited, [&](OBJ** o) {
        std::memcpy(reinterpret_cast<char*>(*o) + kBaseLineCopyFirst, words, sizeof words);
        (**o).worldNo = lighting;
    });
}

// Handles the base-line sheet's buttons and switches by tag. OK and Cancel end the loop; the other
// tags end in a trial, after writing whatever their case adds to the object.
void PackJudgeSheets::mAction2(int tag) {
    OBJ** o = baseObj_;
    if (!o || !baseLoop_) return;
    switch (tag) {
    case kBaseLineOK:
        endSheet(baseLoop_, 1);
        return;
    case kBaseLineCancel:
        endSheet(baseLoop_, 2);
        return;
    case kBaseLineTakeResults:
    case kBaseLineClearLengths: {
        // Take results makes the latest measurement the nominal length, and Clear lengths sets
        // both to 0. A result of 12.346 becomes the word 1235, and the dictionary gets 12.35 from
        // that word, so the field shows exactly what the object holds.
        const bool take = tag == kBaseLineTakeResults;
        // Taken to the nearest hundredth of a millimetre, as the words hold them.
        const long x = take ? sheetNearest(sheetNumber(baseLineContent_, "resultLenX") * 100) : 0;
        const long y = take ? sheetNearest(sheetNumber(baseLineContent_, "resultLenY") * 100) : 0;
        baseLineContent_["lengthX"] = plist::Value(x / 100.0);
        baseLineContent_["lengthY"] = plist::Value(y / 100.0);
        setSheetWord(o, bl::kLengthX, x);
        setSheetWord(o, bl::kLengthY, y);
        // The length fields are refreshed before the trial that follows through the fallthrough;
        // that trial updates only the result labels.
        showBaseLineContent();
        [[fallthrough]];
    }
    case kBaseLineUseDOAL:
        (**o).worldNo = sheetLighting((**o).worldNo, sheetNumber(baseLineContent_, "use_DOAL") != 0);
        // The new lighting must be in the object before the trial, because drawBaseSub switches
        // the lamps by worldNo.
        [[fallthrough]];
    default:
        drawBase();
        return;
    }
}

// Carries one typed field into the dictionary and the object, then measures. Typing 2.5 as
// Distance X stores the word 250, while a width of 40.6 has scale 1 and becomes 41. Text that is
// not a number arrives as 0.
void PackJudgeSheets::updateValue(float value, long tag) {
    OBJ** o = baseObj_;
    if (!o) return;
    struct Field {
        long tag;
        const char* key;
        std::size_t offset;
        double scale;
    };
    static constexpr Field kFields[] = {
        {kBaseLineFieldSizeX, "sizeX", bl::kSizeX, 1},
        {kBaseLineFieldSizeY, "sizeY", bl::kSizeY, 1},
        {kBaseLineFieldDistanceX, "distanceX", bl::kDistanceX, 100},
        {kBaseLineFieldDistanceY, "distanceY", bl::kDistanceY, 100},
        {kBaseLineFieldLimitX, "limitX", bl::kLimitX, 100},
        {kBaseLineFieldLimitY, "limitY", bl::kLimitY, 100},
        {kBaseLineFieldLengthX, "lengthX", bl::kLengthX, 100},
        {kBaseLineFieldLengthY, "lengthY", bl::kLengthY, 100},
    };
    for (const Field& f : kFields) {
        if (f.tag != tag) continue;
        baseLineContent_[f.key] = plist::Value(double(value));
        setSheetWord(o, f.offset, sheetNearest(double(value) * f.scale));
    }
    // The switches were stored when they were clicked, so the trial can skip storeSwitches here.
    drawBaseSub();
}

void PackJudgeSheets::drawBase() {
    // The trial reads the object and not the dictionary, so the switches and the lightness have to
    // be stored first.
    storeSwitches();
    drawBaseSub();
}

void PackJudgeSheets::drawBaseSub() {
    OBJ** o = baseObj_;
    if (!o) return;
    // The old results are cleared first, so a trial that finds no live frame does not leave the
    // previous measurement in the object.
    setSheetWord(o, bl::kResultX, 0);
    setSheetWord(o, bl::kResultY, 0);
    // The live frame under the object's lighting; the lamps then go back to white light, the frame
    // stays the one just taken.
    SwitchWorld((**o).worldNo);
    // The idle step has to run between the two lighting calls: it takes the frame while the
    // object's own lighting is on, and the trial below measures that frame.
    doSGIdle();
    SwitchWorld_NoCapture(0);
    const float d = trialOnLiveImage(o);
    // A distance of 1234 is shown as 12.34, the same scale as the lengths, so Take results turns
    // it back into 1234.
    baseLineContent_["resultLenY"] = plist::Value(double(d) / 100.0);
    // Only the results: the field being typed in keeps its text as typed.
    showBaseLineResults();
}

// ---- Angle-area sheet ---------------------------------------------------------------------------------

void PackJudgeSheets::buildAngleArea() {
    // Built once and reused like the base-line sheet, with handlers that find the current object
    // through angleObj_.
    if (angleAreaWindow_) return;
    auto* w = new QDialog(panel_.window);
    w->setWindowTitle(sheetQText("Angle area"));
    struct Switch {
        const char* title;
        const char* key;
        int tag;
    };
    const Switch switches[] = {{"Custom", "isCustom", kAngleAreaCustom},
                               {"Gray", "isGray", kAngleAreaGray},
                               {"More erode and dilate", "isMoreErodeDilate", kAngleAreaMoreErodeDilate},
                               {"Contrast", "isContrastAT", kAngleAreaContrastAT}};
    auto* column = new QVBoxLayout(w);
    for (const Switch& s : switches) {
        auto* box = new QCheckBox(sheetQText(s.title), w);
        box->setProperty("tag", s.tag);
        const std::string key = s.key;
        // The filter switches change only the dictionary. They reach the object for the length of
        // a preview, or for good with OK.
        QObject::connect(box, &QCheckBox::clicked, this,
                         [this, key](bool on) { angleContent_[key] = plist::Value(on ? 1 : 0); });
        column->addWidget(box);
    }
    auto* grid = new QGridLayout;
    for (int side = 0; side < 2; ++side) {
        const int tag = side == 0 ? kAngleAreaStepLong : kAngleAreaStepShort;
        grid->addWidget(new QLabel(sheetQText(side == 0 ? "Long side (%)" : "Short side (%)"), w), side, 0);
        auto* value = new QLabel(w);
        value->setProperty("tag", side == 0 ? kAngleAreaInsetLong : kAngleAreaInsetShort);
        grid->addWidget(value, side, 1);
        grid->addWidget(makeStepper(w, tag, [this, tag](int segment) { mAction3(tag, segment); }), side, 2);
    }
    column->addLayout(grid);
    auto button = [this, w](const char* title, int tag) {
        auto* b = new QPushButton(sheetQText(title), w);
        b->setProperty("tag", tag);
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, this, [this, tag] { mAction3(tag); });
        return b;
    };
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button("Reset", kAngleAreaResetInsets));
    buttons->addWidget(button("Preview", kAngleAreaPreview));
    buttons->addStretch();
    buttons->addWidget(button("Cancel", kAngleAreaCancel));
    buttons->addWidget(button("OK", kAngleAreaOK));
    column->addLayout(buttons);
    QObject::connect(w, &QDialog::rejected, this, [this] { mAction3(kAngleAreaCancel); });
    angleAreaWindow_ = w;
}

void PackJudgeSheets::showAngleContent() {
    QDialog* w = angleAreaWindow_.data();
    if (!w) return;
    const std::pair<int, const char*> checks[] = {{kAngleAreaCustom, "isCustom"},
                                                  {kAngleAreaGray, "isGray"},
                                                  {kAngleAreaMoreErodeDilate, "isMoreErodeDilate"},
                                                  {kAngleAreaContrastAT, "isContrastAT"}};
    for (QCheckBox* box : w->findChildren<QCheckBox*>())
        for (const auto& [tag, key] : checks)
            if (box->property("tag").toInt() == tag) box->setChecked(sheetNumber(angleContent_, key) != 0);
    // With a separate angle object the trims have no effect, so the steppers and Reset are greyed.
    // Disabling a stepper's box disables the two buttons inside it.
    const bool trimmable = sheetNumber(angleContent_, "cantArea") == 0;
    for (QWidget* c : w->findChildren<QWidget*>()) {
        const int tag = c->property("tag").toInt();
        if (tag == kAngleAreaStepLong || tag == kAngleAreaStepShort || tag == kAngleAreaResetInsets)
            c->setEnabled(trimmable);
        if (auto* label = qobject_cast<QLabel*>(c); label && tag == kAngleAreaInsetLong)
            label->setText(QString::number(insetL_));
        if (auto* label = qobject_cast<QLabel*>(c); label && tag == kAngleAreaInsetShort)
            label->setText(QString::number(insetS_));
    }
}

// Runs the angle-area sheet and returns 1 for OK and 2 otherwise. Unlike the base-line sheet it
// keeps its edits in insetL_, insetS_ and angleContent_, and the object receives them only during
// a preview or on OK, so Cancel needs no backup.
int PackJudgeSheets::angle_area(OBJ** object, OBJ** angleCheckObj, short /*lastangleLimit*/) {
    if (!object || !*object || baseLoop_ || angleLoop_) return 2;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 2;
    angleObj_ = object;
    angleAreaFlag_ = true;
    if (angleCheckObj) {
        // The angle child's rectangle is the measured area: the pack's own trims mean nothing.
        angleAreaFlag_ = false;
        // These zeros go into the object at once and are then read back into insetL_ and insetS_
        // below, so the frame starts as the untrimmed area.
        setSheetWord(object, ang::kInsetLong, 0);
        setSheetWord(object, ang::kInsetShort, 0);
    }
    const UInt16 bits = obj::get<UInt16>(object, ang::kFilterBits);
    angleContent_ = plist::Dict{
        {"isCustom", plist::Value((bits & ang::kFilterCustom) ? 1 : 0)},
        {"isGray", plist::Value((bits & ang::kFilterGray) ? 1 : 0)},
        {"isMoreErodeDilate", plist::Value((bits & ang::kFilterMoreErodeDilate) ? 1 : 0)},
        {"isContrastAT", plist::Value((bits & ang::kFilterContrastAT) ? 1 : 0)},
        {"cantArea", plist::Value(angleCheckObj ? 1 : 0)},
    };
    // Stored trims may lie outside the range that the steppers allow, so they are brought into it
    // before the first rectangle is computed.
    insetL_ = std::clamp<int>(sheetWord(object, ang::kInsetLong), -kAngleInsetLimit, kAngleInsetLimit);
    insetS_ = std::clamp<int>(sheetWord(object, ang::kInsetShort), -kAngleInsetLimit, kAngleInsetLimit);
    // Called for its side effect: it fills insetRect_, which the view draws from as soon as it
    // repaints. The verdict on the stored trims is not used here.
    checkInsetLS(object);
    buildAngleArea();
    showAngleContent();
    redrawView();

    const int code = runSheet(*angleAreaWindow_, angleLoop_);
    if (code == 1) copyAngleAreaToStamp();
    // The flag is dropped before the redraw below, so that the repaint leaves out the red frame.
    angleAreaFlag_ = false;
    if (angleAreaWindow_) angleAreaWindow_->hide();
    redrawView();
    if (panel_.window) {
        panel_.window->raise();
        panel_.window->activateWindow();
    }
    angleObj_ = nullptr;
    return code == 1 ? 1 : 2;
}

static UInt16 sheetFilterBits(const plist::Dict& content) {
    UInt16 f = 0;
    if (sheetNumber(content, "isCustom") != 0) f |= ang::kFilterCustom;
    if (sheetNumber(content, "isGray") != 0) f |= ang::kFilterGray;
    if (sheetNumber(content, "isMoreErodeDilate") != 0) f |= ang::kFilterMoreErodeDilate;
    if (sheetNumber(content, "isContrastAT") != 0) f |= ang::kFilterContrastAT;
    return f;
}

void PackJudgeSheets::copyAngleAreaToStamp() {
    const UInt16 f = sheetFilterBits(angleContent_);
    forEditedAndStampMates(angleObj_, [&](OBJ** o) {
        setSheetWord(o, ang::kInsetLong, insetL_);
        setSheetWord(o, ang::kInsetShort, insetS_);
        const UInt16 bits = obj::get<UInt16>(o, ang::kFilterBits);
        // Each object keeps its own kPending bit, and the rest of the word is replaced by the
        // sheet's four switches. Copying the edited object's whole word would spread its pending
        // state to the stamp mates.
        obj::set<UInt16>(o, ang::kFilterBits, UInt16((bits & ang::kPending) | f));
    });
    ++upeddata;
}

// Recomputes insetRect_ from the current trims and passes on the verdict of checkInsetRect. It
// must follow each change of insetL_ or insetS_, or the drawn frame would no longer match the
// numbers shown.
int PackJudgeSheets::checkInsetLS(OBJ** object) {
    if (!object || !*object) return 0;
    return checkInsetRect((**object).rect, insetL_, insetS_, &insetRect_);
}

// Moves one trim by a single percent, up for value 0 and down for anything else. At the limit the
// clamp leaves the trim as it was, so a further click changes nothing.
void PackJudgeSheets::step(bool longSide, int value) {
    int& inset = longSide ? insetL_ : insetS_;
    const int before = inset;
    inset = std::clamp(inset + (value != 0 ? -1 : 1), -kAngleInsetLimit, kAngleInsetLimit);
    // A refused step has already overwritten insetRect_, so restoring the number alone is not
    // enough: the second call computes the rectangle for the old trim again.
    if (checkInsetLS(angleObj_) != 0) {
        inset = before;
        checkInsetLS(angleObj_);
    }
    showAngleContent();
    redrawView();
}

void PackJudgeSheets::mAction3(int tag, int value) {
    OBJ** o = angleObj_;
    if (!o || !angleLoop_) return;
    switch (tag) {
    case kAngleAreaOK:
        endSheet(angleLoop_, 1);
        return;
    case kAngleAreaCancel:
        endSheet(angleLoop_, 2);
        return;
    case kAngleAreaStepLong:
    case kAngleAreaStepShort:
        // The controls are greyed in this state as well; this test also holds for a call that does
        // not come from them.
        if (sheetNumber(angleContent_, "cantArea") != 0) return;
        step(tag == kAngleAreaStepLong, value);
        return;
    case kAngleAreaResetInsets:
        // Zero trims are set without asking for the verdict, and the rectangle is recomputed so
        // that the frame follows.
        insetL_ = insetS_ = 0;
        checkInsetLS(o);
        showAngleContent();
        redrawView();
        return;
    case kAngleAreaPreview:
    case kAngleAreaPreview2: {
        // The sheet's values in the object only while the panel shows the angle image.
        const UInt16 bits = obj::get<UInt16>(o, ang::kFilterBits);
        // Everything the preview overwrites is saved first and put back right after angleDisplay
        // returns, so the panel has to use the values during the call. The object then stands as
        // before, and a later Cancel has nothing to undo.
        const SInt16 savedL = sheetWord(o, ang::kInsetLong), savedS = sheetWord(o, ang::kInsetShort);
        setSheetWord(o, ang::kInsetLong, insetL_);
        setSheetWord(o, ang::kInsetShort, insetS_);
        obj::set<UInt16>(o, ang::kFilterBits,
                         UInt16((bits & ang::kPending) | sheetFilterBits(angleContent_)));
        if (panel_.angleDisplay) panel_.angleDisplay(1);
        obj::set<UInt16>(o, ang::kFilterBits, bits);
        setSheetWord(o, ang::kInsetLong, savedL);
        setSheetWord(o, ang::kInsetShort, savedS);
        return;
    }
    default:
        return;
    }
}

void PackJudgeSheets::redrawView() {
    // update() only schedules a repaint, so the fields that drawAngleInsetView reads may still
    // change before the painting happens.
    if (panel_.view) panel_.view->update();
}

// Draws the trimmed rectangle over the panel's picture of the object, taking viewRect to show
// exactly the object's rectangle. It paints only while the angle-area sheet is open.
void PackJudgeSheets::drawAngleInsetView(QPainter& painter, const QRect& viewRect) const {
    if (!angleAreaFlag_ || !angleObj_ || !*angleObj_) return;
    const Rect& r = (**angleObj_).rect;
    const double w = double(r.right) - r.left, h = double(r.bottom) - r.top;
    // An empty or inverted rectangle has no scale, and the divisions below would fail on a zero
    // side.
    if (w <= 0 || h <= 0) return;
    const double sx = viewRect.width() / w, sy = viewRect.height() / h;
    // Offsets are taken from the object's corner and scaled per axis. With an object from 100 to
    // 300 and a view 400 wide starting at 0, the scale is 2 and a trimmed left edge at 110 is
    // drawn at 20. Where the trims enlarge the area, the frame falls outside viewRect.
    const QRectF frame(
        viewRect.left() + (insetRect_.left - r.left) * sx, viewRect.top() + (insetRect_.top - r.top) * sy,
        (double(insetRect_.right) - insetRect_.left) * sx, (double(insetRect_.bottom) - insetRect_.top) * sy);
    // The painter belongs to the caller, so its pen, brush and hints are put back afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::red, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    painter.restore();
}

} // namespace q7n::measure

/*
 * Runs the automatic-stamp rules window as one modal session around a single parameter dictionary.
 * Opening loads the dictionary from the archive, or takes the defaults when the archive is empty,
 * and shows it in the fields. When the session ends, by OK, Cancel or the close box, the fields
 * are read back into the dictionary and written to the caller's block. Save archives the fields
 * while the window stays up. A part list gets its stamps from the block only after OK. Without an
 * application object there is no window, and opening answers Cancel.
 */
#include "teach/panels/nc_auto_stamp_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

#include "platform/resources/resources.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/modal_window.h"

namespace q7n::teach {
namespace {

// The tags double as the codes the modal loop exits with, so OK and Cancel must keep the values
// that callers compare with.
constexpr int kAutoStampOK = 1;
constexpr int kAutoStampCancel = 2;
constexpr int kAutoStampSave = 3;

NCAutoStamp* sharedAutoStamp = nullptr;

// A text missing from the table falls back to its key, so the keys are written as readable English
// labels.
QString autoStampText(const char* key) {
    return QString::fromStdString(res::localizedString(key, "NCAutoStamp").value_or(key));
}

// The fields in the window's order: key, label, millimetres (a real) or a whole number.
struct AutoStampField {
    const char* key;
    const char* label;
    bool real;
    // Bounds are kept as doubles for both kinds of field and cut to int for a whole-number box.
    double minimum, maximum;
};
constexpr AutoStampField kAutoStampFields[] = {
    {"v1", "Large part above (mm)", true, 0, 100},
    {"v2", "Stamp size (%)", false, 1, 1000},
    {"v3", "Resolution divisor", false, 0, 100},
    {"v4", "Maximum body size (mm)", true, 0, 100},
    {"v5", "Default size (mm)", true, 0.01, 100},
    {"v6", "Find area (0 none, 1 1/4, 2 1/3)", false, 0, 3},
    {"v7", "180 degrees", false, 0, 1},
    {"v8", "Blur", false, 0, 1},
    {"v9", "Lightness", false, -255, 255},
    {"v10", "Contrast", false, -255, 255},
    {"v11", "Hue", false, -360, 360},
    {"v12", "Saturation", false, -255, 255},
    {"v13", "Stamp in a pack", false, 0, 1},
};

// The close box never closes the window itself: the event is refused and passed on as a Cancel, so
// the widget survives for the next opening.
class NCAutoStampWindow : public QWidget {
public:
    explicit NCAutoStampWindow(std::function<void()> closeBox)
        : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint), closeBox_(std::move(closeBox)) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        closeBox_();
    }

private:
    std::function<void()> closeBox_;
};

} // namespace

NCAutoStamp::NCAutoStamp() {
    // Registered before the early return below, so that getSharedController finds this object even
    // when no window could be made.
    sharedAutoStamp = this;
    if (!QApplication::instance()) return;
    window_ = new NCAutoStampWindow([this] { myAction(kAutoStampCancel); });
    window_->setObjectName(QStringLiteral("NCAutoStamp"));
    window_->setWindowTitle(autoStampText("NC automatic stamps"));
    auto* layout = new QVBoxLayout(window_);
    formBox_ = new QWidget(window_);
    auto* form = new QFormLayout(formBox_);
    for (const AutoStampField& f : kAutoStampFields) {
        QWidget* w = nullptr;
        if (f.real) {
            auto* box = new QDoubleSpinBox(window_);
            box->setDecimals(3);
            box->setRange(f.minimum, f.maximum);
            w = box;
        } else {
            auto* box = new QSpinBox(window_);
            box->setRange(int(f.minimum), int(f.maximum));
            w = box;
        }
        w->setObjectName(QString::fromUtf8(f.key));
        form->addRow(new QLabel(autoStampText(f.label), window_), w);
        fields_[f.key] = w;
    }
    layout->addWidget(formBox_);
    auto* comboRow = new QHBoxLayout;
    combo_ = new QComboBox(window_);
    combo_->setObjectName(QStringLiteral("defaultSize"));
    combo_->setMaxVisibleItems(10);
    // The item's data carries the size as a number and its text only one decimal of it; i = 3
    // shows "0.6". Reading back uses the data, never the text.
    for (int i = 1; i <= 10; ++i) combo_->addItem(QString::number(i * 0.2, 'f', 1), i * 0.2);
    label3_ = new QLabel(autoStampText("Default size (mm)"), window_);
    comboRow->addWidget(combo_);
    comboRow->addWidget(label3_);
    comboRow->addStretch();
    combo_->hide();
    label3_->hide();
    layout->addLayout(comboRow);
    auto* buttons = new QHBoxLayout;
    const std::pair<const char*, int> made[] = {
        {"Save", kAutoStampSave}, {"Cancel", kAutoStampCancel}, {"OK", kAutoStampOK}};
    for (const auto& button : made) {
        const int tag = button.second;
        auto* b = new QPushButton(autoStampText(button.first), window_);
        b->setProperty("tag", tag);
        b->setAutoDefault(false);
        if (tag == kAutoStampOK) b->setDefault(true);
        // The stretch goes in just before Cancel, which leaves Save at the left and pushes Cancel
        // and OK to the right.
        if (tag == kAutoStampCancel) buttons->addStretch();
        buttons->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, window_, [this, tag] { myAction(tag); });
    }
    layout->addLayout(buttons);
}

NCAutoStamp::~NCAutoStamp() {
    // A later instance may have taken over the shared pointer, so it is cleared only when it still
    // points here.
    if (sharedAutoStamp == this) sharedAutoStamp = nullptr;
    delete window_;
}

NCAutoStamp* NCAutoStamp::getSharedController() {
    // Kept for the life of the application, like its window.
    if (!sharedAutoStamp) new NCAutoStamp();
    return sharedAutoStamp;
}

QWidget* NCAutoStamp::control(int tag) const {
    if (!window_) return nullptr;
    for (QWidget* w : window_->findChildren<QWidget*>())
        if (w->property("tag").toInt() == tag) return w;
    return nullptr;
}

QWidget* NCAutoStamp::field(const char* key) const {
    const auto it = fields_.find(key);
    return it == fields_.end() ? nullptr : it->second;
}

// Dictionary to controls. The boxes clamp to their ranges, so a stored v5 of 0 appears as 0.01 and
// is read back as that; whole-number fields drop a fraction, 2.7 becoming 2.
void NCAutoStamp::showDict() {
    for (const AutoStampField& f : kAutoStampFields) {
        const double v = plist::numberIn(dict_, f.key);
        if (auto* real = dynamic_cast<QDoubleSpinBox*>(fields_[f.key]))
            real->setValue(v);
        else if (auto* whole = dynamic_cast<QSpinBox*>(fields_[f.key]))
            whole->setValue(int(v));
    }
    const int at = combo_->findData(plist::numberIn(dict_, "v5"));
    // A default size that the combo does not offer, such as 0.5, selects the last entry, 2.0.
    combo_->setCurrentIndex(at >= 0 ? at : combo_->count() - 1);
}

// Controls to dictionary. A v13 of 0 is written only if the key is already there, so a dictionary
// that came without v13 does not gain it merely by being shown.
void NCAutoStamp::readFields() {
    for (const AutoStampField& f : kAutoStampFields) {
        if (auto* real = dynamic_cast<QDoubleSpinBox*>(fields_[f.key]))
            dict_[f.key] = plist::Value(real->value());
        else if (auto* whole = dynamic_cast<QSpinBox*>(fields_[f.key]);
                 whole && (std::string_view(f.key) != "v13" || whole->value() != 0 || dict_.count("v13")))
            dict_[f.key] = plist::Value(long(whole->value()));
    }
    // Must come after the loop, which has just stored the hidden v5 box: in this mode the combo's
    // value has to win.
    if (noSizeColumns_) dict_["v5"] = plist::Value(combo_->currentData().toDouble());
}

void NCAutoStamp::Load() {
    const plist::Array stored = loadNCAutoStamp();
    if (stored.empty()) {
        New();
        return;
    }
    // The archive is an array, but just its first entry is used; Save writes an array of one to
    // match.
    dict_ = *stored.front().dict();
    showDict();
}

void NCAutoStamp::New() {
    dict_ = defaultNCAutoStampDict();
    showDict();
}

void NCAutoStamp::Save() {
    readFields();
    saveNCAutoStamp(plist::Array{plist::Value(dict_)});
}

void NCAutoStamp::myAction(int tag) {
    switch (tag) {
    case kAutoStampOK:
    case kAutoStampCancel:
        // Tells the running loop to end; with no run going on, OK and Cancel do nothing.
        if (loop_) loop_->exit(tag);
        break;
    case kAutoStampSave:
        Save();
        break;
    default:
        break;
    }
}

long NCAutoStamp::open_NCAutoStamp_Win(NCAutoStampBlock& block) {
    // A second opening during a run is answered as Cancel with the block left untouched, since
    // both would share the same fields and loop.
    if (!window_ || loop_) return kAutoStampCancel;
    noSizeColumns_ = block[0] != 0;
    // Without size columns only the default size counts.
    formBox_->setVisible(!noSizeColumns_);
    combo_->setVisible(noSizeColumns_);
    label3_->setVisible(noSizeColumns_);
    label3_->setStyleSheet(noSizeColumns_ ? QStringLiteral("color: red;") : QString());
    Load();
    const int code = ui::runModalWindow(*window_, loop_);
    // Done for Cancel too, because the caller's block is filled either way. Edits that were not
    // saved are dropped by the next opening, which loads the dictionary afresh.
    readFields();
    removeToParam(dict_, block);
    window_->hide();
    combo_->hide();
    label3_->hide();
    label3_->setStyleSheet(QString());
    formBox_->show();
    setCursor(0);
    return code == kAutoStampOK ? kAutoStampOK : kAutoStampCancel;
}

long Open_NCAutoStamp_Win(NCAutoStampBlock& block) {
    NCAutoStamp* controller = NCAutoStamp::getSharedController();
    if (!controller) return kAutoStampCancel;
    return controller->open_NCAutoStamp_Win(block);
}

// Word 0 carries the no-size-columns flag into the window, and the other words start at zero until
// the window fills them. Any answer but OK leaves the list without new stamps.
void NCAutoStampFromList(Handle text, char separator, bool noSizeColumns) {
    NCAutoStampBlock block{};
    block[0] = noSizeColumns ? 1 : 0;
    if (Open_NCAutoStamp_Win(block) == kAutoStampOK) makeNCAutoStamps(text, separator, noSizeColumns, block);
}

} // namespace q7n::teach

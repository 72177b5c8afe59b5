// The colour-code window. Invariants: the model is the only state; the controls show it and hand
// each user change to it at once (a pop-up its band, the matrix the band count, the value field
// its text on Return), and every change the model reports is shown again with the controls'
// signals blocked, so showing never feeds back into the model. The message line is the window's
// own and only ever explains the text being typed.
#include "checks/color/panels/colour_code_window.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QColor>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <functional>
#include <span>
#include <string>

#include "ui/panels/modal_window.h"

namespace q7n::color {

namespace {

// Builds a resistor band dialog around a ColorCode model and runs it modally on demand. A user's
// change passes through a Qt signal into a model setter; the model answers by calling its observer
// with a key, and showModel puts the value into the matching control. Which pop-ups are visible is
// settled separately, by showBandCount. The widgets are built once and kept between runs, so
// openEditor brings them up to date before it enters the event loop, and endModal leaves that loop
// with the result.
constexpr int kColorCodeIdleMillis = 100;

struct CcBandItem {
    int code;
    const char* title;
    QRgb colour;
};

constexpr QRgb kCcBlack = 0xFF000000, kCcBrown = 0xFF8B4513, kCcRed = 0xFFE00000, kCcOrange = 0xFFFF8C00,
               kCcYellow = 0xFFFFE000, kCcGreen = 0xFF00A000, kCcBlue = 0xFF0050E0, kCcViolet = 0xFF8A2BE2,
               kCcGrey = 0xFF909090, kCcWhite = 0xFFFFFFFF, kCcGold = 0xFFCFB53B, kCcSilver = 0xFFC0C0C0;

constexpr CcBandItem kCcDigitItems[] = {
    {0, "Black 0", kCcBlack},   {1, "Brown 1", kCcBrown}, {2, "Red 2", kCcRed},   {3, "Orange 3", kCcOrange},
    {4, "Yellow 4", kCcYellow}, {5, "Green 5", kCcGreen}, {6, "Blue 6", kCcBlue}, {7, "Violet 7", kCcViolet},
    {8, "Grey 8", kCcGrey},     {9, "White 9", kCcWhite},
};

// Codes 0 to 9 are powers of ten, so code 3 stands for 10 to the third, shown as ×1K. The two
// multipliers below 1 take the model's constants instead.
constexpr CcBandItem kCcMultiplierItems[] = {
    {0, "Black ×1", kCcBlack},
    {1, "Brown ×10", kCcBrown},
    {2, "Red ×100", kCcRed},
    {3, "Orange ×1K", kCcOrange},
    {4, "Yellow ×10K", kCcYellow},
    {5, "Green ×100K", kCcGreen},
    {6, "Blue ×1M", kCcBlue},
    {7, "Violet ×10M", kCcViolet},
    {8, "Grey ×100M", kCcGrey},
    {9, "White ×1G", kCcWhite},
    {kMultiplierGold, "Gold ×0.1", kCcGold},
    {kMultiplierSilver, "Silver ×0.01", kCcSilver},
};

// Colours shared with the digit list keep their digit as code, so green is 5 in both. Codes 0, 3,
// 4 and 9 are absent, and ccShowCode leaves the pop-up blank for them.
constexpr CcBandItem kCcToleranceItems[] = {
    {1, "Brown ±1%", kCcBrown},  {2, "Red ±2%", kCcRed},         {5, "Green ±0.5%", kCcGreen},
    {6, "Blue ±0.25%", kCcBlue}, {7, "Violet ±0.1%", kCcViolet}, {8, "Grey ±0.05%", kCcGrey},
    {10, "Gold ±5%", kCcGold},   {11, "Silver ±10%", kCcSilver},
};

QComboBox* ccPopUp(QWidget* parent, int tag, std::span<const CcBandItem> items) {
    auto* box = new QComboBox(parent);
    box->setProperty("tag", tag);
    for (const CcBandItem& item : items) {
        box->addItem(QString::fromUtf8(item.title), item.code);
        // The item just added is the last one, hence count() - 1. A QColor under the decoration
        // role is drawn as a swatch beside the title.
        box->setItemData(box->count() - 1, QColor::fromRgba(item.colour), Qt::DecorationRole);
    }
    return box;
}

// Shows the code in the pop-up; a code it does not offer leaves it without a selection.
void ccShowCode(QComboBox* box, int code) {
    // Without the blocker the new index would emit currentIndexChanged, and the handler bound in
    // build would hand the value back to the model.
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(box->findData(code));
}

// The window: its close box and Escape end the run as the controller decides, and the window
// stays for the next opening.
class ColorCodeDialog final : public ui::CloseBoxDialog {
public:
    std::function<void()> escape;

protected:
    // QDialog::reject is deliberately not called, since it would hide the dialog by itself; the
    // run ends through the callback and openEditor does the hiding.
    void reject() override {
        if (escape) escape();
    }
};

} // namespace

ColorCodeWindow::ColorCodeWindow() : colorCode_(std::make_unique<ColorCode>()) {
    if (ui::panelCanBeBuilt("ColorCode")) build();
    colorCode_->addObserver([this](const std::string& key) { showModel(key); });
}

ColorCodeWindow::~ColorCodeWindow() {
    // Deletes the child widgets too, so the other widget pointers need no delete of their own. The
    // model is a member and outlives this step.
    delete window_;
}

void ColorCodeWindow::build() {
    auto* w = new ColorCodeDialog();
    window_ = w;
    w->setObjectName(QStringLiteral("ColorCode"));
    w->setWindowTitle(QStringLiteral("Color Code"));
    w->closeBox = [this] { windowShouldClose(); };
    w->escape = [this] { endModal(0); };
    auto* layout = new QVBoxLayout(w);

    auto* bandsRow = new QHBoxLayout();
    // The band counts serve as button ids, so checkedId() yields 4 or 5 directly, or -1 while no
    // cell is checked.
    matrix_ = new QButtonGroup(w);
    for (const int bands : {kColorCodeFourBands, kColorCodeFiveBands}) {
        auto* cell = new QRadioButton(QStringLiteral("%1 bands").arg(bands), w);
        cell->setProperty("tag", bands);
        matrix_->addButton(cell, bands);
        bandsRow->addWidget(cell);
    }
    bandsRow->addStretch();
    layout->addLayout(bandsRow);

    auto* valueRow = new QHBoxLayout();
    valueRow->addWidget(new QLabel(QStringLiteral("Resistance"), w));
    field_ = new QLineEdit(w);
    field_->setProperty("tag", kColorCodeValueField);
    valueRow->addWidget(field_);
    valueRow->addWidget(new QLabel(QStringLiteral("Ω"), w));
    layout->addLayout(valueRow);

    // The multiplier and tolerance of four bands share their cells with those of five bands; only
    // the pop-ups of the chosen count are shown.
    auto* grid = new QGridLayout();
    const char* titles[] = {"1st digit", "2nd digit", "3rd digit", "Multiplier", "Tolerance"};
    for (int column = 0; column < 5; ++column) {
        auto* label = new QLabel(QString::fromLatin1(titles[column]), w);
        grid->addWidget(label, 0, column);
        // Kept because this heading has to disappear together with the third digit when four bands
        // are chosen.
        if (column == 2) thirdLabel_ = label;
    }
    values_[0] = ccPopUp(w, kColorCodeFirstValue, kCcDigitItems);
    values_[1] = ccPopUp(w, kColorCodeSecondValue, kCcDigitItems);
    values_[2] = ccPopUp(w, kColorCodeThirdValue, kCcDigitItems);
    values_[3] = ccPopUp(w, kColorCodeFourthValue, kCcMultiplierItems);
    values_[4] = ccPopUp(w, kColorCodeFifthValue, kCcToleranceItems);
    multiplier4_ = ccPopUp(w, kColorCodeFourBandMultiplier, kCcMultiplierItems);
    tolerance4_ = ccPopUp(w, kColorCodeFourBandTolerance, kCcToleranceItems);
    for (int column = 0; column < 5; ++column) grid->addWidget(values_[std::size_t(column)], 1, column);
    grid->addWidget(multiplier4_, 1, 3);
    grid->addWidget(tolerance4_, 1, 4);
    layout->addLayout(grid);

    message_ = new QLabel(w);
    message_->setProperty("tag", kColorCodeErrorMessage);
    message_->setStyleSheet(QStringLiteral("color: red"));
    layout->addWidget(message_);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(ui::taggedButton(w, kColorCodeCancel, "Cancel"));
    buttons->addWidget(ui::taggedButton(w, kColorCodeOK, "OK"));
    layout->addLayout(buttons);
    // Must run after the tagged buttons have been added, because findChildren sees only the
    // widgets that exist now.
    for (auto* button : w->findChildren<QPushButton*>()) {
        const int tag = button->property("tag").toInt();
        QObject::connect(button, &QPushButton::clicked, w, [this, tag] { myAction(tag); });
    }

    // What the user changes goes to the model; the model's report shows it again.
    QObject::connect(matrix_, &QButtonGroup::idClicked, w, [this](int bands) {
        // The model learns the count first. Its "band" report only checks the cell, so the pop-ups
        // are switched by the separate call after it.
        colorCode_->setBand(bands);
        selectedRadioButton();
    });
    QObject::connect(field_, &QLineEdit::returnPressed, w, [this] { convertValueToColor(); });
    const auto bind = [w](QComboBox* box, std::function<void(int)> set) {
        QObject::connect(box, &QComboBox::currentIndexChanged, w, [box, set = std::move(set)](int index) {
            // Index -1 means no selection and has no item data; toInt() would turn it into code 0,
            // which is black.
            if (index >= 0) set(box->itemData(index).toInt());
        });
    };
    bind(values_[0], [this](int code) { colorCode_->setFirstBand(code); });
    bind(values_[1], [this](int code) { colorCode_->setSecondBand(code); });
    bind(values_[2], [this](int code) { colorCode_->setThirdBand(code); });
    bind(values_[3], [this](int code) { colorCode_->setFourthBand(code); });
    bind(values_[4], [this](int code) { colorCode_->setToleranceValue(code); });
    // With four bands the third band is the multiplier, so this pop-up shares setThirdBand with
    // the third digit. 4700Ω is 4, 7, ×100 in four bands (third band 2), but 4, 7, 0, ×10 in five
    // (third band 0).
    bind(multiplier4_, [this](int code) { colorCode_->setThirdBand(code); });
    bind(tolerance4_, [this](int code) { colorCode_->setToleranceValue(code); });
}

int ColorCodeWindow::openEditor(OBJ**, int) {
    // A set loop_ means a run is in progress; a second one would overwrite the loop that endModal
    // has to leave.
    if (!window_ || loop_) return 0;
    // Brings every control back to the model's state. Text typed in the last run but never
    // confirmed with Return is replaced here by the model's value.
    for (const char* key :
         {"resistanceValue", "firstBand", "secondBand", "thirdBand", "fourthBand", "toleranceValue", "band"})
        showModel(key);
    showBandCount(colorCode_->band());
    // A message of an earlier opening would explain a text no longer there.
    message_->clear();
    // textEdited fires for typing but not for setText, so values shown by showModel are not
    // checked. The connection lasts for this run only.
    typing_ =
        QObject::connect(field_, &QLineEdit::textEdited, window_, [this] { controlTextDidChange(field_); });
    const int code = ui::runModalWindow(*window_, loop_, kColorCodeIdleMillis);
    window_->hide();
    QObject::disconnect(typing_);
    return code == 1 ? 1 : 0;
}

void ColorCodeWindow::myAction(int tag) {
    if (tag == kColorCodeOK) endModal(1);
    if (tag == kColorCodeCancel) endModal(0);
}

void ColorCodeWindow::selectedRadioButton() {
    showBandCount(matrix_->checkedId());
    // The message was judged against the previous band count, and the limits differ between four
    // and five bands.
    message_->clear();
}

void ColorCodeWindow::convertValueToColor() {
    // The temporary string lives until the end of this statement, so the pointer is valid during
    // the call but must not be kept beyond it.
    colorCode_->setResistanceValue(field_->text().toStdString().c_str());
}

void ColorCodeWindow::controlTextDidChange(QObject* sender) {
    if (sender == nullptr || sender != field_) return;
    const std::string text = field_->text().toStdString();
    if (text.empty()) return;
    const int bands = matrix_->checkedId();
    // Stays null when the text passes the tests, and a null clears the message line. The order
    // matters: the later tests are reached only with a number other than a plain "0".
    const char* says = nullptr;
    if (!ColorCode::isNumericalValue(text)) {
        says = kColorCodeInvalidValue;
    } else if (text == "0") {
        says = kColorCodeZeroOhm;
    } else if (bands != kColorCodeFourBands && bands != kColorCodeFiveBands) {
        // The range and band tests need a valid count; checkedId() is -1 when neither cell is
        // checked.
        return;
    } else if (!ColorCode::isInRangeValue(text, bands)) {
        // The lower limits match the smallest multiplier, ×0.01, with a leading digit of 1: 10 ×
        // 0.01 is 0.1Ω with two digits, 100 × 0.01 is 1Ω with three.
        says = bands == kColorCodeFourBands ? kColorCodeRangeFourBands : kColorCodeRangeFiveBands;
    } else if (!ColorCode::isRepresentable(text, bands)) {
        // 123, for example, needs three digits: five bands can carry it as 1, 2, 3, ×1, four bands
        // with two digits cannot.
        says = bands == kColorCodeFourBands ? kColorCodeNotFourBands : kColorCodeNotFiveBands;
    }
    message_->setText(says ? QString::fromUtf8(says) : QString());
}

bool ColorCodeWindow::windowShouldClose() {
    endModal(0);
    return false;
}

void ColorCodeWindow::showModel(const std::string& key) {
    if (!window_) return;
    ColorCode& c = *colorCode_;
    if (key == "resistanceValue") {
        const QString value = QString::fromStdString(c.resistanceValue());
        // Setting equal text would still move the cursor to the end, so it is skipped.
        if (field_->text() != value) field_->setText(value);
    } else if (key == "firstBand") {
        ccShowCode(values_[0], c.firstBand());
    } else if (key == "secondBand") {
        ccShowCode(values_[1], c.secondBand());
    } else if (key == "thirdBand") {
        // The same code goes to both pop-ups. A gold or silver multiplier is not among the digits,
        // so the hidden digit pop-up is then left blank.
        ccShowCode(values_[2], c.thirdBand());
        ccShowCode(multiplier4_, c.thirdBand());
    } else if (key == "fourthBand") {
        ccShowCode(values_[3], c.fourthBand());
    } else if (key == "toleranceValue") {
        ccShowCode(values_[4], c.toleranceValue());
        ccShowCode(tolerance4_, c.toleranceValue());
    } else if (key == "band") {
        // button() returns null for a count that no cell carries, and the matrix then stays as it
        // is.
        if (QAbstractButton* cell = matrix_->button(c.band())) {
            const QSignalBlocker quiet(cell);
            cell->setChecked(true);
        }
    }
}

void ColorCodeWindow::showBandCount(int bands) {
    // Any other count, such as the -1 of an unchecked matrix, leaves the visible set unchanged.
    if (bands != kColorCodeFourBands && bands != kColorCodeFiveBands) return;
    const bool five = bands == kColorCodeFiveBands;
    for (QWidget* only5 : {static_cast<QWidget*>(values_[2]), static_cast<QWidget*>(values_[3]),
                           static_cast<QWidget*>(values_[4]), static_cast<QWidget*>(thirdLabel_)})
        only5->setVisible(five);
    multiplier4_->setVisible(!five);
    tolerance4_->setVisible(!five);
}

void ColorCodeWindow::endModal(int code) {
    // Outside a run there is no loop, so a late click or close request has no effect.
    if (loop_) loop_->exit(code);
}

} // namespace q7n::color

int openColorCodeWindow(OBJ** obj) {
    using q7n::color::ColorCodeWindow;
    ColorCodeWindow* window = ColorCodeWindow::defaultObject();
    // A window object may exist whose dialog could not be built; that case counts as 0 and is
    // answered with 2 below, like Cancel.
    const int result = window && window->window() ? window->openEditor(obj, 0) : 0;
    return result == 1 ? 1 : 2;
}

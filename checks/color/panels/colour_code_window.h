// The colour-code window: a modal band and value calculator for resistor colour-code objects. The
// user chooses four or five bands, types a resistance value (taken on Return) or picks band
// colours, and sees the other side at once through the window's ColorCode model; while typing,
// one message line tells why a value cannot be taken. The window reads and changes nothing in the
// object it is opened for, and nothing it shows is stored.
//
// One window exists for the life of the application (defaultObject(), made on first use); its
// model keeps the bands between openings. When the window cannot be built (no application object)
// "failed to load ColorCode.xib" is logged and every opening answers 0. Main thread only.
#pragma once

#include "ui/panels/panel_pieces.h"

#include <QMetaObject>

#include <array>
#include <memory>

#include "checks/color/colour_code.h"

class QButtonGroup;
class QComboBox;
class QDialog;
class QEventLoop;
class QLabel;
class QLineEdit;
class QObject;
struct OBJ;

namespace q7n::color {

// The window's controls.
enum ColorCodeTag : int {
    kColorCodeOK = 1,
    kColorCodeCancel = 2,
    // The two cells of the bands matrix carry their band count.
    kColorCodeFourBands = 4,
    kColorCodeFiveBands = 5,
    kColorCodeValueField = 10,
    // The band pop-ups. With five bands: first, second and third digit, multiplier, tolerance.
    // With four bands the first two digits and the four-band multiplier and tolerance; the third
    // to fifth pop-ups are hidden then.
    kColorCodeFirstValue = 11,
    kColorCodeSecondValue = 12,
    kColorCodeThirdValue = 13,
    kColorCodeFourthValue = 14,
    kColorCodeFifthValue = 15,
    kColorCodeFourBandMultiplier = 16,
    kColorCodeFourBandTolerance = 17,
    kColorCodeErrorMessage = 20,
};

// The message line's texts.
inline constexpr const char* kColorCodeInvalidValue = "Invalid value.";
inline constexpr const char* kColorCodeZeroOhm = "0Ω resistor is marked with a single black band.";
inline constexpr const char* kColorCodeRangeFourBands = "Please enter in the range of 0.1Ω ~ 10MΩ.";
inline constexpr const char* kColorCodeRangeFiveBands = "Please enter in the range of 1Ω ~ 10MΩ.";
inline constexpr const char* kColorCodeNotFourBands =
    "This value can not be represented in the four-color band";
inline constexpr const char* kColorCodeNotFiveBands =
    "This value can not be represented in the five-color band";

class ColorCodeWindow final : public ui::SharedPanel<ColorCodeWindow> {
public:
    ColorCodeWindow();
    ~ColorCodeWindow();
    ColorCodeWindow(const ColorCodeWindow&) = delete;
    ColorCodeWindow& operator=(const ColorCodeWindow&) = delete;

    // Runs the window modally: 1 for OK, 0 for Cancel, the close box or Escape; 0 at once without
    // a window or while it is already running. Neither argument is read.
    int openEditor(OBJ** obj, int option);
    // Tag 1 ends the run with 1, tag 2 with 0; other tags do nothing.
    void myAction(int tag);
    // The bands matrix was clicked: shows the pop-ups of its band count and clears the message line.
    void selectedRadioButton();
    // Hands the value field's text to the model, which takes it only when it passes its tests.
    void convertValueToColor();
    // A text field changed while the window runs: the value field's text is checked and the
    // message line says why it cannot be taken (cleared when it can).
    void controlTextDidChange(QObject* sender);
    // The close box: ends the run with 0 and keeps the window (false).
    bool windowShouldClose();

    QDialog* window() const { return window_; }
    QLineEdit* registanceValueField() const { return field_; }
    QComboBox* firstValueButton() const { return values_[0]; }
    QComboBox* secondValueButton() const { return values_[1]; }
    QComboBox* thirdValueButton() const { return values_[2]; }
    QComboBox* fourthValueButton() const { return values_[3]; }
    QComboBox* fifthValueButton() const { return values_[4]; }
    QButtonGroup* bandsMatrix() const { return matrix_; }
    QLabel* errorMessageField() const { return message_; }
    ColorCode& colorCode() { return *colorCode_; }

private:
    void build();
    void showModel(const std::string& key);
    void showBandCount(int bands);
    void endModal(int code);

    QDialog* window_ = nullptr;
    QLineEdit* field_ = nullptr;
    std::array<QComboBox*, 5> values_{};
    QComboBox* multiplier4_ = nullptr;
    QComboBox* tolerance4_ = nullptr;
    QLabel* thirdLabel_ = nullptr;
    QButtonGroup* matrix_ = nullptr;
    QLabel* message_ = nullptr;
    QEventLoop* loop_ = nullptr;
    QMetaObject::Connection typing_;
    std::unique_ptr<ColorCode> colorCode_;
};

} // namespace q7n::color

// Opens the colour-code window for the object: 1 when it was closed with OK, 2 otherwise (also
// when it cannot be made). The object is not read.
int openColorCodeWindow(OBJ** obj);

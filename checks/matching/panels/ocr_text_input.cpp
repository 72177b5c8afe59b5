// The NG review's OCR text input.
//
// Invariants: the panel exists from the first opening until closeEditor; last_text is what the
// field held when it was last shown or stored, and the SET button is enabled exactly while the
// field differs from it. Only myAction writes to the object, and only the texts of its results.
#include "checks/matching/panels/ocr_text_input.h"

#include <QApplication>
#include <QCursor>
#include <QFont>
#include <QFontMetrics>
#include <QKeySequence>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>

#include "checks/matching/ocr_check.h"
#include "checks/matching/ocr_param.h"
#include "inspection/board_listeners.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/tm_utility.h"

Q7N_HOOK_BAG(q7n::matching::OCRTextInputHooks)

namespace q7n::matching {

namespace {

constexpr int kOCRInputHeight = 48;
constexpr int kOCRInputButtonWidth = 100;
constexpr int kOCRInputButtonHeight = 24;
constexpr int kOCRInputFontSize = 16;
constexpr int kOCRInputSetTag = 1;
constexpr int kOCRFallbackWidth = 400;
constexpr SInt16 kOCRObjectKind = 27;
// The preference word that turns the panel off when not 0.
constexpr std::size_t kOCRInputPrefOff = 1574;

QFont ocrInputFont(bool bold) {
    QFont f = QApplication::font();
    f.setPointSize(kOCRInputFontSize);
    f.setBold(bold);
    return f;
}

// The text of the object's last result; empty without one.
QString ocrLastResultText(const plist::Dict& param) {
    auto it = param.find("result_string");
    const plist::Array* results = it == param.end() ? nullptr : it->second.array();
    if (!results || results->empty() || !results->back().dict()) return {};
    return QString::fromStdString(ocrString(*results->back().dict(), "ocr_text"));
}

bool ocrObjectIsNG(OBJ** obj) {
    return obj && *obj && ((**obj).flags & kObjFlagNG) != 0;
}

} // namespace

// ---- the field ------------------------------------------------------------------------------------

long OCRTextField::clampedCursor() const {
    return std::clamp(cursorPos, 0L, long(text().size()));
}

int OCRTextField::markX() const {
    const QFontMetrics m(ocrInputFont(false));
    return 3 + m.horizontalAdvance(text().left(int(clampedCursor())));
}

void OCRTextField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    QPainter p(this);
    p.setPen(QColor(Qt::darkGray));
    const int x = markX();
    p.drawLine(x, 4, x, height() - 4);
}

// ---- the panel ------------------------------------------------------------------------------------

namespace {

// The panel goes with the NG list. The 3D review view, which would close first at that moment, is
// not built yet: there is nothing else to close.
class OCRTextInputBoardListener final : public q7n::inspection::BoardListener {
public:
    void ngListDisposed() override { ReleaseOCRTextInput(); }
};

} // namespace

OCRTextInput& OCRTextInput::defaultObject() {
    // Kept for the life of the application (never destroyed: its panel may outlive the windowing).
    // From its first use on it goes with each NG list.
    static OCRTextInput* shared = [] {
        static OCRTextInputBoardListener listener;
        q7n::inspection::listenToBoards(&listener);
        return new OCRTextInput;
    }();
    return *shared;
}

void OCRTextInput::makePanel() {
    auto* w = new QWidget(nullptr, Qt::Tool);
    w->setWindowTitle(QStringLiteral("OCR"));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->setAttribute(Qt::WA_ShowWithoutActivating, true);
    myWindow_ = w;
    myButton_ = new QPushButton(ui::TMUtility::localizedStringForKey(QStringLiteral("SET"), QString()), w);
    myButton_->setFlat(true);
    myButton_->setFont(ocrInputFont(true));
    myButton_->setProperty("tag", kOCRInputSetTag);
    myButton_->setShortcut(QKeySequence(Qt::Key_Return));
    myButton_->setEnabled(false);
    QObject::connect(myButton_, &QPushButton::clicked, this, [this] { myAction(myButton_); });
    myTextField_ = new OCRTextField(w);
    myTextField_->setFont(ocrInputFont(false));
    myTextField_->setFrame(true);
    QObject::connect(myTextField_, &QLineEdit::textEdited, this, [this] { handleNotification(); });
    placePanel();
}

void OCRTextInput::placePanel() {
    const Rect r = ocrTextInputHooks().previewScreenRect();
    int width = r.right - r.left;
    int left = r.left, bottom = r.bottom;
    if (width <= 0) {
        width = kOCRFallbackWidth;
        left = 0;
        bottom = kOCRInputHeight;
    }
    myWindow_->setGeometry(left, bottom - kOCRInputHeight, width, kOCRInputHeight);
    myWindow_->setFixedSize(width, kOCRInputHeight);
    // The button at the bottom-left, the field over the rest from 24 points up to the top.
    myButton_->setGeometry(0, kOCRInputHeight - kOCRInputButtonHeight, kOCRInputButtonWidth,
                           kOCRInputButtonHeight);
    myTextField_->setGeometry(0, 0, width, kOCRInputHeight - kOCRInputButtonHeight);
}

bool OCRTextInput::openEditor(OBJ** obj) {
    if (obj == myoh_ && myWindow_) return false;
    if (!myWindow_) makePanel();
    // In front, but without taking the keys from the review, which forwards them here.
    myWindow_->show();
    myWindow_->raise();
    myoh_ = obj;
    return true;
}

void OCRTextInput::closeEditor() {
    if (myWindow_) {
        QObject::disconnect(myTextField_, nullptr, this, nullptr);
        delete myWindow_.data();
    }
    myWindow_ = nullptr;
    myButton_ = nullptr;
    myTextField_ = nullptr;
    last_text_.clear();
    myoh_ = nullptr;
}

void OCRTextInput::hideEditor() {
    if (myWindow_) myWindow_->hide();
    myoh_ = nullptr;
}

bool OCRTextInput::isVisible() const {
    return myWindow_ && myWindow_->isVisible();
}

QString OCRTextInput::stringValue() const {
    return myTextField_ ? myTextField_->text() : QString();
}

void OCRTextInput::setStringValue(const QString& text) {
    if (myTextField_) {
        myTextField_->setText(text);
        QPalette pal = myTextField_->palette();
        const QColor colour =
            !myoh_ ? QColor(Qt::black) : (ocrObjectIsNG(myoh_) ? QColor(Qt::red) : QColor(Qt::blue));
        pal.setColor(QPalette::Text, colour);
        myTextField_->setPalette(pal);
    }
    if (myButton_) myButton_->setEnabled(false);
    last_text_ = text;
}

void OCRTextInput::handleNotification() {
    if (myButton_ && myTextField_) myButton_->setEnabled(myTextField_->text() != last_text_);
}

void OCRTextInput::myAction(QObject* sender) {
    if (ui::tagOf(sender) != kOCRInputSetTag || !myoh_) return;
    std::optional<plist::Dict> param = paramFromObj(myoh_);
    if (!param || ocrInt(*param, "ocr_proc") != 1) return;
    const QString text = stringValue();
    const std::string utf8 = text.toStdString();
    plist::Array results;
    if (auto it = param->find("result_string"); it != param->end() && it->second.array())
        results = *it->second.array();
    for (plist::Value& entry : results) {
        if (!entry.dict()) entry = plist::Dict{};
        (*entry.dict())["ocr_text"] = utf8;
    }
    (*param)["result_string"] = std::move(results);
    last_text_ = text;
    // The operator's text replaces what was read; the verdict and NG code stay as judged.
    setParamToObj(myoh_, &*param);
    if (myButton_) myButton_->setEnabled(false);
}

int OCRTextInput::callFromInLine(char c) {
    if (!isVisible() || !myTextField_) return 0;
    const OCRKeyEdit e =
        ocrEditByKey(myTextField_->text().toStdU16String(), myTextField_->cursorPos, UInt8(c));
    if (e.beep) QApplication::beep();
    myTextField_->setText(QString::fromStdU16String(e.text));
    myTextField_->cursorPos = e.cursor;
    myTextField_->update();
    if (myButton_) myButton_->setEnabled(myTextField_->text() != last_text_);
    if (e.store) myAction(myButton_);
    return 1;
}

SInt16 OCRTextInput::callFromInLine(SInt16 command, QPoint globalPoint) {
    if (!isVisible()) return command;
    QWidget* w = myWindow_.data();
    const QPoint p = w->mapFromGlobal(globalPoint);
    const SInt16 result = w->rect().contains(p) ? SInt16(0) : command;
    for (QObject* o : ui::subviewsOf(w)) {
        auto* b = qobject_cast<QPushButton*>(o);
        if (!b || ui::classNameOf(b) != QLatin1String("NSButton") || !b->isEnabled()) continue;
        if (b->geometry().contains(p)) myAction(b);
        if (!myWindow_) break;
    }
    return result;
}

void OCRTextInput::showObject(OBJ** obj) {
    // The same object again keeps what the operator has typed; a panel the operator closed with
    // its close box comes back with the object's text.
    if (obj == myoh_) {
        if (isVisible()) return;
        hideEditor();
    }
    const std::optional<plist::Dict> param = paramFromObj(obj);
    if (!param || ocrInt(*param, "ocr_proc") != 1) {
        if (isVisible()) hideEditor();
        return;
    }
    const QString text = ocrLastResultText(*param);
    if (!openEditor(obj)) return;
    setStringValue(text);
    if (QWidget* focus = myWindow_->focusWidget()) focus->clearFocus();
    myTextField_->cursorPos = kOCRCursorAtEnd;
    myTextField_->update();
}

} // namespace q7n::matching

namespace {

void ocrShowHide(OBJ** obj) {
    using namespace q7n::matching;
    OCRTextInput& in = OCRTextInput::defaultObject();
    const bool wanted = q7n::prefs::read<UInt32>(kOCRInputPrefOff) == 0 && obj && *obj &&
                        (**obj).kind == kOCRObjectKind && OCR_HasKeyInput() == 2 && isOCRAvaiable() == 2;
    if (!wanted) {
        if (in.isVisible()) in.hideEditor();
        return;
    }
    in.showObject(obj);
}

} // namespace

using q7n::matching::OCRTextInput;

void ShowHideOCRTextInput(OBJ** obj) {
    // A fault in one NG point's panel must not end the review.
    try {
        ocrShowHide(obj);
    } catch (const std::exception& e) {
        DebugPrintfWithTime("ShowHideOCRTextInput: %s", e.what());
    }
}

int OCR_CallFromInLine(char c) {
    return OCRTextInput::defaultObject().callFromInLine(c);
}

SInt16 OCR_CallFromInLine(SInt16 command) {
    return OCRTextInput::defaultObject().callFromInLine(command, QCursor::pos());
}

void ReleaseOCRTextInput() {
    OCRTextInput::defaultObject().closeEditor();
}

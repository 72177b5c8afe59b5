/*
 * Asks the user to name a model variation, either as a sheet on a window or as a blocking
 * application-modal dialog. A change of the text field stores the name and judges again whether OK
 * may be pressed. showAlertWithSheet empties the field, then either returns at once and leaves the
 * outcome to sheetDidEnd, or waits in exec and returns it without a notification. The taken names
 * and the two texts serve one showing only: both ways clear them at the end, so a caller sets them
 * again before the next.
 */
#include "files/panels/variation_name_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "files/variation_menu.h"
#include "platform/cocoa/notification_center.h"

const char* const ModelVariationNameNotification = "ModelVariationNameNotification";

namespace q7n::files {

namespace {

QString sheetText(const char* key) {
    return QString::fromStdString(variationText(key));
}

} // namespace

std::string variationNameOf(const plist::Value& userInfo) {
    const plist::Value* name = userInfo.find("name");
    return name && name->string() ? *name->string() : std::string();
}

ModelVariationInputName::ModelVariationInputName(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ModelVariationInputName"));
    auto* layout = new QVBoxLayout(this);
    message_ = new QLabel(this);
    informative_ = new QLabel(this);
    informative_->setWordWrap(true);
    textField_ = new QLineEdit(this);
    textField_->setFixedSize(200, 20);
    layout->addWidget(message_);
    layout->addWidget(informative_);
    layout->addWidget(textField_);
    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(sheetText("Cancel"), this);
    ok_ = new QPushButton(sheetText("OK"), this);
    ok_->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    layout->addLayout(buttons);
    connect(textField_, &QLineEdit::textChanged, this, &ModelVariationInputName::nameChanged);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void ModelVariationInputName::nameChanged(const QString& text) {
    name_ = text.toStdString();
    // An array that was set but is empty still counts as set: no name is taken then, and the
    // current program's variations are not asked for.
    const std::vector<std::string> taken = variationArray_ ? *variationArray_ : currentVariationNames();
    ok_->setEnabled(variationNameAcceptable(name_, currentProgramNameBytes(), taken));
}

bool ModelVariationInputName::showAlertWithSheet(QWidget* window) {
    message_->setText(messageText_.isEmpty() ? sheetText("input variation name") : messageText_);
    informative_->setText(informativeText_.isEmpty()
                              ? sheetText("Name is omitted when you enter %d or more characters.")
                                    .replace(QStringLiteral("%d"), QString::number(kVariationNameLimit))
                              : informativeText_);
    textField_->clear();
    // clear() emits textChanged only when there was text to remove. On an already empty field this
    // direct call is what resets name_ and judges OK against the names set for this showing.
    nameChanged(QString());
    // The field takes the keyboard as soon as the sheet is up.
    QTimer::singleShot(0, textField_, [this] { textField_->setFocus(); });
    if (window != nullptr) {
        if (parentWidget() != window) setParent(window, windowFlags() | Qt::Sheet);
        setWindowModality(Qt::WindowModal);
        // The connection ends with its first signal. A lasting one would add up over repeated
        // showings, and one OK would then post the name several times.
        connect(this, &QDialog::finished, this, &ModelVariationInputName::sheetDidEnd,
                Qt::SingleShotConnection);
        open();
        return false;
    }
    setWindowModality(Qt::ApplicationModal);
    const bool accepted = exec() == QDialog::Accepted;
    variationArray_.reset();
    messageText_.clear();
    informativeText_.clear();
    return accepted;
}

void ModelVariationInputName::sheetDidEnd(int returnCode) {
    if (returnCode == QDialog::Accepted)
        cocoa::NotificationCenter::defaultCenter().post(ModelVariationNameNotification,
                                                        plist::Dict{{"name", name_}});
    variationArray_.reset();
    messageText_.clear();
    informativeText_.clear();
}

} // namespace q7n::files

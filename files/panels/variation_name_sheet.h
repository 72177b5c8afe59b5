// The sheet that asks for the name of a new model variation: a message, an informative text, a
// text field of 200 x 20 points and the buttons "OK" (default) and "Cancel". "OK" is enabled only
// while the name may be taken (variationNameAcceptable, files/variation_menu.h), checked at every
// change of the text. Accepting posts ModelVariationNameNotification through the notification
// centre (platform/cocoa/notification_center.h) with the user information {"name": the name}.
#pragma once

#include <QDialog>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/property_list.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The notification the sheet posts when a name is accepted.
extern const char* const ModelVariationNameNotification;

namespace q7n::files {

// The accepted name in the notification's user information; empty when it holds none.
std::string variationNameOf(const plist::Value& userInfo);

class ModelVariationInputName : public QDialog {
public:
    explicit ModelVariationInputName(QWidget* parent = nullptr);

    // The names counted as taken; without them the current program's variations are.
    void setVariationArray(std::optional<std::vector<std::string>> names) {
        variationArray_ = std::move(names);
    }
    // Empty: the default texts.
    void setMessageText(const QString& text) { messageText_ = text; }
    void setInformativeText(const QString& text) { informativeText_ = text; }

    // With a window: shows the sheet on it and answers false at once (the end posts the
    // notification on OK). Without: runs it modally and answers whether OK was pressed.
    bool showAlertWithSheet(QWidget* window);

    const std::string& name() const { return name_; }
    QLineEdit* textField() const { return textField_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void nameChanged(const QString& text);
    void sheetDidEnd(int returnCode);

    QLabel* message_ = nullptr;
    QLabel* informative_ = nullptr;
    QLineEdit* textField_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::optional<std::vector<std::string>> variationArray_;
    QString messageText_;
    QString informativeText_;
    std::string name_;
};

} // namespace q7n::files

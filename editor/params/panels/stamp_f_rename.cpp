// The stamp folder rename panel. Invariant: newName_ is the field's text as the stored encoding
// holds it, never longer than the limit.
#include "editor/params/panels/stamp_f_rename.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstdio>

#include "editor/params/stamp_folder_name.h"
#include "editor/tools/edit/stamp_palette_list.h"
#include "model/stamps/stamp_store.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/text_encoding.h"

namespace q7n::params {

namespace {

// Serves as string table name, dialog object name and, when the table gives no title, as the
// window title itself.
constexpr const char* kTable = "StampFRename";
constexpr std::size_t kNameBuffer = 256;

// The field's text in the set-up's encoding; a text that does not convert counts as empty.
std::string encoded(const QString& text) {
    // The empty string also stands for a failed conversion, so callers cannot tell it from a
    // cleared field.
    return enc::fromUTF8(text.toStdString(), GetCurrentEncoding()).value_or(std::string());
}

QString shown(const std::string& bytes) {
    return QString::fromStdString(enc::toUTF8(bytes, GetCurrentEncoding()).value_or(std::string()));
}

} // namespace

// Without an application no widget may be created, so _window stays null and open_StampFRename()
// answers 0.
StampFRename::StampFRename() {
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load StampFRename nib");
        return;
    }
    build();
}

StampFRename::~StampFRename() {
    // The dialog has no parent, so the panel owns it; its field, buttons and layouts go with it.
    delete _window;
}

void StampFRename::build() {
    auto* w = new ui::CloseBoxDialog;
    w->setObjectName(QString::fromLatin1(kTable));
    w->setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    w->closeBox = [this] { windowShouldClose(); };
    input_ = new QLineEdit(w);
    input_->setProperty("tag", int(kRenameField));
    input_->setMinimumWidth(280);
    // textEdited reports the operator's edits only; the setText() in open_StampFRename() does not
    // run the check, so OK stays off until something is typed.
    QObject::connect(input_, &QLineEdit::textEdited, w, [this] { myAction(kRenameField); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (const auto& [title, tag] :
         {std::pair{"Cancel", int(kRenameCancel)}, std::pair{"OK", int(kRenameOK)}}) {
        auto* b = new QPushButton(QString::fromLatin1(title), w);
        b->setProperty("tag", tag);
        buttons->addWidget(b);
        // The init-capture copies the tag, as each button must keep its own value after the loop
        // has moved on.
        QObject::connect(b, &QPushButton::clicked, w, [this, tag = tag] { myAction(tag); });
    }
    auto* column = new QVBoxLayout(w);
    column->addWidget(input_);
    column->addLayout(buttons);
    name2name(ui::subviewsOf(w), QString::fromLatin1(kTable));
    w->setWindowTitle(QString::fromStdString(res::localizedString(kTable, kTable).value_or(kTable)));
    _window = w;
}

bool StampFRename::nameCheck() const {
    const char separator = GetSeparateChar_();
    return folderNameAcceptable(newName_, separator, [this](const std::string& name) {
        // Without a list no name counts as already taken.
        if (!list_) return false;
        char text[kNameBuffer] = {};
        std::snprintf(text, sizeof text, "%s", name.c_str());
        return list_->FindSameNameNode(text) != nullptr;
    });
}

void StampFRename::myAction(int tag) {
    switch (tag) {
    case kRenameCancel:
        _window->done(kRenameCancel);
        break;
    case kRenameOK:
        // Tests enable_ again, so an OK that arrives while the name fails leaves the panel open.
        if (enable_) _window->done(kRenameOK);
        break;
    case kRenameField: {
        const std::string typed = encoded(input_->text());
        newName_ = takeFolderNameText(typed, limit_);
        // Cutting only shortens, so comparing sizes is enough. With a limit of 5, four one-byte
        // characters and a two-byte one make 6 bytes; 4 are kept and the field is rewritten.
        // Otherwise it is left alone, since setText() would move the cursor to the end. A text
        // that does not convert gives 0 on both sides: the field keeps it while newName_ is empty.
        if (newName_.size() != typed.size()) {
            const QSignalBlocker quiet(input_);
            input_->setText(shown(newName_));
        }
        enable_ = nameCheck();
        setEnableItem(_window, kRenameOK, enable_);
        break;
    }
    default:
        break;
    }
}

bool StampFRename::windowShouldClose() {
    if (_window) _window->done(kRenameCancel);
    return true;
}

short StampFRename::open_StampFRename(CSpList* list, const char* name, char* result, bool isGroup,
                                      unsigned limit) {
    if (!_window) return 0;
    list_ = list;
    isGroup_ = isGroup;
    limit_ = limit;
    newName_ = name ? name : "";
    // Written before the run, so after a cancel result holds the old name. newName_ is already a
    // copy, so name and result may be the same buffer.
    if (result) std::snprintf(result, kNameBuffer, "%s", newName_.c_str());
    input_->setText(shown(newName_));
    enable_ = false;
    setEnableItem(_window, kRenameCancel, true);
    setEnableItem(_window, kRenameOK, false);
    _window->raise();
    short code = short(_window->exec());
    // Escape ends a QDialog with 0, which callers would read as "no panel"; every end but OK
    // becomes a cancel.
    if (code != kRenameOK) code = kRenameCancel;
    if (code == kRenameOK && result) std::snprintf(result, kNameBuffer, "%s", newName_.c_str());
    _window->hide();
    // The list is borrowed for this run only; the shared panel outlives it.
    list_ = nullptr;
    return code;
}

} // namespace q7n::params

short Open_StampFRename(CSpList* list, const char* name, char* result, unsigned limit) {
    auto* panel = q7n::params::StampFRename::defaultObject();
    return panel->window() ? panel->open_StampFRename(list, name, result, false, limit) : 0;
}

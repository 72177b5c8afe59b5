/*
 * Shows the lighting kinds as a two-column table of previews and names, and runs that window
 * either as a sheet or modally. openEditor refreshes the image worlds, fills the list, marks the
 * asked kind and shows the window; both ways of running end in endOfEditorWithCode, which posts
 * the choice for an accepted sheet. imageController_ is the state behind the table: the table's
 * currentCellChanged signal writes the selected row into it, and showList writes the list back
 * with signals blocked. isSheet_ and modal_ say which way the window runs and so decide how a
 * button, Escape or the close box finishes it.
 */
#include "checks/color/panels/lighting_selection.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_view_step.h"
#include "imaging/formats/argb_images.h"
#include "imaging/tasks/world_copies.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "platform/cocoa/notification_center.h"
#include "platform/resources/resources.h"
#include "ui/panels/tm_utility.h"
#include "ui/qt_images.h"

const char* const EndOfLightingSelectionNotification = "EndOfLightingSelectionNotification";

namespace q7n::color {

namespace {

constexpr const char* kLightingSelectionLayout = "LightingSelection";
// Indexed directly by the kind number, so the order must follow kinds 0 to 5. Each text is both
// the key for the strings table and the name shown when the table has no entry.
constexpr const char* kLightingNameKeys[kLightingLastTableKind + 1] = {
    "None", "Light_Main", "Light_Main+DOAL.", "Light_DOAL.", "Light_Side", "Light_Side+DOAL."};
constexpr int kPreviewColumn = 0;
constexpr int kNameColumn = 1;

// Made by defaultObject and deleted by release; pointers handed out earlier dangle after a
// release.
LightingSelection* gLightingSelection = nullptr;

std::string localized(const char* key) {
    return res::localizedString(key).value_or(key);
}

// The sheet's window: its close box and the Escape key end it as the selection decides.
class LightingSelectionWindow final : public QDialog {
public:
    // Answers whether the window may close, after having ended the running sheet or modal run.
    std::function<bool()> shouldClose;

protected:
    // The base closeEvent is not called: it would call reject() and so run the ending a second
    // time.
    void closeEvent(QCloseEvent* event) override {
        // Only the operator's close box asks; the sheet's own ending closes it without asking.
        if (event->spontaneous() && shouldClose && !shouldClose()) event->ignore();
    }
    // Escape arrives here. The base version is replaced, so the dialog is ended by
    // windowShouldClose alone, with code 0 for a modal run and as Cancel for a sheet.
    void reject() override {
        if (shouldClose) shouldClose();
    }
};

} // namespace

std::string lightingKindName(int kind) {
    if (kind < kLightingNone || kind > kLightingLastTableKind) return {};
    return localized(kLightingNameKeys[kind]);
}

std::string customLightingName(int kind) {
    // Kind 103 gives set index 2. A kind outside 101 to 108 becomes 101, index 0, so the index
    // passed on stays within 0 to 7.
    if (kind < kLightingFirstCustom || kind > kLightingLastCustom) kind = kLightingFirstCustom;
    return config::customSetName(std::size_t(kind - kLightingFirstCustom));
}

std::string LightingStringTransformer::transformedValue(int kind) const {
    // This test comes first, so 109 still gets a custom name (that of 101), while 6 to 100 and
    // negative kinds fall through to the last line.
    if (kind > 100) return customLightingName(kind);
    if (kind >= kLightingNone && kind <= kLightingLastTableKind) return lightingKindName(kind);
    return localized("Chase setting only");
}

const LightingImageEntry* LightingImageController::selection() const {
    // The negative test must come before the cast, which would turn -1 into a huge index. The
    // pointer returned goes stale as soon as content is changed or cleared.
    if (selectionIndex < 0 || std::size_t(selectionIndex) >= content.size()) return nullptr;
    return &content[std::size_t(selectionIndex)];
}

LightingSelection* LightingSelection::defaultObject() {
    // Widgets cannot be created without a QApplication, hence the null answer in that case.
    if (!gLightingSelection && QApplication::instance()) gLightingSelection = new LightingSelection();
    return gLightingSelection;
}

void LightingSelection::release() {
    delete gLightingSelection;
    gLightingSelection = nullptr;
}

LightingSelection::LightingSelection() {
    auto* w = new LightingSelectionWindow();
    w->setObjectName(kLightingSelectionLayout);
    w->setWindowTitle(QStringLiteral("Lighting"));
    w->shouldClose = [this] { return windowShouldClose(); };
    auto* layout = new QVBoxLayout(w);
    tableView_ = new QTableWidget(0, 2, w);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView_->setHorizontalHeaderLabels({QStringLiteral("Image"), QStringLiteral("name")});
    tableView_->verticalHeader()->hide();
    tableView_->horizontalHeader()->setStretchLastSection(true);
    // The row is -1 when the table has no current cell, which is also the controller's value for
    // no selection.
    QObject::connect(tableView_, &QTableWidget::currentCellChanged, w,
                     [this](int row, int, int, int) { imageController_.selectionIndex = row; });
    layout->addWidget(tableView_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const std::pair<SInt32, const char*> titles[2] = {{kLightingSelectionCancel, "Cancel"},
                                                      {kLightingSelectionOK, "OK"}};
    for (const auto& [tag, title] : titles) {
        auto* b = new QPushButton(QString::fromLatin1(title), w);
        b->setProperty("tag", tag);
        // Without this a focused Cancel button would take the Return key; as it is, Return goes to
        // OK, the default button.
        b->setAutoDefault(false);
        if (tag == kLightingSelectionOK) b->setDefault(true);
        QObject::connect(b, &QPushButton::clicked, w, [this, tag = tag] { myAction(tag); });
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    w->resize(420, 520);
    ui::TMUtility::localizeWindow(w, QString());
    window_ = w;
}

LightingSelection::~LightingSelection() {
    // Deleted in the body, before the members go, so that the callbacks that captured this still
    // find them alive.
    delete window_;
}

int LightingSelection::openEditor(int kind, Rect rect, bool isZoomRect, QWidget* window, bool useWantNone,
                                  float angle, std::optional<plist::Value> contextInfo) {
    // A sheet already up keeps its caller; a second opening answers the kind asked.
    if (isOpen() || window_ == nullptr) return kind;
    kindOfWorld_ = kind;
    useWantNone_ = useWantNone;
    // The list has no None row in this case, so kind 0 is replaced by kind 1, which then is also
    // the value returned.
    if (!useWantNone_ && kindOfWorld_ == kLightingNone) kindOfWorld_ = kLightingMain;

    // The lighting image worlds are made current: a fresh live frame, then the DOAL lighting and
    // back to white light.
    doSGIdle(gMainWin, 6);
    // These steps must come before makeLightingImageOf, which cuts its pictures from the worlds
    // brought up to date here.
    VDWorld2WorldToCenter();
    if (SwitchWorld(kLightingMain) != 0) doSGIdleIdle();
    SwitchWorld(kLightingNone);

    makeLightingImageOf(rect, isZoomRect, angle);
    const int preselected = kindOfWorld_;
    if (window != nullptr) {
        contextInfo_ = std::move(contextInfo);
        isSheet_ = true;
        // setParent hides the window and replaces its flags, so the modality and show() have to
        // follow it.
        window_->setParent(window, Qt::Sheet);
        window_->setWindowModality(Qt::WindowModal);
        window_->show();
        window_->raise();
        window_->activateWindow();
        return preselected;
    }
    // Without a parent the window runs modally and tells nobody its choice.
    window_->setParent(nullptr, Qt::Dialog);
    window_->setWindowModality(Qt::ApplicationModal);
    // Set before exec(), so that the buttons and the close box end the loop through done(); the
    // code given there is what exec() returns.
    modal_ = true;
    const int code = window_->exec();
    modal_ = false;
    // isSheet_ is false here, so even code 1 posts nothing; the call just hides the window and
    // empties the list.
    endOfEditorWithCode(code, std::nullopt);
    return preselected;
}

void LightingSelection::makeLightingImageOf(Rect rect, bool isZoomRect, float angle) {
    imageController_.clear();
    // With None offered there are six rows and the row equals the kind; without it there are five
    // and the row is the kind minus 1.
    for (int kind = useWantNone_ ? kLightingNone : kLightingMain; kind <= kLightingLastTableKind; ++kind) {
        LightingImageEntry entry{lightingKindName(kind), kind, nullptr};
        vImage_Buffer buffer{};
        // A kind whose picture cannot be cut keeps its row with a null image, so the rows still
        // line up with the kinds.
        if (GetTarget_vImageBuffer(UInt8(kind), isZoomRect ? 1 : 0, rect, angle, &buffer)) {
            entry.image = vImage2NSImage(&buffer);
            // The pixel memory belongs to this loop and is freed once the picture has been made
            // from it.
            std::free(buffer.data);
        }
        imageController_.content.push_back(std::move(entry));
    }
    // The first row is the fallback and the loop below moves the mark to the matching kind. Kind 3
    // without None ends at index 2; a custom kind such as 103 matches nothing and leaves index 0.
    imageController_.selectionIndex = imageController_.content.empty() ? -1 : 0;
    for (std::size_t i = 0; i < imageController_.content.size(); ++i)
        if (imageController_.content[i].kindOfWorld == kindOfWorld_) imageController_.selectionIndex = int(i);
    showList();
}

void LightingSelection::setImageController(LightingImageController controller) {
    imageController_ = std::move(controller);
    showList();
}

void LightingSelection::showList() {
    if (tableView_ == nullptr) return;
    // Clearing, resizing and selecting can change the current cell, and the signal would then
    // overwrite selectionIndex before it is used below.
    const QSignalBlocker quiet(tableView_);
    tableView_->clearContents();
    tableView_->setRowCount(int(imageController_.content.size()));
    for (std::size_t i = 0; i < imageController_.content.size(); ++i) {
        const LightingImageEntry& e = imageController_.content[i];
        auto* picture = new QTableWidgetItem;
        const QImage image = ui::qImageOfNSImage(e.image);
        if (!image.isNull()) {
            picture->setData(Qt::DecorationRole, QPixmap::fromImage(image));
            // A picture 60 pixels high gets a row of 64, one of 12 pixels a row of 24.
            tableView_->setRowHeight(int(i), std::max(image.height(), 20) + 4);
        }
        tableView_->setItem(int(i), kPreviewColumn, picture);
        tableView_->setItem(int(i), kNameColumn, new QTableWidgetItem(QString::fromStdString(e.name)));
    }
    if (imageController_.selectionIndex >= 0) tableView_->selectRow(imageController_.selectionIndex);
}

void LightingSelection::selectEntry(int index) {
    if (index < 0 || std::size_t(index) >= imageController_.content.size()) return;
    // Stored directly as well, so that the choice holds even when there is no table to send its
    // signal.
    imageController_.selectionIndex = index;
    if (tableView_) tableView_->selectRow(index);
}

void LightingSelection::myAction(SInt32 tag) {
    if (tag == kLightingSelectionOK)
        endWith(1);
    else if (tag == kLightingSelectionCancel)
        endWith(0);
}

// Does nothing when neither flag is set, so a request to end a window that is not up has no
// effect.
void LightingSelection::endWith(int code) {
    if (modal_) {
        // The modal run returns the code to openEditor, which ends the editor.
        window_->done(code);
    } else if (isSheet_) {
        const std::optional<plist::Value> context = std::move(contextInfo_);
        // A moved-from optional still counts as holding a value, so it is emptied explicitly; the
        // next sheet must not inherit this context.
        contextInfo_.reset();
        // Whoever waits for the sheet hears of its end once the notification is out.
        window_->done(code);
        sheetDidEnd(code, context);
    }
}

void LightingSelection::sheetDidEnd(int returnCode, const std::optional<plist::Value>& contextInfo) {
    endOfEditorWithCode(returnCode, contextInfo);
}

void LightingSelection::endOfEditorWithCode(int code, const std::optional<plist::Value>& contextInfo) {
    const bool sheet = isSheet_;
    // Cleared before the notification goes out: isOpen() must be false by then, or a receiver that
    // reopens the sheet would be turned away.
    isSheet_ = false;
    // Whether this holds a value also decides whether anything is posted at the end.
    std::optional<plist::Dict> userInfo;
    if (code == 1 && sheet) {
        // No entry selected: the notification carries no information.
        userInfo.emplace();
        // The chosen entry is read here because the clear() below destroys it.
        if (const LightingImageEntry* chosen = imageController_.selection()) {
            (*userInfo)["kindOfWorld"] = chosen->kindOfWorld;
            if (contextInfo) (*userInfo)["contextInfo"] = *contextInfo;
        }
    }
    // The sheet is put away before the caller hears of it, so that the caller may open it again.
    if (window_) {
        window_->hide();
        // The window is the sheet's own again, whatever becomes of the parent.
        window_->setParent(nullptr, Qt::Dialog);
    }
    // Has to happen before the post: a receiver may reopen the sheet at once, and clearing
    // afterwards would empty its new list.
    imageController_.clear();
    showList();
    if (userInfo)
        cocoa::NotificationCenter::defaultCenter().post(EndOfLightingSelectionNotification, *userInfo);
}

bool LightingSelection::windowShouldClose() {
    if (modal_)
        window_->done(0);
    else if (isSheet_)
        endWith(0);
    // The running sheet or modal run has been ended above, so nothing stands against the window
    // closing.
    return true;
}

} // namespace q7n::color

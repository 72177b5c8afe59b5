/*
 * Runs the learned-difference panels for a node and keeps its image worlds alive while they are
 * open. The parameter panel is shown in a loop: its result code either opens a further panel and
 * comes round again, or ends the loop. The mask and rectangle panels can also be opened directly,
 * and with a callback the node and the caller's callback wait in pendingRects_ until the panel
 * reports its end. The plain functions at the end forward to the one shared controller and, apart
 * from initializeCocoa, which makes it, answer 0 while there is none.
 */
#include "checks/learndiff/panels/learndiff_panel_controller.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "checks/learndiff/panels/learndiff_mask_panel.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "ui/panels/modal_window.h"
#include "ui/panels/panel_pieces.h"

namespace q7n::learndiff {

namespace {

// The panels keep the main run loop's due timers firing this often while they run modally.
constexpr int kIdleMillis = 100;

// Set by the constructor and cleared by the destructor of the instance it points to. It does not
// own the controller.
LearnDiffController* gSharedController = nullptr;

} // namespace

// ---- The re-learn count sheet ------------------------------------------------------------------

InputCountController::InputCountController() {
    // The dialog has no parent, so the destructor has to delete it. The connections below use the
    // window as their context and end with it.
    auto* window = new ui::CloseBoxDialog();
    window->setObjectName(QStringLiteral("InputCount"));
    // The close box counts as Cancel, so closing the sheet leaves the count unchanged.
    window->closeBox = [this] { cancel(); };
    strMessage = new QLabel(window);
    strMessage->setProperty("tag", kInputCountMessageTag);
    strMessage->setWordWrap(true);
    strInputValue = new QLineEdit(window);
    strInputValue->setProperty("tag", kInputCountValueTag);
    QPushButton* cancelBtn = ui::taggedButton(window, kInputCountCancelTag, "Cancel");
    QPushButton* okBtn = ui::taggedButton(window, kInputCountOKTag, "OK");
    okBtn->setDefault(true);
    QObject::connect(cancelBtn, &QPushButton::clicked, window, [this] { cancel(); });
    QObject::connect(okBtn, &QPushButton::clicked, window, [this] { ok(); });
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(cancelBtn);
    buttons->addWidget(okBtn);
    auto* column = new QVBoxLayout(window);
    column->addWidget(strMessage);
    column->addWidget(strInputValue);
    column->addLayout(buttons);
    myWindow = window;
}

InputCountController::~InputCountController() {
    // The QPointer is null if the dialog is already gone, and deleting null does nothing. The
    // label, field and buttons go with the dialog as its children.
    delete myWindow.data();
}

Boolean InputCountController::InputCount(UInt16* count) {
    // A set loop_ means the sheet is already running; a nested request is refused rather than run
    // a second loop on the same window.
    if (!myWindow || !count || loop_) return 0;
    strInputValue->setText(QString::number(*count));
    const std::string message = res::localizedString("reLearnInputMessage").value_or("reLearnInputMessage");
    strMessage->setText(QString::fromStdString(message));
    // ok() and cancel() end this run through loop_ with 1 and 0. The lambda selects the shown
    // count, so that typing replaces it.
    const int code = ui::runModalWindow(*myWindow, loop_, kIdleMillis, [this] {
        strInputValue->selectAll();
        strInputValue->setFocus();
    });
    myWindow->hide();
    // Codes other than 1 leave *count as it was. After OK, 65537 is stored as 1, and text that is
    // not a number as 0, which is what toLongLong gives for it.
    if (code != 1) return 0;
    // The field's integer value, its low 16 bits as the stored count.
    *count = UInt16(strInputValue->text().trimmed().toLongLong());
    return 1;
}

void InputCountController::ok() {
    if (loop_) loop_->exit(1);
}

void InputCountController::cancel() {
    if (loop_) loop_->exit(0);
}

// ---- The controller ----------------------------------------------------------------------------

LearnDiffController* LearnDiffController::sharedController() {
    return gSharedController;
}

LearnDiffController::LearnDiffController() {
    // The panels are windows: without an application object none can be built.
    loaded_ = QApplication::instance() != nullptr;
    if (loaded_)
        InputReLearnCount = new InputCountController();
    else
        DebugPrintfWithTime("failed to load Cocoa nib");
    // The object becomes the shared instance even when nothing could be built; requests then stop
    // at the loaded_ test.
    gSharedController = this;
}

LearnDiffController::~LearnDiffController() {
    delete InputReLearnCount;
    // If another instance has become the shared one meanwhile, the pointer is left to it.
    if (gSharedController == this) gSharedController = nullptr;
}

void LearnDiffController::testBtn() {
    // With a null node the request returns 0 before it makes image worlds, so no panel opens.
    paramSetupPanel(nullptr);
}

Boolean LearnDiffController::paramSetupPanel(ULearnDiff* node) {
    if (!loaded_ || !node) return 0;
    node->vImage_MakeGWorlds();
    short code = kParamCancel;
    // Each further panel returns here and the parameter panel reads the node afresh, so changes
    // made in between are shown. Codes that open nothing leave through the break, and the release
    // below stays paired with the one vImage_MakeGWorlds above.
    for (;;) {
        code = runParamPanel(node);
        if (code == kParamEditMask)
            runRectsPanel(node, kRectsModeMask, 0, nullptr, nullptr);
        else if (code == kParamShowInfo)
            runRectsPanel(node, kRectsModeDetails, 0, nullptr, nullptr);
        else if (code == kParamExtraRects)
            runRectsPanel(node, kRectsModeRects, 1, nullptr, nullptr);
        else if (code == kParamReLearn)
            reLearnCount(node);
        else
            break;
    }
    node->vImage_ReleaseGWorlds();
    return Boolean(code == kParamOK);
}

void LearnDiffController::reLearnCount(ULearnDiff* node) {
    if (!InputReLearnCount) return;
    UInt16 count = node->GetAddLearnCount();
    if (!InputReLearnCount->InputCount(&count)) return;
    // Every node of the list learns the further images, not only the one edited.
    if (ULearnDiffMaster* list = node->GetMaster())
        list->SetAddLearnCount(count);
    else
        node->AddLearnCount(count);
}

UInt8 LearnDiffController::MasterParamSetupPanel(ULearnDiffMaster* list) {
    if (!loaded_ || !list) return 0;
    // A nonzero answer is not only OK: a run ended by Re-learn, for example, gives 7.
    return UInt8(runMasterParamPanel(list) & 0xFF);
}

UInt8 LearnDiffController::runRects(ULearnDiff* node, UInt16 mode, UInt8 editable, LearnDiffCallBack callBack,
                                    void* param) {
    // There is room for one pending panel, so while one is open even a modal request through here
    // is refused.
    if (!loaded_ || !node || pendingRects_) return 0;
    node->vImage_MakeGWorlds();
    if (!callBack) {
        const UInt8 result = runRectsPanel(node, mode, editable, nullptr, nullptr);
        node->vImage_ReleaseGWorlds();
        return result;
    }
    // With a callback the panel stays open after this returns and goes on showing and editing the
    // node's worlds: they are released when the panel reports its end, not before.
    pendingRects_ = PendingRects{node, callBack, param};
    // endOfRects goes in place of the caller's callback, so that the worlds are released before
    // the caller hears of the end. The entry is stored first because endOfRects ignores an end
    // that finds none.
    const UInt8 result = runRectsPanel(node, mode, editable, endOfRects, this);
    const RectsSetup2Controller* panel = ui::SharedPanel<RectsSetup2Controller>::shared();
    const bool open = panel && panel->window() && panel->window()->isVisible();
    // A refused opening, such as a node without a learned image, reports no end, so the entry and
    // the worlds are given up here. If the end was already reported during the call, the entry is
    // empty and the worlds are not released a second time.
    if (!open && pendingRects_) {
        pendingRects_.reset();
        node->vImage_ReleaseGWorlds();
    }
    return result;
}

SInt32 LearnDiffController::endOfRects(SInt32 code, void* self) {
    auto* controller = static_cast<LearnDiffController*>(self);
    if (!controller->pendingRects_) return 0;
    // Copied and cleared before the callback runs, so that the callback can open the next panel
    // without being refused by runRects.
    const PendingRects ended = *controller->pendingRects_;
    controller->pendingRects_.reset();
    ended.node->vImage_ReleaseGWorlds();
    return ended.callBack(code, ended.param);
}

UInt8 LearnDiffController::rectsSetupPanel(ULearnDiff* node, UInt8 editable, LearnDiffCallBack callBack,
                                           void* callBackParam) {
    return runRects(node, kRectsModeRects, editable, callBack, callBackParam);
}

UInt8 LearnDiffController::paintDiffPanel(ULearnDiff* node, LearnDiffCallBack callBack, void* callBackParam) {
    return runRects(node, kRectsModeMask, 0, callBack, callBackParam);
}

// ---- Plain functions ---------------------------------------------------------------------------

SInt32 initializeCocoa(LearnDiffCallBack callBack) {
    // A second call finds the controller and only replaces its callback.
    LearnDiffController* controller = LearnDiffController::sharedController();
    if (!controller) controller = new LearnDiffController(); // kept for the run
    controller->setCallBack(callBack);
    return 0;
}

Boolean ParamSetup(ULearnDiff* node) {
    LearnDiffController* controller = LearnDiffController::sharedController();
    return controller ? controller->paramSetupPanel(node) : Boolean(0);
}

UInt8 MasterParamSetup(ULearnDiffMaster* list) {
    LearnDiffController* controller = LearnDiffController::sharedController();
    return controller ? controller->MasterParamSetupPanel(list) : UInt8(0);
}

UInt8 RectsSetup(ULearnDiff* node, UInt8 editable, LearnDiffCallBack callBack, void* callBackParam) {
    LearnDiffController* controller = LearnDiffController::sharedController();
    return controller ? controller->rectsSetupPanel(node, editable, callBack, callBackParam) : UInt8(0);
}

UInt8 PaintDiffPanel(ULearnDiff* node, LearnDiffCallBack callBack, void* callBackParam) {
    LearnDiffController* controller = LearnDiffController::sharedController();
    return controller ? controller->paintDiffPanel(node, callBack, callBackParam) : UInt8(0);
}

} // namespace q7n::learndiff

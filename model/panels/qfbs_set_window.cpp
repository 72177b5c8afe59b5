// The NG-count and continuous-NG settings window.
#include "model/panels/qfbs_set_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "camera/live_view_step.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/modal_window.h"
#include "ui/panels/my_ditl.h"

namespace q7n::panels {

namespace {

// Runs one reusable settings window as a modal question. Each run fills the controls from the
// settings of the given object, waits in an event loop, gathers the controls back into a settings
// record and hands it on together with the button's tag. The settings_ member carries the values
// that have no control through the run, and loop_ marks a run in progress. Controls must be filled
// while the window is hidden, because visibility is what separates the operator's switching from
// the filling.
enum QfbsTag { kQfbsOK = 1, kQfbsCancel = 2 };

QSpinBox* qfbsSpin(QWidget* parent, int low, int high) {
    auto* spin = new QSpinBox(parent);
    // The range must be set before any value: a new QSpinBox runs from 0 to 99 and would clamp
    // larger settings.
    spin->setRange(low, high);
    return spin;
}

} // namespace

QFBS_Set::QFBS_Set(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("QFBS_Set"));
    setWindowTitle(QStringLiteral("QFBS_Window"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    onOff_ = new QCheckBox(QStringLiteral("Effectively"), this);
    lineStop_ = new QCheckBox(QStringLiteral("StopConveyor"), this);
    ngs_ = qfbsSpin(this, 0, 2147483647);
    ngsTTL_ = qfbsSpin(this, 0, 2147483647);
    manyNGStop_ = qfbsSpin(this, 0, 2147483647);
    continuousNGEN_ = new QCheckBox(QStringLiteral("Constant_NGEN"), this);
    // Unlike the three count fields, this one accepts negative numbers.
    continuousNGNum_ = qfbsSpin(this, -2147483647, 2147483647);
    stampName_ = new QLabel(this);
    form->addRow(new QLabel(QStringLiteral("NG_Tend"), this), onOff_);
    form->addRow(QString(), lineStop_);
    form->addRow(new QLabel(QStringLiteral("CountNG"), this), ngs_);
    form->addRow(new QLabel(QStringLiteral("TotalNG"), this), ngsTTL_);
    form->addRow(new QLabel(QStringLiteral("StopConveyor"), this), manyNGStop_);
    form->addRow(new QLabel(QStringLiteral("Constant_NG"), this), continuousNGEN_);
    form->addRow(new QLabel(QStringLiteral("Constant_NGNum"), this), continuousNGNum_);
    form->addRow(QString(), stampName_);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("cancel"), this);
    auto* ok = new QPushButton(QStringLiteral("ok"), this);
    cancel->setProperty("tag", int(kQfbsCancel));
    ok->setProperty("tag", int(kQfbsOK));
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    for (QPushButton* b : {cancel, ok})
        connect(b, &QPushButton::clicked, this, [this, b] { myAction(q7n::ui::tagOf(b)); });
    // toggled also fires when setUpArray calls setChecked with a changed state, so the handler has
    // to tell the two cases apart.
    connect(continuousNGEN_, &QCheckBox::toggled, this, [this](bool on) { previewContinuousNG(on); });
    q7n::ui::MyDITL ditl;
    ditl.name2name(q7n::ui::subviewsOf(this), QStringLiteral("QFBS_Set"));
}

QFBS_Set* QFBS_Set::sharedController() {
    // Kept until the process ends, like every panel of the application.
    static QFBS_Set* window = nullptr;
    // A QWidget cannot be made without an application object. Null is returned then, and a later
    // call can still create the window.
    if (!window && QGuiApplication::instance()) window = new QFBS_Set();
    return window;
}

// The spin boxes clamp what they are given: a stored ngs of -1 would show as 0 and be collected as
// 0.
void QFBS_Set::setUpArray(OBJ** selected) {
    settings_ = setUpQFBSSettings(selected);
    onOff_->setChecked(settings_.onOff);
    lineStop_->setChecked(settings_.lineStop != 0);
    lineStop_->setEnabled(settings_.lineStopEN);
    manyNGStop_->setValue(int(settings_.manyNGStop));
    manyNGStop_->setEnabled(settings_.manyNGStopEN);
    ngs_->setValue(int(settings_.ngs));
    ngsTTL_->setValue(int(settings_.ngsTTL));
    continuousNGEN_->setChecked(settings_.continuousNGEN != 0);
    continuousNGNum_->setValue(int(settings_.continuousNGNum));
    continuousNGNum_->setEnabled(settings_.continuousNG);
    stampName_->setText(QString::fromStdString(settings_.stampName));
}

void QFBS_Set::previewContinuousNG(bool on) {
    // Only the operator's switching while the window is shown; filling the window does not.
    if (!isVisible()) return;
    // Read before the temporary write, since this copy is what brings the setting back.
    const SInt32 stored = q7n::prefs::read<SInt32>(kPrefContinuousNGShown);
    q7n::prefs::write<SInt32>(kPrefContinuousNGShown, on ? 1 : 0);
    // The redraw has to run between the two writes. With 0 stored and the box switched on, it sees
    // 1, and 0 is back afterwards.
    doSGIdle(gMainWin, 0);
    Button85();
    q7n::prefs::write<SInt32>(kPrefContinuousNGShown, stored);
}

QFBSSettings QFBS_Set::collected() const {
    // Starting from settings_ keeps the fields without an editable control, such as stampName and
    // the enable flags.
    QFBSSettings s = settings_;
    s.onOff = onOff_->isChecked();
    s.lineStop = lineStop_->isChecked() ? 1 : 0;
    s.manyNGStop = manyNGStop_->value();
    s.ngs = ngs_->value();
    s.ngsTTL = ngsTTL_->value();
    s.continuousNGEN = continuousNGEN_->isChecked() ? 1 : 0;
    s.continuousNGNum = continuousNGNum_->value();
    return s;
}

short QFBS_Set::open_QFBS_Set_Win(OBJ** selected) {
    // A nested call must not refill the controls the operator is editing.
    if (loop_) return 0;
    setUpArray(selected);
    // Cancel is the preset, so a loop that ends without a button counts as cancelled.
    result_ = kQfbsCancel;
    ui::runModalWindow(*this, loop_);
    hide();
    // Called after Cancel too; result_ tells the callee which button ended the run.
    reSetUpQFBSSettings(collected(), result_);
    return result_;
}

void QFBS_Set::myAction(int tag) {
    if (tag != kQfbsOK && tag != kQfbsCancel) return;
    // Stored before the loop is left, because open_QFBS_Set_Win reads result_ and not the loop's
    // exit code.
    result_ = short(tag);
    if (loop_) loop_->exit(tag);
}

void QFBS_Set::closeEvent(QCloseEvent* event) {
    if (loop_) {
        myAction(kQfbsCancel);
        // The close is refused during a run: leaving the loop is enough, and open_QFBS_Set_Win
        // hides the window itself.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace q7n::panels

long doQFBSSetting(WindowPtr) {
    // The chosen button is not passed on; the return is 0 for OK and Cancel alike.
    if (auto* window = q7n::panels::QFBS_Set::sharedController()) window->open_QFBS_Set_Win(gSelObj);
    return 0;
}

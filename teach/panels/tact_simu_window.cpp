// The tact simulation window: a view over teach/tact_simu.h.
#include "teach/panels/tact_simu_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"
#include "platform/ui/alerts.h"
#include "ui/panels/tm_utility.h"

namespace q7n::teach {
namespace {

// The values are column indexes and must keep the order of the header labels; kTactColumns is
// their count.
enum TactColumn { kTactName, kTactUse, kTactTime, kTactHideA, kTactHideB, kTactColumns };

// Set by Open_TactSimu_Win and cleared by endTactSimulation; it blocks a second window while one
// is up.
bool& openFlag() {
    static bool open = false;
    return open;
}

// Follows the living window: the constructor sets it and the destructor clears it, so it is null
// before the first opening.
TactSimu*& sharedTact() {
    static TactSimu* controller = nullptr;
    return controller;
}

QByteArray tactText(const char* key) {
    return ui::TMUtility::localizedStringForKey(QString::fromUtf8(key), QStringLiteral("TactSimu")).toUtf8();
}

void setSimulating(bool on) {
    prefs::write<SInt32>(kPrefSimulateMoveTime, on ? 1 : 0);
}

// The window is gone however it ended: the menu may open it again and the machine moves in real
// time.
void endTactSimulation() {
    setSimulating(false);
    openFlag() = false;
}

QTableWidgetItem* checkItem(int on) {
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return item;
}

} // namespace

TactSimu::TactSimu() : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("TactSimu"));
    setWindowTitle(QStringLiteral("Tact simulation"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    mTable_ = new QTableWidget(0, kTactColumns, this);
    mTable_->setHorizontalHeaderLabels({QStringLiteral("Stamp"), QStringLiteral("Use"),
                                        QStringLiteral("Time"), QStringLiteral("A"), QStringLiteral("B")});
    mTable_->verticalHeader()->hide();
    mTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(mTable_, 1);
    connect(mTable_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // showRows and the lines below change items themselves, which fires this signal again;
        // filling_ stops that from writing back into the model.
        if (filling_) return;
        const auto row = std::size_t(item->row());
        const bool checked = item->checkState() == Qt::Checked;
        // hideB is always the opposite of hideA, whichever of the two was ticked.
        if (item->column() == kTactHideA) model_.setHideA(row, checked ? 1 : 0);
        // Ticking B is stored as hideA 0, unticking it as hideA 1; both cells are then redrawn
        // from the model so that the pair shows what it holds.
        if (item->column() == kTactHideB) model_.setHideA(row, checked ? 0 : 1);
        if (row >= model_.rows.size()) return;
        filling_ = true;
        mTable_->item(item->row(), kTactHideA)
            ->setCheckState(model_.rows[row].hideA ? Qt::Checked : Qt::Unchecked);
        mTable_->item(item->row(), kTactHideB)
            ->setCheckState(model_.rows[row].hideB ? Qt::Checked : Qt::Unchecked);
        filling_ = false;
    });
    auto* row = new QHBoxLayout;
    mABradio_ = new QButtonGroup(this);
    const char* const columns[3] = {"All", "Side A", "Side B"};
    for (int c = 0; c < 3; ++c) {
        auto* r = new QRadioButton(QString::fromUtf8(columns[c]), this);
        // The ids 0, 1 and 2 are what checkedId() later hands to preview.
        mABradio_->addButton(r, c);
        row->addWidget(r);
    }
    mABradio_->button(0)->setChecked(true);
    // box picks the receiver, because tags 1 and 2 mean one thing in boxAction and another in
    // dialogAction.
    auto addButton = [&](const char* title, int tag, bool box) {
        auto* b = new QPushButton(QString::fromUtf8(title), this);
        b->setProperty("tag", tag);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this,
                [this, tag, box] { box ? boxAction(tag) : dialogAction(tag); });
        row->addWidget(b);
    };
    addButton("Preview", 1, true);
    addButton("All on A", 2, true);
    addButton("Parameters...", 100, false);
    layout->addLayout(row);

    mTactParamWindow_ = new QDialog(this);
    mTactParamWindow_->setObjectName(QStringLiteral("TactParam"));
    auto* form = new QFormLayout(mTactParamWindow_);
    const char* const labels[3] = {"Speed", "Acceleration", "Extra time"};
    for (int k = 0; k < 3; ++k) {
        mTactParamForm_[k] = new QLineEdit(mTactParamWindow_);
        form->addRow(QString::fromUtf8(labels[k]), mTactParamForm_[k]);
    }
    auto* buttons = new QHBoxLayout;
    for (auto [title, tag] : {std::pair{"Defaults", 3}, std::pair{"Cancel", 2}, std::pair{"OK", 1}}) {
        auto* b = new QPushButton(QString::fromUtf8(title), mTactParamWindow_);
        b->setProperty("tag", tag);
        // Push buttons in a dialog are auto-default unless told otherwise; without this, Enter in
        // a field would press one of them.
        b->setAutoDefault(false);
        // The tag is copied by an init capture, since capturing a structured binding directly is
        // not allowed before C++20.
        connect(b, &QPushButton::clicked, this, [this, tag = tag] { dialogAction(tag); });
        buttons->addWidget(b);
    }
    form->addRow(buttons);
    sharedTact() = this;
}

TactSimu::~TactSimu() {
    // A newer window may already have taken the slot, as a closed one is deleted later; its entry
    // must then stay.
    if (sharedTact() == this) sharedTact() = nullptr;
}

TactSimu* TactSimu::getSharedController() {
    return sharedTact();
}

void TactSimu::showRows() {
    filling_ = true;
    mTable_->setRowCount(int(model_.rows.size()));
    for (int r = 0; r < int(model_.rows.size()); ++r) {
        const TactRow& row = model_.rows[std::size_t(r)];
        mTable_->setItem(r, kTactName, new QTableWidgetItem(QString::fromStdString(row.stamp_name)));
        mTable_->setItem(r, kTactUse, new QTableWidgetItem(QString::number(row.use_num)));
        mTable_->setItem(r, kTactTime, new QTableWidgetItem(QString::number(row.spend_time, 'f', 3)));
        mTable_->setItem(r, kTactHideA, checkItem(row.hideA));
        mTable_->setItem(r, kTactHideB, checkItem(row.hideB));
    }
    filling_ = false;
}

int TactSimu::open_TactSimu_Win() {
    setSimulating(true);
    model_.buildRows();
    showRows();
    show();
    raise();
    activateWindow();
    return 0;
}

int TactSimu::show_TactSimu_Win() {
    show();
    raise();
    activateWindow();
    return 1;
}

// Tag 2 first changes the assignment and then previews like tag 1, so the table is redrawn from
// the new state. Other tags do nothing.
void TactSimu::boxAction(int tag) {
    if (tag == 2) model_.assignAllToA();
    if (tag != 1 && tag != 2) return;
    model_.preview(mABradio_->checkedId());
    showRows();
}

void TactSimu::showParams(const TactParams& p) {
    mTactParamForm_[0]->setText(QString::number(p.speed));
    mTactParamForm_[1]->setText(QString::number(p.acceleration, 'g', 6));
    mTactParamForm_[2]->setText(QString::number(p.extra, 'g', 6));
}

void TactSimu::dialogAction(int tag) {
    switch (tag) {
    case 1: {
        TactParams p;
        // Text that is not a number reads as 0. The speed is a whole number, so 2.5 also reads as
        // 0 here, while the other two fields accept decimals.
        p.speed = mTactParamForm_[0]->text().toLong();
        p.acceleration = mTactParamForm_[1]->text().toDouble();
        p.extra = mTactParamForm_[2]->text().toDouble();
        writeTactParams(p);
        mTactParamWindow_->done(1);
        break;
    }
    case 2:
        mTactParamWindow_->done(2);
        break;
    case 3:
        // The defaults are stored at once, not on OK; a Cancel afterwards does not bring the old
        // values back.
        writeTactParams(defaultTactParams());
        showParams(readTactParams());
        break;
    case 100:
        // The fields are refilled from the stored parameters on each opening, so edits left by a
        // Cancel disappear. exec() returns once tag 1 or 2 calls done() or the dialog is closed.
        showParams(readTactParams());
        mTactParamWindow_->exec();
        mTactParamWindow_->hide();
        show_TactSimu_Win();
        break;
    default:
        break;
    }
}

// The first alert answers 1 for Cancel and -1 for the division; anything else ends plainly.
// Choosing the division asks once more, and only 1 goes on. The model is told in both endings,
// with DivideABside(false) for the plain one.
bool TactSimu::windowShouldClose() {
    const QByteArray question = tactText("Choose termination.");
    const QByteArray cancel = tactText("Cancel"), plain = tactText("Just like this, end"),
                     divide = tactText("Divide it on the AB side.");
    const int answer = _Q7N_NSRunAlertPanel(question.constData(), "", cancel.constData(), plain.constData(),
                                            divide.constData());
    if (answer == 1) return false;
    const bool dividing = answer == -1;
    if (dividing) {
        const QByteArray sure = tactText("Is distribution good though it can't be canceled?");
        const QByteArray ok = tactText("OK");
        if (_Q7N_NSRunAlertPanel(sure.constData(), "", ok.constData(), cancel.constData(), "") != 1)
            return false;
    }
    model_.DivideABside(dividing);
    endTactSimulation();
    return true;
}

void TactSimu::closeEvent(QCloseEvent* event) {
    if (!windowShouldClose()) {
        event->ignore();
        return;
    }
    event->accept();
    hide();
    // Deletion waits for the event loop, since this object is still handling its own event;
    // WA_DeleteOnClose is off, so Qt does not delete it as well.
    deleteLater();
}

int Open_TactSimu_Win(void*) {
    // The flag decides, not the window pointer: a window that is closed but not yet deleted does
    // not block a new one.
    if (openFlag()) return 0;
    openFlag() = true;
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load TactSimu nib");
        // Without its window the simulation never ends by closing it: it ends here.
        endTactSimulation();
        return 0;
    }
    // No parent and no owner here: the window frees itself in closeEvent once the closing has been
    // accepted.
    auto* window = new TactSimu;
    window->open_TactSimu_Win();
    return 0;
}

bool isOpen_TactSimu_Win() {
    return openFlag();
}

} // namespace q7n::teach

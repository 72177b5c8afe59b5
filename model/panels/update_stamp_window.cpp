// The stamp update window over the panel model of the stamp merge.
#include "model/panels/update_stamp_window.h"

#include <QCloseEvent>
#include <QColor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/panels/modal_window.h"
#include "ui/panels/my_ditl.h"

namespace q7n::panels {

namespace {

// The idle step keeps running while the window is open, in rounds of a tenth of a second.
constexpr int kIdleRoundMillis = 100;

QAbstractButton* buttonByTag(QWidget* window, int tag) {
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (q7n::ui::tagOf(b) == tag) return b;
    return nullptr;
}

} // namespace

QColor updateStampSelectedColour() {
    return QColor::fromRgbF(0.75f, 0.75f, 1.0f, 1.0f);
}

UpDateStampWindow::UpDateStampWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("UpDateStamp"));
    setWindowTitle(QStringLiteral("Update Stamps"));
    auto* layout = new QVBoxLayout(this);

    table_ = new QTableWidget(0, 1, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Name")});
    table_->horizontalHeaderItem(0)->setData(Qt::UserRole, QStringLiteral("name_cell"));
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(table_);

    auto* radios = new QHBoxLayout;
    auto* all = new QRadioButton(QStringLiteral("Select All"), this);
    auto* none = new QRadioButton(QStringLiteral("Select None"), this);
    all->setProperty("tag", int(UpDateStamp::kSelectAll));
    none->setProperty("tag", int(UpDateStamp::kSelectNone));
    // The radios show the model's state; they are not exclusive among themselves (a click on a
    // row clears both).
    all->setAutoExclusive(false);
    none->setAutoExclusive(false);
    radios->addWidget(all);
    radios->addWidget(none);
    layout->addLayout(radios);

    auto* buttons = new QHBoxLayout;
    auto* ignore = new QPushButton(QStringLiteral("Ignore"), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ignore->setProperty("tag", int(UpDateStamp::kIgnore));
    ok->setProperty("tag", int(UpDateStamp::kOK));
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ignore);
    buttons->addWidget(ok);
    layout->addLayout(buttons);

    for (QAbstractButton* b : {static_cast<QAbstractButton*>(all), static_cast<QAbstractButton*>(none),
                               static_cast<QAbstractButton*>(ignore), static_cast<QAbstractButton*>(ok)})
        connect(b, &QAbstractButton::clicked, this, [this, b] { act(short(q7n::ui::tagOf(b))); });
    connect(table_, &QTableWidget::cellClicked, this, [this](int row, int) { rowClicked(row); });

    q7n::ui::MyDITL ditl;
    ditl.name2name(q7n::ui::subviewsOf(this), QStringLiteral("UpDateStamp"));
    resize(320, 360);
}

void UpDateStampWindow::showPanel() {
    if (!panel_) return;
    const auto& rows = panel_->rows();
    table_->setRowCount(int(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* item = new QTableWidgetItem(QString::fromUtf8(rows[i].name.c_str()));
        item->setData(Qt::BackgroundRole,
                      rows[i].select ? QVariant(updateStampSelectedColour()) : QVariant());
        // A child of one of the program's packs cannot be chosen.
        if (rows[i].invalid) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        table_->setItem(int(i), 0, item);
    }
    if (auto* all = buttonByTag(this, UpDateStamp::kSelectAll)) all->setChecked(panel_->radioAll);
    if (auto* none = buttonByTag(this, UpDateStamp::kSelectNone)) none->setChecked(panel_->radioNone);
}

short UpDateStampWindow::run(UpDateStamp& panel) {
    if (loop_) return 1;
    panel_ = &panel;
    for (int tag : {int(UpDateStamp::kIgnore), int(UpDateStamp::kSelectNone)})
        if (auto* b = buttonByTag(this, tag)) b->setEnabled(!panel.hideIgnoreItem);
    showPanel();
    result_ = 0;
    ui::runModalWindow(*this, loop_, kIdleRoundMillis);
    hide();
    table_->setRowCount(0);
    panel_ = nullptr;
    return result_;
}

void UpDateStampWindow::end(short result) {
    result_ = result;
    if (loop_) loop_->exit(result);
}

void UpDateStampWindow::act(short tag) {
    if (!panel_) return;
    const short result = panel_->myAction(tag);
    if (result != 0) {
        end(result);
        return;
    }
    showPanel();
}

void UpDateStampWindow::rowClicked(int row) {
    if (!panel_ || row < 0) return;
    panel_->click(std::size_t(row));
    showPanel();
    table_->clearSelection();
}

void UpDateStampWindow::closeEvent(QCloseEvent* event) {
    if (loop_ && panel_) {
        // Closing the window ignores the merge.
        end(panel_->windowShouldClose());
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void registerUpDateStampWindow() {
    q7n::hooks::Hooks<q7n::model::StampMergeHooks>::get().runUpDateStamp = [](UpDateStamp& panel) {
        // Made once and kept until the process ends: at exit the toolkit's own state may already
        // be gone, and destroying a window then crashes.
        static UpDateStampWindow* window = nullptr;
        if (!window && QGuiApplication::instance()) window = new UpDateStampWindow();
        // Without a window the preset choice stands, as the merge's own default takes it: the
        // stamps the choice leaves out must still go before the merge reads the codes.
        if (!window) return panel.myAction(UpDateStamp::kOK);
        return window->run(panel);
    };
}

} // namespace q7n::panels

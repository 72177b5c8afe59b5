// The histogram editor's picture list widget over the headless trials.
#include "checks/learndiff/panels/hist_picture_list.h"

#include <QBrush>
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTimer>

#include "checks/learndiff/hist_editor.h"
#include "checks/learndiff/hist_picture_trials.h"
#include "ui/panels/open_save_panels.h"
#include "ui/qt_images.h"

namespace q7n::learndiff {

HistPictureList::HistPictureList(QWidget* parent) : QListWidget(parent), timer_(new QTimer(this)) {
    setViewMode(QListView::IconMode);
    timer_->setInterval(kPictStepMillis);
    connect(timer_, &QTimer::timeout, this, [] { IdleTimer(); });
    // The operator's selection tries the picture; a row the editor set is already its selection.
    connect(this, &QListWidget::currentRowChanged, this, [](int row) {
        if (row != histEditor().pictures.selected()) selectPicture(row);
    });
    HistPictureHooks& h = histPictureHooks();
    h.reloadList = [this] { reload(); };
    h.entryChanged = [this](long row) { showResult(row); };
    h.showSelection = [this](long row) {
        const QSignalBlocker quiet(this);
        setCurrentRow(int(row));
    };
    h.setStepTimer = [this](bool on) {
        if (on)
            timer_->start();
        else
            timer_->stop();
    };
}

HistPictureList::~HistPictureList() {
    HistPictureHooks& h = histPictureHooks();
    h.reloadList = nullptr;
    h.entryChanged = nullptr;
    h.showSelection = nullptr;
    h.setStepTimer = nullptr;
    // Without its timer a stepped run would never end: stop it with the flags known so far.
    if (isPictureStepping()) learndiff::checkByPiclist(false);
}

namespace {

// An entry's result on its item: the percentage in the colour of its flag; nothing before a trial.
void showPictResult(QListWidgetItem* item, const HistPictEntry& e) {
    if (e.plain) {
        item->setText(QString());
        item->setForeground(QBrush());
        return;
    }
    item->setText(QString::number(e.percent));
    item->setForeground(QColor::fromRgbF(float(e.color.red), float(e.color.green), float(e.color.blue)));
}

} // namespace

void HistPictureList::reload() {
    const QSignalBlocker quiet(this);
    clear();
    for (const HistPictEntry& e : histEditor().pictures.entries()) {
        auto* item = new QListWidgetItem;
        const QImage image = ui::qImageOfNSImage(e.pict);
        if (!image.isNull()) item->setIcon(QIcon(QPixmap::fromImage(image)));
        showPictResult(item, e);
        addItem(item);
    }
    setCurrentRow(int(histEditor().pictures.selected()));
}

void HistPictureList::showResult(long row) {
    const std::vector<HistPictEntry>& list = histEditor().pictures.entries();
    QListWidgetItem* it =
        row >= 0 && row < count() && std::size_t(row) < list.size() ? item(int(row)) : nullptr;
    if (it) showPictResult(it, list[std::size_t(row)]);
}

void HistPictureList::checkByPiclist(bool option) {
    learndiff::checkByPiclist(option);
}

bool HistPictureList::loadAction() {
    ui::LoadFileDialog panel;
    panel.canChooseDirectories = true;
    if (!panel.OpenPanel() || !panel.selectedURL) return false;
    loadImage(*panel.selectedURL);
    return true;
}

} // namespace q7n::learndiff

// The monitor window of the programs kept in memory.
#include "files/panels/program_list_monitor.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "files/program_list.h"

// Keeps one floating window showing a text list that a repeating timer refreshes. Each pass
// fetches the lines anew, paints them into an off-screen image and hands a pixmap of it to the
// label, so the list is polled and needs no change notices. OpenPLList creates the window once and
// reuses it.
q7n::panels::PLList* gPLList = nullptr;

namespace q7n::panels {

PLList::PLList(QWidget* parent) : QWidget(parent, Qt::Tool), world_(kWidth, kHeight, QImage::Format_RGB32) {
    setWindowTitle(QString::fromUtf8(kPLListTitle));
    view_ = new QLabel(this);
    view_->setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    timer_ = new QTimer(this);
    timer_->setInterval(kRedrawMilliseconds);
    connect(timer_, &QTimer::timeout, this, [this] { redraw(); });
    timer_->start();
    redraw();
}

PLList::~PLList() {
    // Covers deletion by any route, so that OpenPLList makes a new window instead of using a dead
    // pointer.
    if (gPLList == this) gPLList = nullptr;
}

void PLList::redraw() {
    lines_ = q7n::files::PLListLines();
    world_.fill(Qt::white);
    QPainter painter(&world_);
    painter.setPen(Qt::black);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    painter.setFont(font);
    int y = kLineHeight;
    for (const std::string& line : lines_) {
        painter.drawText(4, y - 4,
                         QString::fromUtf8(line.c_str()).replace(QLatin1Char('\t'), QStringLiteral("    ")));
        y += kLineHeight;
        // With 16-pixel lines and a height of 320 the loop ends after 21 lines; lines_ still holds
        // them all.
        if (y > kHeight + kLineHeight) break;
    }
    painter.end();
    view_->setPixmap(QPixmap::fromImage(world_));
}

} // namespace q7n::panels

void OpenPLList() {
    if (!gPLList) gPLList = new q7n::panels::PLList;
    gPLList->show();
    gPLList->raise();
}

void ClosePLList() {
    delete gPLList;
    gPLList = nullptr;
}

/*
 * Lets the user pick the interrupt timing from a grid of radio buttons and runs as a modal dialog.
 * The constructor loads the stored timing and checks its cell, setPCIDMA spins a local event loop,
 * and endRun records the result and leaves that loop. matrixAction passes a choice on at once,
 * whereas the preference is written after the loop and on OK alone.
 */
#include "calibration/panels/pci_dma_window.h"

#include <QButtonGroup>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "calibration/panels/closing_dialog.h"
#include "camera/cl_emulation.h"
#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"

namespace q7n::calibration {

namespace {

// The cells in order: the left column 100 to 350, the right 400 to 650.
constexpr int kCellTimings[12] = {100, 400, 150, 450, 200, 500, 250, 550, 300, 600, 350, 650};

setPCIDMAVuzo* gOpened = nullptr;

} // namespace

setPCIDMAVuzo::setPCIDMAVuzo() {
    auto dialog = std::make_unique<ClosingDialog>();
    dialog->setObjectName("setPCIDMAVuzo");
    dialog->setWindowTitle("PCI BUS SPEED");
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog->setFixedSize(180, 180);
    // The close box gives the same code as Cancel.
    dialog->closed = [this] { endRun(2); };
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QPoint centre = screen->geometry().center();
        dialog->move(centre.x(), centre.y() - 180);
    }
    auto button = [&](int tag, const char* title, int x) {
        auto* b = new QPushButton(title, dialog.get());
        b->setProperty("tag", tag);
        b->setGeometry(x, 180 - 10 - 25, 68, 25);
        QObject::connect(b, &QPushButton::clicked, dialog.get(), [this, tag] { endRun(tag); });
        return b;
    };
    button(kPCIDMAOK, "OK", 102)->setDefault(true);
    button(kPCIDMACancel, "Cancel", 10);

    timing_ = prefs::read<SInt32>(kPrefPCIDMATiming);
    auto* group = new QButtonGroup(dialog.get());
    group->setExclusive(true);
    for (int cell = 0; cell < 12; ++cell) {
        auto* radio = new QRadioButton(QString::number(kCellTimings[cell]), dialog.get());
        radio->setProperty("tag", cell);
        radio->setProperty("matrix", kPCIDMAMatrix);
        // Cells run across, then down: cell 3 is row 1, column 1, so it sits at x 101, y 25 and
        // reads 450.
        const int row = cell / 2, column = cell % 2;
        radio->setGeometry(20 + column * 81, 180 - 50 - (6 - row) * 21, 80, 20);
        // A stored timing that is not among the twelve leaves the grid with no cell checked.
        radio->setChecked(kCellTimings[cell] == timing_);
        group->addButton(radio, cell);
    }
    // idClicked reports user clicks and not setChecked, so the preset above does not use up the
    // arming click.
    QObject::connect(group, &QButtonGroup::idClicked, dialog.get(), [this](int cell) { matrixAction(cell); });
    window_ = std::move(dialog);
}

setPCIDMAVuzo::~setPCIDMAVuzo() {
    if (gOpened == this) gOpened = nullptr;
}

void setPCIDMAVuzo::matrixAction(int cell) {
    // The first click after setPCIDMA returns here, before timing_ or the board is touched.
    if (oneTime_) {
        oneTime_ = false;
        return;
    }
    if (cell < 0 || cell >= 12) return;
    timing_ = kCellTimings[cell];
    // The capture board's interrupt timing has no driver call on this system: the choice is logged.
    CL_SetInterrupTiming(timing_);
    DebugPrintf("setPCIDMA: interrupt timing %ld\n", timing_);
}

void setPCIDMAVuzo::endRun(int code) {
    result_ = code;
    if (loop_ != nullptr) loop_->exit(code);
}

int setPCIDMAVuzo::setPCIDMA() {
    gOpened = this;
    oneTime_ = true;
    // Starts as Cancel, so a loop that ends without endRun stores nothing.
    result_ = 2;
    window_->show();
    window_->raise();
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    // The loop dies with this call, and endRun tests the pointer before using it.
    loop_ = nullptr;
    if (result_ == kPCIDMAOK) prefs::write<SInt32>(kPrefPCIDMATiming, SInt32(timing_));
    window_->hide();
    gOpened = nullptr;
    return result_;
}

setPCIDMAVuzo* openedPCIDMAVuzo() {
    return gOpened;
}

} // namespace q7n::calibration

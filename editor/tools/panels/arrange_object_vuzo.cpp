// The arrange panel.
#include "editor/tools/panels/arrange_object_vuzo.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>

#include "platform/log/debug_log.h"
#include "platform/ui/alerts.h"
#include "ui/panels/tm_utility.h"

namespace q7n::edit {
namespace {

// The slot is null until the constructor stores its object there. It is returned by reference so
// that the constructor can write it and shared() can read it.
ArrangeObjectVuzo*& gArrangeObjectVuzo() {
    static ArrangeObjectVuzo* panel = nullptr;
    return panel;
}

} // namespace

ArrangeObjectVuzo::ArrangeObjectVuzo() {
    setObjectName(QStringLiteral("ArrangeObjectVuzo"));
    setWindowTitle(QStringLiteral("Arrange"));
    auto* grid = new QGridLayout(this);
    const std::pair<const char*, int> boxes[] = {{"Top", 5},
                                                 {"Vertical centre", 6},
                                                 {"Bottom", 7},
                                                 {"Same height", 8},
                                                 {"Stack vertically", 9},
                                                 {"Left", 10},
                                                 {"Horizontal centre", 11},
                                                 {"Right", 12},
                                                 {"Same width", 13},
                                                 {"Stack horizontally", 14}};
    int k = 0;
    for (auto [title, tag] : boxes) {
        auto* b = new QCheckBox(QString::fromUtf8(title), this);
        b->setProperty("tag", tag);
        // The signal is clicked, not toggled: QCheckBox does not emit clicked for setChecked, so a
        // box set by code is not taken for a user's click.
        connect(b, &QCheckBox::clicked, this, [this, tag = tag] { myAction(tag); });
        // The first five boxes fill column 0 and the next five column 1: "Left" has k = 5 and
        // lands in row 0, column 1. Row 5 is left for the buttons.
        grid->addWidget(b, k % 5, k / 5);
        ++k;
    }
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (auto [title, tag] : {std::pair{"Cancel", 2}, std::pair{"OK", 1}}) {
        auto* b = new QPushButton(QString::fromUtf8(title), this);
        b->setProperty("tag", tag);
        // Push buttons in a QDialog are auto-default, so without this Return could press one of
        // them.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, tag = tag] { myAction(tag); });
        row->addWidget(b);
    }
    grid->addLayout(row, 5, 0, 1, 2);
    gArrangeObjectVuzo() = this;
}

ArrangeObjectVuzo* ArrangeObjectVuzo::shared() {
    return gArrangeObjectVuzo();
}

bool ArrangeObjectVuzo::boxState(short tag) const {
    // getState is not const, hence the casts. Any non-zero state counts as on, a mixed box (-1)
    // included.
    return const_cast<ArrangeObjectVuzo*>(this)->getState(const_cast<ArrangeObjectVuzo*>(this), tag) != 0;
}

void ArrangeObjectVuzo::setBoxState(short tag, bool on) {
    setState(this, tag, on ? 1 : 0);
}

void ArrangeObjectVuzo::makeLogic() {
    // A logic object still held is kept; closePanel drops it, which is what gives the next opening
    // a fresh one.
    if (!logic_) logic_ = std::make_unique<CArrangeObject>(this);
}

short ArrangeObjectVuzo::open_ArrangeObjectVuzo(OBJ** obj) {
    selobj_ = obj;
    if (countSelectedForArrange() < 2) {
        const QByteArray message =
            ui::TMUtility::localizedStringForKey(QStringLiteral("Please choose the frames more than two."),
                                                 QStringLiteral("ArrangeObjectVuzo"))
                .toUtf8();
        _Q7N_NSRunAlertPanel(message.constData(), "", "OK", "", "");
    } else {
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        show();
        raise();
        activateWindow();
        exec();
    }
    // Runs after the alert as well, because ArrangeObject has already made a logic object by then.
    closePanel();
    return 1;
}

void ArrangeObjectVuzo::myAction(int tag) {
    // A click without a logic object does nothing. The 2 only ends exec, whose result is not read;
    // OK and Cancel reach the logic by their tags.
    if (logic_ && logic_->HandleItemHit(short(tag))) done(2);
}

// May run twice for one opening, from closeEvent and then after exec: the second reset finds a
// null pointer, and a hidden panel is left alone.
void ArrangeObjectVuzo::closePanel() {
    logic_.reset();
    if (isVisible()) hide();
}

void ArrangeObjectVuzo::closeEvent(QCloseEvent* event) {
    done(2);
    closePanel();
    event->accept();
}

void ArrangeObjectVuzo::reject() {
    // Escape arrives here. The logic object stays until exec returns and open_ArrangeObjectVuzo
    // calls closePanel.
    done(2);
}

short ArrangeObject() {
    if (!ArrangeObjectVuzo::shared()) {
        if (!QApplication::instance()) {
            DebugPrintfWithTime("failed to load ArrangeObjectVuzo nib");
            return 1;
        }
        // The constructor registers the panel, so the result of new is not needed and shared()
        // finds it below.
        new ArrangeObjectVuzo;
    }
    ArrangeObjectVuzo* panel = ArrangeObjectVuzo::shared();
    // Must come before the opening, since myAction ignores clicks while there is no logic object.
    panel->makeLogic();
    return panel->open_ArrangeObjectVuzo(nullptr);
}

} // namespace q7n::edit

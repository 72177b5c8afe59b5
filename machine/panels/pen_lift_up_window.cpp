// The marking pen's lift-up stroke window, built in code with the tags of its layout.
#include "machine/panels/pen_lift_up_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "machine/pen_lift_up_stroke.h"
#include "platform/resources/resources.h"
#include "ui/shell_port.h"

namespace q7n::machine {

namespace {

// A key without a localized string is shown as it stands.
QString penLiftUpTitle(const char* key) {
    return QString::fromUtf8(res::localizedString(key, "SetMarkPenLiftUpStroke").value_or(key).c_str());
}

} // namespace

// Reads the panel's state once, while building. Later changes made in the panel itself are not
// shown by this window.
PenLiftUpWindow::PenLiftUpWindow(SetMarkPenLiftUpStroke& panel, QWidget* parent)
    : QDialog(parent), panel_(panel) {
    setObjectName("SetMarkPenLiftUpStroke");
    setWindowTitle(penLiftUpTitle("SetMarkPenLiftUpStroke"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(penLiftUpTitle("Lift-up stroke (mm)"), this), 0, 0);
    auto* stroke = new QLineEdit(QString::fromStdString(panel_.strokeText), this);
    // The tag property is what control() searches by.
    stroke->setProperty("tag", int(kLiftUpStroke));
    // textEdited comes from the user's typing, so the panel holds the current text after each
    // keystroke. It is passed on as text and not checked here.
    connect(stroke, &QLineEdit::textEdited, this,
            [this](const QString& text) { panel_.strokeText = text.toStdString(); });
    grid->addWidget(stroke, 0, 1);
    int row = 1;
    for (short tag : {kLiftUpCancel, kLiftUpOK}) {
        auto* b = new QPushButton(penLiftUpTitle(tag == kLiftUpOK ? "OK" : "Cancel"), this);
        b->setProperty("tag", int(tag));
        b->setAutoDefault(false);
        // With auto-default off on both buttons, Enter goes to OK even when Cancel has the focus.
        b->setDefault(tag == kLiftUpOK);
        connect(b, &QPushButton::clicked, this, [this, tag] { clickedTag(tag); });
        grid->addWidget(b, row, tag == kLiftUpOK ? 1 : 0);
    }
    ++row;
    // What lies below the boundary is the marking object's block choice.
    auto* boundary = new QFrame(this);
    boundary->setFrameShape(QFrame::HLine);
    boundary->setProperty("tag", int(kLiftUpBoundary));
    // The buttons are in row 1, the boundary takes row 2, and the increment leaves row 3 for the
    // block choice.
    grid->addWidget(boundary, row++, 0, 1, 2);
    auto* blockLabel = new QLabel(penLiftUpTitle("Marking block"), this);
    grid->addWidget(blockLabel, row, 0);
    auto* blocks = new QComboBox(this);
    blocks->setProperty("tag", int(kLiftUpBlock));
    blocks->setToolTip(QStringLiteral("stroke"));
    for (const std::string& item : panel_.blockMenu) blocks->addItem(QString::fromStdString(item));
    // A negative index means no marked item; the box then stays on the entry Qt selected when the
    // list was filled.
    if (panel_.markedItem >= 0) blocks->setCurrentIndex(panel_.markedItem);
    blocks->setEnabled(!panel_.blockMenu.empty());
    // activated is sent for the user's choice, also when the same entry is picked again. The panel
    // gets the entry's text, not its index.
    connect(blocks, &QComboBox::activated, this,
            [this, blocks](int index) { panel_.blockSelectAction(blocks->itemText(index).toStdString()); });
    grid->addWidget(blocks, row, 1);
    const bool full = panel_.fullHeight;
    // The lower part must be hidden before adjustSize(), since hidden widgets take no room in the
    // layout and the window then ends above the boundary.
    boundary->setVisible(full);
    blockLabel->setVisible(full);
    blocks->setVisible(full);
    adjustSize();
    // The panel's top left corner at the mouse, raised by half its height.
    const QPoint mouse = QCursor::pos();
    // With the mouse at y = 500 and a height of 200 the top is at 400. The height is right only
    // after adjustSize().
    move(mouse.x(), mouse.y() - height() / 2);
}

// A widget without a tag reads as 0, so 0 cannot serve as a control's tag.
QWidget* PenLiftUpWindow::control(int tag) const {
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("tag").toInt() == tag) return w;
    return nullptr;
}

// The panel decides whether the run ends: 0 keeps the window open, another value becomes the
// result of exec().
void PenLiftUpWindow::clickedTag(int tag) {
    const int result = panel_.myAction(short(tag));
    if (result != 0) done(result);
}

void PenLiftUpWindow::closeEvent(QCloseEvent* event) {
    // QDialog's own handling would end the run with 0; here the caller gets the Cancel result.
    event->ignore();
    done(kLiftUpCancel);
}

void registerPenLiftUpWindow() {
    // Runs the window on the stack over the current panel object, which must exist until exec()
    // returns. Without a panel the answer is Cancel.
    hooks::Hooks<PenLiftUpHooks>::get().runPenLiftUpPanel = [] {
        if (!gSetMarkPenLiftUpStroke) return int(kLiftUpCancel);
        PenLiftUpWindow window(*gSetMarkPenLiftUpStroke);
        window.setWindowFlag(Qt::WindowStaysOnTopHint);
        return window.exec();
    };
    ui::shellPort().Open_SetMarkPenLiftUpStroke = [](OBJ** object) {
        return long(Open_SetMarkPenLiftUpStroke(object));
    };
}

} // namespace q7n::machine

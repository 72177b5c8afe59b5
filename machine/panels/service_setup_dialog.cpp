// The set-up dialog's window: the item list of dialog 155 placed by its rectangles, then the
// dialog's own additions (a taller window, items 2 and 6 moved down, items 24 to 26).
#include "machine/panels/service_setup_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include <fstream>
#include <nlohmann/json.hpp>

#include "machine/service_setup.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::machine {

namespace {

// Kinds of the dialog item list.
constexpr int kItemButton = 4;
constexpr int kItemCheckBox = 5;

// The defaults, kind 0 with an empty rectangle and text, stand for a list entry that could not be
// read; makeItem() turns it into an empty label.
struct SetupDialogItem {
    int kind = 0;
    QRect rect;
    QString text;
};

// Parsing is told not to throw, so a missing file and broken JSON both end at the array test and
// give an empty list.
std::vector<SetupDialogItem> loadDialogItems(int id) {
    std::vector<SetupDialogItem> items;
    std::ifstream in(res::file("DITL", id));
    const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_array()) {
        DebugPrintf("failed to load dialog %d\n", id);
        return items;
    }
    for (const auto& e : j) {
        SetupDialogItem item;
        if (e.is_object() && e.contains("rect") && e["rect"].is_array() && e["rect"].size() == 4) {
            const auto& r = e["rect"];
            // The list stores top, left, bottom, right, while QRect takes left, top, width,
            // height: 10, 20, 30, 100 becomes QRect(20, 10, 80, 20). The four values must be
            // numbers.
            const int top = r[0].get<int>(), left = r[1].get<int>(), bottom = r[2].get<int>(),
                      right = r[3].get<int>();
            item.rect = QRect(left, top, right - left, bottom - top);
            item.kind = e.value("kind", 0);
            item.text = QString::fromUtf8(e.value("text", std::string()).c_str());
        }
        // Added even when the entry was unreadable, because the position in the list is the item
        // number and a gap would shift the items after it.
        items.push_back(item);
    }
    return items;
}

// A kind that is neither button nor check box becomes a text label. The parent owns the result.
QWidget* makeItem(QWidget* parent, int kind, const QString& text) {
    if (kind == kItemButton) {
        auto* b = new QPushButton(text, parent);
        b->setAutoDefault(false);
        return b;
    }
    if (kind == kItemCheckBox) return new QCheckBox(text, parent);
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

ServiceSetupDialog::ServiceSetupDialog(QvlStaffSetup& setup, QWidget* parent)
    : QDialog(parent), setup_(setup) {
    setObjectName("155");
    const std::vector<SetupDialogItem> items = loadDialogItems(155);
    // The smallest size, widened to leave about 20 beyond the furthest item. QRect's right and
    // bottom are one less than left + width and top + height: an item at x = 400, 160 wide, has
    // its right at 559 and asks for a width of 579.
    int width = 520, height = 410;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const SetupDialogItem& d = items[i];
        QWidget* w = makeItem(this, d.kind, d.text);
        w->setGeometry(d.rect);
        // Item numbers start at 1, list positions at 0.
        w->setProperty("tag", int(i + 1));
        width = std::max(width, d.rect.right() + 20);
        height = std::max(height, d.rect.bottom() + 20);
    }
    // The window grows by the distance between the bottoms of items 22 and 23; items 2 and 6 move
    // down by it, and the dialog adds its three controls.
    QWidget* item22 = control(kQvlModel22);
    QWidget* item23 = control(kQvlModel23);
    QWidget* item19 = control(kQvlDoorA);
    QWidget* item20 = control(kQvlOption20);
    // The additions are placed relative to these four items, so they are left out together when
    // one is missing.
    if (item22 && item23 && item19 && item20) {
        // With bottoms at 300 and 330 the window grows by 30, items 2 and 6 move down 30, and item
        // 24 lies 30 below item 23 in the same size.
        const int grow = item23->geometry().bottom() - item22->geometry().bottom();
        height += grow;
        for (short moved : {kQvlExport, kQvlMarking})
            if (QWidget* w = control(moved)) w->move(w->x(), w->y() + grow);
        auto add = [this](short item, int kind, const QString& text, QRect place) {
            QWidget* w = makeItem(this, kind, text);
            w->setGeometry(place);
            w->setProperty("tag", int(item));
        };
        add(kQvlModel24, kItemButton, tr("Model set, table 9350"), item23->geometry().translated(0, grow));
        add(kQvlHasZAxis, kItemCheckBox, tr("Has Z Axis"), item20->geometry().translated(0, 25));
        add(kQvlDoorB, kItemButton, tr("Door program B set"), item19->geometry().translated(0, 30));
    }
    resize(width, height);
    if (auto* history = qobject_cast<QLabel*>(control(kQvlHistory)))
        history->setText(QString::fromUtf8(kQvlVersionHistory).replace('\r', '\n'));
    // Runs after the three extra controls are added, so they are connected too. Push buttons and
    // check boxes both count as QAbstractButton; labels are skipped.
    for (QWidget* w : findChildren<QWidget*>()) {
        const int item = w->property("tag").toInt();
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            connect(b, &QAbstractButton::clicked, this, [this, item] { clickedItem(item); });
    }
    // The set-up keeps this callback with the dialog's pointer and may outlive the dialog, so the
    // destructor clears it.
    setup_.changed = [this] { refresh(); };
    refresh();
}

ServiceSetupDialog::~ServiceSetupDialog() {
    setup_.changed = nullptr;
}

QWidget* ServiceSetupDialog::control(int item) const {
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("tag").toInt() == item) return w;
    return nullptr;
}

// Goes through the item numbers and updates those that are check boxes. setChecked() does not send
// clicked, so no hit comes back to the set-up.
void ServiceSetupDialog::refresh() {
    for (short item = 1; item <= kQvlItemCount; ++item)
        if (auto* box = qobject_cast<QCheckBox*>(control(item))) box->setChecked(setup_.checked(item));
}

// Qt has already flipped a clicked check box when this runs. The refresh puts back the state the
// set-up holds, so a hit that changed nothing there does not leave a wrong mark. The Option key is
// read at this moment.
void ServiceSetupDialog::clickedItem(int item) {
    const bool leave = setup_.hit(short(item), checkKey(kKeyMaskOption) != 0);
    refresh();
    if (leave) done(kQvlLeave);
}

void ServiceSetupDialog::closeEvent(QCloseEvent* event) {
    // Only item 1 leaves the dialog.
    event->ignore();
}

void registerServiceSetupDialog() {
    serviceSetupHooks().runQvlStaffDialog = [] {
        // A new set-up for each run, declared before the dialog so that it is destroyed after it;
        // the dialog's destructor still writes to it.
        QvlStaffSetup setup;
        ServiceSetupDialog dialog(setup);
        dialog.exec();
    };
}

} // namespace q7n::machine

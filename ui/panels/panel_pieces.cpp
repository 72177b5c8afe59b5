/*
 * Turns Qt events into callbacks for the setting panels, and supplies their check for an
 * application object, their tagged buttons and their list-limit alert.
 */
#include "ui/panels/panel_pieces.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QString>

#include "platform/log/debug_log.h"
#include "platform/ui/alerts.h"

namespace q7n::ui {

bool panelCanBeBuilt(const char* name) {
    if (QApplication::instance()) return true;
    DebugPrintfWithTime("failed to load %s.xib", name);
    return false;
}

void CloseBoxDialog::closeEvent(QCloseEvent* event) {
    // An ignored close event keeps the window on screen, so hiding it is left to the callback's
    // side.
    event->ignore();
    if (closeBox) closeBox();
}

bool BoxTracking::eventFilter(QObject* watched, QEvent* event) {
    const bool enter = event->type() == QEvent::Enter;
    if (onCross && (enter || event->type() == QEvent::Leave)) onCross(qobject_cast<QWidget*>(watched), enter);
    return QObject::eventFilter(watched, event);
}

QPushButton* taggedButton(QWidget* parent, int tag, const char* title) {
    auto* b = new QPushButton(QString::fromLatin1(title), parent);
    b->setProperty("tag", tag);
    b->setAutoDefault(false);
    return b;
}

void alertListLimit(int limit, const std::string& word) {
    QString text = QStringLiteral("Not permitted to add more than %d %@");
    // The number goes in before the word, so a "%d" inside the word stays as written; 8 and
    // "items" give "Not permitted to add more than 8 items".
    text.replace(QStringLiteral("%d"), QString::number(limit));
    text.replace(QStringLiteral("%@"), QString::fromStdString(word));
    AlertPanel panel;
    panel.message = text.toStdString();
    panel.style = AlertStyle::Informational;
    panel.buttons = {{"OK", 1}};
    alerts::present(panel);
}

} // namespace q7n::ui

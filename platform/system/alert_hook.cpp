// The alert seam, its headless answers and the alert panels the lower layers use.
#include "platform/system/alert_hook.h"

#include <cstdio>

#include "platform/base/not_yet.h"
#include "platform/resources/resources.h"
#include "platform/system/text_encoding.h"

namespace q7n::ui {

// A stop already recorded in the session wins over the buttons. Otherwise the first button's code
// is the answer, and a panel without buttons answers 1, the code toolkitMessage and runAlertPanel
// give their default button.
int headlessRunModal(const AlertPanel& panel, ModalSession& session) {
    q7n::reportFault("alert", panel.message);
    if (session.stopped()) return session.code();
    return panel.buttons.empty() ? 1 : panel.buttons.front().code;
}

// With no buttons to choose from, the answer is the session's code, which is 0 unless stop() was
// called.
int headlessRunErrorWindow(MyErrorWindow&, ModalSession& session) {
    q7n::reportFault("alert", "error window");
    return session.code();
}

} // namespace q7n::ui

Q7N_HOOK_BAG(q7n::ui::AlertHooks)

namespace q7n::alerts {

using ui::AlertPanel;
using ui::AlertStyle;

int present(const AlertPanel& panel) {
    // A fresh session starts unstopped with code 0, so nothing carries over from one panel to the
    // next.
    ui::ModalSession session;
    return q7n::hooks::Hooks<ui::AlertHooks>::get().runModal(panel, session);
}

std::string alertTableText(const char* key, const char* fallback) {
    return q7n::res::localizedString(key, "AlertStr").value_or(fallback);
}

std::string numberedText(short list, short index) {
    char key[32];
    // List 128 with index 3 gives the key "STR128_3". When neither the string table nor the
    // numbered list has the text, the result is empty and doError still shows its panel.
    std::snprintf(key, sizeof key, "STR%d_%d", list, index);
    if (auto s = q7n::res::localizedString(key, "AlertStr")) return *s;
    return q7n::res::indString(list, index).value_or("");
}

std::string shownText(const char* text) {
    return text ? GetNSStringFromCString(text) : std::string();
}

void toolkitMessage(const std::string& message, AlertStyle style) {
    AlertPanel panel;
    panel.message = message;
    panel.style = style;
    panel.buttons = {{alertTableText("DITL128_1", "OK"), 1}};
    panel.keepsSerialEvents = true;
    present(panel);
}

void toolkitPascal(ConstStr255Param text, AlertStyle style) {
    if (!text || text[0] == 0 || text[0] > 253) return;
    // Skips the length byte and adds the terminating zero that shownText needs; a zero byte inside
    // the text would end it early.
    const std::string bytes(reinterpret_cast<const char*>(text + 1), text[0]);
    toolkitMessage(shownText(bytes.c_str()), style);
}

} // namespace q7n::alerts

void doError(short list, short index) {
    q7n::alerts::toolkitMessage(q7n::alerts::numberedText(list, index), q7n::ui::AlertStyle::Critical);
}

void doStopAlert2(ConstStr255Param text) {
    q7n::alerts::toolkitPascal(text, q7n::ui::AlertStyle::Critical);
}

namespace q7n {

int runAlertPanel(const char* title, const char* message, const char* defaultButton,
                  const char* alternateButton, const char* otherButton) {
    auto text = [](const char* s) { return std::string(s ? s : ""); };
    ui::AlertPanel panel;
    panel.title = text(title);
    panel.message = text(message);
    // The default button must go in first, since position decides which one is the default. Null
    // and empty titles count alike: with only the alternate missing, the codes are 1 and -1.
    panel.buttons.push_back({text(defaultButton).empty() ? std::string("OK") : text(defaultButton), 1});
    if (!text(alternateButton).empty()) panel.buttons.push_back({text(alternateButton), 0});
    if (!text(otherButton).empty()) panel.buttons.push_back({text(otherButton), -1});
    return alerts::present(panel);
}

} // namespace q7n

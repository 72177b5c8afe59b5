#include "app/main_menu.h"

#include "platform/base/not_yet.h"

namespace q7n::app {

void mainMenuLocalize() {
    Q7N_NOT_YET("mainMenuLocalize");
}
void mainMenuLocalize2() {
    Q7N_NOT_YET("mainMenuLocalize2");
}
void initToolMenu() {
    Q7N_NOT_YET("initToolMenu");
}
void popUpMenuLocalize() {
    Q7N_NOT_YET("popUpMenuLocalize");
}

long MenuKey(short) {
    Q7N_NOT_YET("MenuKey");
    return 0;
}

} // namespace q7n::app

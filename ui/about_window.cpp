#include "ui/about_window.h"

#include "platform/base/not_yet.h"

short Open_AboutVuzo() {
    Q7N_NOT_YET("Open_AboutVuzo");
    return 0;
}

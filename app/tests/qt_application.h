// The one Qt application object of the shell's test program, made on first need: windows of the
// shell cannot exist without it.
#pragma once

#include <QApplication>

namespace q7n::test {

inline void ensureApplication() {
    if (QApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "q7n_app_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

} // namespace q7n::test

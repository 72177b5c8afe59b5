// One Qt application for the panel tests, a way to act while a modal loop runs, and the control of
// a panel with a given tag.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace q7n::test {

inline void ensureApplication() {
    if (QApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "q7n_ui_panels_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
    // A test window closing as the last one would otherwise end the next modal loop at once.
    QApplication::setQuitOnLastWindowClosed(false);
}

// Runs step every 10 ms until it answers true (it has acted); used to drive a modal panel from
// inside its own loop. The timer ends with the step or with the owner.
inline void whenReady(QObject* owner, std::function<bool()> step) {
    auto* timer = new QTimer(owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step = std::move(step)] {
        if (step()) timer->deleteLater(), timer->stop();
    });
    timer->start();
}

// The first child of root of type T whose "tag" property is tag; null when none.
template <class T> T* byTag(QWidget* root, int tag) {
    for (T* w : root->findChildren<T*>())
        if (w->property("tag").toInt() == tag) return w;
    return nullptr;
}

} // namespace q7n::test

// What the colour editors' tests share: acting inside an editor's modal run once its window is up,
// and clicking a control by its tag.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QObject>

#include <functional>

#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {

// Runs open (an editor's modal run); once Editor::shared() exists with its window shown, act gets it
// (and ends the run). Answers open's result.
template <class Editor>
int actInModalRun(const std::function<bool(const Editor&)>& shown, std::function<void(Editor&)> act,
                  const std::function<int()>& open) {
    QObject owner;
    whenReady(&owner, [&shown, act = std::move(act)] {
        Editor* e = Editor::shared();
        if (!e || !shown(*e)) return false;
        act(*e);
        return true;
    });
    return open();
}

// Clicks the editor's button of that tag.
template <class Editor> void pressTag(Editor& e, int tag) {
    auto* b = qobject_cast<QAbstractButton*>(e.searchTagID(e.window(), tag));
    ASSERT_NE(b, nullptr) << tag;
    b->click();
}

} // namespace q7n::test

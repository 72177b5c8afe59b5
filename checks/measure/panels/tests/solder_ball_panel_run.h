// Opens the solder-ball panel on an object headless: act runs inside the panel's modal run, once
// the panel is shown, and ends it.
#pragma once

#include <QObject>

#include <functional>

#include "checks/measure/panels/solder_ball_panel.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {

inline int runSolderBallPanel(OBJ** o, std::function<void(measure::EditSloderBall&)> act) {
    QObject owner;
    whenReady(&owner, [act = std::move(act)] {
        measure::EditSloderBall* p = measure::EditSloderBall::shared();
        if (!p || !p->isWindowVisible()) return false;
        act(*p);
        return true;
    });
    return Open_EditSloderBall_Win(o);
}

} // namespace q7n::test

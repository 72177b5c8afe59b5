/*
 * Checks a focus bar by grabbing its painted image and counting blue and red pixels down the
 * middle column, then by working it through the hooks the camera window uses. Both tests first
 * need the one QApplication. The hook test goes in order: empty hooks, registration, creation
 * under a parent, then calculating and clearing the level through the returned pointer.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "camera/focus_bar_hooks.h"
#include "checks/matching/panels/focus_bar_widget.h"
#include "imaging/pixels/live_view_worlds.h"
#include "tests/support/scoped_value.h"

namespace {

QApplication& fbApp() {
    // Another test of the program may have made the one application already.
    if (auto* existing = qobject_cast<QApplication*>(QApplication::instance())) return *existing;
    // QApplication keeps references to argc and argv, so they must live as long as the static
    // application does.
    static int argc = 1;
    static char name[] = "focus_bar_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

bool fbBlue(QRgb c) {
    return qBlue(c) > 200 && qRed(c) < 120 && qGreen(c) < 120;
}
bool fbRed(QRgb c) {
    return qRed(c) > 200 && qBlue(c) < 120 && qGreen(c) < 120;
}

// The rows of the widget's middle column painted by the bar, and the row of the red line.
struct FbPicture {
    int blueRows = 0, lowestBlue = -1, redRow = -1;
};

// Row numbers equal widget coordinates only while the grab has a device pixel ratio of 1.
FbPicture fbLook(q7n::matching::FocusBarWidget& w) {
    const QImage img = w.grab().toImage();
    FbPicture out;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb c = img.pixel(img.width() / 2, y);
        if (fbBlue(c)) {
            ++out.blueRows;
            out.lowestBlue = y;
        }
        if (fbRed(c)) out.redRow = y;
    }
    return out;
}

TEST(FocusBarWidget, BarHeightFollowsTheLevels) {
    fbApp();
    q7n::matching::FocusBarWidget w;
    w.resize(20, 100);
    // At height 100, row 99 is the frame and full scale is 90 rows. So 20 of 40 paints 45 rows, 54
    // to 98; level 0 still paints row 98, even with a maximum of 0.
    struct Case {
        float level, max;
        int rows;
    } cases[] = {{0, 0, 1}, {0, 40, 1}, {20, 40, 45}, {40, 40, 89}};
    for (const Case& c : cases) {
        w.view().setFocusLevel(c.level);
        w.view().setMaxFocusLevel(c.max);
        const FbPicture pic = fbLook(w);
        EXPECT_EQ(pic.blueRows, c.rows)
            << c.level << " / " << c.max; // the top row is the red line's at full scale
        EXPECT_EQ(pic.lowestBlue, 98) << "the bar stands on the frame";
        EXPECT_EQ(pic.redRow, 9) << "the full scale is 0.9 of the height";
    }
    const QImage img = w.grab().toImage();
    EXPECT_EQ(qRed(img.pixel(0, 50)), 0) << "framed black";
}

TEST(FocusBarWidget, TheCameraWindowReachesTheBarThroughItsHooks) {
    fbApp();
    q7n::hooks::Hooks<q7n::camera::FocusBarHooks>::Scoped guard;
    auto& bag = q7n::camera::focusBarHooks();
    EXPECT_EQ(bag.makeFocusBar(nullptr), nullptr) << "no bar until the panels register";
    q7n::matching::registerFocusBar();
    QWidget parent;
    void* bar = bag.makeFocusBar(&parent);
    ASSERT_TRUE(bar);
    // The hook's void* is read as a QWidget*, so it goes back to that type before the downcast.
    auto* w = static_cast<q7n::matching::FocusBarWidget*>(static_cast<QWidget*>(bar));
    EXPECT_EQ(w->parentWidget(), &parent) << "the window owns the bar";
    w->view().setMaxFocusLevel(12);
    {
        q7n::test::ScopedValue none(gVDWorld, GWorldPtr(nullptr));
        EXPECT_FALSE(bag.calcFocusLevel(bar));
    }
    bag.clearFocusLevel(bar);
    EXPECT_EQ(w->view().maxFocusLevel(), 0);
}

} // namespace

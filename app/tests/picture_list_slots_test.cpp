// The preview's picture editing reaches the main window once the application has started: the
// slider tracking and the vanishing animation of a picture dropped on the trash box.
#include <gtest/gtest.h>

#include <vector>

#include "app/tests/started_application_fixture.h"
#include "editor/boardview/picture_list.h"
#include "editor/boardview/preview_port.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/input_state.h"

namespace q7n::test {
namespace {

class PictureListSlots : public StartedApplicationTest {};

TEST_F(PictureListSlots, TheApplicationFillsThePictureListsSlots) {
    EXPECT_TRUE(boardview::previewButtonsPort().TrackPreviewPictureSlider.isSet());
    EXPECT_TRUE(boardview::pictureListHooks().poofAnimation.isSet());

    // The animation shows at the drop point.
    hooks::Hooks<cocoa::SmallControlHooks>::Scoped savedControls;
    std::vector<NSPoint> poofs;
    hooks::Hooks<cocoa::SmallControlHooks>::get().poof = [&](NSPoint at) { poofs.push_back(at); };
    boardview::pictureListHooks().poofAnimation(nullptr, Point{40, 30});
    EXPECT_EQ(poofs.size(), 1u);

    // The main window shows no picture slider of its own: tracking keeps the value.
    input::inputState().reset();
    EXPECT_EQ(boardview::previewButtonsPort().TrackPreviewPictureSlider(nullptr, 3), 3);
}

} // namespace
} // namespace q7n::test

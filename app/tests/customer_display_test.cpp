// The customer display's picture on the camera view's layer: the gradient from top to bottom, the
// button at the bottom-right corner and the message, read back from the layer's pixels.
#include <gtest/gtest.h>

#include <cstdint>

#include "app/customer_display.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/gport.h"
#include "platform/qd/view_ports.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

struct Pixel {
    int r, g, b;
};

// The layer's pixels are A, R, G, B in memory, the top row first.
Pixel pixelAt(CGImageRef image, long x, long y) {
    const auto* base = static_cast<const std::uint8_t*>(cg::imagePixels(image));
    const std::uint8_t* p = base + y * long(CGImageGetBytesPerRow(image)) + x * 4;
    return {p[1], p[2], p[3]};
}

// The leftmost column with dark ink in the rows above `rows`; -1 when none.
long leftmostInk(CGImageRef image, long rows) {
    const long width = long(CGImageGetWidth(image));
    for (long x = 0; x < width; ++x)
        for (long y = 0; y < rows; ++y)
            if (pixelAt(image, x, y).g < 150) return x;
    return -1;
}

TEST(CustomerDisplayPicture, GradientButtonAndMessageOnTheCameraLayer) {
    constexpr long kWidth = 320, kHeight = 240;
    CGImageRef image = createBitMapCGImage(kWidth, kHeight);
    ASSERT_NE(image, nullptr);
    hooks::Hooks<qd::MainWindowHooks>::Scoped scope;
    auto& main = hooks::Hooks<qd::MainWindowHooks>::get();
    int anchor = 0;
    auto* cameraView = reinterpret_cast<MainMyView*>(&anchor);
    test::ScopedValue<std::vector<qd::MainWindowView>> views{qd::gMainWindowViews,
                                                             {{app::kCustomerDisplayLayer, cameraView}}};
    main.viewImage = [image](MainMyView*) { return image; };

    app::drawCustomerDisplay("NOTE", true);

    // The gradient: (0.7, 0.8, 0.7) on the top row, (0.9, 1.0, 0.9) on the bottom one.
    const Pixel top = pixelAt(image, 2, 0);
    const Pixel bottom = pixelAt(image, 2, kHeight - 1);
    EXPECT_NEAR(top.r, 178, 2);
    EXPECT_NEAR(top.g, 204, 2);
    EXPECT_NEAR(bottom.r, 229, 2);
    EXPECT_NEAR(bottom.g, 255, 2);
    // The button: 60 x 20, 10 in from the right and bottom edges, with a white face.
    const Rect button = app::customerDisplayButton(short(kWidth), short(kHeight));
    EXPECT_EQ(button.left, kWidth - 70);
    EXPECT_EQ(button.right, kWidth - 10);
    EXPECT_EQ(button.top, kHeight - 30);
    EXPECT_EQ(button.bottom, kHeight - 10);
    const Pixel face = pixelAt(image, button.left + 2, button.top + 2);
    EXPECT_EQ(face.r, 255);
    EXPECT_EQ(face.g, 255);
    const Pixel beside = pixelAt(image, button.left - 3, button.top + 2);
    EXPECT_LT(beside.r, 240);
    // The message sits 20 below the top, centred across the layer; without the option it
    // starts 20 in from the left.
    EXPECT_NEAR(leftmostInk(image, kHeight / 3), (kWidth - 60) / 2, 40);
    app::drawCustomerDisplay("NOTE", false);
    EXPECT_NEAR(leftmostInk(image, kHeight / 3), 21, 3);
    CGImageRelease(image);
}

TEST(CustomerDisplayPicture, NothingWithoutTheCameraLayer) {
    hooks::Hooks<qd::MainWindowHooks>::Scoped scope;
    app::drawCustomerDisplay("NOTE", false);
    EXPECT_FALSE(app::customerDisplayButtonPressed(nullptr, Rect{0, 0, 240, 320}));
}

} // namespace
} // namespace q7n::test

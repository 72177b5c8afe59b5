// The widgets of the small controls, headless: the slider's knob label and release, the covered
// window, the image and coloured buttons and the image column header.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTest>

#include "ui/panels/small_control_widgets.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::ui {
namespace {

class SmallControlWidgets : public ::testing::Test {
protected:
    void SetUp() override { test::ensureApplication(); }
};

// The knob shows the value as a number unless a text has been set for that end of the range: −16
// gives "Lo", 15 gives "Hi", and 3 between them stays "3".
TEST_F(SmallControlWidgets, SliderLabelsAndTheRelease) {
    MySliderWidget slider;
    slider.setRange(-16, 15);
    slider.resize(200, slider.height());
    EXPECT_EQ(slider.height(), 23); // the knob image's height + 3
    slider.setValue(-16);
    EXPECT_EQ(slider.knobLabel(), "-16");
    slider.model().setLowerChar("Lo");
    slider.model().setUpperChar("Hi");
    EXPECT_EQ(slider.knobLabel(), "Lo");
    slider.setValue(15);
    EXPECT_EQ(slider.knobLabel(), "Hi");
    slider.setValue(3);
    EXPECT_EQ(slider.knobLabel(), "3");

    MySliderWidget pictures;
    pictures.model().setForPicSelSlider(1);
    pictures.setRange(0, 10);
    pictures.setValue(0);
    // A slider that selects pictures counts from one on its knob, so the value 0 reads "1".
    EXPECT_EQ(pictures.knobLabel(), "1");

    // A disabled slider shows the inactive knob and a grey label.
    slider.setEnabled(false);
    const auto look = slider.knobLook();
    EXPECT_EQ(look.image, 2);
    EXPECT_TRUE(look.greyLabel);

    int releases = 0;
    // Qt sends no mouse presses to a disabled widget, so the slider has to be enabled again before
    // the click.
    slider.setEnabled(true);
    slider.model().setDelegate([&releases](cocoa::MySlider*, NSPoint) { ++releases; });
    slider.show();
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(100, 10));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_EQ(releases, 1);
    // It draws without fault with its images.
    EXPECT_FALSE(slider.grab().isNull());
}

// With the window inactive there is a cover for the window itself, listed as −1, and one for each
// visible drawer under its index in the list given. The closed drawer at index 1 is left out but
// keeps its number, hence −1, 0, 2 and not −1, 0, 1.
TEST_F(SmallControlWidgets, CoveredWindowGetsOneCoverPerOpenDrawer) {
    WindowTableActive window;
    window.resize(300, 200);
    EXPECT_EQ(window.coverCount(), 1); // made covered
    QWidget left, right, closed;
    left.show();
    right.show();
    window.setDrawers({&left, &closed, &right});
    window.becomeKey();
    EXPECT_EQ(window.coverCount(), 0);
    window.resignKey();
    EXPECT_EQ(window.coverCount(), 3);
    EXPECT_EQ(window.covers().covers(), (std::vector<int>{-1, 0, 2}));
    window.becomeKey();
    EXPECT_EQ(window.coverCount(), 0);
}

TEST_F(SmallControlWidgets, ButtonsAndHeader) {
    MyImageButton button;
    button.resize(20, 20);
    QImage white(4, 4, QImage::Format_RGB32);
    white.fill(Qt::white);
    button.setImage(white);
    button.setCheckable(true);
    EXPECT_EQ(button.grab().toImage().pixel(10, 10), qRgb(255, 255, 255));
    button.setChecked(true);
    const QRgb veiled = button.grab().toImage().pixel(10, 10);
    // A checked button is darkened to seven tenths: white, 255, comes out near 178, with 2 allowed
    // for rounding.
    EXPECT_NEAR(qRed(veiled), 255 * 0.7, 2);

    PirnColorButton coloured;
    const QColor face = coloured.palette().color(QPalette::Button);
    // Colours may be rounded to whole steps when they are stored, so the parts are compared within
    // 0.01.
    EXPECT_NEAR(face.redF(), 0.7, 0.01);
    EXPECT_NEAR(face.blueF(), 0.9, 0.01);

    QTableWidget table(2, 2);
    table.setHorizontalHeaderLabels({"name", "search"});
    applyMyTableColumn(&table, 0, "name");
    // This title stands for a picture: the header shows a centred icon, while the plain title of
    // column 0 remains as text.
    applyMyTableColumn(&table, 1, "IC_search_column");
    EXPECT_EQ(table.horizontalHeaderItem(0)->text(), "name");
    EXPECT_FALSE(table.horizontalHeaderItem(1)->icon().isNull());
    EXPECT_EQ(table.horizontalHeaderItem(1)->textAlignment(), int(Qt::AlignCenter));
}

} // namespace
} // namespace q7n::ui

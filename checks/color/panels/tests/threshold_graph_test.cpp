// The threshold histogram sheet on an offscreen window, driven as the operator drives it: the y
// scale of a distribution, the line dragged with the mouse, the popup's per-entry memory, and what
// OK, Cancel, the close box and Escape hand back through the notification centre.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "checks/color/panels/threshold_graph.h"
#include "platform/cocoa/notification_center.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using color::GraphCounters;
using color::GraphYScale;
using color::hsGraphView;
using color::hsGraphWindow;

// The counters as an entry's "data": 404 little-endian bytes.
plist::Data counterData(const GraphCounters& counters) {
    // Low byte first, the order in which ThresholdGraphRules::setData() reads them: 250 becomes FA
    // 00 00 00.
    plist::Data d;
    for (std::uint32_t c : counters)
        for (int shift = 0; shift < 32; shift += 8) d.bytes.push_back(std::uint8_t(c >> shift));
    return d;
}

// Counter 0 holds largest judgements, the rest of total lies in counters of at most largest each.
GraphCounters spread(std::uint32_t largest, std::uint32_t total) {
    // spread(15, 100) gives 15 to counters 0 to 5 and the last 10 to counter 6, so the largest
    // share is exactly 15 %. total must not be below largest, or the unsigned difference wraps,
    // nor above largest times the number of counters, or the rest is dropped.
    GraphCounters c{};
    c[0] = largest;
    std::uint32_t left = total - largest;
    for (std::size_t i = 1; i < c.size() && left > 0; ++i) {
        c[i] = std::min(left, largest);
        left -= c[i];
    }
    return c;
}

// The one counter holds the whole total, so its share is 100 % for any count above 0.
GraphCounters single(std::size_t index, std::uint32_t count) {
    GraphCounters c{};
    c[index] = count;
    return c;
}

// The sheet reads name, data, threshold and selected. dataNum and kind let the OK test see that
// keys it does not read come back untouched.
plist::Value entry(const char* name, const GraphCounters& counters, int threshold, bool selected = false) {
    return plist::Dict{{"name", name},           {"data", counterData(counters)},
                       {"threshold", threshold}, {"selected", selected},
                       {"dataNum", 101},         {"kind", 12}};
}

// -1 stands for a missing or non-numeric threshold. A drag cannot store it, since drags end
// between 0 and 100.
int thresholdOf(const plist::Value& e) {
    const plist::Value* t = e.find("threshold");
    return t && t->number() ? int(*t->number()) : -1;
}

class ThresholdGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback holds a pointer to this fixture, so TearDown has to remove it before the
        // fixture goes.
        token = cocoa::NotificationCenter::defaultCenter().addObserver(
            graphResultNotification, [this](const plist::Value& info) { posted.push_back(info); });
        sheet = hsGraphWindow::getSharedController();
        ASSERT_NE(sheet->window(), nullptr);
        parent.resize(700, 600);
        parent.show();
    }
    void TearDown() override {
        cocoa::NotificationCenter::defaultCenter().removeObserver(token);
        // A failed assertion can leave the sheet up, and openHistGraphWin() ignores calls while it
        // is open. Ending it also takes the window out of parent, which would otherwise delete it
        // as one of its children.
        if (sheet->isOpen()) sheet->cancelAction();
    }

    // The array returned is the one the sheet works on, so a test can read from it what the sheet
    // wrote. view is null until the first call.
    std::shared_ptr<plist::Array> open(plist::Array entries) {
        auto shared = std::make_shared<plist::Array>(std::move(entries));
        sheet->openHistGraphWin(shared, &parent);
        view = sheet->view();
        // The plot is laid out for the view's size as it is drawn.
        picture = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return shared;
    }

    // viewPoint has y growing upward, as the rules have it, and is flipped here for the widget.
    // buttons is the state after the event: left for a press, none for a release. A move names no
    // button of its own, as in Qt.
    void mouse(QEvent::Type type, QPointF viewPoint, Qt::MouseButtons buttons) {
        const QPointF at(viewPoint.x(), view->height() - viewPoint.y());
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &e);
    }
    // Any height inside the view would do for the line, whose hit test looks at x alone.
    double plotMiddleY() const {
        const QRectF& r = view->rules().srcRect();
        return r.y() + r.height() / 2;
    }
    // The left edge of that percent's column, the inverse of what drag() computes before
    // truncating: 20.5 lies halfway through column 20.
    double xOfPercent(double percent) const {
        return view->rules().srcRect().left() + percent * view->rules().xscale();
    }
    // A press at x, a drag to x2 and the release, at the plot's middle height.
    void dragLine(double x, double x2, bool leaveBetween = false) {
        const double y = plotMiddleY();
        mouse(QEvent::MouseButtonPress, {x, y}, Qt::LeftButton);
        // Leaving ends the drag, so the move that follows has nothing to pull although the button
        // is still down.
        if (leaveBetween) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(view, &leave);
        }
        mouse(QEvent::MouseMove, {x2, y}, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, {x2, y}, Qt::NoButton);
    }
    void choose(int index) {
        sheet->popup()->setCurrentIndex(index);
        // Qt emits activated for the user's own choice and not for setCurrentIndex(). The sheet
        // listens to activated, so it is emitted by hand here.
        emit sheet->popup()->activated(index);
    }
    // Grabbing paints the view again, so this also refreshes what drawRect() records, such as
    // kosuuWrite().
    QRgb pixelAt(QPointF viewPoint) {
        picture = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return picture.pixel(int(viewPoint.x()), int(view->height() - viewPoint.y()));
    }

    // Members are initialised in the order written, and a QWidget needs the application to exist,
    // so this one must stay above parent.
    bool application = (ensureApplication(), true);
    QWidget parent;
    cocoa::NotificationCenter::Token token = 0;
    std::vector<plist::Value> posted;
    hsGraphWindow* sheet = nullptr;
    hsGraphView* view = nullptr;
    QImage picture;
};

TEST_F(ThresholdGraphTest, GraphTableScalesTheYAxisToTheLargestShare) {
    struct Case {
        const char* what;
        GraphCounters counters;
        GraphYScale scale;
        std::vector<std::string> labels;
        std::string total;
        // The share times multiply over top: 4.2 % with multiply 10 and top 50 gives 42 / 50.
        double largestBar; // the largest bar's height over the plot's height
    };
    const std::vector<std::string> tenths{"0.0", "1.0", "2.0", "3.0", "4.0", "5.0"};
    // Ends at 100.0 even though the scale's top is 110, because labels beyond 100 % are left out.
    const std::vector<std::string> wholes{"0.0",  "10.0", "20.0", "30.0", "40.0", "50.0",
                                          "60.0", "70.0", "80.0", "90.0", "100.0"};
    GraphCounters full{};
    // Each of the 101 counters then has a share of 100 / 101, just under 1 %, which gives the
    // lowest scale.
    full.fill(0xFFFFFFFFu);
    const Case cases[] = {
        {"all zero", {}, {10, 10, 10}, {"0.0", "1.0"}, "TOTAL:0", 0},
        {"one counter holds every judgement",
         single(37, 250),
         {1, 10, 110},
         wholes,
         "TOTAL:250",
         100.0 / 110},
        {"15 %: steps of 5",
         spread(15, 100),
         {1, 5, 20},
         {"0.0", "5.0", "10.0", "15.0", "20.0"},
         "TOTAL:100",
         15.0 / 20},
        {"4.2 %: tenths of a percent", spread(42, 1000), {10, 10, 50}, tenths, "TOTAL:1000", 42.0 / 50},
        {"exactly 10 %", spread(10, 100), {1, 5, 15}, {"0.0", "5.0", "10.0", "15.0"}, "TOTAL:100", 10.0 / 15},
        {"exactly 20 %",
         spread(20, 100),
         {1, 10, 30},
         {"0.0", "10.0", "20.0", "30.0"},
         "TOTAL:100",
         20.0 / 30},
        {"a total past 32 bits",
         full,
         {10, 10, 10},
         {"0.0", "1.0"},
         "TOTAL:433791696795",
         (100.0 / 101) * 10 / 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open({entry("part", c.counters, 50, true)});
        const color::ThresholdGraphRules& rules = view->rules();
        EXPECT_EQ(rules.yScale(), c.scale);
        EXPECT_EQ(rules.yLabels(), c.labels);
        EXPECT_EQ(rules.totalText(), c.total);
        // Among equal bars the first stays chosen. Without judgements bar 0 is measured with its
        // height of 0.
        int tallest = 0;
        for (int i = 0; i < color::kGraphCounters; ++i)
            if (rules.barRect(i).height() > rules.barRect(tallest).height()) tallest = i;
        EXPECT_NEAR(rules.barRect(tallest).height() / rules.srcRect().height(), c.largestBar, 1e-9);
        // The next round's open would be ignored while this sheet is up.
        sheet->cancelAction();
    }
}

TEST_F(ThresholdGraphTest, BarsStandOnTheXAxisAndTheLineIsRed) {
    // A threshold of 80 keeps the line away from the bar at 37, whose colours are read below.
    open({entry("part", single(37, 250), 80, true)});
    const color::ThresholdGraphRules& rules = view->rules();
    const QRectF bar = rules.barRect(37);
    const QPointF inBar(bar.center().x(), bar.y() + 10);
    const QPointF aboveBar(bar.center().x(), bar.y() + bar.height() + 10);
    const QRgb barPixel = pixelAt(inBar), abovePixel = pixelAt(aboveBar);
    // The bar's colour at 0.3 opacity over the light grey gives about 168 red and 207 blue, well
    // past the margin of 20.
    EXPECT_GT(qBlue(barPixel), qRed(barPixel) + 20) << "the bar rises from the plot's bottom";
    EXPECT_EQ(qBlue(abovePixel), qRed(abovePixel)) << "nothing above the bar's top";
    // The line is 2 wide, so it covers the whole pixel that holds its centre and antialiasing
    // cannot thin the red there.
    const QRgb line = pixelAt({rules.lineX(), plotMiddleY()});
    EXPECT_GT(qRed(line), qGreen(line) + 100);

    // The counter under the pointer is shown while the pointer lies on its bar.
    mouse(QEvent::MouseMove, inBar, Qt::NoButton);
    // Called for its repaint: the move only notes the pointer, and the counter under it is looked
    // up while drawing.
    pixelAt(inBar);
    EXPECT_TRUE(view->kosuuWrite());
    EXPECT_EQ(view->kosuuValue(), 250u);
    mouse(QEvent::MouseMove, aboveBar, Qt::NoButton);
    pixelAt(aboveBar);
    EXPECT_FALSE(view->kosuuWrite());
    EXPECT_EQ(view->kosuuValue(), 0u);
}

TEST_F(ThresholdGraphTest, TheLineFollowsADragThatStartsOnIt) {
    struct Case {
        const char* what;
        // Exactly 4 units still takes the line. The offset is not carried along: the line goes to
        // where the pointer ends.
        double pressOffset; // from the line
        // Cut to whole percents, so 70.9 gives 70. -5 and 105 lie in the margin between the plot
        // and the view's edge and are clamped; beyond the view the drag would end and leave 50.
        double toPercent;   // where the drag ends, in percent of the plot
        bool leaveBetween;
        int threshold;
    };
    const Case cases[] = {
        {"on the line", 0, 20.5, false, 20},
        {"4 units right of it", 4, 70.9, false, 70},
        {"4 units left of it", -4, 33.2, false, 33},
        {"5 units beside it: nothing", 5, 20, false, 50},
        {"4.5 units beside it: nothing", -4.5, 20, false, 50},
        {"past the plot's left end", 0, -5, false, 0},
        {"past the plot's right end", 0, 105, false, 100},
        {"the pointer left the view first", 0, 20, true, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open({entry("part", spread(15, 100), 50, true)});
        dragLine(view->rules().lineX() + c.pressOffset, xOfPercent(c.toPercent), c.leaveBetween);
        EXPECT_EQ(view->threshold(), c.threshold);
        sheet->cancelAction();
    }

    // The resize cursor shows while the pointer is within 4 units of the line, ends excluded.
    open({entry("part", spread(15, 100), 50, true)});
    // A press at exactly 4 units takes the line, as the cases above show, while the cursor there
    // is already the arrow.
    const struct {
        double offset;
        Qt::CursorShape shape;
    } cursors[] = {{0, Qt::SizeHorCursor}, {3.5, Qt::SizeHorCursor}, {-3.5, Qt::SizeHorCursor},
                   {4, Qt::ArrowCursor},   {-4, Qt::ArrowCursor},    {30, Qt::ArrowCursor}};
    for (const auto& c : cursors) {
        mouse(QEvent::MouseMove, {view->rules().lineX() + c.offset, plotMiddleY()}, Qt::NoButton);
        EXPECT_EQ(view->cursor().shape(), c.shape) << c.offset;
    }
}

// Entry 1 comes up first because it is selected. Its line goes from 60 to 75, entry 0's from 30 to
// 40, then entry 1's from 75 to 77. Each switch stores the line being left, and OK stores the last
// one.
TEST_F(ThresholdGraphTest, EachEntryKeepsItsLineAndOKHandsThemAllBack) {
    const plist::Array given{entry("lead", spread(42, 1000), 30), entry("fillet1", single(5, 9), 60, true),
                             entry("fillet2", spread(15, 100), 10)};
    auto entries = open(given);
    EXPECT_EQ(sheet->popup()->count(), 3);
    EXPECT_EQ(sheet->popup()->currentText(), QStringLiteral("fillet1"));
    EXPECT_EQ(sheet->nowIndex(), 1);
    EXPECT_EQ(view->threshold(), 60);
    EXPECT_EQ(view->rules().data()[5], 9u);

    dragLine(view->rules().lineX(), xOfPercent(75));
    choose(0);
    EXPECT_EQ(view->threshold(), 30);
    EXPECT_EQ(view->rules().data()[0], 42u);
    EXPECT_EQ(thresholdOf((*entries)[1]), 75) << "the entry left keeps its line";
    dragLine(view->rules().lineX(), xOfPercent(40));
    choose(1);
    EXPECT_EQ(view->threshold(), 75);
    EXPECT_EQ(sheet->nowIndex(), 1);
    dragLine(view->rules().lineX(), xOfPercent(77));

    sheet->button(color::kGraphOK)->click();
    EXPECT_FALSE(sheet->isOpen());
    EXPECT_FALSE(sheet->window()->isVisible());
    ASSERT_EQ(posted.size(), 1u);
    const plist::Value* result = posted[0].find("resultArray");
    ASSERT_TRUE(result && result->array());
    // The lines are stored; everything else is the caller's, unchanged.
    plist::Array expected = given;
    // Entry 2 was never shown, so it keeps its 10.
    const int thresholds[] = {40, 77, 10};
    for (std::size_t i = 0; i < expected.size(); ++i) (*expected[i].dict())["threshold"] = thresholds[i];
    EXPECT_EQ(*result->array(), expected);
    EXPECT_EQ(*entries, expected) << "the caller's own entries";
    EXPECT_EQ(sheet->dataArrayController().count(), 0u) << "the sheet lets the entries go";
}

// Each ending goes through what the operator uses, the button, the window's close or the key, and
// not through a direct call of cancelAction().
TEST_F(ThresholdGraphTest, CancelCloseBoxAndEscapePostNothing) {
    const struct {
        const char* what;
        std::function<void(hsGraphWindow*)> end;
    } endings[] = {
        {"Cancel", [](hsGraphWindow* s) { s->button(color::kGraphCancel)->click(); }},
        {"close box", [](hsGraphWindow* s) { s->window()->close(); }},
        {"Escape",
         [](hsGraphWindow* s) {
             // QDialog answers this key with reject(), which the sheet's window sends down the
             // close box's path.
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(s->window(), &escape);
         }},
    };
    for (const auto& e : endings) {
        SCOPED_TRACE(e.what);
        auto entries = open({entry("lead", spread(42, 1000), 30, true), entry("fillet1", single(5, 9), 60)});
        dragLine(view->rules().lineX(), xOfPercent(12));
        choose(1);
        e.end(sheet);
        EXPECT_TRUE(posted.empty());
        EXPECT_FALSE(sheet->isOpen());
        EXPECT_FALSE(sheet->window()->isVisible());
        EXPECT_EQ(sheet->dataArrayController().count(), 0u);
        // A switch wrote into the caller's entry before the sheet was cancelled.
        EXPECT_EQ(thresholdOf((*entries)[0]), 12);
        EXPECT_EQ(thresholdOf((*entries)[1]), 60);
    }

    // OK without entries has nothing to hand back.
    for (const auto& none : {std::shared_ptr<plist::Array>(), std::make_shared<plist::Array>()}) {
        // A null array and an empty one both open the sheet, with nothing in the popup.
        sheet->openHistGraphWin(none, &parent);
        EXPECT_EQ(sheet->popup()->count(), 0);
        sheet->button(color::kGraphOK)->click();
        EXPECT_TRUE(posted.empty());
        EXPECT_FALSE(sheet->isOpen());
    }
}

TEST_F(ThresholdGraphTest, CountersComeFromAtMost404BytesAndAnEntryWithoutDataShowsNone) {
    const struct {
        const char* what;
        std::size_t bytes;
        // Byte i holds i modulo 256. Counter 100 starts at byte 400, which is 0x90 in eight bits,
        // so low byte first it reads 0x93929190.
        std::uint32_t counter1, counter100;
    } sizes[] = {
        {"five bytes: one counter and a byte", 5, 0x04, 0},
        {"exactly 404", 404, 0x07060504, 0x93929190},
        {"longer than 404", 900, 0x07060504, 0x93929190},
    };
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.what);
        // With five bytes, 00 to 03 fill counter 0 and 04 becomes the low byte of counter 1, whose
        // other bytes count as zero.
        plist::Data d;
        for (std::size_t i = 0; i < s.bytes; ++i) d.bytes.push_back(std::uint8_t(i));
        // A view of its own, without the sheet: setData() decodes at once and needs no drawing.
        hsGraphView graph;
        graph.setData(d);
        EXPECT_EQ(graph.rules().data()[0], 0x03020100u);
        EXPECT_EQ(graph.rules().data()[1], s.counter1);
        EXPECT_EQ(graph.rules().data()[100], s.counter100);
        // The bytes are kept whole, even when only the first 404 of 900 are decoded.
        EXPECT_EQ(graph.arrayData(), d);
    }

    plist::Value bare = plist::Dict{{"name", "bare"}, {"threshold", 20}};
    // The entry shown first has counters, so that leftovers would show up in the total.
    open({entry("lead", single(3, 4), 30, true), bare});
    choose(1);
    EXPECT_EQ(view->rules().total(), 0u) << "not the counters of the entry shown before";
    EXPECT_EQ(view->threshold(), 20);
}

} // namespace
} // namespace q7n::test

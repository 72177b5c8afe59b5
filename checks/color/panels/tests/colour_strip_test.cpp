// The colour strip: its tile geometry, the scroller that shows the hidden tiles, a click and a
// double click on a tile, and the drag of a colour that starts only past 8 points.
#include <gtest/gtest.h>

#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

#include <memory>
#include <span>

#include "checks/color/panels/colour_strip.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/panels/scrollers.h"
#include "ui/panels/tests/panels_test_support.h"
#include "ui/qt_images.h"

namespace q7n::color {
namespace {

// A stamp picture of a flat colour, as the editor's picture nodes carry (8-bit channels).
PicHandle stripFlatPicture(short w, short h, UInt8 r, UInt8 g, UInt8 b) {
    const Rect bounds{0, 0, h, w};
    GWorldPtr world = nullptr;
    EXPECT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(world);
    for (int v = 0; v < h; ++v)
        for (int x = 0; x < w; ++x) {
            auto* p = reinterpret_cast<UInt8*>((**pm).baseAddr + v * (**pm).rowBytes) + 4 * x;
            p[0] = 0xFF, p[1] = r, p[2] = g, p[3] = b;
        }
    PicHandle pic = GWorld2PicHandle(world, &bounds);
    DisposeGWorld(world);
    return pic;
}

ReplaceColorListEntry stripEntry(UInt16 r, UInt16 g, UInt16 b, PicHandle pic = nullptr) {
    ReplaceColorListEntry e;
    e.red = r, e.green = g, e.blue = b, e.pic = pic;
    return e;
}

std::vector<ReplaceColorListEntry> stripColours(int n) {
    std::vector<ReplaceColorListEntry> list;
    for (int i = 0; i < n; ++i)
        list.push_back(stripEntry(UInt16(0x1000 * (i + 1)), 0x8000, UInt16(0xFFFF - 0x1000 * i)));
    return list;
}

// A strip of the given size in a window, with its scroller.
struct StripFixture {
    StripFixture(int w, int h) {
        strip = new HorizontalPicList(&host);
        strip->setGeometry(0, 0, w, h);
        scroller = new ui::MyScroller(Qt::Horizontal, &host);
        strip->setMScroller(scroller);
    }
    bool application = (test::ensureApplication(), true); // before the first widget
    QWidget host;
    HorizontalPicList* strip = nullptr;
    ui::MyScroller* scroller = nullptr;
};

TEST(ColourStripGeometry, TilesFollowTheStripHeight) {
    struct Case {
        int height, i, first;
        QRect tile;
    } cases[] = {
        {47, 0, 0, {2, 2, 48, 32}}, {47, 1, 0, {52, 2, 48, 32}},  {47, 2, 0, {102, 2, 48, 32}},
        {47, 3, 3, {2, 2, 48, 32}}, {47, 1, 2, {-48, 2, 48, 32}}, {62, 1, 0, {67, 2, 63, 47}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " " << c.i << " " << c.first);
        EXPECT_EQ(stripTileRect(c.i, c.first, c.height), c.tile);
    }
    EXPECT_EQ(stripTileSide(47), 32);
    // Wholly inside across, edges excluded.
    EXPECT_TRUE(stripTileFits(QRect(2, 2, 48, 32), 51));
    EXPECT_FALSE(stripTileFits(QRect(2, 2, 48, 32), 50));
    EXPECT_FALSE(stripTileFits(QRect(0, 2, 48, 32), 200));
    struct Capacity {
        int width, height, tiles;
    } capacities[] = {{200, 47, 3}, {201, 47, 4}, {51, 47, 1}, {50, 47, 0}, {400, 15, 0}};
    for (const Capacity& c : capacities) EXPECT_EQ(stripCapacity(c.width, c.height), c.tiles) << c.width;
    // The first entry shown: the scroller's value times the hidden count, 0 while it is hidden.
    EXPECT_EQ(stripFirstVisible(true, 1.0, 3), 3);
    EXPECT_EQ(stripFirstVisible(true, 0.5, 3), 2);
    EXPECT_EQ(stripFirstVisible(true, 0.0, 3), 0);
    EXPECT_EQ(stripFirstVisible(false, 1.0, 3), 0);
}

TEST(ColourStrip, HiddenTilesShowTheScrollerAndItsEndShowsTheLast) {
    StripFixture f(200, 47);
    f.strip->setMArray(stripColours(6));
    f.strip->layOut();
    // 2, 52, 102 fit; 152 + 48 reaches the right edge.
    EXPECT_EQ(f.strip->visibleCount(), 3);
    EXPECT_EQ(f.strip->hiddenCount(), 3);
    EXPECT_FALSE(f.scroller->isHidden());
    EXPECT_EQ(f.strip->mArray()[2].viewRect, QRect(102, 2, 48, 32));
    EXPECT_FLOAT_EQ(f.strip->mArray()[0].red_, float(0x1000 / 65535.0));

    f.scroller->setDoubleValue(1.0);
    f.strip->layOut();
    EXPECT_EQ(f.strip->firstVisible(), 3);
    EXPECT_EQ(f.strip->mArray()[3].viewRect, QRect(2, 2, 48, 32));
    EXPECT_EQ(f.strip->mArray()[5].viewRect, QRect(102, 2, 48, 32));

    // The list shrinks to four while scrolled to its end: the last three show, not an empty strip.
    f.strip->setMArray(stripColours(4));
    f.strip->layOut();
    EXPECT_EQ(f.strip->firstVisible(), 1);
    EXPECT_EQ(f.strip->visibleCount(), 3);
    // Everything fits: the scroller hides and the strip starts at the first entry again.
    f.strip->setMArray(stripColours(3));
    f.strip->layOut();
    EXPECT_EQ(f.strip->firstVisible(), 0);
    EXPECT_EQ(f.strip->hiddenCount(), 0);
    EXPECT_TRUE(f.scroller->isHidden());
}

TEST(ColourStrip, ClicksSelectAndADoubleClickAsksForTheColourPanel) {
    StripFixture f(300, 47);
    f.strip->setMArray(stripColours(3));
    f.strip->layOut();
    std::vector<long> selected;
    int doubleClicks = 0;
    f.strip->onSelect = [&](long i) { selected.push_back(i); };
    f.strip->onDoubleClick = [&] { ++doubleClicks; };

    QTest::mouseClick(f.strip, Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_EQ(selected, std::vector<long>{1});
    EXPECT_TRUE(f.strip->mArray()[1].entry.select);
    EXPECT_FALSE(f.strip->mArray()[0].entry.select);
    // Between two tiles: nothing changes.
    QTest::mouseClick(f.strip, Qt::LeftButton, {}, QPoint(51, 10));
    EXPECT_EQ(selected, std::vector<long>{1});
    EXPECT_TRUE(f.strip->mArray()[1].entry.select);
    EXPECT_EQ(doubleClicks, 0);
    QTest::mouseDClick(f.strip, Qt::LeftButton, {}, QPoint(110, 10));
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_EQ(selected.back(), 2);
    EXPECT_TRUE(f.strip->mArray()[2].entry.select);
}

TEST(ColourStrip, ADragStartsPastEightPointsAndCarriesTheColour) {
    StripFixture f(300, 47);
    PicHandle pic = stripFlatPicture(20, 20, 0x20, 0x40, 0x60);
    std::vector<ReplaceColorListEntry> list{stripEntry(0, 0, 0), stripEntry(0x2020, 0x4040, 0x6060, pic)};
    f.strip->setMArray(list);
    f.strip->layOut();
    struct Started {
        QWidget* source;
        std::unique_ptr<QMimeData> data;
        QImage picture;
    };
    std::vector<Started> drags;
    HorizontalPicList::setDragStarter([&](QWidget* source, QMimeData* data, const QImage& picture) {
        drags.push_back({source, std::unique_ptr<QMimeData>(data), picture});
    });
    struct Case {
        int entry;
        QPoint move;
        bool starts;
    } cases[] = {
        {1, {8, 0}, false}, {1, {0, -8}, false}, {1, {8, 8}, false},  {1, {9, 0}, true},
        {1, {0, 9}, true},  {1, {-9, 3}, true},  {0, {20, 0}, false}, // black: nothing to carry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entry << " " << c.move.x() << "," << c.move.y());
        drags.clear();
        const QPoint at = f.strip->mArray()[std::size_t(c.entry)].viewRect.center();
        QTest::mousePress(f.strip, Qt::LeftButton, {}, at);
        QMouseEvent move(QEvent::MouseMove, QPointF(at + c.move), f.strip->mapToGlobal(QPointF(at + c.move)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(f.strip, &move);
        // A second move after the start starts nothing more.
        QApplication::sendEvent(f.strip, &move);
        QTest::mouseRelease(f.strip, Qt::LeftButton, {}, at + c.move);
        ASSERT_EQ(drags.size(), c.starts ? 1u : 0u);
        if (!c.starts) continue;
        EXPECT_EQ(drags[0].source, f.strip);
        EXPECT_EQ(drags[0].picture.size(), QSize(kStripSwatchWidth, 32));
        QImage png;
        ASSERT_TRUE(png.loadFromData(drags[0].data->data(QStringLiteral("image/png"))));
        const QByteArray tiff = drags[0].data->data(QStringLiteral("image/tiff"));
        const QImage fromTiff = ui::qImageOfNSImage(NSImage::imageWithData(
            std::span(reinterpret_cast<const std::uint8_t*>(tiff.constData()), std::size_t(tiff.size()))));
        for (const QImage& carried : {png, fromTiff}) {
            EXPECT_EQ(carried.size(), QSize(kStripSwatchWidth, 32));
            EXPECT_EQ(QColor(carried.pixel(7, 16)), QColor(0x20, 0x40, 0x60));
        }
    }
    // A press without a move after a release drags nothing.
    drags.clear();
    QMouseEvent stray(QEvent::MouseMove, QPointF(200, 20), f.strip->mapToGlobal(QPointF(200, 20)),
                      Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(f.strip, &stray);
    EXPECT_TRUE(drags.empty());
    HorizontalPicList::setDragStarter({});
    KillPicture(pic);
}

TEST(ColourStrip, DrawsPicturesPatternsAndTheSelection) {
    StripFixture f(200, 47);
    PicHandle pic = stripFlatPicture(32, 32, 0x00, 0xC0, 0x00);
    auto list = std::vector<ReplaceColorListEntry>{stripEntry(0xFFFF, 0, 0, pic), stripEntry(0, 0, 0)};
    list[0].select = true;
    f.strip->setMArray(list);
    const QImage shot = f.strip->grab().toImage();
    // The picture in the square, its colour in the bar, and the pattern for an own black colour.
    EXPECT_EQ(QColor(shot.pixel(18, 18)), QColor(0x00, 0xC0, 0x00));
    EXPECT_EQ(QColor(shot.pixel(2 + 32 + 8, 18)), QColor(0xFF, 0x00, 0x00));
    const QImage pattern = stripPatternImage();
    ASSERT_FALSE(pattern.isNull());
    const QColor barOfBlack(shot.pixel(52 + 32 + 8, 18));
    EXPECT_NE(barOfBlack, QColor(Qt::black));
    EXPECT_EQ(barOfBlack.red(), barOfBlack.blue()) << "the grey pattern";
    KillPicture(pic);
}

} // namespace
} // namespace q7n::color

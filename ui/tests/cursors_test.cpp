// The cursors as the system meets them: cursor resources read from readable files and converted,
// setCursor changing the offscreen application's pointer through the toolkit, and the busy
// spinner turning on its own thread until somebody else sets a cursor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/resources/resources.h"
#include "platform/toolbox/input_state.h"
#include "platform/ui/keyboard_mouse.h"
#include "tests/support/test_support.h"
#include "ui/cursors.h"
#include "ui/qt_toolkit.h"

namespace q7n::ui {
namespace {

namespace fs = std::filesystem;

void cursorTestApplication() {
    if (QApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "q7n_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

// The pixel (x, y from the top) of a converted picture as R, G, B, A.
std::array<std::uint8_t, 4> cursorPixel(const NSImagePtr& image, int x, int y) {
    std::array<std::uint8_t, 4> px{};
    auto bitmap = image->lockFocusBitmap();
    bitmap->rgbaAt(x, y, px.data());
    return px;
}

constexpr std::array<std::uint8_t, 4> kCursorBlack{0, 0, 0, 255};
constexpr std::array<std::uint8_t, 4> kCursorWhite{255, 255, 255, 255};
constexpr std::array<std::uint8_t, 4> kCursorClear{0, 0, 0, 0};

// Waits on the real clock (the spinner's thread turns on it), letting Qt deliver what is posted.
bool cursorWaitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10'000) {
        QCoreApplication::processEvents();
        if (done()) return true;
    }
    return false;
}

// A resource folder of its own: the numbers the tests write are far from the application's.
class CursorResources : public ::testing::Test {
protected:
    void SetUp() override {
        folder = root.path() / "res";
        fs::create_directories(folder / "CURS");
        res::setFolder(folder);
    }
    void TearDown() override { res::setFolder({}); }
    void write(short number, const std::string& json) {
        std::ofstream(folder / "CURS" / (std::to_string(number) + ".json")) << json;
    }
    static std::string rowsJson(const std::vector<std::string>& rows) {
        std::string s = "[";
        for (std::size_t i = 0; i < rows.size(); ++i) s += (i ? ",\"" : "\"") + rows[i] + "\"";
        return s + "]";
    }

    test::TempRoot root;
    fs::path folder;
};

// An empty 16-row picture with the given rows replaced.
std::vector<std::string> cursorRows(std::initializer_list<std::pair<int, std::string>> set) {
    std::vector<std::string> rows(16, std::string(16, '.'));
    for (const auto& [r, text] : set) rows[std::size_t(r)] = text;
    return rows;
}

TEST_F(CursorResources, WithoutMaskTheSetBitsAreBlackOnTransparent) {
    const auto data =
        cursorRows({{0, "#..............."}, {5, ".....#########.."}, {15, "...............#"}});
    write(30001, "{\"data\":" + rowsJson(data) + ",\"hotSpot\":[5,9]}");
    NSCursor* cursor = QDCursor2NSCursor(30001);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->hotSpot().v, 5);
    EXPECT_EQ(cursor->hotSpot().h, 9);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(cursorPixel(cursor->image(), x, y),
                      data[std::size_t(y)][std::size_t(x)] == '#' ? kCursorBlack : kCursorClear)
                << "(" << x << ", " << y << ")";

    // An all-clear mask is no mask at all.
    write(30002,
          "{\"data\":" + rowsJson(data) + ",\"mask\":" + rowsJson(cursorRows({})) + ",\"hotSpot\":[0,0]}");
    NSCursor* same = QDCursor2NSCursor(30002);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(cursorPixel(same->image(), 5, 5), kCursorBlack);
    EXPECT_EQ(cursorPixel(same->image(), 4, 5), kCursorClear);
}

TEST_F(CursorResources, AMaskShowsBlackAndWhiteAndHidesUnmaskedData) {
    // Row 3: data and mask overlap in columns 4-7; data alone in 0-3, mask alone in 8-11.
    write(30003, "{\"data\":" + rowsJson(cursorRows({{3, "########........"}})) +
                     ",\"mask\":" + rowsJson(cursorRows({{3, "....########...."}})) + ",\"hotSpot\":[3,4]}");
    NSCursor* cursor = QDCursor2NSCursor(30003);
    ASSERT_NE(cursor, nullptr);
    const struct {
        int x;
        std::array<std::uint8_t, 4> shown;
    } cases[] = {{0, kCursorClear}, {3, kCursorClear},  {4, kCursorBlack},  {7, kCursorBlack},
                 {8, kCursorWhite}, {11, kCursorWhite}, {12, kCursorClear}, {15, kCursorClear}};
    for (const auto& c : cases) EXPECT_EQ(cursorPixel(cursor->image(), c.x, 3), c.shown) << "x " << c.x;
    EXPECT_EQ(cursorPixel(cursor->image(), 4, 2), kCursorClear);
}

TEST_F(CursorResources, ANumberIsConvertedOnceTheArrowNeverAndAMissingOneIsNotKept) {
    write(30004, "{\"data\":" + rowsJson(cursorRows({{8, "########........"}})) + ",\"hotSpot\":[8,0]}");
    NSCursor* first = QDCursor2NSCursor(30004);
    ASSERT_NE(first, nullptr);
    // The file changing afterwards does not matter: the number is converted once for the run.
    write(30004, "{\"data\":" + rowsJson(cursorRows({})) + ",\"hotSpot\":[0,0]}");
    EXPECT_EQ(QDCursor2NSCursor(30004), first);

    EXPECT_EQ(QDCursor2NSCursor(0), NSCursor::arrowCursor());
    EXPECT_TRUE(QDCursor2NSCursor(0)->isArrow());

    EXPECT_EQ(QDCursor2NSCursor(30005), nullptr);
    write(30005, "{\"data\":" + rowsJson(cursorRows({{1, "#..............."}})) + ",\"hotSpot\":[1,0]}");
    NSCursor* late = QDCursor2NSCursor(30005);
    ASSERT_NE(late, nullptr) << "a missing resource must not be remembered as missing";
    EXPECT_EQ(cursorPixel(late->image(), 0, 1), kCursorBlack);
}

TEST_F(CursorResources, DamagedResourcesGiveNoCursor) {
    const std::string good = rowsJson(cursorRows({}));
    auto shortRow = cursorRows({});
    shortRow[4] = "###";
    auto oddChar = cursorRows({});
    oddChar[2] = "......x.........";
    const struct {
        const char* what;
        std::string json;
    } cases[] = {
        {"not JSON", "{\"data\": ["},
        {"not an object", "[1, 2]"},
        {"no data", "{\"hotSpot\":[0,0]}"},
        {"fifteen rows",
         "{\"data\":" + rowsJson(std::vector<std::string>(15, std::string(16, '.'))) + ",\"hotSpot\":[0,0]}"},
        {"a short row", "{\"data\":" + rowsJson(shortRow) + ",\"hotSpot\":[0,0]}"},
        {"a foreign character",
         "{\"data\":" + good + ",\"mask\":" + rowsJson(oddChar) + ",\"hotSpot\":[0,0]}"},
        {"no hot spot", "{\"data\":" + good + "}"},
        {"hot spot outside", "{\"data\":" + good + ",\"hotSpot\":[16,0]}"},
        {"negative hot spot", "{\"data\":" + good + ",\"hotSpot\":[0,-1]}"},
        {"hot spot of text", "{\"data\":" + good + ",\"hotSpot\":[\"a\",0]}"},
    };
    short number = 30100;
    for (const auto& c : cases) {
        write(number, c.json);
        EXPECT_FALSE(loadCursResource(number)) << c.what;
        EXPECT_EQ(QDCursor2NSCursor(number), nullptr) << c.what;
        ++number;
    }
}

// Every cursor the application ships converts, with its hot spot inside the picture.
TEST(ApplicationCursors, EveryShippedCursorResourceConverts) {
    const fs::path dir = res::folder() / "CURS";
    std::set<short> numbers;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".json")
            numbers.insert(short(std::stoi(entry.path().stem().string())));
    ASSERT_FALSE(numbers.empty());
    // The numbers the system sets: the watch, the busy frames, the drawing and moving tools.
    for (short n : {4, 128, 150, 188, 189, 201, 207, 210, 215, 310, 311}) EXPECT_TRUE(numbers.count(n)) << n;
    for (short n : numbers) {
        const auto resource = loadCursResource(n);
        ASSERT_TRUE(resource) << n;
        NSCursor* cursor = QDCursor2NSCursor(n);
        ASSERT_NE(cursor, nullptr) << n;
        // A masked cursor: some pixel shows.
        bool shows = false;
        for (int y = 0; y < 16 && !shows; ++y)
            for (int x = 0; x < 16 && !shows; ++x) shows = cursorPixel(cursor->image(), x, y)[3] != 0;
        EXPECT_TRUE(shows) << n;
    }
}

// --- On the offscreen application ------------------------------------------------------------

class CursorOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        cursorTestApplication();
        input::inputState().reset();
        registerQtToolkit();
        ::setCursor(0);
    }
    void TearDown() override {
        MyAnimeCursor::getMyAnimeCursor()->stop();
        cursorWaitFor([] { return !MyAnimeCursor::getMyAnimeCursor()->turning(); });
        ::setCursor(0);
        unregisterQtToolkit();
        input::inputState().reset();
    }
};

TEST_F(CursorOnScreen, SetCursorChangesThePointerAndTheArrowGivesItBack) {
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(::setCursor(188), 188);
    const QCursor* shown = QGuiApplication::overrideCursor();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->hotSpot(), QPoint(7, 7));
    EXPECT_EQ(shown->pixmap().size(), QSize(16, 16));
    EXPECT_EQ(NSCursor::currentCursor(), QDCursor2NSCursor(188));

    ::setCursor(4);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->hotSpot(), QPoint(7, 8));

    // A number without a resource leaves the pointer as it was.
    ::setCursor(29999);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(NSCursor::currentCursor(), QDCursor2NSCursor(4));

    ::setCursor(0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(NSCursor::currentCursor()->isArrow());
}

TEST_F(CursorOnScreen, SpinnerFramesAreLimitedAndTurnClockwise) {
    MyAnimeCursor* spinner = MyAnimeCursor::getMyAnimeCursor();
    EXPECT_EQ(spinner->getImage(-3), spinner->getImage(0));
    EXPECT_EQ(spinner->getImage(20), spinner->getImage(11));
    std::set<const NSCursor*> frames;
    for (int n = 0; n < MyAnimeCursor::kFrames; ++n) {
        const NSCursor* c = spinner->spinCursor(n);
        ASSERT_NE(c, nullptr);
        frames.insert(c);
        EXPECT_EQ(c->hotSpot().h, 12);
        EXPECT_EQ(c->hotSpot().v, 12);
        EXPECT_EQ(c->image()->size().width, 24);
    }
    EXPECT_EQ(frames.size(), std::size_t(MyAnimeCursor::kFrames));
    EXPECT_EQ(spinner->getImage(11), spinner->spinCursor(11)->image());

    // The darkest, opaque spoke points up in frame 0 and right in frame 3; the last spoke, just
    // before it, is almost clear.
    const auto top0 = cursorPixel(spinner->getImage(0), 12, 4);
    EXPECT_GT(top0[3], 200);
    EXPECT_LT(top0[0], 40);
    const auto right3 = cursorPixel(spinner->getImage(3), 20, 12);
    EXPECT_GT(right3[3], 200);
    EXPECT_LT(right3[0], 40);
    EXPECT_LT(cursorPixel(spinner->getImage(3), 12, 4)[3], 100);
}

TEST_F(CursorOnScreen, AnotherCursorEndsTheTurningAndStaysShown) {
    MyAnimeCursor* spinner = MyAnimeCursor::getMyAnimeCursor();
    spinner->start();
    EXPECT_TRUE(spinner->running());
    const auto spinning = [spinner] {
        for (int n = 0; n < MyAnimeCursor::kFrames; ++n)
            if (NSCursor::currentCursor() == spinner->spinCursor(n)) return true;
        return false;
    };
    ASSERT_TRUE(cursorWaitFor([&] { return spinning() && QGuiApplication::overrideCursor() != nullptr; }));
    EXPECT_EQ(QGuiApplication::overrideCursor()->hotSpot(), QPoint(12, 12));

    ::setCursor(150);
    ASSERT_TRUE(cursorWaitFor([spinner] { return !spinner->turning(); }));
    // Whatever the loop had posted before it noticed is dropped: the tool's cursor stays.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(NSCursor::currentCursor(), QDCursor2NSCursor(150));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->hotSpot(), QPoint(7, 7));

    // Started again, stop ends it and shows the arrow.
    spinner->start();
    ASSERT_TRUE(cursorWaitFor(spinning));
    spinner->stop();
    EXPECT_FALSE(spinner->running());
    EXPECT_TRUE(NSCursor::currentCursor()->isArrow());
    ASSERT_TRUE(cursorWaitFor([spinner] { return !spinner->turning(); }));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(NSCursor::currentCursor()->isArrow());
}

} // namespace
} // namespace q7n::ui

// The shell's small windows of the main window: the snapshot format controller over the save
// panel and the encoders, the floating inspection information window with the run counters, and
// the cursors made from the resources' pictures.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <vector>

#include "app/inspection_info.h"
#include "app/snapshot_controller.h"
#include "app/start_up_list.h"
#include "app/tests/qt_application.h"
#include "files/file_hooks.h"
#include "inspection/board_listeners.h"
#include "inspection/run/end_of_board_hooks.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/settings/user_levels.h"
#include "platform/resources/resources.h"
#include "platform/system/hooks.h"
#include "platform/system/user_defaults.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/test_support.h"
#include "ui/panels/picture_cursors.h"

namespace q7n::test {
namespace {

// A 32-bit world of colour bands of a fixed size.
class BandWorld {
public:
    BandWorld(short width, short height) {
        const Rect bounds{0, 0, height, width};
        NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
        PixMapHandle pm = GetGWorldPixMap(world);
        for (int v = 0; v < height; ++v)
            for (int h = 0; h < width; ++h) {
                auto* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + 4 * h;
                p[0] = 255;
                p[1] = UInt8(h * 255 / width);
                p[2] = UInt8(v * 255 / height);
                p[3] = 102;
            }
    }
    ~BandWorld() { DisposeGWorld(world); }
    BandWorld(const BandWorld&) = delete;
    BandWorld& operator=(const BandWorld&) = delete;
    GWorldPtr world = nullptr;
};

TEST(SnapShotController, GifIsWrittenAtTheWorldsSizeAndUnknownIndicesGiveNothing) {
    ensureApplication();
    TempRoot root;
    BandWorld band(67, 41);
    for (int index : {-1, 5})
        EXPECT_FALSE(app::SnapShotController::convertGWorld2NSData(band.world, index)) << index;
    const auto gif = app::SnapShotController::convertGWorld2NSData(band.world, 3);
    ASSERT_TRUE(gif);
    const std::filesystem::path file = root.path() / "Screen.gif";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(gif->data()), std::streamsize(gif->size()));
    // Read back by Qt's own GIF reader.
    const QImage back(QString::fromStdString(file.string()), "GIF");
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.width(), 67);
    EXPECT_EQ(back.height(), 41);
}

TEST(SnapShotController, TheChosenFormatSetsTheIndexAndThePanelsExtension) {
    ensureApplication();
    QFileDialog panel;
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    app::SnapShotController c;
    c.setSavePanel(&panel);
    c.setTypeIndex(4);
    // Without a sender the index stays and the panel requires its extension.
    c.typeSelectAction(std::nullopt);
    EXPECT_EQ(c.typeIndex(), 4);
    EXPECT_EQ(panel.defaultSuffix(), "png");
    // The pop-up offers the five formats in index order with the saved one selected.
    QWidget* accessory = c.accessoryView(&panel);
    auto* formats = accessory->findChild<QComboBox*>("snapshotFormat");
    ASSERT_NE(formats, nullptr);
    ASSERT_EQ(formats->count(), 5);
    EXPECT_EQ(formats->currentText(), "PNG");
    struct Case {
        int item;
        const char* suffix;
    };
    for (const Case& k : {Case{3, "gif"}, Case{0, "bmp"}, Case{1, "jpeg"}}) {
        formats->setCurrentIndex(k.item);
        EXPECT_EQ(c.typeIndex(), k.item);
        EXPECT_EQ(panel.defaultSuffix(), k.suffix);
    }
    // A controller without a panel only keeps the index.
    app::SnapShotController alone;
    alone.typeSelectAction(2);
    EXPECT_EQ(alone.typeIndex(), 2);
}

// The shared window with the run counters of a fresh configuration and a preference record.
class InspectionInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        for (std::size_t i = kConfigLogFirst; i <= kConfigLogLast; ++i) myConfig[i] = 0;
        info().showWindow(false);
        app::InspectionInfo::setShowWindowAtPreference(false);
    }
    void TearDown() override {
        setUserLevel(2);
        info().showWindow(false);
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    static app::InspectionInfo& info() { return app::InspectionInfo::getSharedObject(); }
    static void runCounters(long inspectedA, long inspectedB, long ngA, long ngB) {
        myConfig[kConfigLogFirst] = inspectedA;
        myConfig[kConfigLogFirst + 1] = inspectedB;
        myConfig[kConfigLogFirst + 6] = ngA;
        myConfig[kConfigLogFirst + 7] = ngB;
    }
    TempRoot root;
};

TEST_F(InspectionInfoTest, CountsAreBothSidesRunCountersAndNoBoardsIsRatioZero) {
    struct Case {
        long inspectedA, inspectedB, ngA, ngB;
        double handed;
        long inspected, good, ng;
        double ratio, shownHanded;
    };
    const Case cases[] = {
        {0, 0, 0, 0, -1, 0, 0, 0, 0.0, 0.0},
        {7, 3, 2, 1, 0.25, 10, 7, 3, 0.7, 0.25},
        {4, 0, 4, 0, -1, 4, 0, 4, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        runCounters(c.inspectedA, c.inspectedB, c.ngA, c.ngB);
        info().updateParam(c.handed);
        const auto& p = info().params();
        EXPECT_EQ(p.param1, c.inspected);
        EXPECT_EQ(p.param2, c.good);
        EXPECT_EQ(p.param3, c.ng);
        EXPECT_DOUBLE_EQ(p.param4, c.ratio);
        ASSERT_TRUE(p.param5);
        EXPECT_DOUBLE_EQ(*p.param5, c.shownHanded);
        EXPECT_EQ(p.fontSize, 18);
    }
}

TEST_F(InspectionInfoTest, CloseBoxWorksOnlyForTheProgrammer) {
    app::ShowInspectionInfo(1);
    ASSERT_TRUE(info().isShowWindow());
    EXPECT_TRUE(app::shouldShowInspectionInfo());
    for (long level : {1L, 0L}) {
        setUserLevel(level);
        EXPECT_FALSE(info().window()->close()) << level;
        EXPECT_TRUE(info().isShowWindow());
        EXPECT_TRUE(app::shouldShowInspectionInfo());
    }
    setUserLevel(2);
    EXPECT_TRUE(info().window()->close());
    EXPECT_FALSE(info().isShowWindow());
    EXPECT_FALSE(app::shouldShowInspectionInfo());
}

TEST_F(InspectionInfoTest, ShowingAShownWindowWritesNothingAndAHiddenOneIsNotRefreshed) {
    app::ShowInspectionInfo(1);
    app::InspectionInfo::setShowWindowAtPreference(false);
    app::ShowInspectionInfo(1);
    EXPECT_FALSE(app::shouldShowInspectionInfo());
    app::ShowInspectionInfo(0);
    runCounters(5, 0, 1, 0);
    app::UpdateIncpectionInfo();
    EXPECT_EQ(info().params().param1, 0);
    // Shown again, the window counts afresh.
    app::ShowInspectionInfo(1);
    EXPECT_EQ(info().params().param1, 5);
    EXPECT_EQ(info().params().param3, 1);
}

TEST_F(InspectionInfoTest, TheRunningApplicationRefreshesItAtTheEndOfABoardAndOnALoad) {
    hooks::Hooks<files::InspectionFileHooks>::Scoped savedFiles;
    hooks::Hooks<inspection::EndOfBoardHooks>::Scoped savedEnd;
    app::registerStartUp();
    app::ShowInspectionInfo(1);
    // A good board then an NG board on side A, as the end of a board counts them.
    runCounters(1, 0, 0, 0);
    inspection::tellBoardFigures(1.0);
    EXPECT_EQ(info().params().param1, 1);
    EXPECT_DOUBLE_EQ(*info().params().param5, 1.0);
    runCounters(2, 0, 1, 0);
    inspection::tellBoardFigures(0.5);
    EXPECT_EQ(info().params().param1, 2);
    EXPECT_EQ(info().params().param2, 1);
    EXPECT_EQ(info().params().param3, 1);
    EXPECT_DOUBLE_EQ(info().params().param4, 0.5);
    EXPECT_DOUBLE_EQ(*info().params().param5, 0.5);
    // A program loaded: the counts are read again, without a ratio.
    runCounters(0, 0, 0, 0);
    hooks::Hooks<files::InspectionFileHooks>::get().updateInspectionInfo();
    EXPECT_EQ(info().params().param1, 0);
    EXPECT_DOUBLE_EQ(*info().params().param5, 0.0);
}

TEST(AppCursors, MadeFromTheirPicturesWithTheirHotSpotsAndRetriedWhileMissing) {
    ensureApplication();
    TempRoot root;
    const std::filesystem::path real = res::folder();
    // Whatever cursors an earlier test made are forgotten here and again at the end, so that this
    // test sees its first calls and later tests make theirs from the real pictures.
    struct Pictures {
        explicit Pictures(const std::filesystem::path& folder) {
            ui::forgetPictureCursors();
            res::setFolder(folder);
        }
        ~Pictures() {
            res::setFolder({});
            ui::forgetPictureCursors();
        }
    } pictures{root.path()};
    // No pictures yet: no cursors, and a later call looks again.
    std::filesystem::create_directories(root.path() / "images");
    struct Case {
        const QCursor* (*make)();
        const char* picture;
        QPoint hotSpot;
    };
    const Case cases[] = {
        {ui::copyArrowCursor, "CopyArrowCursor", {4, 4}},
        {ui::angle45ResizeCursor, "Angle45ResizeCursor", {8, 8}},
        {ui::angle135ResizeCursor, "Angle135ResizeCursor", {8, 8}},
        {ui::freeResizeCursor, "FreeResizeCursor", {8, 8}},
        {ui::arrowCursorP, "arrow16+", {6, 4}},
        {ui::arrowCursorM, "arrow16-", {6, 4}},
        {ui::spuitCursor, "SpuitCursor", {1, 15}},
        {ui::spuitCursorPlus, "SpuitCursor+", {1, 15}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.make(), nullptr) << c.picture;
    for (const Case& c : cases) {
        const std::string name = std::string(c.picture) + ".png";
        std::filesystem::copy_file(real / "images" / name, root.path() / "images" / name);
    }
    for (const Case& c : cases) {
        const QCursor* cursor = c.make();
        ASSERT_NE(cursor, nullptr) << c.picture;
        EXPECT_EQ(cursor->hotSpot(), c.hotSpot) << c.picture;
        EXPECT_EQ(cursor->pixmap().size(), QSize(16, 16)) << c.picture;
        // Kept for the rest of the run: the same cursor even once its picture is gone.
        std::filesystem::remove(root.path() / "images" / (std::string(c.picture) + ".png"));
        EXPECT_EQ(c.make(), cursor) << c.picture;
    }
}

} // namespace
} // namespace q7n::test

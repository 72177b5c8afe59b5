// The map-making dialogs: the small modal panel that shows the size of a whole-board map to be made
// in memory, the memory it needs against the memory free and the JPEG choice, and the save panel
// that picks the folder and name of a map set and whether to map the first lighting only or all
// of them.
//
// The estimate counts 2 bytes a pixel (8 with JPEG, whose making holds more copies) over a grid of
// three fields more than the area holds whole each way. A map needing 2,000 MiB or more, more
// memory than is free, or more disk space than the program's volume has cannot be confirmed.
// Holding Option at OK asks for the file and lighting first (result 101).
//
// Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>

#include "camera/virtual_screen.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/file_manager.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/panel_pieces.h"

class QEventLoop;
class QProgressBar;
class QWidget;
struct OpaqueControlRef;

namespace q7n::globalview {

enum : SInt32 {
    kMakeVRTagOK = 1,
    kMakeVRTagCancel = 2,
    kMakeVRTagWidth = 3,
    kMakeVRTagHeight = 4,
    kMakeVRTagMemory = 6,
    kMakeVRTagJPEG = 8,
};

// The user-default keys of the save panel.
inline constexpr const char* kSelectVRLightingKey = "SELRCT_VR_LIGHTING";
inline constexpr const char* kSelectVRDirectoryKey = "SELRCT_VR_DIRECTORY";
inline constexpr const char* kSelectVRFileNameKey = "SELRCT_VR_FILENAME";

class MakeVR_DITL final : public ui::MyDITL, public ui::SharedPanel<MakeVR_DITL> {
public:
    MakeVR_DITL();
    ~MakeVR_DITL() override;

    // 0 cancelled, 1 make, 101 make after choosing the file and lighting; jpeg in and out.
    int open_MakeVR_DITL(VRScreen* record, std::int64_t diskSpace, long* jpeg);
    bool setUp();
    void setUp2();
    void myAction(SInt32 tag);
    int okJob() { return 1; }
    void close();
    bool windowShouldClose();
    QWidget* window() const { return _window.data(); }
    void set_window(QWidget* window);

    // The figures of the estimate, for the panel's own text and its tests.
    double work() const { return work_; }
    std::int64_t value() const { return value_; }
    std::int64_t max() const { return max_; }
    int depth() const { return depth_; }

private:
    void build();
    void computeGrid();

    struct OptionWatch final : QObject {
        std::function<void(bool option)> seen;
        bool eventFilter(QObject* watched, QEvent* event) override;
    };

    QPointer<QWidget> _window;
    OptionWatch optionWatch_;
    bool optionAtOK_ = false;
    QProgressBar* bar_ = nullptr;
    QEventLoop* loop_ = nullptr;
    VRScreen* vsp = nullptr;
    std::int64_t diskSpace = 0;
    long captureWidth = 0, captureHight = 0;
    long xmm = 1, ymm = 1;
    double scaleX = 0, scaleY = 0;
    long xn = 0, yn = 0;
    std::int64_t xpix = 0, ypix = 0;
    int depth_ = 16;
    std::int64_t value_ = 0;
    std::int64_t diskValue = 0;
    std::int64_t max_ = 0;
    double work_ = 0;
    long gVRJPEGType = 0;
};

int Open_MakeVR_DITL(VRScreen* record, std::int64_t diskSpace, long* jpeg);

// The file-and-lighting save panel; choice receives: make the first map, make the second and
// third maps, and a third byte set with the second. True with the chosen file in out.
Boolean SelectVRScreen(FSSpec* out, unsigned char choice[3]);

} // namespace q7n::globalview

// The image information panel's window: a small floating window over the live view that shows the
// colour levels of the live frame (or of the selected object's rectangle) four times a second, and
// keeps the list of reference image files. The display mode and the overlay amount are unlocked by
// the Option key on the unlock button. One shared panel; main thread only, refreshed from the
// live-view step.
#pragma once

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

#include "editor/params/image_info.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"
#include "ui/panels/panel_pieces.h"

class QButtonGroup;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;

namespace q7n::params {

class ImageInfo final : public ui::SharedPanel<ImageInfo> {
public:
    // Without an application no window can be made: "failed to load ImageInfo nib" is logged and
    // the open operations do nothing.
    ImageInfo();
    ~ImageInfo();
    ImageInfo(const ImageInfo&) = delete;
    ImageInfo& operator=(const ImageInfo&) = delete;

    // The first opening: the view mode (1 = lightness only), the window sized, the text shown, the
    // radio cells disabled, the list read, amp 1; 0.
    int open_ImageInfo_Win(const int* viewMode);
    // Every later opening: the view mode, the size and the text, the window in front; 1.
    int show_ImageInfo_Win(const int* viewMode);
    // The close box: the list written, the window hidden; yes.
    bool windowShouldClose();
    // One refresh while shown: the text when 15 ticks have passed.
    void DisplayLevel();
    // The levels of the selected object's rectangle, or of the whole live frame, as the text.
    std::string level() const;
    void Load();
    void Save();
    // The controls by tag: 1 mode, 2 add files, 4 amount, 5 unlock (with the Option key).
    void myAction(int tag);

    bool opened() const { return opend_; }
    QWidget* window() const;
    const std::vector<std::string>& list() const { return list_; }
    int mode() const { return mode_; }
    int amp() const { return amp_; }
    // The file chooser of tag 2 (a test gives its own); the chosen paths, none when cancelled.
    std::vector<std::string> (*chooseFiles)(QWidget* parent) = nullptr;

private:
    void build();
    void adjustWindowSize(int viewMode);
    void showText();
    void fillListView();

    QPointer<QWidget> mWindow;
    QLabel* mText = nullptr;
    QListWidget* mController = nullptr;
    QSlider* mSlider = nullptr;
    QButtonGroup* mRadio = nullptr;
    int mode_ = 0;
    int amp_ = 1;
    int isViewMode_ = 0;
    bool opend_ = false;
    std::vector<std::string> list_;
    ImageInfoTimer interval_;
};

// Opens the panel (viewMode points to 1 for the lightness-only view, or is null): the first
// opening answers what open_ImageInfo_Win does, every later one shows the panel again; 0.
int Open_ImageInfo_Win(const int* viewMode);
// While the panel is shown: one refresh, true; otherwise false.
Boolean IsImageInfo_Win();

} // namespace q7n::params

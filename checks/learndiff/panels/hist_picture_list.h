// The picture list of the histogram editor window: the editor's pictures as icons with their last
// trial's percentage in the colour of their flag, a selection that tries the chosen picture, the
// stepped run's timer, and the two tool buttons of the list: load a folder of pictures (tag -1)
// and run or stop the trial over the list (tag -2).
//
// The rules are the headless trials' (checks/learndiff/hist_picture_trials.h); this widget fills
// their window reactions for as long as it lives, and stops a stepped run it leaves behind.
#pragma once

#include <QListWidget>

class QTimer;

namespace q7n::learndiff {

class HistPictureList final : public QListWidget {
public:
    explicit HistPictureList(QWidget* parent = nullptr);
    ~HistPictureList() override;

    // Shows the editor's entries and selection again.
    void reload();
    // Shows one entry's result again.
    void showResult(long row);
    // Tag -2: runs over the pictures, stepped with the Option key; a second press stops a stepped
    // run.
    void checkByPiclist(bool option);
    // Tag -1: the folder panel; confirmed, the folder's pictures replace the list. True when a
    // folder was chosen.
    bool loadAction();
    // The stepped run's timer (active while a stepped run is under way).
    QTimer* stepTimer() const { return timer_; }

private:
    QTimer* timer_ = nullptr;
};

} // namespace q7n::learndiff

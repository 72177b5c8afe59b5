// The automatic-paste window: the stamps to paste over the whole board, largest first, reordered by
// dragging; Start runs the whole-board paste of each stamp in turn on a worker thread, the button
// then cancels; each stamp's picture gets a badge with its outcome ("check24" pasted, "xmark"
// failed, cancelled or deleted meanwhile), and the window closes itself when the run ends. One
// window, made on first use and kept. Control by tag: 1 Start/Cancel.
//
// Threads: the run's notifications reach the window on the main thread (the paste posts them); the
// cancel flag is read by the worker. The main idle step is held off from Start until the run has
// ended, raised and lowered by the window on the main thread, once each per run.
#pragma once

#include <QImage>
#include <QListWidget>
#include <QWidget>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/objects/obj_record.h"

class QProgressBar;
class QPushButton;

namespace q7n::teach {

class AutomaticPaste;

// One listed stamp.
struct PasteEntry {
    short zData = 0; // the stamp number
    QImage image;    // its first picture, with the badge once pasted
    std::string stampName;
    long size = 0; // the frame's area in pixels
    unsigned version = 0;
};

// The stamp list: pictures with titles, reordered by dragging. The pointer entering it with a
// current stamp that may be listed shows the copy cursor; a click then lists that stamp.
class DragAndDropView : public QListWidget {
public:
    DragAndDropView(AutomaticPaste* controller, QWidget* parent);
    bool canDragCopy() const { return canDragCopy_; }

protected:
    void dropEvent(QDropEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    AutomaticPaste* controller_;
    bool canDragCopy_ = false;
};

class AutomaticPasteWindow : public QWidget {
public:
    explicit AutomaticPasteWindow(AutomaticPaste* controller);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    AutomaticPaste* controller_;
};

class AutomaticPaste {
public:
    static constexpr std::size_t kNotFound = std::size_t(-1) >> 1;

    // The window's controller, made on first use.
    static AutomaticPaste* getSharedObject();
    ~AutomaticPaste();

    // Shows the window with the current stamp listed; an open window stays as it is. True.
    bool openWindow();
    // Lists the stamp (kept sorted by size, largest first) when it has a picture and is not listed.
    bool addStamp(OBJ** stamp);
    bool canAddStamp(OBJ** stamp) const;
    std::size_t indexOfStamp(short number) const;
    // Tag 1: starts the run, or asks a running one to cancel.
    void myAction(int tag);
    // The run's notifications (main thread).
    void pasteWillStart(OBJ** stamp);
    void pasteFinished(OBJ** stamp, bool succeeded);
    void setProgress(double fraction);
    // The close box: no while a run is under way (it is cancelled instead).
    bool windowShouldClose();
    void windowClose();
    // Moves the entries at the indexes to the destination, keeping their order; true.
    bool moveItemsAtIndexes(std::vector<std::size_t> indexes, std::size_t to);
    void removeItemsAtIndexes(std::vector<std::size_t> indexes);

    const std::vector<PasteEntry>& entries() const { return entries_; }
    bool isShowWindow() const { return isShowWindow_; }
    bool didStarted() const { return didStarted_; }
    bool canceled() const { return canceled_.load(); }
    std::string buttonTitle() const;
    AutomaticPasteWindow* window() const { return window_.get(); }
    QProgressBar* indicator() const { return indicator_; }
    DragAndDropView* imageBrowser() const { return imageBrowser_; }
    // The run's worker, once it has ended (the window then closes through the main run loop).
    bool running() const { return worker_.joinable() && !workerDone_->load(); }

private:
    AutomaticPaste();
    void findObjects(std::vector<OBJ**> stamps);
    void runEnded();
    void reload();
    void adjustButton();
    static QImage firstPicture(OBJ** stamp);
    // The number a stamp of the run had when the run started; 0 for none of the run.
    short runNumberOf(OBJ** stamp) const;

    std::unique_ptr<AutomaticPasteWindow> window_;
    DragAndDropView* imageBrowser_ = nullptr;
    QProgressBar* indicator_ = nullptr;
    QPushButton* button_ = nullptr;
    std::vector<PasteEntry> entries_;
    std::vector<std::pair<OBJ**, short>> runStamps_; // the run's stamps and their numbers
    bool isShowWindow_ = false;
    bool didStarted_ = false;
    bool holdsIdle_ = false; // this window raised the idle step's block counter
    std::atomic<bool> canceled_{false};
    std::thread worker_;
    std::shared_ptr<std::atomic<bool>> workerDone_ = std::make_shared<std::atomic<bool>>(true);
};

// The window's entries for the menu and the paste.
bool open_automatic_paste_win();
void automatic_paste_will_start(OBJ** stamp);
void automatic_paste_finished(OBJ** stamp, bool succeeded);
void automatic_paste_progress(double fraction);
bool automatic_paste_canceled();

} // namespace q7n::teach

// The monitor of the programs kept in memory ("RAM FILE Monitor"): a floating window that redraws
// every 30 ticks, from the last kept program to the first, each program's name, its file's name
// and its two modified counters (the lines of q7n::files::PLListLines). It draws into a picture of
// its own, the size of its one view, and shows that picture; it changes nothing.
#pragma once

#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QTimer;

namespace q7n::panels {

class PLList : public QWidget {
public:
    explicit PLList(QWidget* parent = nullptr);
    ~PLList() override;

    // Erases the picture, draws the lines and shows the picture.
    void redraw();

    const QImage& world() const { return world_; }
    const std::vector<std::string>& drawnLines() const { return lines_; }
    QTimer* timer() const { return timer_; }

    static constexpr int kRedrawMilliseconds = 500; // 30 ticks
    static constexpr int kLineHeight = 16;
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 320;

private:
    QImage world_;
    QLabel* view_ = nullptr;
    QTimer* timer_ = nullptr;
    std::vector<std::string> lines_;
};

} // namespace q7n::panels

// The one monitor window (null until OpenPLList made it).
extern q7n::panels::PLList* gPLList;
// Opens the monitor window, or brings the open one to the front.
void OpenPLList();
// Closes the monitor window.
void ClosePLList();

// The question whether the teaching mode is to start after the NC join, with the box that makes
// part names always stamp names. The box starts at the user default "copyStampState"; START stores
// its state there and on the stamp palette's copy-stamp box. Main thread.
#pragma once

#include <QPointer>

class QCheckBox;
class QEventLoop;
class QPushButton;
class QWidget;

namespace q7n::teach {

class StartTeachingQuestion {
public:
    StartTeachingQuestion();
    ~StartTeachingQuestion();
    StartTeachingQuestion(const StartTeachingQuestion&) = delete;
    StartTeachingQuestion& operator=(const StartTeachingQuestion&) = delete;

    // The question of the opening in progress (null when none): what tests drive.
    static StartTeachingQuestion* current();

    // 2 when START was pressed, else the panel's answer (0 when it was closed; without an
    // application 0).
    short run();

    QWidget* window() const { return window_; }
    QCheckBox* partsNameBox() const { return box_; }
    QPushButton* startButton() const { return start_; }

private:
    QPointer<QWidget> window_;
    QCheckBox* box_ = nullptr;
    QPushButton* start_ = nullptr;
    QEventLoop* loop_ = nullptr;
};

// The teaching question the NC join step asks.
short ShowMessageOfStartTeaching();

} // namespace q7n::teach

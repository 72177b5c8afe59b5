// The Real-to-NC window: the registered cells and the NC points of a chosen NC file in a
// scrollable view; the operator mirrors and turns the NC points, converts, and OK moves every
// cell by its correction (teach/real_to_nc.h). Opened from the automatic move-point adjustment
// without a modal loop. Controls by tag: 1 OK (enabled while converted), 2 Cancel, 3 the scale
// slider, 4 read NC data, 5 mirror X, 6 mirror Y, 7 turn by 90 degrees, 9 convert, 10 mesh, 11
// show overlapping frames. One controller. Main thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

#include "model/objects/obj_record.h"
#include "platform/toolbox/memory.h"
#include "teach/real_to_nc.h"

class QCheckBox;
class QEventLoop;
class QPushButton;
class QScrollArea;
class QSlider;

namespace q7n::teach {

// The document view: cells as light green frames, NC points as dots, X mirrored as the camera sees
// the board.
class DocView : public QWidget {
public:
    explicit DocView(QWidget* parent);
    std::vector<RealToNCCell> mArray;
    std::vector<RealToNCPoint2> mNCArray;
    RealToNCPoint NCOffset;
    bool convertMode = false;
    bool meshMode = false;
    double viewScale = 0.01;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class Real2NC {
public:
    static Real2NC* getSharedController();

    void Real2NC_Resist(OBJ** obj);
    // Opens the window; with mode 0 at once 0, else runs it until OK (1) or Cancel (2).
    int Real2NC_Win(int mode);
    void myAction(int tag);
    // The NC points of a record handle (what reading an NC file gives); the records stay the
    // caller's.
    void readNCRecords(Handle records);
    void endOf_Read2NC(int code);

    QWidget* mWindow() const { return window_; }
    QWidget* control(int tag) const;
    DocView* docView() const { return doc_; }

private:
    Real2NC();
    QPointer<QWidget> window_;
    DocView* doc_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QSlider* slider_ = nullptr;
    QPushButton* ok_ = nullptr;
    QCheckBox* convert_ = nullptr;
    QCheckBox* mesh_ = nullptr;
    QCheckBox* overlap_ = nullptr;
    QEventLoop* loop_ = nullptr;
};

// The automatic move-point adjustment's entry: the offsets cleared, every object of the current
// side registered, the window opened.
void real2NC_Resist_all();

} // namespace q7n::teach

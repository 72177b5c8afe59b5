// The IC gap editor: the modal panel in which an operator sets up one IC lead-gap object and tries
// the settings on the live picture. The controls are stored through the lead-gap check's own
// settings record (checks/chip/lead_gap_settings.h); OK writes them all, Cancel puts back the lead
// level, the end-lead split and the option word as they were at opening, and what the panel
// writes at once (the included-fillets switch, options 29 and 30) stays. One shared panel serves
// the program's run. Main thread only.
#pragma once

#include <QPointer>

#include "checks/chip/lead_gap_settings.h"
#include "model/objects/obj_record.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/panel_pieces.h"

class QEventLoop;
class QTimer;

namespace q7n::params {

enum ICGapTag : SInt32 {
    kICGapOK = 1,
    kICGapCancel = 2,
    kICGapGapLevel = 3,
    kICGapLeadLevel = 4,
    kICGapRedraw = 5,
    kICGapDotSmoothing = 6,
    kICGapGrading = 7,
    kICGapLocalContrast = 8,
    kICGapArrange = 9,
    kICGapGapLevelText = 10,
    kICGapLeadLevelText = 11,
    kICGapDetour = 13,
    kICGapPitch = 14,
    kICGapDetourText = 15,
    kICGapPitchText = 16,
    kICGapAutoRepeat = 17,
    kICGapEndLeadSplit = 25,
    kICGapIncludeFillets = 28,
    kICGapColourBoost = 29,
    kICGapRevision = 30,
    kICGapShade = 31,
    kICGapShadeMenu = 32,
    kICGapArrowTurn = 33,
    kICGapFrameTurn = 34,
    kICGapCheckCount = 35,
    kICGapCount = 36,
};

class IC_GAP final : public ui::MyDITL, public ui::SharedPanel<IC_GAP> {
public:
    // Without an application no window can be made: "failed to load IC_GAP nib" is logged.
    IC_GAP();
    ~IC_GAP() override;

    // The modal run on the object: true when it ended with OK. An object the lead-gap code does
    // not take opens nothing and is left as it was.
    bool open_IC_GAP(OBJ** obj);
    // 1 when the controls were filled from the object.
    int setUp();
    // A control's action by its tag; 0 is a tick of the auto-repeat timer.
    void ItemHandle(SInt32 tag);
    // One trial of the settings on the live picture: 0 the gap count, 1 the lead level, 2 and 9
    // the binarisation, 7 and 8 the filters, 3 to 6 a plain redraw.
    void tackShortSolAction(int type);
    bool windowShouldClose();

    QWidget* window() const;
    OBJ** selobj() const { return selobj_; }
    short countOfGap() const { return countOfGap_; }
    int trials() const { return trials_; }
    bool autoRepeatOn() const { return autoRepeatOnOff_; }
    bool timerRunning() const;
    const chip::LeadGapSettings& settings() const { return s_; }

private:
    void build();
    void show();
    void read();

    QPointer<ui::CloseBoxDialog> _window;
    QPointer<QTimer> timer_;
    QEventLoop* loop_ = nullptr;
    OBJ** selobj_ = nullptr;
    chip::LeadGapSettings s_;
    chip::LeadGapCancel saved_;
    bool filletsInside_ = false;
    bool autoRepeatOnOff_ = false;
    bool inTrial_ = false;
    bool filling_ = false;
    short countOfGap_ = 0;
    int trials_ = 0;
};

// Opens the shared panel on the object: true when the operator pressed OK; false also when the
// panel cannot be made.
Boolean Open_IC_GAP(OBJ** obj);

} // namespace q7n::params

// Stamp snapping: while the operator moves a stamp over the board image, a picture finder looks
// for the stamp's picture around the cursor box at a fixed interval and, when the match is good
// enough, moves the mouse cursor so that the stamp lands on the matching part, with a blinking
// blue frame whose thickness grows with the match quality.
//
// The snapper is the picture finder extended with the snapping state, so it lives beside the
// finder, above the model whose stamps it reads. One snapper at a time, held in gAbsorptionStamp;
// it keeps the loaded stamp between steps, so the first step with a new stamp only loads it and
// later steps search at most once per interval. Main thread only.
#pragma once

#include "checks/matching/find_pic.h"
#include "model/objects/obj_record.h"
#include "platform/lists/chain.h"

class CAbsorptionStamp : public FindPic {
public:
    CAbsorptionStamp();
    ~CAbsorptionStamp() override;

    // One tracking step: stamp being placed (null when none), box the cursor box in view
    // coordinates, moved onto the best match when the finder searched.
    virtual void Absorption(OBJ** stamp, Rect* box);
    // The frame of the last snap, shown every other four calls while a snap level is set.
    void DrawFrame();

    UInt32 lastTick = 0; // ticks of the last search (or of the last turn, delaying the next one)
    long turn = 0;       // degrees the finder's picture is turned by so far
    long threshold = 0;  // score out of 100 a match must beat
    long margin = 0;     // negated margin: an inset by it enlarges a rectangle
    long smallest = 0;   // smallest box width and height that snaps
    UInt32 interval = 0; // ticks between searches, at least 30
    short level = 0;     // 0 nothing shown, 1 ... 3 the quality of the last snap
    Rect snapped{0, 0, 0, 0};
    OBJ** stamp = nullptr;    // the stamp whose picture is loaded
    OBJ** groupObj = nullptr; // the combined object of a group stamp, owned here

protected:
    // Steps 1 and 2 of a tracking step: the stamp taken, loaded through load() when it is new.
    // Whether the step goes on to turn and search.
    template <class Load> bool takeStamp(OBJ** candidate, const Rect& box, Load load);
    // The turn to the cursor angle; the finders turned through turnBy().
    template <class TurnBy> void followCursorAngle(TurnBy turnBy);
    // A search when the interval has passed: search(box, area) gives the score and moves box;
    // bar(box) the score to beat.
    template <class Search, class Bar> void searchWhenDue(Rect* box, Search search, Bar bar);
    void freeGroupObject();
    // Whether the stamp can be snapped at all: kinds without a searchable picture are not.
    static bool snappable(OBJ** candidate);

    Rect bounds_{0, 0, 0, 0}; // the drawing world's bounds when the stamp was loaded
};

// One further picture of a stamp in the multi-picture snapper: a node owning its finder.
class StampPicNode : public CNode {
public:
    StampPicNode();
    ~StampPicNode() override;

    FindPic* finder = nullptr;
};

// The snapper that also matches the stamp's further pictures; the best of all finders wins, and
// the stored threshold applies as it is.
class CAbsorptionStampMulti : public CAbsorptionStamp, public CChain {
public:
    CAbsorptionStampMulti();
    ~CAbsorptionStampMulti() override;

    void Absorption(OBJ** stamp, Rect* box) override;
};

// The snapper in use, null when none.
extern CAbsorptionStamp* gAbsorptionStamp;

// One tracking step of a stamp placement: nothing while the board view is digitally zoomed; with
// snapping on, the snapper (made when there is none) steps; with it off, the snapper is deleted.
void AbsorptionStamp(OBJ** stamp, Rect* box);
// Deletes the snapper, so that the next step makes one with the current settings.
void CloseAbsorptionStamp();
// Opens the snapping settings; a change deletes the snapper.
void SetNewtonParameter();

namespace q7n::snapping {

// Whether any object of the current side that snapping must leave alone (flag bit 6 or 21)
// overlaps the box.
bool boxOverExcludedObject(const Rect& box);

} // namespace q7n::snapping

// The picture finder: where a small stamp picture lies inside a search rectangle of a captured
// world, and how well it matches there (100 perfect, -1 nothing found).
//
// The search is an exhaustive sum of squared channel differences, visited in square rings around
// the start position with early abandonment; it can run first on copies reduced by a step and
// then refine at full size around the coarse hit. The match value comes from a grid of cells over
// the found place: the worst cell decides.
//
// Areas to skip (AddInvalRect) are kept in a mark plane of the finder's own, so the caller's
// pixels stay as they were captured. The edge filter (the edge field) still changes the search
// rectangle of the caller's world until Dispose puts the backup back.
#pragma once

#include <vector>

#include "imaging/pixels/pixels.h"
#include "platform/toolbox/quickdraw.h"

// The finder's reduction level for a picture of width x height pixels: 4 when both exceed 48, 3
// when both exceed 32, 2 when both exceed 24, else 1 (a smaller picture keeps too little of itself
// when reduced further).
short findReductionLevel(long width, long height);

// Thrown (as const unsigned char*) by the operations that need a picture world before set-up.
extern const unsigned char kNotYetMakedPicworld[];

class FindPic {
public:
    // One cell of the match-value grid.
    struct Cell {
        SInt32 templRed, templGreen, templBlue;
        SInt32 searchRed, searchGreen, searchBlue;
        SInt32 count;
        SInt32 score;
        SInt32 searchGradient, templGradient;
        SInt32 state; // 0 not computed, 1 computed
    };

    FindPic() = default;
    FindPic(const FindPic&) = delete;
    FindPic& operator=(const FindPic&) = delete;

    virtual ~FindPic();
    virtual void NewFindPic(GWorldPtr searchWorld, GWorldPtr picture, Rect search, Rect pictureRect,
                            short step, unsigned char refine);
    virtual void NewFindPic(GWorldPtr searchWorld, PicHandle picture, Rect search, Rect pictureRect,
                            short step, unsigned char refine);
    virtual double Find(Rect* place);
    virtual int FindMostBadDiff(PixBases search, PixBases templ, Rect area);
    virtual double FindMostBadDiff(Rect place);
    virtual void PaintResult(Rect place, double limit);
    virtual int PaintResult3D(Rect place, double unused);
    virtual void SetReso(short cellSize);
    virtual void SetLocalRect(Rect local);
    virtual void AddInvalRect(Rect invalid);
    virtual void SetColorValue(double weight);
    virtual void SetShapeValue(double weight);
    virtual void ChangeFindPic(PicHandle picture);
    virtual void ChangeFindPic(GWorldPtr world);
    virtual GWorldPtr GetPicWorld();

    void Dispose();
    void SetMask(GWorldPtr mask);
    void SetMask(RgnHandle region, Rect frame);
    void TurnFindPic(long degrees);
    void Filter();

    GWorldPtr searchWorld = nullptr; // the caller's
    GWorldPtr pictureWorld = nullptr;
    GWorldPtr coarseWorld = nullptr;
    GWorldPtr workWorld = nullptr;
    GWorldPtr maskWorld = nullptr;
    GWorldPtr workMaskWorld = nullptr;
    GWorldPtr searchBackup = nullptr;
    GWorldPtr pictureBackup = nullptr;
    short vStep = 1;
    short hStep = 1;
    short step = 1;
    unsigned char refine = 0;
    Rect searchRect{0, 0, 0, 0};
    Rect pictureRect{0, 0, 0, 0};
    Rect pictureSourceRect{0, 0, 0, 0};
    Rect localRect{0, 0, 0, 0};
    std::vector<Cell> cells;
    SInt32 cellCount = 0;
    short cellRows = 0, cellColumns = 0;
    double cellWidth = 0, cellHeight = 0;
    SInt32 cellSize = 4;
    SInt32 invalidCount = 0;
    std::vector<Rect> invalidRects;
    short depth = 16;
    double colorWeight = 0;
    double shapeWeight = 0;
    unsigned char edge = 0;

private:
    int cellIndex(int x, int y) const;
};

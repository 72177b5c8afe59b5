// Blob shape classification: the shared sample list, the light per-blob list, the quarter turns,
// the sample families and the colour test.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checks/matching/shape_class.h"
#include "imaging/pixels/pixels.h"
#include "platform/toolbox/port_scopes.h"

namespace {

// A world made current for drawing, white, with the former port restored at the end.
struct ShapeWorld {
    GWorldPtr w = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved;
    Rect bounds;
    ShapeWorld(short width, short height, short depth = 32) : bounds{0, 0, height, width} {
        saved.emplace();
        EXPECT_EQ(NewGWorld(&w, depth, &bounds, nullptr, nullptr, 0), noErr);
        SetGWorld(w, nullptr);
        const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
        RGBBackColor(&white);
        EraseRect(&bounds);
    }
    ~ShapeWorld() {
        saved.reset();
        DisposeGWorld(w);
    }
    PixMapHandle map() const { return GetGWorldPixMap(w); }
    void ink(unsigned short r, unsigned short g, unsigned short b) const {
        const RGBColor c{r, g, b};
        RGBForeColor(&c);
    }
    void set32(int h, int v, UInt32 argb) const { store32(pixelAddress(map(), h, v), argb); }
};

std::set<std::string> shapeNamesOf(const CShapeList& list) {
    std::set<std::string> names;
    for (CNode* n = list.GetNode(0); n; n = list.NextNode(n))
        names.insert(static_cast<CShape*>(n)->sampleName);
    return names;
}

CShape* shapeNamed(const CShapeList& list, const char* name) {
    for (CNode* n = list.GetNode(0); n; n = list.NextNode(n))
        if (std::strcmp(static_cast<CShape*>(n)->sampleName, name) == 0) return static_cast<CShape*>(n);
    return nullptr;
}

} // namespace

class SharedShapes : public ::testing::Test {
protected:
    static void SetUpTestSuite() { OpenShapeClass(); }
    static void TearDownTestSuite() { CloseShapeClass(); }
};

TEST(ShapeClass, QuarterTurnedCopyOfASampleScoresHundred) {
    // An L-shaped sample on a 60 x 60 rectangle (cells of exactly 12 pixels, so a turned picture
    // falls into turned cells).
    CShapeList list;
    ShapeWorld sample(60, 60);
    sample.ink(0, 0, 0);
    const Rect upright{0, 0, 60, 24}, foot{36, 0, 60, 60};
    PaintRect(&upright);
    PaintRect(&foot);
    list.NewShape(sample.map(), sample.bounds, kShapeFamilyShapes, 0, "ell");
    list.NewShape(sample.map(), sample.bounds, kShapeFamilyDigits, 0, "other family");

    // The same L turned a quarter counter-clockwise, in red.
    ShapeWorld turned(60, 60);
    turned.ink(0xFFFF, 0, 0);
    const Rect bar{36, 0, 60, 60}, side{0, 36, 60, 60};
    PaintRect(&bar);
    PaintRect(&side);
    char name[256] = "";
    const double score = list.WhatShape(turned.map(), turned.bounds, kShapeFamilyShapes, 0x7C00, name);
    EXPECT_STREQ(name, "ell");
    EXPECT_DOUBLE_EQ(score, 100);
    const CShape* ell = shapeNamed(list, "ell");
    EXPECT_TRUE(ell->bestTurn == 1 || ell->bestTurn == 3) << ell->bestTurn;
    EXPECT_EQ(ell->bestDistance, 0);
    // The sample of another family was left out, and the query is gone again.
    EXPECT_EQ(shapeNamed(list, "other family")->bestDistance, 1000000);
    EXPECT_EQ(list.GetNumOfNode(), 2);
}

TEST(ShapeClass, NoInkOrNoSampleOfTheFamilyIsUnknownWithScoreZero) {
    CShapeList list;
    ShapeWorld w(40, 40);
    w.ink(0, 0, 0);
    const Rect r{10, 10, 30, 30};
    PaintRect(&r);
    list.NewShape(w.map(), r, kShapeFamilyShapes, 0, "square");
    struct Case {
        const char* what;
        Rect rect;
        long mask;
        short colour;
    } cases[] = {
        {"no pixel of the colour", r, kShapeFamilyShapes, 0x7C00},
        {"no sample shares a mask bit", r, kShapeFamilyDigits | kShapeFamilyCapitals, 0},
        {"rectangle outside the map", Rect{100, 100, 120, 120}, kShapeFamilyShapes, 0},
    };
    for (const Case& c : cases) {
        char name[256] = "untouched";
        EXPECT_EQ(list.WhatShape(w.map(), c.rect, c.mask, c.colour, name), 0) << c.what;
        EXPECT_STREQ(name, "Unknow shape") << c.what;
    }
    char name[256] = "";
    EXPECT_DOUBLE_EQ(list.WhatShape(w.map(), r, kShapeFamilyShapes, 0, name), 100);
    EXPECT_STREQ(name, "square");
}

TEST(ShapeClass, LightListSamplesOnlyTheShapesThatFitTheBlob) {
    struct Case {
        short width, height;
        std::set<std::string> names;
    } cases[] = {
        {40, 10, {"rect", "round8"}},
        {30, 30, {"rect", "round8", "round16", "round24", "round28", "oval"}},
        {16, 17, {"rect", "round8", "oval"}},
        {8, 8, {"rect", "oval"}},
        // The longer side twice the shorter or more: no oval.
        {33, 17, {"rect", "round8", "round16", "oval"}},
        {34, 17, {"rect", "round8", "round16"}},
        {0, 10, {}},
    };
    for (const Case& c : cases) {
        CSimpleShape list;
        list.SampleShape(Rect{0, 0, c.height, c.width});
        EXPECT_EQ(shapeNamesOf(list), c.names) << c.width << " x " << c.height;
    }
}

TEST(ShapeClass, LightListFramesItsOwnBlob) {
    // A rounded blob of 30 x 30 drawn with corner ovals of 24 is told from the plain rectangle.
    ShapeWorld w(50, 50);
    w.ink(0, 0, 0);
    const Rect r{10, 10, 40, 40};
    PaintRoundRect(&r, 24, 24);
    CSimpleShape list;
    list.SampleShape(r);
    char name[256] = "";
    EXPECT_DOUBLE_EQ(list.WhatShape(w.map(), r, kShapeFamilyShapes, 0, name), 100);
    EXPECT_STREQ(name, "round24");
}

TEST_F(SharedShapes, FilledRectangleIsRectWithCornerOvalsCloseBehind) {
    // The size of the samples, so that the grid cuts both alike.
    ShapeWorld w(80, 80);
    w.ink(0xFFFF, 0, 0);
    const Rect r{5, 10, 69, 74};
    PaintRect(&r);
    char name[256] = "";
    EXPECT_DOUBLE_EQ(WhatShape(w.map(), r, kShapeFamilyShapes, 0x7C00, name), 100);
    EXPECT_STREQ(name, "rect");

    // A list of its own, to rank every sample after the same classification: rect first, then the
    // corner ovals from the smallest, each slightly farther; the letters were left out.
    CShapeList list;
    list.SampleShape(Rect{0, 0, 64, 64});
    EXPECT_EQ(list.GetNumOfNode(), 8 + 10 + 26 + 26);
    EXPECT_DOUBLE_EQ(list.WhatShape(w.map(), r, kShapeFamilyShapes, 0x7C00, name), 100);
    CShape** rank = list.FindLank();
    ASSERT_NE(rank, nullptr);
    EXPECT_STREQ(rank[0]->sampleName, "rect");
    double previous = 100;
    for (const char* corner : {"round8", "round16", "round24", "round28"}) {
        const double score = 100 - std::sqrt(shapeNamed(list, corner)->bestDistance) / 10;
        EXPECT_LT(score, previous) << corner;
        EXPECT_GT(score, 90) << corner;
        previous = score;
    }
    EXPECT_EQ(shapeNamed(list, "A")->bestDistance, 1000000);
    std::size_t n = 0;
    while (rank[n]) ++n;
    EXPECT_EQ(n, std::size_t(list.GetNumOfNode()));
    for (std::size_t i = 1; i < n; ++i) EXPECT_GE(rank[i]->bestDistance + 1, rank[i - 1]->bestDistance) << i;
    std::free(rank);
}

TEST_F(SharedShapes, LettersOnlyCompeteWithinTheirFamily) {
    // A digit drawn exactly as the samples are: the same font, size and base line.
    ShapeWorld w(64, 64);
    w.ink(0, 0, 0);
    CShapeList own;
    own.SampleLetter(w.map(), w.bounds, kShapeFamilyDigits, '7', '7');
    // SampleLetter left the 7 in the world; its ink box is the blob.
    const CShape* seven = static_cast<CShape*>(own.GetNode(0));
    ASSERT_TRUE(seven->inkFound);
    char name[256] = "";
    EXPECT_DOUBLE_EQ(WhatShape(w.map(), seven->blobBounds, kShapeFamilyDigits, 0, name), 100);
    EXPECT_STREQ(name, "7");
    // Asked among the capitals only, the same blob is some capital with a lower score.
    const double asCapital = WhatShape(w.map(), seven->blobBounds, kShapeFamilyCapitals, 0, name);
    EXPECT_LT(asCapital, 100);
    ASSERT_EQ(std::strlen(name), 1u);
    EXPECT_TRUE(name[0] >= 'A' && name[0] <= 'Z') << name;
}

TEST_F(SharedShapes, OpaqueYellowIsFoundWhateverColourIsAsked) {
    ShapeWorld w(70, 70);
    const Rect r{5, 5, 69, 69};
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) w.set32(h, v, 0xFFF8F800);
    for (short colour : {short(0), short(0x001F), short(0x7C00), short(0x7FFF)}) {
        char name[256] = "";
        EXPECT_DOUBLE_EQ(WhatShape(w.map(), r, kShapeFamilyShapes, colour, name), 100) << colour;
        EXPECT_STREQ(name, "rect") << colour;
    }
    // Yellow with another alpha is not that colour.
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) w.set32(h, v, 0x80F8F800);
    char name[256] = "";
    EXPECT_EQ(WhatShape(w.map(), r, kShapeFamilyShapes, 0, name), 0);
    EXPECT_STREQ(name, "Unknow shape");
}

TEST(ShapeClass, SharedListAnswersZeroAndLeavesTheNameWhileClosed) {
    CloseShapeClass();
    ShapeWorld w(20, 20);
    w.ink(0, 0, 0);
    PaintRect(&w.bounds);
    char name[256] = "kept";
    EXPECT_EQ(WhatShape(w.map(), w.bounds, kShapeFamilyShapes, 0, name), 0);
    EXPECT_STREQ(name, "kept");
}

TEST(ShapeClass, SeparaterCutsBrightCharactersIntoBoxes) {
    struct Case {
        const char* what;
        std::vector<Rect> blocks;
    } cases[] = {
        {"side by side: vertical bands", {{4, 5, 16, 12}, {4, 20, 16, 30}}},
        {"stacked: horizontal bands", {{3, 6, 9, 30}, {14, 4, 19, 34}, {24, 8, 28, 28}}},
    };
    for (const Case& c : cases) {
        ShapeWorld w(40, 32);
        w.ink(0, 0, 0);
        PaintRect(&w.bounds);
        w.ink(0xFFFF, 0xFFFF, 0xFFFF);
        for (const Rect& b : c.blocks) PaintRect(&b);
        CShapeList list;
        list.Separater(w.map(), w.bounds);
        ASSERT_EQ(list.boxCount, std::int32_t(c.blocks.size())) << c.what;
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            const Rect box = list.boxes[i].rect, b = c.blocks[i];
            // Each box holds its character and no other, cut tight across the bands.
            EXPECT_TRUE(box.top <= b.top && box.left <= b.left && box.bottom >= b.bottom &&
                        box.right >= b.right)
                << c.what << " " << i;
            for (std::size_t j = 0; j < c.blocks.size(); ++j)
                if (j != i) {
                    const Rect o = c.blocks[j];
                    EXPECT_FALSE(box.top < o.bottom && o.top < box.bottom && box.left < o.right &&
                                 o.left < box.right)
                        << c.what << " " << i << " meets " << j;
                }
        }
    }
    // A second split frees the first one's boxes; a dark region has none.
    ShapeWorld dark(20, 20);
    dark.ink(0, 0, 0);
    PaintRect(&dark.bounds);
    CShapeList list;
    list.Separater(dark.map(), dark.bounds);
    EXPECT_EQ(list.boxCount, 0);
}

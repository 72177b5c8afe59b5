// Realistic chip components for the chip tests: a two-terminal chip (0402 to 1206 at 25 um per
// board pixel, the view of a machine whose resolution setting is 200) on a board-green background
// with two solder fillets, two bright electrodes and a dark or coloured body, drawn into the DOAL
// lighting worlds the way the camera layer keeps them: at camera size (twice the board view) in
// slots 1, 2, 3 and the raw slot 0 that world 9 reduces, so that GetTargetWorld(kind, 0) hands out
// the board-view reduction. Blur (Gaussian, sigma in board pixels) and noise (+-3 per channel) are
// added at camera size.
//
// ChipWorlds owns the worlds and every global it changes, and gives them back when it ends.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "camera/doal_worlds.h"
#include "checks/chip/chip_image.h"
#include "checks/chip/chip_param.h"
#include "checks/chip/chip_pixels.h"
#include "checks/chip/chip_record.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/objects/universal_handle.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test::chipimg {

enum class ChipSize { C0402, C0603, C0805, C1206 };

// Sizes in board pixels (25 um each).
struct ChipDims {
    int length, width, electrode, fillet;
};
inline ChipDims chipDims(ChipSize s) {
    switch (s) {
    case ChipSize::C0402:
        return {40, 20, 10, 6};
    case ChipSize::C0603:
        return {64, 32, 14, 9};
    case ChipSize::C0805:
        return {80, 50, 18, 11};
    case ChipSize::C1206:
    default:
        return {128, 64, 22, 14};
    }
}
inline const char* chipName(ChipSize s) {
    switch (s) {
    case ChipSize::C0402:
        return "0402";
    case ChipSize::C0603:
        return "0603";
    case ChipSize::C0805:
        return "0805";
    default:
        return "1206";
    }
}

struct ChipScene {
    ChipSize size = ChipSize::C0805;
    bool portrait = false;
    bool dual = false;
    double blur = 0; // sigma, board pixels
    int noise = 3;   // +- per channel
    bool colouredBody = false;
    bool tight = false; // the object's frame hugs the chip: its electrodes lie in the outer 5 %
    unsigned seed = 1;
    Point at{150, 200}; // top-left of the object in the board view (v, h)
};

// What was drawn, in the chip frame of GetTargetVimage (the chip along the horizontal axis, left
// electrode first): object rectangle in the board view and the regions inside the chip frame.
struct ChipTruth {
    Rect object{};
    Rect leftFillet{}, leftElectrode{}, body{}, rightElectrode{}, rightFillet{};
    int frameWidth = 0, frameHeight = 0;
};

struct RGB {
    std::uint8_t r, g, b;
};

// The look of the chip in one lighting world.
struct WorldLook {
    RGB board, fillet, electrode, body;
};

inline WorldLook chipLook(int world, bool dual, bool coloured) {
    switch (world) {
    case 1: // white light from above: flat metal shines, the solder slopes reflect it away
        return {{40, 90, 50}, {55, 52, 46}, {225, 225, 220}, coloured ? RGB{70, 58, 46} : RGB{45, 45, 50}};
    case 2: // coaxial light
        return {{35, 80, 45}, {45, 42, 38}, {235, 235, 230}, coloured ? RGB{62, 52, 42} : RGB{40, 40, 45}};
    case 3: // low side light
        return {{20, 40, 25}, {60, 50, 45}, {200, 195, 190}, coloured ? RGB{80, 60, 35} : RGB{30, 30, 35}};
    default: // the raw DOAL frame: the coloured side lamp lights the fillet slopes
        return {{30, 60, 35},
                dual ? RGB{45, 70, 210} : RGB{210, 50, 45},
                {190, 185, 180},
                coloured ? RGB{70, 50, 30} : RGB{35, 35, 40}};
    }
}

class ChipWorlds {
public:
    // The board view (640 x 480 unless said otherwise) and the camera frame twice its size.
    explicit ChipWorlds(int boardWidth = 640, int boardHeight = 480)
        : kCamera{0, 0, short(2 * boardHeight), short(2 * boardWidth)}, kBoard{0, 0, short(boardHeight),
                                                                               short(boardWidth)},
          savedDOAL_(gHasDOAL), savedDOAL2_(gHasDOAL2), saved198_(gMMCBIs198_RGB), savedVD_(gVDWorld),
          savedWorld_(gWorld) {
        NewGWorld(&camera_, 32, &kCamera, nullptr, nullptr, 0);
        NewGWorld(&board_, 32, &kBoard, nullptr, nullptr, 0);
        gVDWorld = camera_;
        gWorld = board_;
        gHasDOAL = 1;
        q7n::camera::disposeDOALWorlds();
        obj_ = newDefaultObj(kObjBaseSize);
        (**obj_).kind = kKindCHIP;
    }
    ~ChipWorlds() {
        q7n::camera::disposeDOALWorlds();
        if (obj_) EraseObj(obj_);
        gVDWorld = savedVD_;
        gWorld = savedWorld_;
        gHasDOAL = savedDOAL_;
        gHasDOAL2 = savedDOAL2_;
        gMMCBIs198_RGB = saved198_;
        DisposeGWorld(camera_);
        DisposeGWorld(board_);
    }
    ChipWorlds(const ChipWorlds&) = delete;
    ChipWorlds& operator=(const ChipWorlds&) = delete;

    OBJ** obj() const { return obj_; }

    // Draws the scene into fresh worlds 1, 2, 3 and 9 and places the object over it.
    ChipTruth draw(const ChipScene& s) {
        gHasDOAL2 = gMMCBIs198_RGB = s.dual ? 1 : 0;
        q7n::camera::disposeDOALWorlds();
        PrepareDOALWorld(gVDWorld);
        const ChipDims d = chipDims(s.size);
        // The object frame: the chip, its fillets and a margin of a fifth of its length each side.
        const int margin = s.tight ? 2 : d.fillet + std::max(6, d.length / 5);
        const int along = d.length + 2 * margin, across = s.tight ? d.width + 4 : d.width * 2;
        ChipTruth t;
        t.frameWidth = along;
        t.frameHeight = across;
        // Chip-frame regions (x along the chip, y across it).
        const int cy0 = (across - d.width) / 2, cy1 = cy0 + d.width;
        const int x0 = margin, x1 = margin + d.length;
        t.leftElectrode = Rect{short(cy0), short(x0), short(cy1), short(x0 + d.electrode)};
        t.rightElectrode = Rect{short(cy0), short(x1 - d.electrode), short(cy1), short(x1)};
        t.body = Rect{short(cy0), short(x0 + d.electrode), short(cy1), short(x1 - d.electrode)};
        t.leftFillet = Rect{short(cy0 + 1), short(x0 - d.fillet), short(cy1 - 1), short(x0)};
        t.rightFillet = Rect{short(cy0 + 1), short(x1), short(cy1 - 1), short(x1 + d.fillet)};
        const int objW = s.portrait ? across : along, objH = s.portrait ? along : across;
        t.object = Rect{s.at.v, s.at.h, short(s.at.v + objH), short(s.at.h + objW)};
        (**obj_).rect = t.object;

        const GWorldPtr slotWorlds[4] = {gDOAL_Worlds[0], gDOAL_Worlds[1], gDOAL_Worlds[2], gDOAL_Worlds[3]};
        cv::RNG random(s.seed);
        // Blur and noise only where the checks look: the object and its surroundings.
        const Rect around = toBoard(Rect{-16, -16, short(across + 16), short(along + 16)}, t, s.portrait);
        const cv::Rect roi = cv::Rect(2 * around.left, 2 * around.top, 2 * (around.right - around.left),
                                      2 * (around.bottom - around.top)) &
                             cv::Rect(0, 0, kCamera.right, kCamera.bottom);
        for (int slot = 0; slot < 4; ++slot) {
            const WorldLook look = chipLook(slot == 0 ? 9 : slot, s.dual, s.colouredBody);
            cv::Mat img(kCamera.bottom, kCamera.right, CV_8UC3,
                        cv::Scalar(look.board.r, look.board.g, look.board.b));
            const Rect shapes[5] = {t.leftFillet, t.rightFillet, t.body, t.leftElectrode, t.rightElectrode};
            const RGB colours[5] = {look.fillet, look.fillet, look.body, look.electrode, look.electrode};
            for (int i = 0; i < 5; ++i) paintShape(img, toBoard(shapes[i], t, s.portrait), colours[i]);
            cv::Mat part = img(roi);
            if (s.blur > 0) cv::GaussianBlur(part, part, cv::Size(0, 0), 2 * s.blur);
            if (s.noise > 0) {
                cv::Mat noise(part.size(), CV_16SC3), wide;
                random.fill(noise, cv::RNG::UNIFORM, -s.noise, s.noise + 1);
                part.convertTo(wide, CV_16SC3);
                wide += noise;
                wide.convertTo(part, CV_8UC3);
            }
            PixMapHandle pm = GetGWorldPixMap(slotWorlds[slot]);
            cv::Mat argb(img.rows, img.cols, CV_8UC4, GetPixBaseAddr(pm), std::size_t(GetPixRowBytes(pm)));
            argb.setTo(cv::Scalar(255, 0, 0, 0));
            const int pairs[] = {0, 1, 1, 2, 2, 3};
            cv::mixChannels(&img, 1, &argb, 1, pairs, 3);
        }
        return t;
    }

    // Paints a board-view rectangle at camera size with the coverage of each camera pixel. The
    // reduction keeps every second camera pixel, whose centre lies a quarter of a board pixel
    // before the board pixel's centre: the shape is drawn that quarter earlier, so that the board
    // view sees it exactly where the rectangle says.
    static void paintShape(cv::Mat& img, const Rect& b, const RGB& c) {
        const double x0 = 2 * b.left - 0.5, x1 = 2 * b.right - 0.5, y0 = 2 * b.top - 0.5,
                     y1 = 2 * b.bottom - 0.5;
        auto cover = [](int k, double lo, double hi) {
            return std::max(0.0, std::min(k + 1.0, hi) - std::max(double(k), lo));
        };
        for (int y = std::max(0, int(std::floor(y0))); y < std::min(img.rows, int(std::ceil(y1))); ++y) {
            cv::Vec3b* row = img.ptr<cv::Vec3b>(y);
            const double cy = cover(y, y0, y1);
            for (int x = std::max(0, int(std::floor(x0))); x < std::min(img.cols, int(std::ceil(x1))); ++x) {
                const double a = cy * cover(x, x0, x1);
                const double v[3] = {double(c.r), double(c.g), double(c.b)};
                for (int ch = 0; ch < 3; ++ch)
                    row[x][ch] = std::uint8_t(std::lround(row[x][ch] * (1 - a) + v[ch] * a));
            }
        }
    }

    // A chip-frame rectangle in board-view coordinates: portrait chips lie with their left
    // electrode at the top (the quarter turn back to the chip frame is counter-clockwise).
    static Rect toBoard(const Rect& r, const ChipTruth& t, bool portrait) {
        if (!portrait)
            return Rect{short(t.object.top + r.top), short(t.object.left + r.left),
                        short(t.object.top + r.bottom), short(t.object.left + r.right)};
        const int w = t.object.right - t.object.left;
        // Frame column x (along the chip) is object row x; frame row y is object column w - 1 - y.
        return Rect{short(t.object.top + r.left), short(t.object.left + w - r.bottom),
                    short(t.object.top + r.right), short(t.object.left + w - r.top)};
    }

private:
    const Rect kCamera, kBoard;
    SInt32 savedDOAL_, savedDOAL2_, saved198_;
    GWorldPtr savedVD_, savedWorld_;
    GWorldPtr camera_ = nullptr, board_ = nullptr;
    OBJ** obj_ = nullptr;
};

// Gives a chip object the record the editor teaches: the defaults, then the centres, rectangles,
// sizes and colours of the five regions that the measurement finds on world 1.
inline void teachChipRecord(OBJ** o) {
    auto** u = reinterpret_cast<UniObj**>(NewHandleClear(kChipHandleSize));
    ASSERT_NE(u, nullptr);
    (**u).type = kChipDataTypeUniversal;
    addUniversalHandleTypes(o, u);
    Chip* stored = getChipPartsPtr(o);
    ASSERT_NE(stored, nullptr);
    initChipParam(stored);
    q7n::chip::OwnedBuffer image;
    ASSERT_TRUE(GetTargetVimage(o, 1, image.out()));
    Chip measured{};
    ASSERT_EQ(makeChipParam(o, image.get(), &measured), 1);
    stored = getChipPartsPtr(o);
    for (int j = 0; j < 5; ++j) {
        ChipPart& part = stored->parts[j];
        const ChipPart& m = measured.parts[j];
        part.gravity = m.gravity;
        part.rect = m.rect;
        part.size = m.size;
        std::memcpy(part.color, m.color, sizeof part.color);
    }
}

} // namespace q7n::test::chipimg

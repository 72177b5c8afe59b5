// The code reading of a blurred Data Matrix object on an RGB machine with DOAL, judged in the DOAL
// lighting: the add-in decoder is libdmtx on the filtered area. With the cell-rebuild bit of the
// grey filter the symbol, which libdmtx cannot read as the camera saw it, is read and its text kept
// on the object; without the bit, or in another lighting, it is not read and the object is NG.
#include <gtest/gtest.h>

#include <dmtx.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "checks/matching/barcode_gray.h"
#include "checks/matching/barcode_strings.h"
#include "files/barcode_change.h"
#include "imaging/cache/sleep_queue.h"
#include "inspection/judge/code_reading.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/loader_hooks.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

constexpr int kDoalWorldSize = 160, kDoalSymbolArea = 120, kDoalAreaAt = 20;
constexpr UInt8 kDoalLightingWorld = 3;
constexpr std::size_t kDoalModules = 12;

// The modules of a 12 × 12 symbol of the payload as libdmtx encodes it (true black).
std::vector<std::vector<bool>> doalEncode(std::string payload) {
    DmtxEncode* enc = dmtxEncodeCreate();
    dmtxEncodeSetProp(enc, DmtxPropSizeRequest, DmtxSymbol12x12);
    dmtxEncodeSetProp(enc, DmtxPropModuleSize, 1);
    dmtxEncodeSetProp(enc, DmtxPropMarginSize, 0);
    std::vector<std::vector<bool>> m(kDoalModules, std::vector<bool>(kDoalModules, false));
    if (dmtxEncodeDataMatrix(enc, int(payload.size()), reinterpret_cast<unsigned char*>(payload.data())) ==
        DmtxPass)
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                int v = 255;
                // libdmtx's image rows run bottom up.
                dmtxImageGetPixelValue(enc->image, x, 11 - y, 0, &v);
                m[std::size_t(y)][std::size_t(x)] = v < 128;
            }
    dmtxEncodeDestroy(&enc);
    return m;
}

// The payload libdmtx reads from a grey picture; "" when it finds none.
std::string doalDecode(cv::Mat grey) {
    DmtxImage* img = dmtxImageCreate(grey.data, grey.cols, grey.rows, DmtxPack8bppK);
    dmtxImageSetProp(img, DmtxPropImageFlip, DmtxFlipNone);
    DmtxDecode* dec = dmtxDecodeCreate(img, 1);
    std::string out;
    DmtxTime limit = dmtxTimeAdd(dmtxTimeNow(), 2000);
    if (DmtxRegion* reg = dmtxRegionFindNext(dec, &limit)) {
        if (DmtxMessage* msg = dmtxDecodeMatrixRegion(dec, reg, DmtxUndefined)) {
            out.assign(reinterpret_cast<const char*>(msg->output), msg->outputIdx);
            dmtxMessageDestroy(&msg);
        }
        dmtxRegionDestroy(&reg);
    }
    dmtxDecodeDestroy(&dec);
    dmtxImageDestroy(&img);
    return out;
}

// The red plane of a 32-bit world, as the add-in decoder is handed it.
cv::Mat doalRedPlane(GWorldPtr w) {
    const PixMap& pm = **GetGWorldPixMap(w);
    const int cols = pm.bounds.right - pm.bounds.left, rows = pm.bounds.bottom - pm.bounds.top;
    cv::Mat g(rows, cols, CV_8UC1);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            g.at<UInt8>(y, x) = reinterpret_cast<const UInt8*>(
                pm.baseAddr)[std::size_t(y) * std::size_t(pm.rowBytes) + 4 * x + 1];
    return g;
}

// The symbol as the camera sees it in the object's area: dark on a light board, area-weighted at
// the module edges, blurred and with noise of ±3 grey levels.
cv::Mat doalCameraArea(const std::vector<std::vector<bool>>& m, double module, double x0, double y0,
                       double sigma, unsigned seed) {
    const int n = kDoalSymbolArea, k = 8;
    cv::Mat fine(n * k, n * k, CV_32F, cv::Scalar(200));
    for (int y = 0; y < n * k; ++y)
        for (int x = 0; x < n * k; ++x) {
            const double mx = ((x + 0.5) / k - x0) / module, my = ((y + 0.5) / k - y0) / module;
            if (mx >= 0 && my >= 0 && mx < 12 && my < 12 && m[std::size_t(my)][std::size_t(mx)])
                fine.at<float>(y, x) = 40;
        }
    cv::Mat img;
    cv::resize(fine, img, cv::Size(n, n), 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(img, img, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-3, 3);
    cv::Mat out(n, n, CV_8UC1);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            out.at<UInt8>(y, x) =
                UInt8(std::clamp(int(std::lround(img.at<float>(y, x))) + noise(rng), 0, 255));
    return out;
}

// The DOAL field world (32-bit, a light board) with the area drawn at the object's place.
GWorldPtr doalField(const cv::Mat& area) {
    const Rect bounds{0, 0, kDoalWorldSize, kDoalWorldSize};
    GWorldPtr w = nullptr;
    NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0);
    PixMap& pm = **GetGWorldPixMap(w);
    for (int y = 0; y < kDoalWorldSize; ++y)
        for (int x = 0; x < kDoalWorldSize; ++x) {
            const bool inside = y >= kDoalAreaAt && x >= kDoalAreaAt && y < kDoalAreaAt + kDoalSymbolArea &&
                                x < kDoalAreaAt + kDoalSymbolArea;
            const UInt8 v = inside ? area.at<UInt8>(y - kDoalAreaAt, x - kDoalAreaAt) : UInt8(200);
            auto* p = reinterpret_cast<UInt8*>(pm.baseAddr) + std::size_t(y) * std::size_t(pm.rowBytes) +
                      4 * std::size_t(x);
            p[0] = 255, p[1] = p[2] = p[3] = v;
        }
    return w;
}

TEST(DoalCodeReading, TheCellRebuildLetsTheDecoderReadABlurredDataMatrix) {
    const std::string payload = "QX9";
    const auto modules = doalEncode(payload);
    // A symbol of 3 to 6 pixels a module at a fractional place, blurred by σ 1, that libdmtx does
    // not read as the camera saw it.
    cv::Mat area;
    std::mt19937 rng(118);
    std::uniform_real_distribution<double> frac(0.0, 1.0);
    for (unsigned i = 0; i < 40 && area.empty(); ++i) {
        const double module = 3 + i % 4, side = 12 * module;
        const double x0 = (kDoalSymbolArea - side) / 2 + 3 * frac(rng) - 1.5;
        const double y0 = (kDoalSymbolArea - side) / 2 + 3 * frac(rng) - 1.5;
        cv::Mat candidate = doalCameraArea(modules, module, x0, y0, 1.0, i);
        if (doalDecode(candidate.clone()).empty()) area = candidate;
    }
    ASSERT_FALSE(area.empty()) << "no blurred symbol libdmtx cannot read as it is";

    Handle keptPrefs = gPreH;
    gPreH = NewHandleClear(long(sizeof(Prefers)));
    // The line takes every decoded text, so the object keeps it.
    prefs::write<UInt8>(kPrefCustomerCode, 1);
    prefs::write<UInt32>(kPrefCustomerOptions, 0x2);
    ScopedValue<SInt32> doal{gHasDOAL, 1}, doal2{gHasDOAL2, 1}, rgb{gMMCBIs198_RGB, 1},
        connected{gConnected, 0};

    struct Case {
        const char* name;
        SInt16 filterFlags;
        UInt8 lighting;
        bool read;
    } cases[] = {{"with the cell rebuild", SInt16(kGrayCellRebuild), kDoalLightingWorld, true},
                 {"without it", 0, kDoalLightingWorld, false},
                 {"with it, judged in the white lighting", SInt16(kGrayCellRebuild), 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hooks::Hooks<inspection::CodeReadingHooks>::Scoped keptReading;
        hooks::Hooks<files::BarcodeInputHooks>::Scoped keptBarcode;
        hooks::Hooks<machine::LoaderHooks>::Scoped keptLoader;
        hooks::Hooks<cache::SleepHooks>::Scoped keptSleep;
        std::string board;
        auto& store = hooks::Hooks<files::BarcodeInputHooks>::get();
        store.setBoardBarcode = [&board](const std::string& t) { board = t; };
        store.boardBarcode = [&board] { return board; };
        auto& h = inspection::codeReadingHooks();
        std::vector<short> decoderKinds;
        h.isDecodeAvaiable = [] { return short(4); };
        h.VelkoraAddin_DecodeImage = [&decoderKinds](GWorldPtr w, short kind, char* text) {
            decoderKinds.push_back(kind);
            const std::string read = doalDecode(doalRedPlane(w));
            std::snprintf(text, 1024, "%s", read.c_str());
            return !read.empty();
        };

        GWorldPtr field = doalField(area);
        auto** obj = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
        (**obj).kind = kKindBCDM;
        (**obj).rect =
            Rect{kDoalAreaAt, kDoalAreaAt, kDoalAreaAt + kDoalSymbolArea, kDoalAreaAt + kDoalSymbolArea};
        (**obj).worldNo = c.lighting;
        (**obj).filterFlags = c.filterFlags;

        checkCodeObj(nullptr, field, obj);

        EXPECT_EQ(decoderKinds, std::vector<short>{1}) << "the Data Matrix decoder is asked once";
        char text[128] = {};
        Barcode_GetString(obj, text, sizeof text);
        EXPECT_EQ(std::string(text), c.read ? payload : "");
        EXPECT_EQ(board, c.read ? payload : "");
        EXPECT_EQ(((**obj).flags & kObjFlagNG) != 0, !c.read);

        Barcode_SetString(obj, "");
        DisposeHandle(reinterpret_cast<Handle>(obj));
        DisposeGWorld(field);
    }
    DisposeHandle(gPreH);
    gPreH = keptPrefs;
}

} // namespace
} // namespace q7n::test

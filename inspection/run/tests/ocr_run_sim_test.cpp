// OCR objects on the simulated machine: the controller simulator moves the stage, the camera
// simulator shows a board whose field holds the markings "12AB", "R47" and "XC-9", each placed at
// 0, 90, 180 and 270 degrees, and the stand-in add-in reads them. The objects are taught on the
// clean board as the system teaches them (a new OCR object, its picture taken, the expected text
// and the reading direction that with the placement makes the text upright); on the second board
// every marking lies up to 6 pixels off its taught place, and its picture goes to the review
// server in reading direction; on the third one marking is wrong.
#include <gtest/gtest.h>

#include <cairo.h>
#include <opencv2/core.hpp>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "camera/live_view_step.h"
#include "checks/matching/ocr_check.h"
#include "checks/matching/ocr_client.h"
#include "checks/matching/ocr_param.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/tests/cell_aid_judgement.h"
#include "inspection/run/tests/run_sim_fixture.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/qd/pictures.h"
#include "platform/system/message_port_client.h"
#include "review/tests/standin_addin.h"
#include "review/velkora_addin.h"
#include "tests/support/test_pictures.h"

namespace q7n::test {
namespace {

namespace fs = std::filesystem;

constexpr LongPoint kOcrField{24500, 4000};
// The board pixel the field is centred on, and a white square the test finds the field's
// placement by.
constexpr int kOcrCentreX = 2000, kOcrCentreY = 1600;
constexpr int kOcrMarkX = kOcrCentreX - 300, kOcrMarkY = kOcrCentreY - 220, kOcrMarkSize = 8;
// A marking's label as printed: 110 × 48 pixels, black text on light grey (below the mark's
// brightness).
constexpr int kOcrLabelW = 110, kOcrLabelH = 48;
const char* const kOcrTexts[3] = {"12AB", "R47", "XC-9"};
// Where each marking lies on the second board against its taught place (at most 6 pixels).
constexpr int kOcrShift[12][2] = {{6, 0}, {0, -6},  {-6, 4}, {5, 5},  {-4, -6}, {3, -2},
                                  {6, 6}, {-6, -6}, {2, 5},  {-5, 1}, {4, -4},  {-3, 6}};

// A marking at a placement: its text, the quarter turns clockwise it lies at on the board, and how
// the object is taught to read it upright (its rotation flag and its reading direction, which
// together make the placement's quarter turns).
struct OcrMarking {
    int text = 0;
    int quarter = 0;
    SInt16 rotation = 0;
    int direction = 0;
    int x = 0, y = 0; // top-left of the label on the clean board
    int w = 0, h = 0;
};

// The label of a text drawn with Cairo, turned by quarter clockwise turns.
cv::Mat ocrLabel(const char* text, int quarter) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kOcrLabelW, kOcrLabelH);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.86, 0.86, 0.86);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.05, 0.05, 0.05);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 30);
    cairo_text_extents_t e{};
    cairo_text_extents(cr, text, &e);
    cairo_move_to(cr, (kOcrLabelW - e.width) / 2 - e.x_bearing, (kOcrLabelH - e.height) / 2 - e.y_bearing);
    cairo_show_text(cr, text);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cv::Mat label(kOcrLabelH, kOcrLabelW, CV_8UC3);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kOcrLabelH; ++y)
        for (int x = 0; x < kOcrLabelW; ++x) {
            std::uint32_t v = 0;
            std::memcpy(&v, data + y * stride + x * 4, 4);
            label.at<cv::Vec3b>(y, x) =
                cv::Vec3b(std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16));
        }
    cairo_surface_destroy(surface);
    cv::Mat turned;
    switch (quarter & 3) {
    case 1:
        cv::rotate(label, turned, cv::ROTATE_90_CLOCKWISE);
        return turned;
    case 2:
        cv::rotate(label, turned, cv::ROTATE_180);
        return turned;
    case 3:
        cv::rotate(label, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
        return turned;
    default:
        return label;
    }
}

class OCROnSimulator : public RunOnSimulatorTest {
protected:
    void SetUp() override {
        RunOnSimulatorTest::SetUp();
        iniSysConfig();
        iniDiffCell(); // the result message table
        prepareRunJudgement();
        setUniInspectionResultMessage(kOCRMessageSlot, "");
        prefs::write<SInt32>(kPrefAddInSwitch, 1);
        startAddin();

        // Columns by placement, rows by text; the rotation flag and the reading direction are
        // mixed so that both count: 90 degrees by the flag alone, 180 by the direction alone, 270
        // by a flag of 2 and a direction of 1.
        const SInt16 rotations[4] = {0, 1, 0, 2};
        const int directions[4] = {0, 0, 2, 1};
        const int columns[4] = {1790, 1935, 2080, 2225}, rows[3] = {1480, 1610, 1740};
        cv::Mat clean(3072, 4096, CV_8UC3, cv::Scalar(40, 70, 30));
        cv::Mat shifted = clean.clone();
        for (int t = 0; t < 3; ++t)
            for (int q = 0; q < 4; ++q) {
                const cv::Mat label = ocrLabel(kOcrTexts[t], q);
                OcrMarking m{t,
                             q,
                             rotations[q],
                             directions[q],
                             columns[q] - label.cols / 2,
                             rows[t] - label.rows / 2,
                             label.cols,
                             label.rows};
                const int* shift = kOcrShift[markings.size()];
                label.copyTo(clean(cv::Rect(m.x, m.y, m.w, m.h)));
                label.copyTo(shifted(cv::Rect(m.x + shift[0], m.y + shift[1], m.w, m.h)));
                markings.push_back(m);
            }
        // The third board: the shifted one with "R47" at 0 degrees printed as "R83".
        cv::Mat wrong = shifted.clone();
        const OcrMarking& r47 = markings[4];
        const int* s = kOcrShift[4];
        ocrLabel("R83", 0).copyTo(wrong(cv::Rect(r47.x + s[0], r47.y + s[1], r47.w, r47.h)));
        for (cv::Mat* m : {&clean, &shifted, &wrong})
            (*m)(cv::Rect(kOcrMarkX, kOcrMarkY, kOcrMarkSize, kOcrMarkSize)).setTo(cv::Scalar(255, 255, 255));
        ASSERT_TRUE(q7n::test::writePicture(cleanPath.string(), clean));
        ASSERT_TRUE(q7n::test::writePicture(shiftedPath.string(), shifted));
        ASSERT_TRUE(q7n::test::writePicture(wrongPath.string(), wrong));
    }
    void TearDown() override {
        clearObj();
        setUniInspectionResultMessage(kOCRMessageSlot, "");
        for (long word : {long(kPrefAddInSwitch), long(kPrefReviewLanLink), long(kPrefCustomerOptions)})
            prefs::write<SInt32>(word, 0);
        addin.stop();
        fs::remove_all(scratch);
        RunOnSimulatorTest::TearDown();
    }

    void startAddin() {
        addin.start(Q7N_ADDIN_PROGRAM, scratch / "addin-proc");
        ASSERT_EQ(isOCRAvaiable(), 2);
    }

    // Taught as the system teaches an OCR object: a new object placed over the marking in the
    // live frame, its picture taken, and the match process expecting the marking's text.
    OBJ** ocrObject(const OcrMarking& m, int dx, int dy) {
        OBJ** o = newObj();
        initOCRObj(o);
        (**o).rect = Rect{short(m.y + dy), short(m.x + dx), short(m.y + dy + m.h), short(m.x + dx + m.w)};
        (**o).moveX = kOcrField.h;
        (**o).moveY = kOcrField.v;
        (**o).flags |= kObjFlagZoomed;
        (**o).rollFlag = m.rotation;
        EXPECT_TRUE(addPic(o, GWorld2PicHandle(gVDWorld, &(**o).rect)));
        plist::Dict param = matching::newOCRParam(o);
        param["ocr_proc"] = plist::Value(0);
        param["match_string"] = plist::Value(kOcrTexts[m.text]);
        param["ocr_direction"] = plist::Value(m.direction);
        setParamToObj(o, &param);
        return o;
    }

    SInt16 judge(OBJ** o) {
        (**o).inspected = 0;
        (**o).flags &= ~kObjFlagNG;
        checkObjOne(nullptr, gVDWorld, o);
        return (**o).ngCode;
    }

    static std::string reportedText(OBJ** o) {
        const auto param = paramFromObj(o);
        if (!param) return "<no parameters>";
        const auto found = param->find("result_string");
        const plist::Value* results = found != param->end() ? &found->second : nullptr;
        if (!results || !results->array() || results->array()->empty()) return "<no result>";
        const plist::Value* text = results->array()->front().find("ocr_text");
        return text && text->string() ? *text->string() : "<no text>";
    }

    std::vector<OcrMarking> markings;
    fs::path scratch = fs::temp_directory_path() / ("q7n-ocrsim-" + std::to_string(::getpid()));
    fs::path cleanPath = scratch / "clean.png";
    fs::path shiftedPath = scratch / "shifted.png";
    fs::path wrongPath = scratch / "wrong.png";
    StandInAddin addin;
    hooks::Hooks<inspection::JudgeHooks>::Scoped judgeScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardViewScope;
    hooks::Hooks<matching::OCRRunHooks>::Scoped ocrRunScope;
};

// A picture the review-server link was handed: its size, kind and the picture id it carried.
struct OcrSentPicture {
    long id = 0;
    short kind = 0;
    int width = 0, height = 0;
};

TEST_F(OCROnSimulator, MovedMarkingsAreFoundReadAndPassedAndAWrongOneFailsWithItsText) {
    captureField(cleanPath, kOcrField);
    int dx = 0, dy = 0;
    ASSERT_TRUE(markedFieldOrigin(kOcrMarkX, kOcrMarkY, dx, dy)) << "the field shows the marked board";
    std::vector<OBJ**> objects;
    for (const OcrMarking& m : markings) objects.push_back(ocrObject(m, dx, dy));

    // With lot auto-preservation and the review-server link on, every read also sends the picture
    // around the marking (the search margins included) in reading direction.
    prefs::write<SInt32>(kPrefReviewLanLink, 1);
    prefs::write<SInt32>(kPrefCustomerOptions, 0x20);
    std::vector<OcrSentPicture> sent;
    long picID = 0;
    auto& link = matching::ocrRunHooks();
    link.OCR_connectedLAN = [] { return true; };
    link.OCR_setSendPicID = [&](long id) { picID = id; };
    link.OCR_SendJPEG32 = [&](GWorldPtr world, Rect r, short kind, const char*) {
        const Rect b = (**GetGWorldPixMap(world)).bounds;
        EXPECT_EQ(std::memcmp(&r, &b, sizeof r), 0) << "the whole picture";
        sent.push_back({picID, kind, r.right - r.left, r.bottom - r.top});
        return short(0);
    };

    captureField(shiftedPath, kOcrField);
    for (std::size_t i = 0; i < markings.size(); ++i) {
        const OcrMarking& m = markings[i];
        OBJ** o = objects[i];
        SCOPED_TRACE(std::string(kOcrTexts[m.text]) + " placed at " + std::to_string(m.quarter * 90));
        EXPECT_EQ(judge(o), kOCRNGMatchOK);
        EXPECT_FALSE((**o).flags & kObjFlagNG);
        EXPECT_EQ(reportedText(o), kOcrTexts[m.text]);
        const obj::MeasureOffset found = obj::measureOffsetOf(o);
        EXPECT_NEAR(found.h, kOcrShift[i][0], 0.5);
        EXPECT_NEAR(found.v, kOcrShift[i][1], 0.5);
        EXPECT_EQ((**o).rect.left, m.x + dx) << "the taught place again";
        ASSERT_EQ(sent.size(), i + 1);
        EXPECT_EQ(sent[i].id, getObjNumber(o));
        EXPECT_EQ(sent[i].kind, 24);
        EXPECT_EQ(sent[i].width, kOcrLabelW + 16);
        EXPECT_EQ(sent[i].height, kOcrLabelH + 16);
    }

    captureField(wrongPath, kOcrField);
    OBJ** r47 = objects[4];
    EXPECT_EQ(judge(r47), kOCRNGMatch);
    EXPECT_TRUE((**r47).flags & kObjFlagNG);
    EXPECT_EQ(reportedText(r47), "R83");
}

} // namespace
} // namespace q7n::test

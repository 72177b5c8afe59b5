// The Print Manager behind the toolbox's print wrappers: the classic print record's layout, its
// conversion into a page format and print settings and back, the document formats Qt can spool,
// and PostScript pass-through, which it cannot carry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/not_yet.h"
#include "service/print_manager.h"
#include "service/print_manager_impl.h"
#include "service/print_record.h"
#include "service/print_session.h"

namespace q7n::service {
namespace {

// Every field of the record, in order: the offsets leave no gap and end at 120 bytes.
TEST(PrintRecordLayout, EveryFieldLiesWhereTheClassicRecordHasIt) {
    // The expected column pins each offset to a literal, while size lets the loop check that the
    // fields adjoin.
    struct Field {
        const char* name;
        std::size_t offset, expected, size;
    };
    const Field fields[] = {
        {"iPrVersion", kPrintVersion, 0, 2},
        {"prInfo.iDev", kPrintDevice, 2, 2},
        {"prInfo.iVRes", kPrintVerticalResolution, 4, 2},
        {"prInfo.iHRes", kPrintHorizontalResolution, 6, 2},
        {"prInfo.rPage", kPrintPageRect, 8, 8},
        {"rPaper", kPrintPaperRect, 16, 8},
        {"prStl.wDev", kPrintStyleDevice, 24, 2},
        {"prStl.iPageV", kPrintStylePageV, 26, 2},
        {"prStl.iPageH", kPrintStylePageH, 28, 2},
        {"prStl.bPort", kPrintStylePort, 30, 1},
        {"prStl.feed", kPrintStyleFeed, 31, 1},
        {"prInfoPT", kPrintInfoPT, 32, 14},
        {"prXInfo", kPrintExtraInfo, 46, 16},
        {"prJob.iFstPage", kPrintFirstPage, 62, 2},
        {"prJob.iLstPage", kPrintLastPage, 64, 2},
        {"prJob.iCopies", kPrintCopies, 66, 2},
        {"prJob.bJDocLoop", kPrintDocLoop, 68, 1},
        {"prJob.fFromUsr", kPrintFromUser, 69, 1},
        {"prJob.pIdleProc", kPrintIdleProc, 70, 4},
        {"prJob.pFileName", kPrintFileName, 74, 4},
        {"prJob.iFileVol", kPrintFileVolume, 78, 2},
        {"prJob.bFileVers", kPrintFileVersion, 80, 1},
        {"prJob.bJobX", kPrintJobExtra, 81, 1},
        {"printX", kPrintDriverExtra, 82, 38},
    };
    // Runs along the record as the sum of the sizes so far: the 14 bytes at 32 end at 46, where
    // the next field must start.
    std::size_t next = 0;
    for (const Field& f : fields) {
        EXPECT_EQ(f.offset, f.expected) << f.name;
        EXPECT_EQ(f.offset, next) << f.name << " leaves a gap or overlaps";
        next = f.offset + f.size;
    }
    // The last field closes the record: 82 + 38 = 120.
    EXPECT_EQ(next, std::size_t(kPrintRecordSize));

    // Words and rectangles lie in the host's order at their own offsets.
    std::vector<char> record(kPrintRecordSize, 0);
    setPrintWord(record.data(), kPrintFirstPage, 0x1234);
    SInt16 raw = 0;
    // Reads the bytes without printWord, so a mistake shared by reader and writer cannot cancel
    // itself out.
    std::memcpy(&raw, record.data() + kPrintFirstPage, 2);
    EXPECT_EQ(raw, 0x1234);
    setPrintRect(record.data(), kPrintPaperRect, Rect{-1, -2, 300, 400});
    // The fourth word of a rectangle, 6 bytes in, is its right edge.
    std::memcpy(&raw, record.data() + kPrintPaperRect + 6, 2);
    EXPECT_EQ(raw, 400);
    const Rect back = printRect(record.data(), kPrintPaperRect);
    EXPECT_EQ(back.top, -1);
    EXPECT_EQ(back.left, -2);
    EXPECT_EQ(back.bottom, 300);
}

// One record to convert, with what must come out of it. The page and paper are in dots, the
// expected sheet in inches, so each case also checks the division by the resolution of its own
// axis.
struct RecordCase {
    const char* name;
    SInt16 vRes, hRes;
    Rect page, paper;
    SInt16 first, last, copies;
    Rect expectedPaper; // the paper as it comes back (the sheet always holds the page)
    QPageLayout::Orientation orientation;
    double widthInches, heightInches; // the sheet Qt gets
};

class PrintManager : public ::testing::Test {
protected:
    void SetUp() override {
        registerPrintManager();
        ASSERT_EQ(PMCreateSession(&session_), noErr);
    }
    void TearDown() override { PMRelease(session_); }

    // Builds a record from a case. Fields not set here stay zero from NewHandleClear, and the
    // returned UniqueHandle owns the block, so the caller must keep it alive while the raw handle
    // is in use.
    UniqueHandle recordOf(const RecordCase& c) {
        UniqueHandle record(NewHandleClear(kPrintRecordSize));
        setPrintWord(*record.get(), kPrintVerticalResolution, c.vRes);
        setPrintWord(*record.get(), kPrintHorizontalResolution, c.hRes);
        setPrintRect(*record.get(), kPrintPageRect, c.page);
        setPrintRect(*record.get(), kPrintPaperRect, c.paper);
        setPrintWord(*record.get(), kPrintFirstPage, c.first);
        setPrintWord(*record.get(), kPrintLastPage, c.last);
        setPrintWord(*record.get(), kPrintCopies, c.copies);
        return record;
    }

    hooks::Hooks<toolbox::PrintSessionHooks>::Scoped scope_;
    PMPrintSession session_ = nullptr;
};

// Uses EXPECT rather than ASSERT, so one run reports every side that differs.
void expectRect(const Rect& got, const Rect& want, const char* what) {
    EXPECT_EQ(got.top, want.top) << what;
    EXPECT_EQ(got.left, want.left) << what;
    EXPECT_EQ(got.bottom, want.bottom) << what;
    EXPECT_EQ(got.right, want.right) << what;
}

// A record converted through the wrapper and made again keeps its page, paper, resolutions and
// job; Qt gets the sheet and its margins.
TEST_F(PrintManager, ARecordConvertedAndBackKeepsItsPageAndResolution) {
    // The sheet is the paper's extent divided by the resolution. For Letter the width is 594 + 18
    // = 612 dots, 612 / 72 = 8.5 inches, and the height 774 + 18 = 792 dots, or 11 inches. Where
    // the paper does not cover the page it grows to do so: in the last case the bottom moves from
    // 700 to 800, which makes the height 800 + 10 = 810 dots.
    const RecordCase cases[] = {
        {"Letter at 72 dpi",
         72,
         72,
         {0, 0, 734, 576},
         {-18, -18, 774, 594},
         1,
         9999,
         1,
         {-18, -18, 774, 594},
         QPageLayout::Portrait,
         8.5,
         11},
        {"A4 at 300 dpi",
         300,
         300,
         {0, 0, 3407, 2380},
         {-100, -70, 3407 + 100, 2380 + 70},
         2,
         5,
         3,
         {-100, -70, 3507, 2450},
         QPageLayout::Portrait,
         2520 / 300.0,
         3607 / 300.0},
        {"landscape, 360 by 180 dpi",
         180,
         360,
         {0, 0, 1400, 3800},
         {-30, -60, 1430, 3860},
         1,
         9999,
         1,
         {-30, -60, 1430, 3860},
         QPageLayout::Landscape,
         3920 / 360.0,
         1460 / 180.0},
        {"no paper: the sheet is the page",
         72,
         72,
         {0, 0, 800, 600},
         {0, 0, 0, 0},
         1,
         9999,
         1,
         {0, 0, 800, 600},
         QPageLayout::Portrait,
         600 / 72.0,
         800 / 72.0},
        {"paper short of the page",
         72,
         72,
         {0, 0, 800, 600},
         {-10, -10, 700, 610},
         1,
         9999,
         1,
         {-10, -10, 800, 610},
         QPageLayout::Portrait,
         620 / 72.0,
         810 / 72.0},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        UniqueHandle record = recordOf(c);
        PMPrintSettings settings = nullptr;
        PMPageFormat format = nullptr;
        ASSERT_EQ(xPMSessionConvertOldPrintRecord(session_, record.get(), &settings, &format), noErr);
        ASSERT_NE(settings, nullptr);
        ASSERT_NE(format, nullptr);

        // Unequal resolutions must not mislead this: the third case is 3920 / 360, about 10.9
        // inches wide, and 1460 / 180, about 8.1 high, so it is landscape in inches too.
        EXPECT_EQ(format->layout.orientation(), c.orientation);
        const QRectF sheet = format->layout.fullRect(QPageLayout::Inch);
        // The tolerance absorbs floating-point rounding only; a sheet off by a single dot would
        // fail.
        EXPECT_NEAR(sheet.width(), c.widthInches, 1e-9);
        EXPECT_NEAR(sheet.height(), c.heightInches, 1e-9);
        PMResolution resolution;
        ASSERT_EQ(PMGetResolution(format, &resolution), noErr);
        EXPECT_EQ(resolution.hRes, c.hRes);
        EXPECT_EQ(resolution.vRes, c.vRes);

        Handle madeRaw = nullptr;
        ASSERT_EQ(PMSessionMakeOldPrintRecord(session_, settings, format, &madeRaw), noErr);
        // Takes ownership of the new record at once, so it is freed even if an assertion below
        // leaves the test.
        UniqueHandle made(madeRaw);
        ASSERT_EQ(GetHandleSize(made.get()), kPrintRecordSize);
        const char* bytes = *made.get();
        EXPECT_EQ(printWord(bytes, kPrintVerticalResolution), c.vRes);
        EXPECT_EQ(printWord(bytes, kPrintHorizontalResolution), c.hRes);
        expectRect(printRect(bytes, kPrintPageRect), c.page, "page");
        expectRect(printRect(bytes, kPrintPaperRect), c.expectedPaper, "paper");
        // The job's copy of the printer information starts with three words, the device and two
        // resolutions, so its page rectangle lies 6 bytes in, at 38.
        expectRect(printRect(bytes, kPrintInfoPT + 6), c.page, "page of the job");
        EXPECT_EQ(printWord(bytes, kPrintFirstPage), c.first);
        EXPECT_EQ(printWord(bytes, kPrintLastPage), c.last);
        EXPECT_EQ(printWord(bytes, kPrintCopies), c.copies);
        PMRelease(settings);
        PMRelease(format);
    }
}

// A record that describes no sheet is refused, and nothing is handed out.
TEST_F(PrintManager, ARecordWithoutPageOrResolutionIsRefused) {
    // The global record is refused because its page and resolutions are zero; it stands for a
    // print started before any printout filled it.
    setupPrint(); // the printouts' record, zero-filled until a printout writes it
    // One byte short of the full record, to catch a size check that is off by one.
    UniqueHandle shortRecord(NewHandleClear(kPrintRecordSize - 1));
    UniqueHandle noPage = recordOf({"", 72, 72, {0, 0, 0, 0}, {}, 1, 1, 1, {}, QPageLayout::Portrait, 0, 0});
    // Only the vertical resolution is zero here, and the page is a valid 10 by 10, so the refusal
    // can come from nothing but the resolution.
    UniqueHandle noResolution =
        recordOf({"", 0, 72, {0, 0, 10, 10}, {}, 1, 1, 1, {}, QPageLayout::Portrait, 0, 0});
    const struct {
        const char* name;
        Handle record;
    } cases[] = {{"null", nullptr},
                 {"119 bytes", shortRecord.get()},
                 {"empty page", noPage.get()},
                 {"zero resolution", noResolution.get()},
                 {"unwritten", p_hd}};
    // Both outputs start out pointing at this variable, so finding null afterwards proves that the
    // call cleared them and did not merely leave them alone.
    int stale = 0; // what the outputs held before the call
    for (const auto& c : cases) {
        PMPrintSettings settings = reinterpret_cast<PMPrintSettings>(&stale);
        PMPageFormat format = reinterpret_cast<PMPageFormat>(&stale);
        EXPECT_EQ(xPMSessionConvertOldPrintRecord(session_, c.record, &settings, &format),
                  kPMInvalidParameter)
            << c.name;
        EXPECT_EQ(settings, nullptr) << c.name;
        EXPECT_EQ(format, nullptr) << c.name;
    }
}

// Qt spools PDF or the printer system's own data: the session offers the default format and PDF,
// takes those with QuickDraw or Core Graphics drawing, and nothing else.
TEST_F(PrintManager, TheSessionOffersTheFormatsQtCanSpool) {
    CFArrayRef formats = nullptr;
    ASSERT_EQ(xPMSessionGetDocumentFormatGeneration(session_, &formats), noErr);
    std::vector<std::string> offered;
    for (CFIndex i = 0; i < CFArrayGetCount(formats); ++i)
        offered.emplace_back(cfText(static_cast<CFStringRef>(CFArrayGetValueAtIndex(formats, i))));
    // Compares the whole list, so an extra format or a changed order fails as well.
    EXPECT_EQ(offered, (std::vector<std::string>{kPMDocumentFormatDefault, kPMDocumentFormatPDF}));

    const __CFArray quickDraw{{kPMGraphicsContextQuickDraw}};
    const __CFArray unknown{{"com.example.graphicscontext"}};
    EXPECT_EQ(
        xPMSessionSetDocumentFormatGeneration(session_, CFSTR(kPMDocumentFormatPDF), &quickDraw, nullptr),
        noErr);
    EXPECT_EQ(session_->documentFormat, kPMDocumentFormatPDF);
    // No drawing contexts are passed, so the format itself is what gets refused.
    EXPECT_EQ(xPMSessionSetDocumentFormatGeneration(session_, CFSTR(kPMDocumentFormatPICT), nullptr, nullptr),
              kPMNotImplemented);
    // The default format is on offer, so this refusal must come from the unknown graphics context.
    EXPECT_EQ(
        xPMSessionSetDocumentFormatGeneration(session_, CFSTR(kPMDocumentFormatDefault), &unknown, nullptr),
        kPMNotImplemented);
    // A refused request leaves the earlier choice in place: the session still has PDF from the
    // first call.
    EXPECT_EQ(session_->documentFormat, kPMDocumentFormatPDF);
    // The printing session's PostScript spool is not offered, so it is not taken.
    EXPECT_FALSE(IncludePostScriptInSpoolFile(session_));
    EXPECT_EQ(session_->documentFormat, kPMDocumentFormatPDF);
}

// Static storage lets the line sink below reach the list without capturing anything.
std::vector<std::string>& loggedLines() {
    static std::vector<std::string> lines;
    return lines;
}

// PostScript cannot reach the printer through Qt: every call fails, and the log hears it once per
// session.
TEST_F(PrintManager, PostScriptFailsAndIsLoggedOncePerSession) {
    // The list outlives a test run, so lines from an earlier repetition must go before counting
    // starts.
    loggedLines().clear();
    setLineSink([](std::string_view line) { loggedLines().emplace_back(line); });
    char data[] = "%!PS\nshowpage\n";
    EXPECT_EQ(xPMSessionPostScriptBegin(session_), kPMNotImplemented);
    // The size leaves out the string's terminating zero.
    EXPECT_EQ(xPMSessionPostScriptData(session_, data, Size(sizeof data - 1)), kPMNotImplemented);
    EXPECT_EQ(xPMSessionPostScriptEnd(session_), kPMNotImplemented);
    EXPECT_EQ(xPMSessionPostScriptBegin(session_), kPMNotImplemented);
    EXPECT_EQ(
        xPMSessionSetDocumentFormatGeneration(session_, CFSTR(kPMDocumentFormatPostScript), nullptr, nullptr),
        kPMNotImplemented);
    // Taken before the second session exists, so the two sessions' lines can be counted apart: 1
    // after five refused calls here, 2 in total at the end.
    const std::size_t afterOneSession = loggedLines().size();

    PMPrintSession second = nullptr;
    ASSERT_EQ(PMCreateSession(&second), noErr);
    EXPECT_EQ(xPMSessionPostScriptBegin(second), kPMNotImplemented);
    PMRelease(second);
    // The sink is reset ahead of the checks below, since a failing ASSERT would leave the test
    // early.
    setLineSink(nullptr);

    ASSERT_EQ(afterOneSession, 1u);
    EXPECT_NE(loggedLines()[0].find("PostScript"), std::string::npos);
    // The second line belongs to the second session, which shows that the limit is kept per
    // session and not for the whole process.
    EXPECT_EQ(loggedLines().size(), 2u);
    // With the layer registered, a null session is a bad parameter; it is not reported as an
    // unsupported feature.
    EXPECT_EQ(xPMSessionPostScriptBegin(nullptr), kPMInvalidParameter);
}

// Before the printing layer registers, the wrappers answer as a system without printing.
TEST(PrintWrappers, WithoutThePrintingLayerNothingIsHandedOut) {
    hooks::Hooks<toolbox::PrintSessionHooks>::Scoped scope;
    // Empty hooks put the wrappers in the state they have before registration, whatever earlier
    // tests registered.
    hooks::Hooks<toolbox::PrintSessionHooks>::set(toolbox::PrintSessionHooks{});
    UniqueHandle record(NewHandleClear(kPrintRecordSize));
    // Any non-null address will do as a starting value; it is never followed, and the wrapper must
    // replace it with null.
    PMPrintSettings settings = reinterpret_cast<PMPrintSettings>(&record);
    PMPageFormat format = reinterpret_cast<PMPageFormat>(&record);
    // The null session does not matter here: without hooks the answer is "not implemented" rather
    // than "invalid parameter".
    EXPECT_EQ(xPMSessionConvertOldPrintRecord(nullptr, record.get(), &settings, &format), kPMNotImplemented);
    EXPECT_EQ(settings, nullptr);
    EXPECT_EQ(format, nullptr);
    CFArrayRef formats = reinterpret_cast<CFArrayRef>(&record);
    EXPECT_EQ(xPMSessionGetDocumentFormatGeneration(nullptr, &formats), kPMNotImplemented);
    EXPECT_EQ(formats, nullptr);
    EXPECT_EQ(xPMSessionPostScriptBegin(nullptr), kPMNotImplemented);
}

} // namespace
} // namespace q7n::service

/*
 * Builds and frees the session, page format and print settings objects, reads them back in drawing
 * dots, and translates them to and from a classic print record. Sizes are kept in inches inside a
 * Qt page layout; multiplying by the resolution gives dots, dividing gives inches again, and the
 * record's words hold the rounded dots. The calls check their pointers first and report failure
 * through the returned status. The document format, graphics contexts and PostScript note live in
 * the session, so they last until it is released. The calls in q7n::service are reached through
 * the hooks set at the end.
 */
#include "service/print_manager.h"

#include <QMarginsF>
#include <QPageSize>
#include <QRectF>
#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/base/not_yet.h"
#include "platform/toolbox/memory.h"
#include "service/print_manager_impl.h"
#include "service/print_record.h"

namespace {

using namespace q7n::service;

// Rounds before clamping, so a value beyond a 16-bit word sticks at the limit instead of wrapping:
// 14 inches at 2400 dpi is 33600 dots and is stored as 32767.
SInt16 clampWord(double value) {
    return SInt16(std::clamp<long>(std::lround(value), -32768L, 32767L));
}

// Zero width or height counts as empty, and so do edges in reversed order.
bool emptyRect(const Rect& r) {
    return r.bottom <= r.top || r.right <= r.left;
}

// string_view compares the text, so a format matches whichever copy of the string the caller
// passes.
bool isPostScriptFormat(std::string_view format) {
    return format == kPMDocumentFormatPICTPS || format == kPMDocumentFormatPostScript;
}

bool knownGraphicsContext(std::string_view context) {
    return context == kPMGraphicsContextDefault || context == kPMGraphicsContextQuickDraw ||
           context == kPMGraphicsContextCoreGraphics;
}

// Qt draws the pages itself and spools them as PDF or hands them to the printer system; nothing
// carries PostScript from a printout to the printer. One line per session is enough to explain
// why a printout lacks what it tried to pass through.
OSStatus refusePostScript(PMPrintSession session) {
    // Checked first because the flag below is stored in the session itself.
    if (!session) return kPMInvalidParameter;
    if (!session->postScriptNoted) {
        session->postScriptNoted = true;
        q7n::reportFault("printing",
                         "PostScript cannot be passed through to the printer; the printout goes without it");
    }
    // Returned on every call, including those after the first that add no log line.
    return kPMNotImplemented;
}

// A page layout of a sheet in inches with the imageable page inside its margins; a sheet wider
// than high becomes a landscape layout of the upright sheet (Qt keeps paper sizes upright).
QPageLayout layoutOf(double widthInches, double heightInches, const QMarginsF& marginsInches) {
    // A square sheet counts as portrait. An 11 by 8.5 sheet is passed to Qt as 8.5 by 11 plus the
    // landscape flag; the margins are not swapped, since Qt applies them to the sheet as turned.
    const bool landscape = widthInches > heightInches;
    const QSizeF upright = landscape ? QSizeF(heightInches, widthInches) : QSizeF(widthInches, heightInches);
    // ExactMatch keeps Qt from snapping to a nearby standard paper size, which would shift the
    // paper rectangle computed from the layout later.
    const QPageSize size(upright, QPageSize::Inch, QString(), QPageSize::ExactMatch);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, marginsInches,
                       QPageLayout::Inch);
}

} // namespace

// The caller owns the new session and gives it back through PMRelease.
OSStatus PMCreateSession(PMPrintSession* printSession) {
    if (!printSession) return kPMInvalidParameter;
    *printSession = std::make_unique<OpaquePMPrintSession>().release();
    return noErr;
}

// The unique_ptr takes the object over and deletes it on return. The caller's pointer is not
// cleared, and a format list obtained from this session dies with it.
OSStatus PMRelease(PMPrintSession printSession) {
    std::unique_ptr<OpaquePMPrintSession> owned(printSession);
    return noErr;
}

OSStatus PMRelease(PMPageFormat pageFormat) {
    std::unique_ptr<OpaquePMPageFormat> owned(pageFormat);
    return noErr;
}

OSStatus PMRelease(PMPrintSettings printSettings) {
    std::unique_ptr<OpaquePMPrintSettings> owned(printSettings);
    return noErr;
}

// Only the size of the paint rectangle is used; its offset inside the sheet is dropped. A letter
// sheet with half-inch margins at 72 dpi gives top 0, left 0, bottom 720, right 540.
OSStatus PMGetAdjustedPageRect(PMPageFormat pageFormat, PMRect* pageRect) {
    if (!pageFormat || !pageRect) return kPMInvalidParameter;
    const QRectF page = pageFormat->layout.paintRect(QPageLayout::Inch);
    *pageRect = PMRect{0, 0, page.height() * pageFormat->vRes, page.width() * pageFormat->hRes};
    return noErr;
}

// Shares the page rectangle's origin, so the margins make top and left negative. The same letter
// sheet gives top -36, left -36, bottom 756, right 576.
OSStatus PMGetAdjustedPaperRect(PMPageFormat pageFormat, PMRect* paperRect) {
    if (!pageFormat || !paperRect) return kPMInvalidParameter;
    const QRectF full = pageFormat->layout.fullRect(QPageLayout::Inch);
    const QRectF page = pageFormat->layout.paintRect(QPageLayout::Inch);
    const double v = pageFormat->vRes, h = pageFormat->hRes;
    *paperRect = PMRect{-page.top() * v, -page.left() * h, (full.height() - page.top()) * v,
                        (full.width() - page.left()) * h};
    return noErr;
}

OSStatus PMGetResolution(PMPageFormat pageFormat, PMResolution* resolution) {
    if (!pageFormat || !resolution) return kPMInvalidParameter;
    *resolution = PMResolution{pageFormat->hRes, pageFormat->vRes};
    return noErr;
}

OSStatus PMGetFirstPage(PMPrintSettings printSettings, UInt32* first) {
    if (!printSettings || !first) return kPMInvalidParameter;
    *first = printSettings->firstPage;
    return noErr;
}

// May answer kPMPrintAllPages, which is a marker and not a page number to count up to.
OSStatus PMGetLastPage(PMPrintSettings printSettings, UInt32* last) {
    if (!printSettings || !last) return kPMInvalidParameter;
    *last = printSettings->lastPage;
    return noErr;
}

OSStatus PMGetCopies(PMPrintSettings printSettings, UInt32* copies) {
    if (!printSettings || !copies) return kPMInvalidParameter;
    *copies = printSettings->copies;
    return noErr;
}

OSStatus PMSessionMakeOldPrintRecord(PMPrintSession printSession, PMPrintSettings printSettings,
                                     PMPageFormat pageFormat, Handle* printRecordHandle) {
    // Cleared before the checks, so a failed call leaves the caller with a null handle.
    if (printRecordHandle) *printRecordHandle = nullptr;
    if (!printSession || !printSettings || !pageFormat || !printRecordHandle) return kPMInvalidParameter;
    // Zero-filled, so fields not written below read as zero.
    Handle record = NewHandleClear(kPrintRecordSize);
    if (!record) return memFullErr;
    PMRect page, paper;
    // The status can be ignored: both pointers are known to be non-null here.
    PMGetAdjustedPageRect(pageFormat, &page);
    PMGetAdjustedPaperRect(pageFormat, &paper);
    const auto toRect = [](const PMRect& r) {
        return Rect{clampWord(r.top), clampWord(r.left), clampWord(r.bottom), clampWord(r.right)};
    };
    const QRectF full = pageFormat->layout.fullRect(QPageLayout::Inch);
    char* bytes = *record;
    setPrintWord(bytes, kPrintVersion, 3);
    // Two blocks of the record share one layout. Subtracting kPrintDevice from a field's offset
    // gives its place within a block, which is then added to each block's start. Converting back
    // reads the first block only.
    for (const std::size_t info : {std::size_t(kPrintDevice), kPrintInfoPT}) {
        setPrintWord(bytes, info + (kPrintVerticalResolution - kPrintDevice), clampWord(pageFormat->vRes));
        setPrintWord(bytes, info + (kPrintHorizontalResolution - kPrintDevice), clampWord(pageFormat->hRes));
        setPrintRect(bytes, info + (kPrintPageRect - kPrintDevice), toRect(page));
    }
    setPrintRect(bytes, kPrintPaperRect, toRect(paper));
    // The sheet in 1/120 inch, as the style record gives it.
    setPrintWord(bytes, kPrintStylePageV, clampWord(full.height() * 120));
    // The full rectangle follows the orientation: a landscape letter sheet stores 1020 high and
    // 1320 wide. Converting back takes the sheet from the paper rectangle, not from these two
    // words.
    setPrintWord(bytes, kPrintStylePageH, clampWord(full.width() * 120));
    setPrintWord(bytes, kPrintFirstPage, clampWord(printSettings->firstPage));
    // The every-page marker is translated explicitly, because the record has its own value for it,
    // which the conversion back recognizes.
    setPrintWord(bytes, kPrintLastPage,
                 printSettings->lastPage == kPMPrintAllPages ? kPrintAllPagesLast
                                                             : clampWord(printSettings->lastPage));
    setPrintWord(bytes, kPrintCopies, clampWord(printSettings->copies));
    *printRecordHandle = record;
    return noErr;
}

namespace q7n::service {

OSStatus PMSessionConvertOldPrintRecord(PMPrintSession printSession, Handle printRecordHandle,
                                        PMPrintSettings* printSettings, PMPageFormat* pageFormat) {
    if (printSettings) *printSettings = nullptr;
    if (pageFormat) *pageFormat = nullptr;
    if (!printSession || !printRecordHandle || !*printRecordHandle || !printSettings || !pageFormat)
        return kPMInvalidParameter;
    // Must precede the reads below, which use fixed offsets into the record.
    if (GetHandleSize(printRecordHandle) < kPrintRecordSize) return kPMInvalidParameter;
    const char* bytes = *printRecordHandle;
    const SInt16 vRes = printWord(bytes, kPrintVerticalResolution);
    const SInt16 hRes = printWord(bytes, kPrintHorizontalResolution);
    const Rect page = printRect(bytes, kPrintPageRect);
    // A record no printout has filled (zero resolution or page) describes no sheet.
    if (vRes <= 0 || hRes <= 0 || emptyRect(page)) return kPMInvalidParameter;
    Rect paper = printRect(bytes, kPrintPaperRect);
    // Without a usable paper rectangle the sheet equals the page, and all margins become zero.
    if (emptyRect(paper)) paper = page;
    // The sheet always holds the page.
    paper = Rect{std::min(paper.top, page.top), std::min(paper.left, page.left),
                 std::max(paper.bottom, page.bottom), std::max(paper.right, page.right)};

    auto format = std::make_unique<OpaquePMPageFormat>();
    format->hRes = hRes;
    format->vRes = vRes;
    // In Qt's order: left, top, right, bottom. The union above keeps them from being negative.
    // With page 0, 0, 720, 540 and paper -36, -36, 756, 576 at 72 dpi, each is 36 / 72 = 0.5 inch,
    // and the sheet below comes to 8.5 by 11.
    const QMarginsF margins((page.left - paper.left) / double(hRes), (page.top - paper.top) / double(vRes),
                            (paper.right - page.right) / double(hRes),
                            (paper.bottom - page.bottom) / double(vRes));
    format->layout = layoutOf((paper.right - paper.left) / double(hRes),
                              (paper.bottom - paper.top) / double(vRes), margins);

    // Both objects stay in unique_ptrs until the outputs are written together, so an exception
    // before that leaks neither and leaves both outputs null.
    auto settings = std::make_unique<OpaquePMPrintSettings>();
    const SInt16 first = printWord(bytes, kPrintFirstPage), last = printWord(bytes, kPrintLastPage);
    const SInt16 copies = printWord(bytes, kPrintCopies);
    // Set before the last page, which is compared with the corrected value.
    settings->firstPage = first >= 1 ? UInt32(first) : 1;
    // A last page before the first means every page. A record with zeros here thus prints all
    // pages from 1, and first 3 with last 2 prints from 3 to the end.
    settings->lastPage =
        last >= kPrintAllPagesLast || last < SInt16(settings->firstPage) ? kPMPrintAllPages : UInt32(last);
    settings->copies = copies >= 1 ? UInt32(copies) : 1;

    *pageFormat = format.release();
    *printSettings = settings.release();
    return noErr;
}

// The array is the session's own member, lent to the caller: it must not be freed, nor used after
// the session is released.
OSStatus PMSessionGetDocumentFormatGeneration(PMPrintSession printSession, CFArrayRef* docFormats) {
    if (docFormats) *docFormats = nullptr;
    if (!printSession || !docFormats) return kPMInvalidParameter;
    *docFormats = &printSession->offeredFormats;
    return noErr;
}

OSStatus PMSessionSetDocumentFormatGeneration(PMPrintSession printSession, CFStringRef docFormat,
                                              CFArrayRef graphicsContexts, CFTypeRef) {
    if (!printSession || !docFormat) return kPMInvalidParameter;
    const std::string_view format = cfText(docFormat);
    // Tested ahead of the offered list so that the refusal is logged; a format merely absent from
    // the list gets the same status silently.
    if (isPostScriptFormat(format)) return refusePostScript(printSession);
    const auto& offered = printSession->offeredFormats.values;
    if (std::none_of(offered.begin(), offered.end(),
                     [&](const void* f) { return format == static_cast<const char*>(f); }))
        return kPMNotImplemented;
    // Collected locally so that one unknown context refuses the call with the session's earlier
    // format and contexts untouched.
    std::vector<std::string> contexts;
    for (CFIndex i = 0; i < CFArrayGetCount(graphicsContexts); ++i) {
        const std::string_view context =
            cfText(static_cast<CFStringRef>(CFArrayGetValueAtIndex(graphicsContexts, i)));
        if (!knownGraphicsContext(context)) return kPMNotImplemented;
        contexts.emplace_back(context);
    }
    printSession->documentFormat = format;
    // Replaces the previous list; an array with no entries leaves it empty.
    printSession->graphicsContexts = std::move(contexts);
    return noErr;
}

OSStatus PMSessionPostScriptBegin(PMPrintSession printSession) {
    return refusePostScript(printSession);
}

// The data pointer and size are not looked at. No begin or end state is kept either, so the three
// calls answer alike in any order.
OSStatus PMSessionPostScriptData(PMPrintSession printSession, Ptr, Size) {
    return refusePostScript(printSession);
}

OSStatus PMSessionPostScriptEnd(PMPrintSession printSession) {
    return refusePostScript(printSession);
}

// Has to run before the toolbox's wrappers are expected to reach these functions. Running it again
// just assigns the same ones.
void registerPrintManager() {
    auto& h = hooks::Hooks<toolbox::PrintSessionHooks>::get();
    h.PMSessionConvertOldPrintRecord = PMSessionConvertOldPrintRecord;
    h.PMSessionGetDocumentFormatGeneration = PMSessionGetDocumentFormatGeneration;
    h.PMSessionSetDocumentFormatGeneration = PMSessionSetDocumentFormatGeneration;
    h.PMSessionPostScriptBegin = PMSessionPostScriptBegin;
    h.PMSessionPostScriptData = PMSessionPostScriptData;
    h.PMSessionPostScriptEnd = PMSessionPostScriptEnd;
}

} // namespace q7n::service

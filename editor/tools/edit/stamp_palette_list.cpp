// The stamp palette's lists: construction, filling a column from the stamp library, sorting,
// cells and scrolling, the name helpers and the stamp search table.
//
// A column's entries are filled in name order and linked first, so list order is the reverse of
// the stamp order until the sort; a fill always ends with a sort.
#include "editor/tools/edit/stamp_palette_list.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/tools/edit/palette_window_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/base/not_yet.h"
#include "platform/system/alert_hook.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

Q7N_HOOK_BAG(q7n::edit::StampPaletteWindowHooks)

CSpList* gMainCList = nullptr;

using namespace q7n::edit;

namespace {

// Kinds whose stamps have no stamp picture.
bool kindHasNoPicture(SInt16 kind) {
    switch (kind) {
    case 5:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 130:
    case 134:
    case 135:
        return true;
    default:
        return kind >= 200 && kind <= 208;
    }
}

OBJ** asStamp(void** stamp) {
    return reinterpret_cast<OBJ**>(stamp);
}

// The text after the n-th separator (the whole text for n = 0; empty when there are fewer).
std::string_view afterSeparator(std::string_view text, char separator, long n) {
    // With ':' as separator, "a:b:c" gives "b:c" for n = 1 and nothing for n = 3. The result
    // points into the argument, so that text has to outlive it.
    std::size_t at = 0;
    for (long i = 0; i < n; ++i) {
        const std::size_t found = text.find(separator, at);
        if (found == std::string_view::npos) return {};
        at = found + 1;
    }
    return text.substr(at);
}

void copyName(char* out, std::string_view text) {
    // Longer text is cut to leave room for the terminator, so out must hold kPaletteNameSize
    // bytes.
    const std::size_t n = std::min(text.size(), kPaletteNameSize - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

int compareNames(const char* a, const char* b) {
    const std::size_t la = std::strlen(a), lb = std::strlen(b);
    const int c = std::memcmp(a, b, std::min(la, lb)); // memcmp compares unsigned bytes
    if (c != 0) return c;
    // When one name is a prefix of the other, the shorter sorts first: "ab" comes before "abc".
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

// The stamp search table: ids of the first stamp of each number.
std::vector<UInt32>* gSearchTable = nullptr;

// Gives a scroller the rows it shows per page, as the window's scroller takes its view size: with
// no entries it keeps no page; a page of every entry or more leaves nothing to scroll (value 0).
void giveViewSize(PaletteScroller& s, SInt32 rows) {
    // The maximum has to be up to date before this call, because both the empty test and the "all
    // rows fit" test read it.
    s.viewSize = rows;
    s.page = 0;
    if (s.maximum == 0) return;
    s.page = rows;
    if (rows >= s.maximum) {
        s.value = 0;
        s.position = 0.0;
    }
}

// The stamp library in name order, as a column fill reads it: each stamp with its full name.
struct SortedStamp {
    OBJ** stamp;
    std::string name;
};
using SortedStamps = std::vector<SortedStamp>;

// The list shared by the fills inside a PaletteFillScope; null outside any scope, not yet read
// until the first fill of the scope reads it.
struct FillCache {
    bool read = false;
    SortedStamps stamps;
};
FillCache* gFillCache = nullptr;

// The stamps of the stamp side in name order (folder by folder), read through the model's list so
// that its upkeep (naming unnamed stamps, clearing the state bytes) runs once per fill.
SortedStamps readSortedStamps() {
    long count = 0;
    Handle list = nullptr;
    {
        // Name order, so that the stamps of one folder are adjacent.
        const SInt32 byFrequency = q7n::prefs::read<SInt32>(kPrefStampListPlainOrder);
        // The user's order setting is overridden just for this one call and put back straight
        // after. ModifyStamp needs the name order, since it recognises a repeated folder by
        // comparing with the previous one only.
        q7n::prefs::write<SInt32>(kPrefStampListPlainOrder, 0);
        list = getStampListHandle(&count);
        q7n::prefs::write<SInt32>(kPrefStampListPlainOrder, byFrequency);
    }
    SortedStamps stamps;
    if (!list) return stamps;
    stamps.reserve(std::size_t(count));
    for (long i = 0; i < count; ++i) {
        StampListEntry e;
        // The entry is copied out and *list is read afresh on each pass, so no pointer into the
        // handle's block is held across the calls that follow.
        std::memcpy(&e, *list + i * long(sizeof(StampListEntry)), sizeof e);
        // Ids that no longer resolve to a stamp are skipped, so the result can be shorter than
        // count.
        if (OBJ** s = reinterpret_cast<OBJ**>(q7n::IdToHandle(e.stamp))) stamps.push_back({s, stampName(s)});
    }
    DisposeHandle(list);
    return stamps;
}

} // namespace

// Only the outermost scope creates the cache; nested ones find it and share it. The cache keeps
// stamp handles and names from the first fill, so deleting or renaming stamps inside a scope would
// leave later fills working from stale entries.
q7n::edit::PaletteFillScope::PaletteFillScope() {
    if (gFillCache) return;
    gFillCache = std::make_unique<FillCache>().release();
    outermost_ = true;
}

// A nested scope leaves the cache alone. The outermost one clears the global pointer, and the next
// fill reads the library again.
q7n::edit::PaletteFillScope::~PaletteFillScope() {
    if (!outermost_) return;
    std::unique_ptr<FillCache> owned(gFillCache);
    gFillCache = nullptr;
}

CSpListNode::~CSpListNode() {
    if (image) CGImageRelease(image);
}

// ---- Construction -------------------------------------------------------------------------------

CSpList::CSpList(NSWindow* window, Rect rect)
    : drawWindow(window), controlWindow(window), frameWindow(window),
      itemWindow(gMainCList ? gMainCList->itemWindow : window), separator(stampFolderSeparator()) {
    listRect = rect;
    // The scroll bar's width is taken off before makeOffWorld runs, because the world gets its
    // bounds from listRect.
    listRect.right = short(listRect.right - kPaletteScrollBarWidth);
    makeOffWorld();
    cellArea = listRect;
    InsetRect(&cellArea, 1, 1);
    ownScroller_ = std::make_unique<PaletteScroller>();
    // ownScroller_ holds the ownership and scroller is a plain pointer to the same object.
    scroller = ownScroller_.get();
    scroller->owner = this;
    visibleRows = SInt16((listRect.bottom - listRect.top) / kPaletteCellHeight);
    giveViewSize(*scroller, visibleRows);
    paletteWindow().stampPalletDisplay();
}

CSpList::~CSpList() {
    if (offWorld) DisposeGWorld(offWorld);
    offWorld = nullptr;
    // Only a main list has columns, and it owns them. (The palette parameters are stored by the
    // palette commands before the main list goes.)
    for (CSpList*& column : columns) {
        // Each slot is cleared before its column is deleted at the end of the pass. gMainCList
        // still points to this list while the columns go, and is reset only afterwards.
        std::unique_ptr<CSpList> owned(column);
        column = nullptr;
    }
    if (gMainCList == this) gMainCList = nullptr;
    ClearNode();
}

CNode* CSpList::AddNode(CNode* node) {
    return CChain::AddNode(node);
}

CNode* CSpList::DelNode(CNode* node) {
    return CChain::DelNode(node);
}

// Replaces the offscreen world with one of listRect's size. An empty rectangle or a second failed
// attempt leaves offWorld null. Draw then returns early, so the alert is not repeated on each
// redraw; AdjustControl is what tries again.
void CSpList::makeOffWorld() {
    if (offWorld) DisposeGWorld(offWorld);
    offWorld = nullptr;
    if (listRect.right <= listRect.left || listRect.bottom <= listRect.top) return;
    for (int attempt = 0; attempt < 2 && !offWorld; ++attempt)
        if (NewGWorld(&offWorld, 32, &listRect, nullptr, nullptr, 0) != noErr) offWorld = nullptr;
    if (!offWorld) {
        Str255 text;
        GetPStringsByKey("Memory for stamp palette is not enough and cannot rightly show a display.", text);
        doStopAlert2(text);
    }
}

// Gives 0 for the main list as well as for a list that sits in no slot. ModifyStamp uses the
// result as the folder depth, so a column has to be in its slot before it is filled.
short CSpList::columnIndex() const {
    if (!gMainCList) return 0;
    for (short i = 0; i < kPaletteColumnSlots; ++i)
        if (gMainCList->columns[i] == this) return i;
    return 0;
}

// ---- Events the window handles ------------------------------------------------------------------

void CSpList::Update(EventRecord&) {}

// ---- Entries --------------------------------------------------------------------------------------

CSpListNode* CSpList::AddStampList(void** stamp) {
    auto* node = std::make_unique<CSpListNode>().release();
    // The node is linked first and filled in afterwards; from here on the chain holds it, which is
    // why the unique_ptr was released.
    AddNode(node);
    WriteStampParam(node, stamp);
    return node;
}

void CSpList::WriteStampParam(CSpListNode* node, void** stamp) {
    if (!node) return;
    OBJ** s = asStamp(stamp);
    node->stamp = s;
    node->state = 0;
    // Without a stamp, only the stamp pointer and the state are written; name, style and picture
    // flag keep their values.
    if (!s) return;
    getStampNameText(s, node->name);
    const UInt32 flags = UInt32((**s).flags);
    const SInt16 kind = (**s).kind;
    SInt16 style = 0;
    if (flags & kObjFlagStampPicLocked) style |= bold;
    if (flags & kObjFlag180) style |= italic;
    if (kind >= 5 && kind <= 208) style |= outline;
    node->noPicture = kindHasNoPicture(kind) ? 1 : 0;
    // Kinds without a picture lose bold and italic but keep the outline: kind 9 ends up with
    // outline alone.
    if (node->noPicture) style = SInt16(style & ~(bold | italic));
    node->textStyle = style;
    Rect cursor;
    if (s == getShapeRect(&cursor)) node->state |= kEntryFocused;
}

// Refills the column from the sorted library. With a path, only names that start with it are
// listed, cut to this column's level; without one, a folder column lists the top level and any
// other list shows full names. markStamp focuses the entry made from the stamp of the same full
// name.
void CSpList::ModifyStamp(char* path, void** markStamp) {
    const long L = columnIndex();
    const long n = gMainCList ? std::max<long>(gMainCList->columnCount, 1) : 1;
    std::string P = path ? path : "";
    // A single column has no folder levels, so the path is ignored and every stamp is listed.
    if (n == 1) P.clear();
    ClearNode();

    SortedStamps own;
    const SortedStamps* stamps = &own;
    if (gFillCache) {
        if (!gFillCache->read) gFillCache->stamps = readSortedStamps();
        gFillCache->read = true;
        stamps = &gFillCache->stamps;
    } else {
        own = readSortedStamps();
    }

    const std::string markName = markStamp ? stampName(asStamp(markStamp)) : std::string();
    const char sep = separator;
    // The last of several columns lists stamps; the ones before it collapse names into folders.
    // With three columns, 0 and 1 are folder columns.
    const bool folderMode = n > 1 && L != n - 1;
    // This must not start empty: in the path branch an empty prefix matches every name, and all
    // entries would be skipped as repeats.
    std::string lastFolder = "\n";
    for (const SortedStamp& sorted : *stamps) {
        OBJ** s = sorted.stamp;
        const std::string& N = sorted.name;
        std::string_view shown = N;
        UInt16 kind = kEntryStamp;
        if (!P.empty()) {
            if (N.compare(0, P.size(), P) != 0) continue;
            if (N.compare(0, lastFolder.size(), lastFolder) == 0) continue;
            lastFolder = "\r";
            // The separator count is the name's depth. Names with fewer separators than the column
            // index do not reach this level.
            const long k = long(std::count(N.begin(), N.end(), sep));
            if (k < L) continue;
            shown = afterSeparator(N, sep, L);
            if (k > L) {
                // With ':' as separator, path "A:" and column 1, "A:B:x" has two separators. It is
                // shown as "B", and lastFolder becomes "A:B:", so a following "A:B:y" adds no
                // second entry. The first name met decides whether the folder counts as a group
                // folder.
                if (folderMode) {
                    shown = shown.substr(0, shown.find(sep));
                    kind = (k == L + 1 && (**s).groupNo != 0) ? kEntryGroupFolder : kEntryFolder;
                    const std::string_view rest = afterSeparator(N, sep, L + 1);
                    lastFolder = N.substr(0, N.size() - rest.size());
                } else {
                    lastFolder = std::string(shown);
                }
            }
        } else if (folderMode) {
            if (!lastFolder.empty() && N.compare(0, lastFolder.size(), lastFolder) == 0) continue;
            lastFolder.clear();
            // At the top level "A:x" becomes folder "A", a group folder if the stamp has a group
            // number. "A:B:x" gives a plain folder because of its second separator. A name without
            // one stays a stamp entry.
            const std::size_t first = N.find(sep);
            if (first != std::string::npos) {
                lastFolder = N.substr(0, first + 1);
                shown = std::string_view(N).substr(0, first);
                const bool oneSeparator = N.find(sep, first + 1) == std::string::npos;
                kind = (oneSeparator && (**s).groupNo != 0) ? kEntryGroupFolder : kEntryFolder;
            }
        }
        CSpListNode* node = AddStampList(reinterpret_cast<void**>(s));
        // AddStampList has just written the stamp's own name, so the shortened one has to be
        // copied in after it.
        copyName(node->name, shown);
        node->folderKind = kind;
        if (markStamp && N == markName) node->state |= kEntryFocused;
    }
    SortNode();
    if (scroller) {
        scroller->maximum = SInt32(GetNumOfNode());
        giveViewSize(*scroller, visibleRows);
    }
}

// Sorts the entries' data and writes it back into the same nodes, leaving the links alone. A node
// pointer kept from before the sort may therefore stand for another entry afterwards. Entries with
// equal names may end up in either order, as std::sort is not stable.
void CSpList::SortNode() {
    int (*order)(const void*, const void*) = nullptr;
    if (sortMode == 1) order = CompareListName;
    if (sortMode == 3) order = CompareListNameBig;
    // Modes other than 1 (ascending) and 3 (descending) leave the list in its present order.
    if (!order) return;
    std::vector<CSpListNodeData> block;
    block.reserve(std::size_t(GetNumOfNode()));
    for (CNode* n = GetNode(0); n; n = NextNode(n)) block.push_back(*static_cast<CSpListNode*>(n));
    std::sort(block.begin(), block.end(),
              [order](const CSpListNodeData& a, const CSpListNodeData& b) { return order(&a, &b) < 0; });
    std::size_t i = 0;
    for (CNode* n = GetNode(0); n; n = NextNode(n))
        static_cast<CSpListNodeData&>(*static_cast<CSpListNode*>(n)) = block[i++];
}

int CSpList::CompareListName(const void* a, const void* b) {
    return compareNames(static_cast<const CSpListNodeData*>(a)->name,
                        static_cast<const CSpListNodeData*>(b)->name);
}

int CSpList::CompareListNameBig(const void* a, const void* b) {
    return CompareListName(b, a);
}

// ---- Cells and scrolling --------------------------------------------------------------------------

void CSpList::ReCalcVR() {
    const long s = scroller ? scroller->value : 0;
    long i = 0;
    for (CNode* n = GetNode(0); n; n = NextNode(n), ++i) {
        LongRect& r = static_cast<CSpListNode*>(n)->cellRect;
        r.left = cellArea.left;
        r.right = cellArea.right;
        // Rows are placed relative to the first visible one: with a scroll value of 3, row 5 lies
        // two cell heights below the top of cellArea and row 2 one height above it.
        r.top = SInt32(cellArea.top + kPaletteCellHeight * (i - s));
        r.bottom = r.top + kPaletteCellHeight;
    }
}

void CSpList::AutoShowNode(CSpListNode* node) {
    if (!node || !scroller) return;
    // The cells may date from an earlier scroll position, so they are recomputed before the
    // visibility test.
    ReCalcVR();
    const LongRect& c = node->cellRect;
    if (c.top < listRect.top || c.bottom > listRect.bottom) {
        // Brings the entry to about the middle of the page: from value 0 with 10 visible rows, row
        // 20 gives 20 - 5 = 15. With 40 entries, position then becomes 15 / 30 = 0.5.
        const long value =
            std::clamp<long>(scroller->value + (c.top - listRect.top) / kPaletteCellHeight - visibleRows / 2,
                             0, std::max<long>(scroller->maximum, 0));
        scroller->value = SInt32(value);
        const long denominator = scroller->maximum - visibleRows;
        scroller->position = denominator <= 0 ? 1.0 : double(value) / double(denominator);
    }
    Draw();
}

// ---- Names --------------------------------------------------------------------------------------

CSpListNode* CSpList::FindSameNameNode(const char* name) {
    if (!name) return nullptr;
    // Compares the name as shown in this column, which may be just one folder level, and returns
    // the first match in list order.
    for (CNode* n = GetNode(0); n; n = NextNode(n))
        if (std::strcmp(static_cast<CSpListNode*>(n)->name, name) == 0) return static_cast<CSpListNode*>(n);
    return nullptr;
}

char* CSpList::GetCashObjName(CSpListNode* node) {
    if (!node || !node->stamp) return nullptr;
    Handle data = q7n::IdToHandle((**node->stamp).dataHandle);
    if (!data || !*data || GetHandleSize(data) <= 0) return nullptr;
    // The pointer leads into the handle's block, so it is good only until that block is moved,
    // resized or disposed of.
    return *data;
}

Boolean CSpList::IsFolderName(char* path) {
    if (!path) return false;
    const std::string_view p = path;
    const std::size_t cut = p.rfind(separator);
    // The folder part keeps its last separator: with ':', "A:B:x" gives "A:B:", while "A:B" gives
    // only "A:". A path without a separator gives an empty folder, which matches any top-level
    // stamp.
    const std::string_view folder = cut == std::string_view::npos ? std::string_view{} : p.substr(0, cut + 1);
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = q7n::obj::next(s)) {
        if ((**s).refCon != 0) continue;
        const std::string n = stampName(s);
        const std::size_t at = n.rfind(separator);
        // The view points into n, which lives for this pass only, so the comparison has to happen
        // before the next stamp.
        const std::string_view own =
            at == std::string::npos ? std::string_view{} : std::string_view(n).substr(0, at + 1);
        if (own == folder) return true;
    }
    return false;
}

void CSpList::getNoSeparateName(char* name) {
    if (!name) return;
    const char* last = std::strrchr(name, stampFolderSeparator());
    // The tail is moved to the front of the same buffer, terminator included. Source and target
    // can overlap, which rules out memcpy.
    if (last) std::memmove(name, last + 1, std::strlen(last + 1) + 1);
}

void CSpList::NoUseDelClear() {
    if (!gMainCList) return;
    gMainCList->noUseMarked = 0;
    for (CSpList* column : gMainCList->columns) {
        if (!column) break;
        column->noUseMarked = 0;
    }
}

void CSpList::ZeroScroll(PaletteScroller* s) {
    if (!s) return;
    s->value = s->maximum = s->page = s->viewSize = 0;
}

// Takes changes in size, not new sizes. The rectangle is updated first because the world, the cell
// area and the row count all derive from it. Nothing is redrawn here, and the cells stay as they
// were until the next ReCalcVR.
void CSpList::AdjustControl(short dw, short dh) {
    listRect.right = short(listRect.right + dw);
    listRect.bottom = short(listRect.bottom + dh);
    cellArea = listRect;
    InsetRect(&cellArea, 1, 1);
    makeOffWorld();
    visibleRows = SInt16((listRect.bottom - listRect.top) / kPaletteCellHeight);
    if (scroller) {
        scroller->maximum = SInt32(GetNumOfNode());
        giveViewSize(*scroller, visibleRows);
    }
}

// ---- The stamp search table -------------------------------------------------------------------------

void CSpList::setupStampNameList() {
    if (!gSearchTable) {
        gSearchTable = std::make_unique<std::vector<UInt32>>().release();
        // One slot for every 16-bit value, so a stamp number cast to UInt16 is always a valid
        // index; -1 lands in slot 65535.
        gSearchTable->assign(65536, 0);
    } else {
        std::fill(gSearchTable->begin(), gSearchTable->end(), 0);
    }
    // The first stamp of each number wins: walk backwards so that earlier stamps overwrite.
    std::vector<OBJ**> stamps;
    // The stamps are followed forwards through next, so they are collected first to allow the
    // backward walk.
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = q7n::obj::next(s)) stamps.push_back(s);
    for (auto it = stamps.rbegin(); it != stamps.rend(); ++it)
        (*gSearchTable)[UInt16((***it).stampNo)] = q7n::HandleToId(reinterpret_cast<Handle>(*it));
}

OBJ** CSpList::getStampFromSearchList(short number) {
    // The table is built on first use and not refreshed here; stamps added later are found only
    // after setupStampNameList runs again.
    if (!gSearchTable) setupStampNameList();
    if (!gSearchTable) return nullptr;
    return reinterpret_cast<OBJ**>(q7n::IdToHandle((*gSearchTable)[UInt16(number)]));
}

void CSpList::disposeStampNameList() {
    std::unique_ptr<std::vector<UInt32>> owned(gSearchTable);
    // With the pointer cleared, the next lookup builds a new table.
    gSearchTable = nullptr;
}

std::string q7n::edit::stampName(OBJ** stamp) {
    char name[kStampNameBufferSize];
    getStampNameText(stamp, name);
    return name;
}

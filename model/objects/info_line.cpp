// The main window's information line.
#include "model/objects/info_line.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "model/objects/edit_hooks.h"
#include "model/objects/obj_cache.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_impl.h"
#include "platform/log/message_strings.h"

using namespace q7n::obj;

namespace {

constexpr long kMessageList = 133;
constexpr long kInfoLineMessage = 13;
constexpr int kPackScoreRequest = 15;

// Walks the whole stamp list on every call. The result is at least 1, so an object whose group has
// no stamp still counts as one object.
long groupSizeOnStampSide(SInt16 groupNo) {
    long n = 0;
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = next(s)) n += (**s).groupNo == groupNo;
    return std::max(1L, n);
}

// An object without a universal handle gives 0, so the caller must check the result before
// dividing by it. The stored count goes through packEntryCount and is not used raw.
long packChildCount(OBJ** pack) {
    UniObj** u = getUniversalHandle(pack, SymbolObjTypeUniversal);
    if (!u) return 0;
    return q7n::uni::packEntryCount(u, SInt32(q7n::uni::get32(u, q7n::uni::kPackCount)));
}

// The message text with its number and text places filled in order. The text is never used as a
// format: a resource text with a stray or surplus place cannot read past the arguments.
std::string fillPlaces(const std::string& text, const std::string* args, std::size_t n) {
    // Places take the arguments by position and ignore their type letter: %d, %ld and %s all
    // insert the next string. A place beyond the last argument vanishes from the text, and a
    // percent sign that starts no known place is copied as it is.
    std::string out;
    std::size_t used = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            std::size_t len = 0;
            if (text.compare(i, 3, "%ld") == 0)
                len = 3;
            else if (text.compare(i, 2, "%d") == 0 || text.compare(i, 2, "%s") == 0)
                len = 2;
            if (len > 0) {
                if (used < n) out += args[used++];
                // The loop adds the last step itself: for %ld, i moves on by 2 here and by 1
                // there.
                i += len - 1;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace

long dispInfo(WindowPtr window, UInt8 groups) {
    auto& hooks = q7n::hooks::Hooks<q7n::model::ObjectEditHooks>::get();
    // Indexed by the side constants themselves, which must therefore stay within 0 to 2.
    long counts[3] = {0, 0, 0};
    long pictures = 0;
    long packs = 0;
    double scoreSum = 0;
    for (long side : {kSideA, kSideB, kSideStamp}) {
        for (OBJ** o = getHeadObjSide(side); o; o = next(o)) {
            if (((**o).flags & kObjFlagHidden) || isMarker(o)) continue;
            counts[side] += groups && (**o).groupNo != 0 ? groupSizeOnStampSide((**o).groupNo) : 1;
            const bool isPack = (**o).kind == kKindPACK;
            packs += isPack;
            // Stamps add to the object and pack counts only; pictures and scores come from sides A
            // and B.
            if (side == kSideStamp) continue;
            pictures += (**o).picNum;
            if (!isPack) {
                scoreSum += (**o).score;
                continue;
            }
            double v = hooks.packJudgeValue(o, kPackScoreRequest);
            const long children = packChildCount(o);
            // Without groups a pack weighs in with its mean per child: a value of 240 with 4
            // children adds 60. A pack without children keeps its whole value, which also avoids a
            // division by zero.
            if (!groups && children > 0) v /= double(children);
            scoreSum += v;
        }
    }

    // This second pass skips nothing: hidden objects and markers occupy memory too, though they
    // were left out of the counts above.
    std::int64_t bytes = 0;
    for (long side : {kSideA, kSideB, kSideStamp}) {
        for (OBJ** o = getHeadObjSide(side); o; o = next(o))
            if (Handle ng = errPic(o)) bytes += GetHandleSize(ng);
        bytes += hooks.sideObjSize(side) + std::int64_t(GetCacheSize(side));
    }
    bytes += hooks.keptProgramsSize();
    const long kib = long(bytes / 1024);
    if (!window) return kib;

    const long boardObjects = counts[kSideA] + counts[kSideB];
    // An empty board divides by 1 and shows 0. The fraction is cut off, so a sum of 250 over 3
    // objects shows 83.
    const long average = long(scoreSum / double(boardObjects > 0 ? boardObjects : 1));
    char memory[32];
    // 1023 KiB still prints as 1023k, while 1536 KiB prints as 1.5M.
    if (kib > 1023)
        std::snprintf(memory, sizeof memory, "%0.1fM", double(kib) / 1024.0);
    else
        std::snprintf(memory, sizeof memory, "%ldk", kib);
    // The order must match the order of the places in the message text, since fillPlaces goes by
    // position alone.
    const std::string args[] = {
        std::to_string(counts[kSideA]), std::to_string(counts[kSideB]), std::to_string(counts[kSideStamp]),
        std::to_string(pictures),       std::to_string(average),        memory};
    const std::string line = fillPlaces(getCStrings(kMessageList, kInfoLineMessage), args, std::size(args));
    hooks.drawInfoLine(window, line, groups && packs > 0);
    return kib;
}

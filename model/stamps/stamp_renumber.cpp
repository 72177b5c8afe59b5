// Stamp renumbering in one walk of the sides with a number map.
//
// Invariant of the first pass: the stamps are taken in ascending order of their old numbers and a
// stamp's new number j is never above its old number c. A record rewritten from c to j can
// therefore never match a later stamp's old number, so on side A and for the group links one map
// lookup per record gives the stamp-by-stamp result. Side B may also be matched through a stamp's
// block word (+186), an arbitrary number: there a record follows the chain of stamps in sorted
// order, each later than the one before, until a stamp marks it.
#include "model/stamps/stamp_renumber.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_impl.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/stamp_store.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/system/clock.h"
#include "platform/system/text_encoding.h"
#include "platform/ui/progress_bar.h"

using namespace q7n::obj;

namespace {

constexpr SInt16 kLastNumber = 0x7FFF;

// The progress display of one pass: shown once a second has gone by and half the items are done,
// then advanced at every item. The items are counted (a walk of the sides) only once a second has
// gone by: a pass that ends sooner never needs the count.
class PassProgress {
public:
    template <typename Count>
    PassProgress(unsigned long flag, const char* key, Count count)
        : on_(flag != 0), count_(std::move(count)), start_(q7n::time::ticks()) {
        if (on_) {
            unsigned char title[256] = {};
            GetPStringsByKey(key, title);
            std::memcpy(title_, title, sizeof title_);
        }
    }
    ~PassProgress() {
        if (shown_) closeProgressBar();
    }
    PassProgress(const PassProgress&) = delete;
    PassProgress& operator=(const PassProgress&) = delete;

    void step(long long done) {
        if (!on_) return;
        if (!shown_) {
            // Every 256th item the clock is read; past a second, half of the items must be done.
            if ((done & 0xFF) != 0 || q7n::time::ticks() - start_ <= 60) return;
            if (total_ < 0) total_ = count_();
            if (done < total_ / 2) return;
            shown_ = true;
        }
        drawProgressBar(total_, done, title_);
    }

private:
    bool on_;
    bool shown_ = false;
    std::function<long long()> count_;
    long long total_ = -1;
    std::uint32_t start_;
    unsigned char title_[256] = {};
};

UniObj** groupRecord(OBJ** obj) {
    return getUniversalHandle(obj, kGroupTypeUniversal);
}

// One stamp of the sorted array and what it does to the references.
struct Renumbering {
    OBJ** stamp;
    SInt16 from;   // its old number c
    SInt16 to;     // its new number j
    SInt16 block;  // its +186, the side-B key when not 0
    SInt16 group;  // its group number
    bool rewrites; // false for a stamp that repeats the number before it
};

// Applies a rewriting stamp to a record that it renumbered: +170 and member entries c -> j.
long followGroupLinks(OBJ** r, const Renumbering& s) {
    if ((**r).groupNo == 0) return 0;
    if ((**r).srcStampNo == s.from) (**r).srcStampNo = s.to;
    return rewriteGroupMembers(r, s.from, s.to);
}

} // namespace

long rewriteGroupMembers(OBJ** obj, long from, long to) {
    UniObj** g = obj ? groupRecord(obj) : nullptr;
    if (!g) return 0;
    const long size = GetHandleSize(reinterpret_cast<Handle>(g));
    if (size < long(kGroupMembers)) return 0;
    const long inside = (size - long(kGroupMembers)) / long(kGroupMemberSize);
    const long members =
        std::min<long>(inside, std::max<long>(0, SInt32(q7n::uni::get32(g, kGroupMemberCount))));
    long n = 0;
    for (long m = 0; m < members; ++m) {
        const std::size_t at = kGroupMembers + kGroupMemberSize * std::size_t(m);
        if (SInt32(q7n::uni::get32(g, at)) != from) continue;
        q7n::uni::put32(g, at, UInt32(SInt32(to)));
        ++n;
    }
    return n;
}

int sortZData(const void* a, const void* b) {
    OBJ** x = *static_cast<OBJ** const*>(a);
    OBJ** y = *static_cast<OBJ** const*>(b);
    return int((**x).stampNo) - int((**y).stampNo);
}

long CleanupZData() {
    return CleanupZData(0);
}

namespace {

constexpr std::size_t kNumbers = 0x10000;

// The working memory of a renumbering, kept on the thread between calls: the number maps cover
// all 16-bit numbers (768 KiB) and a fresh copy of them would cost more than the renumbering of a
// small program. The maps are put back to "no stamp" entry by entry after each use; the per-stamp
// lists are let go when a very large library made them grow past kKeptStamps.
struct RenumberScratch {
    static constexpr std::size_t kKeptStamps = 1 << 16;
    std::vector<OBJ**> stamps;
    std::vector<std::pair<SInt16, std::uint32_t>> order;
    std::vector<Renumbering> plan;
    std::vector<std::int32_t> byOld = std::vector<std::int32_t>(kNumbers, -1);
    std::vector<std::int32_t> headB = std::vector<std::int32_t>(kNumbers, -1);
    std::vector<std::int32_t> tailB = std::vector<std::int32_t>(kNumbers, -1);
    std::vector<std::int32_t> nextB;
    // The pack records' owners met on the walks, with their places in the walk of sides A, B and
    // the stamps.
    std::vector<std::pair<OBJ**, long long>> packs;
    bool busy = false;

    void release() {
        const auto slot = [](SInt16 n) { return std::size_t(UInt16(n)); };
        for (const Renumbering& r : plan) {
            byOld[slot(r.from)] = -1;
            const std::size_t key = slot(r.block != 0 ? r.block : r.from);
            headB[key] = tailB[key] = -1;
        }
        stamps.clear();
        order.clear();
        plan.clear();
        nextB.clear();
        packs.clear();
        if (stamps.capacity() > kKeptStamps) {
            std::vector<OBJ**>().swap(stamps);
            std::vector<std::pair<SInt16, std::uint32_t>>().swap(order);
            std::vector<Renumbering>().swap(plan);
            std::vector<std::int32_t>().swap(nextB);
            std::vector<std::pair<OBJ**, long long>>().swap(packs);
        }
        busy = false;
    }
};

// The thread's scratch, or a fresh one when a renumbering runs inside another on the same thread.
class ScratchUse {
public:
    ScratchUse() {
        thread_local RenumberScratch kept;
        if (kept.busy) {
            own_ = std::make_unique<RenumberScratch>();
            s_ = own_.get();
        } else {
            s_ = &kept;
        }
        s_->busy = true;
    }
    ~ScratchUse() { s_->release(); }
    ScratchUse(const ScratchUse&) = delete;
    ScratchUse& operator=(const ScratchUse&) = delete;
    RenumberScratch& operator*() const { return *s_; }

private:
    std::unique_ptr<RenumberScratch> own_;
    RenumberScratch* s_;
};

// The pack pass over the objects of kind PACK of sides A, B and the stamps, in that order, each
// with its place in the walk of all their objects (for the progress).
long packPass(unsigned long progress, const std::vector<std::pair<OBJ**, long long>>& packs);

} // namespace

long CleanupZData(unsigned long progress) {
    SideScope scope(kSideStamp);
    const ScratchUse use;
    RenumberScratch& w = *use;
    std::vector<OBJ**>& stamps = w.stamps;
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = next(s)) {
        if ((**s).stampNo == 0) (**s).stampNo = kLastNumber;
        stamps.push_back(s);
    }
    if (stamps.empty()) return 0;
    // Sorted by number; stamps of one number keep their list order, so the first of them takes
    // the references, as a lookup by number finds the first.
    std::vector<std::pair<SInt16, std::uint32_t>>& order = w.order;
    order.resize(stamps.size());
    for (std::size_t i = 0; i < stamps.size(); ++i) order[i] = {(**stamps[i]).stampNo, std::uint32_t(i)};
    std::sort(order.begin(), order.end());

    // The plan: every stamp's new number, and flat maps over all 16-bit numbers from an old
    // number (side A, group links) and from a side-B key to the rewriting stamps, the latter a
    // chain in sorted order.
    std::vector<Renumbering>& plan = w.plan;
    plan.reserve(stamps.size());
    long count = 0;
    SInt16 last = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        OBJ** s = stamps[order[i].second];
        const SInt16 c = order[i].first;
        const bool repeat = i > 0 && c == order[i - 1].first;
        const SInt16 j = SInt16(last + 1);
        plan.push_back({s, c, j, (**s).blockNo, (**s).groupNo, !repeat});
        last = j;
    }
    const auto slot = [](SInt16 n) { return std::size_t(UInt16(n)); };
    std::vector<std::int32_t>&byOld = w.byOld, &headB = w.headB, &tailB = w.tailB, &nextB = w.nextB;
    nextB.assign(plan.size(), -1);
    for (std::size_t k = 0; k < plan.size(); ++k) {
        if (!plan[k].rewrites) continue;
        byOld[slot(plan[k].from)] = std::int32_t(k);
        const std::size_t key = slot(plan[k].block != 0 ? plan[k].block : plan[k].from);
        if (tailB[key] < 0)
            headB[key] = std::int32_t(k);
        else
            nextB[std::size_t(tailB[key])] = std::int32_t(k);
        tailB[key] = std::int32_t(k);
    }

    PassProgress bar(progress, "Correct Stamps...",
                     [] { return static_cast<long long>(countObj(kSideA)) + countObj(kSideB); });
    long long done = 0;
    // The pack pass has work only where pack records can be: records of kind PACK. Nothing from
    // here to the pack pass changes a kind or the lists, so the packs met on these walks are the
    // ones a walk of its own would find, in its order.
    std::vector<std::pair<OBJ**, long long>>& packs = w.packs;
    long long place = 0;
    for (OBJ** r = getHeadObjSide(kSideA); r; r = next(r)) {
        bar.step(++done);
        ++place;
        if ((**r).kind == kKindPACK) packs.emplace_back(r, place);
        const std::int32_t k = byOld[slot((**r).stampNo)];
        if (k < 0) continue;
        const Renumbering& s = plan[std::size_t(k)];
        (**r).stampNo = s.to;
        count += followGroupLinks(r, s);
    }
    for (OBJ** r = getHeadObjSide(kSideB); r; r = next(r)) {
        bar.step(++done);
        ++place;
        if ((**r).kind == kKindPACK) packs.emplace_back(r, place);
        (**r).refCon = 0;
        std::int32_t after = 0; // the first stamp of the sorted order that may still match
        for (;;) {
            std::int32_t k = headB[slot((**r).stampNo)];
            while (k >= 0 && k < after) k = nextB[std::size_t(k)];
            if (k < 0) break;
            const Renumbering& s = plan[std::size_t(k)];
            (**r).stampNo = s.to;
            if (s.block != 0) {
                (**r).refCon = 1;
                if ((**r).groupNo != 0) (**r).groupNo = s.group;
            }
            count += followGroupLinks(r, s);
            if (s.block != 0) break;
            after = k + 1;
        }
    }
    // Group stamps made from a group stamp that is renumbered follow it.
    for (OBJ** t = getHeadObjSide(kSideStamp); t; t = next(t)) {
        ++place;
        if ((**t).kind == kKindPACK) packs.emplace_back(t, place);
        if ((**t).groupNo == 0) continue;
        const std::int32_t k = byOld[slot((**t).srcStampNo)];
        if (k < 0 || plan[std::size_t(k)].group == 0) continue;
        const Renumbering& s = plan[std::size_t(k)];
        (**t).srcStampNo = s.to;
        count += rewriteGroupMembers(t, s.from, s.to);
    }
    for (const Renumbering& s : plan) {
        if ((**s.stamp).stampNo == s.to) continue;
        (**s.stamp).stampNo = s.to;
        ++count;
    }
    return count + (packs.empty() ? 0 : packPass(1, packs));
}

long CleanupZData_ForPack() {
    return CleanupZData_ForPack(0);
}

long CleanupZData_ForPack(unsigned long progress) {
    std::vector<std::pair<OBJ**, long long>> packs;
    long long place = 0;
    for (long side : {long(kSideA), long(kSideB), long(kSideStamp)})
        for (OBJ** p = getHeadObjSide(side); p; p = next(p)) {
            ++place;
            if ((**p).kind == kKindPACK) packs.emplace_back(p, place);
        }
    return packPass(progress, packs);
}

namespace {

long packPass(unsigned long progress, const std::vector<std::pair<OBJ**, long long>>& packs) {
    SideScope scope(kSideStamp);
    PassProgress bar(progress, "Correct Packs...", [progress] {
        long long total = 0;
        if (progress == 1)
            for (long side : {long(kSideA), long(kSideB), long(kSideStamp)}) total += countObj(short(side));
        return total;
    });
    // The name table is built for the batch at the first pack record, when none exists yet.
    bool ownTable = false;

    long changed = 0;
    bool reported = false;
    for (const auto& [p, place] : packs) {
        bar.step(place);
        SymbolObjUni** rec = q7n::pack::record(p);
        if (!rec) continue;
        if (!ownTable && sFindStampNameTable == nullptr) {
            ownTable = true;
            findStampName_makeTable(kSideStamp);
            rec = q7n::pack::record(p);
        }
        for (long i = 0, n = q7n::pack::packEntries(rec); i < n; ++i) {
            const std::string_view child = q7n::pack::stampName(rec, i);
            OBJ** stamp = findStampName_fromTable(child);
            if (!stamp) {
                if (reported) continue;
                reported = true;
                const std::string childName(child);
                std::string packName;
                if (Handle info = getObjInfoHandle(p))
                    packName.assign(*info + kInfoName, strnlen(*info + kInfoName, 32));
                else if (Handle data = dataHandle(p))
                    packName.assign(*data, strnlen(*data, std::size_t(GetHandleSize(data))));
                const std::string title = q7n::hooks::Hooks<q7n::model::StampHooks>::get().mainWindowTitle();
                DebugPrintfWithTime("%s wasn't found. / %s / %s", title.c_str(), packName.c_str(),
                                    childName.c_str());
                continue;
            }
            const SInt16 number = (**stamp).stampNo;
            if (q7n::pack::stampNumber(rec, i) == number) continue;
            q7n::pack::setStampNumber(rec, i, number);
            if (OBJ** inst = q7n::pack::instance(rec, i)) (**inst).stampNo = number;
            ++changed;
        }
    }
    if (ownTable) findStampName_clearTable();
    return changed;
}

} // namespace

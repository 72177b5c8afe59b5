// The history of NG objects that the global view keeps after each board: each snapshot holds
// copies of the objects that were NG on the current side, with the time and the side.
//
// Snapshot copies are deep copies that keep their objects' ids; they are linked only within
// their snapshot and belong to the history, which frees them with itself.
#pragma once

#include <memory>

#include "model/objects/obj_record.h"

struct CHistoryContent {
    CHistoryContent();
    ~CHistoryContent();
    CHistoryContent(const CHistoryContent&) = delete;
    CHistoryContent& operator=(const CHistoryContent&) = delete;

    std::unique_ptr<CHistoryContent> next; // the next older snapshot
    UInt32 date;                           // seconds since 1904
    long count = 0;                        // objects copied
    long side;                             // the side that was current
    OBJ** objects = nullptr;               // head of the private list of copies
};

class CHistory {
public:
    CHistory() = default;
    ~CHistory();
    CHistory(const CHistory&) = delete;
    CHistory& operator=(const CHistory&) = delete;

    // Takes a snapshot of the current side's NG objects that are not hidden; false (and nothing
    // registered) when memory runs short.
    Boolean registNGObjs();
    // The object list of the n-th snapshot from the newest (0); null when there are not that many.
    OBJ** getPastObj(long n) const;
    // The n-th snapshot from the newest, null when there are not that many.
    const CHistoryContent* snapshot(long n) const;
    long count() const { return count_; }

private:
    std::unique_ptr<CHistoryContent> head_;
    long count_ = 0;
};

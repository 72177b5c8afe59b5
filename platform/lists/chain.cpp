// The list containers. Nodes are deleted only here, through their virtual destructor.
#include "platform/lists/chain.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/toolbox/qd_wrappers.h"

namespace {

// Deletes a node the chain owned (a derived node releases its payload in its destructor).
void destroy(CNode* node) {
    std::unique_ptr<CNode> owned(node);
}

bool fitsName(const char* name) {
    return std::strlen(name) < TmNode::kNameSize;
}

} // namespace

CChain::~CChain() {
    ClearNode();
}

CNode* CChain::AddNode(CNode* node) {
    if (!node) return nullptr;
    node->previous = nullptr;
    node->next = head_;
    node->owner = this;
    if (head_) head_->previous = node;
    head_ = node;
    ++count_;
    return node;
}

CNode* CChain::DelNode(CNode* node) {
    if (!node || !head_) return nullptr;
    CNode* before = node->previous;
    CNode* after = node->next;
    if (before)
        before->next = after;
    else
        head_ = after;
    if (after) after->previous = before;
    destroy(node);
    --count_;
    return head_;
}

void CChain::ReplaceNode(CNode* a, CNode* b) {
    if (!a || !b || a == b) return;
    // Neighbours are handled with a first.
    if (b->next == a) std::swap(a, b);
    CNode* ap = a->previous;
    CNode* an = a->next;
    CNode* bp = b->previous;
    CNode* bn = b->next;
    if (an == b) {
        // ap, a, b, bn becomes ap, b, a, bn.
        b->previous = ap;
        b->next = a;
        a->previous = b;
        a->next = bn;
        if (ap)
            ap->next = b;
        else
            head_ = b;
        if (bn) bn->previous = a;
        return;
    }
    a->previous = bp;
    a->next = bn;
    b->previous = ap;
    b->next = an;
    if (ap)
        ap->next = b;
    else
        head_ = b;
    if (an) an->previous = b;
    if (bp)
        bp->next = a;
    else
        head_ = a;
    if (bn) bn->previous = a;
}

short CChain::ClearNode() {
    if (!head_) return 0;
    CNode* n = head_;
    // The chain is empty before any destructor runs, so a node's destructor never sees half a list.
    head_ = nullptr;
    count_ = 0;
    while (n) {
        CNode* after = n->next;
        destroy(n);
        n = after;
    }
    return 1;
}

CNode* CChain::GetNode(long index) const {
    if (!head_) return nullptr;
    CNode* n = head_;
    for (long i = 0;; ++i) {
        if (i == index) return n;
        if (!n->next) return index == -1 ? n : nullptr;
        n = n->next;
    }
}

CNode* CChain::NextNode(CNode* node) const {
    return node ? node->next : nullptr;
}

CNode* CChain::PrevNode(CNode* node) const {
    return node ? node->previous : nullptr;
}

TmNode* TmChain::AddNode(TmNode* node) {
    if (!CChain::AddNode(node)) return nullptr;
    node->namedOwner = this;
    // The node's own old name must not keep the new one from being drawn.
    node->name[0] = '\0';
    makeRandomString(node->name);
    return node;
}

TmNode* TmChain::AddNodeWithName(TmNode* node, const char* name) {
    if (!node) return nullptr;
    if (!name) name = "";
    if (!fitsName(name) || GetNodeFromName(name)) return nullptr;
    if (!AddNode(node)) return nullptr;
    std::strcpy(node->name, name);
    return node;
}

TmNode* TmChain::GetNodeFromName(const char* name) {
    if (!name || !*name) return nullptr;
    for (CNode* n = GetNode(0); n; n = NextNode(n)) {
        auto* t = static_cast<TmNode*>(n);
        if (std::strcmp(t->name, name) == 0) return t;
    }
    return nullptr;
}

char* TmChain::makeRandomString(char* destination) {
    char buffer[TmNode::kNameSize];
    do {
        const int first = QDRandom();
        const int second = QDRandom();
        std::snprintf(buffer, sizeof buffer, "%d%d", first, second);
    } while (GetNodeFromName(buffer));
    if (destination) std::memcpy(destination, buffer, sizeof buffer);
    return destination;
}

short TmChain::ChangeNodeName(const char* oldName, const char* newName) {
    if (!newName || !fitsName(newName)) return 0;
    TmNode* node = GetNodeFromName(oldName);
    if (!node || GetNodeFromName(newName)) return 0;
    std::strcpy(node->name, newName);
    return 1;
}

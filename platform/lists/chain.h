// CChain and CNode: the intrusive, doubly linked list that every list of the older code derives
// from (picture, button and text lists, fill lists, camera gain sets, program and recent-file
// lists, table rows and columns ...); TmChain and TmNode add a name per node, unique within its
// chain.
//
// The newest node is the head: AddNode puts a node in front, so index 0 is the node added last
// and index -1 (or count - 1) the oldest. Walking GetNode(0) then NextNode visits newest to
// oldest; GetNode(-1) then PrevNode visits in order of insertion.
//
// A chain owns its nodes: DelNode, ClearNode and the destructor delete them through their virtual
// destructor, so a derived node releases its own payload there. A node is handed over as a
// pointer made with std::make_unique(...).release() and belongs to exactly one chain at a time;
// DelNode and ReplaceNode take only nodes of this chain.
//
// Invariants (held by every operation): following next from head visits every node once and ends
// at null; previous is the reverse relation; the count equals the number of nodes reached.
//
// No lock: a chain and its nodes are used by one thread at a time.
#pragma once

#include <cstddef>

class CChain;

class CNode {
public:
    CNode() = default;
    virtual ~CNode() = default;
    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;

    CNode* previous = nullptr; // toward the head (newer); null at the head
    CNode* next = nullptr;     // toward the tail (older); null at the tail
    CChain* owner = nullptr;   // the chain the node was last added to
};

class CChain {
public:
    CChain() = default;
    // Deletes every node, head to tail.
    virtual ~CChain();
    CChain(const CChain&) = delete;
    CChain& operator=(const CChain&) = delete;

    // Links the node in front of the head (it becomes index 0); null for a null node.
    CNode* AddNode(CNode* node);
    // Unlinks and deletes the node; returns the new head (null when the list became empty). A
    // null node or an empty chain gives null and deletes nothing.
    CNode* DelNode(CNode* node);
    // Exchanges the places of two nodes of this chain (neighbours too); deletes nothing.
    void ReplaceNode(CNode* a, CNode* b);
    // Deletes every node; 1 when there were nodes, 0 when the list was already empty.
    short ClearNode();
    // The index-th node from the head; -1 the tail; null past the end, for any other negative
    // index and for an empty list.
    CNode* GetNode(long index) const;
    // One step toward the tail (older) or the head (newer); null for a null node.
    CNode* NextNode(CNode* node) const;
    CNode* PrevNode(CNode* node) const;
    long GetNumOfNode() const { return count_; }

private:
    CNode* head_ = nullptr;
    long count_ = 0;
};

class TmChain;

// A node with a name of at most 255 bytes, unique within its chain.
class TmNode : public CNode {
public:
    static constexpr std::size_t kNameSize = 256;

    virtual char* GetNodeName() { return name; }
    virtual TmChain* GetOwner() { return namedOwner; }

    TmChain* namedOwner = nullptr; // the named chain the node was added to
    char name[kNameSize] = {};     // zero-terminated
};

class TmChain : public CChain {
public:
    // Adds the node (as CChain::AddNode) and gives it a fresh random name; null for a null node.
    // Hides the plain AddNode.
    virtual TmNode* AddNode(TmNode* node);
    // Adds the node under the name; null (the node neither added nor deleted) for a null node,
    // a name some node already has, or a name that does not fit the name field (over 255 bytes).
    // An empty name is allowed and can never be found.
    virtual TmNode* AddNodeWithName(TmNode* node, const char* name);
    // The first node from the head whose name equals name byte for byte; null for an empty name.
    virtual TmNode* GetNodeFromName(const char* name);
    // Two signed 16-bit random numbers printed "%d%d", drawn again until no node has that name;
    // written into destination (256 bytes), which is returned.
    virtual char* makeRandomString(char* destination);
    // Renames the node named oldName; 1 on success, 0 when no node has oldName, some node already
    // has newName (its own current name included), or newName is over 255 bytes.
    virtual short ChangeNodeName(const char* oldName, const char* newName);
};

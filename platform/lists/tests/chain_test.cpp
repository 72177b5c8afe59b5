#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "platform/lists/chain.h"

namespace {

// A node that names itself by a letter and counts its deletions.
struct Letter : CNode {
    Letter(char c, int* counter) : id(c), deaths(counter) {}
    ~Letter() override { ++*deaths; }
    char id;
    int* deaths;
};

char idOf(CNode* n) {
    return n ? static_cast<Letter*>(n)->id : '-';
}

// The chain from head to tail as letters, after checking that the links agree both ways and
// with the count.
std::string order(const CChain& c) {
    std::string forward;
    CNode* last = nullptr;
    for (CNode* n = c.GetNode(0); n; n = c.NextNode(n)) {
        EXPECT_EQ(n->previous, last) << "previous of " << idOf(n);
        EXPECT_EQ(n->owner, &c);
        forward += idOf(n);
        last = n;
    }
    std::string backward;
    for (CNode* n = c.GetNode(-1); n; n = c.PrevNode(n)) backward.insert(backward.begin(), idOf(n));
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(long(forward.size()), c.GetNumOfNode());
    return forward;
}

// A chain of the letters, added in order (so the last letter is the head).
struct Letters {
    explicit Letters(const std::string& added) {
        for (char c : added) chain.AddNode(std::make_unique<Letter>(c, &deaths).release());
    }
    CNode* find(char id) const {
        for (CNode* n = chain.GetNode(0); n; n = chain.NextNode(n))
            if (idOf(n) == id) return n;
        return nullptr;
    }
    int deaths = 0; // before the chain, so that it outlives the nodes' destructors
    CChain chain;
};

TEST(Chain, NewestFirstAndIndices) {
    Letters l("ABC");
    EXPECT_EQ(order(l.chain), "CBA");
    struct Case {
        long index;
        char expected;
    } cases[] = {{0, 'C'}, {1, 'B'}, {2, 'A'}, {-1, 'A'}, {3, '-'}, {-2, '-'}, {-7, '-'}, {100, '-'}};
    for (const auto& k : cases) EXPECT_EQ(idOf(l.chain.GetNode(k.index)), k.expected) << k.index;
    EXPECT_EQ(idOf(l.chain.PrevNode(l.find('A'))), 'B');
    EXPECT_EQ(idOf(l.chain.NextNode(l.find('C'))), 'B');
    EXPECT_EQ(l.chain.PrevNode(l.find('C')), nullptr);
    EXPECT_EQ(l.chain.NextNode(nullptr), nullptr);
    EXPECT_EQ(l.chain.PrevNode(nullptr), nullptr);
}

TEST(Chain, EmptyAndSingleNode) {
    Letters empty("");
    for (long i : {0L, -1L, 1L, -2L}) EXPECT_EQ(empty.chain.GetNode(i), nullptr) << i;
    EXPECT_EQ(empty.chain.ClearNode(), 0);
    EXPECT_EQ(empty.chain.AddNode(nullptr), nullptr);
    EXPECT_EQ(empty.chain.GetNumOfNode(), 0);
    // Deleting from an empty chain deletes nothing.
    int deaths = 0;
    auto stray = std::make_unique<Letter>('X', &deaths);
    EXPECT_EQ(empty.chain.DelNode(stray.get()), nullptr);
    EXPECT_EQ(deaths, 0);

    Letters one("A");
    EXPECT_EQ(one.chain.GetNode(0), one.chain.GetNode(-1));
    EXPECT_EQ(idOf(one.chain.GetNode(0)), 'A');
    EXPECT_EQ(one.chain.GetNode(1), nullptr);
    EXPECT_EQ(one.chain.DelNode(one.find('A')), nullptr);
    EXPECT_EQ(one.deaths, 1);
    EXPECT_EQ(order(one.chain), "");
}

TEST(Chain, DelNodeReturnsTheNewHead) {
    struct Case {
        char victim;
        char head;
        const char* left;
    } cases[] = {{'D', 'C', "CBA"}, {'C', 'D', "DBA"}, {'B', 'D', "DCA"}, {'A', 'D', "DCB"}};
    for (const auto& k : cases) {
        Letters l("ABCD");
        EXPECT_EQ(idOf(l.chain.DelNode(l.find(k.victim))), k.head) << k.victim;
        EXPECT_EQ(order(l.chain), k.left) << k.victim;
        EXPECT_EQ(l.deaths, 1);
    }
    Letters l("AB");
    EXPECT_EQ(l.chain.DelNode(nullptr), nullptr);
    EXPECT_EQ(l.chain.GetNumOfNode(), 2);
}

TEST(Chain, ReplaceNodeSwapsAnyTwoPlaces) {
    // The chain reads "DCBA" from the head.
    struct Case {
        char a, b;
        const char* after;
    } cases[] = {
        {'D', 'C', "CDBA"}, {'C', 'D', "CDBA"}, // head and its successor, both orders
        {'C', 'B', "DBCA"}, {'B', 'C', "DBCA"}, // neighbours in the middle
        {'B', 'A', "DCAB"}, {'A', 'B', "DCAB"}, // the tail and its predecessor
        {'D', 'A', "ACBD"}, {'A', 'D', "ACBD"}, // head and tail
        {'D', 'B', "BCDA"}, {'C', 'A', "DABC"}, // one node apart
        {'B', 'B', "DCBA"},                     // itself: nothing
    };
    for (const auto& k : cases) {
        Letters l("ABCD");
        l.chain.ReplaceNode(l.find(k.a), l.find(k.b));
        EXPECT_EQ(order(l.chain), k.after) << k.a << " <-> " << k.b;
        EXPECT_EQ(l.deaths, 0);
    }
    Letters two("AB");
    two.chain.ReplaceNode(two.find('A'), two.find('B'));
    EXPECT_EQ(order(two.chain), "AB");
}

TEST(Chain, ClearAndDestructorDeleteEveryNode) {
    Letters l("ABC");
    EXPECT_EQ(l.chain.ClearNode(), 1);
    EXPECT_EQ(l.deaths, 3);
    EXPECT_EQ(order(l.chain), "");
    // The list stays usable after clearing.
    l.chain.AddNode(std::make_unique<Letter>('Z', &l.deaths).release());
    EXPECT_EQ(order(l.chain), "Z");

    int deaths = 0;
    {
        // Through a base pointer: the derived destructors still run.
        std::unique_ptr<CChain> chain = std::make_unique<CChain>();
        for (char c : std::string("ABCD")) chain->AddNode(std::make_unique<Letter>(c, &deaths).release());
    }
    EXPECT_EQ(deaths, 4);
}

// Named chains.

struct Named : TmNode {
    explicit Named(int* counter) : deaths(counter) {}
    ~Named() override { ++*deaths; }
    int* deaths;
};

class TmChainTest : public ::testing::Test {
protected:
    Named* node() { return std::make_unique<Named>(&deaths).release(); }
    int deaths = 0;
    TmChain chain;
};

TEST_F(TmChainTest, RandomNamesNeverRepeat) {
    // The same random sequence twice: the second node's first draw is the first node's name.
    std::srand(7);
    TmNode* a = chain.AddNode(node());
    std::srand(7);
    TmNode* b = chain.AddNode(node());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STRNE(a->GetNodeName(), "");
    EXPECT_STRNE(a->GetNodeName(), b->GetNodeName());
    EXPECT_EQ(a->GetOwner(), &chain);
    EXPECT_EQ(chain.GetNodeFromName(a->GetNodeName()), a);
    EXPECT_EQ(chain.GetNodeFromName(b->GetNodeName()), b);
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) names.insert(chain.AddNode(node())->GetNodeName());
    EXPECT_EQ(names.size(), 50u);
    EXPECT_EQ(chain.AddNode(nullptr), nullptr);
}

TEST_F(TmChainTest, NamedAddRefusesDuplicatesAndOverlongNames) {
    TmNode* a = chain.AddNodeWithName(node(), "chip");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->GetNodeName(), "chip");
    // Refused nodes stay the caller's.
    auto dup = std::make_unique<Named>(&deaths);
    EXPECT_EQ(chain.AddNodeWithName(dup.get(), "chip"), nullptr);
    EXPECT_EQ(chain.AddNodeWithName(nullptr, "other"), nullptr);
    const std::string fits(255, 'n'), tooLong(256, 'n');
    EXPECT_EQ(chain.AddNodeWithName(dup.get(), tooLong.c_str()), nullptr);
    EXPECT_EQ(chain.GetNumOfNode(), 1);
    EXPECT_EQ(deaths, 0);
    EXPECT_NE(chain.AddNodeWithName(dup.release(), fits.c_str()), nullptr);
    EXPECT_EQ(chain.GetNumOfNode(), 2);
    // An empty name is allowed, and never found.
    TmNode* blank = chain.AddNodeWithName(node(), "");
    ASSERT_NE(blank, nullptr);
    EXPECT_STREQ(blank->GetNodeName(), "");
    EXPECT_EQ(chain.GetNodeFromName(""), nullptr);
    EXPECT_EQ(chain.GetNodeFromName("chi"), nullptr);
    EXPECT_EQ(chain.GetNodeFromName(nullptr), nullptr);
}

TEST_F(TmChainTest, Renames) {
    TmNode* a = chain.AddNodeWithName(node(), "a");
    TmNode* b = chain.AddNodeWithName(node(), "b");
    const std::string tooLong(256, 'x');
    struct Case {
        const char* from;
        const char* to;
        short result;
    } cases[] = {
        {"a", "a", 0},             // its own name is in use
        {"a", "b", 0},             // another node's name
        {"missing", "c", 0},       // nothing to rename
        {"a", tooLong.c_str(), 0}, // does not fit
        {"a", "c", 1},
        {"c", "a", 1},
    };
    for (const auto& k : cases)
        EXPECT_EQ(chain.ChangeNodeName(k.from, k.to), k.result) << k.from << " -> " << k.to;
    EXPECT_EQ(chain.GetNodeFromName("a"), a);
    EXPECT_EQ(chain.GetNodeFromName("b"), b);
    EXPECT_EQ(chain.GetNodeFromName("c"), nullptr);
}

} // namespace

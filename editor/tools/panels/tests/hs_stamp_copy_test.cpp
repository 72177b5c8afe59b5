// The stamp copy window over a stamp list of three pack stamps and their two child stamps, as the
// stamp menu opens it on a program without board objects: it stays closed with a board object,
// the destinations take each pack once and never the source, a copy ends the window with the
// source's make-up on the destination, and marked stamps are deleted and the numbers closed up.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

#include "editor/tools/panels/hs_stamp_copy.h"
#include "model/stamps/tests/pack_fixture.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::edit;

class StampCopyTest : public PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        ensureApplication();
        gSide = kSideA;
        // The operator confirms every question.
        presenter.answer = 1;
        chipA = makeStamp("chipA", Rect{0, 0, 10, 20});
        chipB = makeStamp("chipB", Rect{0, 0, 12, 12});
        packX = packStamp("packX", {chipA, chipB});
        packY = packStamp("packY", {chipA});
        packZ = packStamp("packZ", {chipB});
    }
    // A pack stamp on the stamp list with one entry per child stamp.
    OBJ** packStamp(const std::string& name, const std::vector<OBJ**>& children) {
        std::vector<std::pair<OBJ**, std::pair<double, double>>> entries;
        double x = 0;
        for (OBJ** c : children) entries.push_back({c, {x += 15, 0}});
        OBJ** pack = makePack(Rect{0, 0, 40, 60}, entries);
        // Built on side A by the fixture, the pack goes to the stamp list as a stamp of its own.
        OBJ** stamp = nullptr;
        {
            SideScope side(kSideStamp);
            stamp = newObj();
            copyObj(pack, stamp);
            (**stamp).stampNo = SInt16(countObj(kSideStamp));
            Handle text = NewHandleClear(long(name.size() + 1));
            std::memcpy(*text, name.data(), name.size());
            disposeDataHandle(stamp);
            (**stamp).dataHandle = HandleToId(text);
        }
        disposeObj(pack);
        return stamp;
    }
    static int rowNamed(const StampCopyLists& l, const std::string& name) {
        for (std::size_t i = 0; i < l.source.size(); ++i)
            if (l.source[i].name == name) return int(i);
        return -1;
    }
    static void selectSource(HS_StampCopy& w, const std::string& name) {
        w.sourceTable()->clearSelection();
        w.sourceTable()->selectRow(rowNamed(w.lists(), name));
    }
    static void press(HS_StampCopy& w, int tag) {
        auto* b = byTag<QPushButton>(&w, tag);
        ASSERT_NE(b, nullptr) << tag;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    int run(const std::function<void(HS_StampCopy&)>& step) {
        auto owner = std::make_unique<QObject>();
        whenReady(owner.get(), [&] {
            HS_StampCopy* w = HS_StampCopy::getSharedController();
            if (!w || !w->isVisible()) return false;
            step(*w);
            if (w->isVisible()) press(*w, 2);
            return true;
        });
        return Open_HS_StampCopy_Win(nullptr);
    }
    static std::vector<std::string> names(const std::vector<StampCopyEntry>& entries) {
        std::vector<std::string> v;
        for (const auto& e : entries) v.push_back(e.name);
        return v;
    }

    OBJ** chipA = nullptr;
    OBJ** chipB = nullptr;
    OBJ** packX = nullptr;
    OBJ** packY = nullptr;
    OBJ** packZ = nullptr;
};

TEST_F(StampCopyTest, ABoardObjectKeepsTheWindowClosed) {
    OBJ** placed = newObj();
    (**placed).stampNo = (**chipA).stampNo;
    bool opened = false;
    EXPECT_EQ(run([&](HS_StampCopy&) { opened = true; }), 0);
    EXPECT_FALSE(opened);
    EXPECT_EQ(alerts("Inspection data is exists.are you sure ?"), 1);
}

TEST_F(StampCopyTest, TheListsTakeEachPackOnceAndNeverTheSourceAsDestination) {
    run([&](HS_StampCopy& w) {
        EXPECT_EQ(names(w.lists().source), (std::vector<std::string>{"packX", "packY", "packZ"}));
        selectSource(w, "packX");
        press(w, 12);
        EXPECT_FALSE(w.execButton()->isEnabled());
        for (const char* name : {"packY", "packY", "packX"}) {
            selectSource(w, name);
            press(w, 14);
        }
        EXPECT_EQ(names(w.lists().dist), (std::vector<std::string>{"packY"}));
        EXPECT_TRUE(w.execButton()->isEnabled());
        // A destination cannot become the source.
        selectSource(w, "packY");
        press(w, 12);
        EXPECT_EQ(w.lists().srcoh, packX);
        w.distTable()->selectRow(0);
        press(w, 15);
        EXPECT_TRUE(w.lists().dist.empty());
        EXPECT_FALSE(w.execButton()->isEnabled());
    });
}

TEST_F(StampCopyTest, ACopyEndsTheWindowWithTheSourcesMakeUpOnTheDestination) {
    (**packX).params336[0] = 35; // the angle-check setting
    (**packX).params336[23] = 7;
    const short edits = upeddata;
    const int code = run([&](HS_StampCopy& w) {
        selectSource(w, "packX");
        press(w, 12);
        selectSource(w, "packZ");
        press(w, 14);
        press(w, 11);
    });
    EXPECT_EQ(code, 2);
    EXPECT_GT(upeddata, edits);
    SymbolObjUni** copied = q7n::pack::record(packZ);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(q7n::pack::packEntries(copied), 2);
    EXPECT_EQ(q7n::pack::stampName(copied, 1), "chipB");
    EXPECT_EQ((**packZ).params336[0], 35);
    EXPECT_EQ((**packZ).params336[23], 7);
    EXPECT_EQ(obj::get<UInt16>(packZ, kObjFilterState), 32);
    // The source and the untouched pack keep theirs.
    EXPECT_EQ(q7n::pack::packEntries(q7n::pack::record(packY)), 1);
}

TEST_F(StampCopyTest, CopyWithoutDestinationSaysSoAndKeepsTheWindow) {
    const int code = run([&](HS_StampCopy& w) {
        selectSource(w, "packX");
        press(w, 12);
        w.myAction(11);
        EXPECT_TRUE(w.isVisible());
        press(w, 1);
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(alerts("src or distination is empty."), 1);
}

TEST_F(StampCopyTest, MarkedStampsAreDeletedAndTheNumbersClosedUp) {
    run([&](HS_StampCopy& w) {
        QTableWidget* t = w.sourceTable();
        t->item(rowNamed(w.lists(), "packY"), 4)->setCheckState(Qt::Checked);
        press(w, 4);
        EXPECT_EQ(names(w.lists().source), (std::vector<std::string>{"packX", "packZ"}));
    });
    std::vector<SInt16> numbers;
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = obj::next(s)) numbers.push_back((**s).stampNo);
    EXPECT_EQ(numbers, (std::vector<SInt16>{1, 2, 3, 4}));
}

TEST_F(StampCopyTest, AStampGoneWhileListedIsSkipped) {
    const int code = run([&](HS_StampCopy& w) {
        selectSource(w, "packX");
        press(w, 12);
        selectSource(w, "packY");
        press(w, 14);
        // The destination leaves the stamp list behind the window's back.
        delOneStamp(packY, 0);
        press(w, 11);
    });
    EXPECT_EQ(code, 2);
    EXPECT_EQ(q7n::pack::packEntries(q7n::pack::record(packX)), 2);
}

} // namespace
} // namespace q7n::test

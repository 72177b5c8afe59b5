// The input panels driven as the operator would: number boxes, the text-input panel and the
// password dialogue with an injected master digest and operator list. No typed word may reach
// the log.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/settings/prefers.h"
#include "model/settings/user_levels.h"
#include "platform/log/debug_log.h"
#include "platform/services/operator_files.h"
#include "platform/system/folders.h"
#include "platform/system/master_password.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/sound.h"
#include "tests/support/test_support.h"
#include "ui/panels/config_port.h"
#include "ui/panels/input_panels.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::ui {
namespace {

// ---- number boxes ----

class NumberBox : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApplication();
        // The input state is shared by the whole process. It is reset on both sides of a test
        // because a test may end with the button still down, as the click outside does.
        input::inputState().reset();
    }
    void TearDown() override { input::inputState().reset(); }
    // Once a box is open, does the action on its field.
    void whenBoxOpen(std::function<void(QLineEdit*)> act) {
        // The number functions return when their box has ended, so the action has to be queued
        // before the call. False means the box is not up yet and the check is to be repeated; true
        // ends the waiting.
        test::whenReady(qApp, [act = std::move(act)] {
            InPutNumberVuzo* box = InPutNumberVuzo::current();
            if (!box || !box->window()->isVisible()) return false;
            act(box->textField());
            return true;
        });
    }
};

TEST_F(NumberBox, EscapeKeepsTheValueAndTextThatIsNoNumberGivesZero) {
    struct Case {
        const char* typed; // null: nothing typed
        Qt::Key key;
        long result;
    } cases[] = {{nullptr, Qt::Key_Escape, 12},
                 {"abc", Qt::Key_Escape, 12},
                 {"abc", Qt::Key_Return, 0},
                 {"345", Qt::Key_Return, 345},
                 {nullptr, Qt::Key_Return, 12}};
    // Each case opens its own box on 12. Escape gives 12 back even after "abc" was typed, while
    // Return takes the text as it stands, so "abc" becomes 0.
    for (const auto& c : cases) {
        whenBoxOpen([&c](QLineEdit* field) {
            EXPECT_EQ(field->text(), "12");
            if (c.typed) {
                // Without the selection the typed keys would join the 12 already there instead of
                // replacing it.
                field->selectAll();
                QTest::keyClicks(field, c.typed);
            }
            QTest::keyClick(field, c.key);
        });
        EXPECT_EQ(InPutNumber(12, Point{100, 100}), c.result) << (c.typed ? c.typed : "-") << " " << c.key;
    }
}

TEST_F(NumberBox, BoxIsFortyEightByTwentyAndAClickOutsideAccepts) {
    whenBoxOpen([](QLineEdit* field) {
        EXPECT_EQ(field->window()->size(), QSize(kNumberBoxWidth, kNumberBoxHeight));
        // The field leaves one pixel free on every side: 46 by 18 at (1, 1) in a box of 48 by 20.
        EXPECT_EQ(field->geometry(), QRect(1, 1, kNumberBoxWidth - 2, kNumberBoxHeight - 2));
        field->selectAll();
        QTest::keyClicks(field, "77");
        // A press inside the box does not end it; one outside does.
        const QRect frame = field->window()->frameGeometry();
        // A Point takes the vertical coordinate first, so top comes before left.
        input::inputState().buttonPressed(Point{short(frame.top() + 2), short(frame.left() + 2)});
    });
    // The text "77" appears when the first step has run, so this condition puts the two steps in
    // order. It also needs the box to be still open, which shows that the press inside did not end
    // it.
    test::whenReady(qApp, [] {
        InPutNumberVuzo* box = InPutNumberVuzo::current();
        if (!box || box->textField()->text() != "77") return false;
        // The button is still down from the press inside; it is released first so that the next
        // press is a new one.
        input::inputState().buttonReleased(Point{0, 0});
        input::inputState().buttonPressed(Point{900, 900});
        return true;
    });
    EXPECT_EQ(InPutNumber(5, Point{100, 100}), 77);
}

TEST_F(NumberBox, TextOverTheBoxLimitKeepsTheInitialText) {
    whenBoxOpen([](QLineEdit* field) {
        // One character over the limit refuses the whole text instead of cutting it, and the
        // caller's buffer is left as it was.
        field->setText(QString(kNumberBoxBytes + 1, QLatin1Char('7')));
        QTest::keyClick(field, Qt::Key_Return);
    });
    char buffer[256] = "initial";
    InPutStr(buffer, Point{100, 100}, nullptr);
    EXPECT_STREQ(buffer, "initial");

    whenBoxOpen([](QLineEdit* field) {
        field->setText(QString(kNumberBoxBytes, QLatin1Char('7')));
        QTest::keyClick(field, Qt::Key_Return);
    });
    // The buffer still holds "initial" from the refused entry. A text of exactly the limit is
    // taken whole; the limit does not count the closing zero byte.
    InPutStr(buffer, Point{100, 100}, nullptr);
    EXPECT_EQ(std::strlen(buffer), kNumberBoxBytes);
}

TEST_F(NumberBox, DecimalNumbersRefuseOtherCharacters) {
    struct Case {
        const char* typed;
        float result;
    } cases[] = {{"2,5", 1.5f}, {"", 0.0f}, {"-3.25", -3.25f}};
    // The comma makes "2,5" invalid as a whole, so 1.5 comes back and not 2. An empty text is
    // accepted as 0. All the values are exact in binary, so they can be compared for equality.
    for (const auto& c : cases) {
        whenBoxOpen([&c](QLineEdit* field) {
            EXPECT_EQ(field->text(), "1.5");
            field->setText(c.typed);
            QTest::keyClick(field, Qt::Key_Return);
        });
        EXPECT_EQ(InPutNumber_2(1.5f, 1), c.result) << c.typed;
    }
}

TEST_F(NumberBox, BoxOverARectangleGivesNullForAnEmptyText) {
    struct Case {
        const char* typed;  // null: Escape
        const char* result; // null: no text
    } cases[] = {{nullptr, "initial"}, {"", nullptr}, {"new", "new"}};
    // The order is top, left, bottom, right, so the box over it is 80 wide and 20 high.
    const Rect rect{10, 20, 30, 100};
    for (const auto& c : cases) {
        whenBoxOpen([&c, &rect](QLineEdit* field) {
            EXPECT_EQ(field->window()->size(), QSize(rect.right - rect.left, rect.bottom - rect.top));
            EXPECT_EQ(field->text(), "initial");
            if (!c.typed) return QTest::keyClick(field, Qt::Key_Escape);
            field->setText(c.typed);
            QTest::keyClick(field, Qt::Key_Return);
        });
        // The caller can tell the two ways out apart: Escape returns the initial text, while an
        // accepted empty text returns null and not "".
        const char* got = InPutBox(nullptr, &rect, "initial");
        if (c.result)
            EXPECT_STREQ(got, c.result);
        else
            EXPECT_EQ(got, nullptr);
    }
}

// ---- float-number panel ----

TEST(FloatPanel, OkGivesTheValueCancelAndTextThatIsNoNumberDoNot) {
    test::ensureApplication();
    struct Case {
        const char* typed;
        bool ok;
        int result;
        float value;
    } cases[] = {{"2.5", true, 1, 2.5f}, {"2.5", false, 0, 0.75f}, {"abc", true, 0, 0.75f}};
    for (const auto& c : cases) {
        test::whenReady(qApp, [&c] {
            InputFloatNumVuzo* panel = sharedInputFloatNumVuzo();
            // The shared panel exists before it is shown, so its visibility is the sign that the
            // modal run has begun.
            if (!panel->window()->isVisible()) return false;
            auto* field = panel->window()->findChild<QLineEdit*>();
            EXPECT_EQ(field->text(), "0.75");
            field->setText(c.typed);
            auto button = [panel](int tag) {
                for (auto* b : panel->window()->findChildren<QPushButton*>())
                    if (b->property("tag").toInt() == tag) return b;
                // Both returns must have the same type for the lambda's deduced result; a bare
                // nullptr would not compile.
                return static_cast<QPushButton*>(nullptr);
            };
            QTest::mouseClick(button(c.ok ? 1 : 2), Qt::LeftButton);
            // A text that is no number cannot be taken: the panel stays until Cancel.
            if (c.ok && panel->window()->isVisible()) QTest::mouseClick(button(2), Qt::LeftButton);
            return true;
        });
        // The value is set again for each case because an accepted number overwrites it. With a
        // result of 0 it must still be 0.75 afterwards.
        float value = 0.75f;
        EXPECT_EQ(inputFloatNumVuzoWithTitle(&value, "Gain"), c.result) << c.typed;
        EXPECT_EQ(value, c.value) << c.typed;
    }
}

// ---- text-input panel ----

TEST(InputStringPanel, CancelAndOverlongTextGiveTheDefault) {
    test::ensureApplication();
    struct Case {
        QString typed;
        bool ok;
        const char* result;
    } cases[] = {{"changed", false, "default"},
                 {QString(300, QLatin1Char('x')), true, "default"},
                 {"changed", true, "changed"}};
    for (const auto& c : cases) {
        // This buffer supplies the text the panel opens with, and the same text comes back after
        // Cancel or when the entry is too long, as with 300 characters.
        std::strcpy(gInputString_last, "default");
        test::whenReady(qApp, [&c] {
            InputString* panel = InputString::getSharedController();
            if (!panel->window()->isVisible()) return false;
            EXPECT_EQ(panel->fieldInUse()->text(), "default");
            panel->fieldInUse()->setText(c.typed);
            const int tag = c.ok ? 1 : 2;
            for (auto* b : panel->window()->findChildren<QPushButton*>())
                if (b->property("tag").toInt() == tag) QTest::mouseClick(b, Qt::LeftButton);
            return true;
        });
        EXPECT_STREQ(Open_InputString_Win("Prompt", 0), c.result) << c.typed.size();
        // Emptied so that the next opening starts with a blank field; text left here would be
        // offered again.
        gInputString_last[0] = 0;
    }
}

TEST(InputStringPanel, SecureFlagChoosesTheHiddenField) {
    test::ensureApplication();
    test::whenReady(qApp, [] {
        InputString* panel = InputString::getSharedController();
        if (!panel->window()->isVisible()) return false;
        EXPECT_EQ(panel->fieldInUse()->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(panel->fieldInUse()->isVisibleTo(panel->window()));
        // The keys are added to whatever the field holds, so the result is exactly "code" because
        // the field starts empty.
        QTest::keyClicks(panel->fieldInUse(), "code");
        for (auto* b : panel->window()->findChildren<QPushButton*>())
            if (b->property("tag").toInt() == 1) QTest::mouseClick(b, Qt::LeftButton);
        return true;
    });
    EXPECT_STREQ(Open_InputString_Win("Access code", 1), "code");
}

// ---- password dialogue ----

password::MasterDigest testDigest(std::string_view word) {
    password::MasterDigest d;
    // The salt must be filled before the digest is derived from it. Salt and iteration count are
    // kept beside the digest because a check has to repeat the same derivation.
    for (std::size_t i = 0; i < d.salt.size(); ++i) d.salt[i] = std::uint8_t(0xA0 + i);
    d.iterations = 100;
    d.digest = password::pbkdf2Sha256(word, d.salt, d.iterations);
    return d;
}

constexpr const char* kTestMaster = "test-master-77";

// Runs the modal password dialogue from answers queued beforehand. Each answer waits for its own
// prompt number, counted from promptBase, so the order of the prompts decides which one fires. The
// message shown at each alert is collected in beeps, and the words typed through answer() in
// typed.
class PasswordDialogue : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApplication();
        // The preference record must exist before a test stores passwords or reads preferences;
        // TearDown disposes of it last.
        gPreH = NewHandleClear(long(kPrefersSize));
        gProtectPasswordFile.clear();
        password::setMasterDigestForTesting(testDigest(kTestMaster));
        // The message is read at the moment of the alert, since a later prompt may replace it. The
        // hook holds this fixture's pointer, so TearDown has to replace it before the fixture
        // goes.
        hooks::Hooks<SoundHooks>::get().playAlertSound = [this] { beeps.push_back(messageText()); };
    }
    void TearDown() override {
        hooks::Hooks<SoundHooks>::get().playAlertSound = [] {};
        // The login test installs its own operator lookup; one that refuses everybody is put back
        // for the tests that follow.
        configPort().findUserOf = [](SInt32, const char*) { return Boolean(false); };
        password::setMasterDigestForTesting(std::nullopt);
        gProtectPasswordFile.clear();
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }

    static PassWordInput* panel() { return sharedPassWordInput(); }
    static QLineEdit* field(int tag) {
        for (auto* e : panel()->window()->findChildren<QLineEdit*>())
            if (e->property("tag").toInt() == tag) return e;
        return nullptr;
    }
    static QPushButton* okButton() {
        for (auto* b : panel()->window()->findChildren<QPushButton*>())
            if (b->property("tag").toInt() == 1) return b;
        return nullptr;
    }
    static QString messageText() {
        for (auto* l : panel()->window()->findChildren<QLabel*>())
            if (l->property("tag").toInt() == 4) return l->text();
        return {};
    }
    // Types the word into the shown field at the given prompt and presses Return (null: Cancel).
    void answer(int prompt, const char* word, std::function<void()> check = {}) {
        // With promptBase 4, the answer for prompt 2 fires when prompts() reaches 6 and the
        // dialogue is waiting. An answer for a later prompt stays pending meanwhile, so a whole
        // conversation can be queued at once.
        test::whenReady(qApp, [this, prompt, word, check] {
            if (!panel() || !panel()->waiting() || panel()->prompts() != promptBase + prompt) return false;
            // Runs before the field is touched, so a check can still see the text left from the
            // previous attempt.
            if (check) check();
            // The dialogue has two entry fields, 3 and 33, and shows the one that fits the prompt;
            // keys must go to the visible one.
            QLineEdit* shown = field(3)->isVisibleTo(panel()->window()) ? field(3) : field(33);
            if (!word) {
                QTest::keyClick(shown, Qt::Key_Escape);
                return true;
            }
            // A refused word stays in the field, so the next one would be added to it.
            shown->clear();
            QTest::keyClicks(shown, word);
            typed.emplace_back(word);
            QTest::keyClick(shown, Qt::Key_Return);
            return true;
        });
    }
    void storePasswords(const char* level0, const char* level1, const char* level2) {
        // The store has four slots of 256 bytes; the last one stays empty.
        char store[4][256] = {};
        std::strcpy(store[0], level0);
        std::strcpy(store[1], level1);
        std::strcpy(store[2], level2);
        ASSERT_EQ(SetProtectPassword(store), 1);
    }
    // The panel is shared and its prompt counter runs on from one opening to the next, so the base
    // is taken again before each opening. It must not change while answers are pending.
    void startCounting() { promptBase = panel() ? panel()->prompts() : 0; }

    test::TempRoot root;
    test::FakeClock clock;
    std::vector<QString> beeps;
    std::vector<std::string> typed;
    int promptBase = 0;
};

TEST_F(PasswordDialogue, RightPasswordGivesOne) {
    storePasswords("right-one", "", "");
    sharedPassWordInput();
    startCounting();
    answer(1, "right-one");
    EXPECT_EQ(Open_PassWordInput(1, 0), 1);
    EXPECT_FALSE(panel()->window()->isVisible());
}

TEST_F(PasswordDialogue, WrongPasswordInSetUpWarnsAndAsksAgain) {
    storePasswords("right-one", "", "");
    sharedPassWordInput();
    startCounting();
    answer(1, "wrong-one");
    // The wrong word does not end the call: with 1 as the first argument the dialogue warns once
    // and prompts again, and the second answer ends it.
    answer(2, "right-one", [] {
        // Asked again with the wrong text still in the field and OK disabled.
        EXPECT_EQ(field(3)->text(), "wrong-one");
        EXPECT_FALSE(okButton()->isEnabled());
    });
    EXPECT_EQ(Open_PassWordInput(1, 0), 1);
    ASSERT_EQ(beeps.size(), 1u);
    EXPECT_EQ(beeps[0], "The password is wrong.");
}

TEST_F(PasswordDialogue, WrongPasswordWhenOnlyCheckingGivesZero) {
    storePasswords("right-one", "", "");
    sharedPassWordInput();
    startCounting();
    // One answer is enough, because with 0 as the first argument a wrong word ends the dialogue at
    // once. A second prompt would find no answer queued.
    answer(1, "wrong-one");
    EXPECT_EQ(Open_PassWordInput(0, 0), 0);
    EXPECT_EQ(beeps.size(), 1u);
}

TEST_F(PasswordDialogue, MasterPasswordClearsAllThreeAndGivesZero) {
    storePasswords("p0", "p1", "p2");
    // A nonzero value is put in first, so that the 0 read below shows it was cleared.
    prefs::write<SInt32>(kPrefPasswordCopies, 0x41424344);
    sharedPassWordInput();
    startCounting();
    answer(1, kTestMaster);
    // The dialogue is asked about level 0, yet the master password clears levels 1 and 2 as well.
    // The result is 0 although the word was recognised, so a caller does not take it for the
    // level's own password.
    EXPECT_EQ(Open_PassWordInput(1, 0), 0);
    char out[256];
    for (long level = 0; level <= 2; ++level) EXPECT_FALSE(getMyPassWord(out, level)) << level;
    EXPECT_EQ(prefs::read<SInt32>(kPrefPasswordCopies), 0);
    ASSERT_EQ(beeps.size(), 1u);
    EXPECT_EQ(beeps[0], "The master password was used: the stored passwords are cleared.");
}

TEST_F(PasswordDialogue, FirstPasswordIsTypedTwiceAndAMismatchStartsOver) {
    sharedPassWordInput();
    startCounting();
    // Nothing is stored for level 2, so the dialogue asks for a new password. "first" and "other"
    // differ, which gives the one alert and drops both; prompts 3 and 4 then agree on "again", and
    // that is what is stored.
    answer(1, "first");
    answer(2, "other");
    answer(3, "again", [] { EXPECT_TRUE(field(33)->isVisibleTo(panel()->window())); });
    answer(4, "again");
    EXPECT_EQ(Open_PassWordInput(1, 2), 1);
    char out[256];
    EXPECT_TRUE(getMyPassWord(out, 2));
    EXPECT_STREQ(out, "again");
    EXPECT_EQ(beeps.size(), 1u);
}

TEST_F(PasswordDialogue, NewPasswordFieldRefusesTheSixteenthCharacter) {
    sharedPassWordInput();
    startCounting();
    test::whenReady(qApp, [this] {
        if (!panel()->waiting() || panel()->prompts() != promptBase + 1) return false;
        // Sixteen letters are typed and the last, "p", is dropped. The fifteen that remain are a
        // valid entry, so OK is enabled.
        QTest::keyClicks(field(33), "abcdefghijklmnop");
        EXPECT_EQ(field(33)->text(), "abcdefghijklmno");
        EXPECT_TRUE(okButton()->isEnabled());
        QTest::keyClick(field(33), Qt::Key_Escape);
        return true;
    });
    EXPECT_EQ(Open_PassWordInput(1, 0), 0);
    // Field 3 takes 255 characters.
    storePasswords("x", "", "");
    // With a password stored, the dialogue now asks for it in field 3 instead of for a new one in
    // field 33. The counter has moved on since the first opening, so the base is taken again.
    startCounting();
    test::whenReady(qApp, [this] {
        if (!panel()->waiting() || panel()->prompts() != promptBase + 1) return false;
        // The field's length limit also cuts text set by the program: 300 characters become 255.
        field(3)->setText(QString(300, QLatin1Char('y')));
        EXPECT_EQ(field(3)->text().size(), 255);
        QTest::keyClick(field(3), Qt::Key_Escape);
        return true;
    });
    EXPECT_EQ(Open_PassWordInput(1, 0), 0);
}

TEST_F(PasswordDialogue, LoginCheckTakesOnlyAnOperatorOfThatLevel) {
    configPort().findUserOf = [](SInt32 level, const char* pw) {
        return Boolean((level == 3 && std::strcmp(pw, "op-three") == 0) ||
                       (level == 2 && std::strcmp(pw, "op-two") == 0));
    };
    sharedPassWordInput();
    struct Case {
        std::vector<const char*> words; // the last one is followed by Cancel
        int result;
    } cases[] = {{{"op-three"}, 1}, {{"op-two", "op-three"}, 1}, {{kTestMaster, "op-two"}, 0}};
    // The check is for level 3. "op-two" is refused there and the dialogue asks again, so
    // "op-three" at the second prompt succeeds. The master password does not count here either;
    // after two refusals the third prompt is cancelled and gives 0.
    for (const auto& c : cases) {
        startCounting();
        int prompt = 1;
        for (const char* w : c.words) answer(prompt++, w);
        if (c.result == 0) answer(prompt, nullptr);
        EXPECT_EQ(CheckPasswordInputFromUserLogin(3), c.result) << c.words.front();
    }
}

TEST_F(PasswordDialogue, TypedWordsNeverReachTheLog) {
    storePasswords("log-secret-1", "", "");
    sharedPassWordInput();
    startCounting();
    answer(1, "log-wrong-2");
    answer(2, "log-secret-1");
    EXPECT_EQ(Open_PassWordInput(1, 0), 1);
    startCounting();
    // The second opening covers the master password, so the search below looks for a wrong, a
    // right and a master word.
    answer(1, kTestMaster);
    EXPECT_EQ(Open_PassWordInput(1, 0), 0);
    // Writes a line of its own, so that there is a log to search even if the dialogue wrote
    // nothing.
    DebugPrintfWithTime("[test] the dialogue ended");

    const auto logs = folders::path(folders::Folder::Logs);
    ASSERT_TRUE(std::filesystem::exists(logs));
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(logs)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        // Read as raw bytes, so that no newline conversion changes the text being searched.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const auto& word : typed) EXPECT_EQ(text.find(word), std::string::npos) << entry.path();
    }
    // Without this the test would pass on an empty folder, having searched nothing.
    EXPECT_GT(files, 0u);
}

} // namespace
} // namespace q7n::ui

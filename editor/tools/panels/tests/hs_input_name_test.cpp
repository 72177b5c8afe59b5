// The stamp-name sheet offscreen: OK follows the live rules as the operator types, a modal run
// answers 1, 3 or 2 with the name the final rules keep, the candidate box offers the shared list
// (made when missing), an attached sheet reports its end, and the model's new-stamp command and the
// chip editor's name check reach it after registration.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "checks/chip/panels/chip_parts_ports.h"
#include "editor/tools/edit/stamp_name_rules.h"
#include "editor/tools/panels/hs_input_name.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_life_hooks.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/system/text_encoding.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::edit;

const std::string kFullWidthSpace = "\xE3\x80\x80";

// The controller is shared by the whole process, so a test can start with the window and last name
// left by the test before it; each opening clears that name.
class NameSheet : public StampTest {
protected:
    void SetUp() override {
        // The application must exist before the controller is first made, or its window would be
        // missing and the assertion below would fail.
        ensureApplication();
        StampTest::SetUp();
        setSeparator(':');
        // "Taken" and the pack's child "_Body:R1" are the existing names that the live rules must
        // refuse.
        stamp(1, "Taken");
        setPackChildren(stamp(2, "Pack", kKindPACK), {"_Body:R1"});
        sheet = HS_InputName::getSharedController();
        ASSERT_NE(sheet->window(), nullptr);
    }
    // Runs act once the modal sheet is up.
    void whenShown(std::function<void()> act) {
        // To be called before a modal opening, which blocks until the sheet ends, so the action
        // must already be waiting. Returning false means the sheet is not up yet.
        whenReady(sheet->window(), [this, act = std::move(act)] {
            if (!sheet->window()->isVisible()) return false;
            act();
            return true;
        });
    }
    // setText updates OK through textChanged before the click. Text meant for the OK button must
    // pass the live rules, since click() does nothing on a disabled button and the run would not
    // end.
    void typeAndPress(const std::string& text, QPushButton* button) {
        whenShown([this, text, button] {
            sheet->nameTextField()->setText(QString::fromStdString(text));
            button->click();
        });
    }
    static void writeFile(const std::string& bytes) {
        std::ofstream out(stampFolderListPath(), std::ios::binary);
        out << bytes;
    }

    HS_InputName* sheet = nullptr;
};

TEST_F(NameSheet, OKFollowsTheLiveRulesWhileTyping) {
    QWidget parent;
    int ended = 0;
    // With a parent and a callback the call returns at once, so the test can type without
    // whenShown; kNameNoWindow is the normal answer here.
    ASSERT_EQ(sheet->open_HS_NameInput_Win(nullptr, false, &parent, [&](int code) { ended = code; }),
              kNameNoWindow);
    EXPECT_FALSE(sheet->doRunModal());
    EXPECT_FALSE(sheet->okButton()->isEnabled()) << "nothing typed";
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {"A::B", false},
        {":A", false},
        {"A:", false},
        {"A:B", true},
        {kFullWidthSpace + kFullWidthSpace, false},
        {"  " + kFullWidthSpace, false},
        {"_Body:R1", false}, // a pack's child
        {"Taken", false},
        {"抵抗:R1", true},
    };
    for (const auto& c : cases) {
        sheet->nameTextField()->setText(QString::fromStdString(c.text));
        EXPECT_EQ(sheet->okButton()->isEnabled(), c.ok) << "\"" << c.text << "\"";
        EXPECT_EQ(sheet->getNameFieldString(), c.text);
    }
    // OK on a refused name only keeps OK off; the sheet stays.
    sheet->nameTextField()->setText("A::B");
    // Called directly because OK is disabled and click() would not reach buttonAction.
    sheet->buttonAction(0);
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(sheet->window()->isVisible());
    sheet->nameTextField()->setText("A:B");
    sheet->okButton()->click();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(sheet->window()->isVisible());
    char name[kStampNameBufferSize] = {};
    // The callback carries only the code; the name is taken from the hidden sheet, which still
    // holds it.
    EXPECT_EQ(HS_vuzo_checkInputName(name), kNameInput);
    EXPECT_STREQ(name, "A:B");
}

TEST_F(NameSheet, AModalRunKeepsWhatTheFinalRulesAccept) {
    std::string japanese;
    // Each character takes 3 bytes in UTF-8, 300 in all. A limit of 254 bytes falls inside the
    // 85th character, so 84 whole ones are kept: 84 * 3 = 252 bytes.
    for (int i = 0; i < 100; ++i) japanese += "抵";
    const struct {
        std::string typed;
        short result;
        std::string kept;
    } cases[] = {
        {std::string(98, 'n'), kNameInput, std::string(98, 'n')},
        {std::string(99, 'n'), kNameRefused, std::string(99, 'n')},
        {std::string(100, 'n'), kNameInput, std::string(100, 'n')},
        {std::string(300, 'n'), kNameInput, std::string(254, 'n')},
        {japanese, kNameInput, japanese.substr(0, 84 * 3)},
        {"抵抗:コンデンサ", kNameInput, "抵抗:コンデンサ"},
    };
    // 98 and 100 letters pass while 99 are refused, although OK was enabled for them: the final
    // rules run after the sheet has closed. The buffer holds the 99 letters even so.
    for (const auto& c : cases) {
        char name[kStampNameBufferSize] = "R12";
        typeAndPress(c.typed, sheet->okButton());
        EXPECT_EQ(HS_vuzo_InputName(name, 1), c.result) << c.typed;
        EXPECT_EQ(std::string(name), c.kept);
        EXPECT_FALSE(sheet->window()->isVisible());
    }
    EXPECT_EQ(alerts("99 letters are not permitted"), 1);
}

TEST_F(NameSheet, RenameCancelAndTheCloseBox) {
    char name[kStampNameBufferSize] = "Old";
    whenShown([this] {
        EXPECT_EQ(sheet->messageString()->text(), "Change: Old");
        EXPECT_EQ(sheet->okButton()->text(), "Rename");
        EXPECT_EQ(sheet->nameTextField()->selectedText(), "Old");
        sheet->nameTextField()->setText("New");
        sheet->okButton()->click();
    });
    // Keep 0 with a non-empty name is a rename, so OK answers 3 and the final rules replace "Old"
    // in the buffer.
    EXPECT_EQ(HS_vuzo_InputName2(name, 0, 0), kNameRename);
    EXPECT_STREQ(name, "New");

    // Keep counts only when it is 1: 2 is a rename too.
    typeAndPress("Other", sheet->cancelButton());
    EXPECT_EQ(HS_vuzo_InputName2(name, 2, 0), kNameRefused);
    // Cancel skips the final rules, the step that writes the buffer, so the earlier name survives.
    EXPECT_STREQ(name, "New");

    whenShown([this] {
        EXPECT_EQ(sheet->messageString()->text(), "Input the stamp name:");
        // The event filter turns this close into tag 1, so the run ends with 2 as it does for the
        // Cancel button.
        sheet->window()->close();
    });
    EXPECT_EQ(HS_vuzo_InputName2(name, 1, 0), kNameRefused);
}

TEST_F(NameSheet, TheCandidateBoxOffersTheSharedList) {
    // Missing: made with the five defaults.
    ASSERT_FALSE(std::filesystem::exists(stampFolderListPath()));
    char name[kStampNameBufferSize] = "R12";
    whenShown([this] {
        QComboBox* box = sheet->nameComboBox();
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(sheet->nameTextField()->isVisible());
        ASSERT_EQ(box->count(), 5);
        EXPECT_EQ(box->itemText(0), "_Body:R12");
        EXPECT_EQ(box->currentText(), "R12") << "the proposal, not the first item";
        // A new index changes the edit text, and that signal stores the candidate as the sheet's
        // value: the third entry, "_Polarity", joined to "R12" by the separator.
        box->setCurrentIndex(2);
        EXPECT_EQ(sheet->getNameFieldString(), "_Polarity:R12");
        sheet->okButton()->click();
    });
    EXPECT_EQ(HS_vuzo_InputName2(name, 1, 1), kNameInput);
    EXPECT_STREQ(name, "_Polarity:R12");
    EXPECT_EQ(sheet->nameComboBox(), nullptr) << "the box goes with the sheet";
    std::ifstream in(stampFolderListPath(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "_Body\n_Fillet\n_Polarity\n_Short\n_Text");

    // 1,500 candidates (Shift-JIS, one Japanese): the first 1,000 are offered.
    std::string many = enc::fromUTF8("抵抗\n", kShiftJISStringEncoding).value();
    // The Japanese name is item 0 and each c-number sits at the index of its number, so c999 is
    // the last of the 1,000 offered. The lines end in "\n" or "\r\n", and both are split.
    for (int i = 1; i < 1500; ++i) many += "c" + std::to_string(i) + "\r\n";
    writeFile(many);
    // The first run left "_Polarity:R12" in the buffer, and the candidates are built from the name
    // passed in, so it is set back.
    std::strcpy(name, "R12");
    whenShown([this] {
        QComboBox* box = sheet->nameComboBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->count(), 1000);
        EXPECT_EQ(box->itemText(999), "c999:R12");
        // The box opens at index -1, so choosing item 0 counts as a change and sends the signal.
        box->setCurrentIndex(0);
        sheet->okButton()->click();
    });
    EXPECT_EQ(HS_vuzo_InputName2(name, 1, 1), kNameInput);
    EXPECT_STREQ(name, "抵抗:R12");
}

TEST_F(NameSheet, RegisteredForNewStampsAndTheChipEditor) {
    hooks::Hooks<model::StampLifeHooks>::Scoped life;
    hooks::Hooks<chip::ChipPartsPorts>::Scoped chip;
    char name[kStampNameBufferSize] = {};
    // False here shows that the later true comes from registerStampNameSheet.
    EXPECT_FALSE(chip::chipPartsPorts().HS_vuzo_checkInputName("", name)) << "not registered";
    registerStampNameSheet();

    OBJ** obj = placed(kSideA, 0);
    typeAndPress("Made:1", sheet->okButton());
    OBJ** made = newShapeObj(obj);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(nameText(made), "Made:1");
    // The object the command ran on takes the new stamp's number too.
    EXPECT_EQ((**obj).stampNo, (**made).stampNo);

    typeAndPress("Never", sheet->cancelButton());
    EXPECT_EQ(newShapeObj(placed(kSideA, 0)), nullptr);

    // The chip editor names its golden stamp through the sheet and takes the name that passed.
    QWidget editor;
    char typed[kStampNameBufferSize] = {};
    typeAndPress("Golden", sheet->okButton());
    // The empty preset leaves OK off until "Golden" is typed. This port answers 1 for OK and 0 for
    // Cancel, not the sheet's own codes.
    ASSERT_EQ(chip::chipPartsPorts().HS_InputName(&editor, "", typed), 1);
    EXPECT_STREQ(typed, "Golden");
    // The check reads the shared sheet, not typed, so it has to come before the next opening
    // clears the name.
    EXPECT_TRUE(chip::chipPartsPorts().HS_vuzo_checkInputName(typed, name));
    EXPECT_STREQ(name, "Golden");
    typeAndPress("Never", sheet->cancelButton());
    EXPECT_EQ(chip::chipPartsPorts().HS_InputName(&editor, "", typed), 0);
}

} // namespace
} // namespace q7n::test

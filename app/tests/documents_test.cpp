/*
 * Checks which files the program takes as documents and what its document controller does with
 * them. Type strings are put straight to MQ7N_Document, while real paths go through
 * documentTypeOfFile and myDocumentController, with four-byte files holding just a format word.
 * The controller tests follow one rule: no document stays on its list after an open, whether the
 * open succeeds, is refused or meets a document already kept.
 */
#include "app/documents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "files/program_file.h"
#include "platform/log/debug_log.h"
#include "platform/system/byte_order.h"
#include "platform/system/folders.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace q7n::app;

class Documents : public ::testing::Test {
protected:
    // The member root is built before this body runs, so folders::reset() comes when the temporary
    // root already exists.
    Documents() {
        Debug_Close();
        q7n::folders::reset();
    }
    // The body runs before root is destroyed, so the log is closed while its folder is still
    // there.
    ~Documents() override { Debug_Close(); }

    // A log file that was never written gives an empty string, since inserting from an unopened
    // stream adds nothing.
    std::string logText() {
        std::ifstream in(q7n::folders::path(q7n::folders::Folder::Logs) / kLogFileName);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // A file that begins with a program format word, so that it is a program by its content.
    fs::path programFile(const std::string& name, std::uint32_t formatWord) {
        const fs::path p = root.path() / name;
        std::uint8_t word[4];
        q7n::putBE32(word, formatWord);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test opens it.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(word), 4);
        return p;
    }

    q7n::test::TempRoot root;
};

TEST_F(Documents, TheDocumentReadsOnlyTheFiveDocumentTypes) {
    struct Case {
        const char* type;
        bool taken;
    };
    // DATA1 and DATA7 lie just outside the accepted 2 to 6; the lower-case and trailing-space rows
    // show that the whole string must match exactly.
    const Case cases[] = {
        {"Q7N DATA2", true},   {"Q7N DATA3", true},  {"Q7N DATA4", true},  {"Q7N DATA5", true},
        {"Q7N DATA6", true},   {"Q7N DATA1", false}, {"Q7N DATA7", false}, {"q7n data5", false},
        {"Q7N DATA5 ", false}, {"", false},
    };
    for (const Case& c : cases) {
        MQ7N_Document document;
        // The path does not exist, so the answer can only come from the type string.
        EXPECT_EQ(document.readFromFile("/nowhere/file", c.type), c.taken) << c.type;
        EXPECT_FALSE(document.dataOfType(c.type)) << "the document holds no data";
    }
}

TEST_F(Documents, AFileIsOfTheDocumentTypeOfItsProgramFormat) {
    EXPECT_EQ(documentTypeOfFile(programFile("v4", version4).string()), "Q7N DATA5");
    EXPECT_EQ(documentTypeOfFile(programFile("v4p", version4p).string()), "Q7N DATA6");
    // Big-endian 0x41424344 is the text "ABCD", which is no program format; it gives the same
    // empty type as a missing file.
    EXPECT_EQ(documentTypeOfFile(programFile("text", 0x41424344).string()), "");
    EXPECT_EQ(documentTypeOfFile((root.path() / "missing").string()), "");
}

TEST_F(Documents, TheControllerOpensAProgramAndKeepsNoDocument) {
    myDocumentController controller;
    const fs::path file = programFile("board", version4);
    std::string error;
    auto document = controller.openDocumentWithContentsOfURL("file://" + file.string(), true, &error);
    ASSERT_TRUE(document) << error;
    EXPECT_EQ(document->fileName(), file.string());
    EXPECT_TRUE(controller.documents().empty()) << "taken off the list again at once";

    // A second program opens the same way, since none was kept.
    auto second =
        controller.openDocumentWithContentsOfURL(programFile("other", version4p).string(), true, &error);
    ASSERT_TRUE(second) << error;
    EXPECT_NE(second, document);
}

TEST_F(Documents, TheControllerRefusesAFileThatIsNoProgram) {
    myDocumentController controller;
    std::string error;
    EXPECT_FALSE(
        controller.openDocumentWithContentsOfURL(programFile("text", 0x41424344).string(), false, &error));
    EXPECT_NE(error.find("not a document"), std::string::npos);
    EXPECT_TRUE(controller.documents().empty());
}

TEST_F(Documents, ASecondDocumentClosesTheFirstThroughTheController) {
    struct Recording : myDocumentController {
        void documentControllerDidCloseAll(bool didCloseAll, const CloseAllContext& context) override {
            // The call is recorded first and then passed on, so the real closing still takes
            // place.
            calls.push_back({didCloseAll, context});
            myDocumentController::documentControllerDidCloseAll(didCloseAll, context);
        }
        std::vector<std::pair<bool, CloseAllContext>> calls;
    } controller;
    auto first = std::make_shared<MQ7N_Document>();
    controller.addDocument(first);

    const std::string url = "file://" + programFile("next", version4).string();
    auto answered = controller.openDocumentWithContentsOfURL(url, false, nullptr);
    // The new file is not what comes back; its URL travels in the close-all context, as checked
    // below.
    EXPECT_EQ(answered, first) << "the kept first document is the answer";
    EXPECT_TRUE(controller.documents().empty()) << "one document at most: all were closed";
    ASSERT_EQ(controller.calls.size(), 1u);
    EXPECT_TRUE(controller.calls[0].first);
    EXPECT_EQ(controller.calls[0].second.absoluteURL, url);
    EXPECT_FALSE(controller.calls[0].second.display);
    EXPECT_NE(logText().find("documentControllerDidCloseAll"), std::string::npos) << logText();
}

} // namespace

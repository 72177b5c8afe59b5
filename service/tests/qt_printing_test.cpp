// The printing layer on Qt Print Support: the document of a printout, printing to a PDF file where
// no printer exists, and the page-setup panel coming before the print dialog on the first print.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTimer>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/cocoa/text_print.h"
#include "platform/system/folders.h"
#include "platform/system/user_defaults.h"
#include "service/qt_printing.h"
#include "service/qt_printing_impl.h"
#include "tests/support/test_support.h"

namespace q7n::service {
namespace {

namespace fs = std::filesystem;

// Qt allows one application object per process, so an existing one is reused. QApplication keeps
// references to argc and argv, which therefore must be static; the object itself is never deleted
// and serves all the later tests.
void ensurePrintApplication() {
    if (QApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "q7n_service_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

// A missing file gives an empty string, so the callers' checks for the PDF header fail instead of
// crashing.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class QtPrinting : public ::testing::Test {
protected:
    // The application comes first, because Qt's font database and dialogs need one.
    void SetUp() override {
        ensurePrintApplication();
        registerQtPrinting();
        pdf_ = root_.path() / "out.pdf";
    }
    void TearDown() override { unregisterQtPrinting(); }

    // Stored settings that print to the test's PDF file without asking.
    void storeQuietSettings() {
        cocoa::PrintSettings s;
        s.paper = "A4";
        s.outputFile = pdf_.string();
        const auto bytes = cocoa::archivePrintSettings(s);
        UserDefaults::standard().set(cocoa::kPrintInfoKey, plist::Value(plist::Data{bytes}));
        // With this flag false the print runs without panels, which would otherwise wait for a
        // user.
        UserDefaults::standard().set(cocoa::kNeedPrintPanelKey, plist::Value(false));
    }

    test::TempRoot root_;
    fs::path pdf_;
};

TEST_F(QtPrinting, DocumentLinesAndFontsFollowTheRuns) {
    // The runs mix both line ends: CR closes the first two lines, and the CR LF inside the third
    // run must give one break, not two.
    const auto document = printDocument({{"Line 1\r", "Helvetica", 10},
                                         {"*12345*\r", "CODE39", 20},
                                         {"BarNum 12345\r\nLine 3", "Helvetica", 10}});
    EXPECT_EQ(document->toPlainText(), "Line 1\n*12345*\nBarNum 12345\nLine 3");
    // Blocks count from 0, so block 1 is the barcode line.
    const QTextBlock barcode = document->findBlockByNumber(1);
    ASSERT_TRUE(barcode.isValid());
    const QTextCharFormat format = barcode.begin().fragment().charFormat();
    // Falls back to family() if the font's list of families is empty.
    EXPECT_EQ(format.font().families().value(0, format.font().family()), "CODE39");
    EXPECT_EQ(format.font().pointSizeF(), 20);
    EXPECT_EQ(document->findBlockByNumber(0).begin().fragment().charFormat().font().pointSizeF(), 10);
}

TEST_F(QtPrinting, APrintoutWithoutThePrinterOrTheFontGoesToAPdfFile) {
    storeQuietSettings();
    // The test expects the notice about the missing font, which cannot appear where CODE39 is
    // installed.
    if (hooks::Hooks<cocoa::PrintHooks>::get().fontInstalled("CODE39"))
        GTEST_SKIP() << "a CODE39 font is installed";
    char text[] = "Line 1\rBarNum 12345\rLine 3\x01";
    char* rtf = convert2RTF(text, 0);
    ASSERT_NE(rtf, text);
    EXPECT_NE(std::string(rtf).find("*** There is no font CODE39 ***"), std::string::npos);
    EXPECT_NE(std::string(rtf).find("Line 3*"), std::string::npos);
    const std::string pdf = readAll(pdf_);
    EXPECT_TRUE(pdf.starts_with("%PDF")) << pdf.substr(0, 16);
    // The end marker shows that the PDF was finished, not just begun.
    EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
    // The settings the print used are kept, and the next print goes out without the dialog.
    EXPECT_FALSE(UserDefaults::standard().boolForKey(cocoa::kNeedPrintPanelKey));
}

TEST_F(QtPrinting, FirstPrintShowsThePageSetupThenThePrintDialog) {
    std::vector<std::string> seen;
    QTimer timer;
    timer.setInterval(10);
    // A modal dialog blocks the test inside its own event loop, where this timer still fires. Each
    // tick records the dialog on screen and accepts it, and so lets the print go on.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Ticks before, between and after the dialogs find nothing to do.
        if (!modal) return;
        if (qobject_cast<QPageSetupDialog*>(modal)) {
            seen.push_back("page setup");
            // The page setup leaves the printout in the test's PDF file.
            static_cast<QPageSetupDialog*>(modal)->printer()->setOutputFileName(
                QString::fromStdString(pdf_.string()));
        } else if (auto* print = qobject_cast<QPrintDialog*>(modal)) {
            seen.push_back("print");
            print->printer()->setOutputFileName(QString::fromStdString(pdf_.string()));
        } else {
            // An unexpected dialog is recorded by its class name, so the comparison below fails
            // and names it instead of hanging.
            seen.push_back(modal->metaObject()->className());
        }
        static_cast<QDialog*>(modal)->accept();
    });
    timer.start();
    char text[] = "Board OK";
    EXPECT_EQ(convert2RTF(text, 0), text);
    timer.stop();
    // Exactly one of each, in this order; a repeated or extra dialog fails too.
    EXPECT_EQ(seen, (std::vector<std::string>{"page setup", "print"}));
    EXPECT_TRUE(readAll(pdf_).starts_with("%PDF"));
    // After the first print the panel is no longer due, and the settings it used are stored.
    EXPECT_FALSE(UserDefaults::standard().boolForKey(cocoa::kNeedPrintPanelKey));
    EXPECT_TRUE(UserDefaults::standard().object(cocoa::kPrintInfoKey));
}

} // namespace
} // namespace q7n::service

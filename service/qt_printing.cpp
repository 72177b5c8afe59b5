/*
 * Puts Qt's dialogs and printer behind the platform's print hooks. Each page setup or print builds
 * a fresh QPrinter, chooses its destination, applies the stored settings, and reads the result
 * back into them, so nothing but the settings carries over from one call to the next. Registration
 * saves the hooks it replaces, and unregistration puts them back.
 */
#include "service/qt_printing.h"

#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextCursor>

#include <optional>

#include "platform/system/folders.h"
#include "service/qt_printing_impl.h"

namespace q7n::service {
namespace {

// An empty optional means that the layer is not registered.
std::optional<cocoa::PrintHooks>& savedPrintHooks() {
    static std::optional<cocoa::PrintHooks> saved;
    return saved;
}

// An empty printer name counts as missing only when the system has no printers at all; otherwise
// the QPrinter keeps its default.
bool noPrinter(const cocoa::PrintSettings& settings) {
    if (QPrinterInfo::availablePrinters().isEmpty()) return true;
    return !settings.printer.empty() &&
           QPrinterInfo::printerInfo(QString::fromStdString(settings.printer)).isNull();
}

void preparePrinter(const cocoa::PrintSettings& settings, QPrinter& printer) {
    if (noPrinter(settings)) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        const std::string file = settings.outputFile.empty()
                                     ? (folders::path(folders::Folder::Documents) / "printout.pdf").string()
                                     : settings.outputFile;
        printer.setOutputFileName(QString::fromStdString(file));
    } else if (!settings.printer.empty()) {
        printer.setPrinterName(QString::fromStdString(settings.printer));
    }
    applySettings(settings, printer);
}

bool runPageLayout(cocoa::PrintSettings& settings) {
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(settings, printer);
    QPageSetupDialog dialog(&printer);
    // Cancelling returns before the read-back, so the caller's settings stay unchanged.
    if (dialog.exec() != QDialog::Accepted) return false;
    readSettings(printer, settings);
    return true;
}

bool printText(const cocoa::AttributedText& text, cocoa::PrintSettings& settings, bool showPrintPanel) {
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(settings, printer);
    if (showPrintPanel) {
        QPrintDialog dialog(&printer);
        if (dialog.exec() != QDialog::Accepted) return false;
    }
    const auto document = printDocument(text);
    document->print(&printer);
    // The read-back comes before the state check, so the settings are updated even when the print
    // ends in an error.
    readSettings(printer, settings);
    return printer.printerState() != QPrinter::Error;
}

} // namespace

std::unique_ptr<QTextDocument> printDocument(const cocoa::AttributedText& text) {
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    for (const cocoa::TextRun& run : text) {
        QTextCharFormat format;
        QFont font(QString::fromStdString(run.font));
        font.setPointSizeF(run.size);
        format.setFont(font);
        QString body = QString::fromStdString(run.text);
        // CR LF must go first: replacing the single CR first would turn "a\r\nb" into "a\n\nb",
        // with an empty line between.
        body.replace("\r\n", "\n");
        body.replace('\r', '\n');
        cursor.insertText(body, format);
    }
    return document;
}

void applySettings(const cocoa::PrintSettings& s, QPrinter& printer) {
    if (!s.paper.empty()) {
        // The stored paper is a display name, so the sizes are searched for it; an unknown name
        // leaves the printer's own size.
        for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
            const QPageSize size{QPageSize::PageSizeId(id)};
            if (size.name() == QString::fromStdString(s.paper)) {
                printer.setPageSize(size);
                break;
            }
        }
    }
    printer.setPageOrientation(s.orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    // Margins follow size and orientation because Qt checks them against the page layout in force.
    printer.setPageMargins(QMarginsF(s.leftMargin, s.topMargin, s.rightMargin, s.bottomMargin),
                           QPageLayout::Point);
}

void readSettings(const QPrinter& printer, cocoa::PrintSettings& s) {
    const QPageLayout layout = printer.pageLayout();
    s.paper = layout.pageSize().name().toStdString();
    s.orientation = layout.orientation() == QPageLayout::Landscape ? 1 : 0;
    const QMarginsF margins = layout.margins(QPageLayout::Point);
    s.leftMargin = margins.left();
    s.topMargin = margins.top();
    s.rightMargin = margins.right();
    s.bottomMargin = margins.bottom();
    // Just one destination is written. When a named printer is missing and the print goes to PDF,
    // its name stays in the settings and is tried again next time.
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        s.outputFile = printer.outputFileName().toStdString();
    } else {
        s.printer = printer.printerName().toStdString();
    }
}

void registerQtPrinting() {
    auto& saved = savedPrintHooks();
    // A second registration would otherwise save this layer's own hooks as the ones to restore.
    if (saved) return;
    saved = hooks::Hooks<cocoa::PrintHooks>::get();
    auto& h = hooks::Hooks<cocoa::PrintHooks>::get();
    h.runPageLayout = runPageLayout;
    h.printText = printText;
    h.fontInstalled = [](const std::string& family) {
        return QFontDatabase::families().contains(QString::fromStdString(family));
    };
}

void unregisterQtPrinting() {
    auto& saved = savedPrintHooks();
    if (!saved) return;
    hooks::Hooks<cocoa::PrintHooks>::set(*saved);
    saved.reset();
}

} // namespace q7n::service

// What the Qt printing layer builds, for its tests.
#pragma once

#include <QTextDocument>

#include <memory>

#include "platform/cocoa/text_print.h"

class QPrinter;

namespace q7n::service {

// The document of an attributed text: one character format per run, CR and CR LF as line ends.
std::unique_ptr<QTextDocument> printDocument(const cocoa::AttributedText& text);
// The settings on a printer, and back.
void applySettings(const cocoa::PrintSettings& settings, QPrinter& printer);
void readSettings(const QPrinter& printer, cocoa::PrintSettings& settings);

} // namespace q7n::service

// The printing layer on Qt Print Support behind the platform's printouts
// (platform/cocoa/text_print.h): the page-setup panel, the print dialog, the installed fonts, and
// the print itself. Where no printer exists the printout goes to a PDF file: the settings' output
// file, else "printout.pdf" in the user's Documents folder.
//
// Registered at start-up (registerQtPrinting); main thread only.
#pragma once

namespace q7n::service {

void registerQtPrinting();
void unregisterQtPrinting();

} // namespace q7n::service

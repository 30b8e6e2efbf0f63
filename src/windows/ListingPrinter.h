#pragma once
// Prints a listing page by page on the default printer. Where the machine has no printer,
// the listing becomes a PDF in the documents folder and the operator is told where it went.

#include "show/SoftPatch.h"

#include <QPrinter>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace lumi {

class Dialogs;

// The machine's default printer, or none.
std::unique_ptr<QPrinter> systemDefaultPrinter();

struct Listing {
    std::vector<ListingPage> pages;
    QString docName;   // the print job's name
    QString what;      // "cue listing": the operator's messages name it
    QString fileBase;  // "Cue Listing": the PDF's name before its date
    QString titleFont; // the title lines' font; empty for the printer's own
};

struct PrintTarget {
    // Where the job goes; null (or a seam that gives null) means there is no printer.
    std::function<std::unique_ptr<QPrinter>()> printer = systemDefaultPrinter;
    QString pdfFolder; // the documents folder when empty
};

// The PDF's path, or the empty text when the listing went to a printer or failed (the
// operator has been told).
QString printListing(const Listing& listing, Dialogs& dialogs, const PrintTarget& target = {});

} // namespace lumi

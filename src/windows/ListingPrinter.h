#pragma once
// Prints a listing page by page on the default printer. Where the machine has no printer
// (or a test asks for it), the listing becomes a PDF in the documents folder and the
// operator is told where it went.

#include "show/SoftPatch.h"

#include <QString>
#include <vector>

namespace lumi {

class Dialogs;

struct PrintTarget {
    bool forcePdf = false; // write a PDF even when a printer is set up
    QString pdfFolder;     // the documents folder when empty
};

// The PDF's path, or the empty text when the listing went to a printer or failed (the
// operator has been told).
QString printListing(const std::vector<ListingPage>& pages, const QString& docName, const QString& pdfName,
                     Dialogs& dialogs, const PrintTarget& target = {});

} // namespace lumi

/*
 * Paints a Listing with a QPainter, either on the printer the target supplies or, when it gives
 * none, into a timestamped PDF. Each listing page starts a fresh sheet: title lines in the title
 * font, then body lines in fixed-pitch Courier, with long pages running onto further sheets. The
 * operator is told through Dialogs when painting cannot begin or where a PDF went.
 */
#include "windows/ListingPrinter.h"

#include "platform/Dialogs.h"

#include <QDateTime>
#include <QDir>
#include <QPainter>
#include <QPrinterInfo>
#include <QStandardPaths>

namespace lumi {

std::unique_ptr<QPrinter> systemDefaultPrinter()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // A null QPrinterInfo means no default printer is set up, so the caller gets null and falls
    // back to PDF.
    if (info.isNull())
        return nullptr;
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

QString printListing(const Listing& listing, Dialogs& dialogs, const PrintTarget& target)
{
    QString pdfPath;
    // An empty printer function counts the same as one that returns null.
    std::unique_ptr<QPrinter> printer = target.printer ? target.printer() : nullptr;
    if (!printer) {
        // No printer on this machine: the listing becomes a PDF the operator can print later.
        QString folder = target.pdfFolder;
        if (folder.isEmpty())
            folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // mkpath also succeeds for a folder that already exists; only a failure falls back to the
        // temp folder.
        if (folder.isEmpty() || !QDir().mkpath(folder))
            folder = QDir::tempPath();
        // The timestamp, to the second, keeps repeated prints apart; dots stand in for colons,
        // which Windows file names cannot hold.
        pdfPath = QDir(folder).filePath(listing.fileBase + QLatin1Char(' ')
                                        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"))
                                        + QStringLiteral(".pdf"));
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdfPath);
    }
    printer->setDocName(listing.docName);

    QPainter p;
    if (!p.begin(printer.get())) {
        // An empty pdfPath here means a real printer refused the job.
        dialogs.message(pdfPath.isEmpty() ? QStringLiteral("Could not print the ") + listing.what + QLatin1Char('.')
                                          : QStringLiteral("Could not write the ") + listing.what + QStringLiteral(" to ")
                                                + QDir::toNativeSeparators(pdfPath));
        return {};
    }
    const QFont printerFont = p.font();
    QFont titleFont = printerFont;
    if (!listing.titleFont.isEmpty())
        titleFont.setFamily(listing.titleFont);
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::TypeWriter);
    courier.setFixedPitch(true);
    // Body text takes the printer font's point size.
    courier.setPointSizeF(printerFont.pointSizeF());
    const QRect page = p.viewport();
    int y = 0;
    auto printLine = [&](const QString& line) {
        const QFontMetrics fm(p.font(), printer.get());
        // The y > 0 test lets a line taller than a whole page print once rather than start blank
        // pages forever.
        if (y + fm.height() > page.height() && y > 0) {
            printer->newPage();
            y = 0;
        }
        p.drawText(0, y + fm.ascent(), line);
        y += fm.lineSpacing();
    };
    for (size_t i = 0; i < listing.pages.size(); ++i) {
        if (i > 0) {
            printer->newPage();
            y = 0;
        }
        p.setFont(titleFont);
        for (const QString& line : listing.pages[i].titleLines)
            printLine(line);
        p.setFont(courier);
        for (const QString& line : listing.pages[i].lines)
            printLine(line);
    }
    p.end();
    if (!pdfPath.isEmpty())
        dialogs.message(QStringLiteral("No printer is set up. The ") + listing.what + QStringLiteral(" was saved as ")
                        + QDir::toNativeSeparators(pdfPath));
    // Empty when the listing went to a printer.
    return pdfPath;
}

} // namespace lumi

#include "windows/ListingPrinter.h"

#include "platform/Dialogs.h"

#include <QDateTime>
#include <QDir>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <memory>

namespace lumi {

QString printListing(const std::vector<ListingPage>& pages, const QString& docName, const QString& pdfName,
                     Dialogs& dialogs, const PrintTarget& target)
{
    const QPrinterInfo defaultPrinter = target.forcePdf ? QPrinterInfo() : QPrinterInfo::defaultPrinter();
    QString pdfPath;
    std::unique_ptr<QPrinter> printer;
    if (!defaultPrinter.isNull()) {
        printer = std::make_unique<QPrinter>(defaultPrinter, QPrinter::HighResolution);
    } else {
        QString folder = target.pdfFolder;
        if (folder.isEmpty())
            folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty() || !QDir().mkpath(folder))
            folder = QDir::tempPath();
        pdfPath = QDir(folder).filePath(pdfName + QLatin1Char(' ')
                                        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"))
                                        + QStringLiteral(".pdf"));
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdfPath);
    }
    printer->setDocName(docName);

    QPainter p;
    if (!p.begin(printer.get())) {
        dialogs.message(pdfPath.isEmpty() ? QStringLiteral("Could not print the ") + pdfName + QLatin1Char('.')
                                          : QStringLiteral("Could not write the listing to ")
                                                + QDir::toNativeSeparators(pdfPath));
        return {};
    }
    QFont verdana(QStringLiteral("Verdana"));
    verdana.setPointSizeF(10);
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::TypeWriter);
    courier.setFixedPitch(true);
    courier.setPointSizeF(9);
    const QRect page = p.viewport();
    int y = 0;
    auto printLine = [&](const QString& line) {
        const QFontMetrics fm(p.font(), printer.get());
        if (y + fm.height() > page.height() && y > 0) {
            printer->newPage();
            y = 0;
        }
        p.drawText(0, y + fm.ascent(), line);
        y += fm.lineSpacing();
    };
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            printer->newPage();
            y = 0;
        }
        p.setFont(verdana);
        for (const QString& line : pages[i].titleLines)
            printLine(line);
        p.setFont(courier);
        for (const QString& line : pages[i].lines)
            printLine(line);
    }
    p.end();
    if (!pdfPath.isEmpty())
        dialogs.message(QStringLiteral("No printer is set up. The ") + pdfName + QStringLiteral(" was saved as ")
                        + QDir::toNativeSeparators(pdfPath));
    return pdfPath;
}

} // namespace lumi

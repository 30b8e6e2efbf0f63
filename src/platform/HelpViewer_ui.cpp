#include "platform/HelpViewer_ui.h"

#include "platform/Resources_ui.h"

#include <QFile>
#include <QTextBrowser>
#include <QUrl>

namespace lumi {

QtHelpViewer::QtHelpViewer(QString root) : root_(std::move(root)) { initDeskResources(); }

QtHelpViewer::~QtHelpViewer() { closeAll(); }

bool QtHelpViewer::showContents() { return open(QStringLiteral("index.htm")); }

bool QtHelpViewer::showTopic(const QString& topic)
{
    QString page = topic;
    if (page.startsWith(QLatin1String("::/")))
        page = page.mid(3);
    // Only page names of the help itself: no folders, nothing outside the help.
    if (page.isEmpty() || page.contains(QLatin1Char('/')) || page.contains(QLatin1Char('\\')) || page.contains(QLatin1String("..")))
        return false;
    return open(page);
}

bool QtHelpViewer::open(const QString& page)
{
    const QString path = root_ + "/" + page;
    if (!QFile::exists(path))
        return false;
    // One help window: reuse it when it is still open.
    QTextBrowser* browser = nullptr;
    for (const auto& w : windows_)
        if (w) {
            browser = w;
            break;
        }
    if (!browser) {
        browser = new QTextBrowser;
        browser->setAttribute(Qt::WA_DeleteOnClose);
        browser->setObjectName("HelpWindow");
        browser->setWindowTitle("Lumivardenix Help");
        browser->setOpenExternalLinks(false);
        browser->setSearchPaths({root_});
        browser->resize(640, 560);
        windows_.append(browser);
    }
    browser->setSource(path.startsWith(':') ? QUrl("qrc" + path) : QUrl::fromLocalFile(path));
    browser->show();
    browser->raise();
    browser->activateWindow();
    return true;
}

void QtHelpViewer::closeAll()
{
    for (const auto& w : windows_)
        if (w)
            w->close();
    windows_.clear();
}

int QtHelpViewer::openWindows() const
{
    int n = 0;
    for (const auto& w : windows_)
        if (w && w->isVisible())
            ++n;
    return n;
}

} // namespace lumi

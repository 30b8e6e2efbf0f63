#pragma once
// Help windows over the console's bundled HTML pages (resource folder :/help).
// Topics are named as in "::/cuelist_window.htm"; the contents page is index.htm.

#include "platform/HelpViewer.h"

#include <QList>
#include <QPointer>

class QTextBrowser;
class QWidget;

namespace lumi {

class QtHelpViewer : public HelpViewer {
public:
    explicit QtHelpViewer(QString root = QStringLiteral(":/help"));
    ~QtHelpViewer() override;
    bool showContents() override;
    bool showTopic(const QString& topic) override;
    void closeAll() override;
    int openWindows() const;

private:
    bool open(const QString& page);
    QString root_;
    QList<QPointer<QTextBrowser>> windows_;
};

} // namespace lumi

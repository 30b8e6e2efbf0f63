#pragma once
// The console's help: HTML pages bundled with the program. Windows open the table of
// contents or a named topic ("::/cuelist_window.htm"); shut-down closes every help window.

#include <QString>

namespace lumi {

class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    // Both return false when the help cannot be shown (the caller tells the operator).
    virtual bool showContents() = 0;
    virtual bool showTopic(const QString& topic) = 0;
    virtual void closeAll() = 0;
};

} // namespace lumi

#pragma once
// The fader window's one file dialog, shared by the show and patch commands: it remembers
// the file name it returned last, which the next Open starts from.

#include "platform/Dialogs.h"

namespace lumi {

class SharedFileDialog {
public:
    explicit SharedFileDialog(Dialogs& dialogs) : dialogs_(dialogs) {}

    // The empty text when the operator cancels.
    QString open(FileRequest request)
    {
        if (request.initialName.isEmpty())
            request.initialName = last_;
        return remember(dialogs_.openFile(request));
    }
    QString save(const FileRequest& request) { return remember(dialogs_.saveFile(request)); }
    QString lastFileName() const { return last_; }

private:
    QString remember(const QString& name)
    {
        if (!name.isEmpty())
            last_ = name;
        return name;
    }
    Dialogs& dialogs_;
    QString last_;
};

} // namespace lumi

#pragma once
// The operator's dialogs: Qt message boxes, input boxes and file dialogs.

#include "platform/Dialogs.h"

#include <QPointer>
#include <QWidget>

namespace lumi {

class QtDialogs : public Dialogs {
public:
    // Boxes are centred on the active window, or on the given fallback parent.
    explicit QtDialogs(QWidget* fallbackParent = nullptr) : fallback_(fallbackParent) {}
    void setFallbackParent(QWidget* parent) { fallback_ = parent; }

    Reply message(const QString& text, Buttons buttons, const QString& title) override;
    QString input(const QString& prompt, const QString& title, const QString& defaultAnswer) override;
    QString openFile(const FileRequest& request) override;
    QString saveFile(const FileRequest& request) override;

private:
    QWidget* parent() const;
    QPointer<QWidget> fallback_; // the fader window; gone while the console reloads
};

} // namespace lumi

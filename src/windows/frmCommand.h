#pragma once
// The command line window: the previous-command line, the command box and the keypad whose
// keys append one-character codes; Enter executes the command through CommandLine. The
// live and blind option buttons show and set the scene the commands act on.

#include <QWidget>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lumi {

class CommandLine;
class Dialogs;
class HelpViewer;

class frmCommand : public QWidget {
    Q_OBJECT
public:
    frmCommand(CommandLine& commandLine, Dialogs& dialogs, HelpViewer* help, QWidget* parent = nullptr);
    // The window's fixed size, in pixels.
    static QSize designSize();

    QLabel* txtPrev() const { return txtPrev_; }
    QLineEdit* txtCommand() const { return txtCommand_; }
    QPushButton* key(int index) const { return keys_[index]; }
    QRadioButton* option(int index) const { return options_[index]; }

    // Keypad key k (Command1 array) pressed.
    void Command1_Click(int index);
    // Executes the command box's text.
    void enter();
    void cmdHelp_Click();

private:
    void appendCode(const QString& code);
    void showLiveMode(bool live);

    CommandLine& commandLine_;
    Dialogs& dialogs_;
    HelpViewer* help_;
    QLabel* txtPrev_ = nullptr;
    QLineEdit* txtCommand_ = nullptr;
    std::vector<QPushButton*> keys_;
    QRadioButton* options_[2] = {nullptr, nullptr};
};

} // namespace lumi

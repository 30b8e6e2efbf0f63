#include "windows/frmCommand.h"

#include "platform/Dialogs.h"
#include "platform/HelpViewer.h"
#include "platform/Twips_ui.h"
#include "state/CommandLine.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

namespace lumi {

namespace {

struct Key {
    int index;
    double left, top, width, height;
    const char* text;
    const char* code;    // appended to the command box; null for Enter, Backspc and Clear
    unsigned colour;     // 0xRRGGBB
    const char* tip;     // null: no tooltip
};

// The keypad, in the order the operator reads it.
const Key kKeys[] = {
    {7, 45, 1170, 480, 495, "7", "7", 0xC0C0FF, nullptr},
    {8, 525, 1170, 480, 495, "8", "8", 0xC0C0FF, nullptr},
    {9, 1005, 1170, 480, 495, "9", "9", 0xC0C0FF, nullptr},
    {11, 1500, 1170, 1050, 495, "@", "@", 0xFFFFC0, "at level"},
    {17, 2550, 1170, 1305, 495, "Backspc", nullptr, 0xE0E0E0, "Backspace"},
    {4, 45, 1665, 480, 495, "4", "4", 0xC0C0FF, nullptr},
    {5, 525, 1665, 480, 495, "5", "5", 0xC0C0FF, nullptr},
    {6, 1005, 1665, 480, 495, "6", "6", 0xC0C0FF, nullptr},
    {13, 1500, 1665, 1050, 495, "And", "+", 0xFFE0C0, "and channel"},
    {18, 2550, 1665, 1305, 495, "Clear", nullptr, 0xE0E0E0, "Erase command line"},
    {1, 45, 2160, 480, 495, "1", "1", 0xC0C0FF, nullptr},
    {2, 525, 2160, 480, 495, "2", "2", 0xC0C0FF, nullptr},
    {3, 1005, 2160, 480, 495, "3", "3", 0xC0C0FF, nullptr},
    {14, 1500, 2160, 1050, 495, "Thru", "/", 0xFFE0C0, "through channel"},
    {19, 2550, 2160, 1305, 495, "Cue", "C", 0xFFC0C0, "Cue Number"},
    {12, 45, 2655, 480, 495, "FL", "F", 0xFFFFC0, "Full"},
    {0, 525, 2655, 480, 495, "0", "0", 0xC0C0FF, nullptr},
    {10, 1005, 2655, 480, 495, ".", ".", 0xFFFFC0, "decimal point"},
    {15, 1500, 2655, 1050, 495, "Except", "-", 0xFFE0C0, "except channel"},
    {20, 2550, 2655, 1305, 495, "Speed", "S", 0xC0FFC0, "Fade time"},
    {21, 45, 3150, 1440, 495, "Master", "M", 0xC0C0FF, "Grand master or submaster"},
    {16, 2550, 3150, 1305, 495, "Enter", nullptr, 0xFFFF80, "Press Enter to execute command"},
};
constexpr int kKeyCount = 22;
constexpr int kEnter = 16, kBackspace = 17, kClear = 18;

QString buttonStyle(unsigned rgb)
{
    return QStringLiteral("QPushButton { background-color: #%1; color: black; }").arg(rgb, 6, 16, QLatin1Char('0'));
}

QFont sansSerif(double points, bool bold)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

} // namespace

QSize frmCommand::designSize() { return {twipsToPixelsX(3870), twipsToPixelsY(4545)}; }

frmCommand::frmCommand(CommandLine& commandLine, Dialogs& dialogs, HelpViewer* help, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::WindowMinimizeButtonHint),
      commandLine_(commandLine), dialogs_(dialogs), help_(help)
{
    setObjectName("frmCommand");
    setWindowTitle(QStringLiteral("Lumivardenix Command"));
    setFixedSize(designSize());
    setAutoFillBackground(true);
    QPalette bg = palette();
    // Dark enough grey for white text to read clearly on it (7:1).
    bg.setColor(QPalette::Window, QColor(0x59, 0x59, 0x59));
    setPalette(bg);

    txtPrev_ = new QLabel(this);
    txtPrev_->setObjectName("txtPrev");
    txtPrev_->setWordWrap(true);
    txtPrev_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    txtPrev_->setAutoFillBackground(true);
    QPalette pp = txtPrev_->palette();
    pp.setColor(QPalette::Window, Qt::black);
    pp.setColor(QPalette::WindowText, QColor(0x00, 0xFF, 0x00));
    txtPrev_->setPalette(pp);
    txtPrev_->setToolTip(QStringLiteral("previous command"));
    txtPrev_->setAccessibleDescription(QStringLiteral("previous command"));
    placeTwips(txtPrev_, 45, 60, 3765, 660);

    txtCommand_ = new QLineEdit(this);
    txtCommand_->setObjectName("txtCommand");
    txtCommand_->setFont(sansSerif(9.75, true));
    QPalette cp = txtCommand_->palette();
    cp.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xC0));
    cp.setColor(QPalette::Text, Qt::black);
    txtCommand_->setPalette(cp);
    txtCommand_->setToolTip(QStringLiteral("command line"));
    txtCommand_->setAccessibleName(QStringLiteral("command line"));
    placeTwips(txtCommand_, 45, 750, 3795, 360);
    connect(txtCommand_, &QLineEdit::returnPressed, this, &frmCommand::enter);

    keys_.assign(kKeyCount, nullptr);
    const QFont keyFont = sansSerif(13.5, false);
    for (const Key& k : kKeys) {
        auto* b = new QPushButton(QString::fromLatin1(k.text), this);
        b->setObjectName(QStringLiteral("Command1_%1").arg(k.index));
        b->setFont(keyFont);
        b->setStyleSheet(buttonStyle(k.colour));
        if (k.tip)
            b->setToolTip(QString::fromLatin1(k.tip));
        b->setAccessibleName(k.tip && k.index != 16 ? QStringLiteral("%1, %2").arg(k.text, k.tip) : QString::fromLatin1(k.text));
        placeTwips(b, k.left, k.top, k.width, k.height);
        const int index = k.index;
        connect(b, &QPushButton::clicked, this, [this, index] { Command1_Click(index); });
        keys_[k.index] = b;
    }
    keys_[kEnter]->setDefault(true);

    const QFont optionFont = sansSerif(9.75, false);
    auto option = [&](int index, const QString& text, const QString& tip, double l, double t, double w, double h) {
        auto* o = new QRadioButton(text, this);
        o->setObjectName(QStringLiteral("Option1_%1").arg(index));
        o->setFont(optionFont);
        o->setToolTip(tip);
        o->setStyleSheet(QStringLiteral("QRadioButton { background-color: #595959; color: white; }"));
        placeTwips(o, l, t, w, h);
        options_[index] = o;
        return o;
    };
    option(0, QStringLiteral("Live scene"), QStringLiteral("affect active (live) scene faders"), 150, 3705, 1785, 240);
    option(1, QStringLiteral("Blind scene"), QStringLiteral("affect inactive (blind) scene"), 1980, 3690, 1755, 240);
    connect(options_[0], &QRadioButton::clicked, this, [this] {
        commandLine_.setLiveMode(true);
        appendCode(QStringLiteral("L"));
    });
    connect(options_[1], &QRadioButton::clicked, this, [this] {
        commandLine_.setLiveMode(false);
        appendCode(QStringLiteral("B"));
    });
    showLiveMode(commandLine_.liveMode());
    connect(&commandLine_, &CommandLine::liveModeChanged, this, &frmCommand::showLiveMode);

    auto* record = new QPushButton(QStringLiteral("Record"), this);
    record->setObjectName("cmdRecord");
    record->setStyleSheet(buttonStyle(0xFFC080));
    record->setToolTip(QStringLiteral("Record Cue"));
    placeTwips(record, 45, 4035, 1470, 495);
    connect(record, &QPushButton::clicked, this, [this] { appendCode(QStringLiteral("R")); });

    auto* go = new QPushButton(QStringLiteral("Go"), this);
    go->setObjectName("cmdGo");
    go->setStyleSheet(buttonStyle(0xFF8080));
    go->setAccessibleDescription(QStringLiteral("adds Go to the command"));
    placeTwips(go, 1875, 4035, 540, 495);
    connect(go, &QPushButton::clicked, this, [this] { appendCode(QStringLiteral("G")); });

    auto* helpButton = new QPushButton(QStringLiteral("Help"), this);
    helpButton->setObjectName("cmdHelp");
    placeTwips(helpButton, 2895, 4035, 945, 480);
    connect(helpButton, &QPushButton::clicked, this, &frmCommand::cmdHelp_Click);

    connect(&commandLine_, &CommandLine::prevTextChanged, this, [this](const QString& text) {
        txtPrev_->setText(text);
        txtPrev_->setAccessibleName(text);
    });
    txtPrev_->setText(commandLine_.prevText());

    // Keyboard order: the command box first, then the keypad as it is read.
    txtCommand_->setFocus();
}

void frmCommand::appendCode(const QString& code)
{
    txtCommand_->setText(txtCommand_->text() + code);
    txtCommand_->setFocus();
    txtCommand_->setCursorPosition(std::min<int>(1000, static_cast<int>(txtCommand_->text().size())));
}

void frmCommand::Command1_Click(int index)
{
    if (index < 0 || index >= kKeyCount)
        return;
    switch (index) {
    case kEnter:
        enter();
        return;
    case kBackspace: {
        QString t = txtCommand_->text();
        t.chop(1);
        txtCommand_->setText(t);
        break;
    }
    case kClear:
        txtCommand_->clear();
        break;
    default:
        for (const Key& k : kKeys)
            if (k.index == index && k.code) {
                appendCode(QString::fromLatin1(k.code));
                return;
            }
        break;
    }
    txtCommand_->setFocus();
    txtCommand_->setCursorPosition(std::min<int>(1000, static_cast<int>(txtCommand_->text().size())));
}

void frmCommand::enter()
{
    const QString text = txtCommand_->text();
    txtCommand_->clear();
    commandLine_.enter(text);
    txtCommand_->setFocus();
    txtCommand_->setCursorPosition(0);
}

void frmCommand::cmdHelp_Click()
{
    if (!help_ || !help_->showTopic(QStringLiteral("::/command_syntax.htm")))
        dialogs_.message(QStringLiteral("Could not open Lumivardenix.chm help file"));
}

void frmCommand::showLiveMode(bool live)
{
    options_[live ? 0 : 1]->setChecked(true);
}

} // namespace lumi

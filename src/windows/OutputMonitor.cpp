#include "windows/OutputMonitor.h"

#include "platform/Twips_ui.h"
#include "state/Console.h"
#include "windows/ProgBar.h"

#include <QLabel>
#include <algorithm>

namespace lumi {

namespace {
const QColor kLevelTextColour(0x00, 0x00, 0xC0); // &H00C00000& (blue)
constexpr double kBarPitch = 240;
} // namespace

OutputMonitor::OutputMonitor(Console& console, QWidget* parent)
    : QWidget(parent, Qt::Window), console_(console)
{
    setObjectName("OutputMonitor");
    setWindowTitle(console_.monitorCaption());
    resize(twipsToPixelsX(7530), twipsToPixelsY(2805));

    lblMode_ = new QLabel("Stage", this);
    lblMode_->setObjectName("lblMode");
    placeTwips(lblMode_, 150, 60, 450, 240);

    lblOut_ = new QLabel(this);
    lblOut_->setObjectName("lblOut");
    lblOut_->setAccessibleName("Last message sent to the DMX USB Pro");
    lblOut_->setText(console_.monitorMessage());
    placeTwips(lblOut_, 810, 75, 11190, 195);

    connect(&console_, &Console::levelsUpdated, this, &OutputMonitor::showLevels);
    connect(&console_, &Console::monitorCaptionChanged, this, &QWidget::setWindowTitle);
    connect(&console_, &Console::monitorMessageChanged, lblOut_, &QLabel::setText);

    drawOutputForm();
}

void OutputMonitor::drawOutputForm()
{
    const int n = console_.numChannels();
    QFont small("Arial");
    small.setPointSizeF(6.75);

    for (int i = static_cast<int>(bars_.size()); i < n; ++i) {
        const double left = 60 + kBarPitch * i;
        auto* bar = new ProgBar(this);
        bar->setObjectName(QString("ProgBar_%1").arg(i));
        bar->setMax(255);
        bar->setVertical(true);
        bar->setAccessibleName(QString("Output level %1").arg(i + 1));
        placeTwips(bar, left, 420, 195, 1695);
        bar->show();
        bars_.push_back(bar);

        auto* level = new QLabel("0", this);
        level->setObjectName(QString("lblLevel_%1").arg(i));
        level->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        level->setFont(small);
        QPalette pal = level->palette();
        pal.setColor(QPalette::WindowText, kLevelTextColour);
        level->setPalette(pal);
        level->setAccessibleDescription(QString("Output level %1 in percent").arg(i + 1));
        placeTwips(level, left, 2220, 195 + 45, 195);
        level->show();
        levels_.push_back(level);

        auto* chan = new QLabel(this);
        chan->setObjectName(QString("lblChan_%1").arg(i));
        chan->setFont(small);
        placeTwips(chan, left, 2460, 195 + 45, 255);
        chan->show();
        chans_.push_back(chan);
    }
    for (int j = 0; j < n; ++j)
        chans_[j]->setText(" " + QString::number(j + 1));

    shownPercent_.assign(n, 0);
    const double widthTwips = std::min(kBarPitch * n + kBarPitch, screenSizeTwips().width());
    resize(twipsToPixelsX(widthTwips), height());
}

void OutputMonitor::showLevels()
{
    const auto& s = console_.state();
    const int n = std::min<int>(static_cast<int>(bars_.size()), s.numChannels);
    for (int i = 0; i < n; ++i) {
        bars_[i]->setValue(s.outLevel[i]);
        if (shownPercent_[i] != s.outPercent[i]) {
            shownPercent_[i] = s.outPercent[i];
            levels_[i]->setText(QString::number(s.outPercent[i]));
        }
    }
}

} // namespace lumi

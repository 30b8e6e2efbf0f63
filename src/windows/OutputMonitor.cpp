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
constexpr int kGroup = 16;
} // namespace

OutputMonitor::OutputMonitor(Console& console, QWidget* parent)
    : QWidget(parent, Qt::Window), console_(console)
{
    setObjectName("OutputMonitor");
    setWindowTitle(console_.monitorCaption());
    resize(twipsToPixelsX(7530), twipsToPixelsY(2805));

    lblMode_ = new QLabel("Stage", this);
    lblMode_->setObjectName("lblMode");
    placeTwips(lblMode_, 150, 60, 645, 240);

    lblOut_ = new QLabel(this);
    lblOut_->setObjectName("lblOut");
    lblOut_->setAccessibleDescription("Last message sent to the DMX USB Pro");
    lblOut_->setText(console_.monitorMessage());
    placeTwips(lblOut_, 810, 75, 11190, 195);

    connect(&console_, &Console::levelsUpdated, this, &OutputMonitor::showLevels);
    connect(&console_, &Console::monitorCaptionChanged, this, &QWidget::setWindowTitle);
    connect(&console_, &Console::monitorMessageChanged, lblOut_, &QLabel::setText);
    connect(&console_, &Console::showDmxLevelsChanged, this, [this] {
        for (size_t i = 0; i < levels_.size(); ++i)
            if (levels_[i])
                levels_[i]->setAccessibleDescription(levelDescription(static_cast<int>(i)));
        std::fill(shownLevel_.begin(), shownLevel_.end(), -1); // every label anew
        showLevels();
    });

    drawOutputForm();
}

void OutputMonitor::drawOutputForm()
{
    const int n = console_.numChannels();
    smallFont_ = QFont("Arial");
    smallFont_.setPointSizeF(6.75);
    // "100" must fit its narrow column whatever font stands in for Arial.
    narrowFont_ = smallFont_;
    narrowFont_.setStretch(QFont::Condensed);
    narrowFont_.setLetterSpacing(QFont::PercentageSpacing, 90);

    // Bars stand in groups of kGroup, each group a widget of its own: a repaint then looks at
    // a few dozen neighbours instead of every control of the window. A group is made when it
    // first comes into view, so a desk of 512 faders starts with the bars the screen shows.
    if (static_cast<int>(bars_.size()) != n) {
        for (QWidget* group : groups_)
            delete group; // with its bars and labels
        groups_.assign((n + kGroup - 1) / kGroup, nullptr);
        bars_.assign(n, nullptr);
        levels_.assign(n, nullptr);
        chans_.assign(n, nullptr);
    }
    shownLevel_.assign(n, -1);
    const double widthTwips = std::min(kBarPitch * n + kBarPitch, screenSizeTwips().width());
    resize(twipsToPixelsX(widthTwips), height());
    showBarsInView();
}

int OutputMonitor::barsMade() const
{
    return static_cast<int>(std::count_if(bars_.begin(), bars_.end(), [](ProgBar* b) { return b != nullptr; }));
}

void OutputMonitor::makeGroup(int g)
{
    const int n = static_cast<int>(bars_.size());
    auto* group = new QWidget(this);
    group->setObjectName(QString("barGroup_%1").arg(g));
    placeTwips(group, kBarPitch * g * kGroup, 0, kBarPitch * kGroup + 60, 2805);
    group->hide(); // showBarsInView shows it
    groups_[g] = group;
    for (int i = g * kGroup; i < std::min(n, (g + 1) * kGroup); ++i) {
        const double left = 60 + kBarPitch * (i % kGroup);
        auto* bar = new ProgBar(group);
        bar->setObjectName(QString("ProgBar_%1").arg(i));
        bar->setMax(255);
        bar->setVertical(true);
        bar->setAccessibleName(QString("Output level %1").arg(i + 1));
        placeTwips(bar, left, 420, 195, 1695);
        bars_[i] = bar;

        auto* level = new QLabel("0", group);
        level->setObjectName(QString("lblLevel_%1").arg(i));
        level->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        level->setFont(narrowFont_);
        QPalette pal = level->palette();
        pal.setColor(QPalette::WindowText, kLevelTextColour);
        level->setPalette(pal);
        level->setAccessibleDescription(levelDescription(i));
        placeTwips(level, left, 2220, 195 + 45, 195);
        levels_[i] = level;
        shownLevel_[i] = -1; // written by the next showLevels

        auto* chan = new QLabel(" " + QString::number(i + 1), group);
        chan->setObjectName(QString("lblChan_%1").arg(i));
        chan->setFont(smallFont_);
        placeTwips(chan, left, 2460, 195 + 45, 255);
        chans_[i] = chan;
    }
}

QString OutputMonitor::levelDescription(int i) const
{
    return QString("Output level %1 in %2").arg(i + 1).arg(console_.showDmxLevels() ? "DMX" : "percent");
}

void OutputMonitor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    showBarsInView();
}

void OutputMonitor::showBarsInView()
{
    // Bars beyond the right edge are hidden and not kept up to date: a group that comes
    // into view catches up at once.
    bool shown = false;
    for (int g = 0; g < static_cast<int>(groups_.size()); ++g) {
        const bool inView = twipsToPixelsX(kBarPitch * g * kGroup) < width();
        if (!groups_[g] && !inView)
            continue;
        if (!groups_[g])
            makeGroup(g);
        QWidget* group = groups_[g];
        shown |= inView && group->isHidden();
        group->setVisible(inView);
    }
    if (shown)
        showLevels();
}

void OutputMonitor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    showLevels(); // a closed monitor is not kept up to date
}

void OutputMonitor::showLevels()
{
    if (!isVisible())
        return;
    const auto& s = console_.state();
    const bool dmx = console_.showDmxLevels(); // DMX 0..255 as on the wire, or percent
    const int n = std::min<int>(static_cast<int>(bars_.size()), s.numChannels);
    for (int g = 0; g * kGroup < n; ++g) {
        if (!groups_[g] || groups_[g]->isHidden())
            break; // groups are hidden from the right edge on
        const int end = std::min(n, (g + 1) * kGroup);
        for (int i = g * kGroup; i < end; ++i) {
            if (bars_[i]->value() != s.outLevel[i])
                bars_[i]->setValue(s.outLevel[i]);
            const int16_t level = dmx ? static_cast<int16_t>(s.outLevel[i]) : s.outPercent[i];
            if (shownLevel_[i] != level) {
                shownLevel_[i] = level;
                levels_[i]->setText(QString::number(level));
            }
        }
    }
}

} // namespace lumi

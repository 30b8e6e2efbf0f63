// The level bar's property rules and its painting.
#include "windows/ProgBar.h"

#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace lumi;

TEST(ProgBar, StartsWithItsDefaults)
{
    ProgBar bar;
    EXPECT_EQ(bar.max(), 100);
    EXPECT_EQ(bar.min(), 0);
    EXPECT_EQ(bar.value(), 50);
    EXPECT_EQ(bar.borderStyle(), 1);
    EXPECT_FALSE(bar.vertical());
    EXPECT_TRUE(bar.saveProperties().isEmpty()); // defaults are not stored
}

TEST(ProgBar, PropertyWritesKeepTheRangeSound)
{
    ProgBar bar;
    bar.setValue(500);
    EXPECT_EQ(bar.value(), 100);
    bar.setValue(-3);
    EXPECT_EQ(bar.value(), 0);

    bar.setMax(0);
    EXPECT_EQ(bar.max(), 1);
    bar.setMin(1); // Min equal to Max becomes Max - 1
    EXPECT_EQ(bar.min(), 0);
    bar.setMax(100);
    bar.setMin(20);
    bar.setMax(20); // Max equal to Min becomes Min + 1
    EXPECT_EQ(bar.max(), 21);
    bar.setMin(-5);
    EXPECT_EQ(bar.min(), 0);

    bar.setMax(100);
    bar.setValue(80);
    bar.setMax(60); // lowering Max lowers Value
    EXPECT_EQ(bar.value(), 60);
    bar.setMin(30);
    bar.setValue(30);
    bar.setMin(40); // raising Min raises Value
    EXPECT_EQ(bar.value(), 40);

    bar.setBorderStyle(5);
    EXPECT_EQ(bar.borderStyle(), 1);
    bar.setBorderStyle(-3);
    EXPECT_EQ(bar.borderStyle(), 0);
}

TEST(ProgBar, ReportsEveryPropertyWriteByName)
{
    ProgBar bar;
    QSignalSpy spy(&bar, &ProgBar::propertyChanged);
    bar.setValue(10);
    bar.setVertical(true);
    bar.setBarColor(Qt::red);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy[0][0].toString(), "Value");
    EXPECT_EQ(spy[1][0].toString(), "Vertical");
    EXPECT_EQ(spy[2][0].toString(), "BarColor");
}

TEST(ProgBar, SavedDesignLoadsBackThroughTheRules)
{
    ProgBar bar;
    bar.setMax(255);
    bar.setVertical(true);
    bar.setValue(200);
    bar.setBarColor(QColor(10, 20, 30));
    ProgBar copy;
    copy.loadProperties(bar.saveProperties());
    EXPECT_EQ(copy.max(), 255);
    EXPECT_TRUE(copy.vertical());
    EXPECT_EQ(copy.value(), 200);
    EXPECT_EQ(copy.barColor(), QColor(10, 20, 30));

    ProgBar odd;
    odd.loadProperties({{"Max", "lots"}, {"Value", 70}, {"BackColor", "not a colour at all"}});
    EXPECT_EQ(odd.max(), 100); // unreadable: skipped
    EXPECT_EQ(odd.value(), 70);
}

TEST(ProgBar, PaintsTheBarFromTheBottomWhenVertical)
{
    ProgBar bar;
    bar.setBorderStyle(0);
    bar.setVertical(true);
    bar.setMax(255);
    bar.setBackColor(Qt::white);
    bar.setBarColor(Qt::blue);
    bar.resize(10, 100);
    auto render = [&] {
        QImage img(bar.size(), QImage::Format_RGB32);
        bar.render(&img);
        return img;
    };
    bar.setValue(255); // full
    QImage full = render();
    EXPECT_EQ(full.pixelColor(5, 0), QColor(Qt::blue));
    bar.setValue(0); // Value at Min: no bar at all
    QImage empty = render();
    EXPECT_EQ(empty.pixelColor(5, 99), QColor(Qt::white));
    bar.setValue(128);
    QImage half = render();
    EXPECT_EQ(half.pixelColor(5, 90), QColor(Qt::blue));
    EXPECT_EQ(half.pixelColor(5, 10), QColor(Qt::white));
}

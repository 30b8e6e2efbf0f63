#pragma once
// A level bar: a value between Min and Max drawn as a filled bar, growing from the left
// or, when vertical, from the bottom. The output monitor shows one per fader.

#include <QColor>
#include <QVariantMap>
#include <QWidget>

namespace lumi {

class ProgBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor BackColor READ backColor WRITE setBackColor)
    Q_PROPERTY(QColor BarColor READ barColor WRITE setBarColor)
    Q_PROPERTY(bool Vertical READ vertical WRITE setVertical)
    Q_PROPERTY(int Max READ max WRITE setMax)
    Q_PROPERTY(int Min READ min WRITE setMin)
    Q_PROPERTY(int Value READ value WRITE setValue)
    Q_PROPERTY(int BorderStyle READ borderStyle WRITE setBorderStyle)
public:
    explicit ProgBar(QWidget* parent = nullptr);

    QColor backColor() const { return backColor_; }
    QColor barColor() const { return barColor_; }
    bool vertical() const { return vertical_; }
    int max() const { return max_; }
    int min() const { return min_; }
    int value() const { return value_; }
    int borderStyle() const { return borderStyle_; }

    void setBackColor(const QColor& c);
    void setBarColor(const QColor& c);
    void setVertical(bool v);
    void setMax(int v);
    void setMin(int v);
    void setValue(int v);
    void setBorderStyle(int v);

    // The saved design: the seven properties under their names; a value equal to its
    // default is left out. Loading writes each through its rule; unreadable ones are skipped.
    QVariantMap saveProperties() const;
    void loadProperties(const QVariantMap& saved);

    static QColor defaultBackColor();
    static QColor defaultBarColor();

    // Paints counted since creation (for tests of needless repaints).
    int paintCount() const { return paints_; }

signals:
    void Click();
    void propertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void changed(const char* name);
    QColor backColor_;
    QColor barColor_;
    bool vertical_ = false;
    int max_ = 100;
    int min_ = 0;
    int value_ = 50;
    int borderStyle_ = 1;
    int paints_ = 0;
};

} // namespace lumi

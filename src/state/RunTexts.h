#pragma once
// The texts of the run console: fade time box, cue numbers and names of both scenes, the
// remaining fade time and the keypad status text. They outlive the window; the cue store
// writes them when it loads a cue, the window shows and edits them.

#include <QObject>
#include <QString>
#include <array>

namespace lumi {

class RunTexts : public QObject {
    Q_OBJECT
public:
    enum Field { Rate, SceneA, SceneB, SceneNameA, SceneNameB, Time, Status, FieldCount };

    explicit RunTexts(QObject* parent = nullptr) : QObject(parent) { reset(); }

    // The texts of a freshly opened run console.
    void reset()
    {
        for (int f = 0; f < FieldCount; ++f)
            set(static_cast<Field>(f), QString());
        set(Rate, QStringLiteral("5"));
        set(SceneA, QStringLiteral("1"));
        set(SceneB, QStringLiteral("2"));
    }

    const QString& text(Field f) const { return texts_[f]; }
    void set(Field f, const QString& text)
    {
        if (texts_[f] == text)
            return;
        texts_[f] = text;
        emit textChanged(f, text);
    }

    // Shorthands with the controls' names.
    const QString& txtRate() const { return texts_[Rate]; }
    const QString& lblSceneA() const { return texts_[SceneA]; }
    const QString& lblSceneB() const { return texts_[SceneB]; }
    const QString& lblSceneNameA() const { return texts_[SceneNameA]; }
    const QString& lblSceneNameB() const { return texts_[SceneNameB]; }
    const QString& lblTime() const { return texts_[Time]; }
    const QString& statusText() const { return texts_[Status]; }

signals:
    void textChanged(lumi::RunTexts::Field field, const QString& text);

private:
    std::array<QString, FieldCount> texts_;
};

} // namespace lumi

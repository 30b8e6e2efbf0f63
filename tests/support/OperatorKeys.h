#pragma once
// A key as the window system delivers it to the operator's active window: shortcuts first,
// then the focused control.
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace lumi {

inline void operatorKey(QWidget* w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QWidget* top = w->window();
    if (!top->isActiveWindow()) {
        top->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    }
    QTest::keyClick(w, k, m);
}

} // namespace lumi

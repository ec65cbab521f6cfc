// The wheel over a suggestion list must scroll the list, never the page or dialog around the field: the lock
// swallows wheel events on the surrounding scroll area's viewport only while the pointer is over the list.
#include "components/scroll_lock.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace corvalind;

namespace {

void wheelDown(QScrollArea &area)
{
    const QPointF at(50, 50);
    QWheelEvent event(at, area.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area.viewport(), &event);
}

// A dialog's lock is made before the dialog is placed in its scrolling frame: it finds the frame when the
// pointer first enters a list, and releases it when the pointer leaves.
TEST(ScrollLockTest, TheWheelMovesTheSurroundingAreaOnlyWhileNotOverAList)
{
    QScrollArea area;
    area.resize(300, 200);
    auto *content = new QWidget;
    content->setMinimumHeight(2000);
    auto *column = new QVBoxLayout(content);
    auto *field = new QWidget;
    column->addWidget(field);
    auto *lock = new ScrollLock(field);
    area.setWidget(content);
    area.show();
    ASSERT_GT(area.verticalScrollBar()->maximum(), 0);

    const std::function<void(bool)> over = lock->follower();
    over(true);
    wheelDown(area);
    EXPECT_EQ(area.verticalScrollBar()->value(), 0);
    over(false);
    wheelDown(area);
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
}

} // namespace

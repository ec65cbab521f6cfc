#pragma once

#include <QEvent>
#include <QObject>

namespace corvalind::bench {

// Counts the paint events the objects it is installed on receive: a screen counts as shown once it has been
// painted, not once it exists or was laid out.
class PaintCount : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace corvalind::bench

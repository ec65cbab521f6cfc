#pragma once

#include <QLabel>

#include <functional>

class QMouseEvent;

namespace corvalind {

// A label that reacts to a left click, for headers that fold a section open and shut.
class ClickableLabel : public QLabel
{
public:
    using QLabel::QLabel;
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace corvalind

#include "components/app_input_filter.h"

#include "components/styles.h"
#include "components/theme.h"
#include "widgets/toggle_switch.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>

namespace corvalind {
namespace {

constexpr const char *kFrameRadius = "focusFrameRadius";
constexpr qreal kPlainRadius = 4;
const QString kRingName = QStringLiteral("focusRing");

// The ring over a widget with the focus: a child laid over all of it that lets every press through.
class FocusRing : public QWidget
{
public:
    FocusRing(QWidget *target, qreal radius)
        : QWidget(target)
        , m_radius(radius)
    {
        setObjectName(kRingName);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        // A screen's style sheet for plain widgets must not fill the ring over the widget it marks.
        setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        setGeometry(target->rect());
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintFocusRing(painter, QRectF(rect()), m_radius);
    }

private:
    qreal m_radius;
};

bool isValueWidget(const QWidget *widget)
{
    if (qobject_cast<const QScrollBar *>(widget))
        return false;
    return qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget) ||
        qobject_cast<const QAbstractSlider *>(widget);
}

// The value widget `widget` belongs to (itself, or the one whose inner editor it is), if any.
QWidget *valueWidgetOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (isValueWidget(w))
            return w;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

bool holdsFocus(const QWidget *widget)
{
    const QWidget *focus = QApplication::focusWidget();
    return widget->hasFocus() || (focus && widget->isAncestorOf(focus));
}

// Hands a wheel turn on to the widgets around `owner`, as the toolkit would had the owner ignored it: the
// form's scroll area scrolls instead.
void passWheelOn(QWidget *owner, const QWheelEvent &event)
{
    for (QWidget *w = owner->parentWidget(); w; w = w->parentWidget()) {
        QWheelEvent copy(w->mapFromGlobal(event.globalPosition()), event.globalPosition(), event.pixelDelta(),
                         event.angleDelta(), event.buttons(), event.modifiers(), event.phase(), event.inverted(),
                         event.source(), event.pointingDevice());
        const bool handled = QCoreApplication::sendEvent(w, &copy);
        if ((handled && copy.isAccepted()) || w->isWindow())
            return;
    }
}

// The widget that shows the ring when `focus` has the focus, or null for widgets whose focus shows otherwise
// (lists and tables mark their current row; a scroll area is only the page).
QWidget *ringTarget(QWidget *focus)
{
    if (!focus)
        return nullptr;
    for (QWidget *w = focus; w; w = w->parentWidget()) {
        if (w->property(kFrameRadius).isValid())
            return w;
        if (w->isWindow())
            break;
    }
    if (focus->isWindow() || !(focus->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractItemView *>(focus))
        return nullptr;
    if (qobject_cast<QAbstractScrollArea *>(focus) && !qobject_cast<QPlainTextEdit *>(focus) &&
        !qobject_cast<QTextEdit *>(focus))
        return nullptr;
    return focus;
}

qreal ringRadius(const QWidget *target)
{
    if (const QVariant radius = target->property(kFrameRadius); radius.isValid())
        return radius.toReal();
    if (qobject_cast<const ToggleSwitch *>(target))
        return std::min(target->width(), target->height()) / 2.0;
    if (qobject_cast<const QAbstractButton *>(target))
        return kButtonRadius;
    return kPlainRadius;
}

FocusRing *ringOf(const QWidget *target)
{
    // By name: the ring has no meta-object of its own, so a search by type would take any child widget.
    return target ? dynamic_cast<FocusRing *>(target->findChild<QWidget *>(kRingName, Qt::FindDirectChildrenOnly))
                  : nullptr;
}

class AppInputFilter : public QObject
{
public:
    explicit AppInputFilter(QObject *parent)
        : QObject(parent)
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { moveRing(now); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Wheel && type != QEvent::Polish)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        if (type == QEvent::Polish) {
            // The wheel would give these the focus first and then turn them.
            if (isValueWidget(widget) && widget->focusPolicy() == Qt::WheelFocus)
                widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        QWidget *owner = valueWidgetOf(widget);
        if (!owner || holdsFocus(owner))
            return false;
        passWheelOn(owner, *static_cast<QWheelEvent *>(event));
        return true;
    }

private:
    void moveRing(QWidget *now)
    {
        if (m_shown)
            m_shown->hide();
        QWidget *target = ringTarget(now);
        if (!target)
            return;
        FocusRing *ring = ringOf(target);
        if (!ring)
            ring = new FocusRing(target, ringRadius(target));
        ring->setGeometry(target->rect());
        ring->raise();
        ring->show();
        m_shown = ring;
    }

    QPointer<FocusRing> m_shown;
};

} // namespace

void installAppInputFilter()
{
    static QPointer<AppInputFilter> installed;
    if (installed || !qApp)
        return;
    installed = new AppInputFilter(qApp);
    qApp->installEventFilter(installed);
}

void markFocusFrame(QWidget *frame, double radius) { frame->setProperty(kFrameRadius, radius); }

bool showsFocusRing(const QWidget *widget)
{
    const FocusRing *ring = ringOf(widget);
    return ring && !ring->isHidden();
}

} // namespace corvalind

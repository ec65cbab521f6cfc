#pragma once

#include <QAbstractButton>

namespace corvalind {

// One entry of a navigation bar: an icon, a label and an optional count badge. Laid out beside each
// other (sidebar) or stacked (bottom bar). Checked means "the current entry".
//
// A bar follows `chosen`, never `clicked`: a screen reader activates a checkable entry with its toggle
// action, which checks it without a click.
class NavButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Layout { Beside, Stacked };

    NavButton(const QIcon &icon, const QString &label, Layout layout, QWidget *parent = nullptr);

    void setShowLabel(bool show);
    bool showsLabel() const { return m_showLabel; }
    // A count above 0 shows a red badge with the number; 0 or less hides it.
    void setBadge(int count);
    int badge() const { return m_badge; }
    // Marks the entry current without choosing it: the page shown changed elsewhere.
    void setCurrent(bool current);

    QSize sizeHint() const override;

Q_SIGNALS:
    // The user chose this entry: by a click (also on the current one) or by checking it through the
    // accessibility bus.
    void chosen();

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;

private:
    void paintBadge(QPainter &painter, const QRectF &iconRect) const;
    Layout m_layout;
    bool m_showLabel = true;
    int m_badge = 0;
    // While set, a check is no choice of its own: a click's (which reports itself) or setCurrent's.
    bool m_quietCheck = false;
};

} // namespace corvalind

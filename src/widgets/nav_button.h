#pragma once

#include <QAbstractButton>

namespace corvalind {

// One entry of a navigation bar: an icon, a label and an optional count badge. Laid out beside each
// other (sidebar) or stacked (bottom bar). Checked means "the current entry".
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

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintBadge(QPainter &painter, const QRectF &iconRect) const;
    Layout m_layout;
    bool m_showLabel = true;
    int m_badge = 0;
};

} // namespace corvalind

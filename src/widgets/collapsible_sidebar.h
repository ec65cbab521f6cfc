#pragma once

#include <QWidget>

class QButtonGroup;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

namespace corvalind {

class NavButton;

// A vertical navigation rail: collapsed it shows only icons, extended it shows icons with labels and an
// optional header above the entries. A toggle button at the top switches between the two, animated; its arrow
// has the rail's text colour, so it reads on whatever the rail stands on.
class CollapsibleSidebar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCollapsedWidth = 70;
    static constexpr int kExtendedWidth = 220;
    static constexpr int kAnimationMs = 300;

    explicit CollapsibleSidebar(QWidget *parent = nullptr);

    // Appends an entry and returns its index.
    int addEntry(const QIcon &icon, const QString &label);
    int count() const;
    QString entryLabel(int index) const;
    NavButton *entry(int index) const;
    void setBadge(int index, int count);

    // The header is shown only while the sidebar is extended; the sidebar takes ownership.
    void setHeader(QWidget *header);
    QWidget *header() const { return m_header; }

    // The highlighted entry; -1 for none.
    int selectedIndex() const;
    void setSelectedIndex(int index);

    bool isExtended() const { return m_extended; }
    void setExtended(bool extended, bool animated = true);

Q_SIGNALS:
    void entryActivated(int index);
    void extendedChanged(bool extended);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyExtended();
    QToolButton *m_toggle;
    QVBoxLayout *m_entries;
    QButtonGroup *m_group;
    QWidget *m_header = nullptr;
    QVariantAnimation *m_animation;
    bool m_extended = false;
};

} // namespace corvalind

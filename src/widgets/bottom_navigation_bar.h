#pragma once

#include <QWidget>

class QButtonGroup;
class QHBoxLayout;

namespace corvalind {

class NavButton;

// A bar of tabs along the bottom of a narrow window, each an icon over a label; exactly one is current.
class BottomNavigationBar : public QWidget
{
    Q_OBJECT
public:
    explicit BottomNavigationBar(QWidget *parent = nullptr);

    int addTab(const QIcon &icon, const QString &label);
    int count() const;
    NavButton *tab(int index) const;
    int currentIndex() const;
    void setCurrentIndex(int index);

Q_SIGNALS:
    // The user chose the tab at `index`.
    void tabActivated(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_row;
    QButtonGroup *m_group;
};

} // namespace corvalind

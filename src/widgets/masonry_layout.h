#pragma once

#include <QLayout>
#include <QList>

namespace corvalind {

// Places items in a fixed number of equally wide columns, each new item in the column that is currently
// shortest (the leftmost of equally short ones), so tiles of different heights pack without gaps.
class MasonryLayout : public QLayout
{
    Q_OBJECT
public:
    explicit MasonryLayout(QWidget *parent = nullptr);
    ~MasonryLayout() override;

    void setColumnCount(int columns);
    int columnCount() const { return m_columns; }
    // Gap between columns and between items of one column.
    void setSpacing(int spacing) override;
    int spacing() const override { return m_spacing; }

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

    // The column of every item for the given width; exposed for tests.
    QList<int> columnsFor(int width) const;

private:
    int arrange(const QRect &rect, bool apply, QList<int> *columnOfItem = nullptr) const;

    QList<QLayoutItem *> m_items;
    int m_columns = 1;
    int m_spacing = 10;
};

} // namespace corvalind

#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;

namespace corvalind {

struct CustomDataCellOptions
{
    int flex = 1; // share of the row; 0 or less: natural width
    std::optional<QColor> backgroundColor{}; // the scheme's container colour when absent
    std::optional<QColor> borderColor{}; // a 3 wide border when given
    int padding = 8;
    std::function<void()> onTap{};
};

// A rounded box at least 50 high around one child, the cell of list rows and mobile cards.
class CustomDataCell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMinHeight = 50;
    static constexpr int kRadius = 10;
    static constexpr int kBorderWidth = 3;

    explicit CustomDataCell(QWidget *child, CustomDataCellOptions options = {}, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    int flex() const { return m_options.flex; }
    QColor backgroundColor() const;
    std::optional<QColor> borderColor() const { return m_options.borderColor; }
    // Adds the cell to a row with its flex as stretch (natural width for flex 0 or less).
    void addToRow(QBoxLayout *row);

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *m_child;
    CustomDataCellOptions m_options;
};

} // namespace corvalind

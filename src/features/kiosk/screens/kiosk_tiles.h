#pragma once

#include "features/kiosk/blocs/kiosk_summary.h"

#include <QList>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;

namespace corvalind {

class TappableCard;

// Tiles laid out in as many columns as the width gives room for, `itemWidth` each, but never more than there
// are tiles; at least one. The columns follow the window as it is resized.
class KioskTileGrid : public QWidget
{
    Q_OBJECT
public:
    KioskTileGrid(int itemWidth, QWidget *parent = nullptr);

    void addTile(QWidget *tile);
    int columns() const { return m_columns; }
    static int columnsFor(int width, int itemWidth, int count);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout(int columns);

    int m_itemWidth;
    int m_columns = 0;
    QGridLayout *m_grid;
    QList<QWidget *> m_tiles;
};

// How far the customer is: one bar per step, the steps done and the current one in the shop's colour.
class KioskProgress : public QWidget
{
    Q_OBJECT
public:
    explicit KioskProgress(QWidget *parent = nullptr);

    void setStep(int step); // 0 hides every mark
    int step() const { return m_step; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_step = 0;
};

// A large tile to tap: its text in large type, a frame in the shop's colour while it is the chosen one.
TappableCard *kioskChoiceTile(const QString &text, bool chosen, std::function<void()> onTap, QWidget *parent);

// A fault to tick: a check mark while ticked, the name, and at the right end the price when the shop shows
// one (for a business customer the net price with "zzgl. MwSt" under it).
struct KioskFaultPrice
{
    double amount = 0;
    bool net = false;
};
TappableCard *kioskFaultTile(const QString &name, bool chosen, std::optional<KioskFaultPrice> price,
                             std::function<void()> onTap, QWidget *parent);

// A card of the summary. With a way back (`onTap`) it is tapped to change what it shows and wears an edit mark;
// without one it is plain.
QWidget *kioskSummaryTile(const KioskSummaryCard &card, std::function<void()> onTap, QWidget *parent);

// The mark of a job taken in: a check in a disc of the shop's colour, `size` pixels wide.
QPixmap kioskDoneMark(int size);

// A label in `factor` times the normal size, optionally bold, wrapping.
QLabel *kioskText(const QString &text, qreal factor, bool bold, QWidget *parent);

} // namespace corvalind

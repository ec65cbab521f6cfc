#pragma once

#include <QIcon>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;

namespace corvalind {

// A settings row: optional heading and grey description above a rounded tile with an icon, a title and a
// trailing control (usually a switch or a button). A tap anywhere on the tile calls `onTap`.
class CustomListTile : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QIcon icon{};
        QString title{};
        QWidget *trailing = nullptr;
        std::function<void()> onTap{};
        QString heading{};
        QString description{};
    };

    explicit CustomListTile(Options options, QWidget *parent = nullptr);

    QWidget *tile() const { return m_tile; }
    QWidget *trailing() const { return m_options.trailing; }

Q_SIGNALS:
    void tapped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Options m_options;
    QWidget *m_tile;
};

// A settings choice: heading and description like CustomListTile, then one row per option in a rounded
// box; the selected row carries a green check mark. Row i stands for the value `indexOffset` + i.
class CustomListTileList : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QStringList options{};
        int selectedIndex = 0;
        std::function<void(int)> onSelect{};
        QString heading{};
        QString description{};
        int indexOffset = 0;
    };

    explicit CustomListTileList(Options options, QWidget *parent = nullptr);

    int rowCount() const { return int(m_rows.size()); }
    QWidget *row(int i) const { return m_rows.value(i); }
    // The row drawn with the check mark, or -1.
    int markedRow() const;

Q_SIGNALS:
    // The value (`indexOffset` + row) the user chose.
    void selected(int value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Options m_options;
    QList<QWidget *> m_rows;
};

} // namespace corvalind

#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

#include <optional>

class QLabel;

namespace corvalind {

struct StatisticsCardOptions
{
    QString title{};
    std::optional<double> number{};
    bool wholeNumber = false; // no decimals
    bool euro = false; // " €" after the number
    QColor color{};
    QIcon icon{};
    std::optional<QString> explanation{}; // tooltip of a question mark in the corner
};

// A coloured card with one figure: a faint large icon behind, the title and the figure in white, and an
// optional question mark that explains the figure. The dashboard and the list pages show them in rows.
class StatisticsCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 100;
    static constexpr int kGap = 8;

    explicit StatisticsCard(StatisticsCardOptions options, QWidget *parent = nullptr);

    QString titleText() const;
    // The figure as shown ("1234,50 €", "3"); empty without a number.
    QString numberText() const;
    QColor color() const { return m_options.color; }
    // The question mark carrying the explanation as its tooltip; null without one.
    QLabel *explanationMark() const { return m_help; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StatisticsCardOptions m_options;
    QLabel *m_title = nullptr;
    QLabel *m_number = nullptr;
    QLabel *m_help = nullptr;
};

// The figure as a statistics card shows it: without decimals for whole numbers, else with two decimals and
// a decimal comma (no thousands separators), and " €" when asked for.
QString statisticNumberText(double number, bool wholeNumber, bool euro);

// `text` cut to at most `lines` lines of `width` in `font`, the last one ending in an ellipsis when cut.
QString elideToLines(const QString &text, const QFont &font, int width, int lines);

} // namespace corvalind

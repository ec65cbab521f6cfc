#include "components/statistics_card.h"

#include "components/styles.h"
#include "core/utils/number_format.h"
#include "widgets/data_icons.h"

#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

constexpr int kIconSize = 100;
constexpr int kHelpSize = 20;
constexpr int kTitleInset = 16;

QColor whiteAt(double opacity)
{
    QColor white(Qt::white);
    white.setAlphaF(float(opacity));
    return white;
}

QLabel *whiteLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(u"color: white; background: transparent;"_s);
    return label;
}

} // namespace

QString statisticNumberText(double number, bool wholeNumber, bool euro)
{
    const QString figure = wholeNumber ? QString::number(number, 'f', 0) : formatDecimal(number);
    return euro ? figure + u" €"_s : figure;
}

QString elideToLines(const QString &text, const QFont &font, int width, int lines)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList shown;
    int start = 0;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        start = line.textStart();
        shown.append(text.mid(start, line.textLength()).trimmed());
    }
    const bool cut = layout.createLine().isValid();
    layout.endLayout();
    if (cut && !shown.isEmpty())
        shown.last() = QFontMetrics(font).elidedText(text.mid(start).trimmed(), Qt::ElideRight, width);
    return shown.join(u'\n');
}

StatisticsCard::StatisticsCard(StatisticsCardOptions options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setFixedSize(kWidth + kGap, kHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kTitleInset, 6, kTitleInset + kGap, 6);
    column->setSpacing(0);
    column->addStretch(1);
    const QFont titleFont = scaledFont(font(), 1.4, true);
    m_title = whiteLabel(elideToLines(m_options.title, titleFont, kWidth - 2 * kTitleInset, 2), titleFont, this);
    m_title->setToolTip(m_options.title);
    column->addWidget(m_title);
    if (m_options.number) {
        m_number = whiteLabel(numberText(), scaledFont(font(), 2.5, true), this);
        column->addWidget(m_number);
    }
    column->addStretch(1);
    if (m_options.explanation) {
        m_help = new QLabel(this);
        m_help->setPixmap(makeDataIcon(DataIcon::Help, whiteAt(0.5)).pixmap(kHelpSize, kHelpSize));
        m_help->setToolTip(*m_options.explanation);
        m_help->setGeometry(kWidth - kHelpSize - 8, kHeight - kHelpSize - 8, kHelpSize, kHelpSize);
    }
}

QString StatisticsCard::titleText() const { return m_options.title; }

QString StatisticsCard::numberText() const
{
    return m_options.number ? statisticNumberText(*m_options.number, m_options.wholeNumber, m_options.euro) : QString();
}

void StatisticsCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(1, 1, kWidth - 2, kHeight - 3);
    paintCard(painter, card, m_options.color);
    painter.save();
    painter.setClipRect(card);
    painter.setOpacity(0.2);
    // The icon's own colour is drawn white and faded, sitting in the lower left corner and cut by the card.
    const QPixmap icon = m_options.icon.pixmap(kIconSize, kIconSize);
    QPixmap white(icon.size());
    white.fill(Qt::transparent);
    {
        QPainter tint(&white);
        tint.drawPixmap(0, 0, icon);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(white.rect(), Qt::white);
    }
    painter.drawPixmap(QRect(-10, kHeight - kIconSize + 20, kIconSize, kIconSize), white);
    painter.restore();
}

} // namespace corvalind

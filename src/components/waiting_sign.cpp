/*
 * Lays out two centred labels between equal stretches and sizes their fonts from the widget's own
 * size. Each resize ends in fitFonts(), so the fonts follow the window without help from the
 * caller.
 */
#include "components/waiting_sign.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace corvalind {

namespace {

QLabel *centredLine(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

} // namespace

WaitingSign::WaitingSign(QString purpose, QWidget *parent)
    : QWidget(parent)
    , m_name(centredLine({}, this))
    , m_purpose(centredLine(purpose, this))
{
    m_name->setObjectName(QStringLiteral("waitingShopName"));
    m_purpose->setObjectName(QStringLiteral("waitingPurpose"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(24);
    column->addStretch(1);
    column->addWidget(m_name);
    column->addWidget(m_purpose);
    column->addStretch(1);
    // With no name yet, the purpose stands alone between the stretches, without the gap an empty
    // line would leave.
    m_name->hide();
    fitFonts();
}

void WaitingSign::setShopName(const QString &name)
{
    m_name->setText(name.trimmed());
    // Judged after trimming, so a name made of blanks hides the line as well.
    m_name->setVisible(!m_name->text().isEmpty());
}

QString WaitingSign::shopName() const { return m_name->text(); }

QString WaitingSign::purpose() const { return m_purpose->text(); }

void WaitingSign::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitFonts();
}

// Sized by the screen it fills: readable across a shop from a television, still whole in a small window.
void WaitingSign::fitFonts()
{
    // The tighter side decides: 1920 x 1080 gives min(80, 90) = 80, cut to 64; 640 x 480 gives
    // min(26, 40) = 26.
    const int base = std::clamp(std::min(width() / 24, height() / 12), 16, 64);
    QFont name = font();
    name.setPixelSize(base);
    name.setBold(true);
    m_name->setFont(name);
    QFont purpose = font();
    // The floor matters at small bases: 16 / 2 would be 8, so 14 is used.
    purpose.setPixelSize(std::max(14, base / 2));
    m_purpose->setFont(purpose);
}

} // namespace corvalind

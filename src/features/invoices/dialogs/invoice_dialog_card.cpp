/*
 * Lays out the frame the invoice dialogs share and paints its background. The constructor stacks
 * the heading row, the explanation and an empty layout that callers fill through body(). The close
 * icon only emits closeRequested, so the owner of the card has to connect that signal to end the
 * dialog.
 */
#include "features/invoices/dialogs/invoice_dialog_card.h"

#include "components/styles.h"
#include "components/theme.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalind {

using namespace Qt::StringLiterals;

InvoiceDialogCard::InvoiceDialogCard(const QString &heading, const QString &explanation,
                                     std::optional<QColor> explanationColor, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    auto *title = new QLabel(heading, this);
    // heading() finds the label by this object name, as explanation() does with its own. Name and
    // look-up must change together, because the found pointer is used without a check.
    title->setObjectName(u"heading"_s);
    title->setFont(headingFont(font()));
    title->setWordWrap(true);
    top->addWidget(title, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(u"closeButton"_s);
    close->setIcon(makeIcon(IconKind::Close, currentScheme().onSurface));
    close->setIconSize(QSize(24, 24));
    close->setToolTip(u"Schließen"_s);
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &InvoiceDialogCard::closeRequested);
    top->addWidget(close, 0, Qt::AlignRight | Qt::AlignTop);
    column->addLayout(top);

    auto *text = new QLabel(explanation, this);
    text->setObjectName(u"explanation"_s);
    text->setWordWrap(true);
    text->setStyleSheet(u"color: %1;"_s.arg(explanationColor.value_or(QColor(Qt::gray)).name()));
    // A hidden label takes no room in the column, so a card without an explanation shows no empty
    // line.
    text->setVisible(!explanation.isEmpty());
    column->addWidget(text);

    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    column->addLayout(m_body);
}

QString InvoiceDialogCard::heading() const { return findChild<QLabel *>(u"heading"_s)->text(); }

QString InvoiceDialogCard::explanation() const { return findChild<QLabel *>(u"explanation"_s)->text(); }

void InvoiceDialogCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCard(painter, QRectF(rect()).adjusted(2, 2, -2, -3), currentScheme().surface);
}

} // namespace corvalind

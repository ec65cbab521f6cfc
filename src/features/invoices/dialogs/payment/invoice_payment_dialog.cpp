/*
 * Lets the user enter one payment for an invoice and hands the outcome to an awaiting caller. The
 * entry lives in a PaymentForm: the handlers of the widgets change the form and then call redraw,
 * which writes its state back into the widgets. Saving validates the amount field, lets the form
 * cap the amount and emits saved, which the window's handler stores as the result before it
 * accepts. Closing the card without saving yields none.
 */
#include "features/invoices/dialogs/payment/invoice_payment_dialog.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/price_box.h"
#include "components/styles.h"
#include "components/theme.h"
#include "core/utils/clock.h"
#include "core/utils/number_format.h"
#include "features/invoices/blocs/position/position_form.h"
#include "features/invoices/dialogs/date/invoice_date_picker.h"
#include "features/invoices/dialogs/invoice_dialog_card.h"
#include "widgets/icons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace corvalind {

using namespace Qt::StringLiterals;
using invoice_payment::paymentTypes;

namespace {

constexpr int kDialogWidth = 700;
constexpr int kTypeIconSize = 40;

// The names must match those in paymentTypes letter for letter. A name without a case of its own,
// such as Gutschein, gets amber.
QColor typeColor(const QString &type)
{
    if (type == u"Bar"_s)
        return QColor(0x4C, 0xAF, 0x50);
    if (type == u"Karte"_s)
        return QColor(0xE9, 0x1E, 0x63);
    if (type == u"Überweisung"_s)
        return QColor(0x9C, 0x27, 0xB0);
    if (type == u"PayPal"_s)
        return QColor(0x03, 0xA9, 0xF4);
    return QColor::fromRgba(kMaterialAmber);
}

// The type's small picture: a note, a card, the euro sign, a "P" or a parcel with a ribbon.
void paintTypeIcon(QPainter &painter, const QString &type, const QRectF &box)
{
    const QColor color = typeColor(type);
    // Saving and restoring keeps the pen, brush and font set here from leaking out. Otherwise
    // PaymentTypeBox would draw its label in the icon's large bold font.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 3);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A flat rectangle, inset by 2 at the sides and by 22 % above and below: a box of 40 by 40
    // gives 36 by 22.4.
    const QRectF note = box.adjusted(2, box.height() * 0.22, -2, -box.height() * 0.22);
    if (type == u"Bar"_s) {
        painter.drawRoundedRect(note, 3, 3);
        painter.drawEllipse(note.center(), note.height() * 0.25, note.height() * 0.25);
    } else if (type == u"Karte"_s) {
        painter.drawRoundedRect(note, 4, 4);
        painter.fillRect(QRectF(note.left(), note.top() + note.height() * 0.25, note.width(), 4), color);
    } else if (type == u"Gutschein"_s) {
        painter.drawRoundedRect(note, 3, 3);
        painter.drawLine(QPointF(note.center().x(), note.top()), QPointF(note.center().x(), note.bottom()));
        painter.drawLine(QPointF(note.left(), note.center().y()), QPointF(note.right(), note.center().y()));
    } else {
        // Überweisung and PayPal are drawn as a letter. A new type without a branch of its own
        // would land here too and show the euro sign.
        QFont font = painter.font();
        font.setPixelSize(int(box.height() * 0.8));
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(box, Qt::AlignCenter, type == u"PayPal"_s ? u"P"_s : u"€"_s);
    }
    painter.restore();
}

} // namespace

PaymentTypeBox::PaymentTypeBox(const QString &type, QWidget *parent)
    : QAbstractButton(parent)
    , m_type(type)
{
    // The label is painted from m_type; the button text is set as well so that Qt's accessibility
    // support can name the tile.
    setText(type);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PaymentTypeBox::setSelectedType(const QString &selected)
{
    // redraw passes the same choice to all tiles, so the former one loses its frame when another
    // is chosen.
    m_chosen = selected == m_type;
    update();
}

QSize PaymentTypeBox::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(m_type);
    // The height adds up what paintEvent draws: 8 above the icon, 40 for it, 5 between, one line
    // of text and 8 below, so both must change together. A text 90 wide makes the tile 106 wide; a
    // short one leaves it at 100.
    return {std::max(100, textWidth + 16), 8 + kTypeIconSize + 5 + fontMetrics().height() + 8};
}

void PaymentTypeBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &scheme = currentScheme();
    const QColor fill = scheme.onPrimaryContainer.isValid() ? scheme.onPrimaryContainer : scheme.onPrimary;
    painter.setPen(m_chosen ? QPen(scheme.primary, 2) : Qt::NoPen);
    painter.setBrush(fill);
    // The frame is 2 wide and centred on the outline, so an inset of 1 keeps its outer half inside
    // the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    paintTypeIcon(painter, m_type, QRectF((width() - kTypeIconSize) / 2.0, 8, kTypeIconSize, kTypeIconSize));
    // The tile's own background decides the text colour, whichever scheme is shown.
    painter.setPen(fill.lightnessF() > 0.5 ? QColor(Qt::black) : QColor(Qt::white));
    painter.drawText(QRect(0, 8 + kTypeIconSize + 5, width(), fontMetrics().height()), Qt::AlignCenter, m_type);
}

InvoicePaymentDialog::InvoicePaymentDialog(InvoicePaymentInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_form(inputs.invoice, inputs.now)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *card = new InvoiceDialogCard(
        u"Zahlung hinzufügen"_s,
        u"Geben Sie hier den bezahlten Betrag und\nweitere Informationen zu der Zahlung ein."_s, std::nullopt, this);
    layout->addWidget(card);
    connect(card, &InvoiceDialogCard::closeRequested, this, &InvoicePaymentDialog::closeRequested);
    QVBoxLayout *body = card->body();
    body->addSpacing(10);

    m_chips = new QHBoxLayout;
    m_chips->setSpacing(10);
    // The open sum is fixed when the form is built, so this chip is made once, while redraw
    // replaces the one for the remaining sum.
    m_openChip = priceBox(m_form.openSum(), {.title = u"Offener Betrag"_s}, card);
    m_openChip->setObjectName(u"openSum"_s);
    m_chips->addWidget(m_openChip);
    m_chips->addStretch(1);
    body->addLayout(m_chips);
    body->addSpacing(10);

    m_amount = new CustomTextField({.label = u"Gezahlter Betrag (€)"_s,
                                    .keyboardType = CustomKeyboardType::decimal,
                                    .required = true,
                                    .onChanged =
                                        [this] {
                                            // The form takes the text exactly as typed, so redraw
                                            // finds no difference and leaves the field alone; the
                                            // remaining sum and the close box follow each change.
                                            m_form.setAmountText(m_amount->text());
                                            redraw();
                                        },
                                    .onFinished =
                                        [this] {
                                            // With 119,00 open and 150 typed, the form's text
                                            // becomes 119,00 and redraw puts it into the field.
                                            m_form.finishAmount();
                                            redraw();
                                        },
                                    .onSubmitted = [this] { save(); }},
                                   card);
    m_amount->setText(m_form.amountText());
    body->addWidget(m_amount);
    body->addSpacing(20);

    auto *typeRow = new QWidget;
    auto *types = new QHBoxLayout(typeRow);
    types->setContentsMargins(0, 0, 0, 0);
    types->setSpacing(10);
    for (const QString &type : paymentTypes()) {
        auto *tile = new PaymentTypeBox(type, typeRow);
        // The type is captured by value, so the handler does not depend on the loop's reference.
        connect(tile, &QAbstractButton::clicked, this, [this, type] {
            m_form.setPaymentType(type);
            redraw();
        });
        m_types << tile;
        types->addWidget(tile);
    }
    types->addStretch(1);
    auto *typeScroll = new QScrollArea(card);
    typeScroll->setFrameShape(QFrame::NoFrame);
    typeScroll->setWidgetResizable(true);
    typeScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    typeScroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    typeScroll->setWidget(typeRow);
    // The vertical scroll bar is switched off, so the area is kept at least as tall as the tiles,
    // with 4 to spare.
    typeScroll->setMinimumHeight(typeRow->sizeHint().height() + 4);
    body->addWidget(typeScroll);
    body->addSpacing(40);

    auto *dateRow = new QHBoxLayout;
    dateRow->setSpacing(20);
    auto *calendar = new QToolButton(card);
    calendar->setObjectName(u"dateButton"_s);
    calendar->setText(u"Datum ändern"_s);
    calendar->setToolTip(u"Zahlungsdatum wählen"_s);
    // The application's tool buttons take the text colour meant for the primary fill; this one has no fill and
    // stands on the card, so it reads in the card's text colour, framed to show it is pressed.
    calendar->setStyleSheet(
        u"QToolButton { color: palette(window-text); border: 1px solid palette(mid); padding: 6px 14px; }"_s);
    connect(calendar, &QToolButton::clicked, this, [this] { pickDate(); });
    dateRow->addWidget(calendar);
    auto *dateColumn = new QVBoxLayout;
    auto *paidOn = new QLabel(u"Bezahlt am:"_s, card);
    paidOn->setFont(scaledFont(font(), 1.0, true));
    dateColumn->addWidget(paidOn);
    m_date = new QLabel(card);
    m_date->setObjectName(u"date"_s);
    dateColumn->addWidget(m_date);
    dateRow->addLayout(dateColumn);
    dateRow->addStretch(1);
    body->addLayout(dateRow);
    body->addSpacing(20);

    m_closeBox = new QCheckBox(u"Rechnung schließen"_s, card);
    m_closeBox->setObjectName(u"closeInvoice"_s);
    // This signal also fires when code changes the box, which is why redraw blocks it.
    connect(m_closeBox, &QCheckBox::toggled, this, [this](bool checked) {
        m_form.setClose(checked);
        redraw();
    });
    body->addWidget(m_closeBox);
    body->addSpacing(40);

    auto *saveButton = new ContainerIconButton({.label = u"Speichern"_s, .tooltip = u"Die Zahlung\nwird gespeichert"_s},
                                               card);
    saveButton->setObjectName(u"saveButton"_s);
    connect(saveButton, &ContainerIconButton::activated, this, [this] { save(); });
    body->addWidget(saveButton);
    // The first redraw has to wait until the widgets it writes to exist. It also creates the chip
    // that remainingText reads.
    redraw();
    m_amount->input()->setFocus();
}

QString InvoicePaymentDialog::openSumText() const { return m_openChip->text(); }

QString InvoicePaymentDialog::remainingText() const { return m_remainingChip->text(); }

QString InvoicePaymentDialog::dateText() const { return m_date->text(); }

void InvoicePaymentDialog::redraw()
{
    // The text is set only when it differs, so that typing is not disturbed by rewriting the same
    // content.
    if (m_amount->text() != m_form.amountText())
        m_amount->setText(m_form.amountText());
    // Without the blocker, setChecked would emit toggled, whose handler calls setClose and redraw
    // again from inside this redraw.
    const QSignalBlocker blocker(m_closeBox);
    m_closeBox->setChecked(m_form.close());
    for (PaymentTypeBox *tile : std::as_const(m_types))
        tile->setSelectedType(m_form.paymentType());
    m_date->setText(formatDate(m_form.date()));
    auto *remaining = priceBox(m_form.remaining(), {.title = u"Restbetrag"_s}, this);
    remaining->setObjectName(u"remaining"_s);
    if (m_remainingChip) {
        // The new chip takes the old one's place in the row. The layout does not delete the widget
        // it gives up, so that is done here, or the old chip would remain as a child.
        m_chips->replaceWidget(m_remainingChip, remaining);
        delete m_remainingChip;
    } else {
        // On the first call there is nothing to replace; index 1 lies between the open sum and the
        // stretch that keeps both chips to the left.
        m_chips->insertWidget(1, remaining);
    }
    m_remainingChip = remaining;
}

void InvoicePaymentDialog::save()
{
    // A result from validate means the field has an error, so nothing is emitted and the dialog
    // stays open.
    if (m_amount->validate())
        return;
    // The form may cap the amount while saving, so redraw follows before the result is checked and
    // the field shows the sum that is recorded.
    const std::optional<invoice_payment::PaymentForm::Result> result = m_form.save();
    redraw();
    if (!result)
        return;
    // The amount text is read after the capping and therefore agrees with the sum in the payment.
    Q_EMIT saved({.payment = result->payment, .close = result->close, .amountText = m_form.amountText()});
}

QCoro::Task<> InvoicePaymentDialog::pickDate()
{
    // The dialog can be destroyed while the calendar is open. The guarded pointer becomes null
    // then, and the coroutine ends before it touches a member.
    QPointer<InvoicePaymentDialog> self(this);
    const std::optional<QDate> picked = co_await showInvoiceDatePicker(this, Clock::dateOf(m_form.date()));
    if (!self || !picked)
        co_return;
    m_form.setDate(Clock::onDay(m_form.date(), *picked));
    redraw();
}

QCoro::Task<std::optional<InvoicePaymentResult>> showInvoicePaymentDialog(QWidget *parent, InvoicePaymentInputs inputs)
{
    auto *content = new InvoicePaymentDialog(std::move(inputs));
    auto *window = new DialogWindow(parent, new CustomDialog(content), kDialogWidth);
    // A screen reader announces the window it enters by this name.
    window->setAccessibleName(u"Zahlung hinzufügen"_s);
    // The handler and this coroutine share the result, so it stays valid for whichever of them
    // lasts longer. It stays empty unless saved is emitted.
    auto result = std::make_shared<std::optional<InvoicePaymentResult>>();
    QObject::connect(content, &InvoicePaymentDialog::saved, window, [window, result](const InvoicePaymentResult &r) {
        *result = r;
        // The result is stored before the window is accepted, so it is in place when runDialog
        // hands control back.
        window->accept();
    });
    // Rejecting writes nothing to the result, so the caller receives none.
    QObject::connect(content, &InvoicePaymentDialog::closeRequested, window, &QDialog::reject);
    co_await runDialog(window);
    co_return *result;
}

} // namespace corvalind

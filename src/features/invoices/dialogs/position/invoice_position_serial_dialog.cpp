/*
 * Asks for the individual ID of one unit of a product and hands it back only once it has been
 * checked. The button and submitting the field both lead to check(), which queries the repository,
 * compares the ID with those already taken, and either emits chosen or shows a message and leaves
 * the dialog open. showInvoicePositionSerialDialog() closes the window on chosen and returns the
 * ID to the caller, which runs it once per unit.
 */
#include "features/invoices/dialogs/position/invoice_position_serial_dialog.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/theme.h"
#include "features/invoices/blocs/position/piece_references.h"
#include "features/invoices/dialogs/invoice_dialog_card.h"
#include "repositories/part_repository/part_repo.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace corvalind {

using namespace Qt::StringLiterals;

namespace {
constexpr int kDialogWidth = 700;
} // namespace

InvoicePositionSerialDialog::InvoicePositionSerialDialog(InvoicePositionSerialInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *card = new InvoiceDialogCard(u"ID"_s,
                                       u"Geben Sie die Individuelle ID des %1. Produkts mit der Artikelnummer %2 "
                                       u"ein,\nwelches Sie verkaufen möchten."_s.arg(m_inputs.runningNumber)
                                           .arg(m_inputs.part.partNumber),
                                       std::nullopt, this);
    layout->addWidget(card);
    connect(card, &InvoiceDialogCard::closeRequested, this, &InvoicePositionSerialDialog::closeRequested);

    m_field = new CustomTextField({.label = u"Produkt-ID"_s, .onSubmitted = [this] { check(); }}, card);
    // A unit without a recorded piece starts with an empty field.
    m_field->setText(m_inputs.initialReference.value_or(QString()));
    card->body()->addWidget(m_field);

    m_failure = new QLabel(card);
    m_failure->setObjectName(u"failure"_s);
    m_failure->setWordWrap(true);
    m_failure->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgba(kMaterialRed).name()));
    // Hidden until check() has a failure to report.
    m_failure->hide();
    card->body()->addSpacing(10);
    card->body()->addWidget(m_failure);
    card->body()->addSpacing(40);

    m_add = new ContainerIconButton({.label = u"Hinzufügen"_s, .tooltip = u"Die Individuelle ID\nwird hinzugefügt"_s},
                                    card);
    m_add->setObjectName(u"addButton"_s);
    connect(m_add, &ContainerIconButton::activated, this, [this] { check(); });
    card->body()->addWidget(m_add);
    m_field->input()->setFocus();
}

QCoro::Task<> InvoicePositionSerialDialog::check()
{
    // validate() yields a message when the input is not acceptable, so a set value stops here. The
    // flag is needed besides the inactive button, because submitting the field calls this function
    // directly.
    if (m_checking || m_field->validate())
        co_return;
    QPointer<InvoicePositionSerialDialog> self(this);
    m_checking = true;
    m_add->setActive(false);
    // Taken before the await, so the ID that is emitted is the one that was checked, even if the
    // field is edited meanwhile.
    const QString reference = m_field->text();
    // A separate share of the repository keeps it alive through the query, even if the dialog and
    // its inputs are destroyed first.
    const std::shared_ptr<PartRepository> parts = m_inputs.parts;
    const bool found = co_await parts->validateIndividualPartId(m_inputs.part.id, reference);
    // Everything below uses members, so a dialog destroyed during the query must end here.
    if (!self)
        co_return;
    m_checking = false;
    m_add->setActive(true);
    // Both conditions must hold: the ID belongs to this product, and it is not in the taken list.
    // If unit 1 was given "A1", entering "A1" for unit 2 is found but refused, with the message
    // for pieces already on the invoice; an unknown ID gets the other message.
    if (found && !invoice_position::pieceTaken(reference, m_inputs.taken)) {
        Q_EMIT chosen(reference);
        co_return;
    }
    // Once a check failed, its message stays while the reference is edited, until a check succeeds.
    m_failure->setText(found ? invoice_position::kPieceAlreadyOnInvoice
                             : u"Die eingegebene Individuelle ID konnte nicht gefunden werden\noder passt nicht zu "
                               u"dem Produkt mit der Artikelnummer "_s +
                               m_inputs.part.partNumber);
    m_failure->show();
}

QCoro::Task<std::optional<QString>> showInvoicePositionSerialDialog(QWidget *parent, InvoicePositionSerialInputs inputs)
{
    auto *content = new InvoicePositionSerialDialog(std::move(inputs));
    auto *window = new DialogWindow(parent, new CustomDialog(content), kDialogWidth);
    // Filled by the handler before it accepts the window, so the ID is in place when the await
    // below resumes.
    auto reference = std::make_shared<QString>();
    QObject::connect(content, &InvoicePositionSerialDialog::chosen, window, [window, reference](const QString &text) {
        *reference = text;
        window->accept();
    });
    QObject::connect(content, &InvoicePositionSerialDialog::closeRequested, window, &QDialog::reject);
    // Closing without an accepted ID gives no value, which the caller can tell apart from an
    // answer and counts as a missing unit.
    if (co_await runDialog(window) != QDialog::Accepted)
        co_return std::nullopt;
    co_return *reference;
}

} // namespace corvalind

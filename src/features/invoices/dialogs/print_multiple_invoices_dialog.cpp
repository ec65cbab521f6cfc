/*
 * Builds the form for printing or exporting the invoices of a period and turns its fields into one
 * PrintInvoices event. Both action buttons go through send(), which reads the fields with
 * request(), adds the event to the bloc if that still exists and then emits done(); the two ways
 * of cancelling emit done() alone. showPrintMultipleInvoicesDialog() puts the form in a window
 * that done() accepts, which ends the awaited dialog.
 */
#include "features/invoices/dialogs/print_multiple_invoices_dialog.h"
#include "components/theme.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/styles.h"
#include "core/utils/clock.h"
#include "widgets/toggle_switch.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

const QDate kEarliest(2023, 1, 1);
const QDate kLatest(2100, 1, 1);

QDateEdit *dayField(const QDate &day, QWidget *parent)
{
    auto *field = new QDateEdit(day, parent);
    field->setCalendarPopup(true);
    field->setDisplayFormat(u"dd.MM.yyyy"_s);
    // The range is set after the day, and QDateEdit moves a day outside it to the nearer bound:
    // 15.06.2022 would become 01.01.2023.
    field->setDateRange(kEarliest, kLatest);
    return field;
}

QHBoxLayout *labelledRow(QWidget *control, const QString &label, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    auto *text = new QLabel(label, parent);
    QFont bold = text->font();
    bold.setBold(true);
    text->setFont(bold);
    text->setBuddy(control);
    // The label takes the spare width and the control keeps its own, so the controls of all rows
    // line up at the right edge.
    row->addWidget(text, 1);
    row->addWidget(control);
    return row;
}

} // namespace

// The bloc is kept as a weak reference, so an open dialog does not keep the state holder alive.
// The opening moment is stored because request() compares the end day with it later.
PrintMultipleInvoices::PrintMultipleInvoices(std::shared_ptr<InvoiceBloc> bloc, QDateTime now, QWidget *parent)
    : QWidget(parent)
    , m_bloc(bloc)
    , m_opened(std::move(now))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto *top = new QHBoxLayout;
    auto *heading = new QLabel(u"Rechnungszeitraum drucken"_s, this);
    heading->setFont(headingFont(font()));
    top->addWidget(heading, 1);
    auto *close = new QToolButton(this);
    close->setText(u"✕"_s);
    close->setAutoRaise(true);
    close->setToolTip(u"Schließen"_s);
    connect(close, &QToolButton::clicked, this, &PrintMultipleInvoices::done);
    top->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(top);

    auto *hint = new QLabel(u"Wählen Sie einen Zeitraum aus und drucken Sie alle Rechnungen aus diesem Zeitraum auf "
                            u"einmal aus.\nWichtig: Diese Funktion ist nicht mit Rechnungen aus Lexware Office "
                            u"verwendbar"_s,
                            this);
    hint->setWordWrap(true);
    setMutedText(hint);
    column->addWidget(hint);

    // Opened on 17.05.2024, the fields start as 01.05.2024 and 17.05.2024.
    const QDate today = Clock::dateOf(m_opened);
    m_start = dayField(QDate(today.year(), today.month(), 1), this);
    m_end = dayField(today, this);
    column->addLayout(labelledRow(m_start, u"Bereich Start"_s, this));
    column->addLayout(labelledRow(m_end, u"Bereich Ende"_s, this));

    m_storno = new ToggleSwitch(this);
    // The visible label breaks over two lines, so the switch gets the same words as an unbroken
    // accessible name.
    m_storno->setAccessibleName(u"Stornierte Rechnungen ausdrucken"_s);
    m_letterPaper = new ToggleSwitch(this);
    m_letterPaper->setAccessibleName(u"Briefpapier mit drucken"_s);
    column->addLayout(labelledRow(m_storno, u"Stornierte Rechnungen\nausdrucken"_s, this));
    column->addLayout(labelledRow(m_letterPaper, u"Briefpapier mit\ndrucken"_s, this));

    auto *buttons = new QHBoxLayout;
    m_print = new ContainerIconButton({.onPressed = [this] { send(false); }, .label = u"Drucken"_s}, this);
    m_csv = new ContainerIconButton({.onPressed = [this] { send(true); }, .label = u"CSV Export"_s}, this);
    m_cancel = new ContainerIconButton({.onPressed = [this] { Q_EMIT done(); },
                                        .label = u"Abbrechen"_s,
                                        .color = QColor(0xF4, 0x43, 0x36),
                                        .textColor = QColor(Qt::white)},
                                       this);
    buttons->addWidget(m_print);
    buttons->addWidget(m_csv);
    buttons->addWidget(m_cancel);
    column->addLayout(buttons);
    // Each call puts the second widget directly after the first, so the chain has to be built from
    // top to bottom.
    setTabOrder(m_start, m_end);
    setTabOrder(m_end, m_storno);
    setTabOrder(m_storno, m_letterPaper);
    setTabOrder(m_letterPaper, m_print);
    setTabOrder(m_print, m_csv);
    setTabOrder(m_csv, m_cancel);
}

invoices::PrintInvoices PrintMultipleInvoices::request(bool csv) const
{
    // A day left as it opened keeps the opening moment; the state holder includes the end's whole day.
    const QDateTime start = Clock::startOfDay(m_start->date());
    // With an opening at 17.05.2024 14:30, an end day of the 17th gives 14:30, even if it was
    // changed and set back. An end day of 10.05.2024 gives the start of that day.
    const QDateTime end = m_end->date() == Clock::dateOf(m_opened) ? m_opened : Clock::startOfDay(m_end->date());
    return invoices::PrintInvoices{.start = start,
                                   .end = end,
                                   .includeStorno = m_storno->isChecked(),
                                   .onLetterPaper = m_letterPaper->isChecked(),
                                   .csv = csv};
}

void PrintMultipleInvoices::send(bool csv)
{
    // If the state holder is gone, the request is dropped, but the dialog still closes.
    if (const auto bloc = m_bloc.lock())
        bloc->add(request(csv));
    Q_EMIT done();
}

QCoro::Task<> showPrintMultipleInvoicesDialog(QWidget *context, std::shared_ptr<InvoiceBloc> bloc)
{
    // The clock is read once here, so the default period and the later comparison in request() use
    // the same moment.
    auto *content = new PrintMultipleInvoices(std::move(bloc), Clock::now());
    auto *window = new DialogWindow(context, new CustomDialog(content), 520);
    QObject::connect(content, &PrintMultipleInvoices::done, window, &QDialog::accept);
    co_await runDialog(window);
}

} // namespace corvalind

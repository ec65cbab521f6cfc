/*
 * Lets the user type a repair price or clear it, and returns the decision to the awaiting caller.
 * The widget only emits applied or cancelled; showJobSumDialog() ties these to the window, stores
 * the choice and reads it once the window has closed. An empty field is a decision of its own and
 * differs from closing the dialog.
 */
#include "features/job_editor/dialogs/job_sum/job_sum_dialog.h"
#include "components/theme.h"
#include "core/utils/number_format.h"

#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/styles.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace corvalind {
namespace {

const QString kTitle = QStringLiteral("Preis der Reparatur");
const QString kExplanation = QStringLiteral(
    "Legen Sie hier den Preis der Reparatur fest. Wenn Sie das Feld leer lassen, errechnet sich der "
    "Reparaturpreis aus den ausgewählten Fehlern und den im ausgewählten Gerät hinterlegten Preisen.\n"
    "Der Reparaturpreis wird online und auf dem Auftrags-PDF als \"Voraussichtlicher Preis\" dargestellt.");

} // namespace

// 89.5 becomes "89,50" and 1234.5 becomes "1234,50", without a thousands separator. No price gives
// an empty text, which is not the same as "0,00".
QString jobSumText(std::optional<double> jobSum)
{
    if (!jobSum)
        return {};
    // QString::number() writes a point whatever the locale, so this one replacement is enough.
    return QString::number(*jobSum, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

std::optional<double> parseJobSum(const QString &text) { return readOptionalDecimal(text); }

JobSumDialog::JobSumDialog(std::optional<double> jobSum, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    auto *title = new QLabel(kTitle, this);
    title->setFont(headingFont(font()));
    top->addWidget(title, 1);
    auto *close = new QToolButton(this);
    close->setIcon(makeIcon(IconKind::Cancel));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Schließen"));
    connect(close, &QToolButton::clicked, this, &JobSumDialog::cancelled);
    top->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(top);

    auto *explanation = new QLabel(kExplanation, this);
    explanation->setWordWrap(true);
    setMutedText(explanation);
    column->addWidget(explanation);

    CustomTextFieldOptions options;
    options.label = QStringLiteral("Reparaturpreis");
    options.keyboardType = CustomKeyboardType::decimal;
    // m_apply is assigned further down; the lambda reads it only when the user submits, after the
    // constructor has finished.
    options.onSubmitted = [this] { m_apply->click(); };
    m_price = new CustomTextField(options, this);
    // The text holds two decimals, so applying it unchanged returns the rounded price: 49.999 is
    // shown as "50,00" and comes back as 50.
    m_price->setText(jobSumText(jobSum));
    column->addWidget(m_price);
    column->addSpacing(40);

    m_apply = new QPushButton(QStringLiteral("Anpassen"), this);
    m_apply->setDefault(true);
    // The field is read at the moment of the click. An empty text is still emitted, as a choice
    // without a price.
    connect(m_apply, &QPushButton::clicked, this,
            [this] { Q_EMIT applied(JobSumChoice{parseJobSum(m_price->text())}); });
    column->addWidget(m_apply, 0, Qt::AlignLeft);
}

// The two optionals mean different things: no choice means the dialog was closed, a choice without
// a price means the price is to be calculated, and a choice with a price sets it by hand.
QCoro::Task<std::optional<JobSumChoice>> showJobSumDialog(QWidget *context, std::optional<double> jobSum)
{
    auto *content = new JobSumDialog(jobSum);
    auto *dialog = new DialogWindow(context, new CustomDialog(content), 420);
    // A screen reader announces the window it enters by this name.
    dialog->setAccessibleName(kTitle);
    // Shared between the lambda and this coroutine, so the value can still be read whatever has
    // become of the window after it closed.
    auto choice = std::make_shared<std::optional<JobSumChoice>>();
    QObject::connect(content, &JobSumDialog::applied, dialog, [dialog, choice](JobSumChoice made) {
        *choice = made;
        // The choice is stored first, because accept() ends the wait below.
        dialog->accept();
    });
    QObject::connect(content, &JobSumDialog::cancelled, dialog, &QDialog::reject);
    QPointer<QWidget> input = content->priceField()->input();
    // The zero timer fires once control is back in the event loop, after runDialog() has been
    // started. The dialog as context cancels it if the window is gone by then, and the QPointer
    // covers the input field.
    QTimer::singleShot(0, dialog, [input] {
        if (input)
            input->setFocus(Qt::OtherFocusReason);
    });
    co_await runDialog(dialog);
    // The result code needs no check: only applied fills the choice, so a rejected dialog returns
    // none.
    co_return *choice;
}

} // namespace corvalind

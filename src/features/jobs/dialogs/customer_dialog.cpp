/*
 * Presents a customer with buttons that merely emit signals, and carries out the chosen action
 * around a modal dialog window. showCustomerDialog connects the signals to handlers that note the
 * choice in locals of its coroutine frame and close the window. A mail link is opened inside the
 * handler, while a rejected address or a request for the editor is acted on after runDialog has
 * resumed. mailtoUrl decides whether the stored address may become a link at all.
 */
#include "features/jobs/dialogs/customer_dialog.h"
#include "components/theme.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/notifications.h"
#include "components/styles.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {
constexpr int kWidth = 200;
} // namespace

std::optional<QUrl> mailtoUrl(const QString &address)
{
    // One local part and one domain with a dot, nothing that a mail link reads as a separator or a field.
    static const QRegularExpression plain(
        u"^[^@\\s?&#/\\\\:;,<>\"']+@[^@\\s?&#/\\\\:;,<>\"']+\\.[^@\\s?&#/\\\\:;,<>\"'.]+$"_s);
    const QString trimmed = address.trimmed();
    if (!plain.match(trimmed).hasMatch())
        return std::nullopt;
    QUrl url;
    url.setScheme(u"mailto"_s);
    url.setPath(trimmed);
    return url;
}

CustomerDialog::CustomerDialog(const Customer &customer, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    m_number = new QLabel(customer.number, this);
    m_number->setFont(scaledFont(m_number->font(), 1.2, true));
    m_number->setAlignment(Qt::AlignCenter);
    column->addWidget(m_number);
    m_name = new QLabel(customer.firstName + u' ' + customer.lastName, this);
    setMutedText(m_name);
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setWordWrap(true);
    column->addWidget(m_name);
    // The button appears for any address that is not blank, even a malformed one; the format is
    // checked on click, and the user is then told what to correct.
    if (customer.email && !customer.email->trimmed().isEmpty()) {
        m_email = new ContainerIconButton(
            {.onPressed = [this] { Q_EMIT emailRequested(); }, .label = u"E-Mail an Kunden"_s}, this);
        column->addWidget(m_email);
    }
    m_show = new ContainerIconButton({.onPressed = [this] { Q_EMIT showRequested(); }, .label = u"Anzeigen"_s}, this);
    column->addWidget(m_show);
    m_cancel = new ContainerIconButton({.onPressed = [this] { Q_EMIT cancelled(); },
                                        .label = u"Abbrechen"_s,
                                        .color = containerColor(),
                                        .textColor = palette().color(QPalette::WindowText)},
                                       this);
    column->addWidget(m_cancel);
    setMaximumWidth(kWidth);
}

QCoro::Task<bool> showCustomerDialog(QWidget *context, CustomerDialogInputs inputs)
{
    QPointer<QWidget> guard(context);
    auto *content = new CustomerDialog(inputs.customer);
    auto *window = new DialogWindow(context, new CustomDialog(content), kWidth);
    bool openEditor = false;
    std::optional<QString> invalidAddress;
    // Capturing by reference works because inputs and the two locals live in the coroutine frame,
    // which stays suspended at runDialog while the dialog is open.
    QObject::connect(content, &CustomerDialog::emailRequested, window, [&, window] {
        const QString address = inputs.customer.email.value_or(QString());
        if (const std::optional<QUrl> url = mailtoUrl(address)) {
            if (inputs.openUrl)
                inputs.openUrl(*url);
            else
                QDesktopServices::openUrl(*url);
        } else {
            invalidAddress = address;
        }
        window->reject();
    });
    QObject::connect(content, &CustomerDialog::showRequested, window, [&openEditor, window] {
        openEditor = true;
        window->accept();
    });
    QObject::connect(content, &CustomerDialog::cancelled, window, &QDialog::reject);
    co_await runDialog(window);
    // The context may have been destroyed while the coroutine was suspended. The notices and the
    // editor below are opened over it, so the task ends here in that case.
    if (!guard)
        co_return false;
    if (invalidAddress) {
        showErrorNotice(guard,
                        u"Die E-Mail-Adresse „"_s + *invalidAddress +
                            u"“ ist keine gültige Adresse. Bitte korrigieren Sie sie beim Kunden."_s);
    } else if (openEditor) {
        if (inputs.routeToCustomer) {
            const CustomerRouteArguments arguments{.customer = inputs.customer};
            co_await inputs.routeToCustomer(guard, arguments);
        } else {
            showNotice(guard, u"Nicht verfügbar"_s, u"Der Kundeneditor ist in dieser Version noch nicht verfügbar."_s);
        }
    }
    co_return false;
}

} // namespace corvalind

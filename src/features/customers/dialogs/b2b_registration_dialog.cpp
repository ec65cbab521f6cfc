/*
 * Builds two dialogs around a business customer's password: one to set it, one to show it when it
 * could not be mailed. The first turns button clicks into events for the customer bloc and closes
 * without waiting for their outcome. The second sends no event; it displays the failure and the
 * password until the clerk confirms. Both functions are coroutines that finish once their dialog
 * has been run.
 */
#include "features/customers/dialogs/b2b_registration_dialog.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "features/customers/blocs/access_password.h"
#include "features/customers/dialogs/dialog_frame.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

QCoro::Task<> showB2BRegistrationDialog(QWidget *context, std::shared_ptr<AddCustomerBloc> bloc, QString email,
                                        Store store)
{
    const std::optional<Customer> customer = bloc->state().customer;
    // Registration needs a customer in the editor's state; without one no dialog opens.
    if (!customer)
        co_return;
    // An existing code marks the customer as registered. It changes the submit button to
    // "Speichern" and adds the button that sends the welcome mail again.
    const bool registered = customer->code.has_value();
    auto *content = new CustomerDialogContent(
        u"Als Geschäftskunde registrieren"_s,
        u"Registrieren Sie diesen Kunden als Geschäftskunden, um ihn unter anderem von exklusiven Preisen und einem "
        u"beschleunigten Kiosk-Erlebnis profitieren zu lassen."_s);
    content->setObjectName(u"b2bRegistration"_s);
    // The validator is handed over while the field is still being constructed, so it cannot
    // capture the field itself. It captures this shared holder instead, which is filled right
    // after construction; until then the holder is null and the length check is passed over.
    auto field = std::make_shared<QPointer<CustomTextField>>();
    auto *password = new CustomTextField(
        {.label = u"Passwort"_s,
         .required = true,
         .obscureText = true,
         .description =
             u"Vergeben Sie Ihrem Kunden ein Passwort, um ihn als Geschäftskunden zu registrieren.\nDer Kunde "
             u"kann sich dann mit seiner E-Mail-Adresse und dem vergebenen Passwort in der Kunden-App und "
             u"dem Kiosk-Modus anmelden."_s,
         .extraValidator = [field]() -> std::optional<QString> {
             // A password of exactly the minimum length passes, one character less is refused with
             // the text below. Returning no text means that this check has no objection.
             if (*field && (*field)->text().size() < kMinimumAccessPasswordLength)
                 return u"Das Passwort muss mindestens %1 Zeichen lang sein"_s.arg(kMinimumAccessPasswordLength);
             return std::nullopt;
         }});
    *field = password;
    password->setObjectName(u"password"_s);
    auto *generate = new QToolButton;
    generate->setObjectName(u"generate"_s);
    generate->setAutoRaise(true);
    generate->setIcon(makeIcon(IconKind::Refresh));
    generate->setToolTip(u"Passwort generieren"_s);
    generate->setAccessibleName(u"Passwort generieren"_s);
    // A made password is shown, so that the clerk has it should the welcome mail not reach the customer.
    QObject::connect(generate, &QToolButton::clicked, password, [password] {
        password->setText(generateAccessPassword());
        password->lineEdit()->setEchoMode(QLineEdit::Normal);
    });
    auto *row = new QHBoxLayout;
    row->addWidget(password, 1);
    row->addWidget(generate, 0, Qt::AlignBottom);
    content->body()->addLayout(row);

    auto *window = customerDialogWindow(context, content);
    QPointer<DialogWindow> guard(window);
    // The buttons hold the bloc weakly, so the widgets do not prolong its life; a click after it
    // is gone sends nothing and still closes the dialog.
    std::weak_ptr<AddCustomerBloc> weak = bloc;
    auto *submit = new ContainerIconButton(
        {.onPressed =
             [guard, weak, password, email, store] {
                 // A true result means that the text was refused: the dialog stays open and no
                 // event is sent.
                 if (password->validate())
                     return;
                 const QString code = password->text();
                 // The address is the one passed in when the dialog opened, not the one in the
                 // customer's stored data. The event is queued before the window closes, and the
                 // result shows up in the bloc's state, not here.
                 if (const auto target = weak.lock())
                     target->add(add_customer::RegisterB2BCustomer{.store = store, .email = email, .code = code});
                 if (guard)
                     guard->accept();
             },
         .label = registered ? u"Speichern"_s : u"Registrieren"_s});
    submit->setObjectName(u"submit"_s);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(submit, 1);
    if (registered) {
        auto *resend = new QToolButton;
        resend->setObjectName(u"resend"_s);
        resend->setAutoRaise(true);
        resend->setIcon(makeIcon(IconKind::ArrowForward));
        resend->setToolTip(u"Willkommens-E-Mail\nerneut senden"_s);
        resend->setAccessibleName(u"Willkommens-E-Mail erneut senden"_s);
        // This path skips the password field altogether: nothing is validated, and a password
        // typed there is not part of the event.
        QObject::connect(resend, &QToolButton::clicked, window, [guard, weak, store] {
            if (const auto target = weak.lock())
                target->add(add_customer::SendWelcomeEmail{.store = store});
            if (guard)
                guard->accept();
        });
        buttons->addWidget(resend);
    }
    content->body()->addLayout(buttons);
    co_await runDialog(window);
}

QCoro::Task<> showUnsentPasswordDialog(QWidget *context, QString failure, QString password)
{
    auto *content = new CustomerDialogContent(
        u"Passwort an den Kunden weitergeben"_s,
        failure +
            u"\nDer Kunde ist als Geschäftskunde registriert. Geben Sie ihm sein Passwort selbst, es wird nicht noch "
            u"einmal angezeigt."_s);
    content->setObjectName(u"unsentPassword"_s);
    auto *shown = new CustomTextField({.label = u"Passwort des Kunden"_s});
    shown->setObjectName(u"password"_s);
    shown->setText(password);
    // Read-only keeps the password from being altered by mistake, while it can still be selected
    // and copied.
    shown->lineEdit()->setReadOnly(true);
    content->body()->addWidget(shown);
    auto *window = customerDialogWindow(context, content);
    QPointer<DialogWindow> guard(window);
    // The button's label makes the clerk confirm having noted the password; the click itself does
    // nothing but close the window.
    auto *done = new ContainerIconButton({.onPressed =
                                              [guard] {
                                                  if (guard)
                                                      guard->accept();
                                              },
                                          .label = u"Passwort notiert"_s});
    done->setObjectName(u"done"_s);
    content->body()->addWidget(done);
    // With the whole text selected beforehand, copying takes no further selecting.
    shown->lineEdit()->selectAll();
    co_await runDialog(window);
}

} // namespace corvalind

/*
 * Carries a failed mail as an exception with two texts, the German sentence for the user and a
 * longer line for the log, and maps each failure kind to its general sentence.
 */
#include "mail/mail_error.h"

namespace corvalind::mail {

// The log text is joined once and stored, because what() returns a pointer that must stay valid as
// long as the exception. "A" with detail "b" gives "A (b)"; an empty detail adds no brackets.
MailError::MailError(MailFailure failure, const QString &message, const QString &detail)
    : UserMessage(message)
    , m_failure(failure)
    , m_detail(detail)
    , m_logText(
          (detail.isEmpty() ? message : message + QStringLiteral(" (") + detail + QStringLiteral(")")).toStdString())
{ }

QString mailFailureText(MailFailure failure)
{
    // There is no default label, so a compiler can warn when a new kind has no case.
    switch (failure) {
    case MailFailure::invalidMessage:
        return QStringLiteral("Die E-Mail enthält ungültige Angaben");
    case MailFailure::noAddress:
        return QStringLiteral("Es ist keine E-Mail-Adresse hinterlegt");
    case MailFailure::connection:
        return QStringLiteral("Der Mailserver ist nicht erreichbar");
    case MailFailure::encryption:
        return QStringLiteral("Mit dem Mailserver konnte keine verschlüsselte Verbindung aufgebaut werden");
    case MailFailure::certificate:
        return QStringLiteral("Das Zertifikat des Mailservers ist nicht vertrauenswürdig");
    case MailFailure::authentication:
        return QStringLiteral("Die Anmeldung am Mailserver ist fehlgeschlagen. Benutzername oder Passwort ist falsch");
    case MailFailure::recipientRefused:
        return QStringLiteral("Der Mailserver hat den Empfänger abgelehnt");
    case MailFailure::timeout:
        return QStringLiteral("Der Mailserver hat nicht rechtzeitig geantwortet");
    case MailFailure::mailLibrary:
        return QStringLiteral("Die E-Mail konnte nicht gesendet werden, weil die Mail-Bibliothek dieses Computers "
                              "(libcurl) fehlt oder nicht geladen werden kann");
    // Shares the sentence after the switch, which also answers a value outside the enum.
    case MailFailure::other:
        break;
    }
    return QStringLiteral("Die E-Mail konnte nicht gesendet werden");
}

} // namespace corvalind::mail

#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace corvalind {

// Links to the outside workshop that submitted an estimate. The address and number come from the workshop's
// own form, so they are checked first and the link is built as a URL: nothing typed there can add recipients,
// a subject or an attachment to the mail client's call. None when the text is not a plain address or number.
std::optional<QUrl> mailtoLink(const QString &address);
std::optional<QUrl> telephoneLink(const QString &number);

// How the workshop's price is meant: "(Der Preis ist als Nettopreis zu verstehen)".
QString externalKvaPriceNote(bool netto);

} // namespace corvalind

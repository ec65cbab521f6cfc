#include "features/job_editor/blocs/kva/external_kva_contact.h"

#include <QRegularExpression>

namespace corvalind {

std::optional<QUrl> mailtoLink(const QString &address)
{
    // A local part and a domain of letters, digits and the usual marks; no blank, "?", "&", "%", "#" or ",",
    // each of which a mail client reads as the start of something else.
    static const QRegularExpression plainAddress(QStringLiteral(
        R"(^[A-Za-z0-9._+\-]+@[A-Za-z0-9](?:[A-Za-z0-9\-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9\-]*[A-Za-z0-9])?)*\.[A-Za-z]{2,}$)"));
    const QString trimmed = address.trimmed();
    if (trimmed.size() > 254 || !plainAddress.match(trimmed).hasMatch())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(trimmed, QUrl::DecodedMode);
    return url;
}

std::optional<QUrl> telephoneLink(const QString &number)
{
    // Blanks, "/", "-", "." and brackets are how people group digits; the link keeps only a leading "+" and
    // the digits.
    static const QRegularExpression grouping(QStringLiteral(R"([\s/().\-])"));
    static const QRegularExpression plainNumber(QStringLiteral(R"(^\+?[0-9]{3,20}$)"));
    QString digits = number.trimmed();
    digits.remove(grouping);
    if (!plainNumber.match(digits).hasMatch())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("tel"));
    url.setPath(digits, QUrl::DecodedMode);
    return url;
}

QString externalKvaPriceNote(bool netto)
{
    return QStringLiteral("(Der Preis ist als ") + (netto ? QStringLiteral("Netto") : QStringLiteral("Brutto")) +
        QStringLiteral("preis zu verstehen)");
}

} // namespace corvalind

/*
 * Builds the German text a customer signs on the pad. signatureDeclaration() composes the heading,
 * picks the items for handing a device in or getting it back, and adds the shop's notices that
 * apply to the job. releaseAmount() turns the free-text cost limit into a number, and the intake
 * items leave that line out when there is none.
 */
#include "features/signature_pad/blocs/signature_texts.h"
#include "core/utils/number_format.h"

#include "core/utils/text_utils.h"

#include <cmath>

namespace corvalind {

using namespace Qt::StringLiterals;

std::optional<double> releaseAmount(const QString &repairCost)
{
    QString text = repairCost.trimmed().toLower();
    // "euro" must go before "eur": the other way round, "150 euro" would become "150 o" and no
    // longer read as a number. Lower-casing first lets "EUR" and "Euro" match too.
    text.remove(u"€"_s).remove(u"euro"_s).remove(u"eur"_s);
    return readOptionalDecimal(text);
}

namespace {

QString quotedText(const QString &text) { return u"\""_s + text + u"\""_s; }

QString amountText(double amount)
{
    // QString::number() writes a point whatever the locale, so replacing it is enough: 1234.5
    // becomes "1234,50", without a thousands separator.
    return QString::number(amount, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

QStringList intakeItems(const Job &job, const QString &serialLabel)
{
    QStringList items;
    items << u"- Übergabe des Gerätes ("_s + job.modell + u") mit der "_s + serialLabel + u": "_s + job.imei +
            u" zur Reparatur "_s + errorListToString(job.error);
    if (!job.additions.isEmpty())
        items << u"- Für den Zeitraum der Reparatur in der Werkstatt verbleibendes Zubehör: "_s +
                quotedText(job.additions);
    if (const std::optional<double> amount = releaseAmount(job.repairCost))
        items << u"- Freigabe der Reparatur bis zu einem Betrag von: "_s + amountText(*amount) + u" €"_s;
    items << u"- Verarbeitung Ihrer persönlichen Daten nach DSGVO"_s;
    return items;
}

QStringList returnItems(const Job &job, const QString &serialLabel)
{
    QStringList items{u"- Rückerhalt des Gerätes mit der "_s + serialLabel + u": "_s + job.imei};
    if (!job.additions.isEmpty())
        items << u"- Für den Rückerhalt des Zubehörs: "_s + quotedText(job.additions);
    return items;
}

} // namespace

SignatureDeclaration signatureDeclaration(const JobToSign &request, const SignaturePadSettings &settings)
{
    SignatureDeclaration declaration;
    declaration.heading = u"Sie"_s;
    if (request.customerName && !request.customerName->isEmpty())
        declaration.heading += u"  ("_s + *request.customerName + u")"_s;
    declaration.heading += u" unterschreiben für:"_s;
    // A request without a job gets the heading alone, with no items and no notices.
    if (!request.job)
        return declaration;
    const Job &job = *request.job;
    const QString serialLabel = settings.showImei ? u"IMEI Nummer / Seriennummer"_s : u"Seriennummer"_s;
    // Only jobArchived means the device goes back to the customer; any other type is worded as an
    // intake.
    declaration.items = request.type == SignatureType::jobArchived ? returnItems(job, serialLabel)
                                                                   : intakeItems(job, serialLabel);
    for (const StoreNotice &notice : processNotices(settings.notices, job.deviceID, job.error))
        declaration.notices << notice.message;
    return declaration;
}

} // namespace corvalind

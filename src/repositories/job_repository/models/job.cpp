/*
 * Makes changed copies of a job and flattens jobs into rows for the CSV export. The copy passes
 * each changeable field through one of two helpers, depending on whether an explicit none may
 * clear it. The export writes a header row and then a row per job, with missing values as empty
 * cells and lists joined into a single cell. Header and rows are parallel lists that have to keep
 * the same order.
 */
#include "repositories/job_repository/models/job.h"

#include "repositories/common/copy_with.h"

namespace corvalind {

namespace {

// The plain text form of a stored map: "{key: value, ...}", lists as "[a, b]", none as "null".
QString mapText(const Json &value)
{
    // Each level calls mapText again for its items, so {"a": [1, "b"]} becomes "{a: [1, b]}".
    if (value.is_object()) {
        QStringList entries;
        for (const auto &[key, item] : value.items())
            entries.append(QString::fromStdString(key) + QStringLiteral(": ") + mapText(item));
        return u'{' + entries.join(QStringLiteral(", ")) + u'}';
    }
    if (value.is_array()) {
        QStringList items;
        for (const Json &item : value)
            items.append(mapText(item));
        return u'[' + items.join(QStringLiteral(", ")) + u']';
    }
    // Strings go in bare, without quotes or escapes, so the result is meant for reading and cannot
    // be parsed back reliably.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return dumpJsonString(value);
}

// Takes any item type with a toJson, here history entries and checklist items. No list and an
// empty list both give an empty text.
template <typename Item>
QString mapTexts(const std::optional<QList<Item>> &items)
{
    if (!items)
        return {};
    QStringList texts;
    for (const Item &item : *items)
        texts.append(mapText(item.toJson()));
    return texts.join(u',');
}

QString orEmpty(const std::optional<QString> &value) { return value.value_or(QString()); }

// A number stays a number in the variant. None becomes an empty text and not 0, so a missing
// rabatt can be told from one of 0.
QVariant numberOrEmpty(const std::optional<double> &value) { return value ? QVariant(*value) : QVariant(QString()); }

QString jaNein(bool value) { return value ? QStringLiteral("Ja") : QStringLiteral("Nein"); }

} // namespace

// Starts from a full copy, so fields that Changes does not list, such as error or notes, carry
// over and this job stays as it is. takeClearableChange serves the fields with a double optional
// in Changes: deliveryNote, externalKvaId, pin and storagePlaceId. A field added to Changes needs
// a line here with the helper that fits its type, or the change is silently ignored.
Job Job::copyWith(const Changes &c) const
{
    Job job = *this;
    takeChange(job.archived, c.archived);
    // customerId is optional in the job but a single optional in Changes, so it can be replaced
    // here but not cleared.
    takeChange(job.customerId, c.customerId);
    takeClearableChange(job.deliveryNote, c.deliveryNote);
    takeChange(job.deliveryService, c.deliveryService);
    takeClearableChange(job.externalKvaId, c.externalKvaId);
    takeChange(job.historie, c.historie);
    takeChange(job.id, c.id);
    takeChange(job.kvaData, c.kvaData);
    takeChange(job.loanerID, c.loanerID);
    takeChange(job.number, c.number);
    takeClearableChange(job.pin, c.pin);
    takeChange(job.returnCard, c.returnCard);
    takeChange(job.signatureIDCreated, c.signatureIDCreated);
    takeChange(job.signatureIDFinished, c.signatureIDFinished);
    takeChange(job.signedCreated, c.signedCreated);
    takeChange(job.signedFinished, c.signedFinished);
    // status and statusId change independently; a caller who sets one has to set the other as well
    // if they are to agree.
    takeChange(job.status, c.status);
    takeChange(job.statusId, c.statusId);
    takeChange(job.storage, c.storage);
    takeClearableChange(job.storagePlaceId, c.storagePlaceId);
    takeChange(job.trackingNumber, c.trackingNumber);
    takeChange(job.usedParts, c.usedParts);
    return job;
}

// An empty list of jobs gives just the header row. No job is filtered out, so one marked
// unreadable gets a row too.
CsvRows Job::toCsvRows(const QList<Job> &jobs)
{
    CsvRows rows;
    CsvRow header;
    // The order has to match the CsvRow below: a column added, removed or moved here needs the
    // same change there, or values land under the wrong heading. The keys contain umlauts, hence
    // fromUtf8; "Farbe" becomes the heading "auftrag-Farbe".
    for (const char *key : {"Nummer",
                            "KundenId",
                            "StatusId",
                            "LagerfachId",
                            "Notizen",
                            "AbwicklungId",
                            "MitarbeiterId",
                            "Gerätegruppe",
                            "Gerätehersteller",
                            "Gerätemodell",
                            "GeräteId",
                            "Farbe",
                            "IMEI_SN",
                            "Zubehör",
                            "ZustandId",
                            "Zustandsergänzung",
                            "Code",
                            "Fehler",
                            "Fehlerergänzung",
                            "interne_notizen",
                            "historie",
                            "reparaturkosten",
                            "checklist",
                            "leihgerätID",
                            "unterschriftAbgegeben",
                            "unterschriftZurückerhalten",
                            "unterschriftAbgegeben_ID",
                            "unterschriftZurückerhalten_ID",
                            "benutzte_Teile",
                            "gemerkte_Teile",
                            "rabatt",
                            "returnCard",
                            "filialId",
                            "referenz",
                            "wartungsId",
                            "vorraussichtlicher_Preis",
                            "ID"})
        header.append(QStringLiteral("auftrag-") + QString::fromUtf8(key));
    rows.append(header);
    for (const Job &job : jobs) {
        // Of each fault only the name is exported, joined without a space: "Display" and "Akku"
        // give "Display,Akku".
        QStringList faults;
        for (const Error &fault : job.error)
            faults.append(fault.name);
        // Customer, status, storage place and condition are exported as ids, not as the labels the
        // job also holds.
        rows.append(CsvRow{job.number,
                           orEmpty(job.customerId),
                           orEmpty(job.statusId),
                           orEmpty(job.storagePlaceId),
                           job.notes,
                           orEmpty(job.process),
                           orEmpty(job.worker),
                           job.group,
                           job.manufacturer,
                           job.modell,
                           orEmpty(job.deviceID),
                           job.color,
                           job.imei,
                           job.additions,
                           orEmpty(job.conditionID),
                           job.conditionNotes,
                           job.code,
                           faults.join(u','),
                           job.errorNotes,
                           job.internalNotes,
                           mapTexts(job.historie),
                           job.repairCost,
                           mapTexts(job.checklist),
                           job.loanerID,
                           jaNein(job.signedCreated),
                           jaNein(job.signedFinished),
                           job.signatureIDCreated,
                           job.signatureIDFinished,
                           job.usedParts.join(u','),
                           job.storedParts.join(u','),
                           numberOrEmpty(job.rabatt),
                           orEmpty(job.returnCard),
                           job.branchID,
                           orEmpty(job.reference),
                           orEmpty(job.maintenanceID),
                           numberOrEmpty(job.jobSum),
                           job.id});
    }
    return rows;
}

} // namespace corvalind

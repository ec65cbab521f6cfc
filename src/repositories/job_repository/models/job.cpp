#include "repositories/job_repository/models/job.h"

namespace corvalind {

namespace {

template<typename T>
void take(T &field, const std::optional<T> &change)
{
    if (change)
        field = *change;
}
template<typename T>
void take(std::optional<T> &field, const std::optional<T> &change)
{
    if (change)
        field = *change;
}
template<typename T>
void takeClearable(std::optional<T> &field, const std::optional<std::optional<T>> &change)
{
    if (change)
        field = *change;
}

// The plain text form of a stored map: "{key: value, ...}", lists as "[a, b]", none as "null".
QString mapText(const Json &value)
{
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
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return dumpJsonString(value);
}

template<typename Item>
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

QVariant numberOrEmpty(const std::optional<double> &value) { return value ? QVariant(*value) : QVariant(QString()); }

QString jaNein(bool value) { return value ? QStringLiteral("Ja") : QStringLiteral("Nein"); }

} // namespace

Job Job::copyWith(const Changes &c) const
{
    Job job = *this;
    take(job.archived, c.archived);
    take(job.customerId, c.customerId);
    takeClearable(job.deliveryNote, c.deliveryNote);
    take(job.deliveryService, c.deliveryService);
    takeClearable(job.externalKvaId, c.externalKvaId);
    take(job.historie, c.historie);
    take(job.id, c.id);
    take(job.kvaData, c.kvaData);
    take(job.loanerID, c.loanerID);
    take(job.number, c.number);
    takeClearable(job.pin, c.pin);
    take(job.returnCard, c.returnCard);
    take(job.signatureIDCreated, c.signatureIDCreated);
    take(job.signatureIDFinished, c.signatureIDFinished);
    take(job.signedCreated, c.signedCreated);
    take(job.signedFinished, c.signedFinished);
    take(job.status, c.status);
    take(job.statusId, c.statusId);
    take(job.storage, c.storage);
    takeClearable(job.storagePlaceId, c.storagePlaceId);
    take(job.trackingNumber, c.trackingNumber);
    take(job.usedParts, c.usedParts);
    return job;
}

CsvRows Job::toCsvRows(const QList<Job> &jobs)
{
    CsvRows rows;
    CsvRow header;
    for (const char *key :
         {"Nummer", "KundenId", "StatusId", "LagerfachId", "Notizen", "AbwicklungId", "MitarbeiterId",
          "Gerätegruppe", "Gerätehersteller", "Gerätemodell", "GeräteId", "Farbe", "IMEI_SN", "Zubehör", "ZustandId",
          "Zustandsergänzung", "Code", "Fehler", "Fehlerergänzung", "interne_notizen", "historie", "reparaturkosten",
          "checklist", "leihgerätID", "unterschriftAbgegeben", "unterschriftZurückerhalten",
          "unterschriftAbgegeben_ID", "unterschriftZurückerhalten_ID", "benutzte_Teile", "gemerkte_Teile", "rabatt",
          "returnCard", "filialId", "referenz", "wartungsId", "vorraussichtlicher_Preis", "ID"})
        header.append(QStringLiteral("auftrag-") + QString::fromUtf8(key));
    rows.append(header);
    for (const Job &job : jobs) {
        QStringList faults;
        for (const Error &fault : job.error)
            faults.append(fault.name);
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

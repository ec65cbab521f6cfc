#pragma once

#include "core/utils/file_output.h"
#include "repositories/error_repository/models/error.h"
#include "repositories/job_repository/models/delivery_note.h"
#include "repositories/job_repository/models/extra_field_value.h"
#include "repositories/job_repository/models/job_historie.h"
#include "repositories/kva_repository/models/kva.h"
#include "repositories/status_repository/models/status.h"
#include "repositories/store_repository/models/checklist_item.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvalind {

// A repair job, the central record.
struct Job
{
    QString number;
    QString customer; // the customer's one-line label; the snapshot itself is written anew on each save
    std::optional<Status> status; // resolved by the caller, never stored
    std::optional<QString> statusName;
    QString storage;
    QString notes;
    std::optional<QString> worker; // user id
    QString group;
    QString manufacturer;
    QString modell;
    QString color;
    QString imei;
    QString additions;
    QString condition;
    QString conditionNotes;
    QString code; // device lock code
    QList<Error> error;
    QString errorNotes;
    bool kva = false;
    QString kvaFrom;
    std::optional<QList<Kva>> kvaData; // as the editor loaded them; never stored
    QString internalNotes;
    std::optional<QList<JobHistorie>> historie; // newest first
    QString repairCost;
    std::optional<QList<ChecklistItem>> checklist;
    QString loanerID;
    bool signedCreated = false;
    bool signedFinished = false;
    QString signatureIDCreated;
    QString signatureIDFinished;
    QString branchID;
    QStringList usedParts;
    QStringList storedParts;
    std::optional<double> rabatt;
    std::optional<QString> returnCard;
    bool externalAccess = false; // as read; the stored key follows the delivery note
    std::optional<qint64> pin;
    std::optional<QString> externalKvaId;
    std::optional<DeliveryNote> deliveryNote;
    std::optional<QString> reference;
    std::optional<QString> maintenanceID;
    bool archived = false;
    std::optional<QString> customerId;
    std::optional<QString> statusId;
    std::optional<QString> deviceID;
    std::optional<QString> storagePlaceId;
    std::optional<QString> conditionID;
    std::optional<QString> process;
    std::optional<QString> trackingNumber;
    std::optional<QString> deliveryService;
    std::optional<double> jobSum;
    std::optional<QList<ExtraFieldValue>> extraFields;
    QString id;
    QDateTime updatedAt;
    QDateTime createdAt;
    // Why the stored document could not be read; such a job is listed as a marked row and opens nothing.
    std::optional<QString> unreadable;

    // A field left out is kept; so is one given as none, except for the four clearable fields, where
    // an explicit none clears (`{.storagePlaceId = std::optional<QString>()}`).
    struct Changes
    {
        std::optional<bool> archived{};
        std::optional<QString> customerId{};
        std::optional<std::optional<DeliveryNote>> deliveryNote{};
        std::optional<QString> deliveryService{};
        std::optional<std::optional<QString>> externalKvaId{};
        std::optional<QList<JobHistorie>> historie{};
        std::optional<QString> id{};
        std::optional<QList<Kva>> kvaData{};
        std::optional<QString> loanerID{};
        std::optional<QString> number{};
        std::optional<std::optional<qint64>> pin{};
        std::optional<QString> returnCard{};
        std::optional<QString> signatureIDCreated{};
        std::optional<QString> signatureIDFinished{};
        std::optional<bool> signedCreated{};
        std::optional<bool> signedFinished{};
        std::optional<Status> status{};
        std::optional<QString> statusId{};
        std::optional<QString> storage{};
        std::optional<std::optional<QString>> storagePlaceId{};
        std::optional<QString> trackingNumber{};
        std::optional<QStringList> usedParts{};
    };
    Job copyWith(const Changes &changes) const;

    // The job export: a header of 37 German column keys, one row per job.
    static CsvRows toCsvRows(const QList<Job> &jobs);

    bool operator==(const Job &) const = default;
};

} // namespace corvalind

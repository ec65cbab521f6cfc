/*
 * Converts between the editor's state, the texts typed into its form and the job that is saved,
 * with free functions that keep no state of their own. formTextsOf fills the form from a stored
 * job and buildJobForSaving goes the other way. The repair limit passes through approvalLimit for
 * display, saving and the price chip alike, which keeps "no limit" apart from a limit of 0
 * everywhere. The remaining functions pick prices, titles, the acting worker and the tiles on
 * offer.
 */
#include "features/job_editor/screens/add_job/add_job_form_rules.h"
#include "core/utils/number_format.h"

#include "repositories/common/money_sums.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalind::add_job_form {

namespace {

constexpr int kTileWidth = 430;

QString twoDecimals(double value, QChar decimalPoint)
{
    // QString::number ignores the locale and writes a point without grouping, so one replacement
    // is enough: 1234.5 with a comma gives "1234,50".
    QString text = QString::number(value, 'f', 2);
    text.replace(u'.', decimalPoint);
    return text;
}

} // namespace

double readRepairLimit(const QString &text) { return readDecimal(text); }

std::optional<double> approvalLimit(const QString &text)
{
    // Blank text has to be caught before reading, since it would otherwise read as 0 and turn "no
    // limit" into a limit of 0. Spaces alone count as blank.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return readRepairLimit(text);
}

QString repairLimitText(const QString &typed)
{
    const std::optional<double> limit = approvalLimit(typed);
    return limit ? twoDecimals(*limit, u',') : QString();
}

QString repairCostForSaving(const QString &typed)
{
    const std::optional<double> limit = approvalLimit(typed);
    return limit ? twoDecimals(*limit, u'.') : QString();
}

// The presence of a code decides, even if its text is empty; no customer at all counts as private.
bool isBusinessCustomer(const std::optional<Customer> &customer) { return customer && customer->code.has_value(); }

double shownJobSum(const AddJobState &state)
{
    return expectedJobPrice(state.jobSum, state.device, state.errors, isBusinessCustomer(state.customer));
}

PriceChipLook priceChipLook(double sum, const QString &repairLimit)
{
    PriceChipLook look;
    look.text = twoDecimals(sum, u',') + u" €"_s;
    look.tooltip = u"Preis der Reparatur. (Klicken um zu bearbeiten)\nPreis wird auf dem Auftrag und online "
                   "angezeigt\n\n"_s;
    const std::optional<double> limit = approvalLimit(repairLimit);
    // Without a positive sum or a limit there is nothing to compare, so the tone stays none and
    // the tooltip keeps only its general text.
    if (sum <= 0 || !limit)
        return look;
    // Only a sum strictly above the limit is red: with a limit of "100", 120 is red and 100 is
    // green.
    if (sum > *limit) {
        look.tone = PriceTone::red;
        look.tooltip += u"Der aktuelle Preis ist höher als die Freigabe"_s;
    } else {
        look.tone = PriceTone::green;
        look.tooltip += u"Der aktuelle Preis ist unter der Freigabe"_s;
    }
    return look;
}

std::optional<double> faultChipPrice(const std::optional<Device> &device, const Error &fault, bool business)
{
    if (!device || !device->errorPrices)
        return std::nullopt;
    const auto &prices = *device->errorPrices;
    const auto entry = std::find_if(prices.cbegin(), prices.cend(),
                                    [&](const ErrorPrice &price) { return price.error == fault.id; });
    if (entry == prices.cend())
        return std::nullopt;
    // A missing business price does not fall back to the private one; the chip then shows no
    // price.
    const std::optional<double> price = business ? entry->repairPriceB2B : entry->repairPrice;
    if (!price || *price == 0.0)
        return std::nullopt;
    return price;
}

QString faultDescription(bool business)
{
    // The "n" is joined directly to the customer kind to form its German plural, so the name must
    // be a word that takes this ending.
    return u"Die angezeigten Preise gelten für "_s + customerKindName(business) +
        u"n, da ein entsprechender Kunde ausgewählt wurde."_s;
}

QString editorTitle(const std::optional<Job> &job, bool mobile)
{
    QString title = u"Auftrag "_s;
    if (!mobile && job)
        title += job->number + u' ';
    return title + (job ? u"bearbeiten"_s : u"anlegen"_s);
}

Worker actingWorker(const MyUser &user, const std::optional<QList<Worker>> &workers, const QString &storeId)
{
    // The list may be absent or may not contain the user; both cases end in the worker made from
    // the user below.
    if (workers) {
        const auto own = std::find_if(workers->cbegin(), workers->cend(),
                                      [&](const Worker &worker) { return worker.id == user.id; });
        if (own != workers->cend())
            return *own;
    }
    return user.toWorker(storeId);
}

std::optional<Customer> quickModeCustomer(bool quickMode, const QuickCustomerTexts &texts, const QDateTime &now)
{
    if (!quickMode)
        return std::nullopt;
    Customer customer = Customer::empty();
    // Number, id and parent customers are cleared whatever the empty template holds, so the record
    // carries no identity of an existing customer.
    customer.number.clear();
    customer.firstName = texts.firstName;
    customer.lastName = texts.lastName;
    customer.street = texts.street;
    customer.plz = texts.plz;
    customer.city = texts.city;
    customer.telephone = texts.telephone;
    customer.email = texts.email;
    customer.category = u"Kunde"_s;
    customer.parentCustomers.clear();
    customer.id.clear();
    customer.createdAt = now;
    customer.updatedAt = now;
    return customer;
}

Job buildJobForSaving(const AddJobState &state, const JobFormTexts &texts, const Store &store,
                      const QList<ExtraFieldValue> &extraFields, const QDateTime &now)
{
    // What the form does not show stays as stored; a new job starts from nothing.
    const Job stored = state.job.value_or(Job{});
    // Starts from defaults rather than from a copy of the stored job, so a field added to Job
    // keeps its default on saving unless it is assigned here.
    Job job;
    job.number = stored.number;
    job.kvaFrom = stored.kvaFrom;
    job.internalNotes = stored.internalNotes;
    job.storedParts = stored.storedParts;
    job.rabatt = stored.rabatt;
    job.externalKvaId = stored.externalKvaId;
    job.signedCreated = stored.signedCreated;
    job.signedFinished = stored.signedFinished;
    job.signatureIDCreated = stored.signatureIDCreated;
    job.signatureIDFinished = stored.signatureIDFinished;
    job.trackingNumber = stored.trackingNumber;
    job.deliveryService = stored.deliveryService;
    job.kvaData = stored.kvaData;
    job.id = stored.id;
    // A stored job stays in its branch whoever saves it; a new one belongs to the branch of who creates it.
    if (state.job)
        job.branchID = stored.branchID;
    else if (state.myUser.branch)
        job.branchID = state.myUser.branch->id;

    if (state.statusElement) {
        // Status, name and id are taken from the same element so that they cannot disagree;
        // without an element all three keep their defaults.
        job.status = state.statusElement;
        job.statusName = state.statusElement->name;
        job.statusId = state.statusElement->id;
    }
    // A chosen place is ignored when the store does not use storage places.
    if (store.useStoragePlaces && state.storagePlace) {
        job.storage = state.storagePlace->name;
        job.storagePlaceId = state.storagePlace->id;
    }
    if (state.worker)
        job.worker = state.worker->id;
    if (state.device) {
        job.group = state.device->group;
        job.manufacturer = state.device->manufacturer;
        job.modell = state.device->modell;
        job.deviceID = state.device->id;
    }
    if (state.condition) {
        job.condition = state.condition->name;
        job.conditionID = state.condition->id;
    }
    if (state.process)
        job.process = state.process->id;

    job.notes = texts.notes;
    job.color = texts.color;
    job.additions = texts.additions;
    job.conditionNotes = texts.conditionNotes;
    job.code = texts.code;
    job.errorNotes = texts.errorNotes;
    job.reference = texts.reference;
    job.repairCost = repairCostForSaving(texts.repairLimit);
    job.imei = state.imeiController ? state.imeiController->text() : QString();
    const QString returnCard = state.returnCardController ? state.returnCardController->text() : QString();
    if (!returnCard.isEmpty())
        job.returnCard = returnCard;

    job.error = state.errors;
    job.kva = state.kvaData.has_value();
    job.historie = state.jobHistorie;
    job.checklist = state.checklistItems;
    job.loanerID = state.loaner ? state.loaner->id : QString();
    job.usedParts = state.individualParts;
    job.externalAccess = false;
    job.pin = state.pin;
    job.deliveryNote = state.deliveryNote;
    // A maintenance in the state wins, else the stored id stays. The explicit optional gives both
    // branches the same type.
    job.maintenanceID = state.maintenance ? std::optional(state.maintenance->id) : stored.maintenanceID;
    job.archived = false;
    // The stored customer takes precedence; the state's customer is used only when the stored job
    // has none, as with a new job.
    job.customerId = stored.customerId;
    if (!job.customerId && state.customer)
        job.customerId = state.customer->id;
    job.jobSum = state.jobSum;
    job.extraFields = extraFields;
    job.createdAt = now;
    job.updatedAt = now;
    return job;
}

JobFormTexts formTextsOf(const AddJobState &state)
{
    JobFormTexts texts;
    if (!state.job) {
        // A copy has no job of its own yet, so only its notes are prefilled, pointing to the
        // source, such as "Auftragsreferenz: 1042".
        if (state.status == AddJobStatus::copy && state.referencedJob)
            texts.notes = u"Auftragsreferenz: "_s + state.referencedJob->number;
        return texts;
    }
    const Job &job = *state.job;
    texts.notes = job.notes;
    texts.reference = job.reference.value_or(QString());
    texts.color = job.color;
    texts.additions = job.additions;
    texts.conditionNotes = job.conditionNotes;
    texts.code = job.code;
    texts.errorNotes = job.errorNotes;
    // An empty stored cost leaves the field empty, while a limit of 0, stored as "0.00", comes
    // back as "0,00".
    if (!job.repairCost.isEmpty())
        texts.repairLimit = repairLimitText(job.repairCost);
    return texts;
}

QList<SecondaryTile> secondaryTiles(const std::optional<Job> &job, const Store &store)
{
    // The order of appending is the order of the tiles. An unsaved job gets the checklist alone;
    // an archived one lacks the loaner and the sending of the device.
    QList<SecondaryTile> tiles{SecondaryTile::checklist};
    if (!job)
        return tiles;
    tiles << SecondaryTile::estimate;
    if (!job->archived)
        tiles << SecondaryTile::loaner << SecondaryTile::sendDevice;
    tiles << SecondaryTile::invoice << SecondaryTile::copy;
    if (store.enableMaintenance)
        tiles << SecondaryTile::maintenance;
    return tiles;
}

QString secondaryTileTitle(SecondaryTile tile)
{
    switch (tile) {
    case SecondaryTile::checklist:
        return u"Wareneingangs- / ausgangsprüfung"_s;
    case SecondaryTile::estimate:
        return u"Kostenvoranschlag"_s;
    case SecondaryTile::loaner:
        return u"Leihgerät"_s;
    case SecondaryTile::sendDevice:
        return u"Gerät einsenden"_s;
    case SecondaryTile::invoice:
        return u"Rechnung anlegen"_s;
    case SecondaryTile::copy:
        return u"Auftrag kopieren"_s;
    case SecondaryTile::maintenance:
        return u"Wartung konfigurieren"_s;
    }
    // Reached only by a value outside the enum. Leaving out a default case lets compilers warn
    // when a new tile has no title.
    return {};
}

// Integer division counts the whole tiles that fit: 1000 / 430 gives 2, and 400 gives 0, which is
// raised to 1. The inner max keeps the upper bound at 1 or more when there are no tiles, as
// std::clamp is undefined if the upper bound is below the lower.
int secondaryColumns(int width, int tiles) { return std::clamp(width / kTileWidth, 1, std::max(1, tiles)); }

} // namespace corvalind::add_job_form

#pragma once

#include "features/job_editor/blocs/add_job/add_job_state.h"
#include "repositories/job_repository/models/extra_field_value.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The rules of the job editor's form that need no widget: how its texts are read and written, how the job
// for saving is put together and which actions a job offers.
namespace corvalind::add_job_form {

// The repair limit ("Reparaturfreigabe bis") as typed, read with a comma as the decimal point; a text that is
// no number reads as 0.
double readRepairLimit(const QString &text);
// The limit the price is held against: none for an empty field (the customer set no limit), else the text
// read as above.
std::optional<double> approvalLimit(const QString &text);
// The limit as the field shows it after editing: two decimals and a decimal comma ("12,5" -> "12,50"); an
// empty field stays empty (no limit).
QString repairLimitText(const QString &typed);
// The limit as the job stores it: two decimals and a decimal point ("12,5" -> "12.50"); no limit is stored as
// the empty text, not as 0.
QString repairCostForSaving(const QString &typed);

// The price of the repair the editor shows: the price set by hand, else the device's prices for the chosen
// faults (business prices for a customer with a business code), else 0 without a device.
double shownJobSum(const AddJobState &state);
bool isBusinessCustomer(const std::optional<Customer> &customer);

// The price chip before the faults: uncoloured at 0 and without a repair limit, red above the limit, green at
// or below it.
enum class PriceTone { none, green, red };
struct PriceChipLook
{
    QString text; // "120,00 €"
    PriceTone tone = PriceTone::none;
    QString tooltip;
};
PriceChipLook priceChipLook(double sum, const QString &repairLimit);

// The price a fault chip shows on the chosen device: the business or the private price of the device's
// entry for the fault; none without a device, without an entry or for a price of 0.
std::optional<double> faultChipPrice(const std::optional<Device> &device, const Error &fault, bool business);
// The line under "Fehler" saying which prices the chips show.
QString faultDescription(bool business);

// "Auftrag anlegen", "Auftrag bearbeiten", or on the desktop "Auftrag 1042 bearbeiten".
QString editorTitle(const std::optional<Job> &job, bool mobile);

// Who acts when the editor saves: the store's worker record of the signed-in user, else the user as a worker.
Worker actingWorker(const MyUser &user, const std::optional<QList<Worker>> &workers, const QString &storeId);

// The short customer form of quick mode, as typed.
struct QuickCustomerTexts
{
    QString firstName;
    QString lastName;
    QString street;
    QString plz;
    QString city;
    QString telephone;
    QString email;
};
// The customer quick mode creates with the job; none outside quick mode.
std::optional<Customer> quickModeCustomer(bool quickMode, const QuickCustomerTexts &texts, const QDateTime &now);

// The texts of the form's free fields, as the job stores them.
struct JobFormTexts
{
    QString notes;
    QString reference;
    QString color;
    QString additions;
    QString conditionNotes;
    QString code; // the device's lock code: it never reaches a log line
    QString errorNotes;
    QString repairLimit;
};

// The job the form saves: the editor's choices and texts over the stored job. Fields the editor does not show
// (the outside estimate link, internal notes, stored parts, discount, who asked for the estimate) and the
// branch of a stored job are carried over, so a save from the form never erases what others wrote there.
Job buildJobForSaving(const AddJobState &state, const JobFormTexts &texts, const Store &store,
                      const QList<ExtraFieldValue> &extraFields, const QDateTime &now);

// The form's texts as the state's job fills them when it is opened or copied.
JobFormTexts formTextsOf(const AddJobState &state);

// The secondary actions below the form, in their order.
enum class SecondaryTile { checklist, estimate, loaner, sendDevice, invoice, copy, maintenance };
QList<SecondaryTile> secondaryTiles(const std::optional<Job> &job, const Store &store);
QString secondaryTileTitle(SecondaryTile tile);
// Columns of the tile grid: whole multiples of 430 in `width`, at least one and no more than there are tiles.
int secondaryColumns(int width, int tiles);

} // namespace corvalind::add_job_form

#pragma once

#include "bloc/bloc.h"
#include "repositories/device_repository/device_repo.h"
#include "repositories/loaner_repository/loaner_repo.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

enum class AddLoanerStatus { initial, loading, loaded, saved, deleted, error };

// The loaner editor: the loaner being edited (after a save, the loaner as the backend stored it), its catalogue
// device, the history as edited on the page and the history it was opened with (or last saved as), against which
// the page's changes are applied to the stored history on save. With `messageOverride` the message is the whole
// notice, else it is the detail of the save failure's notice.
struct AddLoanerState
{
    AddLoanerStatus status = AddLoanerStatus::initial;
    std::optional<Loaner> loaner{};
    std::optional<Device> device{};
    QList<JobHistorie> loanerHistorie{};
    QList<JobHistorie> storedHistorie{};
    bool messageOverride = false;
    std::optional<QString> message{};

    bool operator==(const AddLoanerState &) const = default;
};

namespace add_loaner {
struct LoadDevices
{ };
// None keeps the chosen device.
struct ChangeDevice
{
    std::optional<Device> device;
};
struct AddHistorieLoaner
{
    JobHistorie entry;
};
struct EditHistorieLoaner
{
    JobHistorie entry;
    int index = 0;
};
struct RemoveHistorieLoaner
{
    int index = 0;
};
// Name, device and serial of the form with the page's history; the hand-out link is never written here.
struct AddLoaner
{
    Loaner loaner;
};
struct EditLoaner
{
    Loaner loaner;
};
struct DeleteLoaner
{
    Loaner loaner;
};
} // namespace add_loaner

using AddLoanerEvent = std::variant<add_loaner::LoadDevices, add_loaner::ChangeDevice, add_loaner::AddHistorieLoaner,
                                    add_loaner::EditHistorieLoaner, add_loaner::RemoveHistorieLoaner,
                                    add_loaner::AddLoaner, add_loaner::EditLoaner, add_loaner::DeleteLoaner>;

// Creates, changes and deletes one loaner. A save never undoes a hand-out or return the job editor recorded
// while the page was open: it writes only the editor's own fields and applies the page's history changes to the
// stored history.
class AddLoanerBloc : public Bloc<AddLoanerEvent, AddLoanerState>
{
public:
    AddLoanerBloc(std::optional<Loaner> loaner, std::shared_ptr<DeviceRepository> devices,
                  std::shared_ptr<LoanerRepository> loaners);

    const std::shared_ptr<DeviceRepository> &devices() const { return m_devices; }

private:
    QCoro::Task<> onLoadDevices(add_loaner::LoadDevices event);
    void onChangeDevice(const add_loaner::ChangeDevice &event);
    void onAddEntry(const add_loaner::AddHistorieLoaner &event);
    void onEditEntry(const add_loaner::EditHistorieLoaner &event);
    void onRemoveEntry(const add_loaner::RemoveHistorieLoaner &event);
    QCoro::Task<> onAdd(add_loaner::AddLoaner event);
    QCoro::Task<> onEdit(add_loaner::EditLoaner event);
    QCoro::Task<> onDelete(add_loaner::DeleteLoaner event);
    QCoro::Task<> save(Loaner loaner, bool create);
    QCoro::Task<std::optional<Device>> findDevice(Loaner loaner);
    void emitHistory(QList<JobHistorie> history);
    void emitStatus(AddLoanerStatus status);
    void emitFailure(std::optional<QString> message, bool messageOverride);

    std::shared_ptr<DeviceRepository> m_devices;
    std::shared_ptr<LoanerRepository> m_loaners;
};

namespace add_loaner_texts {
inline const QString kSaved = QStringLiteral("das Leihgerät wurde erfolgreich gespeichert");
QString deleteFailed(const std::optional<QString> &detail);
QString deviceNotLoaded(const std::optional<QString> &detail);
} // namespace add_loaner_texts

} // namespace corvalind

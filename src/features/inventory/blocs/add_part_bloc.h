#pragma once

#include "bloc/bloc.h"
#include "repositories/device_repository/device_repo.h"
#include "repositories/part_repository/part_repo.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

enum class AddPartStatus { initial, loading, loaded, saved, error };

// The entry of a delivery, or of new products without one: entry i is parts[i] with partsCount[i] pieces,
// fitting devices[i]. A product of an entry that is not stored yet has the id "".
struct AddPartState
{
    AddPartStatus status = AddPartStatus::initial;
    QList<Tax> taxes{};
    std::optional<QList<IndividualPart>> individualParts{}; // the pieces of the last save
    bool delivery = true;
    std::optional<QDateTime> orderedOn{};
    std::optional<QDateTime> deliveredOn{};
    QList<Part> parts{};
    QList<qint64> partsCount{};
    QList<QList<Device>> devices{};
    std::optional<QString> deliveryNoteFile{}; // the chosen delivery note's path
    std::optional<QByteArray> deliveryNoteBytes{};
    std::optional<QString> labelFile{}; // the label document of the last save, to be opened
    std::optional<QString> message{};
    bool messageOverride = false; // the page shows `message` as it stands

    bool operator==(const AddPartState &) const = default;
};

namespace add_part {
// The product form's result: a new entry (no index) or entry `index` replaced.
struct PartChanged
{
    Part part;
    qint64 count = 1;
    QList<Device> devices{};
    std::optional<int> index{};
};
struct ChangeData
{
    std::optional<QDateTime> orderedOn{};
    std::optional<QDateTime> deliveredOn{};
};
// The picked delivery note's path; none when the picker was cancelled.
struct ChangedDeliveryNotePdf
{
    std::optional<QString> path{};
};
struct RemovePartFromDelivery
{
    int index = 0;
};
struct AddDelivery
{
    QString supplier;
    QString deliveryNoteNumber;
};
struct GenerateNewPartLabelPdf
{
    QList<PartLabelWrapper> labels;
};
} // namespace add_part

using AddPartEvent =
    std::variant<add_part::PartChanged, add_part::ChangeData, add_part::ChangedDeliveryNotePdf,
                 add_part::RemovePartFromDelivery, add_part::AddDelivery, add_part::GenerateNewPartLabelPdf>;

namespace add_part_texts {
inline constexpr qint64 kMaxDeliveryNoteBytes = 1048576;
inline const QString kNoteTooLarge = QStringLiteral(
    "Die Datei ist zu groß. Wählen Sie eine Datei mit einer Größe von unter 1 MB aus");
inline const QString kNoteUnreadable = QStringLiteral("Die Datei konnte nicht gelesen werden");
inline const QString kNoPieces = QStringLiteral("Die Lieferung enthält keine Teile");
inline const QString kLabelsNotSaved = QStringLiteral("Die Etiketten konnten nicht gespeichert werden");
inline const QString kSaveFailed = QStringLiteral("Die Lieferung konnte nicht gespeichert werden");
// "Fehler bei der PDF Erstellung (<reason>)"
QString labelsFailed(const QString &reason);
} // namespace add_part_texts

// Saves the label document of the pieces (one label each) and answers its path; throws when it cannot.
using PrintPartLabels = std::function<QString(const QList<PartLabelWrapper> &labels)>;

// The state holder of the delivery entry. A save the user repeats after a failure finishes the earlier
// attempt: every entry's new product and pieces are named before the first attempt, and the uploaded note
// is kept, so nothing is stored twice. After a successful save the page starts a new, empty delivery.
class AddPartBloc : public Bloc<AddPartEvent, AddPartState>
{
public:
    AddPartBloc(bool delivery, std::shared_ptr<DeviceRepository> devices, std::shared_ptr<PartRepository> parts,
                QList<Tax> taxes, PrintPartLabels printLabels);

    const std::shared_ptr<DeviceRepository> &deviceRepository() const { return m_devices; }
    const std::shared_ptr<PartRepository> &partRepository() const { return m_parts; }

private:
    void onPartChanged(const add_part::PartChanged &event);
    void onChangeData(const add_part::ChangeData &event);
    void onDeliveryNote(const add_part::ChangedDeliveryNotePdf &event);
    void onRemove(const add_part::RemovePartFromDelivery &event);
    QCoro::Task<> onSave(add_part::AddDelivery event);
    void onLabels(const add_part::GenerateNewPartLabelPdf &event);

    AddPartState with(AddPartStatus status) const;
    void fail(const QString &message, bool override);
    // Names the pieces of entry i: the ones named before stay, so a retry finds them.
    void namePieces(qsizetype index, qint64 count);
    static QList<PartLabelWrapper> labelsFor(const DeliveryResult &stored, const QList<QList<Device>> &devices);
    // An empty entry that keeps the pieces just stored; the entries' names are forgotten.
    void startNewDelivery(QList<IndividualPart> pieces);

    std::shared_ptr<DeviceRepository> m_devices;
    std::shared_ptr<PartRepository> m_parts;
    PrintPartLabels m_printLabels;
    QStringList m_newPartIds; // per entry: the name of its product when it is new
    QList<QStringList> m_pieceIds; // per entry: the names of its pieces
    std::optional<QString> m_uploadedNoteId; // the chosen note, once stored
    bool m_saving = false;
};

} // namespace corvalind

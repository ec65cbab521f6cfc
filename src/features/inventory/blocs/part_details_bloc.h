#pragma once

#include "bloc/bloc.h"
#include "features/inventory/blocs/add_part_bloc.h"
#include "repositories/device_repository/device_repo.h"
#include "repositories/part_repository/part_repo.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

enum class PartDetailsStatus { initial, loading, loadingIndividualParts, loaded, saved, error };

// One product with its pieces (product mode), or the pieces of one delivery (delivery mode).
struct PartDetailsState
{
    PartDetailsStatus status = PartDetailsStatus::initial;
    QList<Tax> taxes{};
    std::optional<Part> part{};
    qint64 totalCount = 0; // product mode: its pieces in both states that match the search
    qint64 documentCount = 0; // the pieces of the list being paged
    QList<Part> parts{}; // delivery mode: the product of each listed piece
    std::optional<QList<IndividualPart>> individualParts{};
    std::optional<QList<Device>> devices{};
    bool archive = false; // product mode: the used pieces instead of those in stock
    bool delivery = false;
    std::optional<QString> deliveryNoteNumber{};
    std::optional<QString> individualPartId{};
    int offset = 0;
    std::optional<QString> query{};
    std::optional<QString> documentFile{}; // a saved document to open (labels, delivery note)
    bool deleted = false; // the product is gone; the page closes
    std::optional<QString> message{};
    bool messageOverride = false;

    bool operator==(const PartDetailsState &) const = default;
};

namespace part_details {
struct InitializedDeliveryNote
{ };
struct LoadIndividualParts
{
    std::optional<int> offset{};
    std::optional<QString> query{};
};
struct SwitchArchive
{ };
struct LoadDevices
{
    QStringList ids;
};
struct DownloadDeliveryNote
{ };
struct GeneratePartLabelPdf
{
    QList<IndividualPart> pieces;
};
struct EditPart
{
    Part part;
};
struct DeleteIndividualPart
{
    IndividualPart piece;
};
struct DeletePart
{
    Part part;
};
} // namespace part_details

using PartDetailsEvent =
    std::variant<part_details::InitializedDeliveryNote, part_details::LoadIndividualParts, part_details::SwitchArchive,
                 part_details::LoadDevices, part_details::DownloadDeliveryNote, part_details::GeneratePartLabelPdf,
                 part_details::EditPart, part_details::DeleteIndividualPart, part_details::DeletePart>;

struct PartDetailsSetup
{
    QList<Tax> taxes{};
    bool delivery = false;
    std::optional<QString> deliveryNoteNumber{};
    std::optional<QString> individualPartId{};
    std::optional<Part> part{};
};

namespace part_details_texts {
inline const QString kNoProduct = QStringLiteral("Produkt konnte nicht gefunden werden");
inline const QString kNoNote = QStringLiteral("Zu diesem Teil ist kein Lieferschein gespeichert");
QString failed(const QString &opening, const std::optional<QString> &reason);
} // namespace part_details_texts

// The details page's state holder. Loads answer in the order asked: an older page or search never replaces a
// newer one.
class PartDetailsBloc : public Bloc<PartDetailsEvent, PartDetailsState>
{
public:
    PartDetailsBloc(std::shared_ptr<DeviceRepository> devices, std::shared_ptr<PartRepository> parts,
                    PartDetailsSetup setup, PrintPartLabels printLabels);

    const std::shared_ptr<DeviceRepository> &deviceRepository() const { return m_devices; }
    const std::shared_ptr<PartRepository> &partRepository() const { return m_parts; }

private:
    QCoro::Task<> onInitialized(part_details::InitializedDeliveryNote event);
    QCoro::Task<> onLoad(part_details::LoadIndividualParts event);
    void onSwitchArchive(const part_details::SwitchArchive &event);
    QCoro::Task<> onLoadDevices(part_details::LoadDevices event);
    QCoro::Task<> onDownload(part_details::DownloadDeliveryNote event);
    void onLabels(const part_details::GeneratePartLabelPdf &event);
    QCoro::Task<> onEdit(part_details::EditPart event);
    QCoro::Task<> onDeletePiece(part_details::DeleteIndividualPart event);
    QCoro::Task<> onDeletePart(part_details::DeletePart event);

    PartDetailsState with(PartDetailsStatus status) const;
    void fail(const QString &log, const QString &opening);
    std::optional<Part> productOf(const IndividualPart &piece) const;
    QList<Device> devicesOf(const Part &part) const;

    std::shared_ptr<DeviceRepository> m_devices;
    std::shared_ptr<PartRepository> m_parts;
    PrintPartLabels m_printLabels;
};

} // namespace corvalind

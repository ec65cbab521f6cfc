#pragma once

#include "bloc/bloc.h"
#include "core/utils/file_output.h"
#include "features/shell/blocs/record_list/list_paging.h"
#include "repositories/device_repository/device_repo.h"
#include "repositories/part_repository/part_repo.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

// `openPart`: a scanned piece's product is to be shown (`partToOpen`); `openDeliveryNote`: a delivery.
enum class PartStatus { loading, loaded, error, csvSuccess, openDeliveryNote, openPart };

// The product list ("Warenwirtschaft"): one page of products with its search and the two switches, the
// shop's tax rates, the delivery to open for a scanned piece, and the tables of the last export. Loads and
// failures keep the page shown, so a failed request never empties the list.
struct PartState
{
    PartStatus status = PartStatus::loading;
    std::optional<QList<Part>> data{};
    QList<Tax> taxes{};
    std::optional<int> totalDocumentCount{};
    int offset = 0;
    ListPaging paging{};
    std::optional<QString> query{};
    bool showOnlyAvailable = false; // leaves out the sold-out products
    bool showHidden = false;
    std::optional<QString> individualPartId{};
    std::optional<QString> deliveryNoteNumber{};
    std::optional<Part> partToOpen{};
    std::optional<QList<CsvRows>> csvData{};
    std::optional<QString> message{};

    bool operator==(const PartState &) const = default;
};

namespace part_list {
struct LoadTaxes
{ };
struct PartSubscribe
{ };
// A page: a turn from the page shown, else the offset (absent: the first page); absent query and switches keep
// what the list shows.
struct LoadPart
{
    std::optional<int> offset{};
    std::optional<PageTurn> turn{};
    std::optional<QString> query{};
    std::optional<bool> showOnlyAvailable{};
    std::optional<bool> showHidden{};
};
// Hides a sold-out product from the list, or shows a hidden one again.
struct ToggleVisibility
{
    Part part;
};
// A piece id (scanned "pt-" code) opens the piece's product; a delivery-note number opens the delivery.
struct OpenDeliveryNote
{
    std::optional<QString> deliveryNoteNumber{};
    std::optional<QString> individualPartId{};
};
struct ExportCsvPart
{ };
struct ExportCsvInventory
{ };
} // namespace part_list

using PartListEvent =
    std::variant<part_list::LoadTaxes, part_list::PartSubscribe, part_list::LoadPart, part_list::ToggleVisibility,
                 part_list::OpenDeliveryNote, part_list::ExportCsvPart, part_list::ExportCsvInventory>;

namespace part_list_texts {
inline const QString kLoadFailed = QStringLiteral("Die Produkte konnten nicht geladen werden.");
inline const QString kTaxesFailed = QStringLiteral("Fehler beim Laden der Steuersätze");
inline const QString kPieceNotFound = QStringLiteral("Zu diesem Code wurde kein Produkt gefunden.");
// "Fehler beim ausblenden" / "Fehler beim einblenden" with the reason in parentheses.
QString toggleFailed(bool wasHidden, const QString &reason);
} // namespace part_list_texts

class PartBloc : public Bloc<PartListEvent, PartState>
{
public:
    PartBloc(std::shared_ptr<DeviceRepository> devices, std::shared_ptr<PartRepository> parts);

    const std::shared_ptr<DeviceRepository> &deviceRepository() const { return m_devices; }
    const std::shared_ptr<PartRepository> &partRepository() const { return m_parts; }

private:
    QCoro::Task<> onLoadTaxes(part_list::LoadTaxes event);
    void onSubscribe(const part_list::PartSubscribe &event);
    QCoro::Task<> onLoad(part_list::LoadPart event);
    QCoro::Task<> onToggle(part_list::ToggleVisibility event);
    QCoro::Task<> onOpenDeliveryNote(part_list::OpenDeliveryNote event);
    QCoro::Task<> onExportParts(part_list::ExportCsvPart event);
    QCoro::Task<> onExportInventory(part_list::ExportCsvInventory event);

    PartState with(PartStatus status) const;
    void fail(const QString &message);

    std::shared_ptr<DeviceRepository> m_devices;
    std::shared_ptr<PartRepository> m_parts;
    bool m_following = false;
};

} // namespace corvalind

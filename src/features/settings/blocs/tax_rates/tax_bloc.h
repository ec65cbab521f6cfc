#pragma once

#include "bloc/bloc.h"
#include "features/settings/blocs/page_pattern/store_settings_bloc.h"
#include "repositories/part_repository/part_repo.h"
#include "repositories/store_repository/models/store.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

using TaxStatus = SettingsPageStatus;

// The tax-rate page: the rates as last loaded, the rows being edited in page order, and the stored rates
// removed since that load. A save applies only the differences.
struct TaxState
{
    TaxStatus status = TaxStatus::initial;
    Store store{};
    QList<Tax> savedItems{};
    QList<Tax> taxItems{};
    QList<Tax> deletedItems{};
    bool messageOverride = false;
    std::optional<QString> message{};

    bool operator==(const TaxState &) const = default;
};

namespace tax {
struct LoadTax
{ };
struct AddElement
{ };
struct EditElement
{
    int index = 0;
    double tax = 0;
};
struct RemoveElement
{
    int index = 0;
};
struct EditTax
{ };
} // namespace tax

using TaxEvent = std::variant<tax::LoadTax, tax::AddElement, tax::EditElement, tax::RemoveElement, tax::EditTax>;

class TaxBloc : public Bloc<TaxEvent, TaxState>
{
public:
    TaxBloc(std::shared_ptr<PartRepository> parts, Store store);

private:
    QCoro::Task<> onLoad(tax::LoadTax event);
    void onAdd(const tax::AddElement &event);
    void onEdit(const tax::EditElement &event);
    void onRemove(const tax::RemoveElement &event);
    QCoro::Task<> onSave(tax::EditTax event);
    void emitStatus(TaxStatus status);
    // The page's lists once the stored rates are read again after a failed save.
    QCoro::Task<TaxState> withStoredProgress(TaxState before);

    std::shared_ptr<PartRepository> m_parts;
};

// The rate a field's text stands for: "," read as ".", blanks around it ignored; empty or unreadable is 0.
double parseTaxRate(const QString &text);
// 19 as "19,00".
QString formatTaxRate(double rate);

namespace tax_texts {
inline const QString kTitle = QStringLiteral("Steuersätze");
inline const QString kSaved = QStringLiteral("die Steuersätze wurden erfolgreich gespeichert");
inline const QString kNotLoaded = QStringLiteral("Die Steuersätze konnten nicht geladen werden");
} // namespace tax_texts

} // namespace corvalind

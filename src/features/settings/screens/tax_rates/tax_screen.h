#pragma once

#include "features/settings/blocs/tax_rates/tax_bloc.h"
#include "features/settings/screens/page_pattern/settings_page_frame.h"

#include <QStringList>

#include <memory>

namespace corvalind {

// The page "Steuersätze": one decimal field per rate, a row to add one, and the save that applies the
// differences to the stored rates.
class GeneralSettingsTaxScreen : public SettingsPageFrame
{
    Q_OBJECT
public:
    explicit GeneralSettingsTaxScreen(std::shared_ptr<TaxBloc> bloc, QWidget *parent = nullptr);

    QList<CustomTextField *> rateFields() const { return m_fields; }
    QWidget *addButton() const { return m_add; }
    // Checks the fields, hands every field's text to the state holder and sends the save; false when a field
    // failed its check.
    bool save();

private:
    void render(const TaxState &state);
    void rebuildRows(const QList<Tax> &rates);
    void commitField(int index);
    void commitFields();

    std::shared_ptr<TaxBloc> m_bloc;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_add = nullptr;
    QList<CustomTextField *> m_fields;
    QStringList m_shownIds;
};

// The page with a new state holder over the shop's tax rates, loading them at once.
QWidget *openTaxSettingsPage(std::shared_ptr<PartRepository> parts, Store store);

} // namespace corvalind

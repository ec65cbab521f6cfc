#include "features/settings/screens/tax_rates/tax_screen.h"

#include "components/custom_text_field.h"
#include "features/settings/screens/page_pattern/settings_form_parts.h"
#include "features/settings/screens/settings_list_parts.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

QStringList idsOf(const QList<Tax> &rates)
{
    QStringList ids;
    for (const Tax &rate : rates)
        ids << rate.id;
    return ids;
}

} // namespace

GeneralSettingsTaxScreen::GeneralSettingsTaxScreen(std::shared_ptr<TaxBloc> bloc, QWidget *parent)
    : SettingsPageFrame({.title = tax_texts::kTitle,
                         .saveLabel = tax_texts::kTitle,
                         .failureName = tax_texts::kTitle,
                         .failureArticle = u"der"_s,
                         .savedText = tax_texts::kSaved},
                        parent)
    , m_bloc(std::move(bloc))
{
    setObjectName(u"taxScreen"_s);
    form()->addWidget(settingsHint(u"Hier können Sie mögliche Steuersätze auswählen, die beim Anlegen von Produkten "
                                   u"und Rechnungen ausgewählt werden können"_s));
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(8);
    form()->addLayout(m_rows);
    m_add = dottedAddButton(u"Steuersatz hinzufügen"_s, [this] {
        commitFields();
        m_bloc->add(tax::AddElement{});
    });
    form()->addWidget(m_add);
    // The frame checks the fields it knows; the rows come and go, so the page checks them itself.
    setOnSave([this] { save(); });
    connectBuilder(this, m_bloc, [this](const TaxState &state) { render(state); });
    followSettingsBloc(this, m_bloc);
}

void GeneralSettingsTaxScreen::render(const TaxState &state)
{
    // Rows keep what is typed; they are made anew only when rows come or go, or a load gives them ids.
    if (state.taxItems.size() != m_fields.size() || idsOf(state.taxItems) != m_shownIds)
        rebuildRows(state.taxItems);
}

void GeneralSettingsTaxScreen::rebuildRows(const QList<Tax> &rates)
{
    for (CustomTextField *field : std::as_const(m_fields))
        field->deleteLater();
    m_fields.clear();
    for (int index = 0; index < rates.size(); ++index) {
        auto *field = removableRowField(
            u"Steuersatz %1"_s.arg(index + 1), formatTaxRate(rates[index].tax), CustomKeyboardType::decimal,
            [this, index] { commitField(index); },
            [this, index] {
                commitFields();
                m_bloc->add(tax::RemoveElement{index});
            });
        m_rows->addWidget(field);
        m_fields << field;
    }
    m_shownIds = idsOf(rates);
}

void GeneralSettingsTaxScreen::commitField(int index)
{
    if (index < m_fields.size())
        m_bloc->add(tax::EditElement{.index = index, .tax = parseTaxRate(m_fields[index]->text())});
}

void GeneralSettingsTaxScreen::commitFields()
{
    // Rows are made anew when rates come or go: what is typed and not yet handed over would be lost.
    for (int index = 0; index < m_fields.size(); ++index)
        commitField(index);
}

bool GeneralSettingsTaxScreen::save()
{
    if (m_bloc->state().status == TaxStatus::loading || !CustomTextField::validateAll(m_fields))
        return false;
    // A field still being typed in has not reported its end yet.
    commitFields();
    m_bloc->add(tax::EditTax{});
    return true;
}

QWidget *openTaxSettingsPage(std::shared_ptr<PartRepository> parts, Store store)
{
    auto bloc = std::make_shared<TaxBloc>(std::move(parts), std::move(store));
    bloc->add(tax::LoadTax{});
    return new GeneralSettingsTaxScreen(bloc);
}

} // namespace corvalind

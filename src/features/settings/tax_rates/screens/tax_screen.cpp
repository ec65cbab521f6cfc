/*
 * Shows the tax rates as a column of editable fields and passes edits, additions and removals to
 * the TaxBloc as events. States come back along two paths: render() updates the busy mark and the
 * rows, listen() shows notices. A row is known to the bloc only by its index, so m_fields has to
 * stay in the order of the state's taxItems. Saving checks the fields, hands over their texts and
 * then sends EditTax.
 */
#include "features/settings/tax_rates/screens/tax_screen.h"

#include "bloc/bloc_connections.h"
#include "components/custom_text_field.h"
#include "components/notifications.h"
#include "widgets/icons.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// The ids keep the order of the rates, so comparing two lists also notices rates that changed
// places while their number stayed the same.
QStringList idsOf(const QList<Tax> &rates)
{
    QStringList ids;
    for (const Tax &rate : rates)
        ids << rate.id;
    return ids;
}

} // namespace

GeneralSettingsTaxScreen::GeneralSettingsTaxScreen(std::shared_ptr<TaxBloc> bloc, std::function<void()> close,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_close(std::move(close))
{
    setAutoFillBackground(true);
    // Built before anything else is added, because the rows and the add button go into the frame's
    // column.
    m_frame = buildSettingsPageFrame(this,
                                     {.title = tax_texts::kTitle,
                                      .saveLabel = tax_texts::kTitle,
                                      .save = [this] { save(); },
                                      .leave = [this] { m_closer.close(this, m_close); }});
    auto *intro = new QLabel(u"Hier können Sie mögliche Steuersätze auswählen, die beim Anlegen von Produkten und "
                             u"Rechnungen ausgewählt werden können"_s);
    intro->setWordWrap(true);
    m_frame.column->addWidget(intro);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(8);
    m_frame.column->addLayout(m_rows);
    m_add = dottedAddButton(u"Steuersatz hinzufügen"_s, [this] { m_bloc->add(tax::AddElement{}); });
    m_frame.column->addWidget(m_add);
    // Connected after the layout is built, since render() works on m_frame and m_rows.
    connectBuilder(this, m_bloc, [this](const TaxState &state) { render(state); });
    connectListener(this, m_bloc, [this](const TaxState &state) { listen(state); });
}

// The bloc is closed together with the page, even if another shared_ptr still holds it.
GeneralSettingsTaxScreen::~GeneralSettingsTaxScreen() { m_bloc->close(); }

// A state in which only the values of the rates differ leaves the fields alone, so the text and
// the cursor survive.
void GeneralSettingsTaxScreen::render(const TaxState &state)
{
    m_frame.setBusy(state.status == TaxStatus::loading);
    // Rows keep what is typed; they are made anew only when rows come or go, or a load gives them ids.
    if (state.taxItems.size() != m_fields.size() || idsOf(state.taxItems) != m_shownIds)
        rebuildRows(state.taxItems);
}

void GeneralSettingsTaxScreen::rebuildRows(const QList<Tax> &rates)
{
    // Deletion waits for the event loop, as the rebuild may be running inside a signal from the
    // field or from its remove button.
    for (CustomTextField *field : std::as_const(m_fields))
        field->deleteLater();
    m_fields.clear();
    // The lambdas keep the index by value. Removing one of three rates gives two items against
    // three fields, so render() makes all rows anew and they count from 0 again.
    for (int index = 0; index < rates.size(); ++index) {
        auto *remove = new QToolButton;
        remove->setAutoRaise(true);
        remove->setIcon(makeIcon(IconKind::Delete, Qt::red));
        remove->setToolTip(u"Steuersatz entfernen"_s);
        remove->setAccessibleName(u"Steuersatz entfernen"_s);
        connect(remove, &QToolButton::clicked, this, [this, index] { m_bloc->add(tax::RemoveElement{index}); });
        auto *field = new CustomTextField({.label = u"Steuersatz %1"_s.arg(index + 1),
                                           .keyboardType = CustomKeyboardType::decimal,
                                           .onFinished = [this, index] { commitField(index); },
                                           .showLabel = false,
                                           .suffix = remove});
        field->setText(formatTaxRate(rates[index].tax));
        m_rows->addWidget(field);
        m_fields << field;
    }
    m_shownIds = idsOf(rates);
}

// A field awaiting deletion can still report its end; index 2 is ignored once only two fields are
// left.
void GeneralSettingsTaxScreen::commitField(int index)
{
    if (index < m_fields.size())
        m_bloc->add(tax::EditElement{.index = index, .tax = parseTaxRate(m_fields[index]->text())});
}

// Returns false while loading or when a field fails its check, and in both cases before any text
// reaches the bloc.
bool GeneralSettingsTaxScreen::save()
{
    if (m_bloc->state().status == TaxStatus::loading || !CustomTextField::validateAll(m_fields))
        return false;
    // A field still being typed in has not reported its end yet.
    for (int index = 0; index < m_fields.size(); ++index)
        commitField(index);
    // Added after the edits, so that they are ahead of the save.
    m_bloc->add(tax::EditTax{});
    return true;
}

void GeneralSettingsTaxScreen::listen(const TaxState &state)
{
    if (state.status == TaxStatus::error)
        showSaveFailure(this, u"Steuersätze"_s, state.message, state.messageOverride, u"der"_s);
    else if (state.status == TaxStatus::saved)
        showNotice(this, u"Gespeichert"_s, tax_texts::kSaved);
}

} // namespace corvalind

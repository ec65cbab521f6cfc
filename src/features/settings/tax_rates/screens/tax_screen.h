#pragma once

#include "features/settings/page_frame/settings_page_frame.h"
#include "features/settings/tax_rates/blocs/tax_bloc.h"
#include "widgets/page_closer.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace corvalind {

class CustomTextField;

// The page "Steuersätze": one decimal field per rate, a row to add one, and the save that applies the
// differences to the stored rates.
class GeneralSettingsTaxScreen : public QWidget
{
    Q_OBJECT
public:
    // `close` leaves the page; when empty the page leaves its page stack.
    GeneralSettingsTaxScreen(std::shared_ptr<TaxBloc> bloc, std::function<void()> close = {},
                             QWidget *parent = nullptr);
    ~GeneralSettingsTaxScreen() override;

    QList<CustomTextField *> rateFields() const { return m_fields; }
    QWidget *addButton() const { return m_add; }
    ContainerIconButton *saveButton() const { return m_frame.save; }
    // Hands every field's text to the state holder, checks the fields and sends the save; false when a field
    // failed its check.
    bool save();

private:
    void render(const TaxState &state);
    void listen(const TaxState &state);
    void rebuildRows(const QList<Tax> &rates);
    void commitField(int index);

    std::shared_ptr<TaxBloc> m_bloc;
    std::function<void()> m_close;
    SettingsPageFrame m_frame;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_add = nullptr;
    QList<CustomTextField *> m_fields;
    QStringList m_shownIds;
    PageCloser m_closer;
};

} // namespace corvalind

#pragma once

#include "features/settings/blocs/footer/footer_bloc.h"
#include "features/settings/dialogs/footer/edit_groups_dialog.h"
#include "features/settings/screens/page_pattern/settings_page_frame.h"
#include "repositories/device_repository/device_repo.h"
#include "repositories/error_repository/error_repo.h"

#include <memory>

class QToolButton;

class QBoxLayout;

namespace corvalind {

// Where the rule dialog finds the faults and devices a notice can name.
struct FooterRuleSources
{
    std::shared_ptr<DeviceRepository> devices;
    std::shared_ptr<ErrorRepository> errors;
};

// The page "Fußzeilen": one row per footer notice with its rule, its text and its delete button. A rule saved in the
// rule dialog writes the whole list at once, with every change made on the page.
class GeneralSettingsFooterScreen : public SettingsPageFrame
{
    Q_OBJECT
public:
    GeneralSettingsFooterScreen(std::shared_ptr<FooterBloc> bloc, FooterRuleSources sources, QWidget *parent = nullptr);

    QList<CustomTextField *> messageFields() const { return m_fields; }
    QList<QToolButton *> ruleBoxes() const { return m_ruleBoxes; }
    QWidget *addButton() const { return m_add; }
    // Loads the records the notice's rule names, opens the rule dialog and saves the rule it gives.
    QCoro::Task<> editRules(int index);
    // Whether a notice's rule box, text and delete button stand one above the other (a narrow window).
    bool rowsStacked() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrangeRows();
    void render(const FooterState &state);
    QWidget *row(const StoreNotice &notice, int index);
    QStringList typedMessages() const;
    void commitMessages();
    QCoro::Task<QList<RuleRecord>> recordsOf(StoreNotice notice);

    std::shared_ptr<FooterBloc> m_bloc;
    FooterRuleSources m_sources;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_add = nullptr;
    QList<QWidget *> m_rowWidgets;
    QList<CustomTextField *> m_fields;
    QList<QToolButton *> m_ruleBoxes;
    QList<QBoxLayout *> m_rowLayouts;
    QList<StoreNotice> m_shown;
};

QWidget *openFooterSettingsPage(std::shared_ptr<StoreRepository> stores, Store store, FooterRuleSources sources);

} // namespace corvalind

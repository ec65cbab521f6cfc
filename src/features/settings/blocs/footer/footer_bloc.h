#pragma once

#include "features/settings/blocs/page_pattern/store_settings_bloc.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace corvalind {

// The footer notices as the page edits them, in their order.
struct FooterFields
{
    QList<StoreNotice> notices;

    bool operator==(const FooterFields &) const = default;
};

using FooterBloc = StoreSettingsBloc<FooterFields>;
using FooterState = FooterBloc::State;

// Writes the store's footer notices as a whole.
std::shared_ptr<FooterBloc> makeFooterBloc(std::shared_ptr<StoreRepository> stores, Store store);

namespace footer {
// A new notice: for every job (no ids), device-based, without text.
store_settings::ChangeFields<FooterFields> addNotice();
store_settings::ChangeFields<FooterFields> changeMessage(int index, QString message);
store_settings::ChangeFields<FooterFields> removeNotice(int index);
// The rule of the notice at `index`: fault-based or device-based, and the ids of the faults or devices.
store_settings::ChangeFields<FooterFields> changeRules(int index, bool errorBased, QStringList ids);
// The save of the whole list, with the texts as the page's fields hold them.
store_settings::SaveStore<FooterFields> saveWithMessages(QStringList messages);
} // namespace footer

// What the rule box of a notice says: "Wird immer angezeigt", or for how many faults or devices it is shown.
QString footerRuleText(const StoreNotice &notice);

namespace footer_texts {
inline const QString kTitle = QStringLiteral("Fußzeilen");
inline const QString kSaved = QStringLiteral("die Fußzeilen wurden erfolgreich gespeichert");
inline const QString kRulesNotLoaded = QStringLiteral("Die Geräte / Fehler der Regel konnten nicht geladen werden");
} // namespace footer_texts

} // namespace corvalind

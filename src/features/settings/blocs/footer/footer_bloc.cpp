/*
 * Fits the generic settings bloc to the footer notices and words the rule shown for each. Edits
 * are closures that find their notice by index when they run, not when they are made. Message and
 * rule edits share one helper for the lookup, while adding and removing work on the list itself.
 * The save lays the given texts over the notices and puts the whole list into the store.
 */
#include "features/settings/blocs/footer/footer_bloc.h"

using namespace Qt::StringLiterals;

namespace corvalind {

std::shared_ptr<FooterBloc> makeFooterBloc(std::shared_ptr<StoreRepository> stores, Store store)
{
    // A store without notices starts as an empty list. This must precede the call below, which
    // moves `store` away.
    const FooterFields fields{store.storeNotices.value_or(QList<StoreNotice>())};
    return std::make_shared<FooterBloc>(
        std::move(stores), std::move(store), fields,
        [](std::shared_ptr<StoreRepository> repository, Store toWrite) -> QCoro::Task<void> {
            co_await repository->updateFooter(std::move(toWrite));
        },
        QStringLiteral("footer notices"));
}

QString footerRuleText(const StoreNotice &notice)
{
    // With no ids the kind of rule makes no difference, so errorBased is looked at only
    // afterwards. Two ids with errorBased set give "Wird angezeigt für 2 Fehler".
    if (notice.groups.isEmpty())
        return u"Wird immer angezeigt"_s;
    return u"Wird angezeigt für %1 "_s.arg(notice.groups.size()) + (notice.errorBased ? u"Fehler"_s : u"Gerät/e"_s);
}

namespace footer {

namespace {

// Changes the notice at `index` when there is one.
store_settings::ChangeFields<FooterFields> changeAt(int index, std::function<void(StoreNotice &)> change)
{
    // An index outside the list leaves the fields unchanged and `change` uncalled. Otherwise
    // `change` works directly on the list's own notice.
    return {[index, change = std::move(change)](FooterFields &fields) {
        if (index >= 0 && index < fields.notices.size())
            change(fields.notices[index]);
    }};
}

} // namespace

store_settings::ChangeFields<FooterFields> addNotice()
{
    return {[](FooterFields &fields) { fields.notices << StoreNotice{}; }};
}

store_settings::ChangeFields<FooterFields> changeMessage(int index, QString message)
{
    return changeAt(index, [message = std::move(message)](StoreNotice &notice) { notice.message = message; });
}

store_settings::ChangeFields<FooterFields> removeNotice(int index)
{
    return {[index](FooterFields &fields) {
        if (index >= 0 && index < fields.notices.size())
            fields.notices.removeAt(index);
    }};
}

store_settings::ChangeFields<FooterFields> changeRules(int index, bool errorBased, QStringList ids)
{
    // Kind and ids are set together because the ids mean faults or devices depending on
    // errorBased. The new ids replace the old ones and are not merged with them.
    return changeAt(index, [errorBased, ids = std::move(ids)](StoreNotice &notice) {
        notice.errorBased = errorBased;
        notice.groups = ids;
    });
}

store_settings::SaveStore<FooterFields> saveWithMessages(QStringList messages)
{
    return {[messages = std::move(messages)](const Store &opened, const FooterFields &fields) {
        QList<StoreNotice> notices = fields.notices;
        // Texts are matched by position. With three notices and two texts, the third keeps its
        // message from the fields, and groups and errorBased are untouched throughout.
        for (int index = 0; index < notices.size() && index < messages.size(); ++index)
            notices[index].message = messages[index];
        return opened.copyWith({.storeNotices = notices});
    }};
}

} // namespace footer

} // namespace corvalind

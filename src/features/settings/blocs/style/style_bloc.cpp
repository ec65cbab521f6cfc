/*
 * Moves the eight display values between the Store record and the page's StyleFields and saves
 * them through the store repository. makeStyleBloc gives the settings bloc its starting values and
 * writeStyles as the save step. A refused save leaves writeStyles as a UserMessage, thrown before
 * updateStyles is reached.
 */
#include "features/settings/blocs/style/style_bloc.h"

#include "repositories/common/user_message.h"

using namespace Qt::StringLiterals;

namespace corvalind {

QString style_texts::storagePlaceInUse(const QString &place)
{
    return u"das Lagerfach \""_s + place + u"\" muss leer sein, damit Sie das Lagerfachfeature deaktivieren können"_s;
}

StyleFields StyleFields::fromStore(const Store &store)
{
    return {.showRepeatTime = store.showRepeatTime,
            .repeatColor = store.repeatColor,
            .showIMEI = store.showIMEI,
            .reducedColor = store.reducedColor,
            .useStoragePlaces = store.useStoragePlaces,
            .enableNoCode = store.enableNoCode,
            .etikettStyle = store.etikettStyle,
            .kvaStyle = store.kvaStyle};
}

Store StyleFields::appliedTo(const Store &store) const
{
    // Designated initialisers have to follow the declaration order of the struct they fill, so the
    // order here differs from the one in fromStore.
    return store.copyWith({.enableNoCode = enableNoCode,
                           .etikettStyle = etikettStyle,
                           .kvaStyle = kvaStyle,
                           .reducedColor = reducedColor,
                           .repeatColor = repeatColor,
                           .showIMEI = showIMEI,
                           .showRepeatTime = showRepeatTime,
                           .useStoragePlaces = useStoragePlaces});
}

namespace {

QCoro::Task<void> writeStyles(std::shared_ptr<StoreRepository> stores, Store store)
{
    if (!store.useStoragePlaces) {
        // A returned value is the place still in use; throwing on it keeps the switched-off flag
        // from being stored.
        const std::optional<QString> inUse = co_await stores->allowDisableStoragePlaces();
        if (inUse)
            throw UserMessage(style_texts::storagePlaceInUse(*inUse));
    }
    co_await stores->updateStyles(std::move(store));
}

} // namespace

std::shared_ptr<StyleBloc> makeStyleBloc(std::shared_ptr<StoreRepository> stores, Store store)
{
    // Has to be read before store is moved into the bloc below.
    const StyleFields fields = StyleFields::fromStore(store);
    return std::make_shared<StyleBloc>(std::move(stores), std::move(store), fields, &writeStyles,
                                       QStringLiteral("styles"));
}

} // namespace corvalind

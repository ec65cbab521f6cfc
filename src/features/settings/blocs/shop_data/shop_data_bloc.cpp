/*
 * Builds the shop data page's state holder, giving it usable colours even when the store has none.
 */
#include "features/settings/blocs/shop_data/shop_data_bloc.h"

namespace corvalind {

std::shared_ptr<ShopDataBloc> makeShopDataBloc(std::shared_ptr<StoreRepository> stores, Store store)
{
    // An invalid colour stands for one not set and is replaced by the default; valid ones pass
    // through unchanged.
    const auto orDefault = [](const QColor &color, QRgb fallback) {
        return color.isValid() ? color : QColor::fromRgba(fallback);
    };
    // Filled before the store is moved away below.
    ShopDataFields fields{.primary = orDefault(store.appColor, kDefaultAppColor),
                          .secondary = orDefault(store.secondaryColor, kDefaultSecondaryColor),
                          .vatFree = store.vatFree};
    return makeStoreSettingsBloc(std::move(stores), std::move(store), fields, &StoreRepository::updateStoreData,
                                 QStringLiteral("shop data"));
}

} // namespace corvalind

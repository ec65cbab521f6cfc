#include "features/settings/blocs/shop_data/shop_data_bloc.h"

#include <QRegularExpression>

namespace corvalind {

std::shared_ptr<ShopDataBloc> makeShopDataBloc(std::shared_ptr<StoreRepository> stores, Store store)
{
    const auto orDefault = [](const QColor &color, QRgb fallback) {
        return color.isValid() ? color : QColor::fromRgba(fallback);
    };
    ShopDataFields fields{.primary = orDefault(store.appColor, kDefaultAppColor),
                          .secondary = orDefault(store.secondaryColor, kDefaultSecondaryColor),
                          .vatFree = store.vatFree};
    return makeStoreSettingsBloc(std::move(stores), std::move(store), fields, &StoreRepository::updateStoreData,
                                 QStringLiteral("shop data"));
}

std::optional<QString> checkShopName(const QString &name)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_@\\- ]*$"));
    if (allowed.match(name).hasMatch())
        return std::nullopt;
    return QStringLiteral("Der Name enthält ungültige Zeichen. Gültige Zeichen sind: a-z A-Z 0-9 - _ @ und "
                          "Leerzeichen");
}

} // namespace corvalind

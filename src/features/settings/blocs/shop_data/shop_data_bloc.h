#pragma once

#include "core/utils/colors.h"
#include "features/settings/blocs/page_pattern/store_settings_bloc.h"

#include <QColor>

namespace corvalind {

// The shop data page's own values: the two theme colours and the small-business switch.
struct ShopDataFields
{
    QColor primary;
    QColor secondary;
    bool vatFree = false;

    bool operator==(const ShopDataFields &) const = default;
};

using ShopDataBloc = StoreSettingsBloc<ShopDataFields>;
using ShopDataState = ShopDataBloc::State;

// Writes name, address, contact data, web site, former job count, colours and the small-business switch.
std::shared_ptr<ShopDataBloc> makeShopDataBloc(std::shared_ptr<StoreRepository> stores, Store store);

} // namespace corvalind

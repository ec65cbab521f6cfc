#pragma once

#include "features/kiosk/blocs/kiosk_bloc.h"
#include "repositories/store_repository/models/store_notice.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace corvalind {

// What the customer signs at the end of a kiosk intake, as the tablet and the web kiosk show it beside the
// signature: who signs, what for (the device handed over at the tablet, the accessories left with the shop, the
// release amount, the processing of the data), and the shop's notices that apply to the device and its faults.
struct KioskDeclaration
{
    QString heading;
    QStringList items;
    QStringList notices;
};

KioskDeclaration kioskDeclaration(const KioskState &state, const QList<StoreNotice> &storeNotices);

} // namespace corvalind

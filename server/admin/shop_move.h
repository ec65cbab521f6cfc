#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace corvalind::server {

class CorvalindServer;

// Why a shop was not exported or imported; nothing was written to the target then.
class ShopMoveRefusal : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct ShopMoveReport
{
    qint64 storeNumber = 0;
    QString storeName;
    qint64 documents = 0;
    qint64 files = 0;
    qint64 accounts = 0;
    QStringList warnings; // files whose contents were missing: their records travel without them
};

// A whole shop as a folder: its store document with the counters, every document of its database and of the main
// database that names it, with ids, times and permissions as stored; its team, staff accounts with their password
// hashes and memberships; its files' records and contents; the secrets kept beside the documents (the own mail
// server's password, the accounting link's refresh tokens). The folder is new and its owner's only (0700, files
// 0600): it holds password hashes and secrets. The shop's manifest is written last, so a folder without it is an
// export that broke off.
ShopMoveReport exportShop(CorvalindServer &server, qint64 storeNumber, const QString &folder);

// Writes an exported shop into the server's store in one transaction, the files' contents into its contents folder:
// all of it or nothing. A store that holds any part of the shop already (its database, store document, store number,
// team, an account's id or e-mail, a file) is refused before anything is written: nothing is ever replaced.
ShopMoveReport importShop(CorvalindServer &server, const QString &folder);

} // namespace corvalind::server

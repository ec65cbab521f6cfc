/*
 * Turns the Latin-1 constants of backend_ids into QStrings, with one inline function for each
 * database, collection, bucket or function id that the store code addresses. Nothing is kept: each
 * call builds its text anew. storeDocumentChannel joins the main database and the stores
 * collection with a shop's id, so the channel follows these ids when they change.
 */
#pragma once

#include "corvalind/backend_ids.h"

#include <QString>

namespace corvalind::store_ids {

// Backend places of the store family.
inline QString mainDatabase() { return QString::fromLatin1(backend_ids::database::kMain); }
inline QString storesCollection() { return QString::fromLatin1(backend_ids::collection::kStores); }
inline QString letterPaperBucket() { return QString::fromLatin1(backend_ids::bucket::kLetterPaper); }
inline QString logoBucket() { return QString::fromLatin1(backend_ids::bucket::kLogo); }
inline QString emailTemplates() { return QString::fromLatin1(backend_ids::collection::kEmailTemplates); }
inline QString templateDatabase() { return QString::fromLatin1(backend_ids::database::kTemplate); }
inline QString publishedVersionCollection() { return QString::fromLatin1(backend_ids::collection::kPublishedVersion); }
// The one id written out here instead of taken from backend_ids, so a change of the constants
// there does not reach it.
inline QString publishedVersionDocument() { return QStringLiteral("65592ea56acbac9dfe19"); }
inline QString storagePlaces() { return QString::fromLatin1(backend_ids::collection::kStoragePlaces); }
inline QString customers() { return QString::fromLatin1(backend_ids::collection::kCustomersAndSuppliers); }
inline QString jobs() { return QString::fromLatin1(backend_ids::collection::kJobs); }
inline QString invoices() { return QString::fromLatin1(backend_ids::collection::kInvoices); }
// Staff: the user-management function, the profile pictures and the statuses a worker may not set.
inline QString userManagementFunction() { return QString::fromLatin1(backend_ids::function::kUserManagement); }
inline QString profilePictureBucket() { return QString::fromLatin1(backend_ids::bucket::kProfilePictures); }
inline QString blockedStatuses() { return QString::fromLatin1(backend_ids::collection::kBlockedStatuses); }

// "databases.<main>.collections.<stores>.documents.<store id>"
inline QString storeDocumentChannel(const QString &storeId)
{
    // The three-argument arg fills all places in one pass, so a percent sign in an id is not taken
    // for a place marker.
    return QStringLiteral("databases.%1.collections.%2.documents.%3").arg(mainDatabase(), storesCollection(), storeId);
}

} // namespace corvalind::store_ids

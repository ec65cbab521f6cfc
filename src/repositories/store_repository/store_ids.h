#pragma once

#include <QString>

namespace corvalind::store_ids {

// Backend places of the store family.
inline QString mainDatabase() { return QStringLiteral("64c741cb705e9a41224f"); }
inline QString storesCollection() { return QStringLiteral("64c7fbd7ed95c724eceb"); }
inline QString letterPaperBucket() { return QStringLiteral("64c810ffcf6de4917b7c"); }
inline QString logoBucket() { return QStringLiteral("64ecdaa0d831c8495341"); }
inline QString emailTemplates() { return QStringLiteral("6827028400388651f839"); }
inline QString templateDatabase() { return QStringLiteral("65592e818b7ffb967059"); }
inline QString publishedVersionCollection() { return QStringLiteral("65592e8920a4dc0a1638"); }
inline QString publishedVersionDocument() { return QStringLiteral("65592ea56acbac9dfe19"); }
inline QString storagePlaces() { return QStringLiteral("649f3396601e32ad4d21"); }
inline QString customers() { return QStringLiteral("649f2dd4ea660dd93e09"); }
inline QString jobs() { return QStringLiteral("649f2f6c29dfd528f502"); }
inline QString invoices() { return QStringLiteral("658debf31c8b4af42ea3"); }
// Staff: the user-management function, the profile pictures and the statuses a worker may not set.
inline QString userManagementFunction() { return QStringLiteral("656e4c8e0edf2ef0a078"); }
inline QString profilePictureBucket() { return QStringLiteral("65231818f3cb7236a6d8"); }
inline QString blockedStatuses() { return QStringLiteral("689322a8000c7defc901"); }

// "databases.<main>.collections.<stores>.documents.<store id>"
inline QString storeDocumentChannel(const QString &storeId)
{
    return QStringLiteral("databases.%1.collections.%2.documents.%3").arg(mainDatabase(), storesCollection(), storeId);
}

} // namespace corvalind::store_ids

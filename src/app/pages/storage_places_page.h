#pragma once

#include "features/shell/blocs/home_page_context.h"
#include "features/storage_places/screens/storage_places_screen.h"

namespace corvalind {

// The storage-place page: the list's state holder over new repositories, the user's branch as its first
// filter, the realtime refresh, the shop's branches and the job editor's route.
StoragePlacesScreen *createStoragePlacesPage(const HomePageContext &context, QWidget *parent);

} // namespace corvalind

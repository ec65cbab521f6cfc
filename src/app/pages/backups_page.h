#pragma once

#include "features/shell/blocs/home_page_context.h"

class QWidget;

namespace corvalind {

class BackupScreen;

// The backups page of the home screen, over a record-package repository of its own.
BackupScreen *createBackupsPage(const HomePageContext &context, QWidget *parent);

// Shows the backups page on the home screen: what the settings hub's "Backups" tile does.
void openBackupsPage(const HomePageContext &context);

} // namespace corvalind

#pragma once

#include "repositories/common/store_scope.h"

#include <functional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace corvalind {

class StoreBloc;

// The home screen's hooks for the data migration dialog and the first-run wizard.
std::function<QCoro::Task<>(QWidget *)> migrationHook(ScopePtr scope);
std::function<QCoro::Task<>(QWidget *)> onboardingHook(ScopePtr scope, std::shared_ptr<StoreBloc> store);

} // namespace corvalind

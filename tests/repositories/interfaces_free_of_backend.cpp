// Compile-time check: the repository interfaces, which state holders include, do not pull in the backend
// client. Were one of them to include it, the backend's types would be complete here and the build fails.
#include "repositories/customer_repository/customer_repo.h"
#include "repositories/device_repository/device_repo.h"
#include "repositories/error_repository/error_repo.h"
#include "repositories/invoice_repository/invoice_repo.h"
#include "repositories/invoice_repository/job_invoice_figures.h"
#include "repositories/job_repository/job_repo.h"
#include "repositories/kva_repository/kva_repo.h"
#include "repositories/loaner_repository/loaner_repo.h"
#include "repositories/maintenance_repository/maintenance_repo.h"
#include "repositories/part_repository/part_repo.h"
#include "repositories/partner_repository/partner_repo.h"
#include "repositories/signature_repository/signature_repo.h"
#include "repositories/statistics_repository/statistics_repo.h"
#include "repositories/storage_place_repository/storage_place_repo.h"
#include "repositories/store_repository/store_repo.h"
#include "repositories/user_repository/user_repo.h"
#include "repositories/worker_repository/worker_repo.h"

#include <type_traits>

namespace corvalind::appwrite {
class Client;
class Databases;
class Realtime;
class RealtimeSubscription;
} // namespace corvalind::appwrite

namespace corvalind {
namespace {

template <class T, class = void>
struct IsComplete : std::false_type
{ };
template <class T>
struct IsComplete<T, std::void_t<decltype(sizeof(T))>> : std::true_type
{ };

static_assert(!IsComplete<appwrite::Client>::value, "a repository interface includes the backend client");
static_assert(!IsComplete<appwrite::Databases>::value, "a repository interface includes the document service");
static_assert(!IsComplete<appwrite::Realtime>::value, "a repository interface includes the realtime client");
static_assert(!IsComplete<appwrite::RealtimeSubscription>::value,
              "a repository interface includes the realtime subscription");

} // namespace
} // namespace corvalind

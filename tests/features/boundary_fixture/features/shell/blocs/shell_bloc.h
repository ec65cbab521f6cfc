// Shell uses no feature: the check must report this line.
#include "features/dashboard/blocs/dashboard_bloc.h"

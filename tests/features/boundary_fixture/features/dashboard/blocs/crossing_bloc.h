// Breaks the feature rule on purpose: the check must report the first and the third include, not the second.
#include "features/home/screens/home_screen.h"
#include "features/shell/blocs/store_bloc.h"

#include <QWidget>

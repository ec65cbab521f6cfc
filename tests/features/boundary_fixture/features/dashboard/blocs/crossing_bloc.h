// Breaks the feature rule on purpose: the check must report both lines.
#include "features/home/screens/home_screen.h"
#include <QWidget>
#include "features/shell/blocs/store_bloc.h"

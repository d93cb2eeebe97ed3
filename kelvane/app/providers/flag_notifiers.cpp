#include "flag_notifiers.h"

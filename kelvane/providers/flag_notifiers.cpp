#include "kelvane/app/providers/flag_notifiers.h"

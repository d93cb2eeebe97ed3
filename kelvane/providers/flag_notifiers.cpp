#include "kelvane/providers/flag_notifiers.h"

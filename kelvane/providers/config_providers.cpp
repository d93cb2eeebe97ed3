#include "kelvane/providers/config_providers.h"

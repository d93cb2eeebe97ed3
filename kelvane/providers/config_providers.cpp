#include "kelvane/app/providers/config_providers.h"

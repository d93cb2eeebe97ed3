#include "config_providers.h"

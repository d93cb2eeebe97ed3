#include "raw_message.h"

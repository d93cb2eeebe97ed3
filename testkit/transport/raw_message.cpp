#include "testkit/transport/raw_message.h"

// Built only without the aircraft message table: no message has a topic of its own.
#include "kelvane/ulg/ulg_log_service.h"

TopicRegistry UlgLogService::buildRegistry() { return TopicRegistry(); }

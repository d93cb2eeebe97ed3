#include "kelvane/app/providers/state_holder.h"

StateHolder::~StateHolder() = default;

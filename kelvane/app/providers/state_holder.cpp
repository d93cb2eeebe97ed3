/*
 * Defines the destructor of StateHolder out of line, with default behaviour.
 */
#include "state_holder.h"

StateHolder::~StateHolder() = default;

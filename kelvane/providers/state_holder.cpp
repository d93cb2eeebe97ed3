/*
 * Defines the out-of-line virtual destructor of the holders' common QObject base.
 */
#include "kelvane/providers/state_holder.h"

StateHolder::~StateHolder() = default;

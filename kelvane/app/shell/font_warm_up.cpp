/*
 * Runs fontconfig's FcInit on a thread that the destructor joins.
 */
#include "kelvane/app/shell/font_warm_up.h"

#include <fontconfig/fontconfig.h>

FontWarmUp::FontWarmUp() : _thread([] { (void)FcInit(); }) {}

FontWarmUp::~FontWarmUp() {
  if (_thread.joinable()) _thread.join();
}

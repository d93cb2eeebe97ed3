#include "kelvane/app/shell/startup_warm_up.h"

#include <fontconfig/fontconfig.h>

#include <QSslConfiguration>

StartupWarmUp::StartupWarmUp()
    : _thread([] {
        (void)FcInit();
#if QT_CONFIG(ssl)
        // The back-end with OpenSSL, and the default configuration (its ciphers and
        // curves) that every tile request starts from.
        (void)QSslConfiguration::defaultConfiguration();
#endif
      }) {}

StartupWarmUp::~StartupWarmUp() {
  if (_thread.joinable()) _thread.join();
}

#include "kelvane/app/shell/startup_warm_up.h"

#include <fontconfig/fontconfig.h>

#include <QImageReader>
#include <QSslConfiguration>

StartupWarmUp::StartupWarmUp()
    : _thread([] {
        (void)FcInit();
#if QT_CONFIG(ssl)
        // The back-end with OpenSSL, and the default configuration (its ciphers and
        // curves) that every tile request starts from.
        (void)QSslConfiguration::defaultConfiguration();
#endif
        // Qt Quick's first image read from a file asks for every format it can read,
        // which loads each image-format plugin with its libraries (SVG, JPEG, GIF, ICO);
        // loaded here, they are there when the flight screen's first icon is read.
        (void)QImageReader::supportedImageFormats();
      }) {}

StartupWarmUp::~StartupWarmUp() {
  if (_thread.joinable()) _thread.join();
}

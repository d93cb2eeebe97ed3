/*
 * Builds the settings for fetching elevation tiles and expands their URL template into one tile's
 * address by plain text substitution.
 */
#include "vestrel/src/models/store_config.h"

namespace {

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Continues after the inserted text, so a replacement that contains the placeholder cannot
    // loop forever. An empty placeholder would match everywhere and must not be passed.
    pos += to.size();
  }
}

}  // namespace

StoreConfig StoreConfig::standard() {
  StoreConfig c;
  c.urlTemplate = std::string("https://{s}.") + kElevationTileServerDomain + "/srtm/{z}/{y}/{x}.ddm";
  c.subdomains = {"a", "b", "c"};
  return c;
}

StoreConfig StoreConfig::withOrigin(const std::string& origin) {
  StoreConfig c = standard();
  c.urlTemplate = origin + "/srtm/{z}/{y}/{x}.ddm?s={s}";
  return c;
}

std::string expandTileTemplate(const std::string& urlTemplate, const std::string& subdomain, int z, long long x,
                               long long y) {
  std::string url = urlTemplate;
  replaceAll(url, "{s}", subdomain);
  replaceAll(url, "{z}", std::to_string(z));
  replaceAll(url, "{x}", std::to_string(x));
  replaceAll(url, "{y}", std::to_string(y));
  return url;
}

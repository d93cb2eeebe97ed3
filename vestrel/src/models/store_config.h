#pragma once
// Where elevation tiles come from. The station expects an elevation tile server that
// answers GET /srtm/{z}/{y}/{x}.ddm with status 200 and a DDM body (see tile_parser.h)
// on three interchangeable sub-domains "a", "b" and "c" of kElevationTileServerDomain.

#include <string>
#include <vector>

// The elevation tile server's domain; the one place it is named.
inline constexpr const char* kElevationTileServerDomain = "elevation.kelvane.net";

struct StoreConfig {
  // "{s}" sub-domain, "{z}" zoom, "{x}" column, "{y}" row.
  std::string urlTemplate;
  std::vector<std::string> subdomains;
  // The only zoom at which elevation tiles are fetched, cached and sampled.
  int zoom = 14;
  // Heights that mark a missing sample.
  std::vector<float> noDataValues;
  // Limit on one tile download.
  int timeoutSeconds = 3;

  // The production store: https://{s}.<domain>/srtm/{z}/{y}/{x}.ddm, sub-domains a, b, c.
  static StoreConfig standard();
  // The same store served from another origin (e.g. "http://127.0.0.1:8080" in tests);
  // the sub-domain goes into the query so the rotation stays visible.
  static StoreConfig withOrigin(const std::string& origin);
};

// The template with every "{s}", "{z}", "{x}" and "{y}" replaced.
std::string expandTileTemplate(const std::string& urlTemplate, const std::string& subdomain, int z, long long x,
                               long long y);

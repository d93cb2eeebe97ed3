/*
 * Pins the production store's settings and the way tile addresses are filled in from a template.
 */
#include "vestrel/src/models/store_config.h"

#include <gtest/gtest.h>

TEST(StoreConfig, StandardStoreIsHttpsOnTheElevationServer) {
  const StoreConfig c = StoreConfig::standard();
  EXPECT_EQ(c.urlTemplate, std::string("https://{s}.") + kElevationTileServerDomain + "/srtm/{z}/{y}/{x}.ddm");
  EXPECT_EQ(c.subdomains, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(c.zoom, 14);
  EXPECT_TRUE(c.noDataValues.empty());
  EXPECT_EQ(c.timeoutSeconds, 3);
}

TEST(StoreConfig, ExpandPutsRowBeforeColumnInThePath) {
  // Column and row differ so that a swap would show.
  EXPECT_EQ(expandTileTemplate("https://{s}.host/srtm/{z}/{y}/{x}.ddm", "b", 14, 9000, 5000),
            "https://b.host/srtm/14/5000/9000.ddm");
  // Repeated placeholders must all be replaced.
  EXPECT_EQ(expandTileTemplate("{x}{x}/{s}{s}", "a", 1, 2, 3), "22/aa");
}

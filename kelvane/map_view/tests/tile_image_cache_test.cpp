// The tile layer's memory cache of decoded images: its byte bound and what it drops.
#include <gtest/gtest.h>

#include <QImage>

#include "kelvane/map_view/tile_image_cache.h"

namespace tile_image_cache_test {
using namespace mapview;

namespace {

TEST(TileImageCacheBound, DropsTheLeastRecentlyUsedFirst) {
  QImage tile(256, 256, QImage::Format_ARGB32_Premultiplied);  // 256 KiB
  TileImageCache cache(3 * tile.sizeInBytes());
  cache.put("a", tile);
  cache.put("b", tile);
  cache.put("c", tile);
  EXPECT_FALSE(cache.get("a").isNull());  // a is now the most recent
  cache.put("d", tile);
  EXPECT_TRUE(cache.contains("a"));
  EXPECT_FALSE(cache.contains("b"));
  EXPECT_TRUE(cache.contains("c"));
  EXPECT_TRUE(cache.contains("d"));
  EXPECT_EQ(cache.bytes(), 3 * tile.sizeInBytes());
  cache.put("huge", QImage(1024, 1024, QImage::Format_ARGB32_Premultiplied));  // above the bound: not kept
  EXPECT_FALSE(cache.contains("huge"));
  EXPECT_EQ(cache.size(), 3u);
  cache.remove("c");
  EXPECT_EQ(cache.bytes(), 2 * tile.sizeInBytes());
}

}  // namespace
}  // namespace tile_image_cache_test

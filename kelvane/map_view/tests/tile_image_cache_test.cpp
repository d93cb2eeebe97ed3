// The tile layer's memory cache of decoded images: its byte bound and what it drops.
#include <gtest/gtest.h>

#include <QImage>

#include "kelvane/map_view/tile_image_cache.h"

namespace tile_image_cache_test {
using namespace mapview;

namespace {

constexpr TileId kA{10, 1, 1}, kB{10, 1, 2}, kC{10, 2, 1}, kD{11, 1, 1}, kHuge{11, 2, 2};

TEST(TileImageCacheBound, DropsTheLeastRecentlyUsedFirst) {
  QImage tile(256, 256, QImage::Format_ARGB32_Premultiplied);  // 256 KiB
  TileImageCache cache(3 * tile.sizeInBytes());
  cache.put(kA, tile);
  cache.put(kB, tile);
  cache.put(kC, tile);
  EXPECT_FALSE(cache.get(kA).isNull());  // a is now the most recent
  cache.put(kD, tile);
  EXPECT_TRUE(cache.contains(kA));
  EXPECT_FALSE(cache.contains(kB));
  EXPECT_TRUE(cache.contains(kC));
  EXPECT_TRUE(cache.contains(kD));
  EXPECT_EQ(cache.bytes(), 3 * tile.sizeInBytes());
  cache.put(kHuge, QImage(1024, 1024, QImage::Format_ARGB32_Premultiplied));  // above the bound: not kept
  EXPECT_FALSE(cache.contains(kHuge));
  EXPECT_EQ(cache.size(), 3u);
  cache.remove(kC);
  EXPECT_EQ(cache.bytes(), 2 * tile.sizeInBytes());
}

}  // namespace
}  // namespace tile_image_cache_test

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvane/drone_controller/status_text_log.h"

namespace status_text_log_test {
namespace {

struct BoundCase {
  const char* name;
  std::vector<size_t> sizes;  // of the texts appended, in order
  size_t keptFrom;            // the first text kept
};
void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

class StatusTextLogBoundTest : public ::testing::TestWithParam<BoundCase> {};

// The oldest texts go once the log holds more texts or more bytes than it keeps; the
// newest stays, however long.
TEST_P(StatusTextLogBoundTest, KeepsTheNewestTextsThatFit) {
  const BoundCase& c = GetParam();
  StatusTextLog log;
  int told = 0;
  Subscription s = log.addListener([&] { ++told; });
  for (size_t i = 0; i < c.sizes.size(); ++i) log.append(std::string(c.sizes[i], char('a' + i % 26)));
  EXPECT_EQ(told, int(c.sizes.size()));
  EXPECT_EQ(log.appended(), c.sizes.size());
  EXPECT_EQ(log.firstKept(), c.keptFrom);
  ASSERT_EQ(log.texts().size(), c.sizes.size() - c.keptFrom);
  std::string whole;
  for (size_t i = c.keptFrom; i < c.sizes.size(); ++i) {
    EXPECT_EQ(log.texts()[i - c.keptFrom], std::string(c.sizes[i], char('a' + i % 26))) << i;
    whole += std::string(c.sizes[i], char('a' + i % 26)) + "\n";
  }
  EXPECT_EQ(log.text(), whole);
}

std::vector<size_t> repeated(size_t n, size_t size) { return std::vector<size_t>(n, size); }

INSTANTIATE_TEST_SUITE_P(
    Bounds, StatusTextLogBoundTest,
    ::testing::Values(BoundCase{"Few", {3, 0, 7}, 0},
                      BoundCase{"AtTheCount", repeated(StatusTextLog::kMaxTexts, 20), 0},
                      BoundCase{"PastTheCount", repeated(StatusTextLog::kMaxTexts + 3, 20), 3},
                      // 200 texts of 2000 bytes: the bytes bound, before the count's.
                      BoundCase{"PastTheBytes", repeated(200, 2000), 200 - StatusTextLog::kMaxBytes / 2000},
                      BoundCase{"OneLongerThanTheBytes", {10, StatusTextLog::kMaxBytes + 1}, 1},
                      BoundCase{"ShortAfterALongOne", {StatusTextLog::kMaxBytes, 1}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace status_text_log_test

/*
 * Checks that Labelize inserts a space before each capital followed by a small letter. Runs of
 * capitals and trailing capitals or digits stay joined, and leading whitespace is dropped. A
 * capital already preceded by a space still gets a second one.
 */
#include <gtest/gtest.h>

#include "client_common/labelize.h"

namespace {

TEST(Labelize, SplitsBeforeCapitalFollowedBySmallLetter) {
  const std::pair<std::string, std::string> cases[] = {
      {"ColorMode", "Color Mode"},
      {"DPI", "DPI"},
      {"SkipBlankPagesContent", "Skip Blank Pages Content"},
      {"ECDOAggressiveness", "ECDO Aggressiveness"},
      {"ABc", "A Bc"},
      {"ImageOffsetX", "Image OffsetX"},
      {"ScanSide2", "Scan Side2"},
      {"jpegQuality", "jpeg Quality"},
      {"  \tLeading", "Leading"},
      {"already spaced Text", "already spaced  Text"},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(client_common::Labelize(input), expected) << input;
}

}  // namespace

/*
 * Checks that the tracker holds image numbers as a set: a repeated number is stored once, removing
 * an absent number does nothing, and Clear empties it.
 */
#include <gtest/gtest.h>

#include "probex/image_tracker.h"

namespace {

TEST(ImageTracker, IsASetOfNumbers) {
  probex::ImageTracker tracker;
  tracker.Append(3);
  tracker.Append(1);
  tracker.Append(3);
  EXPECT_EQ(tracker.GetImageArray().size(), 2u);
  tracker.Remove(3);
  tracker.Remove(7);
  EXPECT_EQ(tracker.GetImageArray(), (std::set<long>{1}));
  tracker.Clear();
  EXPECT_TRUE(tracker.GetImageArray().empty());
}

}  // namespace

// The text printed on text pages, as tests and benchmarks read it.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "simulator/known_text.h"

namespace {

// KnownTextLines gives the title first and then the paragraph's lines; joining those lines with
// newlines must rebuild KnownText exactly.
TEST(KnownText, ATitleAndAParagraphOfItsOwnOnEachPage) {
  std::set<std::string> paragraphs;
  for (long page = 1; page <= 60; ++page) {
    const std::vector<std::string> lines = sim::KnownTextLines(page);
    ASSERT_GE(lines.size(), 4u) << page;
    EXPECT_EQ(lines.front(), "Page " + std::to_string(page));
    std::string paragraph;
    for (size_t i = 1; i < lines.size(); ++i) {
      EXPECT_LE(lines[i].size(), 58u) << lines[i];
      EXPECT_FALSE(lines[i].empty() || lines[i].front() == ' ' || lines[i].back() == ' ') << lines[i];
      paragraph += lines[i] + "\n";
    }
    EXPECT_EQ(paragraph.back(), '\n');
    EXPECT_EQ(paragraph[paragraph.size() - 2], '.');  // whole sentences
    paragraphs.insert(paragraph);
    EXPECT_EQ(sim::KnownText(page), lines.front() + "\n" + paragraph);
  }
  // All 60 paragraphs land in the set only if no two pages share one.
  EXPECT_EQ(paragraphs.size(), 60u);
  // Two calls for the same page agree, so the text depends on the page number alone.
  EXPECT_EQ(sim::KnownText(7), sim::KnownText(7));
}

}  // namespace

/*
 * Produces a page's known text: a "Page N" line, then five sentences chosen and ordered by a
 * shuffle seeded with the page number, word-wrapped at 58 characters. KnownTextLines returns the
 * lines; KnownText joins them with newlines.
 */
#include "simulator/known_text.h"

#include <array>
#include <cstdint>
#include <numeric>

#include "simulator/split_mix.h"

namespace sim {

namespace {

// Plain office prose; each page draws a few of these in its own order.
constexpr std::array<const char*, 40> kSentences = {
    "The quarterly report was printed on Monday and sent to every branch office.",
    "Please sign both copies of the lease and return one of them by Friday.",
    "Our new delivery van arrived this morning with twelve boxes of paper.",
    "The meeting about the spring budget moved to the large room upstairs.",
    "Visitors must show their badge at the front desk before noon.",
    "The garden behind the library is open to the public every weekend.",
    "Invoice 4721 covers the repair of the heating system in March.",
    "A short walk along the river brings you to the old stone bridge.",
    "Several members of the committee asked for a copy of the minutes.",
    "The printer on the second floor needs a new toner cartridge soon.",
    "Children under seven years travel free on all regional trains.",
    "Fresh bread and warm soup are served in the canteen until two.",
    "The contract ends on the last day of June unless both sides renew it.",
    "Our team finished the survey of the northern fields ahead of time.",
    "Letters that arrive after five are sorted the following morning.",
    "The museum shows a collection of maps drawn by early travellers.",
    "Keep this receipt as proof of payment for your annual membership.",
    "Heavy rain is expected along the coast for most of the week.",
    "The archive keeps every signed agreement for at least ten years.",
    "Two engineers will inspect the elevator on Thursday afternoon.",
    "Each student receives a printed timetable at the start of term.",
    "The bakery on the corner sells a famous apple cake on Sundays.",
    "Staff parking is behind the warehouse, next to the loading dock.",
    "A summary of the results will be posted on the notice board.",
    "The council approved the plan to widen the road near the school.",
    "Please bring your own cup to the training session next Tuesday.",
    "The hotel offers a quiet room facing the park for late arrivals.",
    "Our office will be closed on the first Monday of August.",
    "The orchestra played three pieces before the short interval.",
    "Water samples from the lake were tested in the city laboratory.",
    "The manual explains how to replace the battery in a few steps.",
    "Orders placed before noon usually leave the building the same day.",
    "The bridge will reopen to traffic once the painting is finished.",
    "Every desk has a lamp, a drawer and a small shelf for folders.",
    "The history club meets in the hall on the third Wednesday.",
    "New customers receive a welcome letter and a price list by post.",
    "The farmer sold forty crates of pears at the autumn market.",
    "Our accountant checked the figures twice before the audit.",
    "The path through the forest is marked with yellow signs.",
    "Doors open at half past six and the talk begins at seven.",
};

// Only the first five entries of the shuffled order are used; the other 35 sentences are left out
// of that page.
constexpr int kSentencesPerPage = 5;
constexpr std::size_t kLineLength = 58;  // characters; fits the printed width at every resolution

// Fisher–Yates from the last index down: index i swaps with one drawn from [0, i], so i = 39 uses
// Next() % 40. A negative page number becomes a large unsigned seed rather than failing.
std::string Paragraph(long pageNumber) {
  std::array<int, kSentences.size()> order{};
  std::iota(order.begin(), order.end(), 0);
  SplitMix64 random{static_cast<uint64_t>(pageNumber)};
  for (std::size_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[random.Next() % (i + 1)]);
  std::string text;
  // Sentences are joined by single spaces, which is what the word split below relies on.
  for (int i = 0; i < kSentencesPerPage; ++i) text += (text.empty() ? "" : " ") + std::string(kSentences[order[i]]);
  return text;
}

}  // namespace

std::vector<std::string> KnownTextLines(long pageNumber) {
  // The header line stands alone and is never merged with the wrapped paragraph.
  std::vector<std::string> lines = {"Page " + std::to_string(pageNumber)};
  std::string line;
  const std::string paragraph = Paragraph(pageNumber);
  std::size_t at = 0;
  while (at < paragraph.size()) {
    // Words are the runs between single spaces; the last one ends at the paragraph's end.
    std::size_t end = paragraph.find(' ', at);
    if (end == std::string::npos) end = paragraph.size();
    const std::string word = paragraph.substr(at, end - at);
    // A word wraps when a space plus the word would pass 58: a 55-character line plus " soon." (6)
    // makes 61 and wraps. A word on an empty line is always placed, so an overlong word gets its
    // own line.
    if (!line.empty() && line.size() + 1 + word.size() > kLineLength) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // Past the last word end equals the size, so at becomes size + 1 and the loop stops.
    at = end + 1;
  }
  // Flushes the final partial line.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string KnownText(long pageNumber) {
  std::string text;
  // Every line, the last included, ends with "\n".
  for (const std::string& line : KnownTextLines(pageNumber)) text += line + "\n";
  return text;
}

}  // namespace sim

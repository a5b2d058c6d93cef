#pragma once
// Words recognised on a page image, as the job PDF's invisible text layer takes them. No
// recognition here: whoever reads the text hands it over in this form.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace job_pdf {

// One word, UTF-8, with its box in the page image's pixels (origin top left, right and bottom
// exclusive).
struct PlacedWord {
  std::string text;
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

// Words of one line in reading order.
struct TextLine {
  std::vector<PlacedWord> words;
};

// A page's text in reading order, measured on an image of this size in pixels.
struct PageText {
  double imageWidth = 0;
  double imageHeight = 0;
  std::vector<TextLine> lines;
};

// The text of page `pageOfFile` (0 for the first) of page file `fileIndex`, when there is any.
using PageTextSource = std::function<std::optional<PageText>(std::size_t fileIndex, std::size_t pageOfFile)>;

}  // namespace job_pdf

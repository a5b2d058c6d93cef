#pragma once
// The words printed on the simulator's text pages, so that a reader of those pages (a person,
// a test, a benchmark) can compare what it recognised with what is there.
#include <string>
#include <vector>

namespace sim {

// Page `pageNumber`'s text as it is laid out: a title line "Page N", then a short English
// paragraph that differs from page to page, one entry per printed line. The same for every
// resolution, format and look of the page.
std::vector<std::string> KnownTextLines(long pageNumber);

// The same lines joined by line ends, with a line end after the last.
std::string KnownText(long pageNumber);

}  // namespace sim

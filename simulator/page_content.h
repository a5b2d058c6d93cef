#pragma once
// What the simulated scanner's pages show.
#include <string>

namespace sim {

struct PageContent {
  // "bars": "Page N" large and grey bars standing for lines of text, one small picture at every
  // resolution. "text": "Page N" and a short English paragraph (KnownText) printed with a real
  // font, at the resolution the session scans at, so that text recognition has words to find.
  std::string kind = "bars";
  bool noise = false;       // text only: paper tone, sensor noise and dust specks
  double skewDegrees = 0;   // text only: the sheet fed slightly askew (counter-clockwise when positive)

  bool IsText() const { return kind == "text"; }
};

bool IsKnownPageContent(const std::string& kind);  // "bars" or "text"
constexpr double kMaxSkewDegrees = 5;

}  // namespace sim

#pragma once
// The job's time stamp read back from the name of one of its pages (the engine keeps its stamp
// to itself), so that the job's PDF can be named from the same stamp.
#include <string>

namespace trevalon_scan {

// `pageFileName` was made from `pagePattern` ("%T" the fourteen-digit stamp, "%d" the page
// number, then an extension); "" when it does not fit or the pattern has no "%T".
std::string StampFromPageName(const std::string& pagePattern, const std::string& pageFileName);

}  // namespace trevalon_scan

#pragma once
// Where "Get 1 Image" saves an image, and which number it offers next.
#include <initializer_list>
#include <set>
#include <string>

namespace probex {

// The destination as the bench keeps it: a path separator appended when missing. An empty
// destination stays empty, so images go to the working folder and never to the root.
std::string WithTrailingSeparator(const std::string& destination);

// destination + prefix (every "%T" replaced by the scan time stamp) + number + "." + extension
std::string GetFileName(const std::string& destination, const std::string& prefix, long number,
                        const std::string& extension, const std::string& scanTimeStamp);

// n + 1, moved past every number in `skip`; n itself when that passes `total`.
long NextImageNumber(long n, long total, std::initializer_list<const std::set<long>*> skip);

}  // namespace probex

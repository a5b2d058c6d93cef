/*
 * Builds image file paths and picks the next image number for the bench. The separator depends on
 * the platform, the name expands "%T" in the prefix into the scan time stamp, and the next number
 * skips any number found in the given sets.
 */
#include "probex/image_file_name.h"

namespace probex {

namespace {
#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif
}  // namespace

std::string WithTrailingSeparator(const std::string& destination) {
  if (destination.empty() || destination.back() == kSeparator) return destination;
  return destination + kSeparator;
}

std::string GetFileName(const std::string& destination, const std::string& prefix, long number,
                        const std::string& extension, const std::string& scanTimeStamp) {
  std::string name;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // Only "%T" is replaced; a lone or trailing '%' is copied as it stands. Example: prefix
    // "img-%T-", stamp S, number 3, extension "jpg" gives destination + "img-S-3.jpg".
    if (prefix[i] == '%' && i + 1 < prefix.size() && prefix[i + 1] == 'T') {
      name += scanTimeStamp;
      ++i;
    } else {
      name += prefix[i];
    }
  }
  return destination + name + std::to_string(number) + "." + extension;
}

long NextImageNumber(long n, long total, std::initializer_list<const std::set<long>*> skip) {
  long next = n + 1;
  auto skipped = [&skip](long number) {
    for (const auto* numbers : skip) {
      if (numbers->count(number)) return true;
    }
    return false;
  };
  while (skipped(next)) ++next;
  // Example: n=2, total=5, skip holds {3,4}: next reaches 5 and is returned; with {3,4,5} it
  // reaches 6, past total, so 2 comes back.
  return next > total ? n : next;
}

}  // namespace probex

/*
 * Finds the folder tesseract reads its language data from and lists the languages installed there.
 * It then answers questions about a chosen language against that list. InstalledLanguages reads
 * the folder afresh on every call, and DefaultLanguage, LanguageInstalled and LanguageToUse each
 * build on that fresh list, so a language removed between calls is noticed. Sorting "eng" to the
 * front of the list is what makes DefaultLanguage prefer English.
 */
#include "text_recognition/installed_languages.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace text_recognition {

namespace {

constexpr const char* kEnglish = "eng";
constexpr const char* kSuffix = ".traineddata";

}  // namespace

std::filesystem::path TessdataFolder() {
  // tesseract ignores a TESSDATA_PREFIX that names nothing, and so do we.
  if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) {
    std::error_code ec;
    // The error_code overload means a prefix that cannot be examined counts as no folder, instead
    // of throwing.
    if (std::filesystem::is_directory(prefix, ec)) return prefix;
  }
  return TEXT_RECOGNITION_TESSDATA;
}

std::vector<std::string> InstalledLanguages(const std::filesystem::path& folder) {
  std::vector<std::string> languages;
  std::error_code ec;
  // An error opening or advancing the iterator ends the loop, keeping what was gathered so far; a
  // folder that cannot be read gives an empty list.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The length test skips a file named only ".traineddata", which would otherwise give an empty
    // language name.
    if (name.size() <= std::char_traits<char>::length(kSuffix) || !name.ends_with(kSuffix)) continue;
    if (!it->is_regular_file(ec)) continue;
    const std::string language = name.substr(0, name.size() - std::char_traits<char>::length(kSuffix));
    if (language != "osd") languages.push_back(language);
  }
  std::sort(languages.begin(), languages.end(), [](const std::string& a, const std::string& b) {
    // English sorts before every other name: {"deu", "eng", "chi_sim"} becomes {"eng", "chi_sim",
    // "deu"}.
    if ((a == kEnglish) != (b == kEnglish)) return a == kEnglish;
    return a < b;
  });
  return languages;
}

std::string DefaultLanguage(const std::filesystem::path& folder) {
  const std::vector<std::string> languages = InstalledLanguages(folder);
  return languages.empty() ? std::string() : languages.front();
}

bool LanguageInstalled(const std::string& language, const std::filesystem::path& folder) {
  if (language.empty()) return false;
  const std::vector<std::string> installed = InstalledLanguages(folder);
  std::size_t start = 0;
  // Walks the parts between '+' signs. For "eng+deu" it checks "eng" (0 to 3), then "deu" (4 to
  // 7); start then becomes 8, past the size, and the loop ends. The `<=` makes the part after the
  // last '+' get checked, so "eng+" yields an empty part, which is never installed.
  while (start <= language.size()) {
    const std::size_t end = std::min(language.find('+', start), language.size());
    if (std::find(installed.begin(), installed.end(), language.substr(start, end - start)) == installed.end())
      return false;
    start = end + 1;
  }
  return true;
}

std::string LanguageToUse(const std::string& chosen, const std::filesystem::path& folder) {
  return LanguageInstalled(chosen, folder) ? chosen : DefaultLanguage(folder);
}

}  // namespace text_recognition

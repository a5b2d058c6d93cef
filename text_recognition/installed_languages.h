#pragma once
// The recognition languages this machine has: the tesseract language data files installed
// (Debian's tesseract-ocr-* packages) in the folder tesseract reads them from.
#include <filesystem>
#include <string>
#include <vector>

namespace text_recognition {

// TESSDATA_PREFIX when it names a folder that exists, as tesseract itself reads it; else the
// folder the tesseract-ocr-* packages install into (found when the project was configured).
std::filesystem::path TessdataFolder();

// The languages of the "*.traineddata" files in `folder` ("eng", "deu", "chi_sim"...),
// English first and the rest in alphabetical order; "osd" (script and orientation data, no
// language) is left out. Empty when the folder holds none or cannot be read.
std::vector<std::string> InstalledLanguages(const std::filesystem::path& folder = TessdataFolder());

// The language to use when none was chosen: English, or the first installed when English is
// missing; "" when nothing is installed.
std::string DefaultLanguage(const std::filesystem::path& folder = TessdataFolder());

// True when every part of `language` ("eng", or several joined as "eng+deu") is installed.
bool LanguageInstalled(const std::string& language, const std::filesystem::path& folder = TessdataFolder());

// `chosen` when it is installed, else DefaultLanguage(): a saved choice whose language data has
// since been removed falls back instead of failing every job.
std::string LanguageToUse(const std::string& chosen, const std::filesystem::path& folder = TessdataFolder());

}  // namespace text_recognition

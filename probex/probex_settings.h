#pragma once
// "Probex.pkl": the bench's scanner address and output settings, five texts in order.
#include <string>

namespace probex {

inline constexpr const char* PROBEX_SETTINGS_FILE = "Probex.pkl";
// Placeholders in the maker's model-serial form; the user types the real ones.
inline constexpr const char* DEFAULT_SCANNER_NAME = "tv5000-00000000";
inline constexpr const char* DEFAULT_DOMAIN = "trevalon.example";
inline constexpr const char* DEFAULT_FILENAME_PREFIX = "image-%T-";

struct ProbexSettings {
  std::string scannerName = DEFAULT_SCANNER_NAME;
  std::string dot = ".";
  std::string domain = DEFAULT_DOMAIN;
  std::string filename = DEFAULT_FILENAME_PREFIX;
  std::string outputDestination;  // the working directory at start
};

// Reads the values in order into `settings`, each as soon as it is read; the first
// failure (no file, a damaged value, a value that is not a text, fewer than five)
// ends the reading and leaves the rest as they were. Returns how many were read.
int LoadProbexSettings(const std::string& path, ProbexSettings& settings);
// Writes the five values, replacing the file atomically.
bool SaveProbexSettings(const std::string& path, const ProbexSettings& settings, std::string& error);

}  // namespace probex

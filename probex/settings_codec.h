#pragma once
// Settings files "Probex.pkl" and "Onetap.pkl": pickle streams, one pickle per value.
// Writing uses protocol 2; reading knows only data opcodes and refuses anything that
// would import or call. Files are replaced atomically.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace probex {

struct PickleNone {
  bool operator==(const PickleNone&) const = default;
};
// None, a flag, a whole number, or a text (UTF-8).
using PickleValue = std::variant<PickleNone, bool, std::int64_t, std::string>;

// One pickle (protocol 2) of a value; values are concatenated to make a stream.
std::string EncodePickle(const PickleValue& value);
std::string EncodePickleStream(const std::vector<PickleValue>& values);

// Reads pickles one after another from a stream.
class PickleStreamReader {
 public:
  explicit PickleStreamReader(std::string bytes);
  // The next value; nullopt at the end of the stream or on damage (then `error` says why,
  // and it is empty at a clean end).
  std::optional<PickleValue> Next(std::string& error);
  bool AtEnd() const;

 private:
  std::string bytes_;
  size_t pos_ = 0;
};

// Writes to a temporary file in the same folder and renames it over `path`.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error);
// Whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace probex

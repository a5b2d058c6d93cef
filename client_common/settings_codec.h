#pragma once
// Settings files "Probex.pkl" and "Onetap.pkl": pickle streams, one pickle per value.
// Writing uses protocol 2; reading knows only data opcodes and refuses anything that
// would import or call. Files are replaced atomically.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace client_common {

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
  std::string failure_;  // once a pickle was damaged or refused, the stream stops there
};


// A settings file: the values read in order up to the end of the file or the first
// failure (a missing file, a damaged or refused pickle); `error` says what stopped it
// (empty after a clean end).
std::vector<PickleValue> ReadPickleFile(const std::string& path, std::string& error);
// The values as one pickle stream, written whole through the files room (durable_files/whole_file.h).
bool WritePickleFile(const std::string& path, const std::vector<PickleValue>& values, std::string& error);

// Typed views of a value read back (nullptr when it holds another type).
const std::string* PickleText(const PickleValue& value);
const std::int64_t* PickleInteger(const PickleValue& value);
const bool* PickleFlag(const PickleValue& value);

}  // namespace client_common

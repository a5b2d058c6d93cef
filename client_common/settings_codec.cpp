/*
 * Encodes each PickleValue as one complete protocol-2 pickle and concatenates the pickles into a
 * stream. Reading a settings file hands its bytes to PickleStreamReader and collects values until
 * Next yields none. Writing goes whole through WriteWholeFile. The typed views return pointers
 * into the variant itself.
 */
#include "client_common/settings_codec.h"

#include <iterator>

#include "durable_files/whole_file.h"

namespace client_common {

namespace {

// Each pickle written here is PROTO and 2, one value opcode with its bytes, then STOP.
constexpr char PROTO = '\x80';
constexpr char STOP = '.';
constexpr char NONE = 'N';
constexpr char NEWTRUE = '\x88';
constexpr char NEWFALSE = '\x89';
constexpr char BININT1 = 'K';
constexpr char BININT2 = 'M';
constexpr char BININT = 'J';
constexpr char LONG1 = '\x8a';
constexpr char BINUNICODE = 'X';

// Least significant byte first. Example: 300 in two bytes is 2C 01.
void AppendLittleEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// Picks the smallest form. 0..255 takes one byte, 256..65535 two, and the rest of the signed
// 32-bit range, negatives included, four. Anything wider goes to LONG1.
void EncodeInteger(std::string& out, std::int64_t n) {
  if (n >= 0 && n <= 0xff) {
    out += BININT1;
    AppendLittleEndian(out, static_cast<std::uint64_t>(n), 1);
  } else if (n >= 0 && n <= 0xffff) {
    out += BININT2;
    AppendLittleEndian(out, static_cast<std::uint64_t>(n), 2);
  } else if (n >= INT32_MIN && n <= INT32_MAX) {
    out += BININT;
    AppendLittleEndian(out, static_cast<std::uint64_t>(n), 4);
  } else {
    // Little-endian two's complement in as few bytes as keep the sign.
    std::string digits;
    std::uint64_t bits = static_cast<std::uint64_t>(n);
    for (int i = 0; i < 8; ++i) digits += static_cast<char>((bits >> (8 * i)) & 0xff);
    // Example: 2^32 gives 00 00 00 00 01 00 00 00. The zeros are trimmed while the byte before
    // them has its top bit clear, which leaves 5 bytes. -2^32 trims its FF bytes the same way.
    while (digits.size() > 1) {
      const unsigned char last = static_cast<unsigned char>(digits.back());
      const unsigned char before = static_cast<unsigned char>(digits[digits.size() - 2]);
      if ((last == 0x00 && !(before & 0x80)) || (last == 0xff && (before & 0x80))) {
        digits.pop_back();
      } else {
        break;
      }
    }
    out += LONG1;
    out += static_cast<char>(digits.size());
    out += digits;
  }
}

}  // namespace

std::string EncodePickle(const PickleValue& value) {
  std::string out;
  out += PROTO;
  out += '\x02';
  if (std::holds_alternative<PickleNone>(value)) {
    out += NONE;
  } else if (const bool* flag = std::get_if<bool>(&value)) {
    out += *flag ? NEWTRUE : NEWFALSE;
  } else if (const std::int64_t* n = std::get_if<std::int64_t>(&value)) {
    EncodeInteger(out, *n);
  } else {
    // BINUNICODE: the text opcode every reader from protocol 1 on knows.
    const std::string& text = std::get<std::string>(value);
    out += BINUNICODE;
    // The length is the byte count of the UTF-8 text.
    AppendLittleEndian(out, text.size(), 4);
    out += text;
  }
  out += STOP;
  return out;
}

std::string EncodePickleStream(const std::vector<PickleValue>& values) {
  std::string out;
  for (const auto& value : values) out += EncodePickle(value);
  return out;
}

std::vector<PickleValue> ReadPickleFile(const std::string& path, std::string& error) {
  std::vector<PickleValue> values;
  error.clear();
  std::string bytes;
  // On a read failure the list comes back empty and error names the path.
  if (!durable_files::ReadWholeFile(path, bytes)) {
    error = "cannot read " + path;
    return values;
  }
  PickleStreamReader reader(std::move(bytes));
  while (auto value = reader.Next(error)) values.push_back(std::move(*value));
  return values;
}

bool WritePickleFile(const std::string& path, const std::vector<PickleValue>& values, std::string& error) {
  return durable_files::WriteWholeFile(path, EncodePickleStream(values), error);
}

// Each view is nullptr when the variant holds another alternative.
const std::string* PickleText(const PickleValue& value) { return std::get_if<std::string>(&value); }
const std::int64_t* PickleInteger(const PickleValue& value) { return std::get_if<std::int64_t>(&value); }
const bool* PickleFlag(const PickleValue& value) { return std::get_if<bool>(&value); }

}  // namespace client_common

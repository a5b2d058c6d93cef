// A data-only pickle reader: texts, numbers, flags, None, the memo and the container
// opcodes are understood; every opcode that would import a name or call anything is
// refused, so nothing stored in a file can run.
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "client_common/settings_codec.h"

namespace client_common {

namespace {

// One stack or memo slot. A Value holds a readable settings value, and a Mark is the position
// pushed by MARK. Other stands for a container, float or bytes object that is tracked only by its
// type name; later opcodes can check that name, but STOP refuses it.
struct Item {
  enum class Kind { Value, Mark, Other };
  Kind kind = Kind::Value;
  std::shared_ptr<const PickleValue> value;  // shared: DUP and GET copy cheaply
  const char* typeName = "";                 // Other: what it would be ("list", "float" ...)
};

// Thrown by every decoding step and caught only in Next, which turns the message into the stored
// failure.
struct Failure {
  std::string message;
};

// Strict UTF-8 check. It rejects lead bytes 0x80 to 0xc1 and above 0xf4, overlong three- and
// four-byte forms, code points past 0x10ffff and surrogates. Starting two-byte leads at 0xc2
// already excludes two-byte overlongs.
bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int extra;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xc2 && c <= 0xdf) {
      extra = 1;
      cp = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
      extra = 2;
      cp = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // All continuation bytes must lie inside the text, so a multi-byte lead at the very end fails
    // here.
    if (i + static_cast<size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10ffff)) ||
        (cp >= 0xd800 && cp <= 0xdfff)) {
      return false;
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

// Encodes one code point. Callers pass either a Latin-1 byte or a code point already checked to be
// at most 0x10ffff, so the four-byte branch is enough.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Protocol 0 UNICODE argument: Latin-1 bytes with \uXXXX and \UXXXXXXXX escapes, an escape
// counting only after an odd run of backslashes.
std::string DecodeRawUnicodeEscape(std::string_view data) {
  std::string out;
  size_t i = 0;
  while (i < data.size()) {
    if (data[i] != '\\') {
      AppendUtf8(out, static_cast<unsigned char>(data[i]));
      ++i;
      continue;
    }
    size_t run = 0;
    while (i < data.size() && data[i] == '\\') {
      ++run;
      ++i;
    }
    // An odd run of backslashes ends in an escape and keeps one backslash fewer. Three backslashes
    // then u0041 give two backslashes and A, while two backslashes then u0041 stay as written.
    if (run % 2 == 0 || i >= data.size() || (data[i] != 'u' && data[i] != 'U')) {
      out.append(run, '\\');
      continue;
    }
    out.append(run - 1, '\\');
    const size_t count = data[i] == 'u' ? 4 : 8;
    ++i;
    // A lowercase u takes exactly four hex digits and an uppercase U takes eight; fewer left in
    // the line is a failure.
    if (i + count > data.size()) throw Failure{"a truncated \\u escape in a UNICODE text"};
    std::uint32_t cp = 0;
    for (size_t k = 0; k < count; ++k) {
      const int d = HexDigit(data[i + k]);
      if (d < 0) throw Failure{"a bad \\u escape in a UNICODE text"};
      cp = cp * 16 + static_cast<std::uint32_t>(d);
    }
    // Surrogates and values past 0x10ffff are refused, so the decoded text passes the UTF-8 check
    // in PushText.
    if (cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) throw Failure{"a \\u escape outside Unicode"};
    AppendUtf8(out, cp);
    i += count;
  }
  return out;
}

// Protocol 0 STRING argument: a quoted text with backslash escapes.
std::string DecodeQuotedString(std::string_view line) {
  // Both ends must be the same quote character, single or double, and the argument must be at
  // least two bytes long.
  if (line.size() < 2 || line.front() != line.back() || (line.front() != '\'' && line.front() != '"')) {
    throw Failure{"the STRING argument is not quoted"};
  }
  const std::string_view data = line.substr(1, line.size() - 2);
  std::string out;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] != '\\') {
      out += data[i];
      continue;
    }
    if (++i >= data.size()) throw Failure{"a STRING ends in a lone backslash"};
    const char c = data[i];
    switch (c) {
      // A backslash before a newline is a line continuation and adds nothing.
      case '\n': break;
      case '\\': out += '\\'; break;
      case '\'': out += '\''; break;
      case '"': out += '"'; break;
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      case 'x': {
        if (i + 2 >= data.size()) throw Failure{"a truncated \\x escape"};
        const int hi = HexDigit(data[i + 1]), lo = HexDigit(data[i + 2]);
        if (hi < 0 || lo < 0) throw Failure{"a bad \\x escape"};
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        // Octal escapes take up to three digits and keep only the low eight bits, so backslash 777
        // (511) becomes byte 0xff.
        if (c >= '0' && c <= '7') {
          int value = c - '0';
          for (int k = 0; k < 2 && i + 1 < data.size() && data[i + 1] >= '0' && data[i + 1] <= '7'; ++k) {
            value = value * 8 + (data[++i] - '0');
          }
          out += static_cast<char>(value & 0xff);
        } else {
          // An unknown escape keeps both the backslash and the character after it.
          out += '\\';
          out += c;
        }
    }
  }
  return out;
}

// Parses an optional sign followed by digits only. The limit lets a negative reach
// 9223372036854775808 in magnitude, so -9223372036854775808 parses but 9223372036854775808 fails.
// The check before each step keeps magnitude * 10 + digit within the limit.
bool ParseDecimal(std::string_view text, std::int64_t& out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size()) return false;
  std::uint64_t magnitude = 0;
  const std::uint64_t limit = negative ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
                                       : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  // 0 - magnitude wraps around as unsigned arithmetic, giving the two's complement bits of the
  // negative value.
  out = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

// Little-endian two's complement (LONG1, LONG4).
std::int64_t DecodeLong(std::string_view bytes) {
  // An empty LONG argument stands for zero.
  if (bytes.empty()) return 0;
  const bool negative = static_cast<unsigned char>(bytes.back()) & 0x80;
  // Bytes beyond the eighth must only repeat the sign.
  for (size_t k = 8; k < bytes.size(); ++k) {
    if (static_cast<unsigned char>(bytes[k]) != (negative ? 0xff : 0x00)) {
      throw Failure{"a whole number too large for a setting"};
    }
  }
  // Starting from all ones for a negative value sign-extends arguments shorter than eight bytes;
  // the single byte 0x80 gives -128.
  std::uint64_t bits = negative ? ~std::uint64_t{0} : 0;
  const size_t used = bytes.size() < 8 ? bytes.size() : 8;
  for (size_t k = 0; k < used; ++k) {
    bits &= ~(std::uint64_t{0xff} << (8 * k));
    bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[k])) << (8 * k);
  }
  const std::int64_t value = static_cast<std::int64_t>(bits);
  // With eight or more bytes, the eighth byte's top bit must agree with the sign. The nine bytes
  // 00 00 00 00 00 00 00 80 00 are positive by their last byte but negative as 64 bits, so they
  // are refused.
  if (bytes.size() >= 8 && ((value < 0) != negative)) throw Failure{"a whole number too large for a setting"};
  return value;
}

// Names the opcodes that import a global, call or build an object, use the extension registry or
// fetch a persistent object. Run checks every opcode against this list before Step, so none of
// them is ever carried out.
const char* RefusedOpcodeName(unsigned char op) {
  switch (op) {
    case 'c': return "GLOBAL";
    case 0x93: return "STACK_GLOBAL";
    case 'R': return "REDUCE";
    case 'b': return "BUILD";
    case 'i': return "INST";
    case 'o': return "OBJ";
    case 0x81: return "NEWOBJ";
    case 0x92: return "NEWOBJ_EX";
    case 0x82: return "EXT1";
    case 0x83: return "EXT2";
    case 0x84: return "EXT4";
    case 'P': return "PERSID";
    case 'Q': return "BINPERSID";
    default: return nullptr;
  }
}

// Decodes one pickle, advancing the caller's position in place so that Next can resume right after
// the STOP opcode.
class OnePickle {
 public:
  OnePickle(const std::string& bytes, size_t& pos) : bytes_(bytes), pos_(pos) {}

  PickleValue Run() {
    for (;;) {
      const size_t at = pos_;
      // Take throws when the input runs out, so a pickle without STOP fails as cut short.
      const unsigned char op = static_cast<unsigned char>(Take(1)[0]);
      if (const char* refused = RefusedOpcodeName(op)) {
        throw Failure{std::string("refused opcode ") + refused + " at byte " + std::to_string(at) +
                      ": it would import or call"};
      }
      if (op == '.') return Stop();
      Step(op, at);
    }
  }

 private:
  std::string_view Take(size_t n) {
    // Comparing n with the bytes left, rather than adding n to pos_, avoids overflow on huge
    // lengths.
    if (n > bytes_.size() - pos_) throw Failure{"the pickle is cut short"};
    std::string_view out(bytes_.data() + pos_, n);
    pos_ += n;
    return out;
  }
  std::uint64_t TakeUnsigned(size_t n) {
    const std::string_view b = Take(n);
    std::uint64_t value = 0;
    // Little-endian: for M, the bytes 0x34 0x12 give 0x1234.
    for (size_t k = 0; k < n; ++k) value |= static_cast<std::uint64_t>(static_cast<unsigned char>(b[k])) << (8 * k);
    return value;
  }
  std::string_view TakeLine() {
    const size_t end = bytes_.find('\n', pos_);
    if (end == std::string::npos) throw Failure{"the pickle is cut short"};
    std::string_view line(bytes_.data() + pos_, end - pos_);
    pos_ = end + 1;
    return line;
  }
  // Reads an n-byte little-endian length and checks it against the remaining bytes before anything
  // is taken.
  size_t TakeLength(size_t n) {
    const std::uint64_t length = TakeUnsigned(n);
    if (length > bytes_.size() - pos_) throw Failure{"the pickle is cut short"};
    return static_cast<size_t>(length);
  }

  void PushValue(PickleValue v) { stack_.push_back({Item::Kind::Value, std::make_shared<const PickleValue>(std::move(v)), ""}); }
  void PushOther(const char* type) { stack_.push_back({Item::Kind::Other, nullptr, type}); }
  // Every text opcode goes through here, so each settings text, including STRING and BINSTRING
  // byte strings, is valid UTF-8.
  void PushText(std::string text) {
    if (!ValidUtf8(text)) throw Failure{"a text that is not UTF-8"};
    PushValue(std::move(text));
  }
  Item Pop() {
    if (stack_.empty()) throw Failure{"the pickle pops an empty stack"};
    Item item = std::move(stack_.back());
    stack_.pop_back();
    // Pop never returns a mark, so opcodes such as APPEND or TUPLE2 cannot consume one.
    if (item.kind == Item::Kind::Mark) throw Failure{"the pickle uses a mark as a value"};
    return item;
  }
  Item& Top() {
    if (stack_.empty() || stack_.back().kind == Item::Kind::Mark) throw Failure{"the pickle reads an empty stack"};
    return stack_.back();
  }
  // Removes everything above the last mark, and the mark; returns how many items.
  size_t PopToMark() {
    size_t count = 0;
    while (!stack_.empty() && stack_.back().kind != Item::Kind::Mark) {
      stack_.pop_back();
      ++count;
    }
    // Running out of stack without meeting a mark is a failure, even when items were removed on
    // the way.
    if (stack_.empty()) throw Failure{"the pickle has no mark where it needs one"};
    stack_.pop_back();
    return count;
  }
  // Container opcodes only check that the item left on top is an Other item of the right kind. No
  // contents are kept, since containers are never returned as values.
  void ExpectContainer(const char* type) {
    const Item& top = Top();
    if (top.kind != Item::Kind::Other || std::string_view(top.typeName) != type) {
      throw Failure{std::string("the pickle adds items to something that is not a ") + type};
    }
  }
  // PUT stores a copy of the top item under the index, replacing any earlier entry with that
  // index.
  void Put(std::uint64_t index) { memo_[index] = Top(); }
  void Get(std::uint64_t index) {
    const auto it = memo_.find(index);
    if (it == memo_.end()) throw Failure{"the pickle reads a memo entry that was never stored"};
    stack_.push_back(it->second);
  }
  std::uint64_t LineIndex() {
    std::int64_t index = 0;
    if (!ParseDecimal(TakeLine(), index) || index < 0) throw Failure{"a bad memo index"};
    return static_cast<std::uint64_t>(index);
  }

  // STOP's result must be a plain value. A container, float or bytes object fails with its type
  // name, for example "a list is not a settings value".
  PickleValue Stop() {
    Item top = Pop();
    if (top.kind == Item::Kind::Other) {
      throw Failure{std::string("a ") + top.typeName + " is not a settings value"};
    }
    return *top.value;
  }

  void Step(unsigned char op, size_t at) {
    switch (op) {
      // PROTO accepts versions 0 to 5; the number changes nothing else here.
      case 0x80: {
        const unsigned protocol = static_cast<unsigned char>(Take(1)[0]);
        if (protocol > 5) throw Failure{"unsupported pickle protocol " + std::to_string(protocol)};
        return;
      }
      case 0x95:  // FRAME: only a length; the opcodes inside follow as usual
        if (TakeUnsigned(8) > bytes_.size() - pos_) throw Failure{"the pickle is cut short"};
        return;
      case 'N': PushValue(PickleNone{}); return;
      case 0x88: PushValue(true); return;
      case 0x89: PushValue(false); return;
      // INT's "01" and "00" are read as True and False; any other argument is a signed decimal.
      case 'I': {
        const std::string_view line = TakeLine();
        if (line == "01") return PushValue(true);
        if (line == "00") return PushValue(false);
        std::int64_t n = 0;
        if (!ParseDecimal(line, n)) throw Failure{"a bad INT argument"};
        return PushValue(n);
      }
      case 'L': {
        std::string_view line = TakeLine();
        // One trailing L is dropped before parsing, and a value beyond the 64-bit range fails.
        if (!line.empty() && line.back() == 'L') line.remove_suffix(1);
        std::int64_t n = 0;
        if (!ParseDecimal(line, n)) throw Failure{"a bad or too large LONG argument"};
        return PushValue(n);
      }
      // BININT1 and BININT2 are unsigned, while BININT is a signed 32-bit value, so the bytes ff
      // ff ff ff give -1.
      case 'K': return PushValue(static_cast<std::int64_t>(TakeUnsigned(1)));
      case 'M': return PushValue(static_cast<std::int64_t>(TakeUnsigned(2)));
      case 'J': return PushValue(static_cast<std::int64_t>(static_cast<std::int32_t>(TakeUnsigned(4))));
      case 0x8a: {
        const size_t n = TakeLength(1);
        return PushValue(DecodeLong(Take(n)));
      }
      case 0x8b: {
        const std::uint64_t n = TakeUnsigned(4);
        // A length with the top bit set would be negative as a signed 32-bit value, so it is
        // refused.
        if (n & 0x80000000u) throw Failure{"LONG4 with a negative length"};
        if (n > bytes_.size() - pos_) throw Failure{"the pickle is cut short"};
        return PushValue(DecodeLong(Take(static_cast<size_t>(n))));
      }
      // Floats are skipped and stand as Other items, so a float that reaches STOP fails.
      case 'F': TakeLine(); return PushOther("float");
      case 'G': Take(8); return PushOther("float");
      case 'S': return PushText(DecodeQuotedString(TakeLine()));
      case 'V': return PushText(DecodeRawUnicodeEscape(TakeLine()));
      case 'T': {
        const std::uint64_t n = TakeUnsigned(4);
        if (n & 0x80000000u) throw Failure{"BINSTRING with a negative length"};
        if (n > bytes_.size() - pos_) throw Failure{"the pickle is cut short"};
        return PushText(std::string(Take(static_cast<size_t>(n))));
      }
      case 'U': return PushText(std::string(Take(TakeLength(1))));
      case 'X': return PushText(std::string(Take(TakeLength(4))));
      case 0x8c: return PushText(std::string(Take(TakeLength(1))));
      case 0x8d: return PushText(std::string(Take(TakeLength(8))));
      // Bytes objects are read past and kept only as Other items.
      case 'B': Take(TakeLength(4)); return PushOther("bytes");
      case 'C': Take(TakeLength(1)); return PushOther("bytes");
      case 0x8e: Take(TakeLength(8)); return PushOther("bytes");
      case 0x96: Take(TakeLength(8)); return PushOther("bytearray");
      case 0x97: throw Failure{"the pickle asks for an out-of-band buffer"};
      // READONLY_BUFFER changes nothing here but still needs a non-mark item on top.
      case 0x98: Top(); return;  // READONLY_BUFFER
      case '(': stack_.push_back({Item::Kind::Mark, nullptr, ""}); return;
      case '0':
        if (stack_.empty()) throw Failure{"the pickle pops an empty stack"};
        stack_.pop_back();
        return;
      case '1': PopToMark(); return;
      case '2': stack_.push_back(Top()); return;
      case ']': return PushOther("list");
      case '}': return PushOther("dict");
      case ')': return PushOther("tuple");
      case 0x8f: return PushOther("set");
      case 'l': PopToMark(); return PushOther("list");
      case 't': PopToMark(); return PushOther("tuple");
      case 0x91: PopToMark(); return PushOther("frozenset");
      case 'd':
        // DICT needs key-value pairs, so an odd number of items above the mark is refused.
        if (PopToMark() % 2 != 0) throw Failure{"a DICT with a key and no value"};
        return PushOther("dict");
      // TUPLE1 to TUPLE3 pop one to three values and leave a single tuple item.
      case 0x85: Pop(); return PushOther("tuple");
      case 0x86: Pop(); Pop(); return PushOther("tuple");
      case 0x87: Pop(); Pop(); Pop(); return PushOther("tuple");
      case 'a': Pop(); ExpectContainer("list"); return;
      case 's': Pop(); Pop(); ExpectContainer("dict"); return;
      case 'e': PopToMark(); ExpectContainer("list"); return;
      case 'u':
        if (PopToMark() % 2 != 0) throw Failure{"SETITEMS with a key and no value"};
        ExpectContainer("dict");
        return;
      case 0x90: PopToMark(); ExpectContainer("set"); return;
      case 'p': Put(LineIndex()); return;
      case 'q': Put(TakeUnsigned(1)); return;
      case 'r': Put(TakeUnsigned(4)); return;
      // MEMOIZE uses the memo's current size as the next index. In a pickle that stores only
      // through MEMOIZE, entries are therefore numbered 0, 1, 2 in order.
      case 0x94: Put(memo_.size()); return;
      case 'g': Get(LineIndex()); return;
      case 'h': Get(TakeUnsigned(1)); return;
      case 'j': Get(TakeUnsigned(4)); return;
      default: {
        static const char* hex = "0123456789abcdef";
        std::string code = "0x";
        code += hex[op >> 4];
        code += hex[op & 15];
        throw Failure{"unknown opcode " + code + " at byte " + std::to_string(at)};
      }
    }
  }

  const std::string& bytes_;
  size_t& pos_;
  // The stack and memo start empty for each pickle, so memo indexes never carry over between
  // pickles in a stream.
  std::vector<Item> stack_;
  std::unordered_map<std::uint64_t, Item> memo_;
};

}  // namespace

PickleStreamReader::PickleStreamReader(std::string bytes) : bytes_(std::move(bytes)) {}

// Once a failure is recorded, the reader counts as finished, so a loop over AtEnd stops at the
// first damaged pickle.
bool PickleStreamReader::AtEnd() const { return !failure_.empty() || pos_ >= bytes_.size(); }

// Reads the next pickle from a stream of pickles written one after another. After a failure, every
// later call returns the stored message. pos_ stays where the damaged pickle stopped, so nothing
// after it is read.
std::optional<PickleValue> PickleStreamReader::Next(std::string& error) {
  error.clear();
  if (!failure_.empty()) {
    error = failure_;
    return std::nullopt;
  }
  // At the end of a stream with no failure, the result is empty and error stays empty, which tells
  // the end apart from damage.
  if (pos_ >= bytes_.size()) return std::nullopt;
  const size_t start = pos_;
  try {
    OnePickle pickle(bytes_, pos_);
    return pickle.Run();
  } catch (const Failure& failure) {
    // The message names the byte where the failed pickle began, e.g. "damaged pickle starting at
    // byte 120: the pickle is cut short".
    failure_ = "damaged pickle starting at byte " + std::to_string(start) + ": " + failure.message;
    error = failure_;
    return std::nullopt;
  }
}

}  // namespace client_common

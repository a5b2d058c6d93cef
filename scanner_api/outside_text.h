#pragma once
// The one rule for bytes from outside (a reply, a header, a file name, a settings value)
// becoming text: valid UTF-8 stays byte for byte, each bad sequence becomes U+FFFD, nothing
// is dropped. A scanner that sends Latin-1 still gets its text shown.
#include <cstddef>
#include <string>
#include <string_view>

namespace scanner_api {

// UTF-8 for any bytes. Each maximal ill-formed subpart (the longest start of a well-formed
// sequence, or one lone byte) becomes one U+FFFD, as decoders commonly do.
std::string TextFromOutside(std::string_view bytes);

bool IsValidUtf8(std::string_view bytes);

// The number of characters of `bytes` read by TextFromOutside's rule (a bad sequence is one).
std::size_t CharacterCount(std::string_view bytes);

// `bytes` read as TextFromOutside does, without its last `count` characters.
std::string DropLastCharacters(std::string_view bytes, std::size_t count);

}  // namespace scanner_api

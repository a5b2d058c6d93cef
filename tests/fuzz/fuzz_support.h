#pragma once
// What every fuzz target shares: the entry point libFuzzer calls, a check that stops the run
// on a wrong result (so the fuzzer keeps the input), and small input helpers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scanner_api/http_transport.h"
#include "scanner_api/json_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

// Prints where and what, then aborts: a crash is the one outcome both libFuzzer and the
// corpus runner report with the input that caused it.
[[noreturn]] void CheckFailed(const char* condition, const char* file, int line);

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The warning lines of key-path lookups go to standard output; at a million inputs a
// minute they would drown the fuzzer's own report (which goes to standard error).
void SilenceStandardOutput();

// A reply written as text: the status code on the first line, then header lines
// ("Name: value"; a line starting with a blank or a tab continues the previous value),
// an empty line, and the body byte for byte. Without an empty line there is no body.
scanner_api::HttpReply ReplyFromText(std::string_view text);

// What a key path reaches, walked here independently of the code under test; nullptr when
// a step meets a missing member or a value that is not an object.
const scanner_api::Json* WalkKeys(const scanner_api::Json& object, const std::vector<std::string>& keys);

// A file path in a folder of this process's own, removed when the process exits.
std::string ScratchPath(const std::string& name);

}  // namespace fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::fuzz::CheckFailed(#condition, __FILE__, __LINE__))

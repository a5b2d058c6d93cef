#pragma once
// The suite's JSON text writer: request bodies, log blocks, settings.json, configuration text.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace scanner_api {

using Json = nlohmann::ordered_json;

// One line: ", " between items, ": " after keys, members in insertion order,
// every non-ASCII character as \uXXXX (surrogate pairs above U+FFFF).
std::string WriteJson(const Json& value);

// Indented: `indent` blanks per level, a line end after each ",", ": " after keys.
std::string WriteJsonIndented(const Json& value, int indent = 4);

// Shortest text that reads back to the same double, always with a fraction or an
// exponent: 100.0, 0.5, 1e-05, 1e+16.
std::string FormatShortestDouble(double value);

// Parses text; returns false (and leaves out untouched) when it is not JSON.
bool TryParseJson(std::string_view text, Json& out);

}  // namespace scanner_api

#pragma once
// The indented text printer and the printable form, shared by Probex and Onetap.
#include <string>

#include "scanner_api/http_transport.h"
#include "scanner_api/json_text.h"

namespace client_common {

using scanner_api::Json;

// The one-line printable form: texts quoted inside maps and lists, True/False/None ...
// A top-level text is itself; a top-level number its decimal form.
std::string PrintableForm(const Json& value);
// Reply headers as a map in the order received.
std::string PrintableForm(const scanner_api::HttpHeaders& headers);

// Both stages: the printable form, then the indented layout.
std::string PrettyPrintDict(const Json& value);
std::string PrettyPrintDict(const scanner_api::HttpHeaders& headers);
// Stage 2 alone, over an already printable text.
std::string LayOutPrintable(const std::string& printable);

}  // namespace client_common

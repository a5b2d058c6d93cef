#pragma once
// Protocol facts shared by all three programs.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "http_transport.h"

namespace scanner_api {

inline constexpr std::array<const char*, 16> STATUS_CODE_LIST = {
    "Success", "No image ready", "End of output", "Paper jam", "Multifeed", "Lamps warming",
    "Fail", "Cover Open", "Calibration Required", "White Patch Area Not Found",
    "Print Head Not Present", "Clean Imaging Guides and Re-feed", "Feed Cartridge Not Present",
    "ECDO Custom Learn Fail", "Critical error", "ECDO Custom Not Single"};

// The table text for 0..15; "Unknown error N" for any other number.
std::string ScannerErrorText(long long errorNum);

bool IsCapformSuccess(long status);  // 200..299
bool IsExactSuccess(long status);    // exactly 200 (Probex, Onetap)

// "jpg", "pdf" or "tif" from a Content-Type value; no header counts as TIFF.
std::string ImageExtensionFromContentType(const std::optional<std::string>& contentType);

// Whether a Content-Type declares text or JSON: an image reply typed so is a message or an
// error page standing in for the page, never the page. No header at all means TIFF.
bool DeclaresTextOrJson(const std::optional<std::string>& contentType);

// The reply status text: "Status" header less its last 24 characters, else "X-Status",
// else the first-line body rule, else `fallback`.
std::string ReplyStatusText(const HttpHeaders& headers, std::string_view body,
                            const std::string& fallback);

// Four runs of decimal digits joined by three dots, nothing else.
bool IsDottedIPv4(std::string_view text);

// "." unless the domain is empty.
std::string DotForDomain(std::string_view domain);

// Local time as "%Y%m%d%H%M%S" (14 digits).
std::string TimeStampNow();

}  // namespace scanner_api

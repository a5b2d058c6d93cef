#pragma once
// Events through which the request layer and the scan engine report to a window.
#include <functional>
#include <string>
#include <vector>

namespace scanner_api {

inline constexpr const char* EVENT_UPDATE_LOG = "event_update_log";
inline constexpr const char* EVENT_APP_STARTED = "event_app_started";
inline constexpr const char* EVENT_SCANNER_CONNECTED = "event_scanner_connected";
inline constexpr const char* EVENT_SCAN_STARTED = "event_scan_started";
// Data: none, or the number of scanned pages the job could not save (the scanner discards them);
// "0" when the scanner did not stop, so what it scans on is discarded uncounted.
inline constexpr const char* EVENT_SCAN_COMPLETED = "event_scan_completed";
inline constexpr const char* EVENT_SCAN_ABORTED = "event_scan_aborted";
inline constexpr const char* EVENT_STATUS_UPDATE = "event_status_update";
inline constexpr const char* EVENT_MANUAL_URL_UPDATE = "event_manual_url_update";
inline constexpr const char* EVENT_POPUP_ERROR = "event_popup_error";
inline constexpr const char* EVENT_SCAN_MODE_UPDATE = "event_scan_mode_update";

// data: empty for none, one text, or (title, message) for EVENT_POPUP_ERROR.
// Callable from any thread; the receiver only hands the event on.
using EventFunction = std::function<void(const std::string& event, const std::vector<std::string>& data)>;

}  // namespace scanner_api

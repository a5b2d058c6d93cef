/*
 * Wraps an event function as the page-saved observer, which sends each page's image number and
 * path as EVENT_PAGE_SAVED.
 */
#include "capform/page_saved_events.h"

#include <string>

namespace capform {

std::function<void(const scan_engine::SavedPage&)> PageSavedEvents(scanner_api::EventFunction send) {
  return [send = std::move(send)](const scan_engine::SavedPage& page) {
    // With an empty function, the observer does nothing.
    if (send) send(EVENT_PAGE_SAVED, {std::to_string(page.imageNumber), page.path});
  };
}

}  // namespace capform

#pragma once
// How the Pages tab learns of a job's files: the engine's page-saved observer (on a download
// thread) sends each saved page to the notebook as an event, which costs the download no more
// than queuing it; the job PDF step sends the PDF's path once it is written.
#include <functional>

#include "scan_engine/saved_page.h"
#include "scanner_api/ui_events.h"

namespace capform {

// data: the image number in decimal, the file's path.
inline constexpr const char* EVENT_PAGE_SAVED = "event_page_saved";
// data: the job PDF's path.
inline constexpr const char* EVENT_JOB_PDF_SAVED = "event_job_pdf_saved";

std::function<void(const scan_engine::SavedPage&)> PageSavedEvents(scanner_api::EventFunction send);

}  // namespace capform

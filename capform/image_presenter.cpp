/*
 * Classify tries every registered image decoder on the bytes, then a PDF header check, and gives
 * the kind and a file extension. Show uses that extension to name a new file in the process's
 * temporary folder, writes the bytes there unchanged and opens it in the default viewer. Each
 * failure, unknown bytes, a failed write or no viewer, is told to the user in a message box.
 */
#include "capform/image_presenter.h"

#include <atomic>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/mstream.h>

#include "capform/temp_folder.h"
#include "platform/launcher.h"
#include "ui_support/outside_wx_text.h"

namespace capform {

namespace {

void EnsureImageHandlers() {
  // Handlers are registered only when the JPEG one is missing, so repeated calls do not add them
  // again.
  if (wxImage::FindHandler(wxBITMAP_TYPE_JPEG) == nullptr) wxInitAllImageHandlers();
}

// A PDF may carry a little junk before its header.
bool LooksLikePdf(const std::string& bytes) {
  // Only the first 1024 bytes are searched; a shorter string is searched whole.
  return bytes.substr(0, 1024).find("%PDF-") != std::string::npos;
}

void TellUser(wxWindow* parent, const wxString& message) {
  wxMessageBox(message, "Unable to show image", wxOK | wxICON_INFORMATION, parent);
}

}  // namespace

ImagePresenter::Kind ImagePresenter::Classify(const std::string& bytes, std::string& extension) {
  extension.clear();
  if (bytes.empty()) return Kind::Unknown;
  EnsureImageHandlers();
  wxLogNull quiet;  // a failed decode must not raise the toolkit's own error box
  // Handler order decides the result: the first handler that claims the bytes and also decodes
  // them gives the extension.
  for (wxList::compatibility_iterator node = wxImage::GetHandlers().GetFirst(); node; node = node->GetNext()) {
    auto* handler = static_cast<wxImageHandler*>(node->GetData());
    wxMemoryInputStream probe(bytes.data(), bytes.size());
    if (!handler->CanRead(probe)) continue;
    // The load reads from a fresh stream at the start, so nothing depends on where the probe left
    // its own.
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxImage image;
    if (image.LoadFile(stream, handler->GetType()) && image.IsOk()) {
      extension = handler->GetExtension().ToStdString();
      return Kind::Image;
    }
  }
  // Checked only when no decoder accepted the bytes.
  if (LooksLikePdf(bytes)) {
    extension = "pdf";
    return Kind::Pdf;
  }
  return Kind::Unknown;
}

void ImagePresenter::Show(wxWindow* parent, long imageNumber, const scanner_api::RestResponse& response) {
  std::string extension;
  if (Classify(response.raw, extension) == Kind::Unknown) {
    auto contentType = response.headers.Find("Content-Type");
    TellUser(parent, wxString::Format("Image #%ld cannot be shown: %zu bytes were received with Content-Type %s.",
                                      imageNumber, response.raw.size(),
                                      contentType ? ui_support::FromOutside(*contentType) : wxString("(none)")));
    return;
  }
  // A new name each time: a viewer still showing an earlier copy keeps its file.
  static std::atomic<unsigned> counter{0};
  // Shared by all calls: image 7 on the third call becomes "image-7-3.jpg" with a JPEG decoder.
  const std::string name = "image-" + std::to_string(imageNumber) + "-" + std::to_string(++counter) + "." + extension;
  const std::string path = TempFolder::ForProcess().WriteFile(name, response.raw);
  // An empty path is how a failed write shows.
  if (path.empty()) {
    TellUser(parent, wxString::Format("Image #%ld could not be written to a temporary file.", imageNumber));
    return;
  }
  if (!platform::OpenWithDefaultViewer(path)) {
    TellUser(parent, wxString::Format("No viewer could be started for %s.", ui_support::FromOutside(path)));
  }
}

}  // namespace capform

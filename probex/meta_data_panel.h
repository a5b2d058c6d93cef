#pragma once
// The "Meta Data" tab: every metadata reply of the session, headers and JSON, accumulated.
#include <string>

#include <wx/panel.h>

#include "scanner_api/http_transport.h"
#include "scanner_api/json_text.h"

class wxTextCtrl;

namespace probex {

class MetaDataPanel : public wxPanel {
 public:
  explicit MetaDataPanel(wxWindow* parent);

  // Appends "Headers:", the headers, "JSON:", the JSON (or the text given in its place)
  // and two line feeds, and shows the whole text.
  void UpdateMetaDataPanel(const scanner_api::HttpHeaders& headers, const scanner_api::Json& json);

  const std::string& Text() const { return metaDataText; }
  wxTextCtrl* metaDataCtl = nullptr;

 private:
  std::string metaDataText;
};

}  // namespace probex

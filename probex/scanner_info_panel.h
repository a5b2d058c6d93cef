#pragma once
// The "Scanner Info" tab: the scanner's status properties and meters, without a session.
#include <string>

#include <wx/panel.h>

#include "scanner_api/json_text.h"

class wxButton;
class wxTextCtrl;

namespace probex {

class BenchReporting;

class ScannerInfoPanel : public wxPanel {
 public:
  ScannerInfoPanel(wxWindow* parent, BenchReporting& bench, const std::string& scannerName, const std::string& dot,
                   const std::string& domain);

  // The bench copies every address edit here.
  void SetScannerName(const std::string& name) { scannerName = name; }
  void SetDomain(const std::string& newDot, const std::string& newDomain) {
    dot = newDot;
    domain = newDomain;
  }

  void OnGetScannerInfoBtn(wxCommandEvent& event);
  void OnGetScannerMetersBtn(wxCommandEvent& event);
  // One line per member of jsonRsp[member]; false (and nothing written) when it is not an object.
  bool WriteJsonInfo(const std::string& member, const scanner_api::Json& jsonRsp);

  std::string scannerName, dot, domain;
  wxTextCtrl* infoCtl = nullptr;
  wxButton* getScannerInfoBtn = nullptr;
  wxButton* getScannerMetersBtn = nullptr;

 private:
  void Fetch(const std::string& path, const std::string& label, const std::string& member, const std::string& done);

  BenchReporting& bench;
};

}  // namespace probex

/*
 * Shows scanner details in a read-only, fixed-pitch text box under two buttons. Each button calls
 * Fetch with its own API path and JSON member name. Fetch builds the URL from the panel's scanner
 * name, dot and domain, then sends a GET under a busy cursor. It reports each outcome through the
 * BenchReporting object given at construction. Only a 200 reply whose JSON holds the member as an
 * object adds text to the box.
 */
#include "probex/scanner_info_panel.h"

#include <wx/button.h>
#include <wx/font.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "client_common/reply_stall_limit.h"
#include "probex/bench_reporting.h"
#include "probex/connection_failure.h"
#include "probex/scanner_status.h"
#include "scanner_api/protocol.h"
#include "ui_support/accessibility.h"
#include "ui_support/outside_wx_text.h"

namespace probex {

ScannerInfoPanel::ScannerInfoPanel(wxWindow* parent, BenchReporting& bench, const std::string& scannerName,
                                   const std::string& dot, const std::string& domain)
    : wxPanel(parent), scannerName(scannerName), dot(dot), domain(domain), bench(bench) {
  infoCtl = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                           wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL | wxTE_DONTWRAP);
  // "Courier New" where installed; the fixed-pitch family stands in for it elsewhere.
  infoCtl->SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE).FaceName("Courier New")));
  getScannerInfoBtn = new wxButton(this, wxID_ANY, "Get Scanner Info");
  getScannerMetersBtn = new wxButton(this, wxID_ANY, "Get Scanner Meters");
  ui_support::SetAccessibleName(infoCtl, "Scanner Info");
  ui_support::SetAccessibleName(getScannerInfoBtn, "Get Scanner Info");
  ui_support::SetAccessibleName(getScannerMetersBtn, "Get Scanner Meters");

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(getScannerInfoBtn);
  buttons->AddSpacer(5);
  buttons->Add(getScannerMetersBtn);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(infoCtl, 1, wxEXPAND);
  sizer->AddSpacer(10);
  sizer->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL);
  SetSizer(sizer);

  getScannerInfoBtn->Bind(wxEVT_BUTTON, &ScannerInfoPanel::OnGetScannerInfoBtn, this);
  getScannerMetersBtn->Bind(wxEVT_BUTTON, &ScannerInfoPanel::OnGetScannerMetersBtn, this);
}

void ScannerInfoPanel::OnGetScannerInfoBtn(wxCommandEvent&) {
  Fetch("/api/scanner/status", "Get Scanner Info", "Status", "Scanner Info Retrieved");
}

void ScannerInfoPanel::OnGetScannerMetersBtn(wxCommandEvent&) {
  Fetch("/api/session/meters", "Get Scanner Meters", "Meters", "Scanner Meters Retrieved");
}

void ScannerInfoPanel::Fetch(const std::string& path, const std::string& label, const std::string& member,
                             const std::string& done) {
  scanner_api::HttpRequest request;
  request.method = "GET";
  request.url = "http://" + scannerName + dot + domain + path;
  request.timeouts = client_common::ReplyTimeouts();
  scanner_api::HttpReply reply;
  {
    wxBusyCursor busy;
    reply = scanner_api::SendHttp(request);
  }
  // With no reply there is nothing to log, so only the connection failure is reported.
  if (!reply.received) {
    bench.ReportStatus(CONNECTION_FAILURE_TEXT);
    return;
  }
  // The reply is logged before its status is checked, so failed replies also reach the log.
  bench.LogButtonResponses(label, reply);
  if (!scanner_api::IsExactSuccess(reply.status)) {
    bench.ReportStatusResponse(reply);
    return;
  }
  scanner_api::Json json;
  // A body that is not JSON and a missing or non-object member both get the same report.
  if (!scanner_api::TryParseJson(reply.body, json) || !WriteJsonInfo(member, json)) {
    bench.ReportStatus(UnexpectedReplyText(label, "no \"" + member + "\" member"));
    return;
  }
  bench.ReportStatus(done);
}

bool ScannerInfoPanel::WriteJsonInfo(const std::string& member, const scanner_api::Json& jsonRsp) {
  if (!jsonRsp.is_object() || !jsonRsp.contains(member) || !jsonRsp[member].is_object()) return false;
  // The text is appended, so each successful press adds to the box's earlier output.
  infoCtl->AppendText(ui_support::FromOutside(InfoLines(jsonRsp[member])));
  return true;
}

}  // namespace probex

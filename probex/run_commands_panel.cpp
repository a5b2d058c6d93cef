/*
 * Runs the Run Commands tab: each button sends one HTTP request to the scanner, logs it, and
 * updates the status bar, counters and shown URLs. The panel holds the session state: the address
 * fields, the session identifier, every session URL, the three image counters and the trackers of
 * fetched and deleted images. Start Session, or taking a typed existing identifier, builds the
 * session URLs and enables the session buttons; End Session clears all of it. Get Status sets the
 * counters' ranges from the number of images scanned, and the image and delete buttons call it
 * after each request.
 */
#include "probex/run_commands_panel.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "client_common/reply_stall_limit.h"
#include "durable_files/part_file.h"
#include "probex/bench_log_block.h"
#include "probex/bench_urls.h"
#include "probex/config_tab.h"
#include "probex/connection_failure.h"
#include "probex/image_file_name.h"
#include "probex/image_save.h"
#include "probex/log_panel.h"
#include "probex/meta_data_panel.h"
#include "probex/my_nb.h"
#include "client_common/pretty_print.h"
#include "probex/probex_settings.h"
#include "probex/scanner_info_panel.h"
#include "probex/scanner_status.h"
#include "scanner_api/protocol.h"
#include "ui_support/accessibility.h"
#include "ui_support/outside_wx_text.h"

namespace probex {

using namespace client_common;  // the printer, codec and lookups shared with Onetap

namespace {

// Every label, URL and message shown passes through this conversion from outside text.
wxString Wx(const std::string& text) { return ui_support::FromOutside(text); }

const char* const IMAGE_FAILURE_TEXT =
    "Get Status is required prior to an Image Request\nIf you requested status, then the image(s) may have been "
    "deleted.";

}  // namespace

RunCommandsPanel::RunCommandsPanel(MyNb* parent) : wxPanel(parent), nb(parent) {
  // Defaults come first so that LoadConfig overwrites only what the settings file supplies.
  scannerName = DEFAULT_SCANNER_NAME;
  domain = DEFAULT_DOMAIN;
  filename = DEFAULT_FILENAME_PREFIX;
  std::error_code ec;
  // If current_path fails, the destination is empty, which keeps images in the working folder when
  // names are built.
  outputDestination = std::filesystem::current_path(ec).string();
  LoadConfig();
  // URLs must exist before CreateControls, which shows them.
  BuildAddressUrls();

  CreateControls();
  LayoutControls();
  // Only Get Scanner Status and Start Session work before a session is held.
  DisableButtons();
  // Handlers are bound once every control exists, because the text and counter handlers touch
  // several controls.
  BindHandlers();
}

// ---------------------------------------------------------------- construction

void RunCommandsPanel::CreateControls() {
  auto urlBox = [this](const std::string& name) {
    auto* box = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(500, -1), wxTE_READONLY);
    ui_support::SetAccessibleName(box, name);
    return box;
  };
  auto button = [this](const std::string& label) {
    auto* b = new wxButton(this, wxID_ANY, Wx(label));
    ui_support::SetAccessibleName(b, label);
    return b;
  };
  auto counter = [this](const std::string& name) {
    // The range 0..0 holds the counter at 0 until Get Status learns how many images exist.
    auto* spin = new wxSpinCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 0, 0);
    // 50 pixels for the number itself: GTK's arrows need room of their own beside it.
    spin->SetInitialSize(spin->GetSizeFromTextSize(50));
    ui_support::SetAccessibleName(spin, name);
    return spin;
  };

  scannerNameTxt = new wxTextCtrl(this, wxID_ANY, Wx(scannerName), wxDefaultPosition, wxSize(200, -1));
  domainTxt = new wxTextCtrl(this, wxID_ANY, Wx(domain), wxDefaultPosition, wxSize(200, -1));
  // Editable while no session is held, so that an existing session can be taken; read-only
  // while one is.
  sessionIdTxt = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1));
  ui_support::SetAccessibleName(scannerNameTxt, "Scanner Name or IP Address");
  ui_support::SetAccessibleName(domainTxt, "Domain");
  ui_support::SetAccessibleName(sessionIdTxt, "Session ID");

  noSessionStatusBtn = button("Get Scanner Status");
  noSessionStatusUrlTxt = urlBox("Get Scanner Status URL");
  startSessionBtn = button("Start Session");
  startSessionUrlTxt = urlBox("Start Session URL");
  startScanningBtn = button("Start Scanning");
  startScanUrlTxt = urlBox("Start Scanning URL");
  getStatusBtn = button("Get Status");
  statusUrlTxt = urlBox("Get Status URL");
  getImageBtn = button("Get 1 Image");
  imgNumSpn = counter("Image Number");
  getAllImagesBtn = button("Get All Images");
  imgUrlTxt = urlBox("Get Image URL");
  getMetaDataBtn = button("Get Meta Data");
  metaImgNumSpn = counter("Meta Data Image Number");
  metaUrlTxt = urlBox("Get Meta Data URL");
  deleteImageBtn = button("Delete 1 Image");
  delImgNumSpn = counter("Delete Image Number");
  deleteAllImagesBtn = button("Delete All Images");
  delImgUrlTxt = urlBox("Delete Image URL");
  stopScanningBtn = button("Stop Scanning");
  stopScanUrlTxt = urlBox("Stop Scanning URL");
  endSessionBtn = button("End Session");
  endSessionUrlTxt = urlBox("End Session URL");

  // Only the two address URLs are known before a session; SessionStarted fills in the rest.
  ShowUrl(noSessionStatusUrlTxt, noSessionStatusUrl);
  ShowUrl(startSessionUrlTxt, baseUrl);
}

void RunCommandsPanel::LayoutControls() {
  // Three columns: the captions fill the first row and their boxes the second.
  auto* address = new wxFlexGridSizer(3, 5, 5);
  for (const char* caption : {"Scanner Name \nor IP Address", "Domain", "Session ID"}) {
    address->Add(new wxStaticText(this, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxALIGN_CENTER_HORIZONTAL),
                 0, wxALIGN_CENTER);
  }
  address->Add(scannerNameTxt, 0, wxALIGN_CENTER);
  address->Add(domainTxt, 0, wxALIGN_CENTER);
  address->Add(sessionIdTxt, 0, wxALIGN_CENTER);

  auto twoColumns = [](std::initializer_list<std::pair<wxWindow*, wxWindow*>> rows) {
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    for (const auto& [left, right] : rows) {
      grid->Add(left, 0, wxEXPAND);
      grid->Add(right, 0, wxALIGN_CENTER_VERTICAL);
    }
    return grid;
  };
  auto counterRow = [](std::initializer_list<wxWindow*> items) {
    // One column per item puts the items in a single row.
    auto* grid = new wxFlexGridSizer(static_cast<int>(items.size()), 5, 5);
    for (wxWindow* item : items) grid->Add(item, 0, wxALIGN_CENTER_VERTICAL);
    return grid;
  };

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->AddSpacer(10);
  sizer->Add(address, 0, wxALIGN_CENTER_HORIZONTAL);
  sizer->AddSpacer(10);
  sizer->Add(twoColumns({{noSessionStatusBtn, noSessionStatusUrlTxt},
                         {startSessionBtn, startSessionUrlTxt},
                         {startScanningBtn, startScanUrlTxt},
                         {getStatusBtn, statusUrlTxt}}),
             0, wxALIGN_CENTER_HORIZONTAL);
  sizer->AddSpacer(5);
  sizer->Add(counterRow({getImageBtn, imgNumSpn, getAllImagesBtn}), 0, wxALIGN_CENTER_HORIZONTAL);
  sizer->AddSpacer(5);
  sizer->Add(imgUrlTxt, 0, wxALIGN_CENTER_HORIZONTAL);
  sizer->AddSpacer(5);
  sizer->Add(counterRow({getMetaDataBtn, metaImgNumSpn}), 0, wxALIGN_CENTER_HORIZONTAL);
  sizer->AddSpacer(5);
  sizer->Add(metaUrlTxt, 0, wxALIGN_CENTER_HORIZONTAL);
  sizer->AddSpacer(5);
  sizer->Add(counterRow({deleteImageBtn, delImgNumSpn, deleteAllImagesBtn}), 0, wxALIGN_CENTER_HORIZONTAL);
  sizer->AddSpacer(5);
  sizer->Add(delImgUrlTxt, 0, wxALIGN_CENTER_HORIZONTAL);
  sizer->AddSpacer(5);
  sizer->Add(twoColumns({{stopScanningBtn, stopScanUrlTxt}, {endSessionBtn, endSessionUrlTxt}}), 0,
             wxALIGN_CENTER_HORIZONTAL);
  sizer->AddSpacer(10);
  SetSizer(sizer);
}

void RunCommandsPanel::BindHandlers() {
  scannerNameTxt->Bind(wxEVT_TEXT, &RunCommandsPanel::OnScannerNameTxt, this);
  domainTxt->Bind(wxEVT_TEXT, &RunCommandsPanel::OnDomainTxt, this);
  noSessionStatusBtn->Bind(wxEVT_BUTTON, &RunCommandsPanel::OnNoSessionStatusBtn, this);
  startSessionBtn->Bind(wxEVT_BUTTON, &RunCommandsPanel::OnStartSessionBtn, this);
  startScanningBtn->Bind(wxEVT_BUTTON, &RunCommandsPanel::OnStartScanningBtn, this);
  getStatusBtn->Bind(wxEVT_BUTTON, &RunCommandsPanel::OnGetStatusBtn, this);
  getImageBtn->Bind(wxEVT_BUTTON, &RunCommandsPanel::OnGetImageBtn, this);
  getAllImagesBtn->Bind(wxEVT_BUTTON, &RunCommandsPanel::OnGetAllImagesBtn, this);
  getMetaDataBtn->Bind(wxEVT_BUTTON, &RunCommandsPanel::OnGetMetaDataBtn, this);
  deleteImageBtn->Bind(wxEVT_BUTTON, &RunCommandsPanel::OnDeleteImageBtn, this);
  deleteAllImagesBtn->Bind(wxEVT_BUTTON, &RunCommandsPanel::OnDeleteAllImagesBtn, this);
  stopScanningBtn->Bind(wxEVT_BUTTON, &RunCommandsPanel::OnStopScanningBtn, this);
  endSessionBtn->Bind(wxEVT_BUTTON, &RunCommandsPanel::OnEndSessionBtn, this);
  imgNumSpn->Bind(wxEVT_SPINCTRL, &RunCommandsPanel::OnImgNumSpn, this);
  imgNumSpn->Bind(wxEVT_TEXT, &RunCommandsPanel::OnImgNumSpnText, this);
  metaImgNumSpn->Bind(wxEVT_SPINCTRL, &RunCommandsPanel::OnMetaImgNumSpn, this);
  metaImgNumSpn->Bind(wxEVT_TEXT, &RunCommandsPanel::OnMetaImgNumSpnText, this);
  delImgNumSpn->Bind(wxEVT_SPINCTRL, &RunCommandsPanel::OnDelImgNumSpn, this);
  delImgNumSpn->Bind(wxEVT_TEXT, &RunCommandsPanel::OnDelImgNumSpnText, this);
}

// ---------------------------------------------------------------- reporting

void RunCommandsPanel::ReportStatus(const std::string& text) {
  // The status bar belongs to the top-level frame; with no frame or status bar the text is
  // dropped.
  auto* frame = dynamic_cast<wxFrame*>(wxGetTopLevelParent(this));
  if (frame && frame->GetStatusBar()) ui_support::SetStatusBarText(frame->GetStatusBar(), text);
}

void RunCommandsPanel::ReportStatusResponse(const scanner_api::HttpReply& reply) {
  // The reply's headers and body give the text, and the numeric status is passed along as text
  // too.
  ReportStatus("Status:" + scanner_api::ReplyStatusText(reply.headers, reply.body, std::to_string(reply.status)));
}

void RunCommandsPanel::PopUp(const std::string& title, const std::string& text) {
  wxMessageDialog dialog(this, Wx(text), Wx(title), wxOK | wxICON_INFORMATION);
  dialog.ShowModal();
}

void RunCommandsPanel::LogButtonResponses(const std::string& label, const scanner_api::HttpReply& reply) {
  // Nothing is logged while the notebook has no log tab.
  if (nb->logPanel) nb->logPanel->WriteLog(LogBlockText(label, reply));
}

// ---------------------------------------------------------------- settings

void RunCommandsPanel::SetSettings(const std::string& newFilename, const std::string& newOutputDestination) {
  filename = newFilename;
  outputDestination = newOutputDestination;
}

void RunCommandsPanel::SaveConfig() {
  std::string ignored;  // a settings file that cannot be written must not keep the program open
  SaveProbexSettings(PROBEX_SETTINGS_FILE, {scannerName, dot, domain, filename, outputDestination}, ignored);
}

void RunCommandsPanel::LoadConfig() {
  // The current values go in first, so fields the file does not supply keep them; the read count
  // is not needed.
  ProbexSettings settings{scannerName, dot, domain, filename, outputDestination};
  LoadProbexSettings(PROBEX_SETTINGS_FILE, settings);
  scannerName = settings.scannerName;
  dot = settings.dot;
  domain = settings.domain;
  filename = settings.filename;
  outputDestination = settings.outputDestination;
}

// ---------------------------------------------------------------- helpers

scanner_api::HttpReply RunCommandsPanel::Send(const std::string& method, const std::string& url,
                                              scanner_api::BodyFileChooser bodyFile) {
  scanner_api::HttpRequest request;
  request.method = method;
  request.url = url;
  request.bodyFile = std::move(bodyFile);
  // Every request gets the shared reply timeouts.
  request.timeouts = client_common::ReplyTimeouts();
  // SendHttp returns only with the reply, so the busy cursor shows the wait for the whole call.
  wxBusyCursor busy;
  return scanner_api::SendHttp(request);
}

void RunCommandsPanel::BuildAddressUrls() {
  baseUrl = SessionBaseUrl(scannerName, dot, domain);
  noSessionStatusUrl = NoSessionStatusUrl(scannerName, dot, domain);
}

void RunCommandsPanel::ShowUrl(wxTextCtrl* box, const std::string& url) { box->ChangeValue(Wx(url)); }

void RunCommandsPanel::SetCounter(wxSpinCtrl* counter, long value) {
  // The spin control holds an int, so the long is narrowed. SetValue raises no event, so the
  // matching Update is called here to refresh the cached number and its URL.
  counter->SetValue(static_cast<int>(value));
  if (counter == imgNumSpn) UpdateImgNum();
  if (counter == metaImgNumSpn) UpdateMetaImgNum();
  if (counter == delImgNumSpn) UpdateDelImgNum();
}

void RunCommandsPanel::SetCounterRange(wxSpinCtrl* counter, long low, long high) {
  counter->SetRange(static_cast<int>(low), static_cast<int>(high));
}

// Each counter's URL comes from baseUrl, its number and sessionId, which is empty with no session.
void RunCommandsPanel::UpdateImgNum() {
  imgNum = imgNumSpn->GetValue();
  imgUrl = ImageUrl(baseUrl, imgNum, sessionId);
  ShowUrl(imgUrlTxt, imgUrl);
}

void RunCommandsPanel::UpdateMetaImgNum() {
  metaImgNum = metaImgNumSpn->GetValue();
  metaUrl = MetadataUrl(baseUrl, metaImgNum, sessionId);
  ShowUrl(metaUrlTxt, metaUrl);
}

void RunCommandsPanel::UpdateDelImgNum() {
  delImgNum = delImgNumSpn->GetValue();
  // Deleting uses the same image URL form as fetching; only the DELETE method sets them apart.
  delImgUrl = ImageUrl(baseUrl, delImgNum, sessionId);
  ShowUrl(delImgUrlTxt, delImgUrl);
}

void RunCommandsPanel::ResetCounters() {
  for (wxSpinCtrl* counter : {imgNumSpn, metaImgNumSpn, delImgNumSpn}) {
    // The range is set first, so that 0 lies inside it when the value is set.
    SetCounterRange(counter, 0, 0);
    SetCounter(counter, 0);
  }
}

// Arrow clicks and typed text both refresh the number and its URL.
void RunCommandsPanel::OnImgNumSpn(wxSpinEvent&) { UpdateImgNum(); }
void RunCommandsPanel::OnImgNumSpnText(wxCommandEvent&) { UpdateImgNum(); }
void RunCommandsPanel::OnMetaImgNumSpn(wxSpinEvent&) { UpdateMetaImgNum(); }
void RunCommandsPanel::OnMetaImgNumSpnText(wxCommandEvent&) { UpdateMetaImgNum(); }
void RunCommandsPanel::OnDelImgNumSpn(wxSpinEvent&) { UpdateDelImgNum(); }
void RunCommandsPanel::OnDelImgNumSpnText(wxCommandEvent&) { UpdateDelImgNum(); }

void RunCommandsPanel::EnableButtons() {
  // Get All Images and Delete All Images are in neither list; with no session totalImagesAvailable
  // is 0, so their loops send nothing.
  for (wxWindow* w : std::initializer_list<wxWindow*>{startScanningBtn, getStatusBtn, getImageBtn, imgNumSpn,
                                                      deleteImageBtn, delImgNumSpn, getMetaDataBtn, metaImgNumSpn,
                                                      stopScanningBtn, endSessionBtn}) {
    w->Enable();
  }
}

void RunCommandsPanel::DisableButtons() {
  for (wxWindow* w : std::initializer_list<wxWindow*>{startScanningBtn, getStatusBtn, getImageBtn, imgNumSpn,
                                                      deleteImageBtn, delImgNumSpn, getMetaDataBtn, metaImgNumSpn,
                                                      stopScanningBtn, endSessionBtn}) {
    w->Disable();
  }
}

// The address is locked while a session is held, because every session URL is built from it.
void RunCommandsPanel::EnableScannerNameInput(bool enable) {
  scannerNameTxt->Enable(enable);
  domainTxt->Enable(enable);
}

// ---------------------------------------------------------------- address boxes

void RunCommandsPanel::OnScannerNameTxt(wxCommandEvent&) {
  scannerName = scannerNameTxt->GetValue().utf8_string();
  // An IPv4 address takes no domain: dot and domain are cleared and the domain box emptied.
  if (scanner_api::IsDottedIPv4(scannerName)) {
    dot.clear();
    domain.clear();
    domainTxt->SetValue("");
    wxCommandEvent domainEdit(wxEVT_TEXT, domainTxt->GetId());
    OnDomainTxt(domainEdit);  // the box may already have been empty, and then no event came
  }
  BuildAddressUrls();
  ShowUrl(noSessionStatusUrlTxt, noSessionStatusUrl);
  ShowUrl(startSessionUrlTxt, baseUrl);
  // A new name means the configuration tab reloads its document at the next session.
  if (nb->configPanel) nb->configPanel->MarkListsOutOfDate();
  if (nb->scannerInfoPanel) {
    nb->scannerInfoPanel->SetScannerName(scannerName);
    nb->scannerInfoPanel->SetDomain(dot, domain);
  }
}

void RunCommandsPanel::OnDomainTxt(wxCommandEvent&) {
  domain = domainTxt->GetValue().utf8_string();
  // The dot is recomputed from the domain, so the two always change together.
  dot = scanner_api::DotForDomain(domain);
  BuildAddressUrls();
  ShowUrl(noSessionStatusUrlTxt, noSessionStatusUrl);
  ShowUrl(startSessionUrlTxt, baseUrl);
  if (nb->scannerInfoPanel) nb->scannerInfoPanel->SetDomain(dot, domain);
}

// ---------------------------------------------------------------- buttons

bool RunCommandsPanel::SessionReplyAnswered(const scanner_api::HttpReply& reply, const std::string& label) {
  // With no reply at all, the failure goes to the status bar and a dialog, and nothing is logged.
  if (!reply.received) {
    ReportStatus(CONNECTION_FAILURE_TEXT);
    PopUp(CONNECTION_FAILURE_TITLE, CONNECTION_FAILURE_TEXT);
    return false;
  }
  LogButtonResponses(label, reply);
  if (!scanner_api::IsExactSuccess(reply.status)) {
    // Any status other than exact success marks the box Not Ready, which TypedSessionId reads as
    // empty.
    sessionIdTxt->ChangeValue("Not Ready");
    ReportStatusResponse(reply);
    return false;
  }
  return true;
}

void RunCommandsPanel::OnNoSessionStatusBtn(wxCommandEvent&) {
  const auto reply = Send("GET", noSessionStatusUrl);
  if (!SessionReplyAnswered(reply, "Non Session Status")) return;
  Json json;
  if (!scanner_api::TryParseJson(reply.body, json) || !json.is_object() || !json.contains("Status") ||
      !json["Status"].is_object() || !json["Status"].contains("ScannerState")) {
    // This button treats every failure of its steps as a failed connection.
    ReportStatus(CONNECTION_FAILURE_TEXT);
    PopUp(CONNECTION_FAILURE_TITLE, CONNECTION_FAILURE_TEXT);
    return;
  }
  // Only the scanner state is shown; the rest of the document goes only to the log.
  ReportStatus("Non Session Status: " + PrintableForm(json["Status"]["ScannerState"]));
}

std::string RunCommandsPanel::TypedSessionId() const {
  std::string typed = sessionIdTxt->GetValue().utf8_string();
  // Spaces and tabs are trimmed from both ends, and a box of blanks gives an empty identifier.
  // Example: "  ab-1 " gives "ab-1".
  const auto first = typed.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  typed = typed.substr(first, typed.find_last_not_of(" \t") - first + 1);
  // Not Ready is the marker SessionReplyAnswered writes, not an identifier.
  return typed == "Not Ready" ? "" : typed;
}

void RunCommandsPanel::TakeExistingSession(const std::string& id) {
  // The identifier goes into every session URL as it stands: only characters a URL carries as
  // they are.
  const bool plain = id.size() <= 200 && std::all_of(id.begin(), id.end(), [](unsigned char c) {
                       return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
                     });
  // Example: "a/b", or any identifier over 200 characters, gets only a status message and no
  // request.
  if (!plain) {
    ReportStatus("A session identifier holds only letters, digits and - _ . ~");
    return;
  }
  // The session document tells whether the scanner still holds that session.
  const auto reply = Send("GET", SessionUrl(baseUrl, "", id));
  // The same checks as Start Session apply; only an exact success adopts the identifier.
  if (SessionReplyAnswered(reply, "Start Session")) SessionStarted(id);
}

void RunCommandsPanel::OnStartSessionBtn(wxCommandEvent&) {
  // Only while no session is held: the box then shows the held session, which is not a choice.
  if (const std::string typed = sessionId.empty() ? TypedSessionId() : std::string(); !typed.empty()) {
    TakeExistingSession(typed);
    return;
  }
  // With no typed identifier, a new session is requested by a POST to the base URL.
  const auto reply = Send("POST", baseUrl);
  if (!SessionReplyAnswered(reply, "Start Session")) return;
  Json json;
  // A reply without a text SessionId counts as a failed connection, as for the other session
  // buttons.
  if (!scanner_api::TryParseJson(reply.body, json) || !json.is_object() || !json.contains("SessionId") ||
      !json["SessionId"].is_string()) {
    ReportStatus(CONNECTION_FAILURE_TEXT);
    PopUp(CONNECTION_FAILURE_TITLE, CONNECTION_FAILURE_TEXT);
    return;
  }
  SessionStarted(json["SessionId"].get<std::string>());
}

void RunCommandsPanel::SessionStarted(const std::string& newSessionId) {
  // The address is locked before the identifier is stored, since every session URL below is built
  // from both.
  EnableScannerNameInput(false);
  sessionId = newSessionId;
  sessionIdTxt->ChangeValue(Wx(sessionId));
  // The box is read-only now, so it shows the held session and cannot be edited into another.
  sessionIdTxt->SetEditable(false);
  statusUrl = SessionUrl(baseUrl, "", sessionId);
  ShowUrl(statusUrlTxt, statusUrl);
  // The counters keep their 0..0 range until Get Status; SetCounter rebuilds each counter's URL
  // with the new identifier.
  for (wxSpinCtrl* counter : {imgNumSpn, metaImgNumSpn, delImgNumSpn}) SetCounter(counter, 0);
  startScanUrl = SessionUrl(baseUrl, "/StartScan", sessionId);
  stopScanUrl = SessionUrl(baseUrl, "/StopScan", sessionId);
  // Ending uses the session URL with DELETE; the status URL is the same text used with GET.
  endSessionUrl = SessionUrl(baseUrl, "", sessionId);
  ShowUrl(startScanUrlTxt, startScanUrl);
  ShowUrl(stopScanUrlTxt, stopScanUrl);
  ShowUrl(endSessionUrlTxt, endSessionUrl);
  ReportStatus("Starting Session");
  EnableButtons();
  // nullopt marks the call made at session start, before any Get Config reply.
  if (nb->configPanel && !nb->configPanel->UpdateConfigPanel(scannerName, dot, domain, sessionId, std::nullopt)) {
    // The session stays open and usable; only the configuration tab could not load.
    ReportStatus(CONNECTION_FAILURE_TEXT);
    PopUp(CONNECTION_FAILURE_TITLE, CONNECTION_FAILURE_TEXT);
  }
}

void RunCommandsPanel::OnStartScanningBtn(wxCommandEvent&) {
  const auto reply = Send("POST", startScanUrl);
  // Unlike the session buttons, a missing reply here gives only a status line, no dialog.
  if (!reply.received) {
    ReportStatus(CONNECTION_FAILURE_TEXT);
    return;
  }
  LogButtonResponses("Start Scan", reply);
  if (!scanner_api::IsExactSuccess(reply.status)) {
    ReportStatusResponse(reply);
    return;
  }
  // This time stamp names every image of the scan through "%T".
  ScanTimeStamp = scanner_api::TimeStampNow();
  // A new scan starts with no known images: counts, counter ranges and both trackers are reset.
  retrievedImgNum = 0;
  totalImagesAvailable = 0;
  ResetCounters();
  startScanUrl = SessionUrl(baseUrl, "/StartScan", sessionId);
  ShowUrl(startScanUrlTxt, startScanUrl);
  retrievedImageTracker.Clear();
  deletedImageTracker.Clear();
  ReportStatus("Starting Scanning");
}

void RunCommandsPanel::OnGetStatusBtn(wxCommandEvent&) { GetStatus(); }

bool RunCommandsPanel::GetStatus() {
  const auto reply = Send("GET", statusUrl);
  if (!reply.received) {
    ReportStatus(CONNECTION_FAILURE_TEXT);
    return false;
  }
  LogButtonResponses("Get Status", reply);
  // A non-success status is only logged, and the status bar keeps its previous text.
  if (!scanner_api::IsExactSuccess(reply.status)) return true;
  Json json;
  std::string problem = "the reply is not JSON";
  std::optional<ScannerStatus> status;
  // problem keeps its "not JSON" text unless ReadScannerStatus replaces it.
  if (scanner_api::TryParseJson(reply.body, json)) status = ReadScannerStatus(json, problem);
  if (!status) {
    ReportStatus(UnexpectedReplyText("Get Status", problem));
    return true;
  }
  totalImagesAvailable = static_cast<long>(status->numImagesScanned);
  // With no images the ranges stay as they were. Otherwise every counter spans 1..total and a
  // counter at 0 moves to 1. Example: total 4, image counter 0 and delete counter 3 become 1 and
  // 3.
  if (totalImagesAvailable > 0) {
    for (wxSpinCtrl* counter : {imgNumSpn, metaImgNumSpn, delImgNumSpn}) {
      SetCounterRange(counter, 1, totalImagesAvailable);
      SetCounter(counter, counter->GetValue() == 0 ? 1 : counter->GetValue());
    }
  }
  // StatusLine is given the count of fetched images to show with the scanner's status.
  ReportStatus(StatusLine(*status, retrievedImgNum));
  // A nonzero error number replaces that line with the reply's status text and opens a dialog.
  if (status->errorNum != 0) {
    ReportStatusResponse(reply);
    PopUp("Scan Failure!", "Scanner reported an error code of " + scanner_api::ScannerErrorText(status->errorNum));
  }
  return true;
}

void RunCommandsPanel::OnGetImageBtn(wxCommandEvent&) { GetImage(); }

bool RunCommandsPanel::GetImage() {
  // The number is taken before the request; the counter moves on only afterwards.
  const long n = imgNum;
  // The separator is stored back, so later names and the saved settings use the same form.
  outputDestination = WithTrailingSeparator(outputDestination);
  std::string path;
  std::string partPath;
  std::string claimProblem;
  // The transport calls this with the reply's status and headers; an empty return keeps the body
  // in memory, and a path sends the body to that file.
  auto chooseFile = [&](long status, const scanner_api::HttpHeaders& headers) -> std::string {
    if (!scanner_api::IsExactSuccess(status)) return "";  // an error page stays in memory for its status text
    // The extension follows the reply's Content-Type, so the name can only be made once headers
    // arrive.
    path = GetFileName(outputDestination, filename, n,
                       scanner_api::ImageExtensionFromContentType(headers.Find("Content-Type")), ScanTimeStamp);
    // The body goes into a part file of its own and replaces a file of the image's name only
    // once it is complete and synced.
    partPath = durable_files::ClaimPartFile(path);
    // errno is read at once, before another call can change it.
    if (partPath.empty()) claimProblem = std::string("cannot create a part file: ") + std::strerror(errno);
    return partPath;
  };
  const auto reply = Send("GET", imgUrl, chooseFile);
  if (!reply.received) {
    // A part file may have been claimed before the connection failed; it is dropped here.
    durable_files::DiscardPartFile(partPath);
    ReportStatus(CONNECTION_FAILURE_TEXT);
    return false;
  }
  std::string saveProblem;
  // A 200 that is not the whole page (empty, cut, a stand-in page) fails as any other status
  // does; it leaves no file under the image's name.
  std::string writeProblem;
  // Only an exact success is offered to KeepImageIfWhole; every other status counts as not a page.
  const ImageSave save = scanner_api::IsExactSuccess(reply.status) ? KeepImageIfWhole(reply, path, claimProblem, writeProblem)
                                                                      : ImageSave::notAPage;
  // saved and notWritten both count the image as retrieved: a whole page arrived, even if it could
  // not be kept.
  if (save != ImageSave::notAPage) {
    retrievedImageTracker.Append(n);
    // The count is of distinct numbers, so fetching the same image twice counts once.
    retrievedImgNum = static_cast<long>(retrievedImageTracker.GetImageArray().size());
    if (save == ImageSave::notWritten) saveProblem = "Unable to save image " + path + ": " + writeProblem;
  } else {
    ReportStatusResponse(reply);
    PopUp("Image Request Failure", IMAGE_FAILURE_TEXT);
  }
  durable_files::DiscardPartFile(partPath);  // gone already unless it was never committed
  // Get Status refreshes totalImagesAvailable before the next number is chosen against it.
  GetStatus();
  // The next number skips deleted and fetched images. Example: n=2, total 5, fetched {1,2},
  // deleted {3}: the counter moves to 4.
  SetCounter(imgNumSpn, NextImageNumber(n, totalImagesAvailable,
                                        {&deletedImageTracker.GetImageArray(), &retrievedImageTracker.GetImageArray()}));
  // Get Status has already logged its reply, so the log shows the status block before the image
  // block.
  LogButtonResponses("Get Image", reply);
  // Last, so that the status line of the status request does not hide it.
  if (!saveProblem.empty()) ReportStatus(saveProblem);
  return true;
}

void RunCommandsPanel::OnGetAllImagesBtn(wxCommandEvent&) {
  // The count is fixed before the loop, though each GetImage calls GetStatus and may change
  // totalImagesAvailable.
  const long count = totalImagesAvailable;
  for (long number = 1; number <= count; ++number) {
    // SetCounter updates imgNum and imgUrl, which GetImage reads.
    SetCounter(imgNumSpn, number);
    if (!GetImage()) break;  // no scanner: the rest would fail the same way
  }
  // Afterwards the counter is put back at 1, whatever number the loop stopped on.
  SetCounter(imgNumSpn, 1);
}

void RunCommandsPanel::OnGetMetaDataBtn(wxCommandEvent&) {
  const long n = metaImgNum;
  const auto reply = Send("GET", metaUrl);
  if (!reply.received) {
    ReportStatus(CONNECTION_FAILURE_TEXT);
    return;
  }
  LogButtonResponses("Get Meta Data", reply);
  if (!scanner_api::IsExactSuccess(reply.status)) {
    ReportStatusResponse(reply);
    return;
  }
  Json json;
  // A body that is not JSON is replaced by a JSON string, so the panel still gets a block with the
  // headers.
  if (!scanner_api::TryParseJson(reply.body, json)) json = "No JSON Data Available";
  // The Meta Data tab is created on first use.
  nb->EnableMetaDataPanel()->UpdateMetaDataPanel(reply.headers, json);
  // The counter advances but stops at its maximum. Example: with max 3, n=2 moves to 3 and n=3
  // stays at 3.
  SetCounter(metaImgNumSpn, std::min<long>(n + 1, metaImgNumSpn->GetMax()));
  ReportStatus("Meta Data tab added/updated");
}

void RunCommandsPanel::OnDeleteImageBtn(wxCommandEvent&) { DeleteImage(); }

bool RunCommandsPanel::DeleteImage() {
  const long n = delImgNum;
  // A number already deleted is skipped with no request, and returning true lets Delete All go on.
  if (deletedImageTracker.GetImageArray().count(n)) return true;
  const auto reply = Send("DELETE", delImgUrl);
  if (!reply.received) {
    ReportStatus(CONNECTION_FAILURE_TEXT);
    return false;
  }
  LogButtonResponses("Delete Image", reply);
  if (scanner_api::IsExactSuccess(reply.status)) {
    // Only an exact success records the deletion, so a failed number can be tried again.
    deletedImageTracker.Append(n);
  } else {
    ReportStatusResponse(reply);
    PopUp("Delete Image Request Failure", "Image " + std::to_string(n) + " may have previously been deleted");
  }
  GetStatus();
  // Only deleted images are skipped here; fetched ones can still be deleted.
  SetCounter(delImgNumSpn, NextImageNumber(n, totalImagesAvailable, {&deletedImageTracker.GetImageArray()}));
  return true;
}

void RunCommandsPanel::OnDeleteAllImagesBtn(wxCommandEvent&) {
  const long count = totalImagesAvailable;
  for (long number = 1; number <= count; ++number) {
    SetCounter(delImgNumSpn, number);
    // The loop stops at the first number that got no reply at all.
    if (!DeleteImage()) break;
  }
  SetCounter(delImgNumSpn, 1);
}

void RunCommandsPanel::OnStopScanningBtn(wxCommandEvent&) {
  const auto reply = Send("POST", stopScanUrl);
  if (!reply.received) {
    ReportStatus(CONNECTION_FAILURE_TEXT);
    return;
  }
  LogButtonResponses("Stop Scan", reply);
  if (scanner_api::IsExactSuccess(reply.status)) {
    ReportStatus("Stopping Scanning");
  } else {
    ReportStatusResponse(reply);
  }
}

void RunCommandsPanel::OnEndSessionBtn(wxCommandEvent&) {
  const auto reply = Send("DELETE", endSessionUrl);
  if (!reply.received) {
    ReportStatus(CONNECTION_FAILURE_TEXT);
    return;
  }
  LogButtonResponses("End Session", reply);
  // Only an exact success ends the session here; any other status keeps all session state.
  if (scanner_api::IsExactSuccess(reply.status)) {
    SessionEnded();
  } else {
    ReportStatusResponse(reply);
  }
}

void RunCommandsPanel::SessionEnded() {
  EnableScannerNameInput(true);
  retrievedImageTracker.Clear();
  deletedImageTracker.Clear();
  DisableButtons();
  if (nb->configPanel) nb->configPanel->EndSession();
  sessionId.clear();
  totalImagesAvailable = 0;
  for (wxSpinCtrl* counter : {imgNumSpn, metaImgNumSpn, delImgNumSpn}) {
    SetCounterRange(counter, 0, 0);
    // SetValue is called directly because the URLs are cleared below, so none should be rebuilt.
    counter->SetValue(0);
  }
  // The cached numbers are zeroed by hand, since SetValue raises no event to update them.
  imgNum = metaImgNum = delImgNum = 0;
  statusUrl.clear();
  startScanUrl.clear();
  stopScanUrl.clear();
  endSessionUrl.clear();
  imgUrl.clear();
  metaUrl.clear();
  delImgUrl.clear();
  for (wxTextCtrl* box : {sessionIdTxt, startScanUrlTxt, statusUrlTxt, imgUrlTxt, metaUrlTxt, delImgUrlTxt,
                          endSessionUrlTxt, stopScanUrlTxt}) {
    box->ChangeValue("");
  }
  // The box is editable again, so an existing session can be typed in and taken.
  sessionIdTxt->SetEditable(true);
  ReportStatus("Session Ended");
}

}  // namespace probex

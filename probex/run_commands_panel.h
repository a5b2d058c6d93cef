#pragma once
// The "Run Commands" tab: one button per web API request, the exact URL of each beside it,
// the scanner address, the session and the image counters. Reports for the other tabs.
#include <string>

#include <wx/panel.h>

#include "probex/bench_reporting.h"
#include "probex/image_tracker.h"
#include "scanner_api/http_transport.h"
#include "scanner_api/json_text.h"

class wxButton;
class wxSpinCtrl;
class wxSpinEvent;
class wxTextCtrl;

namespace probex {

class MyNb;

class RunCommandsPanel : public wxPanel, public BenchReporting {
 public:
  // Reads the settings file (after the defaults, before the URLs are built).
  explicit RunCommandsPanel(MyNb* parent);

  // BenchReporting
  void ReportStatus(const std::string& text) override;
  void ReportStatusResponse(const scanner_api::HttpReply& reply) override;
  void PopUp(const std::string& title, const std::string& text) override;
  void LogButtonResponses(const std::string& label, const scanner_api::HttpReply& reply) override;

  void SetSettings(const std::string& newFilename, const std::string& newOutputDestination);
  void SaveConfig();
  void LoadConfig();

  // Address boxes
  void OnScannerNameTxt(wxCommandEvent& event);
  void OnDomainTxt(wxCommandEvent& event);
  // Buttons
  void OnNoSessionStatusBtn(wxCommandEvent& event);
  void OnStartSessionBtn(wxCommandEvent& event);
  void OnStartScanningBtn(wxCommandEvent& event);
  void OnGetStatusBtn(wxCommandEvent& event);
  void OnGetImageBtn(wxCommandEvent& event);
  void OnGetAllImagesBtn(wxCommandEvent& event);
  void OnGetMetaDataBtn(wxCommandEvent& event);
  void OnDeleteImageBtn(wxCommandEvent& event);
  void OnDeleteAllImagesBtn(wxCommandEvent& event);
  void OnStopScanningBtn(wxCommandEvent& event);
  void OnEndSessionBtn(wxCommandEvent& event);
  // Counters: turned, typed into, or set by the bench
  void OnImgNumSpn(wxSpinEvent& event);
  void OnImgNumSpnText(wxCommandEvent& event);
  void OnMetaImgNumSpn(wxSpinEvent& event);
  void OnMetaImgNumSpnText(wxCommandEvent& event);
  void OnDelImgNumSpn(wxSpinEvent& event);
  void OnDelImgNumSpnText(wxCommandEvent& event);

  void EnableButtons();
  void DisableButtons();
  void EnableScannerNameInput(bool enable);

  // State, named as the bench keeps it.
  std::string scannerName;
  std::string dot = ".";
  std::string domain;
  std::string filename;
  std::string outputDestination;
  std::string sessionId;
  std::string baseUrl, noSessionStatusUrl;
  std::string statusUrl, startScanUrl, stopScanUrl, endSessionUrl;
  long imgNum = 0, metaImgNum = 0, delImgNum = 0;
  std::string imgUrl, metaUrl, delImgUrl;
  long totalImagesAvailable = 0;
  long retrievedImgNum = 0;
  std::string ScanTimeStamp;
  ImageTracker retrievedImageTracker;
  ImageTracker deletedImageTracker;

  // Widgets
  wxTextCtrl* scannerNameTxt = nullptr;
  wxTextCtrl* domainTxt = nullptr;
  wxTextCtrl* sessionIdTxt = nullptr;
  wxButton* noSessionStatusBtn = nullptr;
  wxTextCtrl* noSessionStatusUrlTxt = nullptr;
  wxButton* startSessionBtn = nullptr;
  wxTextCtrl* startSessionUrlTxt = nullptr;
  wxButton* startScanningBtn = nullptr;
  wxTextCtrl* startScanUrlTxt = nullptr;
  wxButton* getStatusBtn = nullptr;
  wxTextCtrl* statusUrlTxt = nullptr;
  wxButton* getImageBtn = nullptr;
  wxSpinCtrl* imgNumSpn = nullptr;
  wxButton* getAllImagesBtn = nullptr;
  wxTextCtrl* imgUrlTxt = nullptr;
  wxButton* getMetaDataBtn = nullptr;
  wxSpinCtrl* metaImgNumSpn = nullptr;
  wxTextCtrl* metaUrlTxt = nullptr;
  wxButton* deleteImageBtn = nullptr;
  wxSpinCtrl* delImgNumSpn = nullptr;
  wxButton* deleteAllImagesBtn = nullptr;
  wxTextCtrl* delImgUrlTxt = nullptr;
  wxButton* stopScanningBtn = nullptr;
  wxTextCtrl* stopScanUrlTxt = nullptr;
  wxButton* endSessionBtn = nullptr;
  wxTextCtrl* endSessionUrlTxt = nullptr;

 private:
  void CreateControls();
  void LayoutControls();
  void BindHandlers();

  // With a chooser the body streams into the part file it claims, for the caller to judge and move.
  scanner_api::HttpReply Send(const std::string& method, const std::string& url,
                              scanner_api::BodyFileChooser bodyFile = nullptr);
  void BuildAddressUrls();
  void ShowUrl(wxTextCtrl* box, const std::string& url);
  // Sets a counter, then reads it back and rebuilds its URL, as a user's change does.
  void SetCounter(wxSpinCtrl* counter, long value);
  void SetCounterRange(wxSpinCtrl* counter, long low, long high);
  void UpdateImgNum();
  void UpdateMetaImgNum();
  void UpdateDelImgNum();
  void ResetCounters();

  // The request and reply handling behind the buttons; false when the request got no reply.
  bool GetStatus();
  bool GetImage();
  bool DeleteImage();
  void SessionStarted(const std::string& newSessionId);
  // The first steps of the three session buttons' replies: no reply is a failed connection; the
  // block is logged under `label`; a reply other than 200 shows "Not Ready" and its status.
  // True when the reply is a 200 to go on with.
  bool SessionReplyAnswered(const scanner_api::HttpReply& reply, const std::string& label);
  // A session identifier typed into the Session ID box while no session is held: Start Session
  // then takes that session (pages a crashed job left on the scanner, say) instead of opening one.
  std::string TypedSessionId() const;
  void TakeExistingSession(const std::string& id);
  void SessionEnded();

  MyNb* nb;
};

}  // namespace probex

#pragma once
// The first tab: the scanner address and its check, the configuration grid, the image file
// preferences and the big button that runs a whole job on a worker thread.
#include <memory>
#include <string>

#include <wx/panel.h>

#include "onetap/job_timing.h"
#include "onetap/onetap_settings.h"
#include "onetap/run_commands_model.h"

class wxButton;
class wxFlexGridSizer;
class wxRadioBox;
class wxStaticText;
class wxTextCtrl;

namespace pages_tab {
class PagesPanel;
}

namespace ui_support {
class RoundButton;
}

namespace onetap {

class LogPanel;
class OnetapConfigControls;
class PanelUiPort;

enum class BigButtonState { Waiting, Ready, Running };

class RunCommandsPanel : public wxPanel {
 public:
  RunCommandsPanel(wxWindow* parent, const std::string& settingsPath = SETTINGS_FILE_NAME,
                   JobTiming timing = {});
  ~RunCommandsPanel() override;

  const std::shared_ptr<RunCommandsModel>& Model() const { return model_; }
  void SetLogPanel(LogPanel* logPanel) { logPanel_ = logPanel; }
  void SetPagesPanel(pages_tab::PagesPanel* pagesPanel) { pagesPanel_ = pagesPanel; }

  // Reporting (UI thread).
  void ReportStatus(const std::string& text);
  void ReportStatusResponse(const scanner_api::HttpReply& reply) { model_->ReportStatusResponse(reply); }
  void PopUp(const std::string& title, const std::string& text);
  // Pages cannot be written: "Retry" (true) or "Discard".
  bool AskRetryOrDiscard(const std::string& title, const std::string& text);
  // A pop-up or question of the panel is open.
  bool Asking() const { return asking_ > 0; }
  void WriteLog(const std::string& entry);  // to the log tab, once it exists
  // The job's files to the Pages tab, once it exists.
  void ClearPages();
  void AddPage(long long number, const std::string& path);
  void AddJobPdf(const std::string& path);

  // Settings, from the settings tab's "Apply".
  void SetSettings(const std::string& ocpName, const std::string& filename, const std::string& destination,
                   bool saveJobAsPdf, bool makePdfSearchable) {
    model_->SetSettings(ocpName, filename, destination, saveJobAsPdf, makePdfSearchable);
  }
  bool SaveConfig() { return model_->SaveConfig(); }

  void EnableScannerNameInput(bool enable);
  void ShowBigButton(BigButtonState state);

  // The configuration controls' grid (filled by the configuration controls).
  void HideConfigComboBoxes();
  void ShowConfigComboBoxes();

  // The window is going away: a running job is asked to stop and goes on without it.
  void LetJobGoOnWithoutWindow();
  // The window waits for the job's stop before it closes: the big button says so.
  void ShowClosing();
  // At start: part files of ended runs removed from the output folder, and each session an
  // earlier run left open there offered for fetching; those accepted are fetched on the worker.
  void OfferInterruptedScans();

  // Handlers.
  void OnScannerNameTxt(wxCommandEvent& event);
  void OnDomainTxt(wxCommandEvent& event);
  void OnCheckScannerAddrBtn(wxCommandEvent& event);
  void OnImageFilePrefsRb(wxCommandEvent& event);
  void OnStartTheMess(wxCommandEvent& event);

  // Widgets, for the notebook, the tests and the configuration controls.
  wxTextCtrl* scannerNameTxt = nullptr;
  wxTextCtrl* domainTxt = nullptr;
  wxButton* checkScannerAddrBtn = nullptr;
  wxFlexGridSizer* configGrid = nullptr;
  wxRadioBox* imageFilePrefsRb = nullptr;
  ui_support::RoundButton* startBtn = nullptr;
  wxColour checkBtnColour;  // the check button's colour as created
  std::unique_ptr<OnetapConfigControls> configControls;  // the widgets of the configuration grid

 private:
  void LayOut();

  std::shared_ptr<RunCommandsModel> model_;
  std::shared_ptr<PanelUiPort> port_;
  LogPanel* logPanel_ = nullptr;
  pages_tab::PagesPanel* pagesPanel_ = nullptr;
  int asking_ = 0;
  bool closing_ = false;
};

}  // namespace onetap

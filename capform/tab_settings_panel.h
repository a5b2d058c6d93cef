#pragma once
// The "Settings" page: output folder and file name pattern, the scanner address and
// "Connect", the metadata and manual-mode choices, and the settings file behind them.
#include <string>

#include <wx/panel.h>

#include "scanner_api/json_text.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxTextCtrl;

namespace capform {

class AppNotebook;
class TabScanPanel;
class TabLogPanel;

using scanner_api::Json;

class TabSettingsPanel : public wxPanel {
 public:
  explicit TabSettingsPanel(AppNotebook* parent);

  void LoadSettings();
  void SaveSettings();
  void ConnectToScanner();
  void OpenOutputFolder();
  // The job PDF's check boxes and language choice follow `allowed` (no job running, automatic
  // mode); "Make PDF Searchable" also needs the PDF and an installed language, the choice the tick.
  void EnableJobPdfControls(bool allowed);

  AppNotebook* Notebook;
  TabScanPanel* ScanningTab = nullptr;
  TabLogPanel* LoggingTab = nullptr;

  std::string SettingsPath;
  Json Settings;
  std::string DestinationDirectory;
  std::string DestinationFileName;

  wxTextCtrl* DestinationText = nullptr;
  wxButton* OpenFolderButton = nullptr;
  wxTextCtrl* FileNameText = nullptr;
  wxTextCtrl* AddressText = nullptr;
  wxButton* AddressButton = nullptr;
  wxCheckBox* GetMetadataCheckBox = nullptr;
  wxCheckBox* ManualModeCheckBox = nullptr;
  wxCheckBox* SaveJobAsPdfCheckBox = nullptr;
  wxCheckBox* MakePdfSearchableCheckBox = nullptr;
  wxChoice* RecognitionLanguageChoice = nullptr;  // the installed languages

 private:
  void BuildPage();
  void UpdateScannerAddress(wxCommandEvent& event);
  void UpdateMetadataSetting(wxCommandEvent& event);
  void UpdateManualModeSetting(wxCommandEvent& event);
  void UpdateSaveJobAsPdfSetting(wxCommandEvent& event);
  void UpdateMakePdfSearchableSetting(wxCommandEvent& event);
  void UpdateRecognitionLanguageSetting(wxCommandEvent& event);
  void EnableSearchableControls();
  void OnAddressBtn(wxCommandEvent& event);
  void OnAddressTxtEnter(wxCommandEvent& event);
  void OnOpenFolderBtn(wxCommandEvent& event);

  bool jobPdfAllowed_ = true;
};

}  // namespace capform

/*
 * Builds and cross-links the five tabs and turns events into window changes on the UI thread.
 * NotifyUI and the engine's event function both go through a shared Channel, which prints
 * diagnostics at once and queues everything else as a call to ProcessUIEvent. ProcessUIEvent holds
 * events while a modal box is up, sends saved files to the Pages tab and log text to the Log tab,
 * and passes the rest to ApplyEvent, which enables, shows and relabels controls under one freeze.
 * A completion event then runs the callback from CallAfterCompletion, then the one from
 * CallWhenJobEnds. DiskFaultHandler lets a worker thread block on a question asked on the UI
 * thread.
 */
#include "capform/app_notebook.h"

#include <charconv>
#include <iostream>
#include <mutex>
#include <utility>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "capform/app_globals.h"
#include "capform/job_pdf_step.h"
#include "capform/page_saved_events.h"
#include "capform/searchable_pdf_step.h"
#include "scan_engine/diagnostic_line.h"
#include "scan_engine/scan_engine.h"
#include "scan_engine/status_after_scan.h"
#include "capform/tab_about_panel.h"
#include "capform/tab_log_panel.h"
#include "capform/tab_scan_panel.h"
#include "capform/tab_settings_panel.h"
#include "pages_tab/pages_panel.h"
#include "scanner_api/outside_text.h"
#include "ui_support/outside_wx_text.h"
#include "ui_support/ui_call.h"

namespace capform {

using namespace scanner_api;

// Shared with every engine's event function. The notebook empties it when it is destroyed;
// from then on events are dropped before they are queued. The call target checks again
// when a queued call runs, which makes events queued just before the end harmless.
struct AppNotebook::Channel {
  // Guards target and notebook: Post, the destructor and the disk-fault handler read or clear them
  // only under it, so no post can be between its check of target and its queuing while they are
  // cleared.
  std::mutex lock;
  // Shared, so that a worker waiting on a question holds it past the notebook's end.
  std::shared_ptr<ui_support::UiCallTarget> target;
  // Meaningful only while target is set; the destructor clears both under the lock.
  AppNotebook* notebook = nullptr;

  void Post(const std::string& event, const std::vector<std::string>& data) {
    if (event == scan_engine::EVENT_DIAGNOSTIC) {
      // A diagnostic line on standard output, at once and also after the window has gone.
      if (!data.empty()) scan_engine::PrintDiagnostic(data[0]);
      return;
    }
    std::lock_guard<std::mutex> guard(lock);
    if (!target) return;
    AppNotebook* receiver = notebook;
    // The lambda holds its own copies of event and data, because it runs later on the UI thread,
    // after the caller's arguments may be gone.
    target->Post([receiver, event, data] { receiver->ProcessUIEvent(event, data); });
  }
};

// The channel and its target exist before any tab is built, so the NotifyUI below and any made
// while building find somewhere to queue.
AppNotebook::AppNotebook(wxWindow* parent) : wxNotebook(parent, wxID_ANY), channel_(std::make_shared<Channel>()) {
  channel_->target = std::make_shared<ui_support::UiCallTarget>(this);
  channel_->notebook = this;
  // Makes sure ScannerWebApi is set before the tabs, or EnableAllConfigControls, use it.
  MakeProgramWideObjects();

  TabScan = new TabScanPanel(this);
  TabSettings = new TabSettingsPanel(this);
  TabLog = new TabLogPanel(this);
  TabAbout = new TabAboutPanel(this);
  TabPages = new pages_tab::PagesPanel(this);
  AddPage(TabScan, "Scan");
  AddPage(TabSettings, "Settings");
  AddPage(TabLog, "Log");
  AddPage(TabAbout, "About");
  AddPage(TabPages, pages_tab::PAGES_TAB_LABEL);

  // The tabs reach each other through these pointers, set only once all of them exist.
  TabScan->SettingsTab = TabSettings;
  TabScan->LoggingTab = TabLog;
  TabSettings->ScanningTab = TabScan;
  TabSettings->LoggingTab = TabLog;

  // Queued, not applied here: it runs once the event loop handles the call, with every tab built,
  // and its handling queues a scan-mode update in turn.
  NotifyUI(EVENT_APP_STARTED);
  // Index 1 is the Settings tab in the AddPage order above.
  SetSelection(1);
}

AppNotebook::~AppNotebook() {
  // Taking the channel's lock means a Post on another thread either finishes queuing before the
  // target is detached or sees no target afterwards.
  std::lock_guard<std::mutex> guard(channel_->lock);
  if (channel_->target) channel_->target->Detach();
  channel_->target.reset();
  channel_->notebook = nullptr;
}

void AppNotebook::NotifyUI(const std::string& event, const std::vector<std::string>& data) {
  channel_->Post(event, data);
}

EventFunction AppNotebook::UiEventFunction() const {
  // Captures the shared channel, not this, so a kept function stays callable after the notebook is
  // destroyed.
  std::shared_ptr<Channel> channel = channel_;
  return [channel](const std::string& event, const std::vector<std::string>& data) { channel->Post(event, data); };
}

bool AppNotebook::ManualMode() const {
  // False while the Settings tab does not exist or its settings have no "ManualMode" entry.
  return TabSettings && TabSettings->Settings.value("ManualMode", false);
}

void AppNotebook::ProcessUIEvent(const std::string& event, const std::vector<std::string>& data) {
  // A modal box runs an event loop of its own: what arrives meanwhile waits until the box is
  // closed, so nothing changes behind the message the user is reading.
  if (popUpShown_) {
    heldEvents_.emplace_back(event, data);
    return;
  }
  if (event == EVENT_POPUP_ERROR) {
    // Title is data[0] and message data[1]; a missing one becomes an empty string.
    PopUp(data.size() > 0 ? data[0] : std::string(), data.size() > 1 ? data[1] : std::string());
    return;
  }
  if (event == EVENT_PAGE_SAVED || event == EVENT_JOB_PDF_SAVED) {
    ShowSavedFile(event, data);
    return;
  }
  if (event == EVENT_UPDATE_LOG) {
    // An append changes no other tab: the notebook's freeze, which lays the log out again
    // when it thaws, is not needed.
    UpdateLog(data.empty() ? std::string() : data[0]);
    return;
  }
  ApplyEvent(event, data);
  // Runs before the CallWhenJobEnds callback. std::exchange empties the member before the call, so
  // a callback that sets a new one (a finished fetch offering the next note and starting another
  // fetch) keeps it.
  if (event == EVENT_SCAN_COMPLETED && afterCompletion_) std::exchange(afterCompletion_, nullptr)();
  if (event == EVENT_SCAN_COMPLETED && whenJobEnds_) {
    // Moved out and emptied before the call, so the callback runs once even if it leads to another
    // completion.
    auto then = std::move(whenJobEnds_);
    whenJobEnds_ = nullptr;
    heldEvents_.clear();  // the window is going: nothing later is shown
    then();
  }
}

void AppNotebook::ReleaseHeldEvents() {
  // A held pop-up shows as its turn comes and holds the rest again.
  while (!popUpShown_ && !heldEvents_.empty()) {
    // Taken and popped before processing, because a released pop-up calls ReleaseHeldEvents again
    // from PopUp and may drain the rest itself.
    auto [event, data] = std::move(heldEvents_.front());
    heldEvents_.pop_front();
    ProcessUIEvent(event, data);
  }
}

void AppNotebook::ApplyEvent(const std::string& event, const std::vector<std::string>& data) {
  // Read once, so every branch below sees the same mode; an event none of the branches knows still
  // only freezes and thaws.
  const bool manualMode = ManualMode();
  const std::string text = data.empty() ? std::string() : data[0];
  Freeze();
  if (event == EVENT_APP_STARTED) {
    // Until a connection, the scan buttons and the meter and scanner-info buttons stay disabled.
    connected_ = false;
    EnableSizerControls(TabScan->AutoScanButtonsBox, false);
    EnableSizerControls(TabScan->ManualScanButtonsBox, false);
    EnableControl(TabLog->GetMetersButton, false);
    EnableControl(TabLog->GetScannerInfoButton, false);
    UpdateStatusText("");
    NotifyUI(EVENT_SCAN_MODE_UPDATE);
  } else if (event == EVENT_SCANNER_CONNECTED) {
    connected_ = true;
    EnableControl(TabScan->AutomaticStartScanButton, true);
    EnableControl(TabScan->AutomaticStopScanButton, false);
    EnableSizerControls(TabScan->ManualScanButtonsBox, true);
    EnableControl(TabLog->GetMetersButton, true);
    EnableControl(TabLog->GetScannerInfoButton, true);
    UpdateStatusText("");
  } else if (event == EVENT_SCAN_STARTED) {
    // Applied with the event, not queued behind it: the job's own first events (a failure
    // at once, say) were queued after this one and must have the last word.
    UpdateStatusText("Scanning...");
    EnableControl(TabScan->AutomaticStartScanButton, false);
    EnableControl(TabScan->AutomaticStopScanButton, true);
    EnableControl(TabSettings->AddressText, false);
    EnableControl(TabSettings->AddressButton, false);
    EnableControl(TabSettings->GetMetadataCheckBox, false);
    EnableControl(TabSettings->ManualModeCheckBox, false);
    TabSettings->EnableJobPdfControls(false);
    jobPdfNotice_.clear();
    // Forgets a line saved during an earlier job, so it is not put back at this job's end.
    statusBeforeRecognition_.reset();
    // During a scan the configuration controls stay enabled only in manual mode.
    EnableAllConfigControls(manualMode);
    if (TabPages) TabPages->Clear();  // the Pages tab shows one job
  } else if (event == EVENT_SCAN_COMPLETED) {
    // Cleared before ProcessUIEvent runs the callbacks, so a CallWhenJobEnds made from them runs
    // at once.
    jobRunning_ = false;
    EnableControl(TabScan->AutomaticStartScanButton, true);
    EnableControl(TabScan->AutomaticStopScanButton, false);
    EnableControl(TabSettings->AddressText, true);
    EnableControl(TabSettings->AddressButton, true);
    EnableControl(TabSettings->ManualModeCheckBox, true);
    EnableControl(TabSettings->GetMetadataCheckBox, !manualMode);
    TabSettings->EnableJobPdfControls(!manualMode);
    EnableAllConfigControls(true);
    // The line the recognition progress covered comes back first, so the after-scan status and the
    // notices below build on the job's own last line.
    if (statusBeforeRecognition_) UpdateStatusText(*std::exchange(statusBeforeRecognition_, std::nullopt));
    if (text.empty()) {
      ShowCorrectStatusAfterScan();
    } else {
      // Scanned pages were not saved, or the scanner did not stop: the line keeps what the
      // scanner last said and tells how many pages were not saved, never "Done Scanning".
      const std::string line = TabScan->StatusText->GetValue().utf8_string();
      // For example text "3" gives the current line, the spacer, then "Pages Not Saved: 3"; "0"
      // leaves the line unchanged.
      UpdateStatusText(text == "0" ? line : line + scan_engine::TEXT_SPACER + "Pages Not Saved: " + text);
    }
    if (!jobPdfNotice_.empty()) {
      // The job PDF notice goes after whatever line the branches above left, then is cleared for
      // the next job.
      UpdateStatusText(TabScan->StatusText->GetValue().utf8_string() + scan_engine::TEXT_SPACER + jobPdfNotice_);
      jobPdfNotice_.clear();
    }
  } else if (event == EVENT_SCAN_ABORTED) {
    UpdateStatusText("Stopping Scan...");
    // Only Stop is disabled; Start was disabled when the scan started and comes back with the
    // completion.
    EnableControl(TabScan->AutomaticStopScanButton, false);
  } else if (event == EVENT_STATUS_UPDATE) {
    UpdateStatusText(text);
  } else if (event == EVENT_MANUAL_URL_UPDATE) {
    UpdateManualUrlText(text);
  } else if (event == EVENT_SCAN_MODE_UPDATE) {
    ShowSizer(TabScan->AutoScanButtonsBox, !manualMode);
    ShowSizer(TabScan->ManualScanButtonsBox, manualMode);
    ShowControl(TabScan->ManualModeUrl, manualMode);
    EnableControl(TabSettings->GetMetadataCheckBox, !manualMode);
    TabSettings->EnableJobPdfControls(!manualMode);
    // Showing or hiding sizer items changes the tab's sizes, so it is laid out again and its
    // scroll area refitted.
    TabScan->Layout();
    TabScan->FitInside();
  } else if (event == EVENT_JOB_PDF_NOTICE) {
    jobPdfNotice_ = text;
  } else if (event == EVENT_RECOGNITION_PROGRESS) {
    // The job's last status line comes back when the job ends.
    if (!statusBeforeRecognition_) statusBeforeRecognition_ = TabScan->StatusText->GetValue().utf8_string();
    UpdateStatusText(text);
  }
  // Pairs with the Freeze above; every branch falls through to it.
  Thaw();
}

void AppNotebook::ShowSavedFile(const std::string& event, const std::vector<std::string>& data) {
  if (!TabPages) return;
  // A job PDF needs exactly one item, its path; a page needs exactly two, number then path.
  if (event == EVENT_JOB_PDF_SAVED && data.size() == 1) {
    TabPages->AddJobPdf(data[0]);
  } else if (event == EVENT_PAGE_SAVED && data.size() == 2) {
    long long number = 0;
    const auto [end, error] = std::from_chars(data[0].data(), data[0].data() + data[0].size(), number);
    // The number must use the whole string: "12" adds page 12, while "12a" or "" adds nothing.
    if (error == std::errc() && end == data[0].data() + data[0].size()) TabPages->AddPage(number, data[1]);
  }
}

// Boxes can nest, since a box's own event loop may run a call that opens another; only the
// outermost clears the flag and releases held events.
void AppNotebook::PopUp(const std::string& title, const std::string& message, long style) {
  const bool outermost = !popUpShown_;
  popUpShown_ = true;
  {
    // In its own scope, so the dialog is destroyed before held events are applied.
    wxMessageDialog dialog(this, ui_support::FromOutside(message), ui_support::FromOutside(title), style);
    dialog.ShowModal();
  }
  if (!outermost) return;
  popUpShown_ = false;
  ReleaseHeldEvents();
}

bool AppNotebook::Ask(const std::string& title, const std::string& message, const std::string& yes,
                      const std::string& no, long icon) {
  const bool outermost = !popUpShown_;
  popUpShown_ = true;
  bool first = false;
  {
    wxMessageDialog dialog(this, ui_support::FromOutside(message), ui_support::FromOutside(title), wxYES_NO | icon);
    dialog.SetYesNoLabels(wxString::FromUTF8(yes), wxString::FromUTF8(no));
    // Only the first button counts as yes; any other way of closing the box gives false.
    first = dialog.ShowModal() == wxID_YES;
  }
  if (outermost) {
    popUpShown_ = false;
    ReleaseHeldEvents();
  }
  return first;
}

std::function<scan_engine::DiskFaultChoice(const scan_engine::DiskFault&)> AppNotebook::DiskFaultHandler() const {
  std::shared_ptr<Channel> channel = channel_;
  return [channel](const scan_engine::DiskFault& fault) {
    // Runs on the worker thread. Target and notebook are copied under the lock, which is released
    // before waiting, so the UI thread can still take it in Post or the destructor meanwhile.
    std::shared_ptr<ui_support::UiCallTarget> target;
    AppNotebook* notebook = nullptr;
    {
      std::lock_guard<std::mutex> guard(channel->lock);
      target = channel->target;
      notebook = channel->notebook;
    }
    // No target means the notebook is gone: the session is left open.
    if (!target) return scan_engine::DiskFaultChoice::LeaveOpen;
    bool retry = false;
    // retry is written by reference on the UI thread and read here only after PostAndWait has
    // returned; a false return means the question was not asked.
    const bool asked = target->PostAndWait([&] {
      retry = notebook->Ask(scan_engine::DISK_FAULT_TITLE, scan_engine::DiskFaultText(fault),
                            scan_engine::DISK_FAULT_RETRY, scan_engine::DISK_FAULT_DISCARD, wxICON_ERROR);
    });
    if (!asked) return scan_engine::DiskFaultChoice::LeaveOpen;
    return retry ? scan_engine::DiskFaultChoice::Retry : scan_engine::DiskFaultChoice::Discard;
  };
}

// Replaces any earlier callback that has not yet run.
void AppNotebook::CallAfterCompletion(std::function<void()> then) { afterCompletion_ = std::move(then); }

void AppNotebook::JobStarted() {
  jobRunning_ = true;
  // Disables Start at once, before the queued started event is applied.
  EnableControl(TabScan ? TabScan->AutomaticStartScanButton : nullptr, false);
}

void AppNotebook::CallWhenJobEnds(std::function<void()> then) {
  // With no job running the callback runs now; otherwise it replaces any earlier one still
  // waiting.
  if (!jobRunning_) {
    then();
    return;
  }
  whenJobEnds_ = std::move(then);
}

void AppNotebook::ShowClosingText(const std::string& text) {
  // Never cleared: every later status line shows the closing text.
  closing_ = true;
  closingText_ = text;
  UpdateStatusText(text);
}

void AppNotebook::UpdateLog(const std::string& text) {
  if (TabLog) TabLog->AddToLog(text);
}

void AppNotebook::UpdateStatusText(const std::string& text) {
  // While the window waits to close, the status line says what it waits for.
  if (TabScan) TabScan->SetStatus(closing_ ? closingText_ : text);
}

void AppNotebook::UpdateManualUrlText(const std::string& text) {
  if (TabScan) TabScan->SetUrlText(text);
}

void AppNotebook::EnableControl(wxWindow* control, bool flag) {
  if (control) control->Enable(flag);
}

// Only window items are enabled; spacers and nested sizers in the row are skipped.
void AppNotebook::EnableSizerControls(wxSizer* row, bool flag) {
  if (!row) return;
  for (wxSizerItem* item : row->GetChildren()) {
    if (item->IsWindow()) item->GetWindow()->Enable(flag);
  }
}

void AppNotebook::ShowSizer(wxSizer* row, bool flag) {
  if (row) row->ShowItems(flag);
}

void AppNotebook::ShowControl(wxWindow* control, bool flag) {
  if (control) control->Show(flag);
}

void AppNotebook::EnableAllConfigControls(bool flag) {
  // Each key of the engine's current "Configuration" object names a control on the scan tab. With
  // no engine, no such object, or no tab, nothing changes; a key with no control is reported on
  // standard output and skipped.
  if (!TabScan || !ScannerWebApi) return;
  const Json configuration = ScannerWebApi->ScanConfiguration();
  auto settings = configuration.find("Configuration");
  if (settings == configuration.end() || !settings->is_object()) return;
  for (auto it = settings->begin(); it != settings->end(); ++it) {
    wxWindow* control = TabScan->FindConfigControl(it.key());
    if (!control) {
      std::cout << "Warning: Control '" << scanner_api::TextFromOutside(it.key()) << "' doesn't exist" << std::endl;
      continue;
    }
    control->Enable(flag);
  }
}

void AppNotebook::RemoveAllConfigControls() {
  if (!TabScan) return;
  // Clear(true) destroys the controls as well; the freeze keeps the grid from repainting as each
  // one goes, and Refresh and Update repaint the emptied area at once.
  TabScan->Freeze();
  TabScan->GridForControls->Clear(true);
  TabScan->Layout();
  TabScan->FitInside();
  TabScan->Refresh();
  TabScan->Update();
  TabScan->Thaw();
}

void AppNotebook::ShowCorrectStatusAfterScan() {
  if (!TabScan) return;
  // The line after a scan is derived by StatusAfterScan from the current status line.
  UpdateStatusText(scan_engine::StatusAfterScan(TabScan->StatusText->GetValue().utf8_string()));
}

}  // namespace capform

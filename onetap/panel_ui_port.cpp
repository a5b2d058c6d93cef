/*
 * Forwards the job's UI calls to the run panel. Each call becomes a closure over the panel
 * pointer, which Run either calls at once on the UI thread or posts to the UI call target. Pop-ups
 * and the retry question use PostAndWait instead, so the worker blocks until the user answers.
 * Detach sets a flag that drops new calls and also detaches the target, which lets go of calls
 * already posted or being waited on.
 */
#include "onetap/panel_ui_port.h"

#include <wx/thread.h>

#include "onetap/run_commands_panel.h"

namespace onetap {

PanelUiPort::PanelUiPort(RunCommandsPanel* panel) : panel_(panel), target_(panel) {}

void PanelUiPort::Detach() {
  detached_ = true;
  target_.Detach();
}

void PanelUiPort::Run(std::function<void(RunCommandsPanel*)> fn) {
  if (detached_) return;
  // The panel pointer is copied before posting, so the closure never reads the member on the UI
  // thread. A call made on the main thread runs synchronously, so its effect is visible before Run
  // returns.
  RunCommandsPanel* panel = panel_;
  if (wxThread::IsMain())
    fn(panel);
  else
    target_.Post([panel, fn = std::move(fn)] { fn(panel); });
}

void PanelUiPort::ReportStatus(const std::string& text) {
  Run([text](RunCommandsPanel* p) { p->ReportStatus(text); });
}

void PanelUiPort::WriteLog(const std::string& entry) {
  Run([entry](RunCommandsPanel* p) { p->WriteLog(entry); });
}

void PanelUiPort::EnableScannerNameInput(bool enable) {
  Run([enable](RunCommandsPanel* p) { p->EnableScannerNameInput(enable); });
}

void PanelUiPort::ShowJobRunning(bool running) {
  Run([running](RunCommandsPanel* p) { p->ShowBigButton(running ? BigButtonState::Running : BigButtonState::Ready); });
}

void PanelUiPort::ClearPages() {
  Run([](RunCommandsPanel* p) { p->ClearPages(); });
}

void PanelUiPort::PageSaved(long long number, const std::string& path) {
  Run([number, path](RunCommandsPanel* p) { p->AddPage(number, path); });
}

void PanelUiPort::JobPdfSaved(const std::string& path) {
  Run([path](RunCommandsPanel* p) { p->AddJobPdf(path); });
}

bool PanelUiPort::AskRetryOrDiscard(const std::string& title, const std::string& text) {
  // A port that is already detached answers false, the same as Discard, and posts nothing.
  if (detached_) return false;
  RunCommandsPanel* panel = panel_;
  bool retry = false;
  // Waits for the answer, as for a pop-up; a window gone meanwhile answers Discard.
  if (!target_.PostAndWait([panel, title, text, &retry] { retry = panel->AskRetryOrDiscard(title, text); }))
    return false;
  // The closure writes retry on the UI thread, and it is read here only after the wait has
  // returned.
  return retry;
}

void PanelUiPort::ShowWaiting() {
  Run([](RunCommandsPanel* p) { p->ShowBigButton(BigButtonState::Waiting); });
}

void PanelUiPort::PopUp(const std::string& title, const std::string& text) {
  if (detached_) return;
  RunCommandsPanel* panel = panel_;
  // Waits until the user has dismissed it (at once when called on the UI thread).
  target_.PostAndWait([panel, title, text] { panel->PopUp(title, text); });
}

}  // namespace onetap

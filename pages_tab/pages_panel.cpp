/*
 * Builds the pages tab as a summary line above a PageGrid and routes the grid's open and menu
 * callbacks to the panel's own handlers. Adding a file passes it to the grid, records its folder
 * and only marks the summary stale; the idle handler then rewrites the line once per burst.
 * Opening reports a failure in a message box, while showing in a folder runs through the
 * BackgroundCalls member. The menu is built fresh for each request, and its choice goes through
 * Choose.
 */
#include "pages_tab/pages_panel.h"

#include <filesystem>

#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "platform/launcher.h"
#include "ui_support/accessibility.h"
#include "ui_support/outside_wx_text.h"

namespace pages_tab {

namespace {

constexpr int kSpace = 10;

// Singular only for exactly one: 0 gives "0 pages", 1 gives "1 page", 2 gives "2 pages".
std::string PagesText(std::size_t pages) { return std::to_string(pages) + (pages == 1 ? " page" : " pages"); }

}  // namespace

PagesPanel::PagesPanel(wxWindow* parent, PageGrid::Maker make) : wxPanel(parent, wxID_ANY) {
  // A middle ellipsis keeps both the count at the start and the end of the folder visible when the
  // line is too narrow.
  summary_ = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_MIDDLE);
  grid_ = new PageGrid(this, std::move(make));
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(summary_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kSpace);
  box->AddSpacer(kSpace / 2);
  box->Add(grid_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kSpace);
  SetSizer(box);
  // Sets the empty-state text at once, since summaryStale_ starts false and the idle handler would
  // not write it.
  UpdateSummary();

  // The lambdas capture this; the grid is a child window of the panel and is destroyed with it.
  grid_->onOpen = [this](std::size_t index) { OpenFile(index); };
  grid_->onMenu = [this](std::size_t index, const wxPoint& where) { ShowMenu(index, where); };
  // The line is brought up to date once a burst of pages has been taken in, not per page.
  Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
    // Skip lets any other idle handlers run as well.
    if (summaryStale_) UpdateSummary();
    event.Skip();
  });
}

void PagesPanel::Clear() {
  grid_->Clear();
  folder_.clear();
  UpdateSummary();
}

void PagesPanel::AddPage(long long number, const std::string& path) {
  grid_->AddPage(number, path);
  // Overwritten on each file, so the summary always names the folder of the last file added.
  folder_ = std::filesystem::path(path).parent_path().string();
  summaryStale_ = true;
}

void PagesPanel::AddJobPdf(const std::string& path) {
  grid_->AddJobPdf(path);
  folder_ = std::filesystem::path(path).parent_path().string();
  summaryStale_ = true;
}

std::string PagesPanel::SummaryText() const {
  const page_thumbnails::JobPages& files = grid_->Files();
  // Checked first because folder_ is empty after Clear.
  if (files.Empty()) return "No pages yet: the pages of a job show here as they are saved.";
  std::string text = PagesText(files.PageCount());
  if (files.HasJobPdf()) text = "Job PDF and " + text;
  return text + " in " + folder_;
}

void PagesPanel::UpdateSummary() {
  // Cleared first, so a call from the constructor or from Clear also settles any pending idle
  // update.
  summaryStale_ = false;
  const std::string text = SummaryText();
  summary_->SetLabel(ui_support::FromOutside(text));
  ui_support::SetAccessibleName(summary_, text);
}

void PagesPanel::OpenFile(std::size_t index) {
  // An index can outlive a Clear; one past the end is ignored.
  if (index >= grid_->Files().Size()) return;
  const std::string path = grid_->Files().At(index).path;
  if (!platform::OpenWithDefaultViewer(path)) {
    wxMessageBox(ui_support::FromOutside("No program could be started to show " + path), "Pages",
                 wxOK | wxICON_INFORMATION, this);
  }
}

void PagesPanel::ShowFileInFolder(std::size_t index) {
  if (index >= grid_->Files().Size()) return;
  // The file manager may take its time to answer: the window does not wait for it.
  desktop_.Run([path = grid_->Files().At(index).path] { platform::ShowFileInFolder(path); });
}

std::unique_ptr<wxMenu> PagesPanel::ContextMenu() {
  auto menu = std::make_unique<wxMenu>();
  menu->Append(OPEN_ITEM, OPEN_LABEL);
  menu->Append(SHOW_IN_FOLDER_ITEM, SHOW_IN_FOLDER_LABEL);
  return menu;
}

void PagesPanel::Choose(int item, std::size_t index) {
  // Any other value, including the one returned for a dismissed menu, does nothing.
  if (item == OPEN_ITEM) OpenFile(index);
  if (item == SHOW_IN_FOLDER_ITEM) ShowFileInFolder(index);
}

void PagesPanel::ShowMenu(std::size_t index, const wxPoint& where) {
  const std::unique_ptr<wxMenu> menu = ContextMenu();
  // The call blocks until the menu closes and returns the chosen item's id; the index was fixed
  // before, so the choice applies to the file that was clicked.
  Choose(grid_->GetPopupMenuSelectionFromUser(*menu, where), index);
}

}  // namespace pages_tab

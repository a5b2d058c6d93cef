#pragma once
// The "Pages" tab of Capform and Onetap: the last job's files as thumbnails, as they are
// saved (the job PDF, once written, first), with a line saying how many and where. A file
// opens in the desktop's default viewer on Enter or a double click; its context menu has
// "Open" and "Show in Folder". A new job clears it.
#include <cstddef>
#include <memory>
#include <string>

#include <wx/panel.h>

#include "pages_tab/background_calls.h"
#include "pages_tab/page_grid.h"

class wxMenu;
class wxStaticText;

namespace pages_tab {

inline constexpr const char* PAGES_TAB_LABEL = "Pages";
inline constexpr const char* OPEN_LABEL = "Open";
inline constexpr const char* SHOW_IN_FOLDER_LABEL = "Show in Folder";
inline constexpr int OPEN_ITEM = wxID_OPEN;
inline constexpr int SHOW_IN_FOLDER_ITEM = wxID_HIGHEST + 1;

class PagesPanel : public wxPanel {
 public:
  explicit PagesPanel(wxWindow* parent, PageGrid::Maker make = nullptr);

  void Clear();
  void AddPage(long long number, const std::string& path);
  void AddJobPdf(const std::string& path);

  // What the context menu's items do.
  void OpenFile(std::size_t index);
  void ShowFileInFolder(std::size_t index);
  // The context menu of a file, and what choosing one of its items does.
  static std::unique_ptr<wxMenu> ContextMenu();
  void Choose(int item, std::size_t index);

  PageGrid* Grid() const { return grid_; }
  std::string SummaryText() const;

 private:
  void ShowMenu(std::size_t index, const wxPoint& where);
  void UpdateSummary();

  PageGrid* grid_ = nullptr;
  wxStaticText* summary_ = nullptr;
  std::string folder_;  // of the last file added
  bool summaryStale_ = false;
  BackgroundCalls desktop_;
};

}  // namespace pages_tab

#pragma once
// The pages of a job as a grid of thumbnails, each with its number and file name. Virtual:
// only the cells in view are drawn, and only their thumbnails are asked for; thumbnails are
// made on a worker of their own and kept in a bounded cache, so thousands of pages cost what
// a screenful does. Keyboard: arrows, Home, End, Page Up/Down move; Enter opens; the menu key
// or Shift+F10 opens the context menu. Its accessible name follows the current page.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/vscroll.h>

#include "page_thumbnails/bounded_cache.h"
#include "page_thumbnails/job_pages.h"
#include "page_thumbnails/thumbnail.h"
#include "ui_support/ui_call.h"

namespace page_thumbnails {
class ThumbnailWorker;
}

namespace pages_tab {

inline constexpr page_thumbnails::BoxSize THUMBNAIL_BOX{120, 160};
// Thumbnails kept, in bytes of their bitmaps: about five screenfuls; and the drawn text lines of
// as many cells.
inline constexpr std::size_t THUMBNAIL_CACHE_BYTES = 12u * 1024 * 1024;
inline constexpr std::size_t LABEL_CACHE_BYTES = 4u * 1024 * 1024;
inline constexpr std::size_t NO_PAGE = static_cast<std::size_t>(-1);

class PageGrid : public wxVScrolledWindow {
 public:
  using Maker = std::function<page_thumbnails::Thumbnail(const std::string& path)>;

  // `make`: how a thumbnail is made (on the worker); by default from the page file.
  explicit PageGrid(wxWindow* parent, Maker make = nullptr);
  ~PageGrid() override;

  void Clear();
  void AddPage(long long number, const std::string& path);
  void AddJobPdf(const std::string& path);
  const page_thumbnails::JobPages& Files() const { return files_; }

  std::size_t Current() const { return current_; }
  // Makes the file current and scrolls it into view.
  void SetCurrent(std::size_t index);

  // What a screen reader says of a file: "Page 3, image-3.jpg".
  std::string Describe(std::size_t index) const;
  // The file's cell in client coordinates; empty when it is out of view.
  wxRect CellRect(std::size_t index) const;
  // Whether the file's thumbnail is kept now.
  bool HasThumbnail(std::size_t index) const;
  std::size_t ThumbnailsKept() const { return cache_.Size(); }
  std::size_t Columns() const;

  // Set by the tab: Enter or a double click on a file; the context menu for a file, at a
  // point in client coordinates.
  std::function<void(std::size_t index)> onOpen;
  std::function<void(std::size_t index, const wxPoint& where)> onMenu;

 private:
  struct Picture {
    wxBitmap bitmap;
    page_thumbnails::ThumbnailKind kind = page_thumbnails::ThumbnailKind::Picture;
    int pageCount = 1;
  };

  // A cell's two lines of text, shortened to the cell, for one state of its thumbnail, and
  // drawn on the grid's background.
  struct Labels {
    int state = 0;
    wxString caption;
    wxSize captionSize;
    wxString name;
    int nameWidth = 0;
    wxBitmap drawn;
  };

  void TakeLook();
  wxCoord OnGetRowHeight(size_t row) const override;
  const Labels& LabelsFor(wxDC& dc, const page_thumbnails::JobFile& file, const Picture* picture);
  void Forget(const std::string& path);
  void Added(std::size_t index, bool inserted);
  // The rows, the scroll position and the drawing brought up to the files taken in.
  void CatchUp();
  void UpdateRows();
  void ThumbnailArrived(const std::string& path, const page_thumbnails::Thumbnail& thumbnail);
  void AskForVisibleThumbnails();
  std::size_t IndexAt(const wxPoint& point) const;
  void RefreshFile(std::size_t index);
  void NameForScreenReaders();

  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftDoubleClick(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnContextMenu(wxContextMenuEvent& event);
  void OnFocus(wxFocusEvent& event);
  void DrawCell(wxDC& dc, std::size_t index, const wxRect& cell);

  page_thumbnails::JobPages files_;
  page_thumbnails::BoundedCache<std::string, Picture> cache_{THUMBNAIL_CACHE_BYTES};
  std::vector<std::string> asked_;  // what the worker was last asked for
  std::uint64_t generation_ = 0;     // thumbnails asked for before the last change are dropped
  page_thumbnails::BoundedCache<std::string, Labels> labels_{LABEL_CACHE_BYTES};  // by path
  std::size_t current_ = NO_PAGE;
  std::size_t columns_ = 1;
  bool catchUpPending_ = false;
  bool followNewest_ = false;
  bool redrawAll_ = false;
  wxCoord rowHeight_ = 0;
  wxColour textColour_, selectedColour_, selectedTextColour_, unfocusedSelectionColour_;
  wxFont captionFont_, nameFont_, countFont_;
  ui_support::UiCallTarget target_;  // before the worker: it outlives the worker's last delivery
  std::unique_ptr<page_thumbnails::ThumbnailWorker> worker_;
};

}  // namespace pages_tab

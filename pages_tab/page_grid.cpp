#include "pages_tab/page_grid.h"

#include <algorithm>
#include <filesystem>

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include "page_thumbnails/drawn_pictures.h"
#include "page_thumbnails/thumbnail_worker.h"
#include "ui_support/accessibility.h"
#include "ui_support/outside_wx_text.h"

namespace pages_tab {

using page_thumbnails::ThumbnailKind;

namespace {

constexpr int kMargin = 8;      // around the grid
constexpr int kCellWidth = THUMBNAIL_BOX.width + 28;
constexpr int kAbove = 8;       // cell top to thumbnail
constexpr int kBelow = 6;       // thumbnail to caption
constexpr int kLineGap = 2;
constexpr int kUnder = 8;       // file name to cell bottom
// Asked for at once at most: more than any screen shows, well inside the cache.
constexpr std::size_t kMostAsked = 200;

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string PageCountText(int pages) { return std::to_string(pages) + (pages == 1 ? " page" : " pages"); }

}  // namespace

PageGrid::PageGrid(wxWindow* parent, Maker make)
    : wxVScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxBORDER_THEME, "Pages"),
      target_(this) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  TakeLook();
  Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
    TakeLook();
    labels_.Clear();
    Refresh();
    event.Skip();
  });
  wxClientDC dc(this);
  dc.SetFont(captionFont_);
  const int captionHeight = dc.GetCharHeight();
  dc.SetFont(nameFont_);
  const int nameHeight = dc.GetCharHeight();
  rowHeight_ = kAbove + THUMBNAIL_BOX.height + kBelow + captionHeight + kLineGap + nameHeight + kUnder;

  if (!make) make = [](const std::string& path) { return page_thumbnails::MakeThumbnail(path, THUMBNAIL_BOX); };
  ui_support::UiCallTarget* target = &target_;
  worker_ = std::make_unique<page_thumbnails::ThumbnailWorker>(
      std::move(make),
      [this, target](const std::string& path, std::uint64_t generation, page_thumbnails::Thumbnail thumbnail) {
        auto made = std::make_shared<page_thumbnails::Thumbnail>(std::move(thumbnail));
        target->Post([this, path, generation, made] {
          if (generation == generation_) ThumbnailArrived(path, *made);  // else of a file since replaced
        });
      });

  Bind(wxEVT_PAINT, &PageGrid::OnPaint, this);
  Bind(wxEVT_SIZE, &PageGrid::OnSize, this);
  Bind(wxEVT_KEY_DOWN, &PageGrid::OnKeyDown, this);
  Bind(wxEVT_LEFT_DOWN, &PageGrid::OnLeftDown, this);
  Bind(wxEVT_LEFT_DCLICK, &PageGrid::OnLeftDoubleClick, this);
  Bind(wxEVT_RIGHT_DOWN, &PageGrid::OnRightDown, this);
  Bind(wxEVT_CONTEXT_MENU, &PageGrid::OnContextMenu, this);
  Bind(wxEVT_SET_FOCUS, &PageGrid::OnFocus, this);
  Bind(wxEVT_KILL_FOCUS, &PageGrid::OnFocus, this);
  Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
    CatchUp();
    event.Skip();
  });
  NameForScreenReaders();
}

void PageGrid::TakeLook() {
  // Asking the theme for a colour or making a font costs more than drawing a cell: once here.
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
  textColour_ = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
  selectedColour_ = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
  selectedTextColour_ = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
  unfocusedSelectionColour_ = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  captionFont_ = GetFont();
  nameFont_ = GetFont().Smaller();
  countFont_ = GetFont().Bold();
}

PageGrid::~PageGrid() {
  target_.Detach();
  worker_.reset();  // waits for the thumbnail in hand, whose delivery is dropped
}

wxCoord PageGrid::OnGetRowHeight(size_t) const { return rowHeight_; }

std::size_t PageGrid::Columns() const {
  const int width = GetClientSize().GetWidth() - 2 * kMargin;
  return static_cast<std::size_t>(std::max(1, width / kCellWidth));
}

void PageGrid::Clear() {
  catchUpPending_ = false;
  redrawAll_ = false;
  files_.Clear();
  cache_.Clear();
  labels_.Clear();
  asked_.clear();
  worker_->Want({}, ++generation_);
  current_ = NO_PAGE;
  UpdateRows();
  Refresh();
  NameForScreenReaders();
}

void PageGrid::AddPage(long long number, const std::string& path) {
  const std::size_t before = files_.Size();
  const std::size_t index = files_.AddPage(number, path);
  Forget(path);
  Added(index, files_.Size() > before);
}

void PageGrid::AddJobPdf(const std::string& path) {
  const std::size_t before = files_.Size();
  Forget(path);
  Added(files_.SetJobPdf(path), files_.Size() > before);
}

void PageGrid::Forget(const std::string& path) {
  // A file saved again under a name already shown (a job reusing an earlier job's names): what
  // was made of the old one, or is being made, must not stand for it.
  if (!cache_.Contains(path) && std::find(asked_.begin(), asked_.end(), path) == asked_.end()) return;
  cache_.Erase(path);
  labels_.Erase(path);
  asked_.clear();
  ++generation_;
}

void PageGrid::Added(std::size_t index, bool inserted) {
  if (inserted && current_ != NO_PAGE && index <= current_) ++current_;  // the same file stays current
  // Pages come in bursts (a poll finds many at once): each is only taken in here, and the view
  // catches up once, when the burst is over. A view that showed the last row then follows the
  // newest page; one scrolled back stays.
  if (!catchUpPending_) followNewest_ = GetVisibleRowsEnd() >= GetRowCount();
  catchUpPending_ = true;
  // Pages come at the end as a rule: only the new cell is drawn. One put in before others
  // moves them all.
  redrawAll_ = redrawAll_ || (inserted && index + 1 != files_.Size());
  if (current_ == index) NameForScreenReaders();
}

void PageGrid::CatchUp() {
  if (!catchUpPending_) return;
  catchUpPending_ = false;
  const std::size_t rowsBefore = GetRowCount();
  UpdateRows();
  const std::size_t fullRows = static_cast<std::size_t>(std::max(1, GetClientSize().GetHeight() / rowHeight_));
  const std::size_t rows = GetRowCount();
  if (followNewest_ && rows > fullRows && GetVisibleRowsBegin() != rows - fullRows) ScrollToRow(rows - fullRows);
  if (redrawAll_ || rows < rowsBefore) {
    Refresh();
  } else {
    // The cells of the rows that may have changed: the last one before and the new ones.
    const std::size_t first = rowsBefore > 0 ? rowsBefore - 1 : 0;
    if (rows > first) RefreshRows(first, rows - 1);
  }
  redrawAll_ = false;
}

void PageGrid::UpdateRows() {
  columns_ = Columns();
  const std::size_t rows = (files_.Size() + columns_ - 1) / columns_;
  if (rows != GetRowCount()) SetRowCount(rows);
}

void PageGrid::SetCurrent(std::size_t index) {
  if (index >= files_.Size()) return;
  CatchUp();
  const std::size_t previous = current_;
  current_ = index;
  RefreshFile(previous);
  RefreshFile(index);
  const std::size_t row = index / columns_;
  const std::size_t first = GetVisibleRowsBegin();
  const std::size_t fullRows = static_cast<std::size_t>(std::max(1, GetClientSize().GetHeight() / rowHeight_));
  if (row < first) {
    ScrollToRow(row);
  } else if (row >= first + fullRows) {
    ScrollToRow(row + 1 - fullRows);
  }
  NameForScreenReaders();
}

std::string PageGrid::Describe(std::size_t index) const {
  if (index >= files_.Size()) return "";
  const page_thumbnails::JobFile& file = files_.At(index);
  std::string text = file.jobPdf ? "job PDF" : "page " + std::to_string(file.number);
  const Picture* kept = cache_.Peek(file.path);
  if (kept && file.jobPdf) text += ", " + PageCountText(kept->pageCount);
  text += ", " + FileName(file.path);
  if (kept && kept->kind == ThumbnailKind::CannotShow) text += ", cannot be shown";
  return text;
}

void PageGrid::NameForScreenReaders() {
  ui_support::SetAccessibleName(this, current_ == NO_PAGE ? std::string("Pages") : "Pages: " + Describe(current_));
}

wxRect PageGrid::CellRect(std::size_t index) const {
  if (index >= files_.Size() || columns_ == 0) return {};
  const std::size_t row = index / columns_, column = index % columns_;
  const std::size_t first = GetVisibleRowsBegin();
  if (row < first || row >= GetVisibleRowsEnd()) return {};
  return wxRect(kMargin + static_cast<int>(column) * kCellWidth, static_cast<int>(row - first) * rowHeight_, kCellWidth,
                rowHeight_);
}

bool PageGrid::HasThumbnail(std::size_t index) const {
  return index < files_.Size() && cache_.Contains(files_.At(index).path);
}

std::size_t PageGrid::IndexAt(const wxPoint& point) const {
  if (point.x < kMargin || point.y < 0 || rowHeight_ <= 0) return NO_PAGE;
  const std::size_t column = static_cast<std::size_t>((point.x - kMargin) / kCellWidth);
  if (column >= columns_) return NO_PAGE;
  const std::size_t row = GetVisibleRowsBegin() + static_cast<std::size_t>(point.y / rowHeight_);
  const std::size_t index = row * columns_ + column;
  return index < files_.Size() ? index : NO_PAGE;
}

void PageGrid::RefreshFile(std::size_t index) {
  const wxRect cell = CellRect(index);
  if (!cell.IsEmpty()) RefreshRect(cell);
}

void PageGrid::ThumbnailArrived(const std::string& path, const page_thumbnails::Thumbnail& thumbnail) {
  const page_thumbnails::RgbImage& picture = thumbnail.image;
  if (picture.width <= 0 || picture.height <= 0) return;
  wxImage image(picture.width, picture.height, false);
  std::copy(picture.pixels.begin(), picture.pixels.end(), image.GetData());
  Picture kept{wxBitmap(image), thumbnail.kind, thumbnail.pageCount};
  if (thumbnail.kind == ThumbnailKind::DocumentIcon) {
    // The icon leaves room for its page count, and "PDF" goes on its red band.
    wxMemoryDC icon(kept.bitmap);
    icon.SetFont(countFont_);
    icon.SetTextForeground(wxColour(60, 60, 60));
    const wxString count = PageCountText(thumbnail.pageCount);
    const wxSize countSize = icon.GetTextExtent(count);
    icon.DrawText(count, (picture.width - countSize.x) / 2, picture.height * 13 / 20 - countSize.y / 2);
    icon.SetTextForeground(*wxWHITE);
    const wxSize pdfSize = icon.GetTextExtent("PDF");
    icon.DrawText("PDF", (picture.width - pdfSize.x) / 2,
                  picture.height * 3 / 4 + std::max(2, picture.height / 8) / 2 - pdfSize.y / 2);
  }
  cache_.Put(path, std::move(kept), static_cast<std::size_t>(picture.width) * picture.height * 4 + path.size());
  std::erase(asked_, path);
  const std::size_t first = GetVisibleRowsBegin() * columns_;
  const std::size_t end = std::min(files_.Size(), GetVisibleRowsEnd() * columns_);
  for (std::size_t i = first; i < end; ++i) {
    if (files_.At(i).path != path) continue;
    RefreshFile(i);
    if (i == current_) NameForScreenReaders();
  }
}

void PageGrid::AskForVisibleThumbnails() {
  std::vector<std::string> wanted;
  const std::size_t first = GetVisibleRowsBegin() * columns_;
  const std::size_t end = std::min(files_.Size(), GetVisibleRowsEnd() * columns_);
  for (std::size_t i = first; i < end && wanted.size() < kMostAsked; ++i) {
    if (!cache_.Contains(files_.At(i).path)) wanted.push_back(files_.At(i).path);
  }
  if (wanted == asked_) return;
  asked_ = wanted;
  worker_->Want(wanted, generation_);
}

void PageGrid::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  if (Columns() != columns_) UpdateRows();
  const std::size_t first = GetVisibleRowsBegin() * columns_;
  const std::size_t end = std::min(files_.Size(), GetVisibleRowsEnd() * columns_);
  CatchUp();
  wxRegion damaged = GetUpdateRegion();
  for (std::size_t i = first; i < end; ++i) {
    const wxRect cell = CellRect(i);
    if (damaged.Contains(cell) != wxOutRegion) DrawCell(dc, i, cell);
  }
  AskForVisibleThumbnails();
}

void PageGrid::DrawCell(wxDC& dc, std::size_t index, const wxRect& cell) {
  const page_thumbnails::JobFile& file = files_.At(index);
  const bool current = index == current_;
  const bool focused = HasFocus();
  wxColour text = textColour_;
  if (current) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(focused ? selectedColour_ : unfocusedSelectionColour_));
    dc.DrawRectangle(wxRect(cell).Deflate(2));
    if (focused) text = selectedTextColour_;
  }

  // The picture sits on the caption, centred, so pages of any proportions line up.
  const wxRect box(cell.x + (cell.width - THUMBNAIL_BOX.width) / 2, cell.y + kAbove, THUMBNAIL_BOX.width,
                   THUMBNAIL_BOX.height);
  const Picture* picture = cache_.Find(file.path);
  const wxSize size = picture ? picture->bitmap.GetSize()
                              : wxSize(page_thumbnails::PageShapeIn(THUMBNAIL_BOX).width,
                                       page_thumbnails::PageShapeIn(THUMBNAIL_BOX).height);
  const wxRect frame(box.x + (box.width - size.x) / 2, box.GetBottom() + 1 - size.y, size.x, size.y);
  if (picture) {
    dc.DrawBitmap(picture->bitmap, frame.GetTopLeft());
  } else {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(236, 236, 236)));  // waiting for its thumbnail
    dc.DrawRectangle(frame);
  }
  dc.SetPen(wxPen(wxColour(170, 170, 170)));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(wxRect(frame).Inflate(1));

  const Labels& labels = LabelsFor(dc, file, picture);
  const int textTop = box.GetBottom() + 1 + kBelow;
  if (!current) {
    dc.DrawBitmap(labels.drawn, cell.x, textTop);
  } else {
    // The current page's lines stand on the selection's colour: drawn as they are.
    dc.SetTextForeground(text);
    dc.SetFont(captionFont_);
    dc.DrawText(labels.caption, cell.x + (cell.width - labels.captionSize.x) / 2, textTop);
    dc.SetFont(nameFont_);
    dc.DrawText(labels.name, cell.x + (cell.width - labels.nameWidth) / 2, textTop + labels.captionSize.y + kLineGap);
  }

  if (current && focused) wxRendererNative::Get().DrawFocusRect(this, dc, wxRect(cell).Deflate(3));
}

namespace {

// The text as it fits `width` in the DC's font, and its size. Shortening measures every
// character; a text that fits (a caption, as a rule) is measured once.
wxString FitText(wxDC& dc, const wxString& text, wxEllipsizeMode mode, int width, wxSize& size) {
  size = dc.GetTextExtent(text);
  if (size.x <= width) return text;
  const wxString shortened = wxControl::Ellipsize(text, dc, mode, width);
  size = dc.GetTextExtent(shortened);
  return shortened;
}

}  // namespace

const PageGrid::Labels& PageGrid::LabelsFor(wxDC& dc, const page_thumbnails::JobFile& file, const Picture* picture) {
  // Laying text out is the dearest part of drawing a cell: a file's two lines are shortened to
  // the cell and drawn into a picture once per state of its thumbnail, then only copied.
  // Only what the caption says of the picture counts: a page's lines stay the same when its
  // thumbnail arrives, so they are not laid out a second time then.
  const bool cannotShow = picture && picture->kind == ThumbnailKind::CannotShow;
  const int state = cannotShow ? -2 : !file.jobPdf ? 0 : !picture ? -1 : picture->pageCount;
  if (const Labels* kept = labels_.Find(file.path); kept && kept->state == state) return *kept;
  Labels labels;
  labels.state = state;
  std::string caption = file.jobPdf ? "Job PDF" : "Page " + std::to_string(file.number);
  if (picture && file.jobPdf) caption += " (" + PageCountText(picture->pageCount) + ")";
  if (picture && picture->kind == ThumbnailKind::CannotShow) caption += " (cannot show)";
  const int textWidth = kCellWidth - 8;
  dc.SetFont(captionFont_);
  labels.caption = FitText(dc, caption, wxELLIPSIZE_END, textWidth, labels.captionSize);
  dc.SetFont(nameFont_);
  wxSize nameSize;
  labels.name = FitText(dc, ui_support::FromOutside(FileName(file.path)), wxELLIPSIZE_MIDDLE, textWidth, nameSize);
  labels.nameWidth = nameSize.x;

  labels.drawn = wxBitmap(kCellWidth, labels.captionSize.y + kLineGap + nameSize.y);
  {
    wxMemoryDC strip(labels.drawn);
    strip.SetBackground(wxBrush(GetBackgroundColour()));
    strip.Clear();
    strip.SetTextForeground(textColour_);
    strip.SetFont(captionFont_);
    strip.DrawText(labels.caption, (kCellWidth - labels.captionSize.x) / 2, 0);
    strip.SetFont(nameFont_);
    strip.DrawText(labels.name, (kCellWidth - labels.nameWidth) / 2, labels.captionSize.y + kLineGap);
  }
  const std::size_t cost = static_cast<std::size_t>(labels.drawn.GetWidth()) * labels.drawn.GetHeight() * 4;
  labels_.Put(file.path, std::move(labels), cost);
  return *labels_.Find(file.path);
}

void PageGrid::OnSize(wxSizeEvent& event) {
  if (Columns() != columns_) {
    UpdateRows();
    if (current_ != NO_PAGE) SetCurrent(current_);
    Refresh();
  }
  event.Skip();
}

void PageGrid::OnKeyDown(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key == WXK_TAB) {
    // Wanting every key (for Enter and the arrows) means moving on by Tab ourselves.
    Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
    return;
  }
  const std::size_t count = files_.Size();
  if (count == 0) {
    event.Skip();
    return;
  }
  if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
    if (current_ != NO_PAGE && onOpen) onOpen(current_);
    return;
  }
  if (key == WXK_MENU || (key == WXK_F10 && event.ShiftDown())) {
    if (current_ == NO_PAGE) SetCurrent(0);
    const wxRect cell = CellRect(current_);
    if (onMenu) onMenu(current_, cell.IsEmpty() ? wxPoint(0, 0) : wxPoint(cell.x + cell.width / 2, cell.y + cell.height / 2));
    return;
  }
  const long long columns = static_cast<long long>(columns_);
  const long long page = columns * std::max(1, GetClientSize().GetHeight() / rowHeight_);
  const long long at = current_ == NO_PAGE ? 0 : static_cast<long long>(current_);
  long long to = at;
  switch (key) {
    case WXK_LEFT: case WXK_NUMPAD_LEFT: to = at - 1; break;
    case WXK_RIGHT: case WXK_NUMPAD_RIGHT: to = at + 1; break;
    case WXK_UP: case WXK_NUMPAD_UP: to = at - columns; break;
    case WXK_DOWN: case WXK_NUMPAD_DOWN: to = at + columns; break;
    case WXK_HOME: case WXK_NUMPAD_HOME: to = 0; break;
    case WXK_END: case WXK_NUMPAD_END: to = static_cast<long long>(count) - 1; break;
    case WXK_PAGEUP: case WXK_NUMPAD_PAGEUP: to = at - page; break;
    case WXK_PAGEDOWN: case WXK_NUMPAD_PAGEDOWN: to = at + page; break;
    default:
      event.Skip();
      return;
  }
  // With no page current yet, a key that moves by steps starts at the first page.
  const bool toAnEnd = key == WXK_HOME || key == WXK_NUMPAD_HOME || key == WXK_END || key == WXK_NUMPAD_END;
  if (current_ == NO_PAGE && !toAnEnd) to = 0;
  SetCurrent(static_cast<std::size_t>(std::clamp<long long>(to, 0, static_cast<long long>(count) - 1)));
}

void PageGrid::OnLeftDown(wxMouseEvent& event) {
  SetFocus();
  const std::size_t index = IndexAt(event.GetPosition());
  if (index != NO_PAGE) SetCurrent(index);
  event.Skip();
}

void PageGrid::OnLeftDoubleClick(wxMouseEvent& event) {
  const std::size_t index = IndexAt(event.GetPosition());
  if (index == NO_PAGE) return;
  SetCurrent(index);
  if (onOpen) onOpen(index);
}

void PageGrid::OnRightDown(wxMouseEvent& event) {
  SetFocus();
  const std::size_t index = IndexAt(event.GetPosition());
  if (index != NO_PAGE) SetCurrent(index);
  event.Skip();  // the context menu event follows
}

void PageGrid::OnContextMenu(wxContextMenuEvent& event) {
  wxPoint where = event.GetPosition();
  if (where == wxDefaultPosition) {
    const wxRect cell = CellRect(current_);
    where = cell.IsEmpty() ? wxPoint(0, 0) : wxPoint(cell.x + cell.width / 2, cell.y + cell.height / 2);
  } else {
    where = ScreenToClient(where);
    const std::size_t index = IndexAt(where);
    if (index == NO_PAGE) return;
    SetCurrent(index);
  }
  if (current_ != NO_PAGE && onMenu) onMenu(current_, where);
}

void PageGrid::OnFocus(wxFocusEvent& event) {
  if (event.GetEventType() == wxEVT_SET_FOCUS && current_ == NO_PAGE && !files_.Empty()) SetCurrent(0);
  RefreshFile(current_);
  event.Skip();
}

}  // namespace pages_tab

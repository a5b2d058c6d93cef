// The thumbnail grid with many pages and a stand-in thumbnail maker: only what is in view is
// made, what is kept stays within the cache's budget however far one scrolls, a view at the
// end follows new pages while one scrolled back stays, and the keyboard moves the current page
// and names it for screen readers.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>

#include <wx/frame.h>

#include "page_thumbnails/drawn_pictures.h"
#include "pages_tab/pages_panel.h"
#include "tests/gui_support/gui_test.h"
#include "ui_support/accessibility.h"

namespace {

using page_thumbnails::Thumbnail;
using page_thumbnails::ThumbnailKind;

std::string PathOf(int n) { return "/scans/image-" + std::to_string(n) + ".jpg"; }

class PageGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "pages", wxDefaultPosition, wxSize(800, 600));
    auto made = made_;
    panel_ = new pages_tab::PagesPanel(frame_, [made](const std::string& path) {
      ++*made;
      Thumbnail t;
      // Page 13 stands for a damaged file.
      t.kind = path == PathOf(13) ? ThumbnailKind::CannotShow : ThumbnailKind::Picture;
      t.image = page_thumbnails::DocumentIcon(pages_tab::THUMBNAIL_BOX);
      return t;
    });
    frame_->Show();
    grid_ = panel_->Grid();
    gui_test::DrainPending();
  }

  // Every file whose cell is in view has its thumbnail.
  bool ViewComplete() const {
    bool any = false;
    for (std::size_t i = 0; i < grid_->Files().Size(); ++i) {
      if (grid_->CellRect(i).IsEmpty()) continue;
      any = true;
      if (!grid_->HasThumbnail(i)) return false;
    }
    return any;
  }
  std::size_t CellsInView() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < grid_->Files().Size(); ++i) n += !grid_->CellRect(i).IsEmpty();
    return n;
  }
  void Key(int key) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = key;
    event.SetEventObject(grid_);
    grid_->GetEventHandler()->ProcessEvent(event);
    gui_test::DrainPending();
  }

  std::shared_ptr<std::atomic<int>> made_ = std::make_shared<std::atomic<int>>(0);
  wxFrame* frame_ = nullptr;
  pages_tab::PagesPanel* panel_ = nullptr;
  pages_tab::PageGrid* grid_ = nullptr;
};

TEST_F(PageGridTest, OnlyWhatIsInViewIsMadeAndKeptWithinTheBudget) {
  for (int n = 1; n <= 600; ++n) panel_->AddPage(n, PathOf(n));
  ASSERT_TRUE(gui_test::DrainUntil([&] { return ViewComplete(); }));
  gui_test::DrainPending();
  const std::size_t screen = CellsInView();
  ASSERT_GT(screen, 0u);
  // The view followed the pages to the end; the first page was never in view, so never made.
  EXPECT_FALSE(grid_->CellRect(599).IsEmpty());
  EXPECT_TRUE(grid_->CellRect(0).IsEmpty());
  EXPECT_FALSE(grid_->HasThumbnail(0));
  EXPECT_LE(static_cast<std::size_t>(*made_), 2 * screen);

  // Page by page back to the top: every screen gets its thumbnails, the cache keeps no more
  // than its budget allows.
  const std::size_t perThumbnail = 113u * 160u * 4u;
  Key(WXK_END);
  for (int step = 0; step < 100 && grid_->CellRect(0).IsEmpty(); ++step) {
    Key(WXK_PAGEUP);
    ASSERT_TRUE(gui_test::DrainUntil([&] { return ViewComplete(); })) << "step " << step;
    EXPECT_LE(grid_->ThumbnailsKept(), pages_tab::THUMBNAIL_CACHE_BYTES / perThumbnail);
  }
  EXPECT_EQ(grid_->Current(), 0u);
  EXPECT_LE(static_cast<std::size_t>(*made_), 600u + screen) << "each page made about once";

  // Scrolled back, the view stays put while pages arrive.
  panel_->AddPage(601, PathOf(601));
  gui_test::DrainPending();
  EXPECT_FALSE(grid_->CellRect(0).IsEmpty());
  EXPECT_TRUE(grid_->CellRect(600).IsEmpty());

  // The last screen was let go long ago: back there, its thumbnails are made again.
  const int before = *made_;
  Key(WXK_END);
  ASSERT_TRUE(gui_test::DrainUntil([&] { return ViewComplete(); }));
  EXPECT_GE(*made_ - before, static_cast<int>(screen) / 2);
}

TEST_F(PageGridTest, KeyboardAndScreenReaderNamesAndClearing) {
  for (int n = 1; n <= 20; ++n) panel_->AddPage(n, PathOf(n));
  ASSERT_TRUE(gui_test::DrainUntil([&] { return ViewComplete(); }));
  EXPECT_EQ(ui_support::GetAccessibleName(grid_), "Pages");
  grid_->SetFocus();
  gui_test::DrainPending();
  Key(WXK_HOME);
  EXPECT_EQ(grid_->Current(), 0u);
  EXPECT_EQ(ui_support::GetAccessibleName(grid_), "Pages: page 1, image-1.jpg");
  const std::size_t columns = grid_->Columns();
  ASSERT_GT(columns, 1u);
  Key(WXK_DOWN);
  Key(WXK_RIGHT);
  Key(WXK_RIGHT);
  EXPECT_EQ(grid_->Current(), columns + 2);
  grid_->SetCurrent(12);
  EXPECT_EQ(ui_support::GetAccessibleName(grid_), "Pages: page 13, image-13.jpg, cannot be shown");
  Key(WXK_END);
  EXPECT_EQ(grid_->Current(), 19u);

  panel_->Clear();
  gui_test::DrainPending();
  EXPECT_EQ(grid_->Files().Size(), 0u);
  EXPECT_EQ(grid_->ThumbnailsKept(), 0u);
  EXPECT_EQ(grid_->Current(), pages_tab::NO_PAGE);
  EXPECT_EQ(ui_support::GetAccessibleName(grid_), "Pages");
  EXPECT_EQ(panel_->SummaryText(), "No pages yet: the pages of a job show here as they are saved.");
}

}  // namespace

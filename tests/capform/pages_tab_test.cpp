// The "Pages" tab after real jobs against the simulator: every saved page in page order with
// the job PDF first, thumbnails made for what is in view, a new job clearing the last one's,
// and a page opened in the desktop's viewer by Enter, a double click or its context menu.
#include <filesystem>
#include <regex>

#include <wx/menu.h>

#include "pages_tab/pages_panel.h"
#include "platform/launcher.h"
#include "tests/capform/capform_window_fixture.h"
#include "ui_support/accessibility.h"

namespace capform_test {
namespace {

namespace fs = std::filesystem;

const std::string kDone = "Scanner State: Done Scanning" + scan_engine::TEXT_SPACER;

class CapformPagesTab : public CapformWindowTest {
 protected:
  void RunJob() {
    Click(scan->AutomaticStartScanButton);
    RunQueuedEvents();
    EXPECT_EQ(Pages()->Grid()->Files().Size(), 0u) << "a new job starts with an empty tab";
    ASSERT_TRUE(gui_test::DrainUntil([&] {
      return scan->AutomaticStartScanButton->IsEnabled() && Status().rfind(kDone, 0) == 0;
    }, 30s)) << Status();
    gui_test::DrainPending();
  }
  pages_tab::PagesPanel* Pages() const { return notebook->TabPages; }
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    const auto& files = Pages()->Grid()->Files();
    for (std::size_t i = 0; i < files.Size(); ++i) paths.push_back(files.At(i).path);
    return paths;
  }
  std::string ScanFile(const std::string& name) const {
    return (fs::path(settings->DestinationDirectory) / name).string();
  }
  static void Key(wxWindow* window, int key) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = key;
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
  }
  bool LauncherSaw(const std::vector<std::string>& argv) const {
    for (const auto& started : launcher.Started())
      if (started == argv) return true;
    return false;
  }
};

TEST_F(CapformPagesTab, FivePagesInOrderWithTheJobPdfFirstThenANewJobClearsThem) {
  sim::Scenario scenario;
  scenario.pages = 5;
  scenario.interval = 20ms;
  StartSimulator(scenario);
  WriteSettings("\"SaveJobAsPdf\": true");
  OpenWindow();
  ASSERT_EQ(notebook->GetPageText(4), "Pages");
  EXPECT_EQ(Pages()->SummaryText(), "No pages yet: the pages of a job show here as they are saved.");
  Connect();
  RunJob();

  // The files on disk, by the names the job gave them.
  std::smatch stamp;
  const std::vector<std::string> paths = Paths();
  ASSERT_EQ(paths.size(), 6u);
  const std::string pdfName = fs::path(paths[0]).filename().string();
  ASSERT_TRUE(std::regex_match(pdfName, stamp, std::regex(R"(image-(\d{14})\.pdf)"))) << pdfName;
  EXPECT_TRUE(Pages()->Grid()->Files().At(0).jobPdf);
  for (int n = 1; n <= 5; ++n) {
    EXPECT_EQ(paths[n], ScanFile("image-" + std::string(stamp[1]) + "-" + std::to_string(n) + ".jpg"));
    EXPECT_TRUE(fs::exists(paths[n]));
  }
  EXPECT_EQ(paths[0], ScanFile(pdfName));

  // In view, every thumbnail is made; the tab and the page it shows are named for screen readers.
  notebook->SetSelection(4);
  pages_tab::PageGrid* grid = Pages()->Grid();
  ASSERT_TRUE(gui_test::DrainUntil([&] {
    for (std::size_t i = 0; i < 6; ++i)
      if (!grid->HasThumbnail(i)) return false;
    return true;
  })) << grid->ThumbnailsKept() << " thumbnails";
  EXPECT_EQ(Pages()->SummaryText(), "Job PDF and 5 pages in " + fs::path(paths[1]).parent_path().string());
  EXPECT_TRUE(grid->AcceptsFocusFromKeyboard());
  grid->SetCurrent(0);
  EXPECT_EQ(ui_support::GetAccessibleName(grid), "Pages: job PDF, 5 pages, " + pdfName);
  Key(grid, WXK_RIGHT);
  Key(grid, WXK_RIGHT);
  EXPECT_EQ(grid->Current(), 2u);
  EXPECT_EQ(ui_support::GetAccessibleName(grid), "Pages: page 2, " + fs::path(paths[2]).filename().string());

  // Enter, a double click and the context menu open the file in the default viewer.
  Key(grid, WXK_RETURN);
  EXPECT_TRUE(LauncherSaw({"xdg-open", paths[2]}));
  const wxRect cell = grid->CellRect(4);
  ASSERT_FALSE(cell.IsEmpty());
  wxMouseEvent doubleClick(wxEVT_LEFT_DCLICK);
  doubleClick.SetPosition(wxPoint(cell.x + cell.width / 2, cell.y + cell.height / 2));
  doubleClick.SetEventObject(grid);
  grid->GetEventHandler()->ProcessEvent(doubleClick);
  EXPECT_EQ(grid->Current(), 4u);
  EXPECT_TRUE(LauncherSaw({"xdg-open", paths[4]}));

  const std::unique_ptr<wxMenu> menu = pages_tab::PagesPanel::ContextMenu();
  ASSERT_EQ(menu->GetMenuItemCount(), 2u);
  EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabelText(), "Open");
  EXPECT_EQ(menu->FindItemByPosition(1)->GetItemLabelText(), "Show in Folder");
  Pages()->Choose(pages_tab::OPEN_ITEM, 0);
  EXPECT_TRUE(LauncherSaw({"xdg-open", paths[0]}));
  Pages()->Choose(pages_tab::SHOW_IN_FOLDER_ITEM, 1);
  const std::string uri = platform::FileUri(paths[1]);
  ASSERT_TRUE(gui_test::DrainUntil([&] {
    for (const auto& argv : launcher.Started())
      if (argv.size() > 11 && argv[0] == "gdbus" && argv[11] == "['" + uri + "']") return true;
    return false;
  })) << "the file manager was not asked to show " << uri;

  // The next job, without the PDF: the tab shows that job alone.
  notebook->SetSelection(1);
  Tick(settings->SaveJobAsPdfCheckBox, false);
  RunJob();
  EXPECT_FALSE(Pages()->Grid()->Files().HasJobPdf());
  EXPECT_EQ(Pages()->Grid()->Files().Size(), 5u);
  EXPECT_TRUE(gui_test::ShownDialogs().empty());
}

}  // namespace
}  // namespace capform_test

// "Make PDF Searchable" in Capform: the check box, its language choice and their settings
// members; a job on text pages whose PDF is found by its words; Stop or a close during the
// recognition keeps the image-only PDF, and the job's last status line is what it was.
#include <filesystem>
#include <mutex>
#include <regex>

#include <wx/choice.h>

#include "capform/job_pdf_step.h"
#include "capform/searchable_pdf_step.h"
#include "simulator/known_text.h"
#include "tests/capform/capform_window_fixture.h"
#include "tests/job_pdf/pdf_contents.h"
#include "ui_support/accessibility.h"

namespace capform_test {
namespace {

namespace fs = std::filesystem;

const std::string kDone = "Scanner State: Done Scanning" + scan_engine::TEXT_SPACER;

class CapformSearchablePdf : public CapformWindowTest {
 protected:
  // Connects with both boxes ticked, on text pages scanned at `dpi`, and starts a job whose
  // events are recorded on their way to the window.
  void StartJob(int pages, int dpi) {
    sim::Scenario scenario;
    scenario.pages = pages;
    scenario.interval = 20ms;
    scenario.content.kind = "text";
    StartSimulator(scenario);
    WriteSettings("\"SaveJobAsPdf\": true, \"MakePdfSearchable\": true");
    OpenWindow();
    Connect();
    RecordEvents();
    capform::ScannerWebApi->SetConfigSetting("DPI", dpi);
    Click(scan->AutomaticStartScanButton);
  }

  void WaitForTheJobsEnd() {
    ASSERT_TRUE(gui_test::DrainUntil([&] { return completions == 1 && scan->AutomaticStartScanButton->IsEnabled(); },
                                     60s))
        << "status: " << Status() << "\n" << LogText();
  }

  void WaitForRecognition() {
    ASSERT_TRUE(gui_test::DrainUntil([&] { return !Progress().empty(); }, 60s)) << LogText();
  }

  std::vector<std::string> Progress() {
    std::lock_guard lock(mutex);
    return progress;
  }

  // The one PDF in the scan folder; every other file is a page (no part file is left).
  std::string JobPdf() const {
    std::string pdf;
    for (const auto& entry : fs::directory_iterator(folder.File("scan"))) {
      const std::string name = entry.path().filename().string();
      if (std::regex_match(name, std::regex(R"(image-\d{14}\.pdf)"))) {
        pdf = entry.path().string();
      } else {
        EXPECT_TRUE(std::regex_match(name, std::regex(R"(image-\d{14}-\d+\.jpg)"))) << name;
      }
    }
    return pdf;
  }

  std::atomic<int> completions{0};

 private:
  // Replaces the engine by one whose completions and recognition progress are recorded.
  void RecordEvents() {
    auto forward = notebook->UiEventFunction();
    UseEngineWithEvents([this, forward](const std::string& event, const std::vector<std::string>& data) {
      if (event == scanner_api::EVENT_SCAN_COMPLETED) ++completions;
      if (event == capform::EVENT_RECOGNITION_PROGRESS) {
        std::lock_guard lock(mutex);
        progress.push_back(data.at(0));
      }
      forward(event, data);
    });
  }

  std::mutex mutex;
  std::vector<std::string> progress;
};

TEST_F(CapformSearchablePdf, TheJobPdfIsFoundByTheWordsOfItsPages) {
  StartJob(2, 100);
  WaitForTheJobsEnd();
  const std::string pdf = JobPdf();
  ASSERT_FALSE(pdf.empty());
  const std::string text = job_pdf_test::PdfText(pdf);
  for (long page : {1L, 2L})
    for (const std::string& line : sim::KnownTextLines(page)) EXPECT_NE(text.find(line), std::string::npos) << line;
  job_pdf_test::WrittenPdf written(pdf);
  ASSERT_EQ(written.PageCount(), 2u);
  const std::vector<scan_engine::SavedPage> pages = capform::ScannerWebApi->SavedPages();
  ASSERT_EQ(pages.size(), 2u);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(job_pdf_test::ReadFile(pages[i].path), simulator->ImageBytes(pages[i].imageNumber));
    EXPECT_EQ(job_pdf_test::PageShowsFile(written, i, pages[i].path), "") << "JPEG pages byte for byte";
  }

  // The progress stood in the status line; the job ends on its own last line and the notice.
  const std::vector<std::string> progress = Progress();
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), "Recognising text: page 1 of 2...");
  EXPECT_EQ(progress.back(), "Recognising text: page 2 of 2...");
  EXPECT_EQ(Status().rfind(kDone, 0), 0u) << Status();
  EXPECT_TRUE(Status().ends_with(scan_engine::TEXT_SPACER + "Job PDF: " + fs::path(pdf).filename().string() +
                                 " (2 pages), searchable"))
      << Status();
  EXPECT_NE(LogText().find("Make PDF Searchable " + pdf + "\n\nLanguage: eng\nPages with text: 2\n"),
            std::string::npos)
      << LogText();
  EXPECT_TRUE(gui_test::ShownDialogs().empty());
}

// A stop, or a close, while the pages are recognised (large ones, so it is still under way)
// ends the job promptly with the image-only PDF in place.
class CapformSearchablePdfCancel : public CapformSearchablePdf, public testing::WithParamInterface<bool> {};

TEST_P(CapformSearchablePdfCancel, TheImageOnlyPdfStays) {
  const bool byClose = GetParam();
  StartJob(3, 300);
  WaitForRecognition();
  if (byClose) {
    frame->Close();  // as the window's close box does: it waits for the job's end
    ASSERT_TRUE(gui_test::DrainUntil([&] { return !frame; }, 30s)) << "the close waits for the recognition";
    notebook = nullptr;
    scan = nullptr;
    settings = nullptr;
    log = nullptr;
  } else {
    Click(scan->AutomaticStopScanButton);
    WaitForTheJobsEnd();
  }
  ASSERT_TRUE(scan_engine::ScanningApp::WaitForAllThreads(10s));
  const std::string pdf = JobPdf();
  ASSERT_FALSE(pdf.empty());
  job_pdf_test::WrittenPdf written(pdf);
  EXPECT_EQ(written.PageCount(), 3u);
  const std::string text = job_pdf_test::PdfText(pdf);
  EXPECT_EQ(text.find(sim::KnownTextLines(1).back()), std::string::npos) << "no text layer:\n" << text;
  if (byClose) return;
  EXPECT_EQ(Status().rfind(kDone, 0), 0u) << Status();
  EXPECT_TRUE(Status().ends_with("(3 pages), not searchable: cancelled")) << Status();
  EXPECT_NE(LogText().find("Cancelled: the PDF keeps its pages without text\n"), std::string::npos) << LogText();
}

INSTANTIATE_TEST_SUITE_P(StopOrClose, CapformSearchablePdfCancel, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Close" : "Stop"; });

// Off unless true; usable only while "Save Job as One PDF" is ticked and can change; its
// language is one of the installed ones; both kept as members of their own once chosen.
TEST_F(CapformSearchablePdf, TheCheckBoxAndTheLanguageChoiceAndTheirSettingsMembers) {
  StartSimulator();
  WriteSettings("\"MakePdfSearchable\": 1, \"RecognitionLanguage\": \"none-such\"");
  OpenWindow();
  wxCheckBox* box = settings->MakePdfSearchableCheckBox;
  wxChoice* language = settings->RecognitionLanguageChoice;
  EXPECT_FALSE(box->GetValue()) << "only true turns it on";
  EXPECT_EQ(language->GetStringSelection(), "eng") << "a language that is not installed gives way to English";
  EXPECT_EQ(ui_support::GetAccessibleName(box), "Make PDF Searchable");
  EXPECT_EQ(ui_support::GetAccessibleName(language), "Text Language");
  EXPECT_GT(box->GetPosition().y, settings->SaveJobAsPdfCheckBox->GetPosition().y);
  EXPECT_FALSE(box->IsEnabled()) << "no PDF, nothing to make searchable";

  Tick(settings->SaveJobAsPdfCheckBox, true);
  EXPECT_TRUE(box->IsEnabled());
  EXPECT_FALSE(language->IsEnabled());
  Tick(box, true);
  EXPECT_TRUE(language->IsEnabled());
  CloseWindow();
  EXPECT_EQ(folder.Read("settings.json"),
            "{\"ScannerAddress\": \"" + simulator->Address() +
                "\", \"SaveImageMetadata\": false, \"ManualMode\": false, \"Configuration\": {}, "
                "\"MakePdfSearchable\": true, \"RecognitionLanguage\": \"none-such\", \"SaveJobAsPdf\": true}");

  OpenWindow();
  box = settings->MakePdfSearchableCheckBox;
  EXPECT_TRUE(box->GetValue());
  EXPECT_TRUE(box->IsEnabled());
  Tick(settings->ManualModeCheckBox, true);
  gui_test::DrainPending();
  EXPECT_FALSE(box->IsEnabled()) << "manual mode runs no job";
  EXPECT_FALSE(settings->RecognitionLanguageChoice->IsEnabled());
}

}  // namespace
}  // namespace capform_test

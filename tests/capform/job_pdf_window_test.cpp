// "Save Job as One PDF" in Capform: the check box and its settings member, and jobs in every
// page format that leave one PDF of their pages, in order, beside the pages.
#include <filesystem>
#include <fstream>
#include <regex>

#include "capform/job_pdf_step.h"
#include "tests/capform/capform_window_fixture.h"
#include "tests/job_pdf/pdf_contents.h"
#include "ui_support/accessibility.h"

namespace capform_test {
namespace {

namespace fs = std::filesystem;

const std::string kDone = "Scanner State: Done Scanning" + scan_engine::TEXT_SPACER;

class CapformJobPdfTest : public CapformWindowTest {
 protected:
  // Connects with the option on and runs one job to its end.
  void RunJobWithPdf(const std::string& format, int pages) {
    sim::Scenario scenario;
    scenario.pages = pages;
    scenario.interval = 20ms;
    scenario.format = format;
    StartSimulator(scenario);
    WriteSettings("\"SaveJobAsPdf\": true");
    OpenWindow();
    Connect();
    EXPECT_TRUE(settings->SaveJobAsPdfCheckBox->GetValue());
    auto completions = CountCompletions();
    if (beforeStart) beforeStart();
    Click(scan->AutomaticStartScanButton);
    RunQueuedEvents();
    EXPECT_FALSE(settings->SaveJobAsPdfCheckBox->IsEnabled()) << "the option cannot change during a job";
    ASSERT_TRUE(gui_test::DrainUntil([&] {
      return *completions == 1 && scan->AutomaticStartScanButton->IsEnabled() && Status().rfind(kDone, 0) == 0;
    }, 30s)) << "status: " << Status() << "\n" << LogText();
    EXPECT_TRUE(settings->SaveJobAsPdfCheckBox->IsEnabled());
  }

  // The pages and the PDF in the scan folder, the PDF last.
  std::vector<std::string> ScanFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.File("scan"))) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      const bool pdfA = std::regex_match(a, std::regex(R"(image-\d{14}\.pdf)"));
      const bool pdfB = std::regex_match(b, std::regex(R"(image-\d{14}\.pdf)"));
      return pdfA != pdfB ? pdfB : a < b;
    });
    return names;
  }

  std::function<void()> beforeStart;
};

class CapformJobPdfFormats : public CapformJobPdfTest, public testing::WithParamInterface<const char*> {};

TEST_P(CapformJobPdfFormats, TheJobLeavesOnePdfOfItsPagesInOrder) {
  RunJobWithPdf(GetParam(), 4);
  const std::vector<std::string> files = ScanFiles();
  ASSERT_EQ(files.size(), 5u) << LogText();
  std::smatch m;
  ASSERT_TRUE(std::regex_match(files.back(), m, std::regex(R"(image-(\d{14})\.pdf)"))) << files.back();
  const std::string pdfPath = folder.File("scan/" + files.back()).string();
  EXPECT_EQ(job_pdf_test::QpdfCheckProblems(pdfPath), "");
  job_pdf_test::WrittenPdf pdf(pdfPath);
  EXPECT_EQ(pdf.PageCount(), 4u);
  for (int n = 1; n <= 4; ++n) {
    const std::string page = "scan/" + files[n - 1];
    EXPECT_EQ(files[n - 1].rfind("image-" + std::string(m[1]) + "-" + std::to_string(n) + ".", 0), 0u);
    EXPECT_EQ(folder.Read(page), simulator->ImageBytes(n)) << "the page files stay as they came";
    EXPECT_EQ(job_pdf_test::PageShowsFile(pdf, n - 1, folder.File(page).string()), "");
  }
  EXPECT_TRUE(Status().ends_with(scan_engine::TEXT_SPACER + "Job PDF: " + files.back() + " (4 pages)")) << Status();
  EXPECT_NE(LogText().find("Save Job as One PDF " + pdfPath + "\n\nPages: 4\n"), std::string::npos) << LogText();
  EXPECT_TRUE(gui_test::ShownDialogs().empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, CapformJobPdfFormats, testing::Values("jpeg", "tiff", "pdf", "mixed"));

// A page file that cannot be read by the time the PDF is made is left out, and the status line
// and the log say which; the job's pop-ups are as they were (none).
TEST_F(CapformJobPdfTest, APageLeftOutIsSaidInTheStatusLineAndTheLog) {
  beforeStart = [] {
    capform::ScannerWebApi->SetPageSavedObserver([](const scan_engine::SavedPage& page) {
      if (page.imageNumber == 2) std::ofstream(page.path, std::ios::trunc) << "damaged";
    });
  };
  RunJobWithPdf("jpeg", 3);
  const std::vector<std::string> files = ScanFiles();
  ASSERT_EQ(files.size(), 4u);
  const std::string pdfPath = folder.File("scan/" + files.back()).string();
  job_pdf_test::WrittenPdf pdf(pdfPath);
  ASSERT_EQ(pdf.PageCount(), 2u);
  EXPECT_EQ(job_pdf_test::PageShowsFile(pdf, 0, folder.File("scan/" + files[0]).string()), "");
  EXPECT_EQ(job_pdf_test::PageShowsFile(pdf, 1, folder.File("scan/" + files[2]).string()), "");
  EXPECT_NE(Status().find("Job PDF: " + files.back() + " (2 pages), left out (see Log tab): " + files[1]),
            std::string::npos)
      << Status();
  EXPECT_NE(LogText().find("Left out: " + folder.File("scan/" + files[1]).string() + ": "), std::string::npos);
  EXPECT_TRUE(gui_test::ShownDialogs().empty());
}

// Off unless the settings say true; kept as a member of its own after the four; the row sits
// below "Perform Manual Scan".
TEST_F(CapformJobPdfTest, TheCheckBoxAndItsSettingsMember) {
  StartSimulator();
  WriteSettings("\"SaveJobAsPdf\": \"yes\"");
  OpenWindow();
  EXPECT_FALSE(settings->SaveJobAsPdfCheckBox->GetValue()) << "only true turns it on";
  EXPECT_EQ(ui_support::GetAccessibleName(settings->SaveJobAsPdfCheckBox), "Save Job as One PDF");
  EXPECT_GT(settings->SaveJobAsPdfCheckBox->GetPosition().y, settings->ManualModeCheckBox->GetPosition().y);
  Tick(settings->SaveJobAsPdfCheckBox, true);
  CloseWindow();
  EXPECT_EQ(folder.Read("settings.json"),
            "{\"ScannerAddress\": \"" + simulator->Address() +
                "\", \"SaveImageMetadata\": false, \"ManualMode\": false, \"Configuration\": {}, "
                "\"SaveJobAsPdf\": true}");

  OpenWindow();
  EXPECT_TRUE(settings->SaveJobAsPdfCheckBox->GetValue());
  Tick(settings->ManualModeCheckBox, true);
  gui_test::DrainPending();
  EXPECT_FALSE(settings->SaveJobAsPdfCheckBox->IsEnabled()) << "manual mode runs no job";
}

}  // namespace
}  // namespace capform_test

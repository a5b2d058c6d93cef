#pragma once
// The job PDF tests' fixture: a temporary folder of their own for page files and the PDF, and
// the checks every written document must pass.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "job_pdf/job_pdf.h"
#include "tests/job_pdf/pdf_contents.h"

namespace job_pdf_test {

class JobPdfTest : public ::testing::Test {
 protected:
  JobPdfTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "job-pdf-test-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  ~JobPdfTest() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Put(const std::string& name, const std::string& bytes) const {
    WriteFile(Path(name), bytes);
    return Path(name);
  }
  // Writes the PDF and checks the things every written document must satisfy.
  job_pdf::PdfResult Write(const std::vector<std::string>& pages, int scanDpi = 0) {
    job_pdf::JobPdfOptions options;
    options.scanDpi = scanDpi;
    return Write(pages, options);
  }
  job_pdf::PdfResult Write(const std::vector<std::string>& pages, const job_pdf::JobPdfOptions& options) {
    const job_pdf::PdfResult result = job_pdf::WriteJobPdf(pages, Out(), options);
    if (result.written) {
      EXPECT_EQ(QpdfCheckProblems(Out()), "");
      EXPECT_EQ(WrittenPdf(Out()).PageCount(), result.pagesWritten);
    }
    EXPECT_EQ(PartFiles(), std::vector<std::string>{}) << "a part file was left behind";
    return result;
  }
  // Files of the folder whose name ends in ".part".
  std::vector<std::string> PartFiles() const {
    std::vector<std::string> parts;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      if (entry.path().extension() == ".part") parts.push_back(entry.path().filename().string());
    return parts;
  }
  std::string Out() const { return Path("job.pdf"); }

  std::filesystem::path dir_;
};

}  // namespace job_pdf_test

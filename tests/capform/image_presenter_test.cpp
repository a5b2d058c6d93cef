// What "Get Image" does with the bytes it received.
#include "capform/image_presenter.h"

#include <fstream>
#include <sstream>

#include <wx/image.h>
#include <wx/mstream.h>

#include "tests/capform/capform_window_fixture.h"

namespace capform_test {
namespace {

using capform::ImagePresenter;

// Builds the bytes of an 8 by 6 image of one colour as wx itself encodes them in the given format,
// so Classify is fed real files rather than hand-written headers. The handlers are registered only
// when the one for this format is missing.
std::string Encoded(wxBitmapType type) {
  if (!wxImage::FindHandler(type)) wxInitAllImageHandlers();
  wxImage image(8, 6);
  image.SetRGB(wxRect(0, 0, 8, 6), 200, 30, 30);
  wxMemoryOutputStream out;
  EXPECT_TRUE(image.SaveFile(out, type));
  // The buffer is sized to the whole stream before CopyTo fills it, so the string holds every
  // encoded byte and nothing more.
  std::string bytes(out.GetSize(), '\0');
  out.CopyTo(bytes.data(), bytes.size());
  return bytes;
}

// Reads in binary mode so the bytes compare exactly with what was received; a file that cannot be
// opened yields an empty string, which then fails the comparison.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Only bytes that fully decode count as an image: the first four bytes of a real JPEG, the empty
// string and HTML all give Unknown with an empty extension, while the PDF is recognised from its
// text alone.
TEST(ImagePresenterClassify, DecodableImagesPdfAndEverythingElse) {
  const struct {
    const char* name;
    std::string bytes;
    ImagePresenter::Kind kind;
    const char* extension;
  } cases[] = {
      {"jpeg", Encoded(wxBITMAP_TYPE_JPEG), ImagePresenter::Kind::Image, "jpg"},
      {"tiff", Encoded(wxBITMAP_TYPE_TIFF), ImagePresenter::Kind::Image, "tif"},
      {"png", Encoded(wxBITMAP_TYPE_PNG), ImagePresenter::Kind::Image, "png"},
      {"pdf", "%PDF-1.4\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n", ImagePresenter::Kind::Pdf, "pdf"},
      {"truncated jpeg", Encoded(wxBITMAP_TYPE_JPEG).substr(0, 4), ImagePresenter::Kind::Unknown, ""},
      {"html", "<html><body>Not an image</body></html>", ImagePresenter::Kind::Unknown, ""},
      {"empty", "", ImagePresenter::Kind::Unknown, ""},
  };
  for (const auto& c : cases) {
    // Starts from a value no case expects, so each case proves that Classify writes the extension
    // itself, clearing it to empty for Unknown.
    std::string extension = "unchanged";
    EXPECT_EQ(ImagePresenter::Classify(c.bytes, extension), c.kind) << c.name;
    EXPECT_EQ(extension, c.extension) << c.name;
  }
}

class ImagePresenterShow : public testing::Test {
 protected:
  void SetUp() override { platform::SetLauncherForTests(&launcher); }
  // Resets the launcher so the recorder, which dies with the fixture, is not used after this test.
  void TearDown() override { platform::SetLauncherForTests(nullptr); }
  RecordingLauncher launcher;
};

TEST_F(ImagePresenterShow, APdfGoesToTheViewerAsReceived) {
  scanner_api::RestResponse response;
  response.success = true;
  response.raw = "%PDF-1.4\n%%EOF\n";
  ImagePresenter::Show(nullptr, 4, response);
  ASSERT_EQ(launcher.Started().size(), 1u);
  // The path of the written file is the last argument of the first launch.
  const std::string path = launcher.Started()[0].back();
  EXPECT_EQ(path.substr(path.size() - 4), ".pdf");
  EXPECT_EQ(ReadAll(path), response.raw);
}

TEST_F(ImagePresenterShow, BytesThatAreNoImageAreReportedWithTheirSizeAndType) {
  scanner_api::RestResponse response;
  response.success = true;
  response.raw = "hello";
  response.headers.Add("Content-Type", "text/plain");
  // The 5 in the expected text is the length of "hello"; the type comes from the response's
  // Content-Type header.
  gui_test::ExpectMessageBox("Unable to show image",
                             "Image #3 cannot be shown: 5 bytes were received with Content-Type text/plain.");
  ImagePresenter::Show(nullptr, 3, response);
  EXPECT_TRUE(launcher.Started().empty());

  // With no headers at all, the same message shows "(none)" in place of the type.
  response.headers = {};
  gui_test::ExpectMessageBox("Unable to show image",
                             "Image #3 cannot be shown: 5 bytes were received with Content-Type (none).");
  ImagePresenter::Show(nullptr, 3, response);
}

}  // namespace
}  // namespace capform_test

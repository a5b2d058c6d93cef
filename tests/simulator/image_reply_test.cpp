// Image replies: format, Content-Type and padded (streamed) bodies, over real HTTP.
#include <gtest/gtest.h>

#include "simulator/page_image.h"
#include "tests/simulator/sim_fixture.h"

namespace simtest {
namespace {

class ImageReply : public SimTest {
 protected:
  // Begins a session, starts the scan and fetches image 1, all on the fixture's current simulator.
  HttpReply FetchFirstImage() {
    const std::string sid = "?SessionId=" + BeginSession();
    EXPECT_EQ(Post("/api/session/StartScan" + sid).status, 200);
    return Get("/api/session/image/1" + sid);
  }
};

TEST_F(ImageReply, FormatAndContentType) {
  struct Case {
    std::string format;
    std::optional<std::string> override;  // "" sends no Content-Type
    std::optional<std::string> contentType;
    // The leading bytes the body must start with for that format.
    std::string magic;
  };
  // An override is sent exactly as given, even with different case or a type that does not match
  // the data; "" sends no header. The body is the same in every case.
  const Case cases[] = {
      {"jpeg", std::nullopt, "image/jpeg", "\xFF\xD8\xFF"},
      {"tiff", std::nullopt, "image/tiff", std::string("II*\0", 4)},
      {"pdf", std::nullopt, "application/pdf", "%PDF-"},
      {"jpeg", "IMAGE/JPEG", "IMAGE/JPEG", "\xFF\xD8\xFF"},
      {"tiff", "image/png", "image/png", std::string("II*\0", 4)},
      {"jpeg", "", std::nullopt, "\xFF\xD8\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format + " / " + c.override.value_or("(default)"));
    sim::Scenario s = Fast();
    s.interval = std::chrono::milliseconds(0);
    s.format = c.format;
    s.imageContentType = c.override;
    StartSim(s);
    const HttpReply r = FetchFirstImage();
    EXPECT_EQ(r.code, CURLE_OK);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.Header("Content-Type"), c.contentType);
    // Compares only the first bytes, so a short body fails here rather than throwing.
    EXPECT_EQ(r.body.substr(0, c.magic.size()), c.magic);
    EXPECT_EQ(r.body, sim_->ImageBytes(1));
  }
}

TEST_F(ImageReply, PaddedImagesArriveWhole) {
  // Just over 3 MiB, with 17 extra bytes so the size is not a round figure.
  constexpr size_t kBytes = 3 * 1024 * 1024 + 17;
  // Tries the default type (nullopt) and no type (""); in both cases the padded body must arrive
  // whole, with a Content-Length that matches.
  for (const std::optional<std::string>& contentType : {std::optional<std::string>(), std::optional<std::string>("")}) {
    SCOPED_TRACE(contentType ? "no Content-Type" : "with Content-Type");
    sim::Scenario s = Fast();
    s.interval = std::chrono::milliseconds(0);
    s.imageBytes = kBytes;
    s.imageContentType = contentType;
    StartSim(s);
    const HttpReply r = FetchFirstImage();
    EXPECT_EQ(r.code, CURLE_OK);
    // The image is at least kBytes long and may be larger.
    EXPECT_GE(r.body.size(), kBytes);
    EXPECT_EQ(r.Header("Content-Length"), std::to_string(r.body.size()));
    EXPECT_TRUE(r.body == sim_->ImageBytes(1));  // not printed: megabytes
  }
}

// Text pages are scanned at the resolution the session set when its scan started; the
// metadata, the page ledger and ImageBytes agree with what GetImage served.
TEST_F(ImageReply, TextPagesAtTheSessionResolution) {
  sim::Scenario s = Fast();
  s.interval = std::chrono::milliseconds(0);
  s.pages = 1;
  s.content.kind = "text";
  StartSim(s);
  for (const int dpi : {100, 150}) {
    SCOPED_TRACE(dpi);
    const std::string sid = "?SessionId=" + BeginSession();
    ASSERT_EQ(Put("/api/session" + sid, R"({"Configuration": {"DPI": )" + std::to_string(dpi) + "}}").status, 200);
    ASSERT_EQ(Post("/api/session/StartScan" + sid).status, 200);
    // substr(11) strips the 11 characters of "?SessionId=" to recover the bare id.
    ASSERT_EQ(WaitForState(sid.substr(11), "Done Scanning")["NumImagesScanned"], 1);
    const HttpReply image = Get("/api/session/image/1" + sid);
    ASSERT_EQ(image.status, 200);
    // The served bytes match a page image rebuilt directly at this DPI, which shows the session's
    // resolution was used.
    EXPECT_TRUE(image.body == sim::MakePageImage("jpeg", 1, 0, s.content, dpi)->Bytes());
    EXPECT_TRUE(image.body == sim_->ImageBytes(1));
    const Json metadata = JsonOf(Get("/api/session/metadata/1" + sid));
    // Width is 8.5 inches and height 11 inches at the DPI: 850 x 1100 at 100 DPI and 1275 x 1650
    // at 150 DPI.
    EXPECT_EQ(metadata["WidthPixels"], dpi * 17 / 2);
    EXPECT_EQ(metadata["HeightPixels"], dpi * 11);
    EXPECT_EQ(metadata["ImageBytes"], image.body.size());
    // The last page-ledger entry records the digest and DPI of the image just served.
    EXPECT_EQ(sim_->PageLedger().back().digest, sim::ContentDigest(image.body));
    EXPECT_EQ(sim_->PageLedger().back().dpi, dpi);
    // Ends this session so the next DPI starts from a new one.
    ASSERT_EQ(Delete("/api/session" + sid).status, 200);
  }
}

}  // namespace
}  // namespace simtest

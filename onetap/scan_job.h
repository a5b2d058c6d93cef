#pragma once
// One job of the big button, on the worker thread: session, configuration, start, status
// polling, fetch / save / delete of each image in number order, stop, end of session.
#include <optional>
#include <string>
#include <vector>

#include "scanner_api/http_transport.h"
#include "scanner_api/json_text.h"

namespace onetap {

class RunCommandsModel;

struct ScannerStatus {
  std::string state;
  long long errorNum = 0;
  long long numImagesScanned = 0;
};

class ScanJob {
 public:
  explicit ScanJob(RunCommandsModel& panel);

  // The whole job; returns when its session has been ended (or was never opened).
  void OnStartSession();

  // The requests of a job, in the order a job sends them.
  void OnSetConfigBtn();
  bool OnStartScanning();
  std::optional<ScannerStatus> OnGetStatus(long long numFetched, const std::string& lastError = "");
  int OnGetImage(long long n);
  int OnDeleteImage(long long n);
  void OnStopScanning();
  // False when the end-session request got no reply at all.
  bool OnEndSession();

  // destination + prefix (every "%T" the time stamp) + n + "." + extension
  static std::string GetFileName(const std::string& destination, const std::string& prefix,
                                 const std::string& timeStamp, long long n, const std::string& extension);
  // The status line of a 200 status reply.
  static std::string StatusLine(const scanner_api::Json& status, long long numFetched, const std::string& lastError);

 private:
  void FetchLoop();
  // "Save Job as One PDF": the pages saved by this job as one PDF beside them. Returns its path,
  // empty when none was written.
  std::string SaveJobPdf();
  scanner_api::HttpReply Send(const std::string& method, const std::string& url,
                              std::optional<std::string> body = std::nullopt,
                              scanner_api::BodyFileChooser bodyFile = nullptr);
  std::string SessionQuery() const;
  std::string OutputFolder();
  void Wait(std::chrono::milliseconds period) const;

  RunCommandsModel& panel_;
  long long numFetched_ = 0;
  long long numScanned_ = 0;
  std::string state_;
  long long errorNum_ = 0;
  std::string lastError_;
  std::string popUpText_;
  std::vector<std::string> savedPages_;  // in image number order
};

}  // namespace onetap

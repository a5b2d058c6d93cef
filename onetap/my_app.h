#pragma once
// The application: the frame at start; at exit, a job still running is given time to end
// its session before the process goes.
#include <memory>

#include <wx/app.h>

namespace onetap {

class RunCommandsModel;

class MyApp : public wxApp {
 public:
  bool OnInit() override;
  int OnExit() override;

 private:
  std::shared_ptr<RunCommandsModel> model_;
};

}  // namespace onetap

wxDECLARE_APP(onetap::MyApp);

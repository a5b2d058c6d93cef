#include "capform/app_globals.h"

namespace capform {

std::shared_ptr<ScanningApp> ScannerWebApi;
std::mutex logLock;
EngineTiming EngineTimingForNewEngines;

void MakeProgramWideObjects() {
  if (!ScannerWebApi) ScannerWebApi = ScanningApp::Create();
}

}  // namespace capform

/*
 * Defines the shared engine, log lock and engine timing, and makes an engine when none exists.
 */
#include "capform/app_globals.h"

namespace capform {

std::shared_ptr<scan_engine::ScanningApp> ScannerWebApi;
std::mutex logLock;
scan_engine::EngineTiming EngineTimingForNewEngines;

void MakeProgramWideObjects() {
  if (!ScannerWebApi) ScannerWebApi = scan_engine::ScanningApp::Create();
}

}  // namespace capform

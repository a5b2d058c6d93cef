#pragma once
// Capform's program-wide constants and objects, made before the window.
#include <memory>
#include <mutex>
#include <string>

#include "scan_engine/scan_engine.h"

namespace capform {

inline const std::string VERSION = "Version 1.0";
inline constexpr int COPYRIGHT = 2024;  // last year of the copyright range; the clock is never read
inline constexpr int DEFAULT_SPACER = 10;
inline constexpr int EMPTY_SPACE = 0;

// The current scan engine. Every user goes through this variable so that it always reaches
// the engine of the latest connection; the threads of a job hold their own reference.
extern std::shared_ptr<scan_engine::ScanningApp> ScannerWebApi;
// Guards the text of the log tab.
extern std::mutex logLock;
// Timing handed to every engine made on connecting; tests shorten the poll period.
extern scan_engine::EngineTiming EngineTimingForNewEngines;

// Makes the first engine (no address, no event function) unless one exists.
void MakeProgramWideObjects();

}  // namespace capform

// Peak memory of Probex while "Get 1 Image" streams a large image to disk, against the
// program's own idle memory just before. The simulator runs as a process of its own so
// that only the bench's memory is measured.
//   bench_probex_image_memory [BYTES]      (default 1 GiB; needs an X server)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>

#include "bench/bench_process.h"
#include "probex/my_frame.h"
#include "probex/my_nb.h"
#include "probex/probex_settings.h"
#include "probex/run_commands_panel.h"
#include "scanner_api/http_transport.h"

// Measures how far Probex's resident memory peaks above idle while its Get 1 Image button saves
// one large image, against a scanner-sim process started on a port it picks itself. main starts
// wxWidgets without running its main loop and writes a one-page scenario and Probex settings into
// a fresh temporary folder. It then builds the frame and drives it by sending button events
// directly, using Drain between steps to work off queued events. After opening a session, starting
// a scan and polling status until an image is available, it times the image press alone, between
// an idle VmRSS read and a VmHWM read. The exit code is 0 only when the saved bytes equal the
// requested bytes and the peak stays under 32 MiB above idle.
extern char** environ;


namespace {


// HandleWindowEvent runs the button's handlers before returning, so a time taken around a press
// covers whatever those handlers do synchronously.
void Press(wxButton* button) {
  wxCommandEvent press(wxEVT_BUTTON, button->GetId());
  press.SetEventObject(button);
  button->HandleWindowEvent(press);
}

// Runs several rounds because handling one event can queue more events or idle work; each round
// processes queued events, dispatches pending native events, and runs idle handlers.
void Drain() {
  for (int i = 0; i < 5; ++i) {
    wxTheApp->ProcessPendingEvents();
    while (wxTheApp->Pending()) wxTheApp->Dispatch();
    wxTheApp->ProcessIdle();
  }
}

// A pid of 0 means there is no process to stop; a port of 0 means no address was read, and main
// then skips the whole measurement.
struct Simulator {
  pid_t pid = 0;
  int port = 0;
};

// Starts scanner-sim on a free port and reads the port from its first line.
Simulator StartSimulator(const std::string& scenarioPath) {
  Simulator sim;
  int out[2];
  if (pipe(out) != 0) return sim;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string program = SCANNER_SIM_PROGRAM;
  std::vector<std::string> args = {program, "--port", "0", "--scenario", scenarioPath, "--quiet"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // A failed spawn resets pid to 0, so main does not signal whatever value posix_spawn left
  // behind.
  if (posix_spawn(&sim.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) sim.pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end, so that if the child exits without printing a newline, read
  // returns end of file instead of blocking.
  close(out[1]);
  std::string first;
  char c;
  while (first.size() < 1000 && read(out[0], &c, 1) == 1 && c != '\n') first += c;
  close(out[0]);
  std::smatch m;
  if (std::regex_search(first, m, std::regex("127\\.0\\.0\\.1:([0-9]+)"))) sim.port = std::stoi(m[1]);
  return sim;
}

}  // namespace

int main(int argc, char** argv) {
  const long long bytes = argc > 1 ? std::atoll(argv[1]) : (1LL << 30);
  scanner_api::InitHttpOnce();
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "no display: run under scripts/with-xvfb\n");
    return 2;
  }
  // Drain's Pending and Dispatch act on the active event loop, and wxEntryStart does not make one,
  // so one is created and activated here.
  wxEventLoopBase* loop = new wxGUIEventLoop;
  wxEventLoopBase::SetActive(loop);

  char pattern[] = "/tmp/probex-bench-XXXXXX";
  const std::string work = mkdtemp(pattern);
  std::filesystem::current_path(work);
  std::filesystem::create_directory("images");
  {
    std::ofstream scenario("big.json");
    scenario << "{\"pages\": 1, \"interval\": 0, \"imageBytes\": " << bytes << "}";
  }
  const Simulator sim = StartSimulator(work + "/big.json");
  int rc = 2;
  if (sim.port > 0) {
    std::string error;
    // Points Probex at the simulator's port and has it save images under work/images, the folder
    // measured afterwards.
    probex::SaveProbexSettings(probex::PROBEX_SETTINGS_FILE,
                               {"127.0.0.1:" + std::to_string(sim.port), "", "", "image-%T-", work + "/images/"},
                               error);
    auto* frame = new probex::MyFrame(nullptr, probex::PROBEX_TITLE);
    frame->Show();
    Drain();
    auto* bench = frame->nb->runCommandsPanel;
    Press(bench->startSessionBtn);
    Press(bench->startScanningBtn);
    // Polls status up to 200 times, 10 ms apart. If no image ever shows up, the image press still
    // runs, and the check on saved bytes then fails.
    for (int i = 0; i < 200 && bench->totalImagesAvailable < 1; ++i) {
      Press(bench->getStatusBtn);
      usleep(10000);
    }
    Drain();

    // Idle is read with the session open and the image waiting, so only the streaming itself
    // counts against the goal.
    const long idle = bench::StatusKiB("VmRSS:");
    { std::ofstream("/proc/self/clear_refs") << "5"; }  // peak starts again from here
    const auto start = std::chrono::steady_clock::now();
    Press(bench->getImageBtn);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = bench::StatusKiB("VmHWM:");

    long long saved = 0;
    for (const auto& entry : std::filesystem::directory_iterator(work + "/images")) saved += entry.file_size();
    const double overMiB = (peak - idle) / 1024.0;
    std::printf("image: %lld bytes requested, %lld bytes saved in %.2f s (%.0f MB/s)\n", bytes, saved, seconds,
                saved / seconds / 1e6);
    std::printf("resident memory: idle %.1f MiB, peak while streaming %.1f MiB\n", idle / 1024.0, peak / 1024.0);
    // For example, a peak 16384 kB above idle is 16.0 MiB, 0.50 times the goal, and for 1 GiB
    // requested a share of 0.0156.
    std::printf("peak above idle: %.1f MiB = %.2f x the 32 MiB goal (%.4f of the image size) -> %s\n", overMiB,
                overMiB / 32.0, (peak - idle) * 1024.0 / static_cast<double>(bytes),
                saved == bytes && overMiB < 32.0 ? "met" : "NOT met");
    rc = saved == bytes && overMiB < 32.0 ? 0 : 1;
    Press(bench->endSessionBtn);
    frame->Destroy();
    Drain();
  } else {
    std::fprintf(stderr, "scanner-sim did not start (%s)\n", SCANNER_SIM_PROGRAM);
  }
  // The simulator is stopped whenever it was spawned, even when its port could not be read.
  if (sim.pid > 0) {
    kill(sim.pid, SIGTERM);
    waitpid(sim.pid, nullptr, 0);
  }
  // The working directory leaves the temporary folder before the folder is removed.
  std::filesystem::current_path("/");
  std::filesystem::remove_all(work);
  wxEntryCleanup();
  return rc;
}

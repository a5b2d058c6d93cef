// scanner-sim: the simulated scanner as a program, for developers and demos.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "simulator/command_line.h"
#include "simulator/known_text.h"
#include "simulator/scanner_simulator.h"

int main(int argc, char** argv) {
  // Only the arguments after the program name are parsed; help, a parse error and the
  // text-printing mode each return before any signal setup or server start.
  const sim::CommandLine cl = sim::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (cl.help) {
    std::fputs(sim::UsageText().c_str(), stdout);
    return 0;
  }
  if (!cl.error.empty()) {
    std::fprintf(stderr, "scanner-sim: %s\nTry scanner-sim --help\n", cl.error.c_str());
    return 2;
  }
  if (cl.printTextOf > 0) {
    std::fputs(sim::KnownText(cl.printTextOf).c_str(), stdout);
    return 0;
  }

  // Block the stop signals in every thread; the main thread waits for them below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // The mask is set before the simulator creates its threads, which inherit it, so SIGINT and
  // SIGTERM stay pending for sigwait instead of reaching a worker and ending the process by
  // default.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a client that has already closed would otherwise raise SIGPIPE and end the process.
  signal(SIGPIPE, SIG_IGN);

  sim::Scenario scenario = cl.scenario;
  // A limit of 0 means keep every record, so forcing 1 keeps the request record from growing for
  // the life of the program.
  if (scenario.recordLimit == 0) scenario.recordLimit = 1;  // nobody reads them here
  sim::ScannerSimulator simulator(scenario);
  if (!cl.quiet) {
    simulator.SetRequestListener([](const sim::RecordedRequest& r, int status) {
      const std::time_t now = std::time(nullptr);
      std::tm tm{};
      localtime_r(&now, &tm);
      char clock[16];
      std::strftime(clock, sizeof clock, "%H:%M:%S", &tm);
      // A status of 0 means nothing was sent, as after a drop fault or when the raw connection was
      // not found.
      const std::string reply = status ? std::to_string(status) : std::string("no reply");
      std::printf("%s %s %s -> %s%s%s\n", clock, r.method.c_str(), r.target.c_str(), reply.c_str(),
                  r.operation.empty() ? "" : " ", r.operation.c_str());
      std::fflush(stdout);
    });
  }
  // With port 0 the system picks a free port, which is why the banner prints the returned port and
  // not cl.port.
  const int port = simulator.Start(cl.port);
  if (port < 0) {
    std::fprintf(stderr, "scanner-sim: cannot listen on 127.0.0.1:%d (in use?)\n", cl.port);
    return 1;
  }
  std::printf("Scanner simulator listening on http://127.0.0.1:%d/ (%d pages per scan, %.3g s per page, %s%s)\n",
              port, scenario.pages, scenario.interval.count() / 1000.0, scenario.format.c_str(),
              scenario.content.IsText() ? ", text pages" : "");
  std::fflush(stdout);

  int signalNumber = 0;
  // Blocks until SIGINT or SIGTERM arrives; Stop then ends the accept loop and joins the listener
  // thread.
  sigwait(&stopSignals, &signalNumber);
  std::printf("Stopping on %s\n", signalNumber == SIGINT ? "SIGINT" : "SIGTERM");
  simulator.Stop();
  return 0;
}

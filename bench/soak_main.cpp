// soak: Capform's, Onetap's and trevalon-scan's jobs, one after another, against the simulator faulting a
// share of all requests at random, until the scanner has scanned the pages asked for; then
// the audit. Exit status 0 only when every goal is met.
//   soak [--program capform|onetap|trevalon-scan|both|all] [--pages 2000] [--rate 0.02] [--seed N]
//        [--pages-per-scan 25] [--interval-ms 40] [--kinds name,name...] [--deadline-min 40]
//        [--capform-stall-ms 8000] [--onetap-stall-ms 1500] [--retry-wait-ms N] [--folder DIR] [--keep]
//        [--no-onetap-extras] [--disk-full-every N]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "bench/soak_run.h"
#include "scanner_api/http_transport.h"

namespace {

// Prints the option summary to standard error; main calls it after a bad or unknown option and
// after an unrecognised --program value, then exits with status 2.
void Usage() {
  std::fputs(
      "usage: soak [--program capform|onetap|trevalon-scan|both|all] [--pages N] [--rate R] [--seed N] [--pages-per-scan N]\n"
      "            [--interval-ms N] [--kinds name,...] [--deadline-min N] [--capform-stall-ms N]\n"
      "            [--onetap-stall-ms N] [--retry-wait-ms N] [--folder DIR] [--keep] [--no-onetap-extras]\n"
      "            [--disk-full-every N] [--kill-every N]\n"
      "both: Capform and Onetap; all (the default): the three programs. --disk-full-every: the disk\n"
      "fills in every Nth job of Capform and Onetap (default 7; 0: never); --kill-every: every Nth\n"
      "trevalon-scan run is killed mid-job and recovered (default 4; 0: never)\n"
      "fault kind names: no_reply drop_mid_body stall html_404 html_503 not_json json_lacking_members\n"
      "                  json_wrong_types no_content_204 status_header x_status_header (default: all)\n",
      stderr);
}

}  // namespace

// Parses the options, runs each chosen program's soak in turn in its own subfolder of root, and
// folds every audit into one exit status: 0 when all goals are met, 1 when any run falls short or
// hangs, 2 for bad arguments.
int main(int argc, char** argv) {
  soak::Options options;
  // These defaults replace the zeros in Options: the disk fills in every 7th job, and every 4th
  // trevalon-scan run is killed, unless the flags say otherwise.
  options.diskFullEvery = 7;
  options.killEvery = 4;
  std::string program = "all";
  int capformStallMs = 8000;  // past Capform's 7 s time-out, so that its time-out path runs
  int onetapStallMs = 1500;   // Onetap waits as long as the connection stays open
  // The process id in the folder name keeps two soaks started in the same temp directory from
  // sharing output.
  soak::fs::path root = soak::fs::temp_directory_path() / ("soak-" + std::to_string(::getpid()));
  bool keep = false;
  bool onetapExtras = true;  // Onetap's run: bent status counts, lost stops, Stop pressed now and then
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      // Takes the next argument as this option's value and advances i past it; when none is left
      // it throws, so "soak --pages" fails with "--pages needs a value".
      auto value = [&]() -> std::string {
        if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
        return argv[++i];
      };
      // The std::sto* conversions throw on text with no number, and the catch below handles that
      // the same way as a missing value.
      if (arg == "--program") program = value();
      else if (arg == "--pages") options.pages = std::stol(value());
      else if (arg == "--rate") options.rate = std::stod(value());
      else if (arg == "--seed") options.seed = std::stoull(value());
      else if (arg == "--pages-per-scan") options.pagesPerScan = std::stoi(value());
      else if (arg == "--interval-ms") options.intervalMs = std::stoi(value());
      else if (arg == "--deadline-min") options.deadline = std::chrono::minutes(std::stoi(value()));
      else if (arg == "--capform-stall-ms") capformStallMs = std::stoi(value());
      else if (arg == "--onetap-stall-ms") onetapStallMs = std::stoi(value());
      else if (arg == "--retry-wait-ms") soak::RetryWait() = std::chrono::milliseconds(std::stoi(value()));
      else if (arg == "--folder") root = value();
      else if (arg == "--keep") keep = true;
      else if (arg == "--no-onetap-extras") onetapExtras = false;
      else if (arg == "--disk-full-every") options.diskFullEvery = std::stoi(value());
      else if (arg == "--kill-every") options.killEvery = std::stoi(value());
      else if (arg == "--kinds") {
        // Splits the value on commas and skips empty names, so "stall,,html_404," yields two
        // kinds.
        std::stringstream list(value());
        for (std::string name; std::getline(list, name, ',');)
          if (!name.empty()) options.kinds.push_back(name);
      } else {
        throw std::invalid_argument("unknown option " + arg);
      }
    }
  } catch (const std::exception& e) {
    // Prints the thrown message, then the usage text, so the user sees which argument failed.
    std::fprintf(stderr, "soak: %s\n", e.what());
    Usage();
    return 2;
  }
  // --program is only checked after all arguments are parsed, so an unknown program gets the usage
  // text but no message.
  if (program != "capform" && program != "onetap" && program != "trevalon-scan" && program != "both" &&
      program != "all") {
    Usage();
    return 2;
  }

  scanner_api::InitHttpOnce();
  std::printf("pause before a second try: %lld ms\n", static_cast<long long>(soak::RetryWait().count()));
  // met stays true only while every audit meets its goals; hung is set by the first run whose job
  // never ended.
  bool met = true, hung = false;
  // Clears root/name first, with ec so that a missing folder does not throw, then soaks into
  // root/name/scan, prints the report and updates met and hung.
  auto one = [&](const std::string& name, const soak::DriverMaker& make, int stallMs, const soak::Options& runOptions) {
    const soak::fs::path folder = root / name / "scan";
    std::error_code ec;
    soak::fs::remove_all(root / name, ec);
    const soak::RunResult run = soak::Run(name, runOptions, folder, make, stallMs);
    const soak::Audit audit = soak::AuditRun(run);
    soak::PrintReport(run, audit);
    met = met && audit.GoalsMet(run.hung);
    hung = hung || run.hung;
  };
  const bool all = program == "all", both = program == "both";
  if (all || both || program == "capform") {
    one("capform",
        [every = options.diskFullEvery](const std::string& address, const soak::fs::path& folder) {
          return soak::MakeCapformDriver(address, folder, every);
        },
        capformStallMs, options);
  }
  // A hung run leaves its job and simulator running, so later programs are skipped rather than run
  // beside them.
  if ((all || both || program == "onetap") && !hung) {
    // Onetap's extras go on a copy, so the trevalon-scan run still gets the plain options.
    soak::Options onetap = options;
    if (onetapExtras) {
      onetap.statusMemberFaults = true;
      onetap.lostStopEvery = 2;
      onetap.stopEvery = 5;
    }
    one("onetap",
        [stopEvery = onetap.stopEvery, every = onetap.diskFullEvery](const std::string& address,
                                                                     const soak::fs::path& folder) {
          return soak::MakeOnetapDriver(address, folder, stopEvery, every);
        },
        onetapStallMs, onetap);
  }

  if ((all || program == "trevalon-scan") && !hung) {
    // trevalon-scan is given Capform's stall length.
    one("trevalon-scan",
        [every = options.killEvery](const std::string& address, const soak::fs::path& folder) {
          return soak::MakeTrevalonScanDriver(address, folder, every);
        },
        capformStallMs, options);
  }

  // Output is deleted only when every goal was met and --keep was not given; otherwise its path is
  // printed for inspection.
  if (met && !keep) {
    std::error_code ec;
    soak::fs::remove_all(root, ec);
  } else {
    std::printf("output kept in %s\n", root.c_str());
  }
  std::fflush(stdout);
  // A hung job still holds threads that the normal exit would wait for.
  if (hung) std::_Exit(1);
  // Reached only when no run hung.
  return met ? 0 : 1;
}

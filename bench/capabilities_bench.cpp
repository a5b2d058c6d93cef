// Derivation and saved-value validation of a generated capabilities document: N settings with
// ten values each, sub-controls under half of them. Prints the time for 2,000 and 20,000
// settings, their ratio (linear work gives about 10), and each against a plain walk over
// every node of the same document as the reference. 40,000 settings show the growth between
// two sizes that both exceed the processor's caches. The scan tab's pass that applies the
// defaults is timed beside the derivation, and against the per-default re-reading it replaced.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "scanner_api/capabilities.h"
#include "scanner_api/capabilities_defaults_pass.h"

using scanner_api::Json;

namespace {

// Appends a member whose name is known to be new: an ordered object's own insertion searches
// every member first, which would make generating a large document quadratic.
Json& Append(Json& object, std::string name, Json value) {
  auto& members = object.get_ref<Json::object_t&>();
  members.emplace_back(std::move(name), std::move(value));
  return members.back().second;
}

// Value names are shared by all settings, as real scanners share "None" or "Automatic":
// "SubControls" then holds thousands of settings under one value.
Json MakeDocument(int settings) {
  // Room reserved up front, so the references below stay valid while members are appended.
  Json document = Json::object();
  document.get_ref<Json::object_t&>().reserve(3);
  Json& configuration = Append(document, "Configuration", Json::object());
  Json& subControls = Append(document, "SubControls", Json::object());
  Json& defaults = Append(document, "Defaults", Json::object());
  subControls.get_ref<Json::object_t&>().reserve(10);
  std::vector<Json*> byValue;
  for (int v = 0; v < 10; ++v) byValue.push_back(&Append(subControls, "Value" + std::to_string(v), Json::object()));
  for (int i = 0; i < settings; ++i) {
    const std::string name = "Setting" + std::to_string(i);
    Json values = Json::array();
    for (int v = 0; v < 10; ++v) values.push_back("Value" + std::to_string(v));
    Append(configuration, name, std::move(values));
    Append(defaults, name, "Value0");
    if (i % 2 == 0) {
      Json entry = Json::object();
      Append(entry, name + "Level", {{"Label", "Level"}, {"Min", -50}, {"Max", 50}});
      Append(entry, name + "Mode", Json::array({"Value0", "Value3"}));
      Append(*byValue[3], name, std::move(entry));
      Append(defaults, name + "Level", 0);
      Append(defaults, name + "Mode", "Value0");
    }
  }
  return document;
}

Json MakeSavedConfiguration(const Json& document) {
  Json saved = Json::object();
  for (const auto& [name, value] : document["Defaults"].items())
    Append(saved, name, value.is_string() ? Json("Value3") : Json(7));
  return saved;
}

std::size_t WalkEveryNode(const Json& document) {
  std::size_t nodes = 0;
  std::vector<const Json*> pending{&document};
  while (!pending.empty()) {
    const Json* node = pending.back();
    pending.pop_back();
    ++nodes;
    if (node->is_structured())
      for (const auto& child : *node) pending.push_back(&child);
  }
  return nodes;
}

double CpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Best of several runs, in processor time (the machine is shared, so wall time also counts
// waiting for a core) and in wall time.
struct Timing {
  double cpu = 1e300, wall = 1e300;
};

template <typename F>
Timing Best(int runs, F&& work) {
  Timing best;
  for (int r = 0; r < runs; ++r) {
    const double cpuStart = CpuMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best.cpu = std::min(best.cpu, CpuMilliseconds() - cpuStart);
    best.wall = std::min(best.wall, took.count());
  }
  return best;
}

struct Figures {
  Timing derive, validate, walk, apply;
  std::size_t controls, replaced;
  double rereadPerDefault = 0;  // processor ms per default when each one re-reads the document
};

Figures Measure(int settings, int runs) {
  const Json document = MakeDocument(settings);
  const Json saved = MakeSavedConfiguration(document);
  Figures f{};
  f.derive = Best(runs, [&] { f.controls = scanner_api::DeriveControls(document).size(); });
  // What the scan tab does when it applies the defaults: each saved value checked once.
  f.validate = Best(runs, [&] {
    const scanner_api::SavedValueValidator validator(document, saved);
    f.replaced = 0;
    for (const auto& [name, value] : document["Defaults"].items()) {
      if (validator.InitialValue(name, value) != value) ++f.replaced;
    }
  });
  // The defaults pass that Capform's scan tab and trevalon-scan run: the validation above plus
  // finding each setting's control by name and the value it holds.
  const std::vector<scanner_api::ControlDefinition> controls = scanner_api::DeriveControls(document);
  f.apply = Best(runs, [&] { (void)scanner_api::RunDefaultsPass(document, controls, saved); });
  // How the tab did it before: each default re-read the whole document (a validator per
  // default). Quadratic, so timed on the first 50 defaults only, per default.
  {
    const Json& defaults = document["Defaults"];
    const double start = CpuMilliseconds();
    int sampled = 0;
    for (auto it = defaults.begin(); it != defaults.end() && sampled < 50; ++it, ++sampled) {
      auto savedValue = saved.find(it.key());
      (void)scanner_api::ChooseInitialValue(document, it.key(), it.value(),
                                            savedValue != saved.end() ? *savedValue : Json());
    }
    f.rereadPerDefault = (CpuMilliseconds() - start) / sampled;
  }
  std::size_t nodes = 0;
  f.walk = Best(runs, [&] { nodes = WalkEveryNode(document); });
  std::printf("%6d settings: %zu controls, %zu saved values accepted, %zu nodes\n", settings, f.controls,
              f.replaced, nodes);
  std::printf("    processor time: derivation %8.2f ms  validation %8.2f ms  both %8.2f ms  reference walk %6.2f ms"
              "  (both / walk = %.0f)\n",
              f.derive.cpu, f.validate.cpu, f.derive.cpu + f.validate.cpu, f.walk.cpu,
              (f.derive.cpu + f.validate.cpu) / f.walk.cpu);
  std::printf("    wall time:      derivation %8.2f ms  validation %8.2f ms  both %8.2f ms  reference walk %6.2f ms\n",
              f.derive.wall, f.validate.wall, f.derive.wall + f.validate.wall, f.walk.wall);
  const std::size_t defaults = document["Defaults"].size();
  std::printf("    applying the defaults in one pass: %8.2f ms processor time (derivation / this = %.1f);"
              " re-reading per default, as before: %.2f ms each, about %.0f ms for all %zu\n",
              f.apply.cpu, f.derive.cpu / f.apply.cpu, f.rereadPerDefault, f.rereadPerDefault * defaults, defaults);
  return f;
}

}  // namespace

// `bench_capabilities SETTINGS derive|validate|none` runs one piece three times and nothing else,
// for counting instructions under callgrind: a count does not depend on the machine's load.
int CountOnly(int settings, const std::string& piece) {
  const Json document = MakeDocument(settings);
  const Json saved = MakeSavedConfiguration(document);
  for (int r = 0; r < 3; ++r) {
    if (piece == "derive") {
      scanner_api::DeriveControls(document);
    } else if (piece == "validate") {
      const scanner_api::SavedValueValidator validator(document, saved);
      for (const auto& [name, value] : document["Defaults"].items()) validator.InitialValue(name, value);
    } else if (piece != "none") {
      std::fprintf(stderr, "usage: bench_capabilities [SETTINGS derive|validate|none]\n");
      return 2;
    }
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3) return CountOnly(std::atoi(argv[1]), argv[2]);
  const Figures small = Measure(2000, 15);
  const Figures large = Measure(20000, 5);
  // 2,000 settings fit in the processor's caches and 20,000 do not, which costs even the plain
  // walk far more than ten times; between two sizes that both miss the caches the ratio is clean.
  const Figures larger = Measure(40000, 3);
  std::printf("ratio 20,000 / 2,000 settings (processor time; linear work gives 10): derivation %.1f,"
              " validation %.1f, reference walk %.1f\n",
              large.derive.cpu / small.derive.cpu, large.validate.cpu / small.validate.cpu,
              large.walk.cpu / small.walk.cpu);
  std::printf("ratio 40,000 / 20,000 settings (linear work gives 2): derivation %.1f, validation %.1f,"
              " reference walk %.1f\n",
              larger.derive.cpu / large.derive.cpu, larger.validate.cpu / large.validate.cpu,
              larger.walk.cpu / large.walk.cpu);
  const double both = small.derive.cpu + small.validate.cpu;
  std::printf("2,000 settings, derivation and validation: %.2f ms processor time (goal: under 20 ms) %s\n", both,
              both < 20.0 ? "met" : "MISSED");
  return 0;
}

/*
 * Runs a Python 3 script as a separate process for tests. TempFolder creates a scratch folder and
 * removes it with its contents. RunPython writes the script there and spawns python3 with standard
 * output and error sent to files in that folder. It then waits for the process and returns the
 * exit code and both outputs.
 */
#include "python_peer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>

extern char** environ;

namespace probex_test {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "probex-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX inside the string itself.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

PythonResult RunPython(const TempFolder& folder, const std::string& script, const std::vector<std::string>& args) {
  const std::string scriptPath = folder.File("peer.py");
  const std::string outPath = folder.File("peer.out");
  const std::string errPath = folder.File("peer.err");
  WriteFileBytes(scriptPath, script);

  std::vector<std::string> argv = {"python3", scriptPath};
  argv.insert(argv.end(), args.begin(), args.end());
  // raw points into the argv strings, so argv must outlive the spawn, and the list must end with a
  // null pointer.
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child opens descriptors 1 and 2 on these files with truncation, so a rerun in the same
  // folder starts empty.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  PythonResult result;
  const int rc = posix_spawnp(&pid, "python3", &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // On a spawn failure only errors is set here, and the output files are not read.
  if (rc != 0) {
    result.errors = "python3 could not be started";
    return result;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child that did not exit normally, for example one ended by a signal, reports -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.output = ReadFileBytes(outPath);
  result.errors = ReadFileBytes(errPath);
  return result;
}

}  // namespace client_common_test

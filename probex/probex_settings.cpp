/*
 * Reads and writes the five bench settings as a pickle stream in a fixed order: scanner name, dot,
 * domain, filename prefix and output destination. Loading stops at the first value that is missing
 * or not text; saving writes the whole list through the shared pickle writer.
 */
#include "probex/probex_settings.h"

#include "durable_files/whole_file.h"
#include "client_common/settings_codec.h"

namespace probex {

using namespace client_common;  // the printer, codec and lookups shared with Onetap

int LoadProbexSettings(const std::string& path, ProbexSettings& settings) {
  std::string bytes;
  if (!durable_files::ReadWholeFile(path, bytes)) return 0;
  // This order must match the list in SaveProbexSettings; a swap would load values into the wrong
  // fields.
  std::string* const fields[] = {&settings.scannerName, &settings.dot, &settings.domain, &settings.filename,
                                 &settings.outputDestination};
  PickleStreamReader reader(std::move(bytes));
  int read = 0;
  std::string error;
  for (std::string* field : fields) {
    const auto value = reader.Next(error);
    if (!value) break;
    const std::string* text = PickleText(*value);
    if (!text) break;
    *field = *text;
    // Example: a file with three texts leaves filename and outputDestination at their prior values
    // and returns 3.
    ++read;
  }
  return read;
}

bool SaveProbexSettings(const std::string& path, const ProbexSettings& settings, std::string& error) {
  return WritePickleFile(path,
                         {settings.scannerName, settings.dot, settings.domain, settings.filename,
                          settings.outputDestination},
                         error);
}

}  // namespace probex

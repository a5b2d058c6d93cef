#pragma once
// The values "Onetap.pkl" keeps, in file order, and the file's reading and writing.
// The position of a value is its meaning: there is no header and no count.
#include <cstdint>
#include <string>

#include "client_common/settings_codec.h"

namespace onetap {

// A configuration control's current value: text, whole number or flag, as it was saved.
using SettingValue = client_common::PickleValue;

inline constexpr const char* SETTINGS_FILE_NAME = "Onetap.pkl";
inline constexpr std::int64_t UNSET_NUMBER = 57005;  // 0xDEAD: nothing has set it yet
inline constexpr const char* DEFAULT_SCANNER_NAME = "tv5000-00000000";
inline constexpr const char* DEFAULT_DOMAIN = "trevalon.example";
inline constexpr const char* DEFAULT_OCP_NAME = "Trevalon";
inline constexpr const char* DEFAULT_FILENAME = "image-%T-";
inline constexpr const char* SAVE_ONLY = "Save Only";
inline constexpr const char* OPEN_FILE_EXPLORER = "Open File Explorer";
inline constexpr const char* VIEW = "View";
inline constexpr const char* SAVE_JOB_AS_PDF = "Save Job as One PDF";
inline constexpr const char* MAKE_PDF_SEARCHABLE = "Make PDF Searchable";
inline constexpr int SETTINGS_VALUE_COUNT = 51;

struct OnetapSettings {
  std::string scannerName = DEFAULT_SCANNER_NAME;   // 1
  std::string dot = ".";                            // 2
  std::string domain = DEFAULT_DOMAIN;              // 3
  std::string filename = DEFAULT_FILENAME;          // 4
  std::string outputDestination;                    // 5 (the working directory at start)
  SettingValue dpi = std::string("300");            // 6
  SettingValue colorMode = std::string();           // 7
  SettingValue skipBlankPages = std::int64_t{0};    // 8
  SettingValue scanSide = std::string();            // 9
  std::string ocpName = DEFAULT_OCP_NAME;           // 10
  SettingValue ecdo = std::string();                // 11
  SettingValue ecdoAggressiveness = UNSET_NUMBER;   // 12
  SettingValue autoStart = std::int64_t{0};         // 13
  SettingValue brightness = std::string();          // 14
  SettingValue brightnessAggressiveness = UNSET_NUMBER;  // 15
  SettingValue balance = std::string();             // 16
  SettingValue balanceAggressiveness = UNSET_NUMBER;     // 17
  SettingValue boldness = std::string();            // 18
  SettingValue boldnessAggressiveness = UNSET_NUMBER;    // 19
  SettingValue smoothing = std::string();           // 20
  SettingValue smoothingAggressiveness = UNSET_NUMBER;   // 21
  SettingValue binarization = std::string();        // 22
  SettingValue maxDocLength = UNSET_NUMBER;         // 23
  SettingValue brightnessContrast = UNSET_NUMBER;   // 24
  SettingValue balanceRed = UNSET_NUMBER;           // 25
  SettingValue balanceGreen = UNSET_NUMBER;         // 26
  SettingValue balanceBlue = UNSET_NUMBER;          // 27
  SettingValue binarizationContrast = UNSET_NUMBER; // 28
  SettingValue outputType = std::string("Images");  // 29
  std::string imageFilePrefs = SAVE_ONLY;           // 30
  SettingValue multifeedSensitivity = std::string();          // 31
  SettingValue multifeedResponse = std::string();             // 32
  SettingValue postScanRotation = std::string();              // 33
  SettingValue edgeFill = std::string();                      // 34
  SettingValue scanSource = std::string();                    // 35
  SettingValue skipBlankPagesContent = std::string();         // 36
  SettingValue imageBorder = std::string();                   // 37
  SettingValue documentFeederTimeout = std::string();         // 38
  SettingValue documentFeederTimeoutResponse = std::string(); // 39
  SettingValue transportHandling = std::string();             // 40
  SettingValue jpegQuality = std::string();                   // 41
  SettingValue holeFill = std::int64_t{0};          // 42
  SettingValue croppingMode = std::string();        // 43
  SettingValue croppingImage = std::string();       // 44
  SettingValue imageOffsetX = std::int64_t{0};      // 45
  SettingValue imageOffsetY = std::int64_t{0};      // 46
  SettingValue imageWidth = std::int64_t{0};        // 47
  SettingValue imageHeight = std::int64_t{0};       // 48
  SettingValue colorSharpen = std::string();        // 49
  SettingValue colorBrightness = std::int64_t{0};   // 50
  SettingValue colorContrast = std::int64_t{0};     // 51
  // 52, after the 51 values the file has always held: written only when on, so with the
  // option off the file is exactly the 51 values every reader expects, and a file of 51
  // values reads as off.
  bool saveJobAsPdf = false;
  // 53, after it and written only when on (the 52nd then too, whatever it holds): the job PDF's
  // text recognised and laid over its pages. A value that is not a flag reads as off.
  bool makePdfSearchable = false;
};

// True for "Save Only", "Open File Explorer" and "View".
bool IsImageFilePref(const std::string& text);

// The 51 values in file order, then `true` when the job is saved as one PDF; with the PDF made
// searchable, the 52nd value as it is and `true`.
std::string EncodeOnetapSettings(const OnetapSettings& settings);

struct SettingsReadResult {
  bool fileExisted = false;
  int valuesRead = 0;   // values taken before the end or the damage
  std::string error;    // empty when all 51 values (and a 52nd and 53rd, if any) were read, or there was no file
};

// Reads the values in file order into `settings`, each as soon as it is read; damage or a
// short file ends the reading there and leaves the later fields as they were. A missing
// file changes nothing. A saved image-file preference that is none of the three is read
// as "Save Only" (the radio box needs one of them).
SettingsReadResult ReadOnetapSettings(const std::string& path, OnetapSettings& settings);

// Writes the 51 values, replacing the file atomically. False (with `error`) on failure.
bool WriteOnetapSettings(const std::string& path, const OnetapSettings& settings, std::string& error);

// The settings tab's own reader: value 4 (prefix), 5 (destination) and 10 (user name);
// the others are passed over. Fields after a failure keep what they held.
struct SettingsTabValues {
  std::string ocpName = DEFAULT_OCP_NAME;
  std::string filename = DEFAULT_FILENAME;
  std::string outputDestination;
  bool saveJobAsPdf = false;       // not read by this reader: the tab takes them from the run panel
  bool makePdfSearchable = false;
};
SettingsReadResult ReadSettingsTabValues(const std::string& path, SettingsTabValues& values);

}  // namespace onetap

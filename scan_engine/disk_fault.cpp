/*
 * Formats a disk fault through the shared texts, from its folder, reason and page count.
 */
#include "scan_engine/disk_fault.h"

namespace scan_engine {

std::string DiskFaultText(const DiskFault& fault) {
  return session_notes::DiskFaultText(fault.folder, fault.reason, fault.pagesOnScanner);
}

}  // namespace scan_engine

/*
 * Gives the onetap tests the shared temporary-folder helper, passing it the name onetap-test.
 */
#pragma once
#include "tests/test_support/temp_folder.h"

namespace onetap_test {

struct TempFolder : test_support::TempFolder {
  TempFolder() : test_support::TempFolder("onetap-test") {}
};

}  // namespace onetap_test

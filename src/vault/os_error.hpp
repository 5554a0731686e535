#pragma once
#include <string>

#include "vault/result.hpp"

namespace cindrel::vault {

// "<message> (os error N)" for an errno value.
std::string system_error_text(int errnum);
// The same as a failure to answer with.
Failure os_failure(int errnum);

}  // namespace cindrel::vault

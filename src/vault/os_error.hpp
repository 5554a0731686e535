#pragma once
#include <string>

namespace cindrel::vault {

// "<message> (os error N)" for an errno value.
std::string system_error_text(int errnum);

}  // namespace cindrel::vault

// The vault document reader on arbitrary text: it must fail cleanly or read a document that writes back
// to a text which reads to the same value.
#include <cstdlib>

#include "vault/records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cindrel::vault;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = parse_vault_document(text);
  if (!read.ok()) {
    if (read.error().find(" at line ") == std::string::npos) std::abort();
    return 0;
  }
  const std::string written = vault_document(read.value());
  auto again = parse_vault_document(written);
  if (!again.ok() || !(again.value() == read.value()) || vault_document(again.value()) != written) std::abort();
  return 0;
}

// Native side of the real-application benchmarks. Reads one JSON object per line on standard input:
//   vault_tool floor <data-dir>       sets up a new vault in <data-dir>, then sends each line as the arguments
//                                     of add_entry straight through the command handler (each a durable save,
//                                     nothing in between: no page, no bridge) and prints the loop's milliseconds.
//   vault_tool seed <data-dir> <pw>   writes a vault of master password <pw> holding each line (a NewEntry, with
//                                     an optional updated_at) as an entry, in one save, so a large vault is there
//                                     without thousands of saves.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/handler.hpp"
#include "vault/records.hpp"
#include "vault/store.hpp"

namespace {

using namespace cindrel;

std::vector<std::string> read_lines() {
  std::vector<std::string> rows;
  for (std::string line; std::getline(std::cin, line);) {
    if (!line.empty()) rows.push_back(std::move(line));
  }
  return rows;
}

int floor_loop(const std::filesystem::path& dir) {
  const std::vector<std::string> rows = read_lines();
  vault::AppHandle app{dir};
  commands::AppState state;
  auto setup = commands::handle_command("setup_vault", R"({"password":"bench master 1"})", app, state);
  if (!setup || !setup->ok) {
    std::fprintf(stderr, "setup_vault failed: %s\n", setup ? setup->payload.c_str() : "unknown command");
    return 1;
  }
  const auto t0 = std::chrono::steady_clock::now();
  for (const std::string& args : rows) {
    auto reply = commands::handle_command("add_entry", args, app, state);
    if (!reply || !reply->ok) {
      std::fprintf(stderr, "add_entry failed: %s\n", reply ? reply->payload.c_str() : "unknown command");
      return 1;
    }
  }
  const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - t0;
  std::printf("%.3f\n", ms.count());
  return 0;
}

int seed(const std::filesystem::path& dir, const char* password) {
  vault::VaultData data;
  for (const std::string& line : read_lines()) {
    const auto row = nlohmann::json::parse(line);
    auto fields = vault::new_entry_from_json(row);
    if (!fields) {
      std::fprintf(stderr, "not a NewEntry: %s\n", fields.error().c_str());
      return 1;
    }
    // A line may carry its own updated_at, so a vault can hold stale entries beside fresh ones.
    const auto updated = row.value("updated_at", std::uint64_t{1700000000});
    data.entries.push_back(vault::make_entry(data.next_id++, fields.value(), updated));
  }
  std::array<std::uint8_t, vault::kSaltSize> salt;
  vault::random_bytes(salt);
  vault::AppHandle app{dir};
  if (auto written = vault::write_vault(vault::vault_path(app), salt, vault::derive_key(password, salt), data);
      !written) {
    std::fprintf(stderr, "write_vault failed: %s\n", written.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "floor") == 0) return floor_loop(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "seed") == 0) return seed(argv[2], argv[3]);
  std::fprintf(stderr, "usage: vault_tool floor <data-dir> | vault_tool seed <data-dir> <password>\n");
  return 2;
}

// Key derivation against OpenSSL's own PBKDF2 and against the bare compression bound: 310,000 iterations
// cost at least 620,000 SHA-256 compressions, so that many chained blocks is the floor on this machine.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "vault/crypto.hpp"

namespace {

using namespace cindrel::vault;

// One fixed password for both implementations and for the agreement check in main.
constexpr const char* kPassword = "correct horse battery staple";
// Each PBKDF2-HMAC-SHA256 iteration is one HMAC, at least two SHA-256 compressions (inner and
// outer hash), hence twice kIterations.
constexpr std::uint64_t kCompressions = 2ull * kIterations;

std::array<std::uint8_t, kSaltSize> bench_salt() {
  std::array<std::uint8_t, kSaltSize> salt;
  // A fixed salt pattern keeps runs repeatable and gives both implementations the same bytes.
  for (std::size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<std::uint8_t>(i * 29 + 11);
  return salt;
}

// OpenSSL's PBKDF2 with derive_key's password, salt, iteration count and output length; aborting
// on failure keeps a failed call from being timed as a fast one.
std::array<std::uint8_t, kKeySize> openssl_pbkdf2() {
  const auto salt = bench_salt();
  std::array<std::uint8_t, kKeySize> out;
  if (PKCS5_PBKDF2_HMAC(kPassword, static_cast<int>(std::strlen(kPassword)), salt.data(),
                        static_cast<int>(salt.size()), static_cast<int>(kIterations), EVP_sha256(),
                        static_cast<int>(out.size()), out.data()) != 1) {
    std::abort();
  }
  return out;
}

void BM_derive_key(benchmark::State& state) {
  const auto salt = bench_salt();
  for (auto _ : state) {
    VaultKey key = derive_key(kPassword, salt);
    // DoNotOptimize on the key bytes stops the compiler from dropping a derivation whose result is
    // otherwise unused.
    benchmark::DoNotOptimize(key.data());
  }
}

void BM_PKCS5_PBKDF2_HMAC(benchmark::State& state) {
  for (auto _ : state) {
    auto out = openssl_pbkdf2();
    benchmark::DoNotOptimize(out.data());
  }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// 620,000 chained compressions (each block depends on the state before it, as in the derivation).
void BM_compression_bound(benchmark::State& state) {
  SHA256_CTX ctx;
  SHA256_Init(&ctx);
  std::uint8_t block[64] = {1, 2, 3};
  for (auto _ : state) {
    for (std::uint64_t i = 0; i < kCompressions; ++i) {
      SHA256_Transform(&ctx, block);
      // Copying the 32-byte state over the start of the block makes each compression depend on the
      // one before, so they cannot overlap.
      std::memcpy(block, ctx.h, sizeof ctx.h);
    }
    benchmark::DoNotOptimize(block);
  }
  // kIsRate with kInvert turns the total block count into seconds per block, which the console
  // prints with an SI prefix.
  state.counters["ns_per_block"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kCompressions),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
#pragma GCC diagnostic pop

// A minimum of one second gives each multi-millisecond benchmark enough iterations for a steady
// mean.
BENCHMARK(BM_derive_key)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PKCS5_PBKDF2_HMAC)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_compression_bound)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Prints the usual table and keeps each benchmark's time for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      // Only successful plain iteration runs are kept, not aggregates such as mean or median;
      // GetAdjustedRealTime is in each benchmark's unit, milliseconds for all three here.
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) times[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }
  // Keyed by function name, such as "BM_derive_key"; a later run with the same name overwrites the
  // earlier one.
  std::map<std::string, double> times;  // milliseconds
};

}  // namespace

int main(int argc, char** argv) {
  // Same password, salt and count: the two implementations must agree before they are compared.
  const VaultKey ours = derive_key(kPassword, bench_salt());
  const auto theirs = openssl_pbkdf2();
  // Differing keys would mean the timings measure different work, so main stops with status 1
  // before any benchmark runs.
  if (std::memcmp(ours.data(), theirs.data(), kKeySize) != 0) {
    std::fputs("bench_vault: derive_key and PKCS5_PBKDF2_HMAC disagree\n", stderr);
    return 1;
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto& t = reporter.times;
  // A missing name reads as 0.0, which the check below treats as not run, for instance when a
  // filter excluded it.
  const auto find = [&](const char* name) {
    auto it = t.find(name);
    return it == t.end() ? 0.0 : it->second;
  };
  const double derive = find("BM_derive_key");
  const double openssl = find("BM_PKCS5_PBKDF2_HMAC");
  const double bound = find("BM_compression_bound");
  if (derive > 0 && openssl > 0 && bound > 0) {
    std::printf("\nderive_key            %8.2f ms\n", derive);
    std::printf("PKCS5_PBKDF2_HMAC     %8.2f ms\n", openssl);
    // bound is in milliseconds, so bound × 1e6 / 620,000 is nanoseconds per block: 12.4 ms gives
    // 20.0 ns.
    std::printf("620,000 compressions  %8.2f ms (%.1f ns per block)\n", bound, bound * 1e6 / kCompressions);
    // A ratio of 2 means OpenSSL takes twice as long as derive_key; the second ratio sets
    // derive_key against the chained-compression floor.
    std::printf("PKCS5_PBKDF2_HMAC / derive_key = %.2f (target >= 2)\n", openssl / derive);
    std::printf("derive_key / bound             = %.2f (target <= 1.5)\n", derive / bound);
  }
  return 0;
}

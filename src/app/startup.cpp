/*
 * Runs the context builder on a dedicated pthread with the requested stack size and joins it
 * before returning the result. A failure to create the thread, or an exception inside the builder,
 * ends the process through std::_Exit with status 101. The job struct is the only state the two
 * threads share, and the join orders the worker's write before the read.
 */
#include "startup.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

namespace cindrel {

namespace {

struct ContextJob {
  config::AssetTable table;
  const ContextBuilder* inner;
  std::optional<config::AppContext> result;
};

void* context_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    // Exceptions are caught here so that none escapes the thread's start routine; an empty result
    // is what tells build_context the builder failed.
    job->result.emplace((*job->inner)(job->table));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fatal error on thread 'app-context': %s\n", e.what());
  } catch (...) {
    std::fputs("fatal error on thread 'app-context': unknown exception\n", stderr);
  }
  return nullptr;
}

}  // namespace

void fatal(std::string_view text) {
  std::fprintf(stderr, "fatal error: %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
  // _Exit runs no atexit handlers or static destructors, so stderr is flushed first to keep the
  // message.
  std::_Exit(kStartupFailure);
}

config::AppContext build_context(config::AssetTable table, const ContextBuilder& inner, std::size_t stack_size) {
  ContextJob job{table, &inner, std::nullopt};
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc == 0) rc = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attr, context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    fatal("unable to create thread with 8MiB stack: " + std::string(std::strerror(rc)) + " (os error " +
          std::to_string(rc) + ")");
  }
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::fputs("error: creating the application context failed\n", stderr);
    std::fflush(stderr);
    std::_Exit(kStartupFailure);
  }
  return std::move(*job.result);
}

}  // namespace cindrel

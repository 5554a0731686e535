# The two commands: `make run` and `make test`. Everything else here is what they are made of.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan
FUZZ_SECONDS ?= 90
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo $(if $(CI),-DCINDREL_WERROR=ON)

.PHONY: run test deps build build-asan test-cpp test-asan fuzz test-ui test-browser test-app bench clean

run: build
	./$(BUILD)/src/app/cindrel

test: build build-asan
	$(MAKE) --no-print-directory test-cpp test-asan fuzz test-ui test-browser test-app
	@echo "make test: all suites passed"

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j$(JOBS)

# Sanitized build (clang): the backend, its tests and the fuzz targets; no GUI.
build-asan: deps
	CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCINDREL_SANITIZE=ON \
	  -DCINDREL_FUZZ=ON -DCINDREL_WITH_SHELL=OFF -DCINDREL_BENCH=OFF $(if $(CI),-DCINDREL_WERROR=ON) >/dev/null
	cmake --build $(ASAN_BUILD) -j$(JOBS)

test-cpp:
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS) -LE app

test-asan:
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j$(JOBS)

fuzz:
	scripts/run-fuzz $(ASAN_BUILD) $(FUZZ_SECONDS)

test-ui:
	cd ui && npx vitest run

test-browser:
	node --test --test-concurrency=1 tests/e2e/browser/

test-app:
	cd $(BUILD) && ctest --output-on-failure -L app

bench: build
	scripts/run-bench $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) ui/dist

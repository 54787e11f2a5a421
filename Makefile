# Set-up, build and test in one place. `make test` and `make run` work on a
# fresh Debian 12 machine: they install what is missing first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
WERROR     ?= OFF
FUZZ_SECONDS ?= 20
CMAKE_FLAGS ?=
SHELL := /bin/bash

.PHONY: all deps configure build test test-asan test-tsan run screenshots bench fuzz clean

all: build

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUV_WERROR=$(WERROR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZUV_SANITIZE=ON -DZUV_BENCH=OFF -DZUV_WERROR=$(WERROR) $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The threaded parts (controllers, order workers, card workers, the card writers' output files) under ThreadSanitizer:
# the test programs named in TSAN_TESTS, built and run directly.
# TSAN_PROGRAMS are programs those tests start (the serial simulator, Tarnic and its logger simulator), built beside them.
TSAN_PROGRAMS ?= zuv_serial_sim tarnic zuv880sim
TSAN_TESTS ?= test_core test_drivers_zuv610c test_drivers_zuv6x0wxd test_drivers_zuv880 test_sillek_common test_datafiles test_datafiles_viewer test_shell test_sillek_buffers test_sillek_pages test_sillek_threads test_tarnic_record test_sillek_datafile test_sillek_writers test_tarnic_internal_configeditor
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZUV_TSAN=ON -DZUV_BENCH=OFF -DZUV_WERROR=$(WERROR) $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TESTS) $(TSAN_PROGRAMS)
	@set -e; for t in $(TSAN_TESTS); do f=$$(find $(TSAN_BUILD)/tests -name $$t -type f -executable | head -1); \
	  echo "== $$f"; ( cd $$(dirname $$f) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" ./$$t --gtest_brief=1 ); done

# Starts Dovrane (with the ZUV610C simulator when no logger is attached; under
# Xvfb with a screenshot when there is no display). ARGS go to Dovrane.
run: build
	@scripts/run-dovrane $(BUILD) $(ARGS)

# Every view and dialog of Dovrane and every page of Sillek, grabbed under Xvfb into $(BUILD)/screenshots/.
screenshots: build
	@scripts/screenshots $(BUILD)
	@scripts/screenshots-sillek $(BUILD)

bench: build
	@set -e; for b in $(BUILD)/benchmarks/bench_*; do [ -x $$b ] || continue; echo "== $$b"; $$b; done

fuzz: deps
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUV_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@set -eo pipefail; for f in $(FUZZ_BUILD)/fuzzers/fuzz_*; do [ -x $$f ] || continue; \
	  name=$$(basename $$f); corpus=fuzz/corpus/$${name#fuzz_}; mkdir -p $(FUZZ_BUILD)/corpus/$$name; \
	  [ -n "$$(ls -A $$corpus 2>/dev/null)" ] || { echo "$$name has no seed inputs in $$corpus"; exit 1; }; \
	  echo "== $$name for $(FUZZ_SECONDS) s"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -timeout=10 $$(cat fuzz/options/$${name#fuzz_} 2>/dev/null) \
	    $(FUZZ_BUILD)/corpus/$$name $$corpus > $(FUZZ_BUILD)/$$name.log 2>&1 || { tail -n 40 $(FUZZ_BUILD)/$$name.log; exit 1; }; tail -n 1 $(FUZZ_BUILD)/$$name.log; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)

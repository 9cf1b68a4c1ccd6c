# make demo   set up, build, and run the main job
# make test   set up, build with sanitizers, and run every test
# make bench  build and run the benchmarks
# make fuzz   build the fuzz targets with clang and libFuzzer and run each
#             for FUZZ_SECONDS (default 15; FUZZ_TARGETS picks some)

JOBS     ?= $(shell nproc)
GENERATE  = cmake -G Ninja -Wno-dev
WERROR   := $(if $(CI),ON,OFF)

# Compiler-cache hits across clones: paths inside the tree are hashed
# relative to it, and the build folder's own path is left out.
export CCACHE_BASEDIR   := $(CURDIR)
export CCACHE_NOHASHDIR := 1

# The checked builds (test, test-threads) compile with clang where setup.sh
# has installed it: it builds the tree in about half of GCC's time. Set when
# the recipe runs, after setup, so a fresh machine takes it too.
CHECKED = $(if $(shell command -v clang++-19),-DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19)

FUZZ_SECONDS ?= 15
FUZZ_TARGETS ?=

.PHONY: demo test test-threads bench setup profile build build-test build-bench build-fuzz fuzz

setup:
	@./setup.sh

# What ships and what the benchmarks time is laid out by where the engine's
# time goes: a build of the plug-in and its tools that counts it plays the
# songs of tools/train.sh, and the release builds read the fresh counts.
COUNTS = $(CURDIR)/build/profile/counts

profile: setup
	@$(GENERATE) -S . -B build/profile -DQX_TESTS=OFF -DQX_PROFILE_GENERATE=$(COUNTS) -DQX_PROFILE_USE= >/dev/null
	@cmake --build build/profile -j $(JOBS) --target qxhost qxbank Quillo
	@rm -rf $(COUNTS)
	@./tools/train.sh build/profile

build: profile
	@$(GENERATE) -S . -B build -DQX_WERROR=$(WERROR) -DQX_TESTS=OFF -DQX_PROFILE_USE=$(COUNTS) >/dev/null
	@cmake --build build -j $(JOBS)

demo: build
	@./tools/demo.sh build

build-test: setup
	@$(GENERATE) -S . -B build/test $(CHECKED) -DQX_SANITIZE=ON -DQX_WERROR=$(WERROR) >/dev/null
	@cmake --build build/test -j $(JOBS)

test: build-test
	@$(MAKE) --no-print-directory test-threads
	@cd build/test && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600

# Threaded code also runs under ThreadSanitizer: only the binaries whose
# tests carry the label "threads" are built and run there.
test-threads: setup
	@$(GENERATE) -S . -B build/tsan $(CHECKED) -DQX_TSAN=ON -DQX_WERROR=$(WERROR) >/dev/null
	@cmake --build build/tsan -j $(JOBS) --target threads_tests
	@cd build/tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600 -L threads

build-bench: profile
	@$(GENERATE) -S . -B build/bench -DQX_TESTS=OFF -DQX_BENCH=ON -DQX_PROFILE_USE=$(COUNTS) >/dev/null
	@cmake --build build/bench -j $(JOBS)

bench: build-bench
	@for b in build/bench/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true
	@JOBS=$(JOBS) bash bench/soundfont_vs_fluidsynth.sh build/bench

# The fuzz build: clang with coverage for libFuzzer over every library, and
# the same sanitizers as the test build. The sampler's libraries need a
# clang that takes floating-point template arguments (18 or later).
FUZZ_CLANG = $(if $(shell command -v clang++-19),-19,)
build-fuzz: setup
	@$(GENERATE) -S . -B build/fuzz -DCMAKE_C_COMPILER=clang$(FUZZ_CLANG) -DCMAKE_CXX_COMPILER=clang++$(FUZZ_CLANG) \
	  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
	  -DQX_SANITIZE=ON -DQX_FUZZ=ON >/dev/null
	@cmake --build build/fuzz -j $(JOBS) --target fuzz_targets

fuzz: build-fuzz
	@./tests/fuzz/run.sh build/fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# Quillmap: `make run` and `make test` are the two entry points, `make fuzz` runs the file-reader
# fuzzers; each installs what is missing.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 30
JOBS ?= 2
SANITIZER_ENV = ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:abort_on_error=1 \
                UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: run test fuzz deps build build-cli build-sanitize build-fuzz

# The fuzz targets as fuzz/CMakeLists.txt declares them, so that a new one is built and run too.
FUZZ_TARGETS := $(shell sed -n 's/^quillmap_fuzz.\([a-z_0-9]*\) .*/\1/p' fuzz/CMakeLists.txt)

# The main job needs only the command-line tool.
run: build-cli
	QUILLMAP=$(BUILD_DIR)/src/cli/quillmap OUT_DIR=$(BUILD_DIR)/main-job ./scripts/main-job

test: build build-sanitize
	cd $(BUILD_DIR) && ctest --output-on-failure -j$(JOBS)
	cd $(SANITIZE_DIR) && $(SANITIZER_ENV) ctest --output-on-failure -j$(JOBS)

# Each file reader under libFuzzer for FUZZ_SECONDS from its seed corpus; a crash fails.
fuzz: build-fuzz
	./scripts/run-fuzzers $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

deps:
	./scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j$(JOBS)

build-cli: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j$(JOBS) --target quillmap

build-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug -DQUILLMAP_SANITIZE=ON
	cmake --build $(SANITIZE_DIR) -j$(JOBS)

# Only the fuzz targets and the libraries they link, with clang (libFuzzer needs it).
build-fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
	      -DQUILLMAP_FUZZ=ON -DQUILLMAP_TESTS=OFF -DQUILLMAP_BENCHMARKS=OFF
	cmake --build $(FUZZ_DIR) -j$(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))

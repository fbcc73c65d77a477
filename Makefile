# Quillmap: `make run` and `make test` are the two entry points; both install what is missing.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
JOBS ?= 2
SANITIZER_ENV = ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:abort_on_error=1 \
                UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: run test deps build build-cli build-sanitize

# The main job needs only the command-line tool.
run: build-cli
	QUILLMAP=$(BUILD_DIR)/src/cli/quillmap OUT_DIR=$(BUILD_DIR)/main-job ./scripts/main-job

test: build build-sanitize
	cd $(BUILD_DIR) && ctest --output-on-failure -j$(JOBS)
	cd $(SANITIZE_DIR) && $(SANITIZER_ENV) ctest --output-on-failure -j$(JOBS)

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

# Convenience targets over CMake; the build itself is CMake's.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build demo check bench lint clean gallery-screenshot

all: build

# What the build and the tests need, installed where it is missing.
deps:
	@bash .ci/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j $(JOBS)

demo: build
	./$(BUILD_DIR)/Stichel examples/rose.pcd

check: build
	@grep -q '^STICHEL_HAVE_TESTS:INTERNAL=TRUE' $(BUILD_DIR)/CMakeCache.txt || { \
	  echo "make check: the tests were not built: GoogleTest was not found; install libgtest-dev (Debian) and run make check again" >&2; exit 1; }
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

bench:
	bash bench/run.sh

# The README's picture of a gallery, docs/gallery.png, made again.
gallery-screenshot: build
	cmake --build $(BUILD_DIR) --target make_sample_designs
	bash docs/make-gallery-screenshot.sh $(BUILD_DIR)

lint:
	bash .ci/static-checks

clean:
	rm -rf $(BUILD_DIR) build-bench build-tidy build-sanitize build-fuzz

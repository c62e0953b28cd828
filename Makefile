# Convenience targets over CMake; the build itself is CMake's.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build demo check bench lint clean

all: build

build:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j $(JOBS)

demo: build
	./$(BUILD_DIR)/Stichel examples/rose.pcd

check: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

bench:
	bash bench/run.sh

lint:
	bash .ci/static-checks

clean:
	rm -rf $(BUILD_DIR) build-bench build-tidy build-sanitize build-fuzz

# Convenience targets over CMake; the build itself is CMake's. Each target
# first installs what it needs where it is missing (.ci/install-deps).
# The inner makes of CMake's build say nothing of the folders they enter,
# so that what one sees is the build's and the tests' own output.
MAKEFLAGS += --no-print-directory
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The tools, without the tests.
TOOLS := Stichel stichel-svg stichel-png stichel-info stichel-json stichel-pack stichel-gallery

.PHONY: all build demo check bench lint clean gallery-screenshot web web-check web-screenshot \
  windows windows-check

all: build

build:
	@bash .ci/install-deps build
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Only the listing is shown: CMake's progress goes to a log in the build
# folder, which is shown whole if the build fails.
demo:
	@bash .ci/install-deps build
	@mkdir -p $(BUILD_DIR)
	@{ cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release && \
	   cmake --build $(BUILD_DIR) -j $(JOBS) --target $(TOOLS); } >$(BUILD_DIR)/demo.log 2>&1 || { \
	  cat $(BUILD_DIR)/demo.log >&2; echo "make demo: the build failed (above; log in $(BUILD_DIR)/demo.log)" >&2; exit 1; }
	@./$(BUILD_DIR)/Stichel examples/rose.pcd

check:
	@bash .ci/install-deps test
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j $(JOBS)
	@grep -q '^STICHEL_HAVE_TESTS:INTERNAL=TRUE' $(BUILD_DIR)/CMakeCache.txt || { \
	  echo "make check: the tests were not built: GoogleTest was not found; install libgtest-dev (Debian) and run make check again" >&2; exit 1; }
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

bench:
	@bash .ci/install-deps bench
	bash bench/run.sh

# A new picture of a gallery, build/gallery.png, for the README's
# docs/gallery.png (which it leaves alone).
gallery-screenshot: build
	cmake --build $(BUILD_DIR) --target make_sample_designs
	bash docs/make-gallery-screenshot.sh $(BUILD_DIR)

# The web page, build-web/stichel.html, built with Emscripten. Its
# compiler runs Debian's Node.js modules (acorn), which another Node.js
# first on PATH finds through NODE_PATH.
web:
	@bash .ci/install-deps web
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release
	NODE_PATH=/usr/share/nodejs cmake --build build-web -j $(JOBS)

# The web tests' packages (puppeteer-core), installed from the npm
# registry as their lock file pins them (tests/web).
WEB_TEST_PACKAGES := cd tests/web && npm ci --no-audit --no-fund --loglevel=error

# The page's tests in a browser, against the tools' own output: the tools
# and the page built, the tests' packages installed.
web-check: build web
	$(WEB_TEST_PACKAGES)
	cd tests/web && STICHEL_TOOLS=$(CURDIR)/$(BUILD_DIR) \
	  STICHEL_WEB_PAGE=$(CURDIR)/build-web/stichel.html \
	  STICHEL_SHEET_PLAYER=$(CURDIR)/build-web/sheet-player.js \
	  node --test page.test.mjs folder.test.mjs sheet.test.mjs

# A new picture of the web page, build-web/web.png, for the README's
# docs/web.png (which it leaves alone), through the web tests' browser.
web-screenshot: web
	$(WEB_TEST_PACKAGES)
	node docs/make-web-screenshot.mjs build-web/web.png

# Every tool as a 64-bit Windows program, cross-built with mingw-w64 into
# build-windows/ (cmake/mingw-w64-x86_64.cmake), and their archive with
# the web page.
windows: web
	@bash .ci/install-deps windows
	cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DSTICHEL_LINUX_BUILD=$(CURDIR)/$(BUILD_DIR) \
	  -DSTICHEL_WEB_PAGE=$(CURDIR)/build-web/stichel.html \
	  -DSTICHEL_SHEET_PLAYER_SCRIPT=$(CURDIR)/build-web/sheet-player.js
	cmake --build build-windows -j $(JOBS)

# The Windows programs under Wine, against the Linux build's tools.
windows-check: build windows
	ctest --test-dir build-windows --output-on-failure -j $(JOBS)

lint:
	@bash .ci/install-deps lint
	bash .ci/static-checks

clean:
	rm -rf $(BUILD_DIR) build-bench build-tidy build-sanitize build-clang build-fuzz build-web \
	  build-windows build-tidy-windows

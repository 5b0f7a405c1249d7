# Kestrome: the two set-up commands (`make run`, `make test`), and
# `make package` and `make bench`: a thin driver over scripts/ and CMake.
BUILD_DIR ?= build
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
# -noreset: otherwise the server resets whenever its last client leaves, and
# a program starting at that moment cannot connect.
XVFB      := xvfb-run -a -s '-screen 0 1600x1200x24 -noreset'
CMAKE     := cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release

.PHONY: all build run test package bench screenshot sanitize fuzz clean

all: build

# Only what running the programs needs: no test tools, no test targets.
build:
	@scripts/install-deps.sh run
	$(CMAKE) -DKESTROME_TESTS=OFF -DKESTROME_BENCH=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS) --target kestrome kestrome-cli

run: build
	@scripts/run.sh $(BUILD_DIR)/kestrome

# Every test runs through CTest; the virtual display is started here so that
# the GUI tests have one, whatever the caller's environment.
test:
	@scripts/install-deps.sh test
	$(CMAKE) -DKESTROME_TESTS=ON -DKESTROME_BENCH=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory $(XVFB) ctest --output-on-failure --timeout 300

# Every suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer:
# any report fails the run.
SANITIZE_DIR ?= build-sanitize
sanitize:
	@scripts/install-deps.sh test
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROME_TESTS=ON -DKESTROME_BENCH=OFF \
	  -DKESTROME_SANITIZE=ON
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/lsan.supp:print_suppressions=0 \
	  $(XVFB) ctest --output-on-failure --timeout 900 -LE install

# The fuzz targets, longer than make test runs them: make fuzz FUZZ_SECONDS=600
FUZZ_SECONDS ?= 60
fuzz:
	@scripts/install-deps.sh test
	tests/fuzz/run.sh $(BUILD_DIR)/fuzz $(FUZZ_SECONDS)

# The .deb, in $(BUILD_DIR): kestrome_<version>_<arch>.deb
package: build
	@scripts/install-deps.sh package
	cd $(BUILD_DIR) && cpack -G DEB

# One virtual display for the whole run: the window's own path is measured
# inside it, and starting it is nobody's time.
bench:
	@scripts/install-deps.sh bench
	$(CMAKE) -DKESTROME_TESTS=ON -DKESTROME_BENCH=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)
	NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory $(XVFB) bench/run-all.sh $(BUILD_DIR)

# The README's picture of the main window, from the real program.
screenshot: build
	@scripts/install-deps.sh test
	scripts/screenshot.sh $(BUILD_DIR)/kestrome docs/main-window.png

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)

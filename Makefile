# Kestrome: the two set-up commands (`make run`, `make test`) and `make bench`.
BUILD_DIR ?= build
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
XVFB      := xvfb-run -a -s '-screen 0 1600x1200x24'

.PHONY: all deps build run test bench clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release

build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@scripts/run.sh $(BUILD_DIR)/kestrome

# Every test runs through CTest; the virtual display is started here so that
# the GUI tests have one, whatever the caller's environment.
test: build
	cd $(BUILD_DIR) && NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory $(XVFB) ctest --output-on-failure --timeout 300

# One virtual display for the whole run: the window's own path is measured
# inside it, and starting it is nobody's time.
bench: build
	@scripts/install-deps.sh gdal-bin bc time zip unzip gzip
	NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory $(XVFB) bench/run-all.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)

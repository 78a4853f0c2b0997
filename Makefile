# Q32PCX: the way in is `make demo` and `make test` (README.md).
#   make demo   installs what is missing, builds the native lane in build/, runs the main job
#   make test   installs what is missing, builds both lanes, runs every test of both
SHELL := /bin/bash
.DEFAULT_GOAL := demo

BUILD     ?= build
BUILD_WIN ?= build-win
# As many jobs as cores, at most 8: the machines are shared. Exported, so that the lane
# scripts (scripts/sanitize.sh, fuzz.sh, tsan.sh, bench.sh) build with the same number.
JOBS ?= $(shell n=$$(nproc 2>/dev/null || echo 2); [ $$n -gt 8 ] && n=8; echo $$n)
export JOBS
CMAKE_ARGS ?=

# ---- the main job of `make demo` ------------------------------------------------------
# With the q32pcx tool: inspect the samples, convert them all to PNG, convert a PCX file
# to PNG and back, and inspect the file the module wrote (outputs in build/demo/).
DEMO_OUT = $(BUILD)/demo
DEMO_CMD = mkdir -p $(DEMO_OUT) \
           && $(BUILD)/q32pcx info samples/*.pcx \
           && $(BUILD)/q32pcx convert samples/*.pcx -o $(DEMO_OUT) --to png \
           && $(BUILD)/q32pcx convert samples/netpbm-rgb-24bit.pcx $(DEMO_OUT)/rgb.png \
           && $(BUILD)/q32pcx convert $(DEMO_OUT)/rgb.png $(DEMO_OUT)/rgb.pcx \
           && $(BUILD)/q32pcx info $(DEMO_OUT)/rgb.pcx

.PHONY: demo test deps native win test-native test-win test-extra install uninstall clean

deps:
	@scripts/install-deps.sh

native: deps
	cmake -S . -B $(BUILD) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

win: deps
	cmake -S . -B $(BUILD_WIN) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-mingw32.cmake $(CMAKE_ARGS)
	cmake --build $(BUILD_WIN) -j $(JOBS)

demo: native
	$(DEMO_CMD)

# Every lane runs even when an earlier one fails; make exits non-zero if any did. Each
# lane records what it ran (scripts/lane.sh), and the last lines say it in one line.
# The lanes of mk/*.mk add their names to TEST_LANES.
TEST_LANES = native windows
test: deps
	@rm -rf build-lanes; start=$$(date +%s); status=0; \
	$(MAKE) --no-print-directory -k test-native test-win test-extra || status=$$?; \
	scripts/test-summary.sh $$start $(TEST_LANES) || status=1; \
	exit $$status

test-native: native
	scripts/lane.sh native ctest --test-dir $(BUILD) --output-on-failure --timeout 900 -j $(JOBS)

# Under Wine, with a display (a private Xvfb when DISPLAY is unset).
test-win: win
	scripts/lane.sh windows scripts/with-display.sh scripts/ctest-win.sh $(BUILD_WIN) -j $(JOBS)

# Further lanes (sanitizers, fuzz smoke runs) are added here.
test-extra:
-include mk/*.mk

# The tool in $(PREFIX)/bin, the module and its libraries in $(PREFIX)/lib/q32pcx, the
# desktop's files (gdk-pixbuf loader, MIME package, thumbnailer, Pillow plugin) where the
# system looks for them. The build is configured for PREFIX first: the desktop front ends
# keep the installed module's absolute path. DESTDIR stages the install (caches untouched).
PREFIX ?= /usr/local
install: deps
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)
	cmake --install $(BUILD)

# Removes what the last make install of $(BUILD) installed (under the same DESTDIR).
uninstall:
	cmake -DQ32_BUILD=$(CURDIR)/$(BUILD) -P desktop/uninstall.cmake

clean:
	rm -rf $(BUILD) $(BUILD_WIN) build-lanes

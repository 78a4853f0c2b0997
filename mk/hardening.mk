# Hardening lanes, pulled into the top Makefile by its `-include mk/*.mk`. Each lane is a
# script of one shape (scripts/lane-configure.sh) run through scripts/lane.sh, which
# records it for the summary of `make test`.
#   make sanitize                   the native test suite under ASan + UBSan + LSan (build-asan/)
#   make fuzz-smoke                 every fuzz target for FUZZ_SMOKE_SECONDS (30)
#   make fuzz-long FUZZ_SECONDS=N   every fuzz target for N seconds (1200), side by side
# `make test` runs the first two through test-extra.
FUZZ_SMOKE_SECONDS ?= 30
FUZZ_SECONDS ?= 1200

.PHONY: sanitize fuzz-build fuzz-corpus fuzz-smoke fuzz-long test-extra

sanitize: deps
	scripts/lane.sh asan scripts/sanitize.sh

fuzz-build: deps
	scripts/fuzz.sh build

fuzz-corpus: fuzz-build
	scripts/fuzz.sh corpus

fuzz-smoke: deps
	scripts/lane.sh fuzz scripts/fuzz.sh smoke $(FUZZ_SMOKE_SECONDS)

fuzz-long: deps
	scripts/fuzz.sh long $(FUZZ_SECONDS)

TEST_LANES += asan fuzz
test-extra: sanitize fuzz-smoke

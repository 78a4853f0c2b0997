# Benchmarks, pulled into the top Makefile by its `-include mk/*.mk`.
#   make bench         every benchmark at full size (build-bench/, Release); writes
#                      docs/benchmarks.md. Takes some minutes: 8000 x 8000 files in /dev/shm.
#   make bench-smoke   each benchmark once on a tiny input, so that they keep building and
#                      running; measures nothing. `make test` runs it through test-extra.
.PHONY: bench bench-smoke test-extra

bench: deps
	scripts/bench.sh

bench-smoke: deps
	scripts/lane.sh bench-smoke scripts/bench.sh smoke

TEST_LANES += bench-smoke
test-extra: bench-smoke

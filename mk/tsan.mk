# The ThreadSanitizer lane, pulled into the top Makefile by its `-include mk/*.mk`; a
# lane script of the hardening lanes' shape (mk/hardening.mk).
#   make tsan    the tool's threads (read-ahead, write-behind, the PCX reader thread) and
#                their hand-off under ThreadSanitizer (build-tsan/, scripts/tsan.sh)
# `make test` runs it through test-extra.
.PHONY: tsan test-extra

tsan: deps
	scripts/lane.sh tsan scripts/tsan.sh

TEST_LANES += tsan
test-extra: tsan

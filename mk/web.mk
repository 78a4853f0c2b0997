# The page that views and converts PCX files in a browser, pulled into the top Makefile
# by its `-include mk/*.mk`.
#   make web         the module built to WebAssembly with the page, in build-web/ (web/build.sh)
#   make web-serve   serves build-web/ on http://127.0.0.1:8028/ for trying it
#   make test-web    the page's tests in headless Chromium against build/q32pcx
# `make test` runs the last through test-extra.
BUILD_WEB ?= build-web
WEB_PORT ?= 8028

.PHONY: web web-serve test-web test-extra

web: deps
	web/build.sh $(CURDIR)/$(BUILD_WEB)

web-serve: web
	node web/serve.mjs $(BUILD_WEB) $(WEB_PORT)

test-web: web native
	Q32PCX_TOOL=$(CURDIR)/$(BUILD)/q32pcx Q32PCX_SITE=$(CURDIR)/$(BUILD_WEB) \
	    scripts/lane.sh web node --test web/tests/page.test.mjs

TEST_LANES += web
test-extra: test-web

.PHONY: clean-web
clean-web:
	rm -rf $(BUILD_WEB)
clean: clean-web

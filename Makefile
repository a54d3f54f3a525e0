# Entry points for developers and CI. Everything real lives in CMake;
# this file only installs, configures, builds and runs.

JOBS      ?= $(shell nproc)
SANITIZE  ?= 0
BUILD_DIR ?= $(if $(filter 1,$(SANITIZE)),build-asan,build)
BUILD_TYPE ?= $(if $(filter 1,$(SANITIZE)),Debug,RelWithDebInfo)
CTEST_ARGS ?=
# Under the sanitizers, the leaks that system libraries keep on purpose are
# not reported (tests/LeakSuppressions.txt says which and why).
TEST_ENV  = $(if $(filter 1,$(SANITIZE)),LSAN_OPTIONS=suppressions=$(CURDIR)/tests/LeakSuppressions.txt)

CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
              -DQGX_SANITIZE=$(if $(filter 1,$(SANITIZE)),ON,OFF) \
              -DQGX_WERROR=ON

.PHONY: deps configure build test run fuzz clean

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@scripts/test-services.sh start
	@cd $(BUILD_DIR) && $(TEST_ENV) ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

# The gateway in the foreground over a demo program folder (build/dist with
# the back end off) on port PORT, or the folder's own (8800 at first);
# Ctrl-C stops it.
PORT =
run: build
	@$(BUILD_DIR)/tools/gateway_demo/qgx_demo_setup $(BUILD_DIR)/dist $(PORT)
	@cd $(BUILD_DIR)/dist && env -u QGX_APP_DIR ./QGX_SERVICE --foreground

# libFuzzer targets, built with clang and the sanitizers; outside CI.
fuzz: deps
	@cmake -S . -B fuzz-build -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DQGX_FUZZ=ON -DQGX_SANITIZE=ON >/dev/null
	@cmake --build fuzz-build -j $(JOBS) --target qgx_fuzz_targets
	@echo "fuzz targets, each with the folder of its seed inputs:"
	@cat fuzz-build/fuzz/targets.txt
	@echo "run one on a corpus folder of its own, seeded from there (new inputs go into the first folder), e.g."
	@echo "  mkdir -p /tmp/corpus && fuzz-build/fuzz/gateway/fuzz_http_request -max_total_time=300 /tmp/corpus fuzz/gateway/seeds/fuzz_http_request"

clean:
	rm -rf build build-asan fuzz-build

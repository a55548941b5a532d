# Thin front door over CMake. Each target installs whatever it is missing first: `make run` and
# `make build` only what building and running the game need, and build only the game's folder;
# `make test`, `make bench` and `make fuzz` the test and benchmark extras too, and build those.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
SANITIZE ?= 0
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all deps dev-deps build build-all test run bench fuzz install deb clean

all: build

deps:
	@bash scripts/install-deps.sh

dev-deps:
	@bash scripts/install-deps.sh --dev

CONFIGURE = cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DSONORAIL_SANITIZE=$(if $(filter 1,$(SANITIZE)),ON,OFF) --log-level=WARNING

# The game's folder alone (build/bin/), even in a tree configured with the tests.
build: deps
	@$(CONFIGURE)
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target game_folder

# The game with every test suite and benchmark.
build-all: dev-deps
	@$(CONFIGURE) -DSONORAIL_TESTS=ON
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build-all
	@TEST_LABELS='$(TEST_LABELS)' TEST_REAL_DISPLAY='$(TEST_REAL_DISPLAY)' TEST_SCREEN='$(TEST_SCREEN)' bash scripts/run-tests.sh $(BUILD_DIR)

run: build
	@if [ -x $(BUILD_DIR)/bin/sonorail ]; then cd $(BUILD_DIR)/bin && ./sonorail; \
	 else echo "The launcher is not built yet (build/bin/sonorail is missing)." >&2; exit 1; fi

bench: build-all
	@bash scripts/run-benchmarks.sh $(BUILD_DIR)

# Every fuzzer for FUZZ_SECONDS (default 180) each, in build-fuzz/ (tests/fuzz/README.md).
fuzz: dev-deps
	@bash scripts/run-fuzzers.sh build-fuzz

# The game's folder goes to $(PREFIX)/lib/sonorail, with bin/sonorail, a desktop entry and an
# icon; DESTDIR=... stages it for a package.
install: build
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# A Debian package of the same install, sonorail_<version>_<arch>.deb in this folder.
deb: build
	@cd $(BUILD_DIR) && cpack -G DEB >/dev/null && cp package/sonorail_*.deb $(CURDIR)/ && \
	  ls $(CURDIR)/sonorail_*.deb

clean:
	@rm -rf $(BUILD_DIR)

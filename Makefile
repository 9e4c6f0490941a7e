# Two entry points: `make run` builds and starts the program beside sample
# data; `make test` builds and runs every test.
BUILD ?= build
SAN_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)
# Chosen by the recipe's shell, once `deps` has installed ninja.
GENERATOR = $$(command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
# Where `make install` puts the program and its manual page; DESTDIR stages them.
PREFIX ?= /usr/local
DESTDIR ?=
# Further cmake options for a new build folder (CI turns warnings into errors).
CMAKE_ARGS ?=

.PHONY: all deps build run test test-sanitize fuzz sample install clean

all: build

deps:
	@tools/install_deps.sh

build: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

sample: build
	@mkdir -p work
	@if [ -x $(BUILD)/tools/make_capture ] && ! ls work/*.CAP >/dev/null 2>&1; then \
	  $(BUILD)/tools/make_capture sample --dir work --section 12; fi

run: sample
	cd work && ../$(BUILD)/palimber

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

test-sanitize: deps
	@test -f $(SAN_BUILD)/CMakeCache.txt || cmake -S . -B $(SAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DPALIMBER_SANITIZE=ON $(CMAKE_ARGS)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS (default 60) from the seed corpus.
fuzz:
	@tools/install_deps.sh --fuzz
	tests/fuzz/run_fuzzers.sh $(or $(FUZZ_SECONDS),60)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) build-fuzz

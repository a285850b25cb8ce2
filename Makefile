# The two commands of the quick start: `make play` and `make test`.
BUILD ?= build
ASAN_BUILD ?= build-asan
PREFIX ?= /usr/local
GENERATOR := $(if $(shell command -v ninja 2>/dev/null),Ninja,Unix Makefiles)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build play test test-fast test-sanitizers install bench clean deps

all: build

deps:
	@tools/ensure-deps

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Builds, prepares the default game disk (never touching an existing chronicle) and starts the
# launcher in this terminal.
play: build
	tools/prepare-disk
	$(BUILD)/bin/launcher

test: test-fast test-sanitizers

test-fast: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The same tests once more, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitizers: | deps
	cmake -S . -B $(ASAN_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Debug -DISKARN_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE real-terminal

install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)"

bench: build
	@for script in bench/*.sh bench/*.py; do [ -f "$$script" ] && { echo "== $$script"; ISKARN_BIN=$(CURDIR)/$(BUILD)/bin "./$$script"; }; done

.PHONY: package pictures
PACKAGE_BUILD ?= build-package

# The Debian package, from a Release build of its own: $(PACKAGE_BUILD)/iskarn_VERSION-1_ARCH.deb.
package: | deps
	cmake -S . -B $(PACKAGE_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DISKARN_PACKAGE=ON
	cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target package

# The README's pictures in doc/pictures, drawn by the built programs through the scripted console.
pictures: build
	tools/make-pictures $(BUILD)/bin doc/pictures

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)

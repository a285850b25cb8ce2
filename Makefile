# The two commands of the quick start: `make play` and `make test`.
BUILD ?= build
ASAN_BUILD ?= build-asan
RELEASE_BUILD ?= build-release
CLANG_BUILD ?= build-clang
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
SOAK_RUNS ?= 300
CHRONICLE_SOAK_RUNS ?= 300
KILL_SOAK_SECONDS ?= 60
PREFIX ?= /usr/local
GENERATOR := $(if $(shell command -v ninja 2>/dev/null),Ninja,Unix Makefiles)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The project's own checks turn warnings into errors; a user's build (make play) only warns.
CHECK := -DISKARN_WERROR=ON

.PHONY: all build play play-window test test-fast test-sanitizers build-sanitizers build-release \
	build-clang fuzz soak install bench clean deps

all: build

# What tools/ensure-deps installs: everything the checks need, unless the target only builds the
# programs to play them (a target's choice holds for what it builds on its way).
DEPS_GROUP = test
build-programs play install: DEPS_GROUP = $(if $(PLAY_WINDOW),window,play)
play-window: PLAY_WINDOW = yes

deps:
	@tools/ensure-deps $(DEPS_GROUP)

# The first configure is for a game: the tests come in with the targets that need them.
$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DISKARN_TESTS=OFF

build: $(BUILD)/CMakeCache.txt
	cmake -S . -B $(BUILD) -DISKARN_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)

# The programs alone, what a game needs.
.PHONY: build-programs
build-programs: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target programs

# Builds, prepares the default game disk (never touching an existing chronicle) and starts the
# launcher in this terminal.
play: build-programs
	tools/prepare-disk
	$(BUILD)/bin/launcher

# The same in a desktop window of its own (iskarn-window, which starts the launcher in it).
play-window: build-programs
	tools/prepare-disk
	$(BUILD)/bin/iskarn-window

# The browser version: the site built by make web, served on http://127.0.0.1:$(WEB_PORT)/ by a
# small local static server until Ctrl+C.
WEB_PORT ?= 8080
.PHONY: play-web
play-web: web
	tools/serve-web build-web/site $(WEB_PORT)

# Every test, under the sanitizers too; release builds with GCC and Clang; each fuzz target for
# FUZZ_SECONDS; the soak scripts for a bounded number of runs against the sanitizer build.
# The browser build comes first: the tests hold it against the native programs, and here they
# must find it (ISKARN_REQUIRE_WEB), as the server's tests must find PostgreSQL, which the
# server group of tools/ensure-deps installs (ISKARN_REQUIRE_POSTGRES).
test: export ISKARN_REQUIRE_WEB = 1
test: export ISKARN_REQUIRE_POSTGRES = 1
test: web test-fast test-sanitizers build-release build-clang fuzz soak
	$(call clock,every stage passed)

# Each step of a stage says, as it begins, how far into this make it stands (the seconds since
# make started), so that a slow stage shows in any log of make test.
MAKE_STARTED := $(shell date +%s)
clock = @echo "[$$(( $$(date +%s) - $(MAKE_STARTED) )) s] $@: $(1)"

test-fast: $(BUILD)/CMakeCache.txt
	$(call clock,configure)
	cmake -S . -B $(BUILD) -DISKARN_TESTS=ON $(CHECK)
	$(call clock,build)
	cmake --build $(BUILD) -j $(JOBS)
	$(call clock,tests)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The same tests once more, built with AddressSanitizer and UndefinedBehaviorSanitizer.
build-sanitizers: | deps
	$(call clock,configure)
	cmake -S . -B $(ASAN_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Debug -DISKARN_SANITIZE=ON \
	  $(CHECK)
	$(call clock,build)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-sanitizers: build-sanitizers
	$(call clock,tests)
	ASAN_OPTIONS=detect_leaks=0 ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) \
	  -LE real-terminal

# Optimised builds as distributions make them, with both compilers: they must build cleanly.
build-release: | deps
	$(call clock,configure)
	cmake -S . -B $(RELEASE_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release $(CHECK)
	$(call clock,build)
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

build-clang: | deps
	$(call clock,configure)
	CC=clang CXX=clang++ cmake -S . -B $(CLANG_BUILD) -G "$(GENERATOR)" \
	  -DCMAKE_BUILD_TYPE=Release $(CHECK)
	$(call clock,build)
	cmake --build $(CLANG_BUILD) -j $(JOBS)

# The libFuzzer targets (clang), each run for FUZZ_SECONDS on its seeds in fuzz/corpus/.
fuzz: | deps
	$(call clock,configure)
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G "$(GENERATOR)" \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DISKARN_FUZZ=ON $(CHECK)
	$(call clock,build)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	$(call clock,run)
	fuzz/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Random key scripts through the three programs and damaged chronicles, against the sanitizer
# build; the counts are enough to take every hand-over and read every kind of damage.
soak: build-sanitizers
	$(call clock,programs)
	fuzz/soak_programs.py $(ASAN_BUILD)/bin $(SOAK_RUNS) --require-coverage
	$(call clock,chronicles)
	fuzz/soak_chronicle.py $(ASAN_BUILD)/bin $(CHRONICLE_SOAK_RUNS) --require-coverage
	$(call clock,kills)
	fuzz/soak_kills.py $(ASAN_BUILD)/bin --seconds $(KILL_SOAK_SECONDS) --require-coverage

install: build-programs
	cmake --install $(BUILD) --prefix "$(PREFIX)"

bench: build web
	@for script in bench/*.sh bench/*.py; do [ -f "$$script" ] && { echo "== $$script"; ISKARN_BIN=$(CURDIR)/$(BUILD)/bin "./$$script"; }; done

.PHONY: web
WEB_BUILD ?= build-web
# Debian's em++ finds its JavaScript modules there whichever node runs it.
EMSCRIPTEN_ENV := NODE_PATH=/usr/share/nodejs

# The browser build: the static site in $(WEB_BUILD)/site (the page, the programs' and the
# picture's WebAssembly, the texts, the glyphs) and the node build of the programs for the tests.
# Its warnings stop the build in make test, as the native build's do.
# Built for itself or to be played (make play-web), it needs the web group alone.
web: DEPS_GROUP = $(if $(filter-out web play-web serve,$(MAKECMDGOALS)),test,web)
web: | deps
	$(call clock,configure)
	$(EMSCRIPTEN_ENV) emcmake cmake -S wasm -B $(WEB_BUILD) -G "$(GENERATOR)" \
	  -DISKARN_WERROR=$(if $(filter test,$(MAKECMDGOALS)),ON,OFF)
	$(call clock,build)
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# The game server with the browser site, on http://127.0.0.1:$(SERVE_PORT)/ until Ctrl+C: the
# page, and games of the native programs to play and watch over WebSockets. Its games in progress
# are kept in $(SERVE_STATE), and go on after a restart.
SERVE_PORT ?= 8090
SERVE_STATE ?= build-serve
.PHONY: serve
serve: web
	@tools/ensure-deps server
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) -G "$(GENERATOR)" \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DISKARN_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target iskarn-server
	$(BUILD)/bin/iskarn-server --listen 127.0.0.1:$(SERVE_PORT) --state $(SERVE_STATE) \
	  --site $(WEB_BUILD)/site

.PHONY: package pictures
PACKAGE_BUILD ?= build-package

# The Debian package, from a Release build of its own: $(PACKAGE_BUILD)/iskarn_VERSION-1_ARCH.deb,
# with the browser site that make web builds, or the site built already that PACKAGE_SITE names
# (the package's test gives the one the other tests are reading, which must not be rebuilt under
# them).
PACKAGE_SITE ?=
package: $(if $(PACKAGE_SITE),,web) | deps
	cmake -S . -B $(PACKAGE_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DISKARN_PACKAGE=ON \
	  -DISKARN_TESTS=OFF -DISKARN_WEB_SITE=$(or $(PACKAGE_SITE),$(CURDIR)/$(WEB_BUILD)/site)
	cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target package

# The README's pictures in doc/pictures, drawn by the built programs through the scripted console.
pictures: build
	tools/make-pictures $(BUILD)/bin doc/pictures

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(RELEASE_BUILD) $(CLANG_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD) \
	  $(WEB_BUILD)

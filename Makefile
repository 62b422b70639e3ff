# The two commands a new user needs: `make run` and `make test`.
BUILD ?= build
GENERATOR := -G Ninja

.PHONY: all deps configure build run test docs examples test-asan test-tsan fuzz bench bench-peers bench-peers-3d pictures clean bench-net

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(GENERATOR) >/dev/null

build: configure
	@cmake --build $(BUILD)

run: build
	cd game && ../$(BUILD)/game/crater-hopper

# Builds the example programs and lists them.
examples: configure
	@cmake --build $(BUILD) --target examples
	@echo "Examples (see examples/README.md), in $(BUILD)/examples/:"
	@cd $(BUILD)/examples && ls -1 *-example | sed 's/^/  /'

# Writes docs/commands.md from the public headers.
docs:
	@scripts/make-command-reference

# Redraws the game's pictures in game/.
pictures: build
	$(BUILD)/game/draw-pictures game

test: build
	@scripts/run-tests $(BUILD)

test-asan: deps
	@cmake -S . -B build-asan $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DQUILLON_SANITIZE=ON >/dev/null
	@cmake --build build-asan
	@scripts/run-tests build-asan

# The sound and music tests, whose streaming threads share OpenAL with the game's thread, and
# the multiplayer tests, whose service threads share the session with it, under
# ThreadSanitizer.
test-tsan: deps
	@cmake -S . -B build-tsan $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DQUILLON_TSAN=ON >/dev/null
	@cmake --build build-tsan --target quillon_tests
	@scripts/run-tests-tsan build-tsan

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz $(GENERATOR) -DQUILLON_FUZZ=ON -DQUILLON_BUILD_TESTS=OFF >/dev/null
	@cmake --build build-fuzz --target fuzz-targets
	@scripts/run-fuzz build-fuzz

bench: build
	@scripts/run-display $(BUILD)/bench/device-bench
	@scripts/run-display $(BUILD)/bench/cube-bench
	@scripts/run-display $(BUILD)/bench/lights-bench
	@$(BUILD)/bench/vectors-bench
	@$(BUILD)/bench/objects-bench
	@scripts/run-display $(BUILD)/bench/memblock-bench
	@$(BUILD)/bench/files-bench
	@scripts/run-display $(BUILD)/bench/sprite-bench
	@scripts/run-display $(BUILD)/bench/game-bench
	@ALSOFT_DRIVERS=null scripts/run-display $(BUILD)/bench/sound-bench
	@scripts/run-display $(BUILD)/bench/object-churn-bench
	@scripts/run-display $(BUILD)/bench/effect-bench

# Multiplayer round trips and throughput between two processes, beside plain ENet.
bench-net: build
	@$(BUILD)/bench/net-bench
	@QUILLON_NET_LOSS=25 $(BUILD)/bench/net-bench loss

# The same 2D scene drawn by Quillon and by other libraries, side by side; installs them first.
# The table also goes to $(BUILD)/peer-table.md.
bench-peers: deps
	@bench/peers/install-peers
	@cmake -S . -B $(BUILD) $(GENERATOR) -DQUILLON_BENCH_PEERS=ON >/dev/null
	@cmake --build $(BUILD)
	@scripts/run-display $(BUILD)/bench/peers/peer-table | tee $(BUILD)/peer-table.md

# The 3D sphere scene drawn by Quillon's objects, Irrlicht and hand-written GL 3.3; then the
# sorted variant (four textures, a quarter transparent, moving) by Quillon and Irrlicht.
bench-peers-3d: deps
	@bench/peers/install-peers
	@cmake -S . -B $(BUILD) $(GENERATOR) -DQUILLON_BENCH_PEERS=ON >/dev/null
	@cmake --build $(BUILD)
	@scripts/run-display $(BUILD)/bench/peers/peer-table spheres | tee $(BUILD)/peer-table-3d.md
	@scripts/run-display $(BUILD)/bench/peers/peer-table spheres-sorted | tee -a $(BUILD)/peer-table-3d.md

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz

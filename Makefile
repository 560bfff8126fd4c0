# Entry points. `make test` is the test command CI runs; each target installs what it needs.
#   make build | test | bench | demo      [SANITIZE=address|undefined|thread] [CXX=clang++]
SANITIZE ?=
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DGC_SANITIZE=$(SANITIZE)
# Another compiler, named on the command line (CXX=clang++), builds in a folder of its own
# (build-clang++), with the C compiler of the same family.
ifneq ($(filter command line environment,$(origin CXX)),)
COMPILER_TAG := -$(notdir $(CXX))
CMAKE_FLAGS += -DCMAKE_CXX_COMPILER=$(CXX) \
  -DCMAKE_C_COMPILER=$(subst g++,gcc,$(subst clang++,clang,$(CXX)))
endif
BUILD_DIR := build$(if $(SANITIZE),-$(SANITIZE))$(COMPILER_TAG)
# The packages of such a compiler, for the install step.
COMPILER_PKGS := $(if $(findstring clang,$(CXX)),clang)

.PHONY: deps configure build test bench demo clean

deps:
	@scripts/install-deps.sh $(COMPILER_PKGS)

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

bench: build
	@scripts/run-bench.sh $(BUILD_DIR)

demo: build
	@scripts/demo.sh $(BUILD_DIR)

clean:
	rm -rf build build-*

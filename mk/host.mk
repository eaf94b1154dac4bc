# Host (Linux) builds of the shared sources: the native unit tests, the
# fuzzers, and a native hop for the benchmarks.

UNIT_BUILD := $(BUILD)/unit
HOST_BUILD := $(BUILD)/host
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: test-unit fuzz test-fuzz host

# GoogleTest programs under CTest, built with the address and undefined
# behaviour sanitizers.
test-unit:
	scripts/ensure-deps.sh host
	cmake -S tests/unit -B $(UNIT_BUILD) -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(UNIT_BUILD) -j $(JOBS)
	cd $(UNIT_BUILD) && ctest --output-on-failure -j $(JOBS)

# The native hop (platform/main_host.cpp): drive C is $$HOP_HOST_ROOT.
host: $(HOST_BUILD)/hop

HOST_SRCS := $(SHARED_SRCS) platform/platform_host.cpp platform/main_host.cpp
HOST_OBJS := $(patsubst %.cpp,$(HOST_BUILD)/obj/%.o,$(HOST_SRCS))

$(HOST_BUILD)/obj/%.o: %.cpp $(SHARED_HDRS)
	@mkdir -p $(dir $@)
	g++ $(CXXSTD) -O2 -DHOP_PLATFORM_HOST -c $< -o $@

$(HOST_BUILD)/hop: $(HOST_OBJS)
	scripts/ensure-deps.sh host
	g++ -O2 $^ -o $@

fuzz:
	@echo "fuzz: nothing is fuzzed yet"

test-fuzz:
	@echo "test-fuzz: nothing is fuzzed yet"

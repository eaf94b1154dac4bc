# hop: builds hopi386.exe (Windows NT console, KERNEL32 only), hop.exe
# (real-mode DOS) and hop (POSIX, for bash, zsh and fish) from one set of sources, and runs its tests, demo and
# benchmarks. Each target installs the Debian packages it needs when missing.

BUILD := build
SHARED_SRCS := $(wildcard base/*.cpp frontend/*.cpp treedb/*.cpp handoff/*.cpp) \
               platform/format.cpp platform/pathops.cpp platform/platform_drives.cpp \
               platform/text_file.cpp platform/messages.cpp platform/file_lock.cpp \
               platform/byte_names.cpp platform/case_table.cpp platform/console_keys.cpp platform/command_line.cpp \
               platform/plain_text.cpp platform/run_end.cpp platform/temp_files.cpp
SHARED_HDRS := $(wildcard base/*.h frontend/*.h treedb/*.h handoff/*.h platform/*.h)

# Flags common to every build of the shared sources.
CXXSTD := -std=c++20 -fno-exceptions -fno-rtti -fno-threadsafe-statics -Wall -Wextra -I.

.PHONY: all test demo bench check-freestanding clean
all: $(BUILD)/hopi386.exe $(BUILD)/hop.exe $(BUILD)/hop

check-freestanding:
	@scripts/check-freestanding.sh

include mk/nt.mk
include mk/dos.mk
include mk/posix.mk
include mk/host.mk
include mk/e2e.mk
include mk/bench.mk

test: all check-freestanding test-unit test-e2e test-fuzz

clean:
	rm -rf $(BUILD)

demo: all
	@scripts/ensure-deps.sh test shells
	@sh scripts/demo.sh

# hopi386.exe: the Windows NT console build, linked against KERNEL32 only and
# no C runtime; its entry point is nt_start.cpp's entry().

NT_CXX := i686-w64-mingw32-g++
NT_DIR := $(BUILD)/nt
NT_PLATFORM_SRCS := platform/nt_start.cpp platform/nt_files.cpp platform/nt_drives.cpp \
                    platform/nt_text.cpp platform/nt_list_ahead.cpp platform/nt_tree_times.cpp
NT_SRCS := $(SHARED_SRCS) $(NT_PLATFORM_SRCS) platform/console_nt.cpp
NT_OBJS := $(patsubst %.cpp,$(NT_DIR)/%.o,$(NT_SRCS))
NT_CXXFLAGS := -Os -ffreestanding -nostdlib -DHOP_PLATFORM_NT $(CXXSTD) \
               -fno-asynchronous-unwind-tables -fno-ident -ffunction-sections
NT_LDFLAGS := -nostdlib -Wl,-e,_entry@0 -mconsole -Wl,--gc-sections -s

$(NT_DIR)/.deps-ok:
	scripts/ensure-deps.sh nt
	@mkdir -p $(@D)
	@touch $@

# The search pass's hot path is compiled for speed, with SSE2's sixteen-byte
# compares (every processor that runs Windows 8 or Wine has them); the rest
# for size.
NT_SPEED_SRCS := treedb/fast_pass.cpp
$(patsubst %.cpp,$(NT_DIR)/%.o,$(NT_SPEED_SRCS)): NT_FILE_FLAGS := -O2 -msse2

$(NT_DIR)/%.o: %.cpp $(SHARED_HDRS) | $(NT_DIR)/.deps-ok
	@mkdir -p $(@D)
	$(NT_CXX) $(NT_CXXFLAGS) $(NT_FILE_FLAGS) -c $< -o $@

$(BUILD)/hopi386.exe: $(NT_OBJS)
	$(NT_CXX) $(NT_LDFLAGS) -o $@ $(NT_OBJS) -lkernel32 -lgcc

# Variants that differ from the program only in nt_list_ahead.cpp's
# list-ahead settings, for the tests and the rescan benchmark:
#   build/nt-workers-N/hopi386.exe  N worker threads (0: the walk alone)
#   build/nt-starts-N/hopi386.exe   the default count, but CreateThread fails
#                                   for every worker after the first N
NT_COMMON_OBJS := $(filter-out $(NT_DIR)/platform/nt_list_ahead.o,$(NT_OBJS))

$(BUILD)/nt-workers-%/nt_list_ahead.o: platform/nt_list_ahead.cpp $(SHARED_HDRS) | $(NT_DIR)/.deps-ok
	@mkdir -p $(@D)
	$(NT_CXX) $(NT_CXXFLAGS) -DHOP_LIST_AHEAD_WORKERS=$* -c $< -o $@

$(BUILD)/nt-starts-%/nt_list_ahead.o: platform/nt_list_ahead.cpp $(SHARED_HDRS) | $(NT_DIR)/.deps-ok
	@mkdir -p $(@D)
	$(NT_CXX) $(NT_CXXFLAGS) -DHOP_LIST_AHEAD_STARTS=$* -c $< -o $@

$(BUILD)/nt-workers-%/hopi386.exe: $(BUILD)/nt-workers-%/nt_list_ahead.o $(NT_COMMON_OBJS)
	$(NT_CXX) $(NT_LDFLAGS) -o $@ $(NT_COMMON_OBJS) $< -lkernel32 -lgcc

$(BUILD)/nt-starts-%/hopi386.exe: $(BUILD)/nt-starts-%/nt_list_ahead.o $(NT_COMMON_OBJS)
	$(NT_CXX) $(NT_LDFLAGS) -o $@ $(NT_COMMON_OBJS) $< -lkernel32 -lgcc

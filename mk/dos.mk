# The 16-bit real-mode DOS build: hop.exe, a flat image that DOS loads at
# offset 0x100 (no MZ header), made by the host compiler in -m16 mode, and
# the test probe runcase.com built the same way.

DOS_CXX := g++
DOS_CXXFLAGS := -m16 -march=i386 -Os -malign-data=abi -mpreferred-stack-boundary=2 -mregparm=3 -fomit-frame-pointer -ffreestanding -fno-exceptions -fno-rtti -ffunction-sections -fdata-sections \
                -fno-pie -fno-pic -fno-asynchronous-unwind-tables -nostdlib \
                -DHOP_PLATFORM_DOS $(CXXSTD)
DOS_LD := ld -m elf_i386 --gc-sections --no-warn-rwx-segments -T platform/dos.ld
# The flat image out of the ELF file that DOS_LD writes.
DOS_IMAGE := objcopy -O binary
DOS_PLATFORM_SRCS := platform/format.cpp platform/pathops.cpp platform/text_file.cpp \
                     platform/messages.cpp platform/byte_names.cpp platform/platform_dos.cpp \
                     platform/plain_text.cpp platform/run_end.cpp platform/temp_files.cpp \
                     platform/platform_drives.cpp
# The DOS build searches a line at a time (HOP_FAST_PASS), so it leaves out
# the whole-buffer pass.
DOS_SHARED_SRCS := $(filter-out treedb/fast_pass.cpp,$(SHARED_SRCS))
DOS_OBJS := $(patsubst %.cpp,$(BUILD)/dos/%.o,$(sort $(DOS_SHARED_SRCS) platform/platform_dos.cpp platform/console_dos.cpp))
DOS_PROBE_OBJS := $(patsubst %.cpp,$(BUILD)/dos/%.o,$(DOS_PLATFORM_SRCS) tests/e2e/dosprobe/runcase.cpp tests/e2e/dosprobe/probe_exec.cpp)

.PHONY: dos-deps
dos-deps:
	@scripts/ensure-deps.sh dos

$(BUILD)/dos/%.o: %.cpp $(SHARED_HDRS) | dos-deps
	@mkdir -p $(dir $@)
	$(DOS_CXX) $(DOS_CXXFLAGS) -c $< -o $@

# The link fails when image, .bss and stack reserve exceed 64 KiB (dos.ld).
$(BUILD)/hop.exe: $(DOS_OBJS) platform/dos.ld
	$(DOS_LD) -Map=$(BUILD)/dos/hop.map -o $(BUILD)/dos/hop.elf $(DOS_OBJS)
	$(DOS_IMAGE) $(BUILD)/dos/hop.elf $@
	@echo "hop.exe: $$(stat -c %s $@) bytes image, .bss ends at" \
	      "$$(awk '/__bss_end = /{print $$1}' $(BUILD)/dos/hop.map) of 0x10000"

$(BUILD)/runcase.com: $(DOS_PROBE_OBJS) platform/dos.ld
	$(DOS_LD) -o $(BUILD)/dos/runcase.elf $(DOS_PROBE_OBJS)
	$(DOS_IMAGE) $(BUILD)/dos/runcase.elf $@

# The probe that breaks into a program as Ctrl-C does (tests/e2e/dosprobe/breakin.cpp).
DOS_BREAK_PROBE_OBJS := $(patsubst %.cpp,$(BUILD)/dos/%.o,$(DOS_PLATFORM_SRCS) tests/e2e/dosprobe/breakin.cpp tests/e2e/dosprobe/probe_exec.cpp)
$(BUILD)/breakin.com: $(DOS_BREAK_PROBE_OBJS) platform/dos.ld
	$(DOS_LD) -o $(BUILD)/dos/breakin.elf $(DOS_BREAK_PROBE_OBJS)
	$(DOS_IMAGE) $(BUILD)/dos/breakin.elf $@

$(BUILD)/dos/tests/e2e/dosprobe/runcase.o $(BUILD)/dos/tests/e2e/dosprobe/breakin.o \
$(BUILD)/dos/tests/e2e/dosprobe/probe_exec.o: tests/e2e/dosprobe/probe.h

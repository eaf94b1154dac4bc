# build/hop: the POSIX build for bash, zsh and fish, from the shared sources
# and platform/platform_posix.cpp, linked against the C library only.

POSIX_DIR := $(BUILD)/posix
POSIX_SRCS := $(SHARED_SRCS) platform/platform_posix.cpp
POSIX_OBJS := $(patsubst %.cpp,$(POSIX_DIR)/%.o,$(POSIX_SRCS))
POSIX_CXXFLAGS := -O2 -DHOP_PLATFORM_POSIX $(CXXSTD) -fno-asynchronous-unwind-tables

$(POSIX_DIR)/%.o: %.cpp $(SHARED_HDRS)
	@mkdir -p $(@D)
	g++ $(POSIX_CXXFLAGS) -c $< -o $@

$(BUILD)/hop: $(POSIX_OBJS)
	g++ -o $@ $(POSIX_OBJS)

// The memory the readers compare their allocations with (sysmem::
// AvailableBytes) is lowered for a test through the environment variable
// KALMIO_MEMAVAILABLE, which can only lower the machine's own figure.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// Sets KALMIO_MEMAVAILABLE to a figure ("4M", "1048576") while the object
// lives; the variable's earlier value (or its absence) comes back after.
class MemoryFigure {
public:
    explicit MemoryFigure(const std::string &figure)
    {
        if (const char *old = std::getenv(kName)) {
            saved_ = old;
        }
        setenv(kName, figure.c_str(), 1);
    }
    ~MemoryFigure()
    {
        if (saved_) {
            setenv(kName, saved_->c_str(), 1);
        } else {
            unsetenv(kName);
        }
    }
    MemoryFigure(const MemoryFigure &) = delete;
    MemoryFigure &operator=(const MemoryFigure &) = delete;

private:
    static constexpr const char *kName = "KALMIO_MEMAVAILABLE";
    std::optional<std::string> saved_;
};

// Caps the test process's address space, so that a large allocation fails
// on any machine.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

// Caps the process's address space a little above what it uses now, so that
// a large allocation fails on any machine; restored when the object goes.
// (The sanitizer build aborts on a failed allocation, so the tests that
// need one are skipped there.)
class AddressSpaceCap {
public:
    explicit AddressSpaceCap(long long slackBytes)
    {
        getrlimit(RLIMIT_AS, &saved_);
        long long pages = 0;
        if (FILE *f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%lld", &pages) != 1) {
                pages = 0;
            }
            std::fclose(f);
        }
        rlimit cap = saved_;
        cap.rlim_cur = static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + slackBytes);
        active_ = pages > 0 && setrlimit(RLIMIT_AS, &cap) == 0;
    }
    ~AddressSpaceCap() { setrlimit(RLIMIT_AS, &saved_); }
    bool active() const { return active_; }

private:
    rlimit saved_{};
    bool active_ = false;
};

#if defined(__SANITIZE_ADDRESS__)
#define SKIP_WHERE_ALLOCATION_FAILURE_ABORTS() \
    GTEST_SKIP() << "failed allocations abort under AddressSanitizer"
#else
#define SKIP_WHERE_ALLOCATION_FAILURE_ABORTS() (void)0
#endif


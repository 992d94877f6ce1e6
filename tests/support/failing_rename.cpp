// The stand-in for rename of the programs that link with --wrap=rename.
#include "failing_rename.h"

#include <cerrno>

namespace testutil {

int failing_renames = 0;

} // namespace testutil

extern "C" int __real_rename(const char *from, const char *to);
extern "C" int __wrap_rename(const char *from, const char *to)
{
    if (testutil::failing_renames > 0) {
        testutil::failing_renames--;
        errno = EIO;
        return -1;
    }
    return __real_rename(from, to);
}

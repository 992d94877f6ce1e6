// rename as a test program's code calls it, when the program links with
// --wrap=rename (see tests/CMakeLists.txt): while failing_renames is above 0
// each call fails with EIO and counts it down, as a disk that refuses the
// rename would; the others reach the C library.
#pragma once

namespace testutil {

extern int failing_renames;

} // namespace testutil

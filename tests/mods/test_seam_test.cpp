// The hooks only tests use (plug-in registration, hooks added as a plug-in
// would, hand-built packages added to every scan) live in the test support
// library: the mod runtime library the game links defines none of them.
#include <gtest/gtest.h>

#include <string>

#include "test_util.h"

TEST(TestSeam, TheRuntimeLibraryDefinesNoTestHook)
{
    auto r = testutil::run_process({"nm", "--defined-only", "--demangle", ORVANE_MODS_LIBRARY});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_NE(r.out.find("mods_initialize("), std::string::npos) << "the library's symbols were read";
    for (const char *hook : {"mods_test_", "test_store"})
        EXPECT_EQ(r.out.find(hook), std::string::npos) << hook;
}

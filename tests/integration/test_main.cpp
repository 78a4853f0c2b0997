// The integration tests start like any host: nothing of the module is linked in;
// the tests load it from the module file.
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

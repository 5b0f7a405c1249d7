// The main of the suites that need no display (core, cli): wxBase only.
#include <gtest/gtest.h>
#include <wx/init.h>

#include "platform/kvPlatform.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxInitializer wx(argc, argv);
    if (!wx.IsOk())
        return 2;
    kvPlatform::UseBytePaths();
    return RUN_ALL_TESTS();
}

// The parts of a path the tool splits: where a file name starts and where its extension
// does, whichever separator the path uses, and a dot in a directory's name or at a
// name's start.
#include <gtest/gtest.h>

#include <string>

#include "tools/q32pcx/files/path_name.h"

TEST(PathName, ExtensionStartsAtTheFileNamesLastDot)
{
    struct Case {
        const char *path;
        size_t base, extension;  // std::string::npos: the path's length
    } cases[] = {
        {"scan.pcx", 0, 4},
        {"scan.tar.png", 0, 8},
        {"out/scan.png", 4, 8},
        {"out\\scan.png", 4, 8},
        {"a.d/scan", 4, std::string::npos},   // a dot in a directory is none of the name's
        {"a.d\\b/scan", 6, std::string::npos},
        {"scan", 0, std::string::npos},
        {"scan.", 0, 4},
        {".pcx", 0, 0},  // a name that is all extension
        {"out/.pcx", 4, 4},
        {"out/", 4, std::string::npos},
        {"", 0, std::string::npos},
    };
    for (const Case &c : cases) {
        std::string path = c.path;
        size_t extension = c.extension == std::string::npos ? path.size() : c.extension;
        EXPECT_EQ(BaseNameStart(path), c.base) << path;
        EXPECT_EQ(ExtensionStart(path), extension) << path;
        OutputPlace place = PlaceOf(path);
        EXPECT_EQ(place.directory, path.substr(0, c.base)) << path;
        EXPECT_EQ(place.path(), path) << path;
    }
}

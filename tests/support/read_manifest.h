// tests/fixtures/read/manifest.txt: one fixture a line, tab-separated — file, outcome,
// expected pixels, the readers that agree, a note. Lines starting with # are comments.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

struct ManifestLine {
    std::string file, outcome, expected, readers, note;
};

// folder ends with a separator.
inline std::vector<ManifestLine> LoadReadManifest(const std::string &folder)
{
    std::vector<ManifestLine> lines;
    std::ifstream in(folder + "manifest.txt");
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty() || text[0] == '#')
            continue;
        std::istringstream fields(text);
        ManifestLine line;
        std::getline(fields, line.file, '\t');
        std::getline(fields, line.outcome, '\t');
        std::getline(fields, line.expected, '\t');
        std::getline(fields, line.readers, '\t');
        std::getline(fields, line.note, '\t');
        lines.push_back(line);
    }
    return lines;
}

}  // namespace testsupport

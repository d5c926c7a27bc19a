// Finding a program's source in the list the build writes, and reading it.
#include "sources.h"

#include "on_this_system.h"

#include <fstream>
#include <sstream>

namespace tour {

// Looks for the line whose text before the first space is exactly the name, then reads the file
// that the rest of the line gives. The first match decides; without one, both outputs stay as they
// were.
bool read_program_source(const std::string& name, std::string& source_name, std::string& text)
{
    std::ifstream list(source_list());
    std::string line;
    while (std::getline(list, line)) {
        const auto space = line.find(' ');
        if (space == std::string::npos || line.compare(0, space, name) != 0 || space != name.size()) {
            continue;
        }
        source_name = line.substr(space + 1);
        std::ifstream source(source_top() / source_name, std::ios::binary);
        std::ostringstream read;
        read << source.rdbuf();
        text = read.str();
        // A file that cannot be opened gives false here, with source_name already set.
        return source.good() || source.eof();
    }
    return false;
}

}  // namespace tour

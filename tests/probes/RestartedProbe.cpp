// Started by the restart program in tests: writes the path it was started as to the file named
// by VIMO_RESTARTED_MARKER, so a test sees that it ran and as what.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int, char *argv[])
{
    const char *marker = std::getenv("VIMO_RESTARTED_MARKER");
    if (!marker)
        return 2;
    // Written under another name and renamed, so the test never reads half a marker.
    const std::string partial = std::string(marker) + ".part";
    FILE *file = std::fopen(partial.c_str(), "w");
    if (!file)
        return 1;
    std::fprintf(file, "%s\n", argv[0]);
    std::fclose(file);
    return std::rename(partial.c_str(), marker) == 0 ? 0 : 1;
}

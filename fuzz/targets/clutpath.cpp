// Clut files and camera paths. Each input is read as both; the camera rays
// of the path's first and last records are cast as the effects cast them.
#include <cstdlib>
#include <vector>

#include "effects/grid.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::init();
    const std::string name = fuzz::write("t.dat", data, size);
    static std::vector<Pixel15> clut(kClutEntries);
    fuzz::guarded([&] { readClut(clut.data(), name.c_str()); });
    float* records = nullptr;
    int count = 0;
    fuzz::guarded([&] { readCameraPath(&records, &count, name.c_str()); });
    if (records && count > 0) {
        castCameraRays(records);
        castCameraRays(records + (count - 1) * kPathRecordFloats);
    }
    std::free(records);
    return 0;
}

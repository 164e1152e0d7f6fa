// The tunnel's light files: a float count and records of four lights.
#include <cstdlib>

#include "effects/grid.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::init();
    const std::string name = fuzz::write("t.lgt", data, size);
    float* records = nullptr;
    int count = 0;
    fuzz::guarded([&] { readCountedRecords(&records, &count, name.c_str(), 12); });
    std::free(records);
    return 0;
}

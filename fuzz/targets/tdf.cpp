// .3DF texture files through the card's file functions, as the texture
// manager reads them: the header, then the whole file into a buffer of the
// size the header asks for, then its memory size on the card and its
// download.
#include <cstdlib>

#include "fuzz/support.h"
#include "platform/glide2x.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::init();
    const std::string name = fuzz::write("t.3df", data, size);
    Gu3dfInfo info{};
    if (!gu3dfGetInfo(name.c_str(), &info))
        return 0;
    info.data = std::malloc(info.mem_required ? info.mem_required : 1);
    if (info.data && gu3dfLoad(name.c_str(), &info)) {
        GrTexInfo tex{};
        tex.smallLod = info.header.small_lod;
        tex.largeLod = info.header.large_lod;
        tex.aspectRatio = info.header.aspect_ratio;
        tex.format = info.header.format;
        tex.data = info.data;
        const FxU32 bytes = grTexTextureMemRequired(GR_MIPMAPLEVELMASK_BOTH, &tex);
        if (bytes <= grTexMaxAddress(GR_TMU0) - grTexMinAddress(GR_TMU0))
            grTexDownloadMipMap(GR_TMU0, grTexMinAddress(GR_TMU0), GR_MIPMAPLEVELMASK_BOTH, &tex);
    }
    std::free(info.data);
    return 0;
}

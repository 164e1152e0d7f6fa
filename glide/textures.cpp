// textures.cpp: the card's texture manager (.3DF files loaded in order and
// packed one after the other into texture memory) and the texture-script
// reader of the 3dfx device, which takes its file names from the same keys
// as the software reader.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/fatal.h"
#include "engine/files.h"
#include "engine/options.h"
#include "engine/state.h"
#include "glide/glide.h"
#include "resources/texture.h"
#include "scene/scene.h"

PyxfxTextureManager pyxfx_textureManadger = {nullptr, nullptr, 0};

namespace {

// The textures each loaded scene put into the manager, in loading order:
// [first, end) of the manager's entries. A freed scene's range is given back
// once no scene loaded after it still holds its own.
struct SceneTextures {
    const SceneState* scene;
    int first, end;
    bool freed;
};
std::vector<SceneTextures> sceneTextures;
// For each texture index the masked texture made from it as a masked
// material's colour texture, or -1.
std::vector<int> maskedTextures;

void place(int i);

// The run-time library's assertion failure, kept in release builds: the
// condition's text and the module, then abort.
[[noreturn]] void assertionFailed(const char* condition, int line)
{
    std::fflush(stdout);
    std::fprintf(stderr, "Assertion failed: %s, file fxtextur, line %d\n", condition, line);
    std::fflush(stderr);
    std::abort();
}
#define PYXFX_ASSERT(c)                \
    do {                               \
        if (!(c))                      \
            assertionFailed(#c, __LINE__); \
    } while (0)

template <class T>
T* grow(T* array, int count)
{
    return static_cast<T*>(std::realloc(array, sizeof(T) * static_cast<std::size_t>(count)));
}

// The scene's texture slots are laid out as the software reader lays them
// (8-bit under fog for types 0, 2 and 3, RGB555 otherwise), with no image.
struct Slots {
    std::uint8_t* next15;
    std::uint8_t* next8;
    int slot = 0;

    void mark(bool indexed)
    {
        if (slot >= S->nbrmaterial)
            return;
        RawTexture& t = S->rawtext[slot++];
        t.indexed = indexed ? 1 : 0;
        if (indexed) {
            t.texels8 = next8;
            next8 += 65536;
        } else {
            t.texels = reinterpret_cast<Pixel15*>(next15);
            next15 += 131072;
        }
    }
};

template <std::size_t A>
std::uint8_t* alignUp(std::uint8_t* p)
{
    if (!p)
        return nullptr;
    auto v = reinterpret_cast<std::uintptr_t>(p);
    return reinterpret_cast<std::uint8_t*>((v + (A - 1)) & ~static_cast<std::uintptr_t>(A - 1));
}

// "3df\" + the script's file name + ".3DF", loaded as the next texture;
// returns its index.
int loadNamed(const std::string& file)
{
    const int index = pyxfx_textureManadger.count;
    const std::string name = "3df\\" + file + ".3DF";
    pyxfx_loadTexture(name.c_str());
    return index;
}

}  // namespace

void pyxfx_resetTextures()
{
    PyxfxTextureManager& m = pyxfx_textureManadger;
    for (int i = 0; i < m.count; ++i)
        std::free(m.texture[i].info.data);
    std::free(m.texture);
    m.texture = nullptr;
    m.count = 0;
    std::free(m.memoryOffset);
    m.memoryOffset = static_cast<FxU32*>(std::malloc(sizeof(FxU32)));
    if (!m.memoryOffset)
        pyxfx_fatalError("realloc failure - pyxfx_textureManadger.memoryOffset\n");
    m.memoryOffset[0] = fx.grTexMinAddress(GR_TMU0);
    sceneTextures.clear();
    maskedTextures.clear();
}

void pyxfx_freeSceneTextures(const SceneState* scene)
{
    for (SceneTextures& t : sceneTextures)
        if (t.scene == scene && !t.freed)
            t.freed = true;
    // Texture memory is packed in loading order: only the freed ranges at
    // its end can be taken back.
    PyxfxTextureManager& m = pyxfx_textureManadger;
    while (!sceneTextures.empty() && sceneTextures.back().freed && sceneTextures.back().end == m.count) {
        const int first = sceneTextures.back().first;
        for (int i = first; i < m.count; ++i)
            std::free(m.texture[i].info.data);
        m.count = first;
        sceneTextures.pop_back();
        if (maskedTextures.size() > static_cast<std::size_t>(first))
            maskedTextures.resize(static_cast<std::size_t>(first));
    }
}

int tlLoadTexture(const char* filename, GrTexInfo* info, GrTexTable_t* tableType, void* table)
{
    PYXFX_ASSERT(filename);
    PYXFX_ASSERT(info);
    PYXFX_ASSERT(tableType);
    PYXFX_ASSERT(table);
    Gu3dfInfo tdfInfo{};
    if (!fx.gu3dfGetInfo(filename, &tdfInfo))
        return 0;
    tdfInfo.data = std::malloc(tdfInfo.mem_required ? tdfInfo.mem_required : 1);
    PYXFX_ASSERT(tdfInfo.data);
    if (!fx.gu3dfLoad(filename, &tdfInfo)) {
        std::free(tdfInfo.data);
        return 0;
    }
    info->smallLod = tdfInfo.header.small_lod;
    info->largeLod = tdfInfo.header.large_lod;
    info->aspectRatio = tdfInfo.header.aspect_ratio;
    info->format = tdfInfo.header.format;
    info->data = tdfInfo.data;
    switch (tdfInfo.header.format) {
    case GR_TEXFMT_YIQ_422:
    case GR_TEXFMT_AYIQ_8422:
        *tableType = GR_TEXTABLE_NCC0;
        std::memcpy(table, tdfInfo.table, sizeof tdfInfo.table);
        break;
    case GR_TEXFMT_P_8:
    case GR_TEXFMT_AP_88:
        *tableType = GR_TEXTABLE_PALETTE;
        std::memcpy(table, tdfInfo.table, sizeof tdfInfo.table);
        break;
    default:
        *tableType = GR_TEXTABLE_NONE;
        break;
    }
    return 1;
}

void pyxfx_loadTexture(const char* name)
{
    FILE* probe = pyx_fopen(name, "rb");
    if (!probe)
        pyxfx_fatalErrorf("fopen failure - file %s in pyxfx_loadTexture\n", name);
    std::fclose(probe);

    PyxfxTextureManager& m = pyxfx_textureManadger;
    const int i = m.count;
    PyxfxTexture* textures = grow(m.texture, i + 1);
    if (!textures)
        pyxfx_fatalError("realloc failure - pyxfx_textureManadger.texture\n");
    m.texture = textures;
    FxU32* offsets = grow(m.memoryOffset, i + 1);
    if (!offsets)
        pyxfx_fatalError("realloc failure - pyxfx_textureManadger.memoryOffset\n");
    m.memoryOffset = offsets;
    // The entry counts only once it holds a texture: a file that fails to
    // load leaves no half-filled entry behind.
    PyxfxTexture& t = m.texture[i];
    t = PyxfxTexture{};
    if (!tlLoadTexture(name, &t.info, &t.tableType, t.table))
        pyxfx_fatalErrorf("tlLoadTexture failure - file %s\n", name);
    m.count = i + 1;
    place(i);
    std::printf("Loading texture %d : %s\n", i, name);
}

namespace {

// Texture i into texture memory after the one before it, and downloaded.
void place(int i)
{
    PyxfxTextureManager& m = pyxfx_textureManadger;
    const PyxfxTexture& t = m.texture[i];
    if (i == 0)
        m.memoryOffset[0] = fx.grTexMinAddress(GR_TMU0);
    else
        m.memoryOffset[i] = m.memoryOffset[i - 1] + fx.grTexTextureMemRequired(GR_MIPMAPLEVELMASK_BOTH,
                                                                               &m.texture[i - 1].info);
    if (fx.grTexMaxAddress(GR_TMU0) <= m.memoryOffset[i])
        pyxfx_fatalError("memoryOffset higher than grTexMaxAddress(GR_TMU0)\n");
    fx.grTexDownloadMipMap(GR_TMU0, m.memoryOffset[i], GR_MIPMAPLEVELMASK_BOTH, &t.info);
}

// The texel bytes of a 16-bit texture, every level, or 0 for other formats.
std::size_t texelBytes16(const GrTexInfo& info)
{
    if (info.format < GR_TEXFMT_ARGB_8332 || info.format > GR_TEXFMT_AP_88)
        return 0;
    std::size_t bytes = 0;
    for (GrLOD_t lod = info.largeLod; lod <= info.smallLod; ++lod) {
        const std::size_t side = 256u >> lod;
        const int wider = GR_ASPECT_1x1 - info.aspectRatio;
        const std::size_t other = wider >= 0 ? std::max<std::size_t>(1, side >> wider) : std::max<std::size_t>(1, side >> -wider);
        bytes += side * other * 2;
    }
    return bytes;
}

// The masked colour texture of a masked material: the colour texture's
// texels where its mask's are not 0, the card's chroma key (0) elsewhere; a
// colour texel of 0 becomes the darkest blue, so that it still shows. Made
// when both are 16-bit textures of one shape; returns its index, or -1.
int makeMasked(int colour, int mask)
{
    PyxfxTextureManager& m = pyxfx_textureManadger;
    const GrTexInfo a = m.texture[colour].info, b = m.texture[mask].info;
    const std::size_t bytes = texelBytes16(a);
    if (bytes == 0 || a.format != b.format || a.largeLod != b.largeLod || a.smallLod != b.smallLod ||
        a.aspectRatio != b.aspectRatio)
        return -1;
    auto* texels = static_cast<std::uint16_t*>(std::malloc(bytes));
    if (!texels)
        pyxfx_fatalError("malloc failure - masked texture in pyxfx_readTextureScript\n");
    const auto* from = static_cast<const std::uint16_t*>(a.data);
    const auto* by = static_cast<const std::uint16_t*>(b.data);
    for (std::size_t k = 0; k < bytes / 2; ++k)
        texels[k] = by[k] == 0 ? 0 : from[k] == 0 ? 1 : from[k];
    const int i = m.count;
    PyxfxTexture* textures = grow(m.texture, i + 1);
    FxU32* offsets = textures ? grow(m.memoryOffset, i + 1) : nullptr;
    if (textures)
        m.texture = textures;
    if (offsets)
        m.memoryOffset = offsets;
    if (!textures || !offsets) {
        std::free(texels);
        pyxfx_fatalError(!textures ? "realloc failure - pyxfx_textureManadger.texture\n"
                                   : "realloc failure - pyxfx_textureManadger.memoryOffset\n");
    }
    m.texture[i] = PyxfxTexture{};
    m.texture[i].info = a;
    m.texture[i].info.data = texels;
    m.texture[i].tableType = GR_TEXTABLE_NONE;
    m.count = i + 1;
    place(i);
    return i;
}

}  // namespace

int pyxfx_maskedTexture(int index)
{
    return index >= 0 && index < static_cast<int>(maskedTextures.size()) ? maskedTextures[index] : -1;
}

void pyxfx_selectTexture(int index)
{
    const PyxfxTextureManager& m = pyxfx_textureManadger;
    if (index < 0 || index >= m.count)
        return;
    fx.grTexSource(GR_TMU0, m.memoryOffset[index], GR_MIPMAPLEVELMASK_BOTH, &m.texture[index].info);
}

void pyxfx_readTextureScript()
{
    const int materials = S->nbrmaterial;  // from the 3DS file; replaced by the slot count
    FILE* f = pyx_openTextureScript();
    const ScopedFile closer(f);
    const TextureScriptLayout layout = pyx_readTextureScriptLayout(f);
    const int sceneFirst = pyxfx_textureManadger.count;
    pyx_textureIndexBase = sceneFirst;
    Slots slots{alignUp<131072>(S->rawTextDataStart), alignUp<65536>(S->rawTextData8Start)};

    std::rewind(f);
    pyx_searchString(f, "COMPRESSION");
    pyx_scriptInt(f);
    // Whatever directory the script names, the card's files are in "3df\".
    pyx_searchString(f, "DIRECTORY");
    pyx_scriptName(f);

    for (int i = 0; i < layout.entries; ++i) {
        pyx_searchString(f, "RENDER_TYPE");
        const int t = pyx_scriptInt(f);
        Material* mat = i < materials ? &S->material[i] : nullptr;
        if (mat)
            mat->renderType = pyx_fogRenderType(t, layout.fog);
        if (t > 1) {
            pyx_searchString(f, "FILE");
            const std::string file = pyx_scriptName(f);
            slots.mark(layout.fog && pyx_fogIndexed(t));
            const int index = loadNamed(file);
            if (mat)
                mat->texture1 = index;
            if (pyx_usesSecondTexture(t)) {
                pyx_searchString(f, "FILE");
                const std::string second = pyx_scriptName(f);
                slots.mark(false);
                const int index2 = loadNamed(second);
                if (mat)
                    mat->texture2 = index2;
            }
        } else if (t == 1) {
            pyx_readFlatColor(f, mat);
        }
    }
    // Flat, as on the software device (the card leaves flat faces undrawn).
    pyx_flatUnscriptedMaterials(layout.entries, materials);

    const int m = pyxfx_textureManadger.count;
    for (int i = 0; i < layout.halos; ++i) {
        pyx_searchString(f, "LENS_TEXTURE");
        slots.mark(false);
        loadNamed(pyx_scriptName(f));
    }
    for (int j = 0; j < S->nbromni; ++j) {
        pyx_searchString(f, "LENS_MAP");
        const int k = pyx_scriptInt(f);
        if (k >= layout.halos || k < 0)
            pyx_fatalError("Attention index lensMap trop grand compare au nombre de texture r\x82" "ellement charge\n");
        S->omniLight[j].lensMap = k + m;
    }
    // The masked materials' textures for the card's chroma key, after every
    // texture the script names (their indices are those of the script's).
    for (int i = 0; i < materials && i < layout.entries; ++i) {
        const Material& mat = S->material[i];
        if ((mat.renderType != 12 && mat.renderType != 13) || pyxfx_maskedTexture(mat.texture1) >= 0)
            continue;
        const int masked = makeMasked(mat.texture1, mat.texture2);
        if (maskedTextures.size() <= static_cast<std::size_t>(mat.texture1))
            maskedTextures.resize(static_cast<std::size_t>(mat.texture1) + 1, -1);
        maskedTextures[static_cast<std::size_t>(mat.texture1)] = masked;
    }
    sceneTextures.push_back({S, sceneFirst, pyxfx_textureManadger.count, false});
}

// texture.cpp: the texture script reader: fog settings, the count of texture
// slots, their aligned storage, each material's render type and textures,
// and the halo textures of the omni lights.
#include "resources/texture.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/fatal.h"
#include "engine/files.h"
#include "engine/options.h"
#include "engine/state.h"
#include "resources/texture_image.h"
#include "scene/scene.h"

// Null means the 3dfx device reads no texture script at all: the reader below then returns at
// once.
void (*pyx_fxTextureScriptReader)() = nullptr;
int pyx_textureIndexBase = 0;

namespace {

// Storage per slot: an RGB555 slot takes 131072 bytes (256 x 256 two-byte texels), an 8-bit slot
// 65536 one-byte indices; each block is aligned to its own size.
constexpr std::size_t kSlot15 = 131072;
constexpr std::size_t kSlot8 = 65536;

// Counts the tokens equal to key over the whole file, comments included.
int countTokens(FILE* f, const char* key)
{
    // Rewinding makes the count cover the whole file wherever an earlier pass left the position.
    std::rewind(f);
    char word[80];
    int n = 0;
    while (pyx_readWord(f, word, sizeof word))
        if (std::strcmp(word, key) == 0)
            ++n;
    return n;
}

// Rounds p up to the next multiple of A, which must be a power of two; p = 0x1003A with A =
// 0x10000 gives 0x20000, and an aligned p is returned unchanged.
template <std::size_t A>
std::uint8_t* alignUp(std::uint8_t* p)
{
    auto v = reinterpret_cast<std::uintptr_t>(p);
    return reinterpret_cast<std::uint8_t*>((v + (A - 1)) & ~static_cast<std::uintptr_t>(A - 1));
}

}  // namespace

int pyx_scriptInt(FILE* f)
{
    char word[80];
    if (!pyx_readWord(f, word, sizeof word))
        return 0;
    // A word that is not a number also gives 0.
    return std::atoi(word);
}

float pyx_scriptReal(FILE* f)
{
    char word[80];
    if (!pyx_readWord(f, word, sizeof word))
        return 0.0f;
    return std::strtof(word, nullptr);
}

int pyx_scriptComponent(FILE* f)
{
    int v = pyx_scriptInt(f);
    // Held to 0..255: 300 becomes 255, -4 becomes 0.
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

std::string pyx_scriptName(FILE* f)
{
    char word[80];
    if (!pyx_readWord(f, word, sizeof word))
        return std::string();
    return word;
}


// With fog off, or for types other than 0, 2 and 3, the type comes back unchanged.
int pyx_fogRenderType(int renderType, bool fog)
{
    if (!fog)
        return renderType;
    switch (renderType) {
    case 0: return 20;
    case 2: return 22;
    case 3: return 23;
    default: return renderType;
    }
}

void pyx_checkScriptVersion(FILE* f)
{
    std::rewind(f);
    pyx_searchString(f, "VERSION");
    int v = pyx_scriptInt(f);
    // Rewinding first lets VERSION stand anywhere in the file.
    if (v != PYX_SCRIPT_VERSION)
        pyx_fatalErrorf("La version actuelle de script supportee est : %d\nLa version du script %s devant etre "
                        "utilisee est : %d\n",
                        PYX_SCRIPT_VERSION, E.textureScript, v);
}

bool pyx_readFog(FILE* f)
{
    // The default distance stays in force when fog is off.
    E.fogDistance = 512000.0f;
    int r = 0, g = 0, b = 0;
    std::rewind(f);
    pyx_searchString(f, "FOG");
    // Only the exact word YES turns fog on.
    bool fog = pyx_scriptName(f) == "YES";
    if (fog) {
        pyx_searchString(f, "FOG_DISTANCE");
        E.fogDistance = pyx_scriptReal(f);
        pyx_searchString(f, "FOG_COLOR");
        r = pyx_scriptComponent(f);
        g = pyx_scriptComponent(f);
        b = pyx_scriptComponent(f);
    }
    // With fog off r, g and b stay 0, so the background is black.
    E.clearRed = static_cast<float>(r);
    E.clearGreen = static_cast<float>(g);
    E.clearBlue = static_cast<float>(b);
    // Keeps the top five bits of each component: r = 255, g = 128, b = 0 gives (31 << 10) | (16 <<
    // 5) | 0 = 32256.
    E.clearColor = static_cast<Pixel15>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
    return fog;
}

void pyx_readTextureScript_allocateRawTextureBuffers(int nbr8, int nbr15)
{
    // Replaces the material count with the slot count; pyx_readTextureScript saves the old value
    // before calling.
    S->nbrmaterial = nbr8 + nbr15;
    S->rawtext = nullptr;
    S->rawTextDataStart = nullptr;
    S->rawTextData8Start = nullptr;
    if (S->nbrmaterial == 0)
        return;
    // calloc leaves every slot's pointers null, which pyx_buildFogTable relies on to allocate a
    // fog table only once.
    S->rawtext = static_cast<RawTexture*>(std::calloc(static_cast<std::size_t>(S->nbrmaterial), sizeof(RawTexture)));
    if (!S->rawtext)
        pyx_fatalError("malloc failure - S.rawtext in pyx_readTextureScript_allocateRawTextureBuffers in texture.c\n");
    S->memTrack += static_cast<unsigned>(sizeof(RawTexture) * static_cast<std::size_t>(S->nbrmaterial));
    // The extra kSlot15 - 1 bytes let the start be aligned up and still hold nbr15 slots: nbr15 =
    // 2 takes 393215 bytes.
    const std::size_t bytes15 = std::size_t(nbr15) * kSlot15 + (kSlot15 - 1);
    S->rawTextDataStart = static_cast<std::uint8_t*>(std::malloc(bytes15));
    if (!S->rawTextDataStart)
        pyx_fatalError("malloc failure - S.rawTextDataStart\n");
    S->memTrack += static_cast<unsigned>(bytes15);
    const std::size_t bytes8 = std::size_t(nbr8) * kSlot8 + (kSlot8 - 1);
    S->rawTextData8Start = static_cast<std::uint8_t*>(std::malloc(bytes8));
    if (!S->rawTextData8Start)
        pyx_fatalError("malloc failure - S.rawTextData8Start\n");
    S->memTrack += static_cast<unsigned>(bytes8);
}

void pyx_readFlatColor(FILE* f, Material* mat)
{
    pyx_searchString(f, "COLOR");
    // All three components are read even with no material, so the file position moves past the
    // COLOR values either way.
    const int r = pyx_scriptComponent(f), g = pyx_scriptComponent(f), b = pyx_scriptComponent(f);
    if (mat) {
        mat->flatColor = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        mat->texture1 = mat->texture2 = 0;
    }
}

void pyx_flatUnscriptedMaterials(int entries, int materials)
{
    // They would keep the 3DS shading value as render type with no texture
    // behind it: they are drawn flat grey.
    for (int i = entries; i < materials; ++i) {
        S->material[i].renderType = 1;
        S->material[i].flatColor = pyx_rgb15(160, 160, 160);
        S->material[i].texture1 = S->material[i].texture2 = 0;
    }
}

FILE* pyx_openTextureScript()
{
    FILE* f = pyx_fopen(E.textureScript, "rt");
    if (!f)
        pyx_fatalError("Impossible d'ouvrir le script texture demande.\nVerifier le script d'initialisation.\n");
    return f;
}

TextureScriptLayout pyx_readTextureScriptLayout(FILE* f)
{
    pyx_checkScriptVersion(f);
    const bool fog = pyx_readFog(f);

    // Entries are counted by MATERIAL, while the passes below step through them by RENDER_TYPE.
    const int entries = countTokens(f, "MATERIAL");
    const int halos = countTokens(f, "LENS_TEXTURE");

    // Slot counts: every entry takes one slot (8-bit under fog for types 0,
    // 2 and 3), types 8, 9, 12 and 13 one more; each halo one RGB555 slot.
    int nbr8 = 0, nbr15 = 0;
    std::rewind(f);
    // With fog on, types 0, 8 and 1 give nbr8 = 1 and nbr15 = 3 (type 8 takes two slots); two
    // halos raise nbr15 to 5.
    for (int i = 0; i < entries; ++i) {
        pyx_searchString(f, "RENDER_TYPE");
        int t = pyx_scriptInt(f);
        if (fog && pyx_fogIndexed(t))
            ++nbr8;
        else
            ++nbr15;
        if (pyx_usesSecondTexture(t))
            ++nbr15;
    }
    nbr15 += halos;
    pyx_readTextureScript_allocateRawTextureBuffers(nbr8, nbr15);
    return TextureScriptLayout{fog, entries, halos, nbr8, nbr15};
}

void pyx_readTextureScript()
{
    // Device 1 hands over and returns; any device other than 0 or 1 reads nothing.
    if (E.renderDevice == 1) {
        if (pyx_fxTextureScriptReader)
            pyx_fxTextureScriptReader();
        return;
    }
    if (E.renderDevice != 0)
        return;
    pyx_textureIndexBase = 0;

    const int materials = S->nbrmaterial;  // from the 3DS file; replaced by the slot count
    FILE* f = pyx_openTextureScript();
    const ScopedFile closer(f);
    const TextureScriptLayout layout = pyx_readTextureScriptLayout(f);
    const bool fog = layout.fog;
    const int entries = layout.entries, halos = layout.halos, nbr8 = layout.nbr8, nbr15 = layout.nbr15;

    // Null when no storage was allocated; aligning here matches the spare bytes reserved at
    // allocation.
    std::uint8_t* next15 = S->rawTextDataStart ? alignUp<kSlot15>(S->rawTextDataStart) : nullptr;
    std::uint8_t* next8 = S->rawTextData8Start ? alignUp<kSlot8>(S->rawTextData8Start) : nullptr;
    // slot is the one running index into S->rawtext for both kinds; left8 and left15 cap how many
    // slots each kind may still take.
    int slot = 0, left8 = nbr8, left15 = nbr15;
    // The loads follow the FILE keys, the counts the RENDER_TYPE keys: a FILE
    // key missing from one entry makes the loads take the next entry's file
    // and skip its RENDER_TYPE, and they could then ask for more images of a
    // kind than were counted and stored.
    auto take = [&](int& left) {
        if (left <= 0 || slot >= S->nbrmaterial)
            pyx_fatalErrorf("Texture script %s: its entries load more textures than their RENDER_TYPE keys "
                            "count (a FILE key missing or out of place)\n",
                            E.textureScript);
        --left;
        // Returns the index before advancing, so a texture1 or texture2 recorded from slot just
        // before the call names the slot taken.
        return slot++;
    };

    std::rewind(f);
    pyx_searchString(f, "COMPRESSION");
    const int compression = pyx_scriptInt(f);
    pyx_searchString(f, "DIRECTORY");
    const std::string dir = pyx_scriptName(f);
    const char* ext = compression ? ".GPK" : ".PCX";
    auto load = [&](RawTexture& tex, int rgb, const std::string& file) {
        // The parts are joined as they stand with no separator added: "data/" + "wall" + ".GPK"
        // gives "data/wall.GPK".
        std::string full = dir + file + ext;
        if (compression)
            pyx_loadGpkTexture(rgb, tex, full.c_str());
        else
            pyx_loadPcxTexture(rgb, tex, full.c_str());
    };
    // Takes the next RGB555 slot and moves next15 one slot on.
    auto slotRgb = [&]() -> RawTexture& {
        RawTexture& tex = S->rawtext[take(left15)];
        tex.indexed = 0;
        tex.texels = reinterpret_cast<Pixel15*>(next15);
        next15 += kSlot15;
        return tex;
    };

    // The i-th entry describes material i; entries beyond the file's
    // materials are read (to keep the slot order) but tie to no material.
    for (int i = 0; i < entries; ++i) {
        pyx_searchString(f, "RENDER_TYPE");
        const int t = pyx_scriptInt(f);
        Material* mat = i < materials ? &S->material[i] : nullptr;
        if (mat)
            mat->renderType = pyx_fogRenderType(t, fog);
        // Types above 1 read FILE keys, type 1 reads COLOR, and types 0 and below read no further
        // key.
        if (t > 1) {
            pyx_searchString(f, "FILE");
            const std::string name = pyx_scriptName(f);
            if (mat)
                mat->texture1 = slot;
            RawTexture* tex;
            int rgb;
            // Under fog, types 2 and 3 keep 8-bit indices in their slot, and the loader builds the
            // slot's fog table.
            if (fog && pyx_fogIndexed(t)) {
                tex = &S->rawtext[take(left8)];
                tex->indexed = 1;
                tex->texels8 = next8;
                next8 += kSlot8;
                rgb = 0;
            } else {
                tex = &slotRgb();
                rgb = 1;
            }
            load(*tex, rgb, name);
            if (pyx_usesSecondTexture(t)) {
                pyx_searchString(f, "FILE");
                const std::string second = pyx_scriptName(f);
                if (mat)
                    mat->texture2 = slot;
                // A second texture always goes to an RGB555 slot.
                load(slotRgb(), 1, second);
            }
        } else if (t == 1) {
            pyx_readFlatColor(f, mat);
        }
    }

    pyx_flatUnscriptedMaterials(entries, materials);

    // Halo slots follow every material slot; LENS_MAP indices count from here.
    const int firstHalo = slot;
    for (int i = 0; i < halos; ++i) {
        pyx_searchString(f, "LENS_TEXTURE");
        const std::string name = pyx_scriptName(f);
        load(slotRgb(), 1, name);
    }

    // Omni lights take the LENS_MAP keys in order, searched from where the LENS_TEXTURE pass
    // stopped.
    for (int j = 0; j < S->nbromni; ++j) {
        pyx_searchString(f, "LENS_MAP");
        const int k = pyx_scriptInt(f);
        // An index must name one of the loaded halo textures.
        if (k >= halos || k < 0)
            pyx_fatalError("Attention index lensMap trop grand compare au nombre de texture r\x82" "ellement charge\n");
        // With firstHalo = 4, index 1 names slot 5.
        S->omniLight[j].lensMap = firstHalo + k;
    }
}

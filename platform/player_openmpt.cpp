// player_openmpt.cpp: the module player over libopenmpt.
#include "platform/player.h"

#include <libopenmpt/libopenmpt.h>
#include <libopenmpt/libopenmpt_ext.h>

#include <utility>
#include <vector>

struct PlatModule {
    openmpt_module_ext* ext = nullptr;
    openmpt_module* mod = nullptr;
    // What it takes to render the song again from its start: the module's
    // bytes, its settings, and the frames rendered so far, as runs of reads
    // of one size (a read of n frames, count times).
    std::vector<unsigned char> bytes;
    bool looping = false;
    int gain = 0;
    bool muted = false;
    bool mutedThroughout = true;  // muted before any frame was rendered unmuted
    std::vector<std::pair<std::size_t, long>> reads;
};

namespace {
// libopenmpt reports load failures through this callback as well as through
// the error code; the text is taken from the code, so the log stays quiet.
void quietLog(const char*, void*) {}

openmpt_module_ext* create(const void* data, std::size_t size, int* code, const char** message)
{
    openmpt_module_ext* ext =
        openmpt_module_ext_create_from_memory(data, size, quietLog, nullptr, nullptr, nullptr, code, message, nullptr);
    // No dither: its noise is random, and the same module must always give
    // the same samples.
    if (ext)
        openmpt_module_ctl_set_integer(openmpt_module_ext_get_module(ext), "dither", 0);
    return ext;
}

std::size_t renderInto(openmpt_module* mod, std::size_t frames, std::int16_t* out)
{
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t n = openmpt_module_read_interleaved_stereo(mod, PLAT_SAMPLE_RATE, frames - done,
                                                                     out + done * 2);
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

void setChannelsMuted(openmpt_module_ext* ext, openmpt_module* mod, bool muted)
{
    openmpt_module_ext_interface_interactive interactive{};
    if (!openmpt_module_ext_get_interface(ext, LIBOPENMPT_EXT_C_INTERFACE_INTERACTIVE, &interactive,
                                          sizeof interactive))
        return;
    const int channels = openmpt_module_get_num_channels(mod);
    for (int c = 0; c < channels; ++c)
        interactive.set_channel_mute_status(ext, c, muted ? 1 : 0);
}

// A muted channel is left out of the mix, and what it leaves out (where its
// sample stands, its ramps) is not made up when it is heard again: the
// module is loaded again and the song rendered, unmuted, up to where the
// muted one stands, by reads of the same sizes.
void replayUnmuted(PlatModule* module)
{
    openmpt_module_ext* ext = create(module->bytes.data(), module->bytes.size(), nullptr, nullptr);
    if (!ext)
        return;
    openmpt_module* mod = openmpt_module_ext_get_module(ext);
    openmpt_module_set_repeat_count(mod, module->looping ? -1 : 0);
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_MASTERGAIN_MILLIBEL, module->gain);
    std::vector<std::int16_t> scratch;
    for (const auto& [frames, count] : module->reads) {
        scratch.resize(frames * 2);
        for (long i = 0; i < count; ++i)
            renderInto(mod, frames, scratch.data());
    }
    openmpt_module_ext_destroy(module->ext);
    module->ext = ext;
    module->mod = mod;
}
}

PlatModule* plat_moduleLoad(const void* data, std::size_t size, std::string& error)
{
    int code = OPENMPT_ERROR_OK;
    const char* message = nullptr;
    openmpt_module_ext* ext = create(data, size, &code, &message);
    if (!ext) {
        if (message && *message)
            error = message;
        else if (const char* s = openmpt_error_string(code))
            error = s;
        else
            error = "module could not be loaded";
        if (message)
            openmpt_free_string(message);
        if (error.empty())
            error = "module could not be loaded";
        return nullptr;
    }
    if (message)
        openmpt_free_string(message);
    const auto* first = static_cast<const unsigned char*>(data);
    auto* module = new PlatModule;
    module->ext = ext;
    module->mod = openmpt_module_ext_get_module(ext);
    module->bytes.assign(first, first + size);
    return module;
}

void plat_moduleFree(PlatModule* module)
{
    if (!module)
        return;
    openmpt_module_ext_destroy(module->ext);
    delete module;
}

void plat_moduleSetLooping(PlatModule* module, bool loop)
{
    module->looping = loop;
    openmpt_module_set_repeat_count(module->mod, loop ? -1 : 0);
}

void plat_moduleSetGain(PlatModule* module, int millibel)
{
    module->gain = millibel;
    openmpt_module_set_render_param(module->mod, OPENMPT_MODULE_RENDER_MASTERGAIN_MILLIBEL, millibel);
}

void plat_moduleSetMuted(PlatModule* module, bool muted)
{
    if (muted == module->muted)
        return;
    module->muted = muted;
    if (!muted && module->mutedThroughout && !module->reads.empty()) {
        replayUnmuted(module);
        return;
    }
    setChannelsMuted(module->ext, module->mod, muted);
}

std::size_t plat_moduleRender(PlatModule* module, std::size_t frames, std::int16_t* out)
{
    if (!module->muted)
        module->mutedThroughout = false;
    auto& reads = module->reads;
    if (module->mutedThroughout && frames > 0) {
        if (!reads.empty() && reads.back().first == frames)
            ++reads.back().second;
        else
            reads.emplace_back(frames, 1);
    }
    return renderInto(module->mod, frames, out);
}

PlatMusicStatus plat_moduleStatus(PlatModule* module)
{
    PlatMusicStatus s;
    s.order = openmpt_module_get_current_order(module->mod);
    s.pattern = openmpt_module_get_current_pattern(module->mod);
    s.row = openmpt_module_get_current_row(module->mod);
    return s;
}

double plat_moduleDuration(PlatModule* module) { return openmpt_module_get_duration_seconds(module->mod); }

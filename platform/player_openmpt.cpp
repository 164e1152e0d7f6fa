// player_openmpt.cpp: the module player over libopenmpt.
#include "platform/player.h"

#include <libopenmpt/libopenmpt.h>
#include <libopenmpt/libopenmpt_ext.h>

struct PlatModule {
    openmpt_module_ext* ext;
    openmpt_module* mod;
};

namespace {
// libopenmpt reports load failures through this callback as well as through
// the error code; the text is taken from the code, so the log stays quiet.
void quietLog(const char*, void*) {}
}

PlatModule* plat_moduleLoad(const void* data, std::size_t size, std::string& error)
{
    int code = OPENMPT_ERROR_OK;
    const char* message = nullptr;
    openmpt_module_ext* ext = openmpt_module_ext_create_from_memory(data, size, quietLog, nullptr, nullptr, nullptr,
                                                                    &code, &message, nullptr);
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
    // No dither: its noise is random, and the same module must always give
    // the same samples.
    openmpt_module* mod = openmpt_module_ext_get_module(ext);
    openmpt_module_ctl_set_integer(mod, "dither", 0);
    return new PlatModule{ext, mod};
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
    openmpt_module_set_repeat_count(module->mod, loop ? -1 : 0);
}

void plat_moduleSetGain(PlatModule* module, int millibel)
{
    openmpt_module_set_render_param(module->mod, OPENMPT_MODULE_RENDER_MASTERGAIN_MILLIBEL, millibel);
}

void plat_moduleSetMuted(PlatModule* module, bool muted)
{
    openmpt_module_ext_interface_interactive interactive{};
    if (!openmpt_module_ext_get_interface(module->ext, LIBOPENMPT_EXT_C_INTERFACE_INTERACTIVE, &interactive,
                                          sizeof interactive))
        return;
    const int channels = openmpt_module_get_num_channels(module->mod);
    for (int c = 0; c < channels; ++c)
        interactive.set_channel_mute_status(module->ext, c, muted ? 1 : 0);
}

std::size_t plat_moduleRender(PlatModule* module, std::size_t frames, std::int16_t* out)
{
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t n = openmpt_module_read_interleaved_stereo(module->mod, PLAT_SAMPLE_RATE,
                                                                     frames - done, out + done * 2);
        if (n == 0)
            break;
        done += n;
    }
    return done;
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

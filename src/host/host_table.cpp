/*
 * Lists the hosts and the audio backends in two arrays, each ended by a null pointer instead of a
 * count.
 */
#include "host/headless/file_audio.h"
#include "host/headless/headless_host.h"
#include "host/headless/null_audio.h"
#include "host/sdl/sdl_audio.h"
#include "host/sdl/sdl_host.h"
#include "platform/audio_device.h"
#include "platform/host.h"

const Host* const host_table[] = {&sdl_host, &headless_host, nullptr};

const AudioDevice* const audio_device_table[] = {&sdl_audio, &null_audio, &file_audio, nullptr};

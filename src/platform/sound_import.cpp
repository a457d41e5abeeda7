#include "platform/sound_import.h"

namespace {

const SoundImporter* installed = nullptr;
std::vector<uint8_t> image;
std::string image_source;

} // namespace

void sound_import_install(const SoundImporter* importer) {
    installed = importer;
}

bool sound_import(const char* path, std::string& why) {
    why.clear();
    if (!installed) return false;
    std::vector<uint8_t> wav;
    std::string source;
    if (!installed->convert(path, wav, source, why)) return false;
    image.swap(wav);
    image_source.swap(source);
    return true;
}

const std::vector<uint8_t>& sound_image() {
    return image;
}

const char* sound_image_source() {
    return image_source.c_str();
}

void sound_release() {
    std::vector<uint8_t>().swap(image); // clear() would keep the memory
    image_source.clear();
}
